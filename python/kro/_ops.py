"""zoom, decimate and resize over NumPy arrays, packed 1-bit images and tiled images."""
from __future__ import annotations

import math
import numbers
from fractions import Fraction
from typing import Optional, Tuple

import numpy as np

from . import _kro
from ._bits import BitImage
from ._errors import raise_for
from ._layout import Format, Plain, format_of, in_place_align
from ._tiles import TiledImage

METHODS = {"nearest": 0, "linear": 1, "cubic": 2, "super": 3}
INT32_MAX = 2**31 - 1


def _ratio(value, what: str) -> Fraction:
    if isinstance(value, bool) or not isinstance(value, (numbers.Integral, Fraction, str)):
        raise TypeError(f"{what} is an int, a fractions.Fraction or a string such as '5/2', "
                        f"not {type(value).__name__}")
    ratio = Fraction(value)
    if max(abs(ratio.numerator), ratio.denominator) > INT32_MAX:
        raise ValueError(f"{what} {ratio} does not fit the library's 32-bit factors")
    return ratio


def _factors(factor, size, region: Tuple[int, int]) -> Tuple[Fraction, Fraction]:
    """The two ratios (across, down) from a factor or from an output size."""
    if (factor is None) == (size is None):
        raise TypeError("give either factor or size")
    if size is not None:
        if not isinstance(size, (tuple, list)) or len(size) != 2:
            raise TypeError("size is a (width, height) pair")
        ratios = []
        for n, extent, what in zip(size, region, ("width", "height")):
            if isinstance(n, bool) or not isinstance(n, numbers.Integral):
                raise TypeError(f"size {what} is an int")
            if n < 1:
                raise ValueError(f"size {what} is at least 1, not {n}")
            ratios.append(_ratio(Fraction(int(n), extent), f"size {what} ratio"))
        return ratios[0], ratios[1]
    if isinstance(factor, (tuple, list)):
        if len(factor) != 2:
            raise TypeError("a factor pair is (across, down)")
        return _ratio(factor[0], "factor across"), _ratio(factor[1], "factor down")
    r = _ratio(factor, "factor")
    return r, r


def _rect(roi, width: int, height: int, what: str):
    """A region (x, y, w, h); None is the whole image."""
    if roi is None:
        return None
    if not isinstance(roi, (tuple, list)) or len(roi) != 4 or not all(
            isinstance(v, numbers.Integral) and not isinstance(v, bool) for v in roi):
        raise TypeError(f"{what} is (x, y, width, height) of ints")
    if any(abs(int(v)) > INT32_MAX for v in roi):
        raise ValueError(f"{what} {tuple(roi)} does not fit 32 bits")
    return tuple(int(v) for v in roi)


def _coi(coi, fmt: Format, what: str) -> int:
    """Library channel of interest: 0 for all channels, else the 0-based index plus one."""
    if coi is None:
        return 0
    if isinstance(coi, bool) or not isinstance(coi, numbers.Integral):
        raise TypeError(f"{what} is a channel index (int)")
    if abs(int(coi)) >= INT32_MAX:
        raise ValueError(f"{what} {coi} does not fit 32 bits")
    return int(coi) + 1


def _region_extent(rect, fmt: Format) -> Tuple[int, int]:
    """The part of the image the region covers (the library clips regions to the image)."""
    if rect is None:
        return fmt.width, fmt.height
    x, y, w, h = rect
    return min(w, fmt.width - x), min(h, fmt.height - y)


def _mask(mask, window, what: str):
    """A mask as a plain 1-bit image (a 2-D bool array or a BitImage) and the part of it that
    covers the region (None: all of it)."""
    if mask is None:
        if window is not None:
            raise TypeError(f"{what}_roi needs {what}")
        return None, None
    if not isinstance(mask, BitImage):
        mask = np.asarray(mask)
        if mask.dtype != np.bool_ or mask.ndim != 2:
            raise TypeError(f"{what} is a 2-D bool array or a kro.BitImage")
        if mask.shape[0] < 1 or mask.shape[1] < 1:
            raise ValueError(f"{what} has no pixels")
    fmt = format_of(mask)
    return Plain(mask, fmt), _rect(window, fmt.width, fmt.height, f"{what}_roi")


def _roi(coi, rect, fmt):
    if coi == 0 and rect is None:
        return None
    return (coi, *(rect if rect is not None else (0, 0, fmt.width, fmt.height)))


def _image_fields(image, fmt, output, coi, rect, mask, mask_rect):
    roi = _roi(coi, rect, fmt)
    mask_fields = None if mask is None else mask.header_fields(_roi(0, mask_rect, mask.format), None)
    if isinstance(image, TiledImage):
        return None, image.header_fields(roi, mask_fields)
    plain = Plain(image, fmt, output=output)
    return plain, plain.header_fields(roi, mask_fields)


