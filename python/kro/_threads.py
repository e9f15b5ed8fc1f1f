"""The library's thread setting: how many threads one call may use (the bytes of a result are
the same with any setting)."""
from __future__ import annotations

import numbers
import os
import threading
from contextlib import contextmanager

from . import _kro
from ._errors import named, raise_for


def available_cores() -> int:
    """The processors this process may run on (its affinity mask), at least 1."""
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except (AttributeError, OSError):
        return max(1, os.cpu_count() or 1)


def set_num_threads(n: int) -> None:
    """Lets each call use up to n threads (n >= 1; more than 256 count as 256). The setting is
    the process's, shared by every Python thread. kro starts with the cores the process may
    use, or with KRO_NUM_THREADS when that variable is set.

    Example::

        >>> previous = kro.get_num_threads()
        >>> kro.set_num_threads(2); kro.get_num_threads()
        2
        >>> kro.set_num_threads(previous)
    """
    with named("set_num_threads"):
        if isinstance(n, bool) or not isinstance(n, numbers.Integral):
            raise TypeError(f"n is an int, not {type(n).__name__}")
        if not 1 <= n <= 2**31 - 1:
            raise ValueError(f"n is at least 1, not {n}")
    raise_for(_kro.set_num_threads(int(n)), "set_num_threads")


def get_num_threads() -> int:
    """The threads a call may use (at least 1).

    Example::

        >>> kro.get_num_threads() >= 1
        True
    """
    return _kro.get_num_threads()


_lock = threading.Lock()
_active = []  # the blocks inside num_threads now, innermost (latest) last: (token, n)
_outside = 1  # the setting before the first of them


@contextmanager
def num_threads(n: int):
    """Uses n threads for the block and puts the previous setting back after it. Blocks may
    nest, and may overlap from several Python threads (as tasks on a worker do): while any
    is open the latest entered one's count holds, and the setting from before them all comes
    back when the last one closes. The setting is process-wide: other Python threads' calls
    see it too. See set_num_threads.

    Example::

        >>> with kro.num_threads(3):
        ...     kro.get_num_threads()
        3
    """
    global _outside
    token = object()
    with _lock:
        if not _active:
            _outside = get_num_threads()
        set_num_threads(n)
        _active.append((token, n))
    try:
        yield
    finally:
        with _lock:
            _active[:] = [entry for entry in _active if entry[0] is not token]
            set_num_threads(_active[-1][1] if _active else _outside)


def start() -> None:
    """At import: all the cores the process may use, unless KRO_NUM_THREADS says otherwise."""
    if not os.environ.get("KRO_NUM_THREADS"):
        set_num_threads(available_cores())
