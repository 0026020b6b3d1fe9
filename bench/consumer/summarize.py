#!/usr/bin/env python3
"""Summarises the JSON results compare.sh collected: per case the median and range over
the rounds of the two builds and of spdlog (measured in both builds' programs), and the
ratios varlo / spdlog of the medians (throughput; for latencies spdlog / varlo, so above
1 is better for varlo either way).

    summarize.py RESULTS_DIR
"""
import glob
import json
import os
import re
import statistics
import sys
from collections import defaultdict

# Higher is better for these; lower for the rest.
THROUGHPUT = {"items_per_second", "msgs_per_s"}
SHOWN = ["items_per_second", "msgs_per_s", "median_ns", "p99_ns", "allocs_per_msg"]


# Each varlo case and the spdlog case it is compared with (the same arguments).
PEERS = {
    "BM_VarloFile": "BM_SpdlogBasicMt",
    "BM_VarloText": "BM_SpdlogText",
    "BM_VarloAsync": "BM_SpdlogAsync",
    "BM_VarloMem": "BM_SpdlogRingbuffer",
    "BM_FilteredOut": "BM_SpdlogFilteredOut",
}
SPDLOG = {peer: varlo for varlo, peer in PEERS.items()}


def load(folder):
    # values[(lib, case)][counter] -> list over rounds; a case is named by the varlo
    # benchmark and its arguments.
    values = defaultdict(lambda: defaultdict(list))
    for path in sorted(glob.glob(os.path.join(folder, "*.json"))):
        build = os.path.basename(path).split("-", 1)[0]
        with open(path) as f:
            data = json.load(f)
        for run in data.get("benchmarks", []):
            if run.get("run_type") != "iteration":
                continue
            name = re.sub(r"/iterations:\d+|/real_time", "", run["name"])
            function, _, arguments = name.partition("/")
            lib = "spdlog" if function in SPDLOG else build
            case = (SPDLOG.get(function, function), arguments)
            for counter in SHOWN:
                if counter in run:
                    values[(lib, case)][counter].append(float(run[counter]))
    return values


def fmt(counter, xs):
    if not xs:
        return "-"
    med = statistics.median(xs)
    scale = 1e6 if counter in THROUGHPUT else 1
    unit = "M" if counter in THROUGHPUT else ""
    digits = 3 if counter == "allocs_per_msg" else (2 if counter in THROUGHPUT else 0)
    return f"{med / scale:.{digits}f}{unit} [{min(xs) / scale:.{digits}f}-{max(xs) / scale:.{digits}f}]"


def ratio(counter, varlo, spdlog):
    if not varlo or not spdlog:
        return "-"
    v, s = statistics.median(varlo), statistics.median(spdlog)
    if v == 0 or s == 0:
        return "-"
    return f"{(v / s if counter in THROUGHPUT else s / v):.2f}"


def main():
    values = load(sys.argv[1])
    keys = sorted({key for (_, key) in values})
    for key in keys:
        print(f"== {key[0]}/{key[1]}")
        for counter in SHOWN:
            row = {lib: values[(lib, key)].get(counter, []) for lib in ("before", "after", "spdlog")}
            if not any(row.values()):
                continue
            print(f"   {counter:16} before {fmt(counter, row['before']):28} after {fmt(counter, row['after']):28} "
                  f"spdlog {fmt(counter, row['spdlog']):28} ratio before {ratio(counter, row['before'], row['spdlog'])}"
                  f" after {ratio(counter, row['after'], row['spdlog'])}")


if __name__ == "__main__":
    main()
