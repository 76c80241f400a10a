"""The exceptions of the package: each keeps what the library knew of the cause."""

from typing import Any, Dict, Optional


class Error(Exception):
    """Every failure of the package. ``details`` holds the cause as the library
    reported it (``kind``, ``port``, ``address``, ``operation``, ``what``...)."""

    def __init__(self, message: str, details: Optional[Dict[str, Any]] = None) -> None:
        super().__init__(message)
        self.details: Dict[str, Any] = dict(details or {})
        self.port: Optional[str] = self.details.get("port")
        self.address: Optional[int] = self.details.get("address")
        self.operation: Optional[str] = self.details.get("operation")


class NoAnswer(Error):
    """No valid reply: nothing answers at the address, or a reply was lost."""


class Refused(Error):
    """The device answered with a result that is not a success."""

    def __init__(self, message: str, details: Optional[Dict[str, Any]] = None) -> None:
        super().__init__(message, details)
        self.result: Optional[int] = self.details.get("result")
        self.result_name: Optional[str] = self.details.get("result_name")
        self.reply: Optional[Dict[str, Any]] = self.details.get("reply")


class PortError(Error, OSError):
    """The port cannot be opened. ``reason`` is the short phrase, ``errno`` and
    ``strerror`` what the system said."""

    def __init__(self, message: str, details: Optional[Dict[str, Any]] = None) -> None:
        Error.__init__(self, message, details)
        self.reason: Optional[str] = self.details.get("reason")
        self.errno = self.details.get("system_code") or None
        self.strerror = self.details.get("system_text") or None
        self.filename = self.port

    def __str__(self) -> str:
        return str(self.args[0]) if self.args else ""


class ArgumentError(Error, ValueError):
    """The arguments cannot be read (``path`` names the field): nothing was sent."""

    def __init__(self, message: str, details: Optional[Dict[str, Any]] = None) -> None:
        super().__init__(message, details)
        self.path: Optional[str] = self.details.get("path")


class UnknownOperation(ArgumentError):
    """The model has no operation of that name; the message names the nearest."""


class Closed(Error):
    """The device was closed."""


class Unsupported(Error):
    """The model has no such feature (a whole program on a model without programs)."""


for _cls in (Error, NoAnswer, Refused, PortError, ArgumentError, UnknownOperation, Closed, Unsupported):
    _cls.__module__ = "ctlr"
