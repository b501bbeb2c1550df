"""Real windows on a desktop of their own."""

import contextlib
import os
import signal
import subprocess
import threading
from pathlib import Path

from harness import BUILD

PATIENCE_SECONDS = 60


@contextlib.contextmanager
def running(*command, **variables):
    """The program, in a process group of its own. It is ended on leaving."""
    environment = os.environ | variables
    with subprocess.Popen(command, env=environment, stdout=subprocess.PIPE, text=True, process_group=0) as process:
        try:
            yield process
        finally:
            process.terminate()


@contextlib.contextmanager
def new_desktop():
    """The variables that lead a program to a fresh display and session bus."""
    bus_config = Path(__file__).parents[2] / "tests" / "e2e" / "rig" / "session_bus.conf"
    with (
        running("Xvfb", "-displayfd", "1", "-screen", "0", "1920x1200x24", "-nolisten", "tcp", "-noreset") as display,
        running("dbus-daemon", f"--config-file={bus_config}", "--print-address") as bus,
    ):
        yield {
            "DISPLAY": ":" + display.stdout.readline().strip(),
            "DBUS_SESSION_BUS_ADDRESS": bus.stdout.readline().strip(),
            "NO_AT_BRIDGE": "1",
        }


@contextlib.contextmanager
def probed(program, desktop, script, then=None, **variables):
    """The program and the text that `script`, the body of an async function, has returned in its page.

    `then` is run in the page after it, and `next_report(process)` gives what it returns."""
    probe = {"GTK_MODULES": str(BUILD / "bench" / "libpage_probe.so"), "PROBE_SCRIPT": script}
    if then:
        probe["PROBE_THEN"] = then
    with running(program, **probe, **desktop, **variables) as process:
        yield process, next_report(process)


def next_report(process, patience_seconds=PATIENCE_SECONDS):
    """What the page's next probe script has returned."""
    watchdog = threading.Timer(patience_seconds, os.killpg, (process.pid, signal.SIGKILL))
    watchdog.start()
    report = next((line for line in process.stdout if line.startswith("probe ")), "probe failed no answer")
    watchdog.cancel()
    _, outcome, text = report.rstrip("\n").split(" ", 2)
    if outcome != "returned":
        raise RuntimeError(f"{process.args[0]}: {text}")
    return text


def resident_mib(pid):
    status = Path(f"/proc/{pid}/status").read_text()
    return int(status.partition("VmRSS:")[2].split()[0]) / 1024


def web_process(pid):
    """The process that runs the program's page, among those that it has started."""
    children = {}
    for stat in Path("/proc").glob("[0-9]*/stat"):
        try:
            parent = int(stat.read_text().rpartition(")")[2].split()[1])
        except (OSError, IndexError):
            continue
        children.setdefault(parent, []).append(int(stat.parent.name))
    waiting = list(children.get(pid, []))
    while waiting:
        child = waiting.pop()
        if Path(f"/proc/{child}/comm").read_text().startswith("WebKitWebProces"):
            return child
        waiting += children.get(child, [])
    raise RuntimeError("No web process")
