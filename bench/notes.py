import json
import statistics
import subprocess
import sys
import time
from pathlib import Path

from harness import BUILD, Driver, Row
from harness.window import new_desktop, next_report, probed

ROUNDS = 5
# The usual bound for an interaction that still feels prompt.
BUDGET_MS = 200
# What a key may take to show at most, and mostly.
KEY_MEDIAN_MS = 50
KEY_MOST_MS = 100
FRAME_MS = 1000 / 60
SCRIPTS = Path(__file__).parent / "notes"
STALLS, TYPING, TYPED, PAGING = (
    (SCRIPTS / name).read_text() for name in ("stalls.js", "typing.js", "typed.js", "paging.js")
)
PARAGRAPH = "## A heading\n\nSome *words* about the day, with a [link](other.md) and `code`.\n\n- one\n- two\n\n"
TYPED_TEXT = "some more words typed at the end of the note as a user types them "
# How long a note is open before the keys come: by then its whole tree has long been parsed.
OPEN_SECONDS = 30


def note_of(size):
    return PARAGRAPH * (size // len(PARAGRAPH))


def use_vault(vault, kind="local"):
    with Driver() as kvaro:
        settings = json.loads(kvaro.call("load_settings")) | {"vault_path": str(vault), "vault_type": kind}
        kvaro.call("save_settings", settings=settings)


def stalls(vault, desktop):
    (vault / "long.md").write_text(note_of(5_000_000))
    with probed(BUILD / "bin" / "kvaro", desktop, STALLS) as (_, found):
        return json.loads(found)


def git_vault():
    """A clone of a repository of its own, whose commits are pushed as they are made."""
    remote, vault = Path("remote.git").resolve(), Path("git vault").resolve()
    subprocess.run(["git", "init", "--quiet", "--bare", remote], check=True)
    subprocess.run(["git", "clone", "--quiet", remote, vault], check=True, stderr=subprocess.DEVNULL)
    return vault


def put_note(vault, note, kind):
    """The note as it was, in place of what was typed into it before."""
    (vault / "long.md").write_text(note)
    if kind == "git":
        commit = ["commit", "--quiet", "--allow-empty", "-m", "A long note"]
        for step in (["add", "long.md"], commit, ["push", "--quiet"]):
            subprocess.run(["git", "-C", vault, *step], check=True)


def xdotool(desktop, *arguments):
    return subprocess.run(
        ["xdotool", *arguments], check=True, env={"DISPLAY": desktop["DISPLAY"]}, stdout=subprocess.PIPE, text=True
    ).stdout.split()


def focus(desktop):
    """Gives the keyboard to the program's window."""
    xdotool(desktop, "search", "--sync", "--onlyvisible", "--name", "Kvaro", "windowfocus", "--sync")


def key_delays(desktop, name, interval, keys, find=None, text=TYPED_TEXT, open_seconds=OPEN_SECONDS):
    """Opens the note, waits, types `keys` keys at its end, and gives the time from each to the frame that shows it.

    With `find`, such as {"query": "zebra", "typeIn": "note"}, the find is open with that query meanwhile, and with
    "typeIn": "field" the keys go at the end of its field."""
    text = text[:keys]
    script = TYPING.replace("NAME", json.dumps(name)).replace("FIND", json.dumps(find))
    then = TYPED.replace("KEYS", str(len(text)))
    with probed(BUILD / "bin" / "kvaro", desktop, script, then) as (process, _):
        focus(desktop)
        xdotool(desktop, "key", "ctrl+End")
        time.sleep(open_seconds)
        sent = []
        start = time.time()
        for number, character in enumerate(text):
            time.sleep(max(0, start + number * interval - time.time()))
            before = time.time()
            xdotool(desktop, "key", "space" if character == " " else character)
            sent.append((before + time.time()) / 2 * 1000)
        record = json.loads(next_report(process, patience_seconds=60))
    return delays_of(record, sent)


def delays_of(record, sent):
    """The time from each key sent to the first frame that shows it."""
    shown = record["frames"][-1][1] if record["frames"] else 0
    if shown != len(sent):
        came = len(record["keys"])
        raise RuntimeError(f"{shown} of {len(sent)} keys showed, {came} came, the focus on {record['focus']}")
    return [next(frame for frame, count in record["frames"] if count > key) - at for key, at in enumerate(sent)]


def page_delays(desktop, name, mark, interval, presses):
    """Opens the note at its top, goes to `mark`, and gives the time from each PageDown to the frame that shows it."""
    script = PAGING.replace("NAME", json.dumps(name)).replace("MARK", json.dumps(mark))
    then = TYPED.replace("KEYS", str(presses))
    with probed(BUILD / "bin" / "kvaro", desktop, script, then) as (process, _):
        focus(desktop)
        time.sleep(1)
        sent = []
        start = time.time()
        for number in range(presses):
            time.sleep(max(0, start + number * interval - time.time()))
            before = time.time()
            xdotool(desktop, "key", "Next")
            sent.append((before + time.time()) / 2 * 1000)
        record = json.loads(next_report(process, patience_seconds=60))
    return delays_of(record, sent)


def typing_rows():
    sizes = {"256 KB": 256_000, "1 MB": 1_000_000, "5 MB": 5_000_000}
    cases = [("local", "256 KB", 0.05), ("local", "1 MB", 0.05), ("local", "5 MB", 0.05), ("local", "5 MB", 1)]
    cases += [("git", "5 MB", 0.05), ("git", "5 MB", 1)]
    vaults = {"local": Path("local vault").resolve(), "git": git_vault()}
    vaults["local"].mkdir()
    medians = {}
    for kind, label, interval in cases:
        print(f"Typing in a {label} note, {kind} vault, {interval:g} s a key", file=sys.stderr)
        put_note(vaults[kind], note_of(sizes[label]), kind)
        use_vault(vaults[kind], "git_drive" if kind == "git" else "local")
        # Each on a desktop of its own, as the one before may still be leaving its own.
        with new_desktop() as desktop:
            delays = key_delays(desktop, "long", interval, 40 if interval < 1 else 20)
        what = f"A key at the end of a {label} note open {OPEN_SECONDS} s, {interval:g} s a key, {kind} vault"
        medians[label] = statistics.median(delays)
        if label == "5 MB":
            yield Row(f"{what}: median", medians[label], KEY_MEDIAN_MS, "bound", target=1)
            yield Row(f"{what}: slowest", max(delays), KEY_MOST_MS, "bound", target=1)
    yield Row(
        "A key at the end of a 1 MB note, 0.05 s a key: median",
        medians["1 MB"],
        medians["256 KB"] + FRAME_MS,
        "a 256 KB note's and a frame",
        target=1,
    )


def rows():
    vault = Path("vault").resolve()
    (vault / "many").mkdir(parents=True)
    for number in range(10_000):
        (vault / "many" / f"note {number}.md").touch()
    use_vault(vault)
    subprocess.run(["git", "config", "--global", "user.name", "Bench"], check=True)
    subprocess.run(["git", "config", "--global", "user.email", "bench@localhost"], check=True)

    with new_desktop() as desktop:
        # The first round fills the caches of fonts and shaders.
        _, *samples = [stalls(vault, desktop) for _ in range(1 + ROUNDS)]
        for what in samples[0]:
            stall = statistics.median(sample[what] for sample in samples)
            yield Row(f"Longest frame stall: {what}", stall, BUDGET_MS, "budget", target=1)
    yield from typing_rows()
