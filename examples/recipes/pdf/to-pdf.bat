@echo off
rem Turns a Brindale report into a PDF beside it with LibreOffice, and says whether it did:
rem   brindalec.exe data.txt invoice.rtf out\invoice.rtf -
rem   call to-pdf.bat out\invoice.rtf || echo no PDF
rem writes out\invoice.pdf. When it cannot, it says why on standard error and in
rem out\invoice.pdf.failed, and exits with 1. SOFFICE names the LibreOffice program (default:
rem %ProgramFiles%\LibreOffice\program\soffice.exe).
setlocal EnableExtensions
if "%~1"=="" (
  echo usage: to-pdf.bat REPORT 1>&2
  exit /b 64
)
if "%SOFFICE%"=="" set "SOFFICE=%ProgramFiles%\LibreOffice\program\soffice.exe"
set "report=%~f1"
set "dir=%~dp1"
set "pdf=%~dpn1.pdf"
if exist "%pdf%" del "%pdf%"
if exist "%pdf%.failed" del "%pdf%.failed"
if not exist "%report%" (
  set "why=no report %~1"
  goto failed
)
rem A profile of its own: LibreOffice converts nothing while another instance, such as an open
rem word processor, holds the user's profile, and it still exits with 0.
set "profile=%TEMP%\to-pdf-%RANDOM%%RANDOM%"
set "url=%profile:\=/%"
rem HTML is read into Writer itself: its web view exports blank pages. Without a filter the
rem place holds a second --headless, so that no empty argument is passed.
set "filter=--headless"
if /i "%~x1"==".html" set "filter=--infilter=HTML (StarWriter)"
if /i "%~x1"==".htm" set "filter=--infilter=HTML (StarWriter)"
call "%SOFFICE%" "-env:UserInstallation=file:///%url%" --headless "%filter%" --convert-to pdf:writer_pdf_Export --outdir "%dir:~0,-1%" "%report%" >nul 2>&1
set code=%errorlevel%
if exist "%profile%" rd /s /q "%profile%"
rem soffice can exit with 0 without writing anything, so only the file counts.
set "head=none"
if exist "%pdf%" set /p head=<"%pdf%"
set "head=%head:~0,5%"
set "want=%%PDF-"
if "%head%"=="%want%" exit /b 0
set "why=no PDF made from %~1 (soffice exit code %code%)"
:failed
echo to-pdf.bat: %why% 1>&2
>"%pdf%.failed" echo to-pdf.bat: %why%
exit /b 1