def _format(image, planar: bool) -> Format:
    if isinstance(image, TiledImage):
        if planar != image.format.planar and image.format.channels > 1:
            raise ValueError("planar= differs from the tiled image's own layout")
        return image.format
    return format_of(image, planar)


def _run(operation: str, src, factor, method: str, *, roi, coi, mask, out, out_roi, out_coi,
         out_mask, size, planar, mask_roi=None, out_mask_roi=None):
    if method not in METHODS:
        raise ValueError(f"method is one of {', '.join(METHODS)}, not {method!r}")
    code = METHODS[method]
    uses_zoom = operation == "zoom" or (operation == "resize" and method != "super")
    if not uses_zoom and (mask is not None or out_mask is not None):
        raise ValueError("decimation does not use masks: mask and out_mask apply to zoom and "
                         "to resize with nearest, linear or cubic")
    fmt = _format(src, planar)
    rect = _rect(roi, fmt.width, fmt.height, "roi")
    src_coi = _coi(coi, fmt, "coi")
    src_mask, src_mask_rect = _mask(mask, mask_roi, "mask")
    region = _region_extent(rect, fmt)
    if src_mask is not None and uses_zoom:
        # A source mask is aligned with the region; a smaller mask cuts the region.
        mw, mh = _region_extent(src_mask_rect, src_mask.format)
        region = (min(region[0], mw), min(region[1], mh))
    if region[0] < 1 or region[1] < 1:
        raise ValueError(f"roi {rect} lies outside the {fmt.width} x {fmt.height} image")
    fx, fy = _factors(factor, size, region)

    if out is None:
        if out_roi is not None or out_coi is not None:
            raise TypeError("out_roi and out_coi need out")
        width = _scaled(region[0], fx, uses_zoom)
        height = _scaled(region[1], fy, uses_zoom)
        if width < 1 or height < 1 or max(width, height) > INT32_MAX:
            raise ValueError(f"the {region[0]} x {region[1]} region scaled by {fx} x {fy} gives "
                             f"a {width} x {height} image")
        channels = 1 if src_coi else fmt.channels
        out_fmt = Format(fmt.dtype, channels, fmt.planar and channels > 1, width, height)
        if isinstance(src, BitImage):
            out = BitImage.zeros(height, width)
        elif fmt.dtype is None:
            out = np.zeros((height, width), bool)
        else:
            out = np.zeros(out_fmt.shape(), fmt.dtype)
    else:
        if isinstance(out, np.ndarray) and not out.flags.writeable:
            raise ValueError("out is read-only")
        out_fmt = _format(out, planar)
        if (out_fmt.dtype is None) != (fmt.dtype is None) or out_fmt.dtype != fmt.dtype:
            raise TypeError(f"out has {_kind(out_fmt)} pixels, src {_kind(fmt)}")
        a, b = _memory(out), _memory(src)
        if out is src or a is not None and b is not None and np.may_share_memory(a, b):
            raise ValueError("out must not overlap src")
    dst_rect = _rect(out_roi, out_fmt.width, out_fmt.height, "out_roi")
    dst_coi = _coi(out_coi, out_fmt, "out_coi")
    dst_mask, dst_mask_rect = _mask(out_mask, out_mask_roi, "out_mask")

    src_plain, src_fields = _image_fields(src, fmt, False, src_coi, rect, src_mask, src_mask_rect)
    dst_plain, dst_fields = _image_fields(out, out_fmt, True, dst_coi, dst_rect, dst_mask,
                                        dst_mask_rect)
    reports = _kro.run(operation, src_fields, dst_fields, fx.numerator, fx.denominator,
                       fy.numerator, fy.denominator, code)
    raise_for(reports)
    if dst_plain is not None:
        dst_plain.finish()
    return out


def _memory(image):
    """The array holding a plain image's pixels; None for a tiled image."""
    if isinstance(image, TiledImage):
        return None
    return image.data if isinstance(image, BitImage) else image


def _kind(fmt: Format) -> str:
    return "1-bit" if fmt.dtype is None else str(fmt.dtype)


def _scaled(extent: int, ratio: Fraction, uses_zoom: bool) -> int:
    """The output extent the library gives a region extent (see the operations' docstrings)."""
    if ratio <= 0:
        return 1  # the library refuses the factor; any output does to hear it say so
    if uses_zoom:
        scaled = extent / (ratio.denominator / ratio.numerator) + 0.0000001
        return max(1, math.floor(scaled))
    return ratio.numerator * extent // ratio.denominator


