"""A resampling of a whole image computed window by window, from just the source rectangle each
window reads: the pieces of a chunked or distributed resampling."""
from __future__ import annotations

from typing import Optional, Tuple

import numpy as np

from . import _kro
from ._errors import named, raise_for
from ._layout import COPY_ALIGN, DEPTHS, Format, Plain, _extent, aligned_buffer, typed_view
from ._ops import Geometry, _roi

_WINDOWS = {name: (getattr(_kro, name + "_window"), getattr(_kro, name + "_window_source"))
            for name in ("zoom", "decimate", "resize")}


class Plan:
    """The call ``kro.<operation>(image, ...)`` on an image of ``shape`` and ``dtype`` ((H, W)
    or (H, W, C), uint8, uint16 or float32), made window by window. ``shape`` and ``dtype``
    (attributes) are the result's; ``fx`` and ``fy`` the factors used.

    ``source(window)`` gives the rectangle (x, y, width, height) of the source that the
    result's window (x0, y0, x1, y1) reads (interpolation margins included), or None when the
    window writes nothing; ``window(piece, rect, window)`` computes the window from ``piece``,
    the source's pixels in that rectangle. Windows that cover the result give the single
    call's bytes, however they cut it.

    Example::

        >>> image = np.arange(64, dtype=np.uint8).reshape(8, 8)
        >>> plan = kro.Plan("zoom", image.shape, image.dtype, 2, "nearest")
        >>> rect = plan.source((4, 4, 8, 8))
        >>> x, y, w, h = rect
        >>> part = plan.window(image[y:y + h, x:x + w], rect, (4, 4, 8, 8))
        >>> np.array_equal(part, kro.zoom(image, 2, "nearest")[4:8, 4:8])
        True
    """

    def __init__(self, operation: str, shape, dtype, factor=None, method: str = "linear", *,
                 fx=None, fy=None, size=None, roi=None, coi=None, clip: bool = False):
        with named(operation):
            if operation not in _WINDOWS:
                raise ValueError(f"operation is zoom, decimate or resize, not {operation!r}")
            dtype = np.dtype(dtype)
            if dtype not in DEPTHS:
                raise TypeError(f"windows work on uint8, uint16 and float32 images, not {dtype}")
            h, w, c = _extent(tuple(shape), False, "2-D or (H, W, C) arrays")
            self.format = Format(dtype, c, False, w, h)
            self.geometry = Geometry(operation, self.format, factor, fx, fy, size, method, roi,
                                     coi, clip)
            self.geometry.resolve()
            self.geometry.check_size()
        g = self.geometry
        self.operation = operation
        self.fx, self.fy = g.fx, g.fy
        self.out_format = Format(dtype, g.out_format.channels, False, g.width, g.height)
        self.shape = self.out_format.shape()
        self.dtype = dtype

    def _src_roi(self):
        return _roi(self.geometry.coi, self.geometry.rect, self.format)

    def _call(self, function, src, dst, window, src_part, dst_part):
        g = self.geometry
        return function(src, dst, (g.fx.numerator, g.fx.denominator),
                        (g.fy.numerator, g.fy.denominator), g.code, tuple(window), src_part,
                        dst_part)

    def _placeholder(self, fmt: Format, roi):
        """A one-pixel image standing for a whole one (its part gives the whole size)."""
        one = Format(fmt.dtype, fmt.channels, False, 1, 1)
        buffer = aligned_buffer(one.size(COPY_ALIGN))
        view = typed_view(buffer, one, one.step(COPY_ALIGN))
        return _kro.Image.plain(view, False, None, False, roi, None)

    def source(self, window) -> Optional[Tuple[int, int, int, int]]:
        """The source rectangle (x, y, width, height) the window reads, None if it writes
        nothing."""
        src = self._placeholder(self.format, self._src_roi())
        dst = self._placeholder(self.out_format, None)
        reports, rect = self._call(_WINDOWS[self.operation][1], src, dst, window,
                                   (0, 0, self.format.width, self.format.height),
                                   (0, 0, self.out_format.width, self.out_format.height))
        raise_for(reports, self.operation)
        return rect

    def window(self, piece, rect, window) -> np.ndarray:
        """The result's window (x0, y0, x1, y1), computed from the source rectangle `rect`
        (as source() gave it) held in `piece`."""
        x0, y0, x1, y1 = window
        out_fmt = Format(self.dtype, self.out_format.channels, False, x1 - x0, y1 - y0)
        out = np.zeros(out_fmt.shape(), self.dtype)
        if rect is None:
            return out
        piece = np.asarray(piece)
        fmt = Format(self.dtype, self.format.channels, False, piece.shape[1], piece.shape[0])
        src = Plain(piece, fmt)
        dst = Plain(out, out_fmt, output=True)
        reports = self._call(_WINDOWS[self.operation][0], src.library_image(self._src_roi(), None),
                             dst.library_image(None, None), window,
                             (rect[0], rect[1], self.format.width, self.format.height),
                             (x0, y0, self.out_format.width, self.out_format.height))
        raise_for(reports, self.operation)
        dst.finish()
        return out
