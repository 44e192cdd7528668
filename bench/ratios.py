#!/usr/bin/env python3
"""Prints one table of every benchmark from Google Benchmark JSON files.

Benchmarks are named Ours/<case> and Peer/<case> (or Peer_<lib>/<case> when a
suite has several peers). Each row shows our time, the peer's, and
ours / peer: below 1 means we are faster. The time is the benchmark
thread's CPU time, which other processes on a shared machine do not
stretch, except for benchmarks that measure real time (their name says
real_time: those that start threads), where it is the real time. A benchmark of ours with no peer
(Ours/<case> alone, or a variant such as OursString/<case>) still gets a row,
marked "no peer"; so does a peer with nothing of ours to compare.

Where the library sets itself a goal against a peer, the goal column gives
the bound on the ratio and whether this run met it; a summary of the goals
follows the table.

  ratios.py [--markdown FILE] [--title TEXT] [--note TEXT]... RESULT.json...
"""
import argparse
import json
import re
import sys

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

# (name, suite, case pattern, peer, ratio bound, what the bound means).
# The ratio is always time ours / time peer, so a throughput or bandwidth
# goal is written as the time bound it implies.
GOALS = [
    ("formatter, mixed formats", "formatter_bench", r"^(mixed|trace)$", "Peer_snprintf",
     1.0, "<= 1.0x snprintf"),
    ("UTF-8 <-> UTF-16", "strings_bench", r"^UTF(8ToUTF16|16ToUTF8)", "Peer_icu",
     0.5, "<= 0.5x ICU"),
    ("hash-table lookup", "containers_bench", r"^Lookup", "Peer_std",
     1.0, "<= 1.0x unordered_map"),
    ("GIF decode", "graphics_bench", r"^Decode", "Peer",
     1.0, "<= 1.0x giflib"),
    ("settings-file parse", "config_bench", r"^Parse", "Peer",
     1.0, "<= 1.0x inih"),
    ("Base64 bandwidth", "codecs_escape_bench", r"^base64_", "Peer_memcpy",
     2.0, ">= 50% memcpy bw"),
    ("wildcard match", "codecs_bench", r"", "Peer",
     1.0, "<= 1.0x fnmatch"),
    ("thread-pool throughput", "threads_bench", r"^SmallJobs", "Peer_asio",
     1.0, ">= 1.0x asio jobs/s"),
]

# Parts of a benchmark name that say how it was run, not what it measures.
RUN_PARAMS = re.compile(r"/(min_time:[0-9.]+s?|real_time|repeats:\d+|iterations:\d+)(?=/|$)")


def is_ours(side):
    return side.startswith("Ours")


def load(path):
    """{(side, case): (ns per iteration, clock)}; with repetitions, the median."""
    with open(path) as f:
        data = json.load(f)
    times = {}
    clocks = {}
    rank = {}  # median beats mean beats a single run
    for b in data.get("benchmarks", []):
        if b.get("error_occurred"):
            continue
        run_type = b.get("run_type", "iteration")
        agg = b.get("aggregate_name", "")
        if run_type == "aggregate" and agg not in ("median", "mean"):
            continue
        level = {"median": 2, "mean": 1}.get(agg, 0) if run_type == "aggregate" else 0
        full = b.get("run_name", b["name"])
        clock = "real" if "/real_time" in full else "cpu"
        name = RUN_PARAMS.sub("", full)
        side, sep, case = name.partition("/")
        if not sep:
            side, case = name, ""
        ns = float(b["real_time" if clock == "real" else "cpu_time"]) * UNIT_NS.get(b.get("time_unit", "ns"), 1.0)
        key = (side, case)
        if key not in times or level > rank[key]:
            times[key] = ns
            clocks[key] = clock
            rank[key] = level
    return times, clocks


def fmt_ns(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.2f} {unit}"
    return f"{ns:.1f} ns"


def goal_for(suite, case, peer):
    for g in GOALS:
        if g[1] == suite and g[3] == peer and re.search(g[2], case):
            return g
    return None


