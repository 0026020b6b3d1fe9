#!/usr/bin/env python3
"""The console's self-log as a user makes it: VarloConsole started with /Debug on a display of its
own (Xvfb) with a fresh home folder, so that the self-log (Debug*.vlg in the default configuration
folder, 5 MB parts, at most 5) starts empty.

    bench/selflog.py [--minutes 10] [--receptions 100] [--top 12] NAME=BUILD_DIR [NAME=BUILD_DIR ...]

Each BUILD_DIR is a Release build holding console/app/VarloConsole and examples/varlo_example.
It needs xdotool (apt-get install xdotool) to drive the window, under openbox on the same display.
The self-log buffers 128 KB, written out when the console ends (SIGTERM ends it as File > Exit
does); so each figure is what a whole run wrote, once it has ended, its parts' sizes watched every
100 ms so that a part the rotation deleted still counts:
- start: the console with a log file on its command line (the example program's tour, written by
  the file protocol), ended once its window's title names the file and its CPU time has stood
  still for 3 s;
- idle minute: the same start, then 60 s without input, less the start;
- reception: the same start, then the example program run --receptions times one after another
  over TCP (/TcpPort of its own), less the start, per 1,000 received entries (the entries a run
  sends, counted in its file log);
- dialogs: the same start, then every dialog of the main menu opened once (its shortcut, or the
  menu by Alt+letter and its item's letter) and closed with Escape, each checked by the window
  that comes up, and the views switched (a second view made with New View), less the start;
- session: the same start, the dialogs and view switches, the receptions, then idle until
  --minutes after the start: whether the oldest part left still holds "Logging subsystem
  initialized" and the system information.
Each run prints the methods entered most often (the enters of the self-log's method scopes).
"""
import argparse
import collections
import contextlib
import glob
import os
import re
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time

from xdisplay import own_display

LOG_ENTRY, ENTER_METHOD = 4, 1  # the wire numbers of a log entry and of a method's enter


def entries(path):
    """(log entries, Counter of the entered methods' titles) of a binary log file."""
    with open(path, "rb") as f:
        data = f.read()
    count, enters, p = 0, collections.Counter(), 4 if data[:4] == b"VLGF" else 0
    while p + 6 <= len(data):
        kind, size = struct.unpack_from("<HI", data, p)
        body = p + 6
        if body + size > len(data):
            break
        if kind == LOG_ENTRY and size >= 48:
            count += 1
            entry_type, _, app, session, title = struct.unpack_from("<IIIII", data, body)
            if entry_type == ENTER_METHOD:
                start = body + 48 + app + session
                enters[data[start:start + title].decode(errors="replace")] += 1
        p = body + size
    return count, enters


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[12]) + int(fields[11])


def settle(process, quiet=3.0, limit=120):
    ticks, last, start = -1, time.monotonic(), time.monotonic()
    while time.monotonic() - last < quiet and time.monotonic() - start < limit:
        time.sleep(0.2)
        now = cpu_ticks(process.pid)
        if now != ticks:
            ticks, last = now, time.monotonic()


def wait_for_window(env, pattern, process, timeout=120):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError(f"the console ended early ({process.returncode})")
        out = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True).stdout
        if any(re.search(pattern, line) for line in out.splitlines()):
            return
        time.sleep(0.1)
    raise RuntimeError(f"no window named {pattern} in time")


class PartWatch:
    """The largest size seen of each part of the self-log in a folder, while it runs."""

    def __init__(self, folder):
        self.folder, self.sizes, self.stop = folder, {}, threading.Event()
        self.thread = threading.Thread(target=self.watch, daemon=True)
        self.thread.start()

    def look(self):
        for path in glob.glob(os.path.join(self.folder, "**", "Debug*.vlg"), recursive=True):
            try:
                self.sizes[path] = max(self.sizes.get(path, 0), os.path.getsize(path))
            except OSError:
                pass

    def watch(self):
        while not self.stop.wait(0.1):
            self.look()

    def written(self):
        self.stop.set()
        self.thread.join()
        self.look()
        return sum(self.sizes.values())


