@echo off
rem Makes one report per data file with the same template, one run after another.
rem Usage: many-reports.bat TEMPLATE OUTDIR DATA...   (DATA may be a pattern: data\*.txt)
rem Each report is OUTDIR\<data file name without its extension><the template's extension>.
rem BRINDALE names the program (default: brindalec.exe, the console program, so that no message
rem box waits for somebody). The exit code is 0 when every report was written, else 1; each
rem failed run is named with its exit code, and its partial report is removed when the run had
rem created it (codes 5 to 9; codes 1 to 3 leave whatever file has the report's name alone,
rem since it is not this run's).
setlocal EnableExtensions
if "%~3"=="" (
  echo usage: many-reports.bat TEMPLATE OUTDIR DATA... 1>&2
  exit /b 64
)
if "%BRINDALE%"=="" set "BRINDALE=brindalec.exe"
set "template=%~1"
set "ext=%~x1"
set "outdir=%~2"
if not exist "%outdir%\" mkdir "%outdir%"
if not exist "%outdir%\" exit /b 1
set failed=0
shift
shift
:next
if "%~1"=="" goto done
for %%f in (%1) do call :one "%%~f"
shift
goto next

:one
"%BRINDALE%" "%~1" "%template%" "%outdir%\%~n1%ext%" - 2>nul
set code=%errorlevel%
if "%code%"=="0" exit /b 0
if %code% geq 5 if %code% leq 9 if exist "%outdir%\%~n1%ext%" del "%outdir%\%~n1%ext%"
echo %~1: exit code %code% 1>&2
set failed=1
exit /b 0

:done
if "%failed%"=="1" exit /b 1
exit /b 0
