import json
import statistics
from pathlib import Path

from harness import BUILD, Driver, Row
from harness.window import new_desktop, probed

ROUNDS = 5
# The usual bound for an interaction that still feels prompt.
BUDGET_MS = 200
SCRIPT = (Path(__file__).parent / "notes" / "stalls.js").read_text()
PARAGRAPH = "## A heading\n\nSome *words* about the day, with a [link](other.md) and `code`.\n\n- one\n- two\n\n"


def measure(vault, desktop):
    (vault / "long.md").write_text(PARAGRAPH * (5_000_000 // len(PARAGRAPH)))
    with probed(BUILD / "bin" / "kvaro", desktop, SCRIPT) as (_, stalls):
        return json.loads(stalls)


def rows():
    vault = Path("vault").resolve()
    (vault / "many").mkdir(parents=True)
    for number in range(10_000):
        (vault / "many" / f"note {number}.md").touch()
    with Driver() as kvaro:
        kvaro.call("save_settings", settings=json.loads(kvaro.call("load_settings")) | {"vault_path": str(vault)})

    with new_desktop() as desktop:
        # The first round fills the caches of fonts and shaders.
        _, *samples = [measure(vault, desktop) for _ in range(1 + ROUNDS)]

    for what in samples[0]:
        stall = statistics.median(sample[what] for sample in samples)
        yield Row(f"Longest frame stall: {what}", stall, BUDGET_MS, "budget", target=1)
