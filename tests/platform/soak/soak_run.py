#!/usr/bin/env python3
"""The long run: the soak host (the program's shell, dispatcher and real engine with the long-run
page) edits and plays a project for a given time while this script samples the host's resident
memory and thread count from /proc/<pid>/status. Writes one CSV line per sample and ends with a
verdict on the samples from the page's first finished round on (the program's start-up, which
takes many times longer on a loaded machine, is not part of it), for the given time: after the
first third (warm-up), the last third's median resident memory is not above
the second third's by more than a margin, and the last quarter's not above the third quarter's
(memory that grows slowly all along shows between the last two quarters of a long run); the
median thread counts likewise (a tenth and a few threads); the page kept finishing rounds
without a failed command; and the host ends cleanly when asked to.

Runs under an X server (scripts/soak and the short ctest run use xvfb-run).
    soak_run.py --host PATH --media DIR --seconds N [--interval S] [--csv PATH]
    soak_run.py --figures CSV      the per-quarter figures of a run's CSV, also of one still running
Exit status 0 when the verdict holds, 1 when it does not.
"""

import argparse
import csv
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

LAVAPIPE = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"
RSS_MARGIN = 0.10          # of the second third's median
RSS_SLACK_KB = 24 * 1024   # on top of the margin: allocator and cache noise
# Threads come and go with each round's decoders (a swing of 15-30 within seconds on eight cores),
# so a quarter's median moves by several threads without any growth: a margin as for memory.
THREAD_MARGIN = 0.10       # of the earlier part's median
THREAD_SLACK = 4


