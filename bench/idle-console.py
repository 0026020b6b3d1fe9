#!/usr/bin/env python3
"""The idle console's memory: VarloConsole started under its own Xvfb with a fresh
configuration folder, no file and no client, measured once it has settled (resident size
steady for five seconds, at least fifteen after the start): its resident size and threads,
and its helper processes (the web engine's, when they run). Builds are interleaved.

    bench/idle-console.py [--reps 5] NAME=BUILD_DIR [NAME=BUILD_DIR ...]

Each BUILD_DIR holds console/app/VarloConsole (a Release build).
"""
import argparse
import os
import signal
import socket
import statistics
import subprocess
import tempfile
import time

from xdisplay import own_display


def status(pid):
    fields = {}
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                key, _, value = line.partition(":")
                fields[key] = value.split()
    except OSError:
        return None
    if "VmRSS" not in fields:  # a zombie
        return None
    return {"rss_kib": int(fields["VmRSS"][0]), "threads": int(fields["Threads"][0]), "name": fields["Name"][0]}


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(parent, []).append(int(entry))
            except OSError:
                pass
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def measure(console):
    with tempfile.TemporaryDirectory() as folder, own_display(folder) as env:
        errors = open(os.path.join(folder, "stderr"), "w+")
        process = subprocess.Popen([console, f"/ConfigDir:{folder}/varlo", f"/TcpPort:{free_port()}",
                                    f"/PipeName:idle{os.getpid()}"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=errors)
        try:
            start = time.monotonic()
            samples = []
            while time.monotonic() - start < 90:
                time.sleep(1)
                s = status(process.pid)
                if s is None:
                    errors.seek(0)
                    raise RuntimeError(f"the console ended early ({process.wait()}): {errors.read()[-2000:]}")
                samples.append(s["rss_kib"])
                recent = samples[-6:]
                if time.monotonic() - start >= 15 and len(recent) == 6 and max(recent) - min(recent) <= max(recent) // 100:
                    break
            own = status(process.pid)
            helpers = [h for h in (status(p) for p in descendants(process.pid)) if h]
            return {"rss": own["rss_kib"] / 1024, "threads": own["threads"], "helpers": len(helpers),
                    "helpers_rss": sum(h["rss_kib"] for h in helpers) / 1024,
                    "settled": time.monotonic() - start}
        finally:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(20)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def summary(values, fmt="{:.1f}"):
    return f"{fmt.format(statistics.median(values))} ({fmt.format(min(values))}-{fmt.format(max(values))})"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("builds", nargs="+")
    args = parser.parse_args()
    builds = [b.split("=", 1) for b in args.builds]
    results = {}
    for rep in range(args.reps):
        for name, path in (builds if rep % 2 == 0 else list(reversed(builds))):
            r = measure(os.path.join(path, "console/app/VarloConsole"))
            results.setdefault(name, []).append(r)
            print(f"rep {rep + 1} {name}: {r['rss']:.1f} MiB, {r['threads']} threads, {r['helpers']} helpers of "
                  f"{r['helpers_rss']:.1f} MiB, settled after {r['settled']:.0f} s", flush=True)
    print("| build | resident (MiB) | threads | helper processes | their resident (MiB) |")
    print("|---|---|---|---|---|")
    for name, _ in builds:
        runs = results[name]
        print(f"| {name} | {summary([r['rss'] for r in runs])} | {summary([r['threads'] for r in runs], '{:.0f}')} | "
              f"{summary([r['helpers'] for r in runs], '{:.0f}')} | {summary([r['helpers_rss'] for r in runs])} |")


if __name__ == "__main__":
    main()
