#!/usr/bin/env python3
"""The console's self-log as a user makes it: VarloConsole started with /Debug on a display of its
own (Xvfb) with a fresh home folder, so that the self-log (Debug*.vlg in the default configuration
folder, 5 MB parts, at most 5) starts empty.

    bench/selflog.py [--minutes 10] [--receptions 100] [--top 12] NAME=BUILD_DIR [NAME=BUILD_DIR ...]

Each BUILD_DIR is a Release build holding console/app/VarloConsole and examples/varlo_example.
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
- session: the same start, the receptions, then idle until --minutes after the start: whether the
  oldest part left still holds "Logging subsystem initialized" and the system information.
Each run prints the methods entered most often (the enters of the self-log's method scopes).
"""
import argparse
import collections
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
        out = subprocess.run(["xwininfo", "-root", "-children"], env=env, capture_output=True, text=True).stdout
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


def run(build, example_log, idle=0, receptions=0, minutes=0):
    """(bytes written, the self-log's parts left (oldest first)) of one console run, once it has ended."""
    console = os.path.join(build, "console/app/VarloConsole")
    example = os.path.join(build, "examples/varlo_example")
    with tempfile.TemporaryDirectory() as folder, own_display(folder) as env:
        port = free_port()
        process = subprocess.Popen([console, "/Debug", f"/ConfigDir:{folder}/varlo", f"/TcpPort:{port}",
                                    f"/PipeName:selflog{os.getpid()}", example_log], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        start = time.monotonic()
        watch = PartWatch(folder)
        try:
            wait_for_window(env, re.escape(os.path.basename(example_log)), process)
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
        return written, [(os.path.getsize(p), open(p, "rb").read(), entries(p)) for p in parts]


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
            start, parts = run(build, example_log)
            print(f"{name}: start {start:,} bytes; top: {top(parts, args.top)}", flush=True)
            idle, _ = run(build, example_log, idle=60)
            print(f"{name}: idle minute {idle - start:,} bytes", flush=True)
            received, parts = run(build, example_log, receptions=args.receptions)
            count = per_run * args.receptions
            print(f"{name}: reception of {count:,} entries {received - start:,} bytes, "
                  f"{(received - start) * 1000 // max(count, 1):,} per 1,000; top of the parts left: "
                  f"{top(parts, args.top)}", flush=True)
            session, parts = run(build, example_log, receptions=args.receptions, minutes=args.minutes)
            first = parts[0][1] if parts else b""
            kept = b"Logging subsystem initialized" in first and b"System information" in first
            print(f"{name}: {args.minutes:g} minutes: {session:,} bytes written, {len(parts)} parts left; the "
                  f"first part {'holds' if kept else 'lacks'} the start and the system information", flush=True)


if __name__ == "__main__":
    main()
