#!/usr/bin/env python3
"""The console's self-log as a user makes it: VarloConsole started with /Debug on a display of its
own (Xvfb) with a fresh home folder, so that the self-log (Debug*.vlg in the default configuration
folder, 5 MB parts, at most 5) starts empty.

    bench/selflog.py [--minutes 10] [--receptions 100] [--top 12] NAME=BUILD_DIR [NAME=BUILD_DIR ...]
    bench/selflog.py --big-session [--entries 1000000] [--cache DIR] [--step-limit 120] [--page-seconds 60]
                     [--stop-rotated] [--shots DIR] [--repeat N] NAME=BUILD_DIR [NAME=BUILD_DIR ...]

Each BUILD_DIR is a Release build holding console/app/VarloConsole and examples/varlo_example.
It needs xdotool (apt-get install xdotool) to drive the window, under openbox on the same display;
the big session also ImageMagick's import, which reads the window's pixels.
The self-log buffers 128 KB, written out when the console ends (SIGTERM ends it as File > Exit
does); so each figure is what a whole run wrote, once it has ended, its parts' sizes watched every
100 ms so that a part the rotation deleted still counts:
- start: the console with a log file on its command line (the example program's tour, written by
  the file protocol), ended once its window's title names the file and its CPU has settled (below
  3 % of a core over a sliding second, for 3 s: its timers keep it from standing quite still);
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

--big-session runs the second session instead, once without and once with /Debug, each with a
fresh home: a big binary log (--entries, written once into --cache) on the command line, then a
session view, Page Down for --page-seconds, three finds each followed by Find Next, an export to
CSV, XML and HTML and a sort, all by keyboard. Each step is timed from the key that starts its work
until the CPU settles (an export: until its file, or folder, also stands still), with the console's
CPU time and the self-log bytes it wrote; a step still busy at --step-limit is "over" and ends the
session there. It prints a table of the steps and the whole self-log. --repeat N runs each kind N
times, interleaved, and the table shows each step's median.
"""
import argparse
import collections
import contextlib
import glob
import hashlib
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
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


def settle(process, quiet=3.0, limit=120, share=0.03, window=1.0, since=None):
    """Waits until the process's CPU share over the last `window` seconds has stayed below `share` of
    one core for `quiet` seconds (a console whose timers tick never stands quite still), at most
    `limit` seconds. Returns (seconds from `since` to the last CPU growth before the quiet began,
    whether the limit was hit)."""
    hz = os.sysconf("SC_CLK_TCK")
    start = time.monotonic()
    since = start if since is None else since
    samples = collections.deque([(start, cpu_ticks(process.pid))])
    grown, last_busy, quiet_since = start, start, None
    while True:
        time.sleep(0.05)
        if process.poll() is not None:
            raise RuntimeError(f"the console ended early ({process.returncode})")
        now, ticks = time.monotonic(), cpu_ticks(process.pid)
        if ticks != samples[-1][1]:
            grown = now
        samples.append((now, ticks))
        while len(samples) > 2 and samples[1][0] <= now - window:
            samples.popleft()
        first_time, first_ticks = samples[0]
        busy = (ticks - first_ticks) / hz > share * max(now - first_time, window)
        if busy:
            quiet_since, last_busy = None, grown
        elif quiet_since is None:
            quiet_since = now
        if quiet_since is not None and now - quiet_since >= quiet:
            return last_busy - since, False
        if now - start >= limit:
            return now - since, True


def settled(process, what, **kwargs):
    """settle(), saying so when a step ran to the limit."""
    seconds, hit = settle(process, **kwargs)
    if hit:
        print(f"  note: {what} did not settle within {kwargs.get('limit', 120)} s", flush=True)
    return seconds