def build_rows(paths):
    rows = []  # dicts
    for path in paths:
        suite = path.rsplit("/", 1)[-1].removesuffix(".json")
        try:
            times, clocks = load(path)
        except (OSError, ValueError, KeyError) as e:
            print(f"ratios.py: cannot read {path}: {e}", file=sys.stderr)
            rows.append({"suite": suite, "case": "(suite failed)", "peer": "", "clock": "", "ours": "",
                         "theirs": "", "ratio": None, "goal": None})
            continue
        order = list(dict.fromkeys(case for _, case in times))  # the suite's own order
        paired_peers = set()
        for case in order:
            for side in sorted(s for s, c in times if c == case and is_ours(s)):
                ours = times[(side, case)]
                label = case if side == "Ours" else f"{case} ({side})"
                peers = sorted(s for s, c in times if c == case and not is_ours(s)) if side == "Ours" else []
                clock = clocks[(side, case)]
                if not peers:
                    rows.append({"suite": suite, "case": label, "peer": "no peer", "clock": clock,
                                 "ours": fmt_ns(ours), "theirs": "", "ratio": None, "goal": None})
                for peer in peers:
                    paired_peers.add((peer, case))
                    theirs = times[(peer, case)]
                    rows.append({"suite": suite, "case": label, "peer": peer, "clock": clock, "ours": fmt_ns(ours),
                                 "theirs": fmt_ns(theirs), "ratio": ours / theirs if theirs > 0 else float("inf"),
                                 "goal": goal_for(suite, case, peer)})
        for (side, case), ns in times.items():
            if not is_ours(side) and (side, case) not in paired_peers:
                rows.append({"suite": suite, "case": case, "peer": side, "clock": clocks[(side, case)],
                             "ours": "(none)", "theirs": fmt_ns(ns), "ratio": None, "goal": None})
    return rows


def verdict(row):
    g = row["goal"]
    if g is None or row["ratio"] is None:
        return ""
    return "met" if row["ratio"] <= g[4] else "NOT MET"


def cells(row):
    g = row["goal"]
    ratio = "" if row["ratio"] is None else f"{row['ratio']:.2f}"
    goal = "" if g is None else f"<= {g[4]:.1f}"
    return [row["suite"].removesuffix("_bench"), row["case"], row["peer"], row["clock"], row["ours"], row["theirs"],
            ratio, goal, verdict(row)]


HEAD = ["suite", "case", "peer", "time", "ours", "peer time", "ours/peer", "goal", "verdict"]
RIGHT = {4, 5, 6}


def summary(rows):
    """One line per goal: its worst ratio in this run and the verdict."""
    out = []
    for g in GOALS:
        hit = [r for r in rows if r["goal"] is g]
        if not hit:
            out.append([g[0], g[5], "", "", "no such benchmark in this run"])
            continue
        worst = max(hit, key=lambda r: r["ratio"])
        met = sum(1 for r in hit if r["ratio"] <= g[4])
        state = "met" if met == len(hit) else f"NOT MET ({len(hit) - met} of {len(hit)} cases)"
        out.append([g[0], g[5], f"{worst['ratio']:.2f}", worst["case"], state])
    return out


SUMMARY_HEAD = ["goal", "bound", "worst ratio", "worst case", "verdict"]


def text_table(head, body, right=()):
    widths = [max(len(r[i]) for r in body + [head]) for i in range(len(head))]
    fmt = "  ".join(("{:>%d}" if i in right else "{:<%d}") % w for i, w in enumerate(widths))
    lines = [fmt.format(*head).rstrip(), "  ".join("-" * w for w in widths)]
    lines += [fmt.format(*r).rstrip() for r in body]
    return "\n".join(lines)


def md_table(head, body, right=()):
    esc = [[c.replace("|", "\\|") for c in r] for r in [head] + body]
    lines = ["| " + " | ".join(esc[0]) + " |",
             "|" + "|".join("---:" if i in right else "---" for i in range(len(head))) + "|"]
    lines += ["| " + " | ".join(r) + " |" for r in esc[1:]]
    return "\n".join(lines)


def main(argv):
    ap = argparse.ArgumentParser(description="One table of ratios from Google Benchmark JSON files.")
    ap.add_argument("--markdown", metavar="FILE", help="also write the tables as Markdown to FILE")
    ap.add_argument("--title", default="Benchmarks: ours / peer (below 1 is better)")
    ap.add_argument("--note", action="append", default=[], help="a line printed above the tables")
    ap.add_argument("results", nargs="+")
    args = ap.parse_args(argv)

    rows = build_rows(args.results)
    if not rows:
        print("ratios.py: no benchmarks found", file=sys.stderr)
        return 1
    body = [cells(r) for r in rows]
    goals = summary(rows)

    notes = args.note + ["time: the benchmark thread's CPU time, or the real time where the column says real "
                         "(benchmarks that start threads)"]
    for n in notes:
        print(n)
    print()
    print(text_table(HEAD, body, RIGHT))
    print()
    print("Goals")
    print(text_table(SUMMARY_HEAD, goals, {2}))

    if args.markdown:
        parts = [f"## {args.title}", ""]
        parts += [f"- {n}" for n in notes]
        parts.append("")
        parts += [md_table(HEAD, body, RIGHT), "", "### Goals", "", md_table(SUMMARY_HEAD, goals, {2}), ""]
        with open(args.markdown, "w") as f:
            f.write("\n".join(parts))
    return 0  # a missed goal is a figure to report, not a failed run


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
