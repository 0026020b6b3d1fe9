#!/usr/bin/env python3
"""Opening a big log as whole processes: the console's load (LogFileOpen open) against the peer,
the same entries as a text log indexed the way a line-oriented viewer opens a file
(LogFileOpen index), interleaved, one process per open, timed by /usr/bin/time.

    bench/logfile-open.py [--reps 5] [--cpus 0,1] [--pause 15] [--entries 8400000] [--folder DIR] \\
        [--cases index,plain0,plain1] NAME=BUILD_DIR [NAME=BUILD_DIR ...]

Each BUILD_DIR is a Release build holding console/core/LogFileOpen (several builds compare
before and after in one run). The files are written once into --folder by the first build.
Cases: index (a stand-in for the peer: the text log's lines indexed in a growing vector),
plainN / encryptedN (the binary log with N decoding threads, 0: one per usable CPU), and
viewer: the peer itself, a windowed text-log viewer given by --viewer "COMMAND ARGS {file}",
started on a display of its own (Xvfb) with a fresh home folder and timed until its CPU time
stops growing for --settle seconds (its open ends at the last growth); its peak is VmHWM,
less that of the same start on an empty text file. Peak memory per entry is the maximum resident size less that of an empty
process (LogFileOpen empty, the same start without a load), per loaded entry.

--pause waits before every open. On a virtual machine whose host takes back the memory a
guest frees (free page reporting), a process that starts right after one that freed a lot
gets pages the host still backs, while one that starts later pays for the host backing each
fresh page again (seconds a GiB here): the pause gives every open the same, later start.
"""
import argparse
import os
import shlex
import tempfile
import statistics
import subprocess
import sys
import time

from xdisplay import own_display


