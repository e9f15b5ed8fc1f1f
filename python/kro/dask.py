"""kro over Dask: resampling of arrays larger than one machine, with the single call's bytes.

``kro.dask.zoom``, ``decimate`` and ``resize`` take a ``dask.array.Array`` (2-D, or (H, W, C)
in pixel order) and return a lazy dask array of the result. Each output chunk is one task that
computes its window of the destination with the library's window call, from just the source
rectangle the library reports for that window (interpolation margins included). The library's
positions are its own arithmetic from the region's start, so the chunked result equals the
single call on the whole array byte for byte, whatever the chunks and however many machines
run them::

    >>> import dask.array as da, kro.dask
    >>> big = da.zeros((4000, 6000, 3), dtype=np.uint8, chunks=(1000, 1000, 3))
    >>> kro.dask.decimate(big, Fraction(1, 8), "super").shape
    (500, 750, 3)

``map_images`` resamples a batch of images (a list or a ``dask.bag.Bag``) across the workers.
Masks, out= and tiled images are left to the NumPy functions.
"""
from __future__ import annotations

import contextlib
import functools
import numbers
from typing import Optional

import numpy as np

import dask
import dask.array as da
import dask.bag as db

import kro

__all__ = ["decimate", "map_images", "resize", "zoom"]

_OPS = {"zoom": kro.zoom, "decimate": kro.decimate, "resize": kro.resize}


@contextlib.contextmanager
def _threads(n: Optional[int]):
    """The thread setting for one task: n threads, or the process's setting with None."""
    if n is None:
        yield
    else:
        with kro.num_threads(n):
            yield


def _window_task(plan: kro.Plan, threads, rect, window, piece):
    with _threads(threads):
        return plan.window(piece, rect, window)


def _run(operation, array, factor, method, fx, fy, size, roi, coi, chunks, threads):
    if not isinstance(array, da.Array):
        raise TypeError(f"{operation}: kro.dask works on dask arrays, not "
                        f"{type(array).__name__} (use kro.{operation} for NumPy arrays)")
    plan = kro.Plan(operation, array.shape, array.dtype, factor, method, fx=fx, fy=fy,
                    size=size, roi=roi, coi=coi)
    if chunks is None:
        # About one source chunk a task: the source chunk size scaled by the factor.
        fx, fy = plan.fx, plan.fy
        chunks = (max(1, round(array.chunksize[0] * fy)), max(1, round(array.chunksize[1] * fx)))
    if isinstance(chunks, (numbers.Integral, tuple)) and len(plan.shape) == 3:
        if isinstance(chunks, numbers.Integral):
            chunks = (chunks, chunks)
        if len(chunks) == 2:
            chunks = (*chunks, plan.shape[2])
    out_chunks = da.core.normalize_chunks(chunks, plan.shape, dtype=plan.dtype)
    if len(plan.shape) == 3 and len(out_chunks[2]) != 1:
        raise ValueError(f"{operation}: output chunks hold all channels of a pixel")
    rows = []
    y0 = 0
    for ch in out_chunks[0]:
        row = []
        x0 = 0
        for cw in out_chunks[1]:
            window = (x0, y0, x0 + cw, y0 + ch)
            rect = plan.source(window)
            shape = (ch, cw) + plan.shape[2:]
            if rect is None:
                block = da.zeros(shape, dtype=plan.dtype)
            else:
                x, y, w, h = rect
                piece = array[y:y + h, x:x + w]
                task = dask.delayed(_window_task, pure=True)(plan, threads, rect, window,
                                                              piece)
                block = da.from_delayed(task, shape=shape, dtype=plan.dtype)
            row.append(block)
            x0 += cw
        rows.append(da.concatenate(row, axis=1))
        y0 += ch
    return da.concatenate(rows, axis=0)


_DOC = """

    array: a dask array, 2-D (H, W) or (H, W, C) with C = 1..4, of uint8, uint16 or float32.
    factor, method, fx, fy, size, roi, coi: as for the NumPy function.
    chunks: the output's chunks (anything dask.array accepts; a pixel's channels stay in one
        chunk); by default about one source chunk's worth of output a task.
    threads: the library threads each task uses (default 1: the workers are the parallelism);
        None leaves the worker process's own setting.

    Returns a lazy dask array; computed, it equals the NumPy function on the whole array
    (materialised) byte for byte.
"""


def zoom(array, factor=None, method: str = "linear", *, fx=None, fy=None, size=None, roi=None,
         coi=None, chunks=None, threads: Optional[int] = 1):
    """kro.zoom over a dask array, chunk by chunk."""
    return _run("zoom", array, factor, method, fx, fy, size, roi, coi, chunks, threads)


def decimate(array, factor=None, method: str = "linear", *, fx=None, fy=None, size=None,
             roi=None, coi=None, chunks=None, threads: Optional[int] = 1):
    """kro.decimate over a dask array, chunk by chunk."""
    return _run("decimate", array, factor, method, fx, fy, size, roi, coi, chunks, threads)


def resize(array, factor=None, method: str = "linear", *, fx=None, fy=None, size=None, roi=None,
           coi=None, chunks=None, threads: Optional[int] = 1):
    """kro.resize over a dask array, chunk by chunk."""
    return _run("resize", array, factor, method, fx, fy, size, roi, coi, chunks, threads)


for _f in (zoom, decimate, resize):
    _f.__doc__ += _DOC


def _one(operation, threads, kwargs, image):
    with _threads(threads):
        return _OPS[operation](np.asarray(image), **kwargs)


def map_images(images, factor=None, method: str = "linear", *, operation: str = "resize",
               npartitions: Optional[int] = None, threads: Optional[int] = 1,
               **kwargs) -> db.Bag:
    """Resamples every image of a batch (a list or other sequence of arrays, or a dask.bag.Bag)
    with kro.zoom, kro.decimate or kro.resize (operation=), each image whole on one worker;
    returns a dask bag of the results in the batch's order. Each task uses `threads` library
    threads (None: the worker process's setting). Further keyword arguments (roi, coi, size,
    fx, fy, planar, ...) go to the operation.

    Example::

        >>> imgs = [np.full((8, 8), i, np.uint8) for i in range(4)]
        >>> [a.shape for a in kro.dask.map_images(imgs, size=(4, 2)).compute()]
        [(2, 4), (2, 4), (2, 4), (2, 4)]
    """
    if operation not in _OPS:
        raise ValueError(f"operation is one of {', '.join(_OPS)}, not {operation!r}")
    kwargs = dict(kwargs, factor=factor, method=method)
    bag = images if isinstance(images, db.Bag) else db.from_sequence(
        list(images), npartitions=npartitions)
    return bag.map(functools.partial(_one, operation, threads, kwargs))
