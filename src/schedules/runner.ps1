# Kvaro Schedule Runner (Windows) — ID: @SCHEDULE_ID@
$ErrorActionPreference = 'Continue'
$DataDir = '@DATA_DIR@'
$ScheduleId = '@SCHEDULE_ID@'
$TaskScript = Join-Path $DataDir "schedules/scripts/${ScheduleId}_task.ps1"
$RunsDir = Join-Path $DataDir "schedules/runs/$ScheduleId"
New-Item -ItemType Directory -Force -Path $RunsDir | Out-Null
$stdoutPath = [System.IO.Path]::GetTempFileName()
$stderrPath = [System.IO.Path]::GetTempFileName()
$exitCode = 0
$invariant = [System.Globalization.CultureInfo]::InvariantCulture
$startUtc = [DateTime]::UtcNow.ToString("yyyy-MM-ddTHH:mm:ssZ", $invariant)
try {
  if (-not (Test-Path -LiteralPath $TaskScript)) {
    throw "Task script not found: $TaskScript"
  }
  $quotedScript = '"' + $TaskScript.Replace('"', '\"') + '"'
  $p = Start-Process -FilePath (Get-Process -Id $PID).Path -ArgumentList "-NoProfile","-ExecutionPolicy","Bypass","-File",$quotedScript -Wait -PassThru -RedirectStandardOutput $stdoutPath -RedirectStandardError $stderrPath -NoNewWindow
  $exitCode = $p.ExitCode
} catch {
  $exitCode = 1
  [System.IO.File]::AppendAllText($stderrPath, $_.Exception.Message)
}
$endUtc = [DateTime]::UtcNow.ToString("yyyy-MM-ddTHH:mm:ssZ", $invariant)
$stamp = [DateTime]::UtcNow.ToString("yyyyMMddTHHmmssZ", $invariant)
$ts = $stamp
for ($n = 1; ; $n++) {
  $runFile = Join-Path $RunsDir "$ts.json"
  try {
    [System.IO.File]::Open($runFile, [System.IO.FileMode]::CreateNew).Dispose()
    break
  } catch {
    if (-not (Test-Path -LiteralPath $runFile)) { break }
    $ts = "$stamp-$n"
  }
}
$so = if (Test-Path $stdoutPath) { [System.IO.File]::ReadAllText($stdoutPath, [System.Text.Encoding]::Default) } else { "" }
$se = if (Test-Path $stderrPath) { [System.IO.File]::ReadAllText($stderrPath, [System.Text.Encoding]::Default) } else { "" }
$status = if ($exitCode -eq 0) { "success" } else { "failed" }
$obj = @{
  id = $ts
  scheduleId = $ScheduleId
  startedAt = $startUtc
  endedAt = $endUtc
  exitCode = $exitCode
  stdout = $so
  stderr = $se
  status = $status
}
$json = $obj | ConvertTo-Json -Depth 5 -Compress
$utf8NoBom = New-Object System.Text.UTF8Encoding $false
[System.IO.File]::WriteAllText($runFile, $json, $utf8NoBom)
Remove-Item -Force -ErrorAction SilentlyContinue $stdoutPath, $stderrPath
exit $exitCode
