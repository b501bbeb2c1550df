import contextlib
import os
import re
import statistics
import time
from pathlib import Path

from harness import BUILD, Row
from harness.window import new_desktop, probed

ROUNDS = 7
SETTLING_SECONDS = 1
USABLE = (Path(__file__).parent / "startup" / "usable.js").read_text()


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
    with probed(program, desktop, USABLE) as (process, _):
        elapsed_ms = (time.perf_counter() - start) * 1000
        time.sleep(SETTLING_SECONDS)
        return elapsed_ms, group_mib(process.pid)


def rows():
    programs = (BUILD / "bin" / "kvaro", BUILD / "bench" / "empty_window")
    with new_desktop() as desktop:
        # The first round fills the caches of fonts and shaders.
        _, *samples = [[measure(program, desktop) for program in programs] for _ in range(1 + ROUNDS)]

    ours, empty = ([statistics.median(column) for column in zip(*runs)] for runs in zip(*samples))
    yield Row("Start to usable page", ours[0], empty[0], "empty window", target=1 / 1.3)
    yield Row("Memory of the process tree", ours[1], empty[1], "empty window", target=1 / 1.3, unit="MiB")
