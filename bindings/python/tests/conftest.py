"""Simulated lines for the tests: each ctlr-sim started here prints the path of
its tty on its first line and is stopped when the test ends."""

import os
import select
import subprocess
import time

import pytest

SIM = os.environ.get("CTLR_SIM", "ctlr-sim")
START_TIMEOUT = 20.0


class Line:
    def __init__(self, *args: str) -> None:
        self.process = subprocess.Popen([SIM, *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        ready, _, _ = select.select([self.process.stdout], [], [], START_TIMEOUT)
        first = self.process.stdout.readline().strip() if ready else ""
        if not first.startswith("/"):
            self.stop()
            raise RuntimeError(f"ctlr-sim {' '.join(args)} did not start (first line {first!r})")
        self.port = first

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


@pytest.fixture
def line():
    """line("--device", "k40:1", ...) starts a simulated line; its .port is the tty."""
    started = []

    def start(*args: str) -> Line:
        started.append(Line(*args))
        return started[-1]

    yield start
    for each in started:
        each.stop()


@pytest.fixture
def elapsed():
    """elapsed(f) runs f and returns the seconds it took."""
    def run(f) -> float:
        begin = time.monotonic()
        f()
        return time.monotonic() - begin
    return run
