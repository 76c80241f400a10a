"""The package against simulated controllers: identification, calls by name,
whole programs and recordings, and the exceptions with their causes."""

import datetime
import errno
import os
import subprocess
import sys
import threading

import pytest

import ctlr

MODELS = {"k40": ("k40", 500), "k12x": ("k12X", 253), "k12": ("k12", 251), "p9": ("p9", 51),
          "p9gk": ("p9gk", 0x51C1)}


@pytest.fixture
def every_model(line):
    devices = []
    for address, model in enumerate(MODELS, start=1):
        devices += ["--device", f"{model}:{address}:serial={7000 + address}"]
    return line(*devices)


def test_every_model_is_identified_and_scanned(every_model):
    for address, model in enumerate(MODELS, start=1):
        family, code = MODELS[model]
        with ctlr.open(every_model.port, address) as device:
            assert (device.family, device.family_code, device.address) == (family, code, address)
            # The P9 identification has no serial number read.
            assert device.serial == (None if model == "p9" else 7000 + address)
            assert not device.closed
        assert device.closed
    # A silent address in the middle is left out.
    found = ctlr.scan(every_model.port, [2, 9, 5])
    assert [(d["address"], d["family"], d["serial"]) for d in found] == [(2, "k12X", 7002), (5, "p9gk", 7005)]


def test_a_call_by_name_takes_and_returns_what_the_tool_does(line):
    sim = line("--device", "k40:1")
    with ctlr.open(sim.port, 1) as device:
        names = [op["name"] for op in device.operations()]
        assert names == sorted(names) and "Info_DateTime_Get" in names and "ProgramOne_Get" in names
        clock = device.call("Info_DateTime_Get")
        assert (clock["result"], clock["result_name"]) == (0, "no_errors")
        assert set(clock["dateTime"]) >= {"wYear", "bMonth", "bDay", "bHour", "bMinute", "bSecond"}
        # The clock written back as it was read, reply keys and all.
        assert device.call("Info_DateTime_Set", **clock)["result"] == 0

        values = device.process_values()
        assert [band["rValueMeasured"] for band in values["bands"]] == [20.0, 20.0]

        samples = device.recording(0)
        assert samples and samples[0]["record"] == 0 and set(samples[0]) >= {"seconds", "time", "channel_1"}
        interval = samples[1]["seconds"]
        assert samples[1]["time"] - samples[0]["time"] == datetime.timedelta(seconds=interval)

        with pytest.raises(ctlr.UnknownOperation, match="Info_DateTime_Get"):
            device.call("Info_DateTime_Gte")
        cases = [({"dateTime": {"wYaer": 2030}}, "dateTime.wYaer"),
                 ({"dateTime": {"wYear": "soon"}}, "dateTime.wYear"),
                 ({"dateTime": {"wYear": 1 << 70}}, "dateTime.wYear"),
                 ({"dateTime": {"wYear": object()}}, "dateTime.wYear")]
        for args, path in cases:
            with pytest.raises(ctlr.ArgumentError) as raised:
                device.call("Info_DateTime_Set", **args)
            assert raised.value.path == path, args
    # Whole programs are no feature of every model.
    p9 = line("--device", "p9:4")
    with ctlr.open(p9.port, 4) as device, pytest.raises(ctlr.Unsupported):
        device.program(1)


def unnumbered(part):
    if isinstance(part, list):
        return [unnumbered(x) for x in part]
    if isinstance(part, dict):
        return {k: unnumbered(v) for k, v in part.items() if k != "bProgramNumber"}
    return part


