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

import functools
import numbers
from typing import Optional, Tuple

import numpy as np

import dask
import dask.array as da
import dask.bag as db

from . import _kro
from ._errors import raise_for
from ._layout import Format, Plain, _extent, aligned_buffer
from ._ops import (METHODS, _coi, _factors, _rect, _region_extent, _scaled, decimate as _decimate,
                   resize as _resize, zoom as _zoom)

__all__ = ["decimate", "map_images", "resize", "zoom"]

_OPS = {"zoom": _zoom, "decimate": _decimate, "resize": _resize}


def _format_of_shape(shape, dtype) -> Format:
    dtype = np.dtype(dtype)
    if dtype not in (np.dtype(np.uint8), np.dtype(np.uint16), np.dtype(np.float32)):
        raise TypeError(f"kro.dask works on uint8, uint16 and float32 arrays, not {dtype}")
    h, w, c = _extent(shape, False, "2-D or (H, W, C) arrays")
    return Format(dtype, c, False, w, h)


def _header_fields(fmt: Format, roi, data: Optional[np.ndarray], output: bool = False):
    """A header description: over `data` (a plain array of fmt) or, for the companion, over a
    placeholder of one pixel (the part then gives the whole size)."""
    if data is None:
        fmt = Format(fmt.dtype, fmt.channels, False, 1, 1)
        holder = aligned_buffer(fmt.size(32))
        fields = {"channels": fmt.channels, "depth": fmt.depth, "order": 0, "align": 32,
                  "width": 1, "height": 1, "roi": roi, "mask": None,
                  "data": holder.__array_interface__["data"][0], "width_step": fmt.step(32)}
        return holder, fields
    plain = Plain(data, fmt, output=output)
    return plain, plain.header_fields(roi, None)


class _Plan:
    """One resampling of a whole array, as the single call would make it."""

    def __init__(self, operation, shape, dtype, factor, method, roi, coi, size):
        if method not in METHODS:
            raise ValueError(f"method is one of {', '.join(METHODS)}, not {method!r}")
        self.operation = operation
        self.method = method
        self.code = METHODS[method]
        self.uses_zoom = operation == "zoom" or (operation == "resize" and method != "super")
        self.fmt = _format_of_shape(shape, dtype)
        self.rect = _rect(roi, self.fmt.width, self.fmt.height, "roi")
        self.coi = _coi(coi, self.fmt, "coi")
        region = _region_extent(self.rect, self.fmt)
        if region[0] < 1 or region[1] < 1:
            raise ValueError(f"roi {self.rect} lies outside the {self.fmt.width} x "
                             f"{self.fmt.height} image")
        fx, fy = _factors(factor, size, region)
        self.factors = (fx.numerator, fx.denominator, fy.numerator, fy.denominator)
        width = _scaled(region[0], fx, self.uses_zoom)
        height = _scaled(region[1], fy, self.uses_zoom)
        if width < 1 or height < 1:
            raise ValueError(f"the {region[0]} x {region[1]} region scaled by {fx} x {fy} "
                             f"gives a {width} x {height} image")
        channels = 1 if self.coi else self.fmt.channels
        self.out_fmt = Format(self.fmt.dtype, channels, False, width, height)
        self.out_shape = self.out_fmt.shape()

    @property
    def src_roi(self):
        if self.coi == 0 and self.rect is None:
            return None
        return (self.coi, *(self.rect or (0, 0, self.fmt.width, self.fmt.height)))

    def _call(self, src_fields, dst_fields, window, src_part, dst_part, measure):
        return _kro.run_window(self.operation, src_fields, dst_fields, *self.factors, self.code,
                               window, src_part, dst_part, measure)

    def source(self, window) -> Optional[Tuple[int, int, int, int]]:
        """The source rectangle (x, y, width, height) the window reads, None if it writes
        nothing."""
        src_hold, src_fields = _header_fields(self.fmt, self.src_roi, None)
        dst_hold, dst_fields = _header_fields(self.out_fmt, None, None)
        reports, found, rect = self._call(
            src_fields, dst_fields, window, (0, 0, self.fmt.width, self.fmt.height),
            (0, 0, self.out_fmt.width, self.out_fmt.height), True)
        raise_for(reports)
        return rect if found else None

    def window(self, piece: np.ndarray, rect, window) -> np.ndarray:
        """Computes the window from the source rectangle `rect` held in `piece`."""
        x0, y0, x1, y1 = window
        out_fmt = Format(self.fmt.dtype, self.out_fmt.channels, False, x1 - x0, y1 - y0)
        out = np.zeros(out_fmt.shape(), self.fmt.dtype)
        if rect is None:
            return out
        piece = np.asarray(piece)
        fmt = Format(self.fmt.dtype, self.fmt.channels, False, piece.shape[1], piece.shape[0])
        src_plain, src_fields = _header_fields(fmt, self.src_roi, piece)
        dst_plain, dst_fields = _header_fields(out_fmt, None, out, output=True)
        reports, _, _ = self._call(
            src_fields, dst_fields, window, (rect[0], rect[1], self.fmt.width, self.fmt.height),
            (x0, y0, self.out_fmt.width, self.out_fmt.height), False)
        raise_for(reports)
        dst_plain.finish()
        return out


