# Written in place of a schedule's script that was lost, so that each run says so.
Write-Error 'The script of this schedule was lost. Edit the schedule to give it one again.'
exit 1
