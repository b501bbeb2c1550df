import json
from pathlib import Path

from harness import Driver, Row, median_ms

RECORDS = 200
LARGE = 2 << 20


def runs_folder(schedule_id):
    return Path.home() / ".local/share/com.orrinvale.kvaro/schedules/runs" / schedule_id


def write_records(schedule_id, output_size, numbers=range(RECORDS)):
    folder = runs_folder(schedule_id)
    for number in numbers:
        stamp = f"2026-01-{1 + number // 24:02}T{number % 24:02}:00:00Z"
        record = {
            "endedAt": stamp,
            "exitCode": 0,
            "id": f"run-{number}",
            "scheduleId": schedule_id,
            "startedAt": stamp,
            "status": "success",
            "stderr": "",
            "stdout": ("line of output\n" * (output_size // 15 + 1))[:output_size],
        }
        (folder / f"{stamp.replace('-', '').replace(':', '')}.json").write_text(json.dumps(record))


def rows():
    with Driver() as kvaro:

        def create(name):
            schedule = kvaro.call(
                "create_schedule",
                name=name,
                description="",
                scriptContent="#!/bin/sh\n",
                cronExpression="0 9 * * *",
                humanReadable="",
            )
            return json.loads(schedule)["id"]

        large, small, alone = create("Large"), create("Small"), create("Alone")
        write_records(large, LARGE)
        write_records(small, 10)
        write_records(alone, LARGE, [7])

        def listing(schedule_id):
            return lambda: kvaro.call("list_schedule_runs", scheduleId=schedule_id, limit=10)

        def opening(schedule_id):
            return lambda: kvaro.call("get_schedule_run", scheduleId=schedule_id, runId="run-7")

        if len(json.loads(listing(large)())) != 10 or b"line of output" not in opening(large)():
            raise RuntimeError("the history of large runs gave a wrong answer")
        def first_listing(schedule_id):
            # As after records that no listing has read yet, such as those an older Kvaro left.
            def action():
                (runs_folder(schedule_id) / "runs.index").unlink(missing_ok=True)
                listing(schedule_id)()

            return action

        def reading_the_records():
            for record in runs_folder(large).glob("*.json"):
                record.read_bytes()

        # The records must be read once; a first listing may cost ten times that to make sense of them, well under
        # a second for these.
        ours, bare = median_ms(first_listing(large), reading_the_records, rounds=5)
        yield Row("First listing of 200 runs of 2 MB", ours, bare, "reading their bytes", target=1 / 10)
        ours, bare = median_ms(listing(large), listing(small), rounds=15)
        yield Row("List 10 of 200 runs of 2 MB", ours, bare, "of 200 small runs", target=1 / 3)
        # What it opens, up to 1 MB of output, is sent whole: the others must cost nothing.
        ours, bare = median_ms(opening(large), opening(alone), rounds=15)
        yield Row("Open one of 200 runs of 2 MB", ours, bare, "the same run alone", target=1 / 1.5)
