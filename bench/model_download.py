import http.server
import json
import os
import threading
import time
from pathlib import Path

from harness import Driver, Row, run

SIZE = 1 << 30
BLOCK = os.urandom(1 << 20)
MEMORY_BUDGET_MIB = 64


class ModelHost(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Length", str(SIZE))
        self.end_headers()
        for _ in range(SIZE // len(BLOCK)):
            self.wfile.write(BLOCK)

    def log_message(self, *_):
        pass


def download_ms(download, model):
    start = time.perf_counter()
    download()
    elapsed = (time.perf_counter() - start) * 1000
    if model.stat().st_size != SIZE:
        raise RuntimeError("the model is not whole")
    model.unlink()
    return elapsed


def rows():
    model = Path("ggml-medium.bin").absolute()
    with http.server.ThreadingHTTPServer(("127.0.0.1", 0), ModelHost) as server:
        threading.Thread(target=server.serve_forever, daemon=True).start()
        address = f"http://127.0.0.1:{server.server_port}/"
        deployment = Path("deployment.json").absolute()
        deployment.write_text(json.dumps({"whisper_model_download_url": address}))
        os.environ["KVARO_DEPLOYMENT"] = str(deployment)

        with Driver() as kvaro:
            downloads = (
                lambda: kvaro.call("download_transcript_whisper_model", dir=str(model.parent), modelSize="medium"),
                lambda: run("curl", "--silent", "--fail", "--output", model, address),
            )
            # The best of several turns each, since the disk's speed swings far more than either program's.
            ours, curl = map(min, zip(*([download_ms(each, model) for each in downloads] for _ in range(5))))
            peak = kvaro.peak_memory_mib()

        del os.environ["KVARO_DEPLOYMENT"]
        server.shutdown()
    yield Row("Download a 1 GiB model", ours, curl, "curl", target=1 / 1.1)
    yield Row("Peak memory while downloading it", peak, MEMORY_BUDGET_MIB, "budget", target=1, unit="MiB")
