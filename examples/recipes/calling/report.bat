@echo off
rem Makes one report without opening it and says what happened, from Brindales exit code.
rem Usage: report.bat DATA TEMPLATE REPORT
rem brindalec.exe is the console program: its messages go to standard error, so a scheduled task
rem never waits for a message box. brindale.exe works the same way here but shows message boxes.
setlocal
if "%~3"=="" (
  echo usage: report.bat DATA TEMPLATE REPORT 1>&2
  exit /b 64
)
brindalec.exe "%~1" "%~2" "%~3" -
set code=%errorlevel%
if "%code%"=="0" (
  echo report written: %~3
  exit /b 0
)
echo report failed with exit code %code% 1>&2
exit /b %code%
