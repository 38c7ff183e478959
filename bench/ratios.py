#!/usr/bin/env python3
"""Turns a run of the benchmarks, written with --benchmark_out=FILE --benchmark_out_format=json
(and repetitions, whose medians it takes), into the tables of doc/performance.md:
each call against the pure read of the same file in the same run, the peers beside it, and what
one call costs besides its time; and two rows that the design cannot go below: the system calls
of a call alone, and the pure read with a search for headers."""

import json
import sys
from typing import Any, Dict, List, Optional, Tuple

SIZES = {"1000": "1 KB", "100000": "100 KB", "10000000": "10 MB", "100000000": "100 MB"}
LAYOUTS = ["0", "1", "2"]
UNITS = {"ns": 0.001, "us": 1.0, "ms": 1000.0, "s": 1e6}

Run = Tuple[Dict[str, float], Dict[str, Dict[str, Any]]]


def read_run(path: str) -> Run:
    with open(path) as run:
        results = json.load(run)["benchmarks"]
    times: Dict[str, float] = {}
    costs: Dict[str, Dict[str, Any]] = {}
    for result in results:
        name = result.get("run_name", result["name"]).replace("/iterations:1", "")
        if result.get("run_type") == "aggregate" and result.get("aggregate_name") != "median":
            continue
        if name.endswith("OfCall/" + name.rsplit("/", 1)[-1]):
            costs[name] = result
        else:
            times[name] = result["real_time"] * UNITS[result["time_unit"]]
    return times, costs


def shown(microseconds: float) -> str:
    if microseconds >= 1e6:
        return f"{microseconds / 1e6:.2f} s"
    if microseconds >= 1000:
        return f"{microseconds / 1000:.2f} ms"
    return f"{microseconds:.1f} us"


def peer(time: Optional[float], call: float) -> str:
    if time is None:
        return ""
    return f"{shown(time)} ({time / call:.{1 if time < 10 * call else 0}f} times)"


def row(work: str, calls: List[float], pure: float,
        peers: Tuple[Optional[float], Optional[float]] = (None, None)) -> str:
    times = " / ".join(shown(c) for c in calls)
    ratios = " / ".join(f"{c / pure:.2f}" for c in calls)
    middle = calls[len(calls) // 2]
    return (f"| {work} | {times} | {shown(pure)} | {ratios} | "
            f"{peer(peers[0], middle)} | {peer(peers[1], middle)} |")


def main(path: str) -> None:
    times, costs = read_run(path)
    print("| call | `Pickup` | pure read | against the pure read | SimpleIni, middle | inih, middle |")
    print("| --- | --- | --- | --- | --- | --- |")
    for size, label in SIZES.items():
        pure = times.get(f"PureReadOfFile/{size}")
        calls = [times[f"PickupFiveTokens/{size}/{l}"] for l in LAYOUTS
                 if f"PickupFiveTokens/{size}/{l}" in times]
        if pure is None or not calls:
            continue
        middle = LAYOUTS[len(calls) // 2]
        peers = (times.get(f"SimpleIniFiveTokens/{size}/{middle}"),
                 times.get(f"InihFiveTokens/{size}/{middle}"))
        work = "five tokens, " + label + (", lists at the start / middle / end" if len(calls) > 1 else "")
        print(row(work, calls, pure, peers))
    for size, label in SIZES.items():
        pure = times.get(f"PureReadOfFile/{size}")
        missing = times.get(f"PickupMissingList/{size}")
        if pure is not None and missing is not None:
            print(row(f"a token naming a missing list, {label}", [missing], pure))
    pure = times.get("PureReadOfFile/1000")
    for name, work in (("PickupNoTokens/1000", "a template without tokens, 1 KB"),
                       ("PickupFiveTokensJustWritten", "five tokens, 1 KB written just now")):
        if pure is not None and name in times:
            print(row(work, [times[name]], pure))
    # What the design cannot go below, against the same floor.
    calls_alone = times.get("CallSystemCalls/1000")
    if pure is not None and calls_alone is not None:
        print(row("the system calls of a call alone, 1 KB", [calls_alone], pure))
    for size, label in SIZES.items():
        size_pure = times.get(f"PureReadOfFile/{size}")
        scan = times.get(f"PureReadAndScanOfFile/{size}")
        if size_pure is not None and scan is not None:
            print(row(f"the pure read with a search for headers, {label}", [scan], size_pure))
    if "OpenStatClose/1000" in times:
        print(f"\nopen, fstat and close: {shown(times['OpenStatClose/1000'])}")
    print("\n| one call, lists at the end | system calls | heap allocations | peak memory above"
          " the process's |")
    print("| --- | --- | --- | --- |")
    for size, label in SIZES.items():
        traced = costs.get(f"SystemCallsOfCall/{size}")
        heap = costs.get(f"HeapAllocationsOfCall/{size}")
        peak = costs.get(f"PeakMemoryOfCall/{size}")
        if traced is None and heap is None and peak is None:
            continue
        names = " ".join(str(traced.get("label", "")).split()) if traced else ""
        calls_shown = f"{traced['system_calls']:.0f} ({names})" if traced else ""
        heap_shown = f"{heap['heap_allocations']:g}" if heap else ""
        peak_shown = f"{peak['peak_growth_kB']:.0f} kB" if peak else ""
        print(f"| {label} | {calls_shown} | {heap_shown} | {peak_shown} |")


if __name__ == "__main__":
    main(sys.argv[1])