def _window_task(plan: _Plan, rect, window, piece):
    return plan.window(piece, rect, window)


def _run(operation, array, factor, method, roi, coi, size, chunks):
    if not isinstance(array, da.Array):
        raise TypeError(f"kro.dask works on dask arrays, not {type(array).__name__} (use kro."
                        f"{operation} for NumPy arrays)")
    plan = _Plan(operation, array.shape, array.dtype, factor, method, roi, coi, size)
    if chunks is None:
        # About one source chunk a task: the source chunk size scaled by the factor.
        fx = plan.factors[0] / plan.factors[1]
        fy = plan.factors[2] / plan.factors[3]
        chunks = (max(1, round(array.chunksize[0] * fy)), max(1, round(array.chunksize[1] * fx)))
    if isinstance(chunks, (numbers.Integral, tuple)) and len(plan.out_shape) == 3:
        if isinstance(chunks, numbers.Integral):
            chunks = (chunks, chunks)
        if len(chunks) == 2:
            chunks = (*chunks, plan.out_shape[2])
    out_chunks = da.core.normalize_chunks(chunks, plan.out_shape, dtype=plan.fmt.dtype)
    if len(plan.out_shape) == 3 and len(out_chunks[2]) != 1:
        raise ValueError("output chunks hold all channels of a pixel")
    rows = []
    y0 = 0
    for ch in out_chunks[0]:
        row = []
        x0 = 0
        for cw in out_chunks[1]:
            window = (x0, y0, x0 + cw, y0 + ch)
            rect = plan.source(window)
            shape = (ch, cw) + plan.out_shape[2:]
            if rect is None:
                block = da.zeros(shape, dtype=plan.fmt.dtype)
            else:
                x, y, w, h = rect
                piece = array[y:y + h, x:x + w]
                task = dask.delayed(_window_task, pure=True)(plan, rect, window, piece)
                block = da.from_delayed(task, shape=shape, dtype=plan.fmt.dtype)
            row.append(block)
            x0 += cw
        rows.append(da.concatenate(row, axis=1))
        y0 += ch
    return da.concatenate(rows, axis=0)


_DOC = """

    array: a dask array, 2-D (H, W) or (H, W, C) with C = 1..4, of uint8, uint16 or float32.
    factor, method, roi, coi, size: as for the NumPy function.
    chunks: the output's chunks (anything dask.array accepts; a pixel's channels stay in one
        chunk); by default about one source chunk's worth of output a task.

    Returns a lazy dask array; computed, it equals the NumPy function on the whole array
    (materialised) byte for byte.
"""


def zoom(array, factor=None, method: str = "linear", *, roi=None, coi=None, size=None,
         chunks=None):
    """kro.zoom over a dask array, chunk by chunk."""
    return _run("zoom", array, factor, method, roi, coi, size, chunks)


def decimate(array, factor=None, method: str = "linear", *, roi=None, coi=None, size=None,
             chunks=None):
    """kro.decimate over a dask array, chunk by chunk."""
    return _run("decimate", array, factor, method, roi, coi, size, chunks)


def resize(array, factor=None, method: str = "linear", *, roi=None, coi=None, size=None,
           chunks=None):
    """kro.resize over a dask array, chunk by chunk."""
    return _run("resize", array, factor, method, roi, coi, size, chunks)


for _f in (zoom, decimate, resize):
    _f.__doc__ += _DOC


def _one(operation, kwargs, image):
    return _OPS[operation](np.asarray(image), **kwargs)


def map_images(images, factor=None, method: str = "linear", *, operation: str = "resize",
               npartitions: Optional[int] = None, **kwargs) -> db.Bag:
    """Resamples every image of a batch (a list or other sequence of arrays, or a dask.bag.Bag)
    with kro.zoom, kro.decimate or kro.resize (operation=), each image whole on one worker;
    returns a dask bag of the results in the batch's order. Further keyword arguments (roi,
    coi, size, planar, ...) go to the operation.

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
    return bag.map(functools.partial(_one, operation, kwargs))
