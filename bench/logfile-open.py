#!/usr/bin/env python3
"""Opening a big log as whole processes: the console's load (LogFileOpen open) against the peer,
the same entries as a text log indexed the way a line-oriented viewer opens a file
(LogFileOpen index), interleaved, one process per open, timed by /usr/bin/time.

    bench/logfile-open.py [--reps 5] [--cpus 0,1] [--pause 15] [--entries 8400000] [--folder DIR] \\
        [--cases index,plain0,plain1,console,glogg,lnav] NAME=BUILD_DIR [NAME=BUILD_DIR ...]

Each BUILD_DIR is a Release build holding console/core/LogFileOpen and console/app/VarloConsole (several builds compare
before and after in one run). The files are written once into --folder by the first build.
Cases: index (a stand-in for the peer: the text log's lines indexed in a growing vector),
plainN / encryptedN (the binary log with N decoding threads, 0: one per usable CPU), and
viewer: the peer itself, a windowed text-log viewer given by --viewer "COMMAND ARGS {file}",
started on a display of its own (Xvfb) with a fresh home folder and timed until its CPU time
stops growing for --settle seconds (its open ends at the last growth); its peak is VmHWM,
less that of the same start on an empty text file. Peak memory per entry is the maximum resident size less that of an empty
process (LogFileOpen empty, the same start without a load), per loaded entry.

The whole programs as a user starts them, each on a display of its own with a fresh home folder:
console: the build's console/app/VarloConsole with the binary log, stopped when its main
window's title names the file (the loader sets it after the last entry; the window's name is
watched with xprop -spy), its peak VmHWM less that of the same console started without a file;
glogg: /usr/bin/glogg -dd with the text log, stopped at its line "handleLoadingFinished
success=1", less glogg on an empty file; lnav: lnav -n -c ':goto 100%' on the text log, the
whole process timed by /usr/bin/time, less lnav on an empty file. CPU time of the windowed
programs is their own (/proc/PID/stat) at the stop. --cpus pins each program, not its X server.

--pause waits before every open. On a virtual machine whose host takes back the memory a
guest frees (free page reporting), a process that starts right after one that freed a lot
gets pages the host still backs, while one that starts later pays for the host backing each
fresh page again (seconds a GiB here): the pause gives every open the same, later start.
"""
import argparse
import os
import re
import select
import shlex
import socket
import tempfile
import statistics
import subprocess
import sys
import time

from xdisplay import own_display


def run(command, cpus, env=None):
    prefix = ["taskset", "-c", cpus] if cpus else []
    out = subprocess.run(prefix + ["/usr/bin/time", "-f", "TIME %e %U %S %M"] + command,
                         capture_output=True, text=True, check=True, env=env)
    entries = 0
    for word in out.stdout.split():
        if word.startswith("entries="):
            entries = int(word.split("=")[1])
    line = [l for l in out.stderr.splitlines() if l.startswith("TIME ")][-1].split()
    return {"wall": float(line[1]), "cpu": float(line[2]) + float(line[3]), "sys": float(line[3]),
            "kib": int(line[4]), "entries": entries}


def cpu_ticks(pid, kernel_only=False):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[12]) + (0 if kernel_only else int(fields[11]))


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


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def stopped(process, start):
    """Wall, CPU and peak of a windowed program at the moment its open ended."""
    wall = time.monotonic() - start
    kib = peak_kib(process.pid)
    hz = os.sysconf("SC_CLK_TCK")
    return {"wall": wall, "cpu": cpu_ticks(process.pid) / hz, "sys": cpu_ticks(process.pid, True) / hz,
            "kib": kib, "entries": 0}


def end(process):
    process.kill()
    process.wait()


def lines_of(stream, process, deadline):
    """The lines a pipe gives as they come, until the process ends or the deadline passes."""
    fd, rest = stream.fileno(), b""
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.5)
        if not ready:
            if process.poll() is not None:
                return
            continue
        chunk = os.read(fd, 65536)
        if not chunk:
            return
        *done, rest = (rest + chunk).split(b"\n")
        for line in done:
            yield line.decode(errors="replace")


def wait_for_window(env, pattern, process, deadline):
    """The id of the first top-level window whose name matches, polled every 10 ms."""
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError(f"the program ended early ({process.returncode})")
        out = subprocess.run(["xwininfo", "-root", "-children"], env=env, capture_output=True, text=True).stdout
        for line in out.splitlines():
            match = re.match(r'\s*(0x[0-9a-f]+) "(.*)"', line)
            if match and re.search(pattern, match.group(2)):
                return match.group(1)
        time.sleep(0.01)
    raise RuntimeError(f"no window named {pattern} in time")


