import os
import subprocess
import time
from pathlib import Path

from harness import BUILD, Row, peak_memory_mib
from harness.window import PATIENCE_SECONDS, running

EARLY_MIB, LATE_MIB = 16, 256


def wait_until(condition):
    deadline = time.monotonic() + PATIENCE_SECONDS
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError("the recording does not advance")
        time.sleep(0.05)


def peak_after(recorder, mib):
    wait_until(lambda: sum(part.stat().st_size for part in Path().glob("*/*.wav.part")) >= mib << 20)
    return peak_memory_mib(recorder)


def rows():
    socket = Path(os.environ["TMPDIR"], "pulse.socket")
    # A device this wide gives in one second what an ordinary one gives in half a minute.
    with running(
        *("pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--log-target=null"),
        "--load=module-null-sink rate=192000 channels=16 norewinds=1 channel_map=" + ",".join(f"aux{n}" for n in range(16)),
        f"--load=module-native-protocol-unix auth-anonymous=1 socket={socket}",
    ):
        wait_until(socket.exists)
        environment = os.environ | {"PULSE_SERVER": f"unix:{socket}"}
        with subprocess.Popen([BUILD / "bench" / "recording_bench"], stdin=subprocess.PIPE, env=environment) as recorder:
            early, late = peak_after(recorder, EARLY_MIB), peak_after(recorder, LATE_MIB)
    yield Row(f"Peak memory after recording {LATE_MIB} MiB", late, early, f"after {EARLY_MIB} MiB", target=0.9, unit="MiB")
