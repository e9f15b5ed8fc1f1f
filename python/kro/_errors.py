"""The exception every library failure raises."""
from __future__ import annotations

from typing import List, Tuple

from . import _kro


class KroError(ValueError):
    """A failure the kro library reported.

    Attributes: ``status`` (the library's negative status code), ``function`` (the operation
    that reported it, e.g. "kroZoom" or "Decimate"), ``context`` (the failed condition, e.g.
    "xDst < xSrc || yDst < ySrc"), ``message`` (the status text) and ``reports`` (every report
    of the call, first failure first, as (status, function, context) tuples).

    Example::

        >>> try:
        ...     kro.zoom(np.zeros((4, 4), np.uint8), Fraction(1, 2))
        ... except kro.KroError as e:
        ...     print(e.status, e.function, e.context)
        -5 kroZoom xDst < xSrc || yDst < ySrc
    """

    def __init__(self, status: int, function: str, context: str,
                 reports: List[Tuple[int, str, str]] = ()):
        self.status = status
        self.function = function
        self.context = context
        self.message = _kro.status_message(status)
        self.reports = list(reports)
        where = f": {context}" if context else ""
        super().__init__(f"{function}: {self.message} ({status}){where}")

    def __reduce__(self):
        # Rebuilt from its fields, so it crosses process boundaries (multiprocessing, pickle).
        return (type(self), (self.status, self.function, self.context, self.reports))


def raise_for(reports) -> None:
    """Raises KroError for the first failure among a call's reports; backtrace reports (which
    only say that a nested call failed) give way to the failure they trace."""
    if not reports:
        return
    failures = [r for r in reports if r[0] not in (-1, -8)]
    status, function, context = (failures or reports)[0]
    raise KroError(status, function, context, reports)
