"""The exception every library failure raises, and the operation's name on every error."""
from __future__ import annotations

from contextlib import contextmanager
from typing import List, Optional, Tuple

from . import _kro

# What to write instead, for the failures a first call most often meets.
HINTS = {
    "xDst < xSrc || yDst < ySrc": "zoom only enlarges: kro.resize goes either way, "
                                  "kro.decimate reduces",
    "xDst > xSrc": "decimate only reduces: kro.resize goes either way, kro.zoom enlarges",
    "yDst > ySrc": "decimate only reduces: kro.resize goes either way, kro.zoom enlarges",
    "(xDst > xSrc || yDst > ySrc)": "super-sampling only reduces: enlarge with nearest, "
                                    "linear or cubic",
    "interpolate != KRO_INTER_NN && interpolate != KRO_INTER_LINEAR && "
    "interpolate != KRO_INTER_CUBIC": "zoom takes nearest, linear or cubic; super-sampling "
                                      "reduces (kro.decimate, kro.resize)",
}


class KroError(ValueError):
    """A failure the kro library reported.

    Attributes: ``operation`` (the call that failed: "zoom", "decimate", "resize", ...),
    ``status`` (the library's negative status code), ``function`` (the library function that
    reported it, e.g. "kroZoom" also for a resize that went through the zoom), ``context``
    (the failed condition, e.g. "xDst < xSrc || yDst < ySrc"), ``message`` (the status text),
    ``hint`` (what to write instead, or "") and ``reports`` (every report of the call, first
    failure first, as (status, function, context) tuples).

    Example::

        >>> try:
        ...     kro.zoom(np.zeros((4, 4), np.uint8), Fraction(1, 2))
        ... except kro.KroError as e:
        ...     print(e)
        zoom: Bad argument (-5): xDst < xSrc || yDst < ySrc (zoom only enlarges: kro.resize goes either way, kro.decimate reduces)
    """

    def __init__(self, status: int, function: str, context: str,
                 reports: List[Tuple[int, str, str]] = (), operation: Optional[str] = None):
        self.status = status
        self.function = function
        self.context = context
        self.operation = operation or function
        self.message = _kro.status_message(status)
        self.hint = HINTS.get(context, "")
        self.reports = list(reports)
        where = f": {context}" if context else ""
        hint = f" ({self.hint})" if self.hint else ""
        super().__init__(f"{self.operation}: {self.message} ({status}){where}{hint}")

    def __reduce__(self):
        # Rebuilt from its fields, so it crosses process boundaries (multiprocessing, pickle).
        return (type(self), (self.status, self.function, self.context, self.reports,
                             self.operation))


def raise_for(reports, operation: str) -> None:
    """Raises KroError for the first failure among a call's reports; backtrace reports (which
    only say that a nested call failed) give way to the failure they trace."""
    if not reports:
        return
    failures = [r for r in reports if r[0] not in (-1, -8)]
    status, function, context = (failures or reports)[0]
    raise KroError(status, function, context, reports, operation)


@contextmanager
def named(operation: str):
    """Argument errors raised inside name the operation: "resize: size is a (width, height)
    pair"."""
    try:
        yield
    except (TypeError, ValueError) as e:
        if type(e) in (TypeError, ValueError) and not str(e).startswith(operation + ": "):
            raise type(e)(f"{operation}: {e}") from None
        raise
