"""The C interface (libctlrc) reached through ctypes: only C types and JSON
texts cross it."""

import ctypes
import json
import os
import threading

import pytest

LIBRARY = os.environ.get("CTLRC_LIBRARY")


@pytest.fixture(scope="module")
def lib():
    if not LIBRARY:
        pytest.skip("CTLRC_LIBRARY names no library")
    c = ctypes.CDLL(LIBRARY)
    c.ctlr_open.restype = ctypes.c_void_p
    c.ctlr_open.argtypes = [ctypes.c_char_p, ctypes.c_int]
    for name in ("ctlr_identify", "ctlr_operations"):
        getattr(c, name).restype = ctypes.c_void_p
        getattr(c, name).argtypes = [ctypes.c_void_p]
    c.ctlr_call.restype = ctypes.c_void_p
    c.ctlr_call.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
    c.ctlr_ports.restype = ctypes.c_void_p
    c.ctlr_free.argtypes = [ctypes.c_void_p]
    c.ctlr_close.argtypes = [ctypes.c_void_p]
    c.ctlr_last_error.restype = ctypes.c_char_p
    c.ctlr_last_error_json.restype = ctypes.c_char_p
    return c


def take(lib, pointer):
    """The JSON text the library returned, freed; None for NULL."""
    if not pointer:
        return None
    try:
        return json.loads(ctypes.string_at(pointer).decode())
    finally:
        lib.ctlr_free(pointer)


def last_error(lib):
    return lib.ctlr_last_error_kind(), lib.ctlr_last_error().decode(), json.loads(lib.ctlr_last_error_json())


def test_open_identify_call_close(lib, line):
    sim = line("--device", "p9gk:3:serial=4242", "--refuse", "0x61:100%")
    assert isinstance(take(lib, lib.ctlr_ports()), list)
    device = lib.ctlr_open(sim.port.encode(), 3)
    assert device, lib.ctlr_last_error()
    try:
        assert take(lib, lib.ctlr_identify(device)) == {"address": 3, "family": "p9gk", "family_code": 0x51C1,
                                                        "serial": 4242}
        names = [op["name"] for op in take(lib, lib.ctlr_operations(device))]
        assert "Info_DateTime_Get" in names
        clock = take(lib, lib.ctlr_call(device, b"Info_DateTime_Get", None))
        assert clock["result"] == 0 and last_error(lib)[0] == 0

        # A refusal: NULL, its kind, and the reply with the cause.
        args = json.dumps({"dateTime": clock["dateTime"]}).encode()
        assert not lib.ctlr_call(device, b"Info_DateTime_Set", args)
        kind, text, details = last_error(lib)
        assert kind == 2 and details["result_name"] in text and details["reply"]["result"] == details["result"]

        for name, args, want in [(b"Info_DateTime_Set", b"{not json", 4), (b"Info_DateTime_Set", b'{"x": 1}', 4),
                                 (b"No_Such_Get", b"{}", 5), (None, b"{}", 4)]:
            assert not lib.ctlr_call(device, name, args)
            assert last_error(lib)[0] == want, (name, args)
    finally:
        lib.ctlr_close(device)
    lib.ctlr_close(None)


def test_failures_to_open(lib, line):
    sim = line("--device", "k40:1")
    assert not lib.ctlr_open(b"/nonexistent/ttyX", 1)
    kind, text, details = last_error(lib)
    assert (kind, details["reason"], details["system_code"]) == (3, "no such file", 2) and "/nonexistent/ttyX" in text
    assert not lib.ctlr_open(sim.port.encode(), 9)
    kind, text, details = last_error(lib)
    assert kind == 1 and details["operation"] == "identify" and "address 9" in text


def test_the_last_error_is_kept_per_thread(lib):
    assert not lib.ctlr_open(b"/nonexistent/ttyX", 1)
    seen = []
    t = threading.Thread(target=lambda: seen.append(last_error(lib)[0]))
    t.start()
    t.join(timeout=30)
    assert seen == [0] and last_error(lib)[0] == 3
