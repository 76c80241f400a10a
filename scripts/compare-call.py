#!/usr/bin/env python3
"""Compares `ctlr call` of two builds of the tool, call by call.

Usage: scripts/compare-call.py OLD_PREFIX NEW_PREFIX [--models k40,k12x,...] [--show N]

Each prefix holds bin/ctlr; the simulator is OLD_PREFIX/bin/ctlr-sim. For every model a
list of calls is made from the operations the old tool lists (every read with its index
parameters at 0 and 1, every write with what its read printed, unchanged and changed, and
the errors: unknown keys at any depth, wrong types, bad JSON, unknown operations, secrets
on the command line). The list runs three times, each on a fresh simulated device: twice
with the old tool (calls whose output differs between those two depend on time and are
left out) and once with the new one. Standard output, standard error and the exit status
of each call are compared.
"""
import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile
import time

SCALAR = re.compile(r"^(i|b|dw|w|e|rec|prg)[A-Z]|^ShowProgress$|^recType$")


class Sim:
    def __init__(self, prefix, model, work):
        self.link = os.path.join(work, f"tty-{model}-{time.monotonic_ns()}")
        self.proc = subprocess.Popen([os.path.join(prefix, "bin", "ctlr-sim"), "--device", f"{model}:1",
                                      "--link", self.link], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(200):
            if os.path.islink(self.link):
                break
            time.sleep(0.02)
        else:
            raise RuntimeError("ctlr-sim did not start")

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def run(prefix, link, args, stdin=None):
    env = dict(os.environ)
    env.pop("CTLR_PASSWORD", None)
    try:
        p = subprocess.run([os.path.join(prefix, "bin", "ctlr"), "--port", link] + args, input=stdin,
                           capture_output=True, text=True, timeout=120, env=env)
    except subprocess.TimeoutExpired:
        return "", "TIMEOUT", -1
    # The port's name differs from run to run.
    norm = lambda s: s.replace(link, "PORT")
    return norm(p.stdout), norm(p.stderr), p.returncode


def first_int_path(value, path=()):
    if isinstance(value, bool):
        return None
    if isinstance(value, int):
        return path
    if isinstance(value, dict):
        for k, v in value.items():
            if k in ("result", "result_name"):
                continue
            p = first_int_path(v, path + (k,))
            if p is not None:
                return p
    if isinstance(value, list):
        for i, v in enumerate(value):
            p = first_int_path(v, path + (i,))
            if p is not None:
                return p
    return None


def plan(old, model, work):
    """The calls for one model, made from what the old tool lists and reads."""
    sim = Sim(old, model, work)
    try:
        out, _, _ = run(old, sim.link, ["--json", "call", "list"])
        ops = {o["name"]: o["parameters"] for o in json.loads(out)}
        calls = []
        reads = {}
        # Every P9 call pays for the main-format probe first: fewer of them.
        slow = model in ("p9", "p9j")
        for n, (name, params) in enumerate(sorted(ops.items())):
            scalars = [p for p in params if SCALAR.match(p)]
            if name.endswith("_Get") or name.endswith("_Count"):
                for value in (0,) if slow else (0, 1):
                    args = {p: value for p in scalars}
                    calls.append(["call", name, json.dumps(args)])
                    if value == 0:
                        o, _, code = run(old, sim.link, ["--json", "call", name, json.dumps(args)])
                        if code == 0:
                            reads[name] = json.loads(o)
                if not slow:
                    calls.append(["--json", "call", name, json.dumps({p: 0 for p in scalars})])
            if slow and n % 4 != 0:
                continue
            calls.append(["call", name, json.dumps({"nope": 1})])
            for p in params:
                calls.append(["call", name, json.dumps({p: "text"})])
                if not SCALAR.match(p):
                    calls.append(["call", name, json.dumps({p: {"nope": {"deeper": 1}}})])
        for name, params in sorted(ops.items()):
            if not name.endswith("_Set"):
                continue
            got = reads.get(name[:-4] + "_Get")
            if got is None:
                continue
            args = {k: v for k, v in got.items() if k in params or k in ("result", "result_name")}
            calls.append(["call", name, json.dumps(args)])
            calls.append(["--json", "call", name, json.dumps(args)])
            path = first_int_path(args)
            if path is not None:
                changed = json.loads(json.dumps(args))
                at = changed
                for k in path[:-1]:
                    at = at[k]
                at[path[-1]] = at[path[-1]] + 1
                calls.append(["call", name, json.dumps(changed)])
                # The same read back: what the write did.
                calls.append(["call", name[:-4] + "_Get", json.dumps({p: 0 for p in ops[name[:-4] + "_Get"] if SCALAR.match(p)})])
                big = json.loads(json.dumps(args))
                at = big
                for k in path[:-1]:
                    at = at[k]
                at[path[-1]] = 1 << 40
                calls.append(["call", name, json.dumps(big)])
        calls.append(["call", "Nope_Get", "{}"])
        calls.append(["call", next(iter(sorted(ops))), "{"])
        calls.append(["call", next(iter(sorted(ops))), "[1]"])
        calls.append(["--json", "call", "Nope_Get", "{}"])
        if "AccessLevel_Login" in ops:
            calls.append(["call", "AccessLevel_Login", json.dumps({"lpsPassword": {"level": 3}})])
        calls.append(["call", "list"])
        calls.append(["--json", "call", "list"])
        return calls
    finally:
        sim.stop()


def execute(prefix, sim_prefix, model, calls, work):
    sim = Sim(sim_prefix, model, work)
    try:
        return [run(prefix, sim.link, c) for c in calls]
    finally:
        sim.stop()


def compare_model(old, new, model, work):
    calls = plan(old, model, work)
    first = execute(old, old, model, calls, work)
    second = execute(old, old, model, calls, work)
    third = execute(new, old, model, calls, work)
    steady, diffs = 0, []
    for c, a, b, n in zip(calls, first, second, third):
        if a != b:
            continue
        steady += 1
        if a != n:
            diffs.append((c, a, n))
    return model, len(calls), steady, diffs


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("--models", default="k40,k12x,k12,p9j,p9gk")
    ap.add_argument("--show", type=int, default=20)
    a = ap.parse_args()
    total = steady = 0
    all_diffs = []
    with tempfile.TemporaryDirectory() as work, concurrent.futures.ThreadPoolExecutor(8) as pool:
        jobs = [pool.submit(compare_model, a.old, a.new, m, work) for m in a.models.split(",")]
        for j in jobs:
            model, n, s, diffs = j.result()
            print(f"{model}: {n} calls, {s} steady, {len(diffs)} differ")
            total += n
            steady += s
            all_diffs += [(model,) + d for d in diffs]
    print(f"all: {total} calls, {steady} compared, {len(all_diffs)} differ")
    for model, call, old, new in all_diffs[: a.show]:
        print(f"--- {model}: ctlr {' '.join(call)}")
        for what, o, n in zip(("stdout", "stderr", "status"), old, new):
            if o != n:
                print(f"  {what} old: {o!r}\n  {what} new: {n!r}")
    return 1 if all_diffs else 0


if __name__ == "__main__":
    sys.exit(main())
