from pathlib import Path

from harness import Driver, Row, median_ms, run


def make_vault():
    """100,000 entries: 100 areas, each of 9 projects with 110 notes."""
    vault = Path("vault").absolute()
    for area in range(100):
        for project in range(9):
            folder = vault / f"Area {area}" / f"Project {project}"
            folder.mkdir(parents=True)
            for note in range(110):
                title = "Réunion d'équipe" if note % 10 == 0 else "Weekly planning notes"
                (folder / f"{title} {note}.md").touch()
    return str(vault)


def rows():
    vault = make_vault()
    with Driver() as kvaro:

        def search(query):
            return kvaro.call("search_files", workspace=vault, query=query, limit=30)

        if search("notes 109") == b"[]" or search("absent") != b"[]":
            raise RuntimeError("search_files gave a wrong answer")
        ours, find = median_ms(lambda: search("absent"), lambda: run("find", vault, "-iname", "*absent*"))
    yield Row("Search 100,000 names without a match", ours, find, "find -iname", target=1)
