#!/usr/bin/env python3
"""Turns a run of the reader benchmarks, written with --benchmark_out=FILE
--benchmark_out_format=json (and repetitions, whose medians it takes), into the table of
README.md's performance section: each call against the floors and peers of the same run."""

import json
import sys

SIZES = {"1000": "1 KB", "100000": "100 KB", "10000000": "10 MB", "100000000": "100 MB"}
LAYOUTS = {"0": "start", "1": "middle", "2": "end"}


def medians(path):
    with open(path) as run:
        results = json.load(run)["benchmarks"]
    times = {}
    for result in results:
        if result.get("aggregate_name", "median") != "median":
            continue
        name = result.get("run_name", result["name"])
        times[name] = result["real_time"] * {"us": 1, "ms": 1000, "ns": 0.001}[result["time_unit"]]
    return times


def shown(microseconds):
    if microseconds >= 1000:
        return f"{microseconds / 1000:.2f} ms"
    return f"{microseconds:.1f} us"


def main(path):
    times = medians(path)
    print("| file | pure read | Tombolix, lists at the start / middle / end | against the pure read"
          " | miss against the pure read | SimpleIni (middle) | inih (middle) |")
    print("| --- | --- | --- | --- | --- | --- | --- |")
    for size, label in SIZES.items():
        pure = times.get(f"PureReadOfFile/{size}")
        if pure is None:
            continue
        layouts = [l for l in LAYOUTS if f"PickupFiveTokens/{size}/{l}" in times]
        calls = [times[f"PickupFiveTokens/{size}/{l}"] for l in layouts]
        middle = "1" if "1" in layouts else layouts[0]
        miss = times.get(f"MissOfSection/{size}")
        simple = times.get(f"SimpleIniFiveTokens/{size}/{middle}")
        inih = times.get(f"InihFiveTokens/{size}/{middle}")
        print(f"| {label} | {shown(pure)} | {' / '.join(shown(c) for c in calls)} | "
              f"{' / '.join(f'{c / pure:.2f}' for c in calls)} | "
              f"{miss / pure:.2f} | "
              f"{shown(simple)} ({simple / calls[layouts.index(middle)]:.1f} times Tombolix) | "
              f"{shown(inih)} ({inih / calls[layouts.index(middle)]:.0f} times) |")
    if "OpenStatClose/1000" in times:
        print(f"\nopen, fstat and close: {shown(times['OpenStatClose/1000'])}")


if __name__ == "__main__":
    main(sys.argv[1])
