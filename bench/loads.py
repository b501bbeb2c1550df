"""What a write costs the window, and what each process holds, while an agent, a run or the disk works without pause."""

import json
import os
import statistics
import sys
import threading
import time
from pathlib import Path

from harness import BUILD, Driver, Row
from harness.window import new_desktop, next_report, probed, resident_mib, web_process
from notes import use_vault

SCRIPTS = Path(__file__).parent / "loads"
TALK, RUN, WRITES = ((SCRIPTS / name).read_text() for name in ("talk.js", "run.js", "writes.js"))
SECONDS = 60
WRITE_MS = 100
# What a load may add to a process over what it held once the load's first screen showed.
GROWTH_MIB = 64

AGENT = """#!/bin/sh
case "$1 ${2-}" in
"--version ") echo 1.0.0; exit ;;
"auth status") echo '{"loggedIn": true}'; exit ;;
esac
cat >/dev/null
echo '{"type":"system","subtype":"init","session_id":"bench"}'
n=0
while :; do
    n=$((n + 1))
    printf '{"type":"assistant","message":{"content":[{"type":"text","text":"Line %d of an answer without end."}]}}\\n' "$n"
done
"""


def install_agent():
    """Into the sandbox's own folder of programs, which scripts/sandboxed puts first on PATH."""
    agent = Path(os.environ["PATH"].split(os.pathsep)[0]) / "claude"
    agent.write_text(AGENT)
    agent.chmod(0o755)


def flood(folder, stop):
    """100,000 files made and then each changed once, at an even pace over the load."""
    folder.mkdir()
    files = 100_000
    start = time.time()
    for change in range(2 * files):
        if stop.is_set():
            return
        (folder / f"{change % files}.md").write_text(str(change))
        if change % 1000 == 999:
            time.sleep(max(0, start + SECONDS * (change + 1) / (2 * files) - time.time()))


def under_load(vault, script, background=None):
    """The times of writes made every 100 ms during the load that `script` starts, and what each process held most
    above what it held then."""
    writes = WRITES.replace("SECONDS", str(SECONDS)).replace("FOLDER", json.dumps(str(vault)))
    with new_desktop() as desktop, probed(BUILD / "bin" / "kvaro", desktop, script, writes) as (process, _):
        time.sleep(2)
        pids = {"Kvaro": process.pid, "its page": web_process(process.pid)}
        start = {name: resident_mib(pid) for name, pid in pids.items()}
        most = dict(start)
        stop = threading.Event()
        workers = [threading.Thread(target=background, args=(stop,))] if background else []
        for worker in workers:
            worker.start()
        report = []
        reader = threading.Thread(target=lambda: report.append(next_report(process, patience_seconds=SECONDS + 60)))
        reader.start()
        while reader.is_alive():
            most = {name: max(most[name], resident_mib(pid)) for name, pid in pids.items()}
            time.sleep(0.5)
        stop.set()
        for worker in workers:
            worker.join()
    if not report:
        raise RuntimeError("The writes were not timed")
    growth = {name: most[name] - start[name] for name in pids}
    return json.loads(report[0]), growth


def load_rows(what, took, growth, write_bound=WRITE_MS):
    print(f"{what}: {len(took)} writes, median {statistics.median(took):.0f} ms", file=sys.stderr)
    if write_bound:
        yield Row(f"{what}: the slowest write", max(took), write_bound, "bound", target=1)
    else:
        print(f"{what}: the slowest write {max(took):.0f} ms", file=sys.stderr)
    for process, mib in growth.items():
        yield Row(f"{what}: {process} over its first screen", max(mib, 0.1), GROWTH_MIB, "bound", target=1, unit="MiB")


def rows():
    vault = Path("vault").resolve()
    vault.mkdir()
    use_vault(vault)

    install_agent()
    what = f"An agent that answers without end for {SECONDS} s"
    print(what, file=sys.stderr)
    yield from load_rows(what, *under_load(vault, TALK))

    runs = [
        ("Noise", "timeout 60 yes", "A run of `yes` in view"),
        ("Long lines", f"timeout 60 yes {'z' * 2000}", "A run of `yes` with lines of 2,000 characters in view"),
    ]
    for name, script, what in runs:
        with Driver() as kvaro:
            kvaro.call(
                "create_schedule",
                name=name,
                description="",
                scriptContent=f"#!/bin/bash\n{script}\n",
                cronExpression="0 9 * * *",
                humanReadable="Every day at 9:00",
            )
        print(what, file=sys.stderr)
        yield from load_rows(what, *under_load(vault, RUN.replace("NAME", json.dumps(name))))

    what = f"200,000 changes of files in the open vault over {SECONDS} s"
    print(what, file=sys.stderr)
    # Each write is flushed to the disk that the flood fills, and waits for its journal: that is the disk's time.
    shown = "await new Promise((resolve) => setTimeout(resolve, 1000)); return 'open';"
    yield from load_rows(what, *under_load(vault, shown, lambda stop: flood(vault / "flood", stop)), write_bound=None)
