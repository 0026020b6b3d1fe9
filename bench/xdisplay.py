"""A display of its own for a windowed process the bench scripts start: Xvfb on a free
display number, and an environment with a fresh home folder in the given folder."""
import contextlib
import os
import subprocess
import time


@contextlib.contextmanager
def own_display(folder):
    display = next(str(n) for n in range(300 + os.getpid() % 500, 1000)
                   if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"))
    xvfb = subprocess.Popen(["Xvfb", ":" + display, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                            stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{display}"):
                break
            time.sleep(0.1)
        runtime = os.path.join(folder, "run")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=runtime,
                   HOME=folder, XDG_CONFIG_HOME=os.path.join(folder, "config"))
        env.pop("WAYLAND_DISPLAY", None)
        yield env
    finally:
        xvfb.terminate()
        xvfb.wait()
