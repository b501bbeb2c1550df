import contextlib
import os
import re
import signal
import statistics
import subprocess
import threading
import time
from pathlib import Path

from harness import BUILD, Row

ROUNDS = 7
PATIENCE_SECONDS = 60
SETTLING_SECONDS = 1


@contextlib.contextmanager
def running(*command, **variables):
    """The program, in a process group of its own. It is ended on leaving."""
    environment = os.environ | variables
    with subprocess.Popen(command, env=environment, stdout=subprocess.PIPE, text=True, process_group=0) as process:
        try:
            yield process
        finally:
            process.terminate()


def group_mib(group):
    """Proportional set size, which counts a page that processes share only once."""
    kib = 0
    for process in Path("/proc").glob("[0-9]*"):
        with contextlib.suppress(ProcessLookupError, FileNotFoundError):
            if os.getpgid(int(process.name)) == group:
                kib += sum(map(int, re.findall(r"^Pss: +(\d+)", (process / "smaps_rollup").read_text(), re.MULTILINE)))
    return kib / 1024


def measure(program, desktop):
    start = time.perf_counter()
    with running(program, GTK_MODULES=str(BUILD / "bench" / "libusable_probe.so"), **desktop) as process:
        watchdog = threading.Timer(PATIENCE_SECONDS, os.killpg, (process.pid, signal.SIGKILL))
        watchdog.start()
        usable = "usable\n" in process.stdout
        elapsed_ms = (time.perf_counter() - start) * 1000
        watchdog.cancel()
        if not usable:
            raise RuntimeError(f"{program} showed no usable page")
        time.sleep(SETTLING_SECONDS)
        return elapsed_ms, group_mib(process.pid)


def rows():
    programs = (BUILD / "bin" / "kvaro", BUILD / "bench" / "empty_window")
    bus_config = Path(__file__).parent.parent / "tests" / "e2e" / "rig" / "session_bus.conf"
    with (
        running("Xvfb", "-displayfd", "1", "-screen", "0", "1920x1200x24", "-nolisten", "tcp", "-noreset") as display,
        running("dbus-daemon", f"--config-file={bus_config}", "--print-address") as bus,
    ):
        desktop = {
            "DISPLAY": ":" + display.stdout.readline().strip(),
            "DBUS_SESSION_BUS_ADDRESS": bus.stdout.readline().strip(),
            "NO_AT_BRIDGE": "1",
        }
        # The first round fills the caches of fonts and shaders.
        _, *samples = [[measure(program, desktop) for program in programs] for _ in range(1 + ROUNDS)]

    ours, empty = ([statistics.median(column) for column in zip(*runs)] for runs in zip(*samples))
    yield Row("Start to usable page", ours[0], empty[0], "empty window", target=1 / 1.3)
    yield Row("Memory of the process tree", ours[1], empty[1], "empty window", target=1 / 1.3, unit="MiB")