@pytest.mark.parametrize("model,source,target", [("k40", 1, 0), ("k12x", 1, 0), ("k12", 1, 0)])
def test_a_program_copied_to_another_device_reads_back_equal(line, model, source, target):
    sim = line("--device", f"{model}:1", "--device", f"{model}:2")
    with ctlr.open(sim.port, 1) as one, ctlr.open(sim.port, 2) as two:
        program = one.program(source)
        before = two.program(target)
        # A copy that would change nothing proves nothing.
        assert before != program
        if "prgLock" in program["header"]:
            # Locking a program wants a login: the copy keeps the target's lock.
            program["header"]["prgLock"] = before["header"]["prgLock"]
        assert two.set_program(target, program)["result"] == 0
        copy = two.program(target)
    # The device keeps the header's times and counts itself; every part names
    # the program it is in.
    parts = [k for k in program if k != "header"]
    assert parts and all(unnumbered(copy[k]) == unnumbered(program[k]) for k in parts)
    assert copy["header"]["bProgramNumber"] == target
    assert copy["header"]["bStepsCount"] == program["header"]["bStepsCount"]


def test_a_silent_address_is_no_answer(line):
    sim = line("--device", "k40:1")
    with pytest.raises(ctlr.NoAnswer) as raised:
        ctlr.open(sim.port, 9)
    e = raised.value
    assert (e.port, e.address, e.operation) == (sim.port, 9, "identify")
    assert isinstance(e, ctlr.Error) and "no device answers" in str(e)


def test_a_refused_write_keeps_the_result_name(line):
    sim = line("--device", "k40:1", "--refuse", "0x61:100%")
    with ctlr.open(sim.port, 1) as device:
        clock = device.call("Info_DateTime_Get")
        with pytest.raises(ctlr.Refused) as raised:
            device.call("Info_DateTime_Set", dateTime=clock["dateTime"])
    e = raised.value
    assert e.result_name and e.result_name != "no_errors" and e.result < 0
    assert e.reply["result_name"] == e.result_name and e.operation == "Info_DateTime_Set"
    assert e.result_name in str(e)


@pytest.mark.parametrize("port,reason,code", [("/nonexistent/ttyX", "no such file", errno.ENOENT),
                                              ("/etc/hostname", "not a serial device", errno.ENOTTY)])
def test_a_port_that_cannot_be_opened_says_why(port, reason, code):
    with pytest.raises(ctlr.PortError) as raised:
        ctlr.open(port, 1)
    e = raised.value
    assert isinstance(e, OSError) and e.reason == reason and e.errno == code and e.strerror
    assert e.port == port and reason in str(e)
    with pytest.raises(ctlr.PortError):
        ctlr.scan(port, [1])


def test_closed_device_and_bad_address(line):
    sim = line("--device", "k12:1")
    device = ctlr.open(sim.port, 1)
    device.close()
    device.close()
    with pytest.raises(ctlr.Closed):
        device.call("Info_DateTime_Get")
    with pytest.raises(ctlr.ArgumentError):
        ctlr.open(sim.port, 256)
    # The port was handed back with its last channel: it opens again.
    with ctlr.open(sim.port, 1) as again:
        assert again.family == "k12"


def test_two_lines_from_two_threads_take_about_the_time_of_one(line, elapsed):
    # Every reply 40 ms late: the exchanges, not the interpreter, set the pace.
    lines = [line("--device", "k12:1", "--delay", "40") for _ in range(2)]
    calls = 8

    def work(port):
        with ctlr.open(port, 1) as device:
            for _ in range(calls):
                device.call("Info_DateTime_Get")

    def both():
        threads = [threading.Thread(target=work, args=(each.port,)) for each in lines]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=120)
        assert not any(t.is_alive() for t in threads)

    one = elapsed(lambda: work(lines[0].port))
    two = elapsed(both)
    assert two < 1.7 * one, (one, two)


def test_the_readme_example_runs_as_it_stands(line):
    readme = os.environ.get("CTLR_README")
    if not readme:
        pytest.skip("CTLR_README names no file")
    text = open(readme, encoding="utf-8").read()
    section = text[text.index("\n## Python"):]
    script = section[section.index("```python\n") + 10:]
    script = script[:script.index("\n```")]
    sim = line("--device", "k40:1", "--device", "k12x:2")
    run = subprocess.run([sys.executable, "-c", script, sim.port], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert "address 2 k12X" in run.stdout and "refused: write_access_denied" in run.stdout, run.stdout