def wait_for_window(env, pattern, process, timeout=120):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError(f"the console ended early ({process.returncode})")
        out = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True).stdout
        if any(re.search(pattern, line) for line in out.splitlines()):
            return
        time.sleep(0.1)
    raise TimeoutError(f"no window named {pattern} in time")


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

    def total(self):
        """The bytes written so far (the parts flush 128 KB at a time while the console runs)."""
        self.look()
        return sum(list(self.sizes.values()))

    def rotated(self):
        """Whether the rotation has deleted a part: the oldest, which held the start."""
        return any(not os.path.exists(path) for path in list(self.sizes))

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
            settled(process, "the start")
            if dialogs:
                lines = Driver(env, re.escape(os.path.basename(example_log))).session()
                settled(process, "the dialogs")
            time.sleep(idle)
            for _ in range(receptions):
                subprocess.run([example, f"tcp(port={port}, timeout=5000)"], env=env, check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if receptions:
                settled(process, "the receptions")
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


# The big session's log: applications with their processes and threads, sessions, methods entered
# and left around a few messages each, timestamps a little out of order between the blocks (so the
# sort has work to do), and titles that the finds hit now and then.
BIG_LOG_VERSION = 1
BIG_APPS = [("OrderService", 4101, "build-host-01"), ("Billing", 4202, "build-host-02")]
BIG_SESSIONS = ["Main", "Database", "Network", "Scheduler", "Cache"]
BIG_METHODS = ["TOrderWorker.Process", "TInvoice.Build", "TDbPool.Query", "TCache.Refresh",
               "TScheduler.RunDue", "TSocket.Exchange"]
# (text the find looks for, one entry in how many has it); "connection timeout" hits often,
# "deadlock detected" some 30 times in the whole log.
BIG_FINDS = [("connection timeout", 1500), ("checksum mismatch", 8000), ("deadlock detected", 30000)]
MESSAGE, WARNING, ERROR, LEAVE_METHOD = 100, 101, 102, 2
DEFAULT_COLOR = 0xFF000005


def write_big_log(path, count):
    """A binary log of `count` entries, as the file protocol writes it."""
    import random
    rng = random.Random(20240611)
    out, written = bytearray(b"VLGF"), 0
    entry = struct.Struct("<HIIiIIIIIIIdI")

    def put(kind, app, session, title, host, pid, tid, stamp):
        nonlocal written
        a, s, t, h = app.encode(), session.encode(), title.encode(), host.encode()
        out.extend(entry.pack(LOG_ENTRY, 48 + len(a) + len(s) + len(t) + len(h), kind, 0, len(a), len(s),
                              len(t), len(h), 0, pid, tid, stamp, DEFAULT_COLOR))
        out.extend(a + s + t + h)
        written += 1

    with open(path + ".part", "wb") as f:
        while written < count:
            app, pid, host = rng.choice(BIG_APPS)
            tid, session, method = pid * 10 + rng.randrange(6), rng.choice(BIG_SESSIONS), rng.choice(BIG_METHODS)
            # Days since 1899-12-30, a millisecond per entry, each block shifted by up to 40 ms.
            stamp = 45450.0 + (written + rng.randint(-40, 40)) / 86400000.0
            size = min(rng.randint(4, 12), count - written)
            put(ENTER_METHOD, app, session, method, host, pid, tid, stamp)
            for n in range(size - 2):
                i = written
                text, kind = None, MESSAGE
                for needle, every in BIG_FINDS:
                    if rng.randrange(every) == 0:
                        text, kind = f"Order {i}: {needle} in {method}, retrying", WARNING
                if text is None:
                    pick = rng.randrange(20)
                    if pick == 0:
                        text, kind = f"Customer {i % 977} has no billing address; order {i} held", ERROR
                    elif pick < 4:
                        text = f"Query on table orders_{i % 31} returned {rng.randrange(500)} rows"
                    else:
                        text = f"Processed order {i} for customer {i % 977} in {rng.randrange(90)} ms"
                put(kind, app, session, text, host, pid, tid, stamp + (n + 1) / 86400000.0)
            if size >= 2:
                put(LEAVE_METHOD, app, session, method, host, pid, tid, stamp + (size - 1) / 86400000.0)
            if len(out) > 1 << 22:
                f.write(out)
                out.clear()
        f.write(out)
    os.replace(path + ".part", path)


def big_log(cache, count):
    """The big log of `count` entries in the cache folder, written the first time."""
    os.makedirs(cache, exist_ok=True)
    path = os.path.join(cache, f"big-session-v{BIG_LOG_VERSION}-{count}.vlg")
    if not os.path.exists(path):
        print(f"writing {path} ...", flush=True)
        write_big_log(path, count)
    return path


class StepOver(Exception):
    """A step that ran to the limit: the console is still busy, so the session ends there."""


class BigDriver(Driver):
    """The big session's steps, each timed from the key that starts the work until the console's
    CPU settles (and, for an export, the file stands still); returns (seconds, note)."""

    def __init__(self, env, pattern, process, limit, shots):
        super().__init__(env, pattern)
        self.process, self.limit, self.shots, self.shot_count = process, limit, shots, 0

    def press(self, key):
        """One key, no pause after it: the time runs from here."""
        start = time.monotonic()
        self.xdotool("key", "--clearmodifiers", key)
        return start

    def settle(self, since):
        seconds, hit = settle(self.process, limit=self.limit, since=since)
        if hit:
            raise StepOver()
        return seconds

    def image(self):
        """A hash of the console window's pixels, to see whether a step changed what it shows."""
        out = subprocess.run(["import", "-window", self.main, "rgb:-"], env=self.env, capture_output=True).stdout
        return hashlib.sha1(out).hexdigest()

    def shot(self, name):
        if self.shots:
            self.shot_count += 1
            subprocess.run(["import", "-window", "root", os.path.join(self.shots, f"{self.shot_count:02}-{name}.png")],
                           env=self.env, capture_output=True)

    def open_dialog(self, keys, title):
        """(seconds until the dialog named title had the focus, None) or (None, the note why not)."""
        if not self.focus():
            return None, "the console's window has no focus; not tried"
        self.keys(*keys[:-1])
        start = self.press(keys[-1])
        window = self.wait_active(True, self.limit)
        opened = time.monotonic() - start
        if window is None:
            self.keys("Escape", "Escape")
            return None, f"NO dialog came up ({' '.join(keys)})"
        name = self.name(window)
        if not name.startswith(title):  # the window manager's title ends with " — Varlo"
            self.keys("Escape")
            return None, f"\"{name}\" came up, not \"{title}\""
        time.sleep(0.3)
        return opened, None

    def message_left(self):
        """The title of a window left over the console's (a message box), closed, or None."""
        window = self.wait_active(True, 1)
        if window is None:
            return None
        name = self.name(window)
        self.keys("Return")
        self.wait_active(False, 5)
        return name

    def session_view(self):
        self.focus()
        # A row of the main view selected: its entry's session becomes the view's.
        self.xdotool("mousemove", "--window", self.main, "300", "200", "click", "1")
        time.sleep(0.5)
        self.settle(time.monotonic())
        before = self.image()
        self.keys("alt+v", "a")
        seconds = self.settle(self.press("s"))
        self.shot("session-view")
        return seconds, None if self.image() != before else "NO change seen (View > Create View > Session View)"

    def page_down(self, seconds):
        """From the first row of the view (a new view shows its end, and its rows need the focus)."""
        self.focus()
        self.xdotool("mousemove", "--window", self.main, "300", "200", "click", "1")
        self.settle(self.press("ctrl+Home"))
        before = self.image()
        start = time.monotonic()
        self.xdotool("key", "--clearmodifiers", "--repeat", str(int(seconds * 10)), "--repeat-delay", "100", "Next")
        pressed = time.monotonic() - start
        taken = self.settle(start)
        self.shot("page-down")
        return taken, (f"{int(seconds * 10)} presses in {pressed:.1f} s, settled {max(0.0, taken - pressed):.2f} s "
                       f"after the last" + ("" if self.image() != before else ", NO change seen"))

    def find(self, text):
        opened, note = self.open_dialog(["ctrl+f"], "Find")
        if note:
            return None, note
        self.keys("ctrl+a")
        self.xdotool("type", "--delay", "20", text)
        time.sleep(0.3)
        before = self.image()
        seconds = opened + self.settle(self.press("Return"))
        self.shot("find")
        message = self.message_left()
        if message:
            return seconds, f"\"{message}\" came up"
        return seconds, None if self.image() != before else "NO change seen"

    def find_next(self):
        self.focus()
        before = self.image()
        seconds = self.settle(self.press("F3"))
        self.shot("find-next")
        message = self.message_left()
        if message:
            return seconds, f"\"{message}\" came up"
        return seconds, None if self.image() != before else "NO change seen"

    def export(self, row, target):
        """File > Export Log...: Next, the format (HTML, XML, CSV: row 0, 1, 2), its file or folder
        typed, Export; done once the file (or the folder) stands still and the console is idle."""
        opened, note = self.open_dialog(["shift+ctrl+x"], "Export Log")
        if note:
            return None, note
        self.shot("export-choice")
        self.keys("Return", "Home", *["Down"] * row, "Tab", "ctrl+a")
        self.xdotool("type", "--delay", "10", target)
        time.sleep(0.3)
        self.shot("export-format")
        start = self.press("Return")
        seconds = self.settle(start)
        size, still = written_size(target), time.monotonic()
        while time.monotonic() - still < 2:
            time.sleep(0.2)
            if written_size(target) != size:
                size, still = written_size(target), time.monotonic()
                seconds = max(seconds, self.settle(start))
            if time.monotonic() - start > self.limit:
                raise StepOver()
        message = self.message_left()
        if message:
            return opened + seconds, f"\"{message}\" came up; {size:,} bytes written"
        return opened + seconds, f"{size:,} bytes" if size else "NO file written"

    def sort(self):
        opened, note = self.open_dialog(["ctrl+alt+s"], "Sort")
        if note:
            return None, note
        seconds = opened + self.settle(self.press("Return"))
        self.shot("sort")
        message = self.message_left()
        return seconds, f"\"{message}\" came up" if message else None


def written_size(path):
    if os.path.isdir(path):
        return sum(os.path.getsize(os.path.join(d, f)) for d, _, files in os.walk(path) for f in files)
    return os.path.getsize(path) if os.path.exists(path) else 0


def big_session(build, log, debug, limit, page_seconds, stop_rotated, shots):
    """One big session: ([(step, seconds or None, CPU seconds, self-log bytes, note)], self-log bytes
    in all, whether the oldest part left holds the start, the note on how it ended, the methods entered
    most often in the parts left)."""
    console = os.path.join(build, "console/app/VarloConsole")
    hz = os.sysconf("SC_CLK_TCK")
    rows, ended, rotated = [], "all steps run", None
    with tempfile.TemporaryDirectory() as folder, own_display(folder) as env, window_manager(env):
        begun = time.monotonic()
        process = subprocess.Popen([console, *(["/Debug"] if debug else []), f"/ConfigDir:{folder}/varlo",
                                    f"/TcpPort:{free_port()}", f"/PipeName:selflog{os.getpid()}", log], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        watch = PartWatch(folder)
        # The title elides the middle of a long path.
        pattern = re.escape(os.path.basename(log)[-16:]) + r"\]"
        exports = os.path.join(folder, "exports")
        os.mkdir(exports)

        def step(name, action):
            nonlocal rotated
            written, ticks = watch.total(), cpu_ticks(process.pid)
            try:
                seconds, note = action()
            except StepOver:
                seconds, note = None, "over"
            rows.append((name, seconds, (cpu_ticks(process.pid) - ticks) / hz, watch.total() - written, note))
            print(f"  {'/Debug' if debug else 'plain'}: {name}: {shown(seconds, note, limit)}"
                  f"{'; ' + note if note and note != 'over' else ''}", flush=True)
            if rotated is None and watch.rotated():
                rotated = name
                if stop_rotated:
                    raise StopIteration()
            if note == "over":
                raise StepOver()

        try:
            def load():
                try:
                    wait_for_window(env, pattern, process, limit)
                    return time.monotonic() - begun, None
                except TimeoutError:
                    raise StepOver() from None
            step("load (until the title names the file)", load)
            settled(process, "the load", limit=limit)
            driver = BigDriver(env, pattern, process, limit, shots)
            driver.shot("loaded")
            step("session view", driver.session_view)
            step(f"Page Down for {page_seconds:g} s", lambda: driver.page_down(page_seconds))
            for text, _ in BIG_FINDS:
                step(f"find \"{text}\"", lambda text=text: driver.find(text))
                step(f"  Find Next (F3) after \"{text}\"", driver.find_next)
            for row, kind, target in ((2, "CSV", "export.csv"), (1, "XML", "export.xml"), (0, "HTML", "html")):
                step(f"export to {kind}", lambda row=row, target=target: driver.export(row, os.path.join(exports, target)))
            step("sort", driver.sort)
        except StepOver:
            ended = "stopped at a step over the limit"
        except StopIteration:
            ended = "stopped: the self-log's start had rotated away"
        finally:
            start, written = time.monotonic(), watch.total()
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(limit)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
            rows.append(("exit (SIGTERM, the self-log written out)", time.monotonic() - start, None,
                         watch.total() - written, None))
        total = watch.written()
        parts = sorted(glob.glob(os.path.join(folder, "**", "Debug*.vlg"), recursive=True))
        first = open(parts[0], "rb").read() if parts else b""
        left = top([(0, b"", entries(part)) for part in parts], 8)
        if rotated:
            ended += f"; the self-log's first part was rotated away in the step \"{rotated.strip()}\""
        return rows, total, b"Logging subsystem initialized" in first, ended, left


def median_session(runs):
    """Repeated big sessions as one: each step's median time, CPU and self-log bytes (a step not done
    in some run keeps that run's note), the largest self-log in all, the start kept only if kept in
    every run; the methods entered most often are the last run's."""
    if len(runs) == 1:
        return runs[0]

    def median(values):
        values, half = sorted(values), len(values) // 2
        return values[half] if len(values) % 2 else (values[half - 1] + values[half]) / 2

    rows = []
    for name in dict.fromkeys(row[0] for rows_, *_ in runs for row in rows_):
        found = [next((row for row in rows_ if row[0] == name), None) for rows_, *_ in runs]
        done = [row for row in found if row is not None and row[1] is not None]
        if len(done) < len(found):
            rows.append(next((row for row in found if row is not None and row[1] is None),
                             (name, None, None, None, "not run")))
            continue
        cpu = [row[2] for row in done if row[2] is not None]
        notes = sorted({row[4] for row in done if row[4]})
        rows.append((name, median([row[1] for row in done]), median(cpu) if cpu else None,
                     int(median([row[3] for row in done])), "; ".join(notes) or None))
    ended = "; ".join(dict.fromkeys(run[3] for run in runs))
    return rows, max(run[1] for run in runs), all(run[2] for run in runs), ended, runs[-1][4]


def shown(seconds, note, limit):
    """A step's time: seconds, or why there is none (over the limit, not done, not run)."""
    if seconds is not None:
        return f"{seconds:.2f} s"
    return f"over {limit:g} s" if note == "over" else "not run" if note == "not run" else "not done"


def print_big_session(name, plain, debug, limit):
    """The table of the two big sessions' steps, and the self-log of the /Debug one."""
    (plain_rows, _, _, plain_end, _), (debug_rows, total, kept, debug_end, left) = plain, debug
    print(f"\n{name}: the big session, without /Debug ({plain_end}) and with /Debug ({debug_end})")
    print("| step | without /Debug | with /Debug | ratio | CPU without | CPU with | self-log bytes | notes |")
    print("|---|---|---|---|---|---|---|---|")
    steps = [row[0] for row in plain_rows[:-1]] + [row[0] for row in debug_rows[:-1] if row[0] not in
                                                     [r[0] for r in plain_rows]] + [plain_rows[-1][0]]
    missing = (None, None, None, "not run")
    for step in dict.fromkeys(steps):
        p = next((row[1:] for row in plain_rows if row[0] == step), missing)
        d = next((row[1:] for row in debug_rows if row[0] == step), missing)
        # Times are sampled every 50 ms: a ratio takes none as shorter.
        ratio = f"{max(d[0], 0.05) / max(p[0], 0.05):.1f}" if p[0] is not None and d[0] is not None else \
            f"over {limit / max(p[0], 0.05):.0f}" if p[0] is not None and d[3] == "over" else ""
        cpu = [f"{x[1]:.2f} s" if x[1] is not None else "" for x in (p, d)]
        notes = "; ".join(f"{who}: {x[3]}" for who, x in (("without", p), ("with", d))
                          if x[3] and x[3] not in ("over", "not run"))
        print(f"| {step} | {shown(p[0], p[3], limit)} | {shown(d[0], d[3], limit)} | {ratio} | {cpu[0]} | {cpu[1]} | "
              f"{'' if d[2] is None else format(d[2], ',')} | {notes} |")
    print(f"{name}: with /Debug the self-log took {total:,} bytes in all; its oldest part left "
          f"{'holds' if kept else 'LACKS'} \"Logging subsystem initialized\"; the methods entered most often in "
          f"the parts left: {left or 'none'}", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--minutes", type=float, default=10)
    parser.add_argument("--receptions", type=int, default=100)
    parser.add_argument("--top", type=int, default=12)
    parser.add_argument("--big-session", action="store_true",
                        help="the second session: a big log, its steps timed with and without /Debug")
    parser.add_argument("--entries", type=int, default=1000000, help="the big log's entries")
    parser.add_argument("--cache", default=os.path.join(os.path.expanduser("~"), ".cache", "varlo-bench"),
                        help="the folder the big log is written to once")
    parser.add_argument("--step-limit", type=float, default=120, help="seconds a big-session step may take")
    parser.add_argument("--page-seconds", type=float, default=60, help="how long Page Down is pressed")
    parser.add_argument("--stop-rotated", action="store_true",
                        help="end a big session once the self-log's first part was rotated away")
    parser.add_argument("--shots", help="a folder for screenshots of the big session's steps")
    parser.add_argument("--repeat", type=int, default=1,
                        help="big sessions of each kind, interleaved; the table shows their medians")
    parser.add_argument("builds", nargs="+")
    args = parser.parse_args()
    needed = ["xdotool", "openbox", "Xvfb"] + (["import"] if args.big_session else [])
    missing = [tool for tool in needed if not shutil.which(tool)]
    if missing:
        sys.exit(f"selflog.py needs {', '.join(missing)} (apt-get install -y --no-install-recommends "
                 "xdotool openbox xvfb imagemagick)")
    if args.big_session:
        log = big_log(args.cache, args.entries)
        for spec in args.builds:
            name, build = spec.split("=", 1)
            runs = {False: [], True: []}
            for _ in range(args.repeat):
                for debug in (False, True):
                    shots = args.shots and os.path.join(args.shots, f"{name}-{'debug' if debug else 'plain'}")
                    if shots:
                        os.makedirs(shots, exist_ok=True)
                    runs[debug].append(big_session(build, log, debug, args.step_limit, args.page_seconds,
                                                   args.stop_rotated, shots))
            print_big_session(name + (f" (medians of {args.repeat} runs)" if args.repeat > 1 else ""),
                              median_session(runs[False]), median_session(runs[True]), args.step_limit)
        return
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