# (menu, item, keys): the main menu's dialogs; the others are no dialog or would end, clear or
# disturb the session (bench/README.md lists them).
DIALOGS = [
    ("File", "Open Log File...", ["ctrl+o"]),
    ("File", "Save Log File...", ["ctrl+s"]),
    ("File", "Save Custom Log File...", ["alt+f", "c"]),
    ("File", "Sort Log...", ["ctrl+alt+s"]),
    ("File", "Export Log...", ["shift+ctrl+x"]),
    ("File", "Forward Log...", ["shift+ctrl+f"]),
    ("File", "Send Log...", ["ctrl+m"]),
    ("File", "Connection Log...", ["alt+f", "g"]),
    ("File", "Setup Printer...", ["alt+f", "u"]),
    ("File", "Print...", ["ctrl+p"]),
    ("Edit", "Insert Comment...", ["Insert"]),
    ("Edit", "Edit Title...", ["ctrl+Return"]),
    ("Edit", "Save Project", ["alt+e", "v"]),
    ("Edit", "Add Graph Entry...", ["alt+e", "a", "Return"]),
    ("Edit", "Add Category...", ["alt+e", "y"]),
    ("Edit", "Edit Category...", ["alt+e", "g"]),
    ("Edit", "AutoView Rules...", ["ctrl+r"]),
    ("Navigate", "Find...", ["ctrl+f"]),
    ("Navigate", "Go to Method...", ["ctrl+g"]),
    ("Navigate", "Go to Time...", ["shift+ctrl+g"]),
    ("Navigate", "Synchronize...", ["ctrl+y"]),
    ("Navigate", "Browse History...", ["shift+ctrl+h"]),
    ("View", "New View...", ["ctrl+t"]),
    ("View", "Edit View...", ["ctrl+e"]),
    ("View", "Clone View...", ["shift+ctrl+t"]),
    ("Tools", "Options...", ["shift+ctrl+o"]),
    ("Tools", "Configure Tools...", ["alt+t", "t"]),
    ("Help", "About...", ["alt+h", "a"]),
]


