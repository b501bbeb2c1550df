"""Find, paging, typing and saving in long notes, with keys sent as a user sends them, in the real window."""

import json
import statistics
import sys
import time
from pathlib import Path

from harness import BUILD, Row
from harness.window import new_desktop, probed, resident_mib, web_process
from notes import (
    KEY_MEDIAN_MS,
    KEY_MOST_MS,
    OPEN_SECONDS,
    PARAGRAPH,
    TYPED_TEXT,
    TYPING,
    focus,
    key_delays,
    note_of,
    page_delays,
    use_vault,
    xdotool,
)

SOUGHT = "zebra quartz"
SAVES = 60
# What a process may hold after many saves over what it held after the first, once it has been left a while.
KEPT_MIB = 64
REST_SECONDS = 30
MARK = "a line to go to"


def bounded(what, delays):
    yield Row(f"{what}: median", statistics.median(delays), KEY_MEDIAN_MS, "bound", target=1)
    yield Row(f"{what}: slowest", max(delays), KEY_MOST_MS, "bound", target=1)


def put_notes(vault):
    """The notes as they were, in place of what was typed into them before."""
    note = note_of(5_000_000)
    (vault / "long.md").write_text(note)
    # What is sought is only at the end, so that each letter typed into the find's field has its first match there.
    (vault / "far.md").write_text(note + SOUGHT + "\n\n")
    at = 4_600_000 // len(PARAGRAPH) * len(PARAGRAPH)
    (vault / "marked.md").write_text(note[:at] + MARK + "\n\n" + note[at:])
    (vault / "huge.md").write_text(note_of(20_000_000))


def memory_after_saves(desktop, vault, name):
    """What the program and its page hold after the first of many saves, each a key typed, and a while after the last."""
    path = vault / f"{name}.md"
    script = TYPING.replace("NAME", json.dumps(name)).replace("FIND", "null")
    with probed(BUILD / "bin" / "kvaro", desktop, script) as (process, _):
        focus(desktop)
        xdotool(desktop, "key", "ctrl+End")
        time.sleep(OPEN_SECONDS)
        page = web_process(process.pid)
        for number in range(SAVES):
            written = path.stat().st_mtime_ns
            xdotool(desktop, "key", "x")
            deadline = time.time() + 20
            while path.stat().st_mtime_ns == written:
                if time.time() > deadline:
                    raise RuntimeError(f"Save {number + 1} of {SAVES} did not come")
                time.sleep(0.05)
            # Until the write has been answered, and the page has what it needs of it.
            time.sleep(0.5)
            if number == 0:
                first = {"Kvaro": resident_mib(process.pid), "its page": resident_mib(page)}
        time.sleep(REST_SECONDS)
        rest = {"Kvaro": resident_mib(process.pid), "its page": resident_mib(page)}
    if len(path.read_text()) != len(note_of(20_000_000)) + SAVES:
        raise RuntimeError("A key typed was not saved")
    return first, rest


def rows():
    vault = Path("vault").resolve()
    vault.mkdir()
    use_vault(vault)

    in_note = "A key at the end of a 5 MB note with a find open that matches nothing"
    in_field = "A key in the find's field of a 5 MB note, its match at the end"
    cases = [
        (in_note, "long", {"query": "zebra", "typeIn": "note"}, TYPED_TEXT[:20], 0.05),
        (in_note, "long", {"query": "zebra", "typeIn": "note"}, TYPED_TEXT[:20], 1),
        (in_field, "far", {"query": "", "typeIn": "field"}, SOUGHT, 0.1),
        (in_field, "far", {"query": "", "typeIn": "field"}, SOUGHT, 1),
    ]
    for what, name, find, text, interval in cases:
        what = f"{what}, {interval:g} s a key"
        print(what, file=sys.stderr)
        put_notes(vault)
        with new_desktop() as desktop:
            yield from bounded(what, key_delays(desktop, name, interval, len(text), find, text))

    what = "PageDown at 4.6 MB of a 5 MB note opened at its top, 0.5 s a press"
    print(what, file=sys.stderr)
    put_notes(vault)
    with new_desktop() as desktop:
        yield from bounded(what, page_delays(desktop, "marked", MARK, 0.5, 12))

    what = "A key at the end of a 5 MB note in the first 20 s after it opens, 0.3 s a key"
    print(what, file=sys.stderr)
    put_notes(vault)
    with new_desktop() as desktop:
        yield from bounded(what, key_delays(desktop, "long", 0.3, len(TYPED_TEXT), open_seconds=0.5))

    what = "A key at the end of a 20 MB note open 30 s, 0.05 s a key"
    print(what, file=sys.stderr)
    put_notes(vault)
    with new_desktop() as desktop:
        yield from bounded(what, key_delays(desktop, "huge", 0.05, 40))

    what = f"What saves of a 20 MB note leave, {REST_SECONDS} s after the last of {SAVES}, over the first"
    print(what, file=sys.stderr)
    put_notes(vault)
    with new_desktop() as desktop:
        first, rest = memory_after_saves(desktop, vault, "huge")
    for process in first:
        print(f"{process}: {first[process]:.0f} MiB after the first save, {rest[process]:.0f} MiB at rest", file=sys.stderr)
        # Held less than after the first is held nothing.
        kept = max(rest[process] - first[process], 0.1)
        yield Row(f"{what}: {process}", kept, KEPT_MIB, "bound", target=1, unit="MiB")
