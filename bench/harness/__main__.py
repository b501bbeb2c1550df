"""Runs the named benchmarks, or all, and prints their table. Fails when a target is missed."""

import contextlib
import os
import runpy
import sys
import tempfile
from pathlib import Path

BENCHMARKS = {path.stem: path for path in sorted(Path(__file__).parent.parent.glob("*.py"))}
SANDBOX = os.environ["TMPDIR"]


def measure(name):
    print(f"Measuring {name}", file=sys.stderr)
    with tempfile.TemporaryDirectory(dir=SANDBOX) as root:
        home, tmp, work = (tempfile.mkdtemp(dir=root) for _ in range(3))
        os.environ.update(HOME=home, TMPDIR=tmp)
        with contextlib.chdir(work):
            return list(runpy.run_path(str(BENCHMARKS[name]))["rows"]())


def cells(row):
    return (
        row.what,
        f"{row.ours:.1f} {row.unit}",
        f"{row.baseline:.1f} {row.unit} ({row.baseline_name})",
        f"{row.ratio:.2f}x",
        f"{row.target:.3g}x",
        "yes" if row.met else "NO",
    )


def print_table(rows):
    lines = [("What", "Ours", "Baseline", "Ratio", "Target", "Met?"), *map(cells, rows)]
    widths = [max(map(len, column)) for column in zip(*lines)]
    lines.insert(1, ["-" * width for width in widths])
    for line in lines:
        print("|", " | ".join(map(str.ljust, line, widths)), "|")


def main(names):
    if not set(names) <= BENCHMARKS.keys():
        return f"The benchmarks are: {', '.join(BENCHMARKS)}"
    rows = [row for name in names or BENCHMARKS for row in measure(name)]
    print_table(rows)
    return 0 if all(row.met for row in rows) else 1


sys.exit(main(sys.argv[1:]))
