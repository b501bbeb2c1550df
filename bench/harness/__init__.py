"""What the benchmarks share. A benchmark is a file bench/NAME.py whose `rows()` yields `Row`s.

It starts in an empty working folder, with a HOME and a TMPDIR of its own.
"""

import json
import os
import statistics
import subprocess
import time
from dataclasses import dataclass
from pathlib import Path

BUILD = Path(os.environ["KVARO_BUILD"])


@dataclass
class Row:
    """Two costs measured in the same run. The ratio is the baseline's over ours, so more is better."""

    what: str
    ours: float
    baseline: float
    baseline_name: str
    target: float
    unit: str = "ms"

    @property
    def ratio(self):
        return self.baseline / self.ours

    @property
    def met(self):
        return self.ratio >= self.target


def median_ms(*actions, rounds=9):
    """The median time of each action. They take turns, so that a busy moment costs them all alike."""

    def time_ms(action):
        start = time.perf_counter()
        action()
        return (time.perf_counter() - start) * 1000

    samples = [[time_ms(action) for action in actions] for _ in range(rounds)]
    return [statistics.median(column) for column in zip(*samples)]


def run(*command):
    """The output of a program that must succeed."""
    return subprocess.run(command, check=True, stdout=subprocess.PIPE).stdout


def native_ms(name):
    """Runs the program built from bench/NAME.cpp, and gives the median time of each of its functions."""
    run(
        BUILD / "bench" / f"{name}_bench",
        "--benchmark_repetitions=7",
        "--benchmark_enable_random_interleaving",
        "--benchmark_time_unit=ms",
        "--benchmark_out=report.json",
    )
    results = json.loads(Path("report.json").read_text())["benchmarks"]
    for result in results:
        if result.get("error_occurred"):
            raise RuntimeError(f"{result['name']}: {result['error_message']}")
    return {result["run_name"]: result["real_time"] for result in results if result.get("aggregate_name") == "median"}


def peak_memory_mib(process):
    """The most that it has had resident so far."""
    status = Path(f"/proc/{process.pid}/status").read_text()
    return int(status.partition("VmHWM:")[2].split()[0]) / 1024


class Driver:
    """kvaro-driver, one command at a time: `with Driver() as kvaro: kvaro.call("read_file", path=path)`."""

    def __enter__(self):
        self._process = subprocess.Popen([BUILD / "bin" / "kvaro-driver"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        return self

    def __exit__(self, *_):
        self._process.communicate()

    def peak_memory_mib(self):
        return peak_memory_mib(self._process)

    def send(self, command, /, **args):
        """Starts a command whose reply `count_events` will pass over."""
        self._process.stdin.write(json.dumps({"id": 1, "cmd": command, "args": args}).encode() + b"\n")
        self._process.stdin.flush()

    def count_events(self, name, until):
        """How many events of one name arrive before the first of another."""
        counted, last = (f'{{"event":"{event}"'.encode() for event in (name, until))
        count = 0
        for line in self._process.stdout:
            if line.startswith(last):
                return count
            count += line.startswith(counted)
        raise RuntimeError(f"the driver ended without {until}")

    def call(self, command, /, **args):
        """The reply's JSON, left unparsed so that Python's reader stays out of the measurement."""
        self.send(command, **args)
        success = b'{"id":1,"ok":'
        for line in self._process.stdout:
            if line.startswith(success):
                return line[len(success) : -len(b"}\n")]
            if line.startswith(b'{"id":'):
                raise RuntimeError(f"{command}: {json.loads(line)['err']}")
        raise RuntimeError(f"{command}: the driver ended without a reply")