class Driver:
    """Keys to the console's window through xdotool, and the window that has the focus."""

    def __init__(self, env, pattern):
        self.env = env
        ids = self.xdotool("search", "--onlyvisible", "--name", pattern).split()
        if not ids:
            raise RuntimeError(f"no visible window named {pattern}")
        self.main = ids[0]
        self.title = self.xdotool("getwindowname", self.main).strip()

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True).stdout

    def active(self):
        return self.xdotool("getactivewindow").strip()

    def name(self, window):
        return self.xdotool("getwindowname", window).strip() if window else ""

    def keys(self, *keys):
        for key in keys:
            self.xdotool("key", "--clearmodifiers", key)
            time.sleep(0.4)

    def wait_active(self, other, timeout=10):
        """The focused window once it is (other=False) or is not (other=True) the console's."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            window = self.active()
            if window and (window != self.main) == other:
                return window
            time.sleep(0.2)
        return None

    def focus(self):
        self.xdotool("windowactivate", "--sync", self.main)
        return self.wait_active(False) is not None

    def dialog(self, menu, item, keys):
        """One line on whether the dialog came up and closed again."""
        label = f"{menu} > {item} ({' '.join(keys)})"
        if not self.focus():
            return f"{label}: the console's window has no focus; not tried"
        self.keys(*keys)
        window = self.wait_active(True)
        if window is None:
            self.keys("Escape", "Escape")  # a menu left open
            return f"{label}: NO dialog came up"
        title = self.name(window)
        for key in ("Escape", "Escape", "alt+F4"):
            self.keys(key)
            if self.wait_active(False, 5):
                return f"{label}: opened \"{title}\", closed"
        return f"{label}: opened \"{title}\", NOT closed"

    def session(self):
        """A second view, every dialog once, then the views switched; the lines to print."""
        self.focus()
        self.keys("ctrl+t")
        window = self.wait_active(True)
        title = self.name(window)
        if window is not None:
            self.xdotool("type", "--delay", "50", "Second")
            self.keys("Return")
        made = window is not None and self.wait_active(False) is not None
        lines = [f"second view: New View... (ctrl+t), named Second, Return: "
                 f"{'made' if made else 'NOT made'} (\"{title}\")"]
        if not made:
            self.keys("Escape", "Escape")
        # Back to the first view (the new one is empty), a row selected, for the dialogs about the
        # selected entry; the two views make a history to browse.
        self.focus()
        self.keys("shift+ctrl+Tab")
        self.xdotool("mousemove", "--window", self.main, "300", "200", "click", "1")
        time.sleep(0.5)
        lines += [self.dialog(*entry) for entry in DIALOGS]
        switches = ("ctrl+Tab", "ctrl+Tab", "shift+ctrl+Tab", "ctrl+Tab", "shift+ctrl+Tab", "shift+ctrl+Tab")
        focused = 0
        for key in switches:
            focused += self.focus()
            self.keys(key)
        lines.append(f"view switches: {' '.join(switches)}, "
                     f"{'each to' if focused == len(switches) else 'NOT each to'} the console's focused window")
        return lines


@contextlib.contextmanager
def window_manager(env):
    wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(1)
        yield
    finally:
        wm.terminate()
        wm.wait()


def run(build, example_log, idle=0, receptions=0, minutes=0, dialogs=False):
    """(bytes written, the self-log's parts left (oldest first), the driven steps' lines) of one console run,
    once it has ended."""
    console = os.path.join(build, "console/app/VarloConsole")
    example = os.path.join(build, "examples/varlo_example")
    lines = []
    with tempfile.TemporaryDirectory() as folder, own_display(folder) as env, window_manager(env):
        port = free_port()
        process = subprocess.Popen([console, "/Debug", f"/ConfigDir:{folder}/varlo", f"/TcpPort:{port}",
                                    f"/PipeName:selflog{os.getpid()}", example_log], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        start = time.monotonic()
        watch = PartWatch(folder)
        try:
            wait_for_window(env, re.escape(os.path.basename(example_log)), process)
            settle(process)
            if dialogs:
                lines = Driver(env, re.escape(os.path.basename(example_log))).session()
                settle(process)
            time.sleep(idle)
            for _ in range(receptions):
                subprocess.run([example, f"tcp(port={port}, timeout=5000)"], env=env, check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if receptions:
                settle(process)
            if minutes:
                time.sleep(max(0.0, start + minutes * 60 - time.monotonic()))
        finally:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(60)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        written = watch.written()
        parts = sorted(glob.glob(os.path.join(folder, "**", "Debug*.vlg"), recursive=True))
        return written, [(os.path.getsize(p), open(p, "rb").read(), entries(p)) for p in parts], lines


def top(parts, n):
    enters = collections.Counter()
    for _, _, (_, counted) in parts:
        enters.update(counted)
    return ", ".join(f"{name} {count}" for name, count in enters.most_common(n))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--minutes", type=float, default=10)
    parser.add_argument("--receptions", type=int, default=100)
    parser.add_argument("--top", type=int, default=12)
    parser.add_argument("builds", nargs="+")
    args = parser.parse_args()
    for spec in args.builds:
        name, build = spec.split("=", 1)
        with tempfile.TemporaryDirectory() as folder:
            example_log = os.path.join(folder, "example-tour.vlg")
            subprocess.run([os.path.join(build, "examples/varlo_example"), f'file(filename="{example_log}")'],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            per_run = entries(example_log)[0]
            start, parts, _ = run(build, example_log)
            print(f"{name}: start {start:,} bytes; top: {top(parts, args.top)}", flush=True)
            idle, _, _ = run(build, example_log, idle=60)
            print(f"{name}: idle minute {idle - start:,} bytes", flush=True)
            received, parts, _ = run(build, example_log, receptions=args.receptions)
            count = per_run * args.receptions
            print(f"{name}: reception of {count:,} entries {received - start:,} bytes, "
                  f"{(received - start) * 1000 // max(count, 1):,} per 1,000; top of the parts left: "
                  f"{top(parts, args.top)}", flush=True)
            driven, parts, lines = run(build, example_log, dialogs=True)
            for line in lines:
                print(f"{name}:   {line}", flush=True)
            print(f"{name}: dialogs and view switches {driven - start:,} bytes; top: {top(parts, args.top)}",
                  flush=True)
            session, parts, lines = run(build, example_log, receptions=args.receptions, minutes=args.minutes,
                                        dialogs=True)
            failed = [line for line in lines if re.search(r"\bNOT?\b|not tried", line)]
            print(f"{name}: session: {len(lines) - len(failed)} of {len(lines)} steps worked"
                  + "".join(f"; {line}" for line in failed), flush=True)
            first = parts[0][1] if parts else b""
            kept = b"Logging subsystem initialized" in first and b"System information" in first
            print(f"{name}: {args.minutes:g} minutes: {session:,} bytes written, {len(parts)} parts left; the "
                  f"first part {'holds' if kept else 'lacks'} the start and the system information", flush=True)


if __name__ == "__main__":
    main()
