#!/usr/bin/env python3
"""Accounts for everything the soak workers did; prints the figures.

    soak_check.py DIR SECONDS WORKERS

Exits 1 when a settings update, a trace line or a scheduler call is lost,
torn, missed or doubled, when a worker reports a failure, or when memory
keeps growing; 0 otherwise.
"""
import glob
import os
import re
import sys
import zlib

# Growth between the early and the late sample that still counts as steady:
# allocator and page-cache noise stays far below, a leak of a few bytes per
# operation goes far above over a soak's tens of thousands of operations.
RSS_GROWTH_KB = 1024
HEAP_GROWTH_BYTES = 256 * 1024

LINE = re.compile(rb"^\(.{12}:\d+ *\)\[soak *\] (p=(\d+) s=(\d+) t=(\d+) r=([a-z]*)) c=([0-9a-f]{8})$")


def read_result(path):
    values = {}
    with open(path) as f:
        for line in f:
            k, _, v = line.strip().partition("=")
            values[k] = int(v)
    return values


def read_ini(path):
    sections, current = {}, None
    with open(path, "rb") as f:
        for raw in f.read().decode().splitlines():
            line = raw.strip()
            if line.startswith("[") and line.endswith("]"):
                current = sections.setdefault(line[1:-1], {})
            elif "=" in line and current is not None:
                k, _, v = line.partition("=")
                current[k.lower()] = v
    return sections


