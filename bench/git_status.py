import json
from pathlib import Path

from harness import Driver, Row, median_ms, run

FOLDERS = 200
NOTES_PER_FOLDER = 100


def rows():
    vault = Path("vault").absolute()

    def git(*arguments):
        return run("git", "-C", vault, *arguments)

    notes = [vault / f"folder {f}" / f"note {n}.md" for f in range(FOLDERS) for n in range(NOTES_PER_FOLDER)]
    for note in notes:
        note.parent.mkdir(parents=True, exist_ok=True)
        note.write_text(f"# {note.stem}\n")
    git("init", "--quiet")
    # So many new objects would start a repack behind the measurement.
    for setting in (("gc.auto", "0"), ("user.name", "Bench"), ("user.email", "bench@example.com")):
        git("config", *setting)
    git("add", "-A")
    git("commit", "--quiet", "-m", "Notes")

    with Driver() as kvaro:
        for state, changed in (("none", []), ("all", notes)):
            for note in changed:
                note.write_text("Changed\n")
            listed = json.loads(kvaro.call("git_status", repoPath=str(vault)))
            if len(listed) != len(changed):
                raise RuntimeError(f"git_status listed {len(listed)} of {len(changed)} changes")
            ours, bare = median_ms(
                lambda: kvaro.call("git_status", repoPath=str(vault)),
                lambda: git("status", "--porcelain", "--untracked-files=normal"),
                rounds=31,
            )
            yield Row(f"Git status of {len(notes):,} files, {state} changed", ours, bare, "git status", target=1 / 1.05)
