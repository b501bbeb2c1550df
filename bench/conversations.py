import json
import os
from pathlib import Path

from harness import Driver, Row, median_ms

COUNT = 1000
PARAGRAPH = 'The "Réunion" note lists what was agreed, who will do it and by when.\n- [ ] Send the revised quote\n'


def conversation(number):
    """About 100 KB once saved: 40 messages, every other one with a tool call."""
    call = {"id": "t", "name": "Read", "input": {"file_path": "a.md"}, "status": "completed", "result": PARAGRAPH * 14}
    question = {"role": "user", "content": PARAGRAPH * 5}
    answer = {"role": "assistant", "content": PARAGRAPH * 25, "toolCalls": [call]}
    messages = [{"id": f"m{turn}", "timestamp": turn, **(answer if turn % 2 else question)} for turn in range(40)]
    times = {"created_at": number, "updated_at": number}
    return {"id": f"c{number}", "title": f"Chat {number}", **times, "message_count": 40, "messages": messages}


def load_all(files):
    for path in files:
        with path.open(encoding="utf-8") as file:
            json.load(file)


def rows():
    with Driver() as kvaro:
        for number in range(COUNT):
            kvaro.call("save_conversation", conversation=conversation(number))
        files = list(Path(os.environ["HOME"]).glob(".local/share/*/conversations/*.json"))
        listed = json.loads(kvaro.call("list_conversations"))
        if len(listed) != COUNT or sum(path.stat().st_size for path in files) < COUNT * 100_000:
            raise RuntimeError("the conversations were not all saved and listed")
        ours, python = median_ms(lambda: kvaro.call("list_conversations"), lambda: load_all(files))
    yield Row("List 1,000 conversations of 100 KB", ours, python, "Python json.load", target=1)
