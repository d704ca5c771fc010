# Makes one report without opening it and says what happened, from Brindales exit code.
# Usage: .\report.ps1 DATA TEMPLATE REPORT
param(
  [Parameter(Mandatory = $true)][string]$Data,
  [Parameter(Mandatory = $true)][string]$Template,
  [Parameter(Mandatory = $true)][string]$Report
)
# brindalec.exe is the console program: PowerShell waits for it and sets $LASTEXITCODE.
# brindale.exe (message boxes) is not waited for by the call operator; run it as
#   $p = Start-Process brindale.exe -ArgumentList "`"$Data`" `"$Template`" `"$Report`" -" -Wait -PassThru
# and read $p.ExitCode instead.
& brindalec.exe $Data $Template $Report -
$code = $LASTEXITCODE
if ($code -eq 0) {
  Write-Output "report written: $Report"
} else {
  [Console]::Error.WriteLine("report failed with exit code $code")
}
exit $code
