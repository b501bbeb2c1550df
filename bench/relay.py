import json
import os
from pathlib import Path

from harness import Driver, Row, median_ms, run

LINES = 100_000


def make_stream():
    """What the agent's program prints: mostly pieces of an answer, with a tool call and its result now and then."""
    text = 'Voilà: the "plan" for this week,\nin a few short points. '
    blocks = [("assistant", {"type": "text", "text": text * 3})] * 8 + [
        ("assistant", {"type": "tool_use", "id": "tool_1", "name": "Read", "input": {"file_path": "notes/plan.md"}}),
        ("user", {"type": "tool_result", "tool_use_id": "tool_1", "content": text * 20}),
    ]
    stream = Path("stream.jsonl").absolute()
    with stream.open("w", encoding="utf-8") as file:
        for number in range(LINES):
            role, block = blocks[number % len(blocks)]
            message = {"id": f"msg_{number}", "role": role, "content": [block], "usage": {"output_tokens": number}}
            line = {"type": role, "message": message, "parent_tool_use_id": None, "session_id": "session_1"}
            print(json.dumps(line, ensure_ascii=False, separators=(",", ":")), file=file)
    return stream


def install_agent():
    """A `claude` that waits for the message, then prints the stream in its working folder."""
    program = Path("bin/claude").absolute()
    program.parent.mkdir(exist_ok=True)
    program.write_text("#!/bin/sh\nread -r message\nexec cat stream.jsonl\n")
    program.chmod(0o755)
    os.environ["PATH"] = f"{program.parent}:{os.environ['PATH']}"


def rows():
    stream = make_stream()
    install_agent()
    with Driver() as kvaro:

        def relay():
            session = json.loads(kvaro.call("start_chat", workspace=str(stream.parent)))
            kvaro.send("send_message", sessionId=session, message="Go")
            if kvaro.count_events("chat:stream", until="chat:done") != LINES:
                raise RuntimeError("lines were lost")

        ours, jq = median_ms(relay, lambda: run("jq", "-c", ".", stream), rounds=5)
    yield Row("Relay 100,000 stream lines", ours, jq, "jq -c .", target=1)