def run_console(console, file, cpus, timeout=600):
    """The console started on its own display with a fresh configuration: with a file, timed until
    its main window's title names the file; without one, until the window is there and its CPU
    time has not grown for a second (what it holds idle)."""
    with tempfile.TemporaryDirectory() as folder, own_display(folder) as env:
        prefix = ["taskset", "-c", cpus] if cpus else []
        command = [console, f"/ConfigDir:{folder}/varlo", f"/TcpPort:{free_port()}", f"/PipeName:open{os.getpid()}"]
        errors = open(os.path.join(folder, "stderr"), "w+")
        start = time.monotonic()
        process = subprocess.Popen(prefix + command + ([file] if file else []), env=env,
                                   stdout=subprocess.DEVNULL, stderr=errors)
        try:
            deadline = start + timeout
            try:
                window = wait_for_window(env, "^Varlo Console", process, deadline)
            except RuntimeError as e:
                errors.seek(0)
                raise RuntimeError(f"{e}: {errors.read()[-2000:]}") from None
            shown = time.monotonic() - start
            if not file:
                ticks, last = -1, time.monotonic()
                while time.monotonic() - last < 1:
                    time.sleep(0.01)
                    now = cpu_ticks(process.pid)
                    if now != ticks:
                        ticks, last = now, time.monotonic()
                return stopped(process, start)
            # The name as it is and every change of it, as they come: no polling.
            spy = subprocess.Popen(["xprop", "-spy", "-id", window, "WM_NAME"], env=env, stdout=subprocess.PIPE)
            try:
                name = os.path.basename(file)
                for line in lines_of(spy.stdout, process, deadline):
                    if name in line:
                        r = stopped(process, start)
                        r["shown"] = shown  # the start-up's part of the wall time
                        return r
                raise RuntimeError("the console's title never named the file")
            finally:
                end(spy)
        finally:
            end(process)


def run_glogg(file, cpus, timeout=600):
    """glogg on its own display, timed until its debug line of the finished load (on stderr)."""
    with tempfile.TemporaryDirectory() as folder, own_display(folder) as env:
        prefix = ["taskset", "-c", cpus] if cpus else []
        start = time.monotonic()
        process = subprocess.Popen(prefix + ["/usr/bin/glogg", "-dd", file], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE)
        try:
            for line in lines_of(process.stderr, process, start + timeout):
                if "handleLoadingFinished success=1" in line:
                    return stopped(process, start)
            raise RuntimeError("glogg never finished loading")
        finally:
            end(process)


def run_lnav(file, cpus):
    with tempfile.TemporaryDirectory() as home:
        return run(["lnav", "-n", "-c", ":goto 100%", file], cpus, dict(os.environ, HOME=home))


def retried(start, file):
    """A windowed program's run, once more if it failed (on a busy machine its display can
    come up late): the failure is shown, the run is not dropped."""
    try:
        return start(file)
    except (RuntimeError, subprocess.CalledProcessError) as e:
        print(f"failed, once more: {e}", file=sys.stderr, flush=True)
        return start(file)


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
    consoles = {name: os.path.join(path, "console/app/VarloConsole") for name, path in builds}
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
    if "viewer" in cases and not viewer:
        parser.error("the viewer case needs --viewer")
    files["empty-text"] = os.path.join(folder, "empty.txt")
    open(files["empty-text"], "w").close()
    peer_cases = ("viewer", "glogg", "lnav")  # the same program for every build: once per repetition
    results = {}  # (build, case) -> list of runs
    for rep in range(args.reps):
        order = builds if rep % 2 == 0 else list(reversed(builds))
        for name, _ in order:
            tool = tools[name]
            empty = run([tool, "empty"], args.cpus)["kib"]
            # Pairs interleaved: every other repetition runs the cases the other way round.
            for case in (cases if rep % 2 == 0 else list(reversed(cases))):
                if case in peer_cases + ("console",):
                    if case in peer_cases and name != builds[0][0]:
                        continue
                    if case == "viewer":
                        with_file = [w.replace("{file}", files["text"]) for w in viewer]
                        without = [w.replace("{file}", files["empty-text"]) for w in viewer]
                        start = lambda f: run_viewer(f, args.cpus, args.settle)
                    elif case == "glogg":
                        with_file, without = files["text"], files["empty-text"]
                        start = lambda f: run_glogg(f, args.cpus)
                    elif case == "lnav":
                        with_file, without = files["text"], files["empty-text"]
                        start = lambda f: run_lnav(f, args.cpus)
                    else:
                        with_file, without = files["plain"], None
                        start = lambda f: run_console(consoles[name], f, args.cpus)
                    idle_run = retried(start, without)
                    idle = idle_run["kib"]
                    time.sleep(args.pause)
                    r = retried(start, with_file)
                    r["idle_kib"] = idle
                    r["kib"] -= idle
                    r["entries"] = args.entries
                    r["bytes_per_entry"] = r["kib"] * 1024 / args.entries
                    results.setdefault((name, case), []).append(r)
                    print(f"rep {rep + 1} {name if case == 'console' else ''} {case}: {r['wall']:.2f} s wall, "
                          f"{r['cpu']:.2f} s CPU ({r['sys']:.2f} s in the kernel), "
                          f"{r['bytes_per_entry']:.1f} B/entry (peak {(r['kib'] + idle) / 1024:.0f} MiB, "
                          f"without the file {idle / 1024:.0f} MiB)"
                          + (f", window after {r['shown']:.2f} s; without the file {idle_run['cpu']:.2f} s CPU "
                             "until settled" if "shown" in r else ""), file=sys.stderr, flush=True)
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
    peers = [c for c in ("glogg", "lnav", "viewer", "index") if c in cases]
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
                peer = results.get((builds[0][0] if p in peer_cases else name, p))
                ratios.append(summary([r["wall"] / q["wall"] for r, q in zip(runs, peer)], "×")
                              if peer and case not in peers and (p != "index" or case not in peer_cases) else "-")
            print(f"| {name} | {case} | {summary([r['wall'] for r in runs], ' s')} | "
                  f"{summary([r['cpu'] for r in runs], ' s')} | {summary([r['sys'] for r in runs], ' s')} | "
                  f"{summary([r['bytes_per_entry'] for r in runs])} | " + " | ".join(ratios) + " |")


if __name__ == "__main__":
    main()