_COMMON = """    src: a uint8, uint16 or float32 array, 2-D (H, W) or 3-D (H, W, C) with C = 1..4 channels
        in pixel order ((C, H, W) with planar=True); a 2-D bool array or a kro.BitImage for a
        1-bit image; or a kro.TiledImage.
    factor: the size change, output over input: an int, a fractions.Fraction (or a string
        "5/2"), or an (across, down) pair of either. Instead of a factor, size=(width, height)
        asks for an output of that size: the binding passes the ratio width / region width
        (and height / region height), whose output has exactly that size.
    method: "nearest", "linear", "cubic" or "super" (super-sampling, reduction only).
    roi: (x, y, width, height), the source region (clipped to the image); coi: the one source
        channel (0-based) to process.
    out: an array (or BitImage, or TiledImage) to write into, of src's dtype; pixels outside
        the written region, or whose mask bit is 0, keep their values. out_roi and out_coi
        choose its region and channel. Without out a zeroed array of the output size is made.
    mask, out_mask (zoom, and resize but for "super"): 2-D bool arrays or BitImages aligned with the source region and
        the output region: pixel (x, y) of the region is governed by mask[y, x]. A source mask
        is zoomed along with the image; the output is written only where both are set.
        mask_roi and out_mask_roi, (x, y, width, height), choose the part of a mask that
        covers the region.

    Returns out (or the new array). Library failures raise kro.KroError; bad argument types
    raise TypeError and bad shapes ValueError before the library is called.

    Positions are corner-aligned: output pixel 0 and the last output pixel lie on the first and
    the last source pixel (a centre-aligned resampler gives other values at the same size).
"""


def zoom(src, factor=None, method: str = "linear", *, roi=None, coi=None, mask=None, out=None,
         out_roi=None, out_coi=None, out_mask=None, size=None, planar: bool = False,
         mask_roi=None, out_mask_roi=None):
    """Enlarges an image (factors of at least 1 across and down) with "nearest", "linear" or
    "cubic" interpolation. A region W wide gives floor(W / (1 / factor) + 0.0000001) columns
    (in double precision, at least 1); rows likewise.

    Example::

        >>> kro.zoom(np.arange(12, dtype=np.uint8).reshape(3, 4), 2).shape
        (6, 8)
    """
    return _run("zoom", src, factor, method, roi=roi, coi=coi, mask=mask, out=out,
                out_roi=out_roi, out_coi=out_coi, out_mask=out_mask, size=size, planar=planar,
                mask_roi=mask_roi, out_mask_roi=out_mask_roi)


def decimate(src, factor=None, method: str = "linear", *, roi=None, coi=None, mask=None,
             out=None, out_roi=None, out_coi=None, out_mask=None, size=None,
             planar: bool = False, mask_roi=None, out_mask_roi=None):
    """Reduces an image (factors of at most 1) with "nearest", "linear", "cubic" or "super"
    (area averaging). The output is floor(W * factor) wide for a region W wide, likewise high.
    Masks are not used by decimation.

    Example::

        >>> kro.decimate(np.arange(16, dtype=np.uint8).reshape(4, 4), Fraction(1, 2),
        ...              "super")
        array([[ 3,  5],
               [11, 13]], dtype=uint8)
    """
    return _run("decimate", src, factor, method, roi=roi, coi=coi, mask=mask, out=out,
                out_roi=out_roi, out_coi=out_coi, out_mask=out_mask, size=size, planar=planar,
                mask_roi=mask_roi, out_mask_roi=out_mask_roi)


def resize(src, factor=None, method: str = "linear", *, roi=None, coi=None, mask=None, out=None,
           out_roi=None, out_coi=None, out_mask=None, size=None, planar: bool = False,
         mask_roi=None, out_mask_roi=None):
    """Changes the size in either direction, each axis on its own: "nearest", "linear" and
    "cubic" go through the zoom (output size as for zoom), "super" reduces through decimation
    (output size as for decimate).

    Example::

        >>> kro.resize(np.zeros((10, 10), np.float32), size=(15, 4)).shape
        (4, 15)
    """
    return _run("resize", src, factor, method, roi=roi, coi=coi, mask=mask, out=out,
                out_roi=out_roi, out_coi=out_coi, out_mask=out_mask, size=size, planar=planar,
                mask_roi=mask_roi, out_mask_roi=out_mask_roi)


for _f in (zoom, decimate, resize):
    _f.__doc__ = _f.__doc__.replace("\n    Example::", "\n" + _COMMON + "\n    Example::", 1)


def image_layout(image, planar: bool = False) -> dict:
    """How the library would see an array: {"in_place": bool, "align": int or None}. In place
    means the library reads and writes the array's own memory (its rows meet the library's
    alignment); otherwise one aligned copy is made per call.

    Example::

        >>> kro.image_layout(np.zeros((3, 4), np.uint8))["in_place"]
        True
    """
    fmt = format_of(image, planar)
    align = in_place_align(image, fmt)
    return {"in_place": align is not None, "align": align}
