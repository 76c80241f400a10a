"""Controllers on serial lines, from Python.

    import ctlr
    with ctlr.open("/dev/ttyUSB0", 1) as device:
        print(device.family, device.serial)
        print(device.call("Info_DateTime_Get"))

``call`` takes and returns what ``ctlr call`` does: the arguments by
parameter name, the reply as a dict with ``result``, ``result_name`` and the
operation's records. Exchanges release the interpreter lock: devices on
different lines can be driven from threads side by side.
"""

import datetime as _datetime
from typing import Any, Dict, Iterable, List, Optional

from . import _native
from ._errors import (ArgumentError, Closed, Error, NoAnswer, PortError, Refused, UnknownOperation,
                      Unsupported)

__all__ = [
    "ArgumentError", "Closed", "Device", "Error", "NoAnswer", "PortError", "Refused",
    "UnknownOperation", "Unsupported", "open", "ports", "scan",
]

# Device times count seconds from this moment (device time has no zone).
DEVICE_EPOCH = _datetime.datetime(2000, 1, 1)


def ports() -> List[str]:
    """The machine's serial ports, sorted."""
    return _native.ports()


def scan(port: str, addresses: Iterable[int]) -> List[Dict[str, Any]]:
    """The devices that answer at the addresses, each as
    ``{"address", "family", "family_code", "serial"}``; a silent address (about
    3 s each) is left out."""
    return _native.scan(port, list(addresses))


def open(port: str, address: int) -> "Device":  # pylint: disable=redefined-builtin
    """Opens the channel to the device at ``address`` on ``port`` and
    identifies it; the device is driven by the driver of its model."""
    return Device(_native.open(port, address))


class Device:
    """A device identified on a line. A context manager: leaving it closes the channel."""

    def __init__(self, native: "_native.Device") -> None:
        self._native = native
        self._operations: Optional[Dict[str, Dict[str, Any]]] = None
        identification = native.identification
        self.address: int = identification["address"]
        self.family: str = identification["family"]
        self.family_code: int = identification["family_code"]
        self.serial: Optional[int] = identification["serial"]

    def __repr__(self) -> str:
        state = " closed" if self.closed else ""
        return f"<ctlr.Device {self.family} at {self.port}, address {self.address}{state}>"

    def __enter__(self) -> "Device":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    @property
    def port(self) -> str:
        return self._native.port

    @property
    def closed(self) -> bool:
        return self._native.closed

    def close(self) -> None:
        """Hands the channel back; the port closes with its last channel. Idempotent."""
        self._native.close()

    def operations(self) -> List[Dict[str, Any]]:
        """Every operation of the model, sorted by name:
        ``{"name", "parameters", "outputs", "secrets"}``."""
        return self._native.operations()

    def call(self, name: str, /, **args: Any) -> Dict[str, Any]:
        """Calls the operation ``name``; what ``ctlr call`` prints comes back.
        Raises Refused for a result that is not a success, NoAnswer when the
        device did not answer, ArgumentError (nothing sent) for arguments that
        cannot be read."""
        return self._native.call(name, args)

    # The everyday composites, as the tool's commands do them per model.

    def _operation(self, name: str) -> Optional[Dict[str, Any]]:
        if self._operations is None:
            self._operations = {op["name"]: op for op in self.operations()}
        return self._operations.get(name)

    def _record(self, name: str, **args: Any) -> Any:
        # A read's record is the parameter after those that say which (the
        # number, the index); the reply holds it under its name.
        parameters = (self._operation(name) or {}).get("parameters", [])
        reply = self.call(name, **args)
        return reply.get(parameters[len(args)]) if len(parameters) > len(args) else reply

    def _first_of(self, names: Iterable[str], what: str) -> Dict[str, Any]:
        for name in names:
            op = self._operation(name)
            if op is not None:
                return op
        raise Unsupported(f"a {self.family} has no {what}",
                          {"port": self.port, "address": self.address, "operation": what})

    def process_values(self) -> Dict[str, Any]:
        """The process values: each band's measured and target values."""
        return self._record("Interoperability_ProcesValues_Get")

    def program(self, number: int) -> Dict[str, Any]:
        """Program ``number`` whole, as ``ctlr program get`` reads it."""
        op = self._first_of(["ProgramOne_Get"], "whole programs")
        return self._record(op["name"], **{op["parameters"][0]: number})

    def set_program(self, number: int, program: Dict[str, Any]) -> Dict[str, Any]:
        """Writes program ``number`` whole (a dict as ``program`` returns it,
        of any number: its header is made the one of ``number``, as ``ctlr
        program set`` does, so that every part lands in the same slot)."""
        op = self._first_of(["ProgramOne_Set"], "whole programs")
        number_parameter, record_parameter = op["parameters"][0], op["parameters"][1]
        header = program.get("header") if isinstance(program, dict) else None
        if isinstance(header, dict) and "bProgramNumber" in header:
            program = dict(program, header=dict(header, bProgramNumber=number))
        return self.call(op["name"], **{number_parameter: number, record_parameter: program})

    def recording(self, index: int) -> List[Dict[str, Any]]:
        """Recording ``index`` as a list of samples, one per record:
        ``{"record", "seconds", "time", <column>: value...}`` with the columns of
        ``ctlr recording get`` (``channel_1``... on a K40, ``value`` on a K12X)
        and ``time`` the device's time (a naive datetime)."""
        op = self._first_of(["ProgramRecord_Directory_Get", "ProgramRecord_Get"], "program recordings")
        run = self._record(op["name"], **{op["parameters"][0]: index})
        header = run["header"]
        if op["name"] == "ProgramRecord_Directory_Get":
            start, interval, count = header["dwProgramStartTime"], header["bRecordInterval"], header["dwRecCount"]
            series = {f"channel_{c + 1}": (run["bands"][c] or {}).get("aiValues", [])
                      for c, recorded in enumerate(header["abfChannelMask"]) if recorded}
        else:
            start, interval, count = header["dwRecordTime"], header["bRecordInterval"], header["wLength"]
            series = {"value": run["data"]}
        count = min([count] + [len(values) for values in series.values()])
        samples = []
        for r in range(count):
            sample: Dict[str, Any] = {
                "record": r,
                "seconds": r * interval,
                "time": DEVICE_EPOCH + _datetime.timedelta(seconds=start + r * interval),
            }
            for column, values in series.items():
                sample[column] = values[r]
            samples.append(sample)
        return samples