def main():
    root, seconds, workers = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    faults = []
    results = {}
    for i in range(workers):
        path = os.path.join(root, f"w{i}", "result.txt")
        if os.path.exists(path):
            results[i] = read_result(path)
        else:
            faults.append(f"worker {i} left no result")
    for i, r in results.items():
        for key in ("roll_failures", "seq_write_failures", "seq_lost", "counter_failures", "lock_failures",
                    "tick_overflow"):
            if r[key]:
                faults.append(f"worker {i}: {key} = {r[key]}")

    # --- Trace lines, in every generation of the log: the live file, its
    # .old generation and the generations the workers kept, each file once
    # however many names it has.
    files, inodes = [], set()
    for path in sorted(glob.glob(os.path.join(root, "trace.log*"))):
        st = os.stat(path)
        if (st.st_dev, st.st_ino) not in inodes:
            inodes.add((st.st_dev, st.st_ino))
            files.append(path)
    seen = {i: {} for i in range(workers)}
    torn = 0
    total_lines = 0
    for path in files:
        with open(path, "rb") as f:
            data = f.read()
        lines = data.split(b"\n")
        if lines[-1] == b"":
            lines.pop()
        else:
            torn += 1  # a last line without its line feed
            lines.pop()
        for line in lines:
            total_lines += 1
            m = LINE.match(line)
            if m is None or zlib.crc32(m.group(1)) != int(m.group(6), 16):
                torn += 1
                if torn <= 5:
                    print(f"soak: torn line in {os.path.basename(path)}: {line[:120]!r}")
                continue
            p, s = int(m.group(2)), int(m.group(3))
            if p in seen:
                seen[p][s] = seen[p].get(s, 0) + 1
            else:
                torn += 1
    lost_lines = doubled_lines = 0
    for i, r in results.items():
        got = seen[i]
        lost_lines += sum(1 for s in range(1, r["lines"] + 1) if s not in got)
        doubled_lines += sum(n - 1 for n in got.values() if n > 1)
        doubled_lines += sum(n for s, n in got.items() if s > r["lines"])
    rolls = len(files) - 1  # each generation but the live one was rolled once
    roll_calls = sum(r["rolls"] for r in results.values())
    if torn:
        faults.append(f"trace: {torn} torn lines")
    if lost_lines:
        faults.append(f"trace: {lost_lines} lines lost")
    if doubled_lines:
        faults.append(f"trace: {doubled_lines} lines doubled")
    if rolls < 2:
        faults.append(f"trace: the log rolled only {rolls} times")

    # --- Settings: each worker's own sequence and the shared counter.
    ini = read_ini(os.path.join(root, "shared.ini"))
    for i, r in results.items():
        stored = int(ini.get(f"p{i}", {}).get("seq", "0"))
        if stored != r["seq"]:
            faults.append(f"settings: p{i}.seq is {stored} in the file, the worker wrote {r['seq']}")
    counter = int(ini.get("shared", {}).get("counter", "0"))
    increments = sum(r["counter_increments"] for r in results.values())
    values = []
    for i in results:
        with open(os.path.join(root, f"w{i}", "counter.txt")) as f:
            values += [int(v) for v in f.read().split()]
    if counter != increments:
        faults.append(f"settings: counter is {counter}, {increments} increments were made")
    if sorted(values) != list(range(1, len(values) + 1)):
        dup = len(values) - len(set(values))
        faults.append(f"settings: the counter values written are not 1..{len(values)} ({dup} written twice)")
    updates = sum(r["seq"] for r in results.values()) + increments

    # --- Scheduler calls. The job is due again one second after each run is
    # set off, which happens before its call: a call at moment c is followed
    # by one due at the latest in the second after c's. A due moment seen
    # twice is a doubled call; a due moment later than that rule allows is an
    # occurrence the scheduler passed over. A machine that stalls the
    # scheduler for more than a second makes its run late, and the rule then
    # moves on from the late run: those seconds are counted apart, with the
    # lateness, since no scheduler can run a job while it is not given the
    # processor or the disk.
    tick_rows = []
    for i in results:
        with open(os.path.join(root, f"w{i}", "ticks.txt")) as f:
            ticks = sorted(tuple(int(v) for v in line.split()) for line in f if line.strip())
        doubled = missed = passed = 0
        for (d0, c0), (d1, _) in zip(ticks, ticks[1:]):
            allowed = max(d0 + 1, c0 // 1000 + 1)
            if d1 == d0:
                doubled += 1
            elif d1 > allowed:
                missed += d1 - allowed
            elif d1 > d0 + 1:
                passed += d1 - d0 - 1
        bad = sum(1 for d, _ in ticks if d < 0)
        # The first call is the one due when the job was added, at any point
        # of that second; each later one is due at the start of its second.
        lateness = [c - d * 1000 for d, c in ticks[1:] if d >= 0]
        late = max(lateness, default=0)
        stalled = sum(1 for ms in lateness if ms >= 1000)
        tick_rows.append((i, len(ticks), missed, doubled, late, passed, stalled))
        # Stalls are rare moments; a scheduler whose runs drift through the
        # second is late in most of them.
        slow = sum(1 for ms in lateness if ms >= 500)
        if slow > len(lateness) // 10:
            faults.append(f"scheduler: worker {i}: {slow} of {len(lateness)} calls came 500 ms or more "
                          f"after the start of their second")
        if doubled or missed or bad:
            faults.append(f"scheduler: worker {i}: {missed} missed, {doubled} doubled, {bad} without a due moment")
        if len(ticks) - 1 + passed < seconds - 2:
            faults.append(f"scheduler: worker {i}: {len(ticks)} calls in {seconds} s")

    # --- Memory: the script's /proc samples and the workers' own heap figures.
    memory = {}
    with open(os.path.join(root, "memory.txt")) as f:
        for line in f:
            parts = line.split()
            memory[int(parts[0])] = parts[1:]
    mem_rows = []
    for i in range(workers):
        rss0, hwm0, rss1, hwm1 = memory.get(i, ["-"] * 4)
        if "-" in (rss0, rss1):
            faults.append(f"memory: worker {i} could not be sampled")
            mem_rows.append((i, rss0, rss1, hwm0, hwm1, "-", "-"))
            continue
        heap0 = results.get(i, {}).get("heap_early", 0)
        heap1 = results.get(i, {}).get("heap_late", 0)
        if int(rss1) - int(rss0) > RSS_GROWTH_KB:
            faults.append(f"memory: worker {i} grew from {rss0} to {rss1} kB")
        if heap1 - heap0 > HEAP_GROWTH_BYTES:
            faults.append(f"memory: worker {i}'s heap grew from {heap0} to {heap1} bytes")
        mem_rows.append((i, rss0, rss1, hwm0, hwm1, heap0, heap1))

    # --- Figures.
    print(f"{'worker':>6} {'lines':>7} {'rollcalls':>9} {'seq':>5} {'incr':>5} {'calls':>5} {'missed':>6} "
          f"{'doubled':>7} {'late ms':>7} {'set ms':>6} {'rss kB early/late':>18} {'hwm kB early/late':>18} "
          f"{'heap B early/late':>20}")
    for (i, calls, missed, doubled, late, _, _), (_, rss0, rss1, hwm0, hwm1, heap0, heap1) in zip(tick_rows, mem_rows):
        r = results[i]
        print(f"{i:>6} {r['lines']:>7} {r['rolls']:>9} {r['seq']:>5} {r['counter_increments']:>5} {calls:>5} "
              f"{missed:>6} {doubled:>7} {late:>7} {r['longest_settings_ms']:>6} {rss0 + '/' + rss1:>18} "
              f"{hwm0 + '/' + hwm1:>18} {str(heap0) + '/' + str(heap1):>20}")
    print(f"trace: {total_lines} lines in {len(files)} generations, {rolls} rolls "
          f"({roll_calls} FOpenRolling calls on an oversized log); "
          f"{lost_lines} lost, {torn} torn, {doubled_lines} doubled")
    print(f"settings: {updates} updates ({updates - increments} own keys, {increments} shared-counter "
          f"increments; counter = {counter})")
    print(f"scheduler: {sum(t[1] for t in tick_rows)} calls; "
          f"{sum(t[2] for t in tick_rows)} missed, {sum(t[3] for t in tick_rows)} doubled; "
          f"latest {max((t[4] for t in tick_rows), default=0)} ms after the start of its due second; "
          f"{sum(t[6] for t in tick_rows)} calls a second or more late (the machine stalled), "
          f"{sum(t[5] for t in tick_rows)} seconds passed over after them")
    for fault in faults:
        print(f"soak: FAULT {fault}")
    print("soak: " + ("FAILED" if faults else "passed"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
