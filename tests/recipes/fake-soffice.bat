@echo off
rem A stand-in for soffice in the tests: writes a file that begins with %PDF- as
rem OUTDIR\NAME.pdf for the last argument, or nothing at all when FAKE_EMPTY is set, as soffice
rem does when another instance holds its profile.
:loop
if "%~1"=="" goto done
if "%~1"=="--outdir" (
  set "out=%~2"
  shift
)
set "name=%~n1"
shift
goto loop
:done
if defined FAKE_EMPTY exit /b 0
>"%out%\%name%.pdf" echo %%PDF-1.4 stand-in
exit /b 0
