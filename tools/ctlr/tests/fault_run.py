#!/usr/bin/env python3
"""Every read command of every model, on a clean line and on lines with each of
the simulator's fault switches: no command may exit 0 with data that differs
from the clean run's.

    tools/ctlr/tests/fault_run.py BUILD_DIR [--runs N] [--rate 10%] [--jobs 3]

BUILD_DIR holds tools/ctlr/ctlr and sim/ctlr-sim. Prints one line per fault
and the totals; exits 1 when a faulted run exited 0 with other data.
"""

import argparse
import collections
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

DEVICES = ["k40:1", "k12x:2", "k12:3", "p9:4:derivation=16", "p9gk:5:derivation=11"]
ADDRESSES = {"k40": 1, "k12x": 2, "k12": 3, "p9": 4, "p9gk": 5}
COMMANDS = [
    ["identify"], ["clock", "get"], ["process", "state"], ["process", "values"], ["settings"],
    ["diagnostics"], ["program", "list"], ["program", "get", "1"], ["recording", "list"],
    ["recording", "get", "0"], ["io"], ["control"], ["acquire"], ["calendar"], ["curve"], ["week"],
]
FAULTS = os.environ.get("FAULTS", "").split() or ["drop", "corrupt", "truncate", "too-long", "wrong-command", "wrong-destination", "noise",
          "start-noise", "late"]


# Fields that follow the simulated devices' clocks (each simulator starts its own).
TIMELY = re.compile(r"(?i)(time|modify|running|second|minute|hour|year|bday|month|date|quantum|quantity|turnon|turnoff)[^.]*$")


class Sim:
    def __init__(self, build, args, seed):
        self.dir = tempfile.mkdtemp(prefix="ctlr-fault-run-")
        self.link = os.path.join(self.dir, "tty")
        cmd = [os.path.join(build, "sim", "ctlr-sim"), "--link", self.link, "--seed", str(seed)]
        for d in DEVICES:
            cmd += ["--device", d]
        self.proc = subprocess.Popen(cmd + args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.proc.stdout.readline()  # the tty: the line is up

    def close(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(timeout=10)


def run(build, port, address, command, timeout=120):
    cmd = [os.path.join(build, "tools", "ctlr", "ctlr"), "--port", port, "--address", str(address), "--json"]
    try:
        p = subprocess.run(cmd + command, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, b""
    return p.returncode, p.stdout


def flatten(value, path="", out=None):
    out = {} if out is None else out
    if isinstance(value, dict):
        for k, v in value.items():
            flatten(v, f"{path}.{k}", out)
    elif isinstance(value, list):
        for i, v in enumerate(value):
            flatten(v, f"{path}[{i}]", out)
        out[path + ".length"] = len(value)
    else:
        out[path] = value
    return out


def parse(out):
    try:
        return flatten(json.loads(out))
    except ValueError:
        return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--rate", default="10%")
    ap.add_argument("--jobs", type=int, default=3)
    a = ap.parse_args()

    # The clean runs: twice each, fields that differ between them depend on time.
    clean = Sim(a.build, [], 1)
    reference = {}
    try:
        for model, address in ADDRESSES.items():
            for command in COMMANDS:
                s1, o1 = run(a.build, clean.link, address, command)
                if s1 != 0:
                    continue  # not a command of this model (or of this variant)
                s2, o2 = run(a.build, clean.link, address, command)
                f1, f2 = parse(o1), parse(o2)
                if f1 is None or f2 is None:
                    print(f"clean run of {model} {' '.join(command)} printed no JSON", file=sys.stderr)
                    continue
                moving = {k for k in set(f1) | set(f2) if f1.get(k) != f2.get(k) or TIMELY.search(k)}
                reference[(model, tuple(command))] = (f1, moving)
    finally:
        clean.close()
    print(f"{len(reference)} read commands over {len(ADDRESSES)} models; {a.runs} runs each per fault at {a.rate}")

    lock = threading.Lock()
    totals = collections.Counter()
    bad = []

    def fault_pass(index_fault):
        index, fault = index_fault
        sim = Sim(a.build, [f"--{fault}", a.rate], 100 + index)
        counts = collections.Counter()
        try:
            for (model, command), (expected, moving) in reference.items():
                for _ in range(a.runs):
                    status, out = run(a.build, sim.link, ADDRESSES[model], list(command))
                    if status is None:
                        counts["timeout"] += 1
                        continue
                    counts[f"exit {status}"] += 1
                    if status != 0:
                        continue
                    got = parse(out)
                    differs = got is None or sorted(k for k in set(expected) | set(got)
                                                     if k not in moving and not TIMELY.search(k)
                                                     and expected.get(k) != got.get(k))
                    if differs:
                        counts["exit 0 with other data"] += 1
                        with lock:
                            bad.append((fault, model, " ".join(command),
                                        [(k, expected.get(k), got.get(k)) for k in differs] if got else "no JSON"))
        finally:
            sim.close()
        with lock:
            totals.update(counts)
            print(f"{fault:18} " + ", ".join(f"{k}: {v}" for k, v in sorted(counts.items())), flush=True)

    start = time.monotonic()
    with ThreadPoolExecutor(max_workers=a.jobs) as pool:
        list(pool.map(fault_pass, enumerate(FAULTS)))
    print(f"total {sum(v for k, v in totals.items() if k.startswith('exit') or k == 'timeout')} faulted runs in "
          f"{time.monotonic() - start:.0f} s: " + ", ".join(f"{k}: {v}" for k, v in sorted(totals.items())))
    for fault, model, command, differs in bad:
        print(f"WRONG: {fault}: {model} {command}: exit 0, differs at {str(differs)[:300]}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
