#!/usr/bin/env python3
"""Prints one table of ratios from Google Benchmark JSON files.

Benchmarks are named Ours/<case> and Peer/<case> (or Peer_<lib>/<case> when a
suite has several peers). For each case and each peer the table shows our
real time, the peer's, and ours / peer: below 1 means we are faster.
"""
import json
import sys

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load(path):
    with open(path) as f:
        data = json.load(f)
    times = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type", "iteration") != "iteration" and b.get("aggregate_name") != "mean":
            continue
        name = b.get("run_name", b["name"])
        side, sep, case = name.partition("/")
        if not sep:
            continue
        ns = float(b["real_time"]) * UNIT_NS.get(b.get("time_unit", "ns"), 1.0)
        # With repetitions, the mean aggregate replaces the single runs.
        if b.get("aggregate_name") == "mean" or (side, case) not in times:
            times[(side, case)] = ns
    return times


def fmt_ns(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.2f} {unit}"
    return f"{ns:.1f} ns"


def main(paths):
    rows = []
    for path in paths:
        suite = path.rsplit("/", 1)[-1].removesuffix(".json")
        try:
            times = load(path)
        except (OSError, ValueError) as e:
            print(f"ratios.py: cannot read {path}: {e}", file=sys.stderr)
            continue
        cases = sorted({case for side, case in times if side == "Ours"})
        for case in cases:
            ours = times[("Ours", case)]
            peers = sorted(side for side, c in times if c == case and side.startswith("Peer"))
            for peer in peers:
                theirs = times[(peer, case)]
                ratio = ours / theirs if theirs > 0 else float("inf")
                rows.append((suite, case, peer,
                             fmt_ns(ours), fmt_ns(theirs), f"{ratio:.2f}"))
    if not rows:
        print("no Ours/Peer pairs found")
        return 1
    head = ("suite", "case", "peer", "ours", "peer time", "ours/peer")
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]
    line = "  ".join("{:<%d}" % w for w in widths[:3]) + "  " + "  ".join("{:>%d}" % w for w in widths[3:])
    print(line.format(*head))
    print("  ".join("-" * w for w in widths))
    for r in rows:
        print(line.format(*r))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