def run(command, cpus):
    prefix = ["taskset", "-c", cpus] if cpus else []
    out = subprocess.run(prefix + ["/usr/bin/time", "-f", "TIME %e %U %S %M"] + command,
                         capture_output=True, text=True, check=True)
    entries = 0
    for word in out.stdout.split():
        if word.startswith("entries="):
            entries = int(word.split("=")[1])
    line = [l for l in out.stderr.splitlines() if l.startswith("TIME ")][-1].split()
    return {"wall": float(line[1]), "cpu": float(line[2]) + float(line[3]), "sys": float(line[3]),
            "kib": int(line[4]), "entries": entries}


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def run_viewer(command, cpus, settle):
    """A windowed viewer that never exits: timed until its CPU time stops growing."""
    with tempfile.TemporaryDirectory() as folder, own_display(folder) as env:
        prefix = ["taskset", "-c", cpus] if cpus else []
        start = time.monotonic()
        process = subprocess.Popen(prefix + command, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            ticks, last = 0, start
            while time.monotonic() - last < settle:
                time.sleep(0.01)
                now = cpu_ticks(process.pid)
                if now != ticks:
                    ticks, last = now, time.monotonic()
                kib = peak_kib(process.pid)
            hz = os.sysconf("SC_CLK_TCK")
            return {"wall": last - start, "cpu": ticks / hz, "sys": 0.0, "kib": kib, "entries": 0}
        finally:
            process.kill()
            process.wait()


def summary(values, unit=""):
    if not values:
        return "-"
    fmt = (lambda v: f"{v:.2f}{unit}")
    return f"{fmt(statistics.median(values))} ({fmt(min(values))}-{fmt(max(values))})"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--cpus", default="")
    parser.add_argument("--pause", type=float, default=15)
    parser.add_argument("--entries", type=int, default=8400000)
    parser.add_argument("--folder", default="")
    parser.add_argument("--cases", default="index,plain0,plain1")
    parser.add_argument("--viewer", default="", help='the peer, "COMMAND ARGS {file}"')
    parser.add_argument("--settle", type=float, default=3)
    parser.add_argument("builds", nargs="+")
    args = parser.parse_args()

    builds = [b.split("=", 1) for b in args.builds]
    tools = {name: os.path.join(path, "console/core/LogFileOpen") for name, path in builds}
    folder = args.folder or os.path.join(builds[0][1], f"logfile-open-{args.entries}")
    os.makedirs(folder, exist_ok=True)
    files = {"plain": os.path.join(folder, "plain.vlg"), "encrypted": os.path.join(folder, "encrypted.vlg"),
             "text": os.path.join(folder, "text.txt")}
    if not all(os.path.exists(f) for f in files.values()):
        subprocess.run([tools[builds[0][0]], "write", folder, str(args.entries)], check=True)
    # The page cache holds the files from here on, as after a first open.
    for f in files.values():
        with open(f, "rb") as stream:
            while stream.read(1 << 24):
                pass

    cases = args.cases.split(",")
    viewer = shlex.split(args.viewer)
    if "viewer" in cases:
        if not viewer:
            parser.error("the viewer case needs --viewer")
        files["empty-text"] = os.path.join(folder, "empty.txt")
        open(files["empty-text"], "w").close()
    results = {}  # (build, case) -> list of runs
    for rep in range(args.reps):
        order = builds if rep % 2 == 0 else list(reversed(builds))
        for name, _ in order:
            tool = tools[name]
            empty = run([tool, "empty"], args.cpus)["kib"]
            for case in cases:
                if case == "viewer":
                    if name != builds[0][0]:
                        continue  # the peer is the same for every build: once per repetition
                    time.sleep(args.pause)
                    with_file = [w.replace("{file}", files["text"]) for w in viewer]
                    without = [w.replace("{file}", files["empty-text"]) for w in viewer]
                    r = run_viewer(with_file, args.cpus, args.settle)
                    r["kib"] -= run_viewer(without, args.cpus, args.settle)["kib"]
                    r["entries"] = args.entries
                    r["bytes_per_entry"] = r["kib"] * 1024 / args.entries
                    results.setdefault((name, case), []).append(r)
                    print(f"rep {rep + 1} viewer: {r['wall']:.2f} s wall, {r['cpu']:.2f} s CPU, "
                          f"{r['bytes_per_entry']:.1f} B/entry", file=sys.stderr, flush=True)
                    continue
                if case == "index":
                    command = [tool, "index", files["text"]]
                else:
                    kind = case.rstrip("0123456789")
                    command = [tool, "open", files[kind], case[len(kind):] or "0"]
                time.sleep(args.pause)
                r = run(command, args.cpus)
                r["bytes_per_entry"] = (r["kib"] - empty) * 1024 / max(r["entries"], 1)
                results.setdefault((name, case), []).append(r)
                print(f"rep {rep + 1} {name} {case}: {r['wall']:.2f} s wall, {r['cpu']:.2f} s CPU "
                      f"({r['sys']:.2f} s in the kernel), "
                      f"{r['bytes_per_entry']:.1f} B/entry, {r['entries']} entries", file=sys.stderr, flush=True)

    with open("/proc/loadavg") as f:
        load = f.read().split()[0]
    print(f"{args.entries} entries, CPUs {args.cpus or 'all'}, {args.reps} interleaved repetitions, "
          f"load average at the end {load}; median (range)")
    peers = [c for c in ("viewer", "index") if c in cases]
    print("| build | case | wall | CPU | of it in the kernel | peak bytes per entry | "
          + " | ".join(f"wall / {p}'s, same repetition" for p in peers) + " |")
    print("|---|---|---|---|---|---|" + "---|" * len(peers))
    for name, _ in builds:
        for case in cases:
            runs = results.get((name, case))
            if not runs:
                continue
            ratios = []
            for p in peers:
                peer = results.get((builds[0][0] if p == "viewer" else name, p))
                ratios.append(summary([r["wall"] / q["wall"] for r, q in zip(runs, peer)], "×")
                              if peer and case not in peers else "-")
            print(f"| {name} | {case} | {summary([r['wall'] for r in runs], ' s')} | "
                  f"{summary([r['cpu'] for r in runs], ' s')} | {summary([r['sys'] for r in runs], ' s')} | "
                  f"{summary([r['bytes_per_entry'] for r in runs])} | " + " | ".join(ratios) + " |")


if __name__ == "__main__":
    main()