def status_of(pid):
    """VmRSS in kB and Threads of a process, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/status", encoding="utf-8") as f:
            fields = dict(line.split(":", 1) for line in f if ":" in line)
        return int(fields["VmRSS"].split()[0]), int(fields["Threads"])
    except (OSError, KeyError, ValueError):
        return None


def descendants(pid):
    """The processes started by `pid`, at any depth (the page's web and network processes)."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8") as f:
                stat = f.read()
            ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        except (OSError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


class Reports:
    """Reads the host's "REPORT <json>" lines; keeps the latest round and any page failure."""

    def __init__(self, stream):
        self.lock = threading.Lock()
        self.last_round = None
        self.last_round_at = None
        self.first_round_at = None
        self.ready = False
        self.failed = None
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for raw in stream:
            line = raw.decode("utf-8", "replace").strip()
            if not line.startswith("REPORT "):
                continue
            try:
                report = json.loads(line[len("REPORT "):])
            except json.JSONDecodeError:
                continue
            what = report.get("what") if isinstance(report, dict) else None
            with self.lock:
                if what == "ready":
                    self.ready = True
                elif what == "failed":
                    self.failed = report.get("value")
                elif what == "round":
                    self.last_round = report.get("value")
                    self.last_round_at = time.monotonic()
                    if self.first_round_at is None:
                        self.first_round_at = self.last_round_at

    def snapshot(self):
        with self.lock:
            return self.last_round, self.last_round_at, self.ready, self.failed

    def first_round(self):
        """When the page finished its first round (the start-up's end), or None."""
        with self.lock:
            return self.first_round_at


def parts(samples, count):
    """`samples` cut into `count` consecutive parts of (nearly) equal length."""
    n = len(samples)
    return [samples[i * n // count: (i + 1) * n // count] for i in range(count)]


def thirds(samples):
    return parts(samples, 3)


def quarter_lines(samples):
    """Per quarter: its time span and the medians of resident memory (MB) and threads."""
    lines = []
    for i, part in enumerate(parts(samples, 4)):
        if not part:
            continue
        lines.append(f"  quarter {i + 1} ({part[0][0] / 60:.1f}-{part[-1][0] / 60:.1f} min): "
                     f"median rss {statistics.median(s[1] for s in part) / 1024:.0f} MB, "
                     f"threads {statistics.median(s[2] for s in part):g}")
    return lines


def grew(before, after, what, problems):
    """Adds a problem when the medians of resident memory or threads rose from `before` to `after`."""
    rss_b = statistics.median(s[1] for s in before)
    rss_a = statistics.median(s[1] for s in after)
    if rss_a > rss_b * (1 + RSS_MARGIN) + RSS_SLACK_KB:
        problems.append(f"resident memory grew: median {rss_b / 1024:.0f} MB in the {what[0]}, "
                        f"{rss_a / 1024:.0f} MB in the {what[1]}")
    thr_b = statistics.median(s[2] for s in before)
    thr_a = statistics.median(s[2] for s in after)
    if thr_a > thr_b * (1 + THREAD_MARGIN) + THREAD_SLACK:
        problems.append(f"threads grew: median {thr_b:g} in the {what[0]}, {thr_a:g} in the {what[1]}")


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return [(float(r["seconds"]), int(r["rss_kb"]), int(r["threads"]), int(r["tree_rss_kb"]), int(r["round"]))
                for r in csv.DictReader(f)]


def page_work(samples):
    """The samples from the page's first finished round on: the start-up before it is left out."""
    return [s for s in samples if s[4] >= 1]


def print_figures(path):
    samples = page_work(read_csv(path))
    if len(samples) < 8:
        print(f"soak: only {len(samples)} samples in {path}")
        return 1
    print(f"soak: {path}: {len(samples)} samples over {samples[-1][0] / 60:.0f} min, round {samples[-1][4]}")
    print("\n".join(quarter_lines(samples)))
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--host")
    parser.add_argument("--media")
    parser.add_argument("--seconds", type=float)
    parser.add_argument("--interval", type=float, default=2.0)
    parser.add_argument("--csv", default="soak.csv")
    parser.add_argument("--figures", metavar="CSV")
    args = parser.parse_args()
    if args.figures:
        return print_figures(args.figures)
    if not (args.host and args.media and args.seconds):
        parser.error("--host, --media and --seconds are required for a run")

    root = tempfile.mkdtemp(prefix="velto-soak-")
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k != "HOME"}
    env.update({
        "HOME": f"{root}/home", "XDG_DATA_HOME": f"{root}/data", "XDG_CONFIG_HOME": f"{root}/config",
        "XDG_CACHE_HOME": f"{root}/cache", "XDG_RUNTIME_DIR": f"{root}/run",
        "VELTO_FIXTURE_CLIP": os.path.abspath(args.media),
        # GTK and WebKit keep caches for the process's life, which the leak checker would report.
        "ASAN_OPTIONS": env.get("ASAN_OPTIONS", "") + ":detect_leaks=0",
    })
    if os.path.exists(LAVAPIPE):
        env.setdefault("VK_ICD_FILENAMES", LAVAPIPE)
    for d in ("home", "data", "config", "cache"):
        os.makedirs(f"{root}/{d}", exist_ok=True)
    os.makedirs(f"{root}/run", mode=0o700, exist_ok=True)

    stderr_path = os.path.splitext(args.csv)[0] + ".stderr.log"
    with open(stderr_path, "wb") as stderr_file:
        host = subprocess.Popen([args.host], env=env, stdout=subprocess.PIPE, stderr=stderr_file)
    reports = Reports(host.stdout)
    print(f"soak: host {host.pid}, {args.seconds:.0f} s from the page's first round, samples every "
          f"{args.interval:g} s into {args.csv}", flush=True)

    samples = []  # (seconds, rss_kb, threads, tree_rss_kb, round)
    start = time.monotonic()
    problems = []
    with open(args.csv, "w", newline="", encoding="utf-8") as out:
        writer = csv.writer(out)
        writer.writerow(["seconds", "rss_kb", "threads", "tree_rss_kb", "round"])
        next_at = start
        # The start-up ends with the page's first round; a page that finishes none within the
        # limit of a stalled page below fails.
        start_up_limit = max(60.0, args.seconds / 3)
        while True:
            now = time.monotonic()
            first_round_at = reports.first_round()
            if first_round_at is None and now - start >= start_up_limit:
                break
            if first_round_at is not None and now - first_round_at >= args.seconds:
                break
            if host.poll() is not None:
                problems.append(f"the host ended during the run (status {host.returncode})")
                break
            mine = status_of(host.pid)
            if mine is not None:
                tree = mine[0] + sum((status_of(c) or (0, 0))[0] for c in descendants(host.pid))
                last_round = reports.snapshot()[0]
                row = (round(now - start, 1), mine[0], mine[1], tree, last_round["n"] if last_round else 0)
                samples.append(row)
                writer.writerow(row)
                out.flush()
                if len(samples) % max(1, int(60 / args.interval)) == 0:
                    print(f"soak: {row[0]:.0f} s  rss {row[1] / 1024:.0f} MB  threads {row[2]}  "
                          f"with page {row[3] / 1024:.0f} MB  round {row[4]}", flush=True)
            next_at += args.interval
            time.sleep(max(0.0, next_at - time.monotonic()))

    last_round, last_round_at, ready, failed = reports.snapshot()
    ended_at = time.monotonic()

    # A clean end: the shell closes on SIGTERM, the runtime aborts its tasks and joins its threads.
    status = None
    if host.poll() is None:
        host.send_signal(signal.SIGTERM)
        try:
            status = host.wait(timeout=60)
        except subprocess.TimeoutExpired:
            host.kill()
            host.wait()
            problems.append("the host did not end within 60 s of SIGTERM")
    else:
        status = host.returncode
    if status not in (0, None) and not problems:
        problems.append(f"the host ended with status {status}")

    if failed is not None:
        problems.append(f"the page could not start: {failed}")
    if not ready:
        problems.append("the backend never became ready")
    if last_round is None:
        problems.append("the page finished no round")
    else:
        if last_round_at is None or ended_at - last_round_at > max(60.0, args.seconds / 3):
            problems.append(f"the page stopped finishing rounds (last: round {last_round['n']})")
        if last_round.get("failures"):
            problems.append(f"{last_round['failures']} of {last_round['calls']} commands failed: "
                            f"{json.dumps(last_round.get('failed'))}")

    samples = page_work(samples)
    if samples:
        print(f"soak: start-up {samples[0][0]:.0f} s (until the page's first round), left out of the figures")
    if len(samples) >= 6:
        _, second, third = thirds(samples)
        rss2 = statistics.median(s[1] for s in second)
        rss3 = statistics.median(s[1] for s in third)
        thr2 = statistics.median(s[2] for s in second)
        thr3 = statistics.median(s[2] for s in third)
        tree2 = statistics.median(s[3] for s in second)
        tree3 = statistics.median(s[3] for s in third)
        first, last = samples[0], samples[-1]
        print("soak: figures (host process)")
        print(f"  resident memory MB: start {first[1] / 1024:.0f}, end {last[1] / 1024:.0f}, "
              f"max {max(s[1] for s in samples) / 1024:.0f}; median second third {rss2 / 1024:.0f}, "
              f"last third {rss3 / 1024:.0f}")
        print(f"  threads: start {first[2]}, end {last[2]}, max {max(s[2] for s in samples)}; "
              f"median second third {thr2:g}, last third {thr3:g}")
        print(f"  with the page's processes, MB: start {first[3] / 1024:.0f}, end {last[3] / 1024:.0f}, "
              f"max {max(s[3] for s in samples) / 1024:.0f}; median second third {tree2 / 1024:.0f}, "
              f"last third {tree3 / 1024:.0f}")
        if len(samples) >= 8:
            print("\n".join(quarter_lines(samples)))
        if last_round:
            print(f"  rounds {last_round['n']}, commands {last_round['calls']}, events {json.dumps(last_round.get('events'))}")
        grew(second, third, ("second third", "last"), problems)
        if len(samples) >= 8:
            quarters = parts(samples, 4)
            grew(quarters[2], quarters[3], ("third quarter", "last"), problems)
    elif not problems:
        problems.append(f"only {len(samples)} samples were taken")

    shutil.rmtree(root, ignore_errors=True)
    print(f"soak: exit status {status}; host diagnostics in {stderr_path}")
    for p in problems:
        print(f"soak: FAIL: {p}")
    if problems:
        with open(stderr_path, encoding="utf-8", errors="replace") as f:
            tail = f.readlines()[-20:]
        sys.stdout.write("soak: last lines of the host's standard error:\n" + "".join(tail))
        return 1
    print("soak: PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
