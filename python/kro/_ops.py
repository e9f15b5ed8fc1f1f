"""zoom, decimate and resize over NumPy arrays, packed 1-bit images and tiled images."""
from __future__ import annotations

import math
import numbers
from fractions import Fraction
from typing import Optional, Tuple

import numpy as np

from . import _kro
from ._bits import BitImage
from ._errors import named, raise_for
from ._layout import Format, Plain, format_of, in_place_align
from ._ratios import ratio
from ._tiles import TiledImage

METHODS = {"nearest": 0, "linear": 1, "cubic": 2, "super": 3, "lanczos": 4}
INT32_MAX = 2**31 - 1
# Without out= a result is refused as a likely slip (a size written where a factor goes, the
# cv2 habit) when it would have more than PIXELS_LIMIT pixels (4096 x 4096) and more than
# GROWTH_LIMIT times the pixels of the source region (16 times each side). Any size read as a
# factor pair, from 16 x 16 on, grows a region by more than 256 times; results below 16
# megapixels are made without a question (quick, and their shape shows the slip at once).
PIXELS_LIMIT = 2**24
GROWTH_LIMIT = 256
_LIBRARY = {"zoom": _kro.zoom, "decimate": _kro.decimate, "resize": _kro.resize}


def _factors(factor, fx, fy, size, region: Tuple[int, int]) -> Tuple[Fraction, Fraction]:
    """The two ratios (across, down) from a factor, from fx= and fy=, or from an output size."""
    given = [name for name, v in (("factor", factor), ("size", size)) if v is not None]
    if fx is not None or fy is not None:
        given.append("fx/fy")
    if len(given) != 1:
        raise TypeError("give one of factor, fx= and fy=, or size=(width, height)" +
                        (f", not {' and '.join(given)} together" if given else ""))
    if size is not None:
        if not isinstance(size, (tuple, list)) or len(size) != 2:
            raise TypeError("size is a (width, height) pair")
        ratios = []
        for n, extent, what in zip(size, region, ("width", "height")):
            if isinstance(n, bool) or not isinstance(n, numbers.Integral):
                raise TypeError(f"size {what} is an int")
            if n < 1:
                raise ValueError(f"size {what} is at least 1, not {n}")
            ratios.append(ratio(Fraction(int(n), extent)))
        return ratios[0], ratios[1]
    if factor is None:
        if fx is None or fy is None:
            raise TypeError("fx= and fy= go together (the factors across and down); for one "
                            "factor on both axes write factor=")
        return ratio(fx), ratio(fy)
    if isinstance(factor, (tuple, list)):
        if len(factor) != 2:
            raise TypeError("a factor pair is (across, down)")
        return ratio(factor[0]), ratio(factor[1])
    r = ratio(factor)
    return r, r


def _rect(roi, what: str):
    """A region (x, y, w, h); None is the whole image."""
    if roi is None:
        return None
    if not isinstance(roi, (tuple, list)) or len(roi) != 4 or not all(
            isinstance(v, numbers.Integral) and not isinstance(v, bool) for v in roi):
        raise TypeError(f"{what} is (x, y, width, height) of ints")
    if any(abs(int(v)) > INT32_MAX for v in roi):
        raise ValueError(f"{what} {tuple(roi)} does not fit 32 bits")
    return tuple(int(v) for v in roi)


def _inside(rect, fmt: "Format", what: str, image: str, clip: bool) -> None:
    """Refuses a region that reaches past its image, unless the caller asked for clipping."""
    if rect is None or clip:
        return
    x, y, w, h = rect
    if w < 1 or h < 1 or x < 0 or y < 0 or x + w > fmt.width or y + h > fmt.height:
        raise ValueError(
            f"{what} {rect} does not lie inside the {fmt.width} x {fmt.height} {image} "
            f"(0 <= x, x + width <= {fmt.width}, 0 <= y, y + height <= {fmt.height}); give a "
            f"region inside it, or clip=True to have the library cut it to the {image}")


def _coi(coi, what: str) -> int:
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


def _mask(mask, window, what: str, clip: bool):
    """A mask as a plain 1-bit image (a 2-D bool array or a BitImage), the part of it that
    covers the region (None: all of it) and that part's extent."""
    if mask is None:
        if window is not None:
            raise TypeError(f"{what}_roi needs {what}")
        return None, None, None
    if not isinstance(mask, BitImage):
        mask = np.asarray(mask)
        if mask.dtype != np.bool_ or mask.ndim != 2:
            raise TypeError(f"{what} is a 2-D bool array or a kro.BitImage")
        if mask.shape[0] < 1 or mask.shape[1] < 1:
            raise ValueError(f"{what} has no pixels")
    fmt = format_of(mask)
    rect = _rect(window, f"{what}_roi")
    _inside(rect, fmt, f"{what}_roi", what, clip)
    return Plain(mask, fmt), rect, _region_extent(rect, fmt)


def _covers(extent, region, what: str, of: str, clip: bool) -> None:
    """A mask smaller than its region cuts the region: refused unless clipping was asked for."""
    if not clip and (extent[0] < region[0] or extent[1] < region[1]):
        raise ValueError(f"{what} covers {extent[0]} x {extent[1]} pixels, less than the "
                         f"{region[0]} x {region[1]} {of}; give a mask (or {what}_roi) of that "
                         f"size, or clip=True to have the library cut the region to the mask")


def _roi(coi, rect, fmt):
    if coi == 0 and rect is None:
        return None
    return (coi, *(rect if rect is not None else (0, 0, fmt.width, fmt.height)))


def _library_image(image, fmt, output, coi, rect, mask, mask_rect):
    """The Plain copy or view (None for a tiled image) and the compiled core's image."""
    roi = _roi(coi, rect, fmt)
    mask_image = None if mask is None else mask.library_image(_roi(0, mask_rect, mask.format),
                                                              None)
    if isinstance(image, TiledImage):
        return None, image.library_image(roi, mask_image)
    plain = Plain(image, fmt, output=output)
    return plain, plain.library_image(roi, mask_image)


def _format(image, planar: bool) -> Format:
    if isinstance(image, TiledImage):
        if planar != image.format.planar and image.format.channels > 1:
            raise ValueError("planar= differs from the tiled image's own layout")
        return image.format
    return format_of(image, planar)


def _shape(image):
    return image.shape if isinstance(image, (np.ndarray, BitImage, TiledImage)) else None


class Geometry:
    """What a call makes of its arguments before any pixel is touched: the method, the source
    region and channel, the factors, and the result's format."""

    def __init__(self, operation: str, fmt: Format, factor, fx, fy, size, method: str, roi,
                 coi, clip: bool):
        if method not in METHODS:
            raise ValueError(f"method is one of {', '.join(METHODS)}, not {method!r}")
        self.operation = operation
        self.code = METHODS[method]
        self.uses_zoom = operation == "zoom" or (operation == "resize" and method != "super")
        self.lanczos = method == "lanczos"
        self.fmt = fmt
        self.rect = _rect(roi, "roi")
        _inside(self.rect, fmt, "roi", "image", clip)
        self.coi = _coi(coi, "coi")
        self.clip = clip
        self.by_size = size is not None
        self._factor_args = (factor, fx, fy, size)
        self.region = _region_extent(self.rect, fmt)

    def cut_by_mask(self, extent) -> None:
        """A source mask smaller than the region cuts it (with clipping)."""
        _covers(extent, self.region, "mask", "source region", self.clip)
        self.region = (min(self.region[0], extent[0]), min(self.region[1], extent[1]))

    def resolve(self) -> None:
        """The factors and the result's size, from the (possibly cut) region."""
        region = self.region
        if region[0] < 1 or region[1] < 1:
            raise ValueError(f"roi {self.rect} lies outside the {self.fmt.width} x "
                             f"{self.fmt.height} image")
        self.fx, self.fy = _factors(*self._factor_args, region)
        self.width = _scaled(region[0], self.fx, self.uses_zoom, self.lanczos)
        self.height = _scaled(region[1], self.fy, self.uses_zoom, self.lanczos)
        channels = 1 if self.coi else self.fmt.channels
        self.out_format = Format(self.fmt.dtype, channels, self.fmt.planar and channels > 1,
                                 self.width, self.height)

    @property
    def factors_valid(self) -> bool:
        return self.fx > 0 and self.fy > 0

    def check_size(self) -> None:
        """Before a result is allocated: refuses one implausibly larger than the source when
        factors asked for it, and one the library cannot hold."""
        pixels = self.width * self.height
        rw, rh = self.region
        if not self.by_size and pixels > PIXELS_LIMIT and pixels > GROWTH_LIMIT * rw * rh:
            factor = self._factor_args[0]
            shape = self.out_format.shape()
            itemsize = 1 if self.fmt.dtype is None else self.fmt.dtype.itemsize
            size = pixels * (shape[-1] if len(shape) == 3 else 1) * itemsize
            hint = "for a result of a given size write size=(width, height)"
            if isinstance(factor, (tuple, list)) and all(
                    isinstance(v, numbers.Integral) for v in factor):
                hint = (f"for a {factor[0]} x {factor[1]} result write "
                        f"size=({factor[0]}, {factor[1]})")
            raise ValueError(
                f"factors {self.fx} x {self.fy} would make a {self.width} x {self.height} "
                f"result ({size / 2**30:.1f} GiB) from the {rw} x {rh} source region; {hint}; "
                f"to make this result anyway pass out= an array of shape {shape}")
        if self.width < 1 or self.height < 1 or max(self.width, self.height) > INT32_MAX:
            raise ValueError(f"the {rw} x {rh} region scaled by {self.fx} x {self.fy} gives a "
                             f"{self.width} x {self.height} image")

    def check_out(self, out, out_fmt: Format, out_rect, out_coi) -> None:
        """Refuses an out= (or out_roi=) whose size is not the result's, unless clipping."""
        if self.clip or not self.factors_valid:
            return  # with clipping the library writes what fits; bad factors it refuses
        if out_rect is not None:
            w, h = out_rect[2], out_rect[3]
            if (w, h) != (self.width, self.height):
                raise ValueError(
                    f"out_roi {out_rect} is {w} x {h}, the result {self.width} x "
                    f"{self.height}: give out_roi=(x, y, {self.width}, {self.height}), or "
                    f"clip=True to have the library write what fits")
        else:
            channels_differ = out_coi is None and out_fmt.channels != self.out_format.channels
            if (out_fmt.width, out_fmt.height) != (self.width, self.height) or channels_differ:
                raise ValueError(
                    f"out has shape {_shape(out)}, the result {self.out_format.shape()}: pass "
                    f"an out of that shape (or out_roi=(x, y, {self.width}, {self.height}) "
                    f"within a larger one), or clip=True to have the library write what fits")


def _run(operation: str, src, factor, method: str, *, fx, fy, size, roi, coi, mask, out,
         out_roi, out_coi, out_mask, planar, mask_roi, out_mask_roi, clip):
    with named(operation):
        call = _prepare(operation, src, factor, method, fx, fy, size, roi, coi, mask, out,
                        out_roi, out_coi, out_mask, planar, mask_roi, out_mask_roi, clip)
    geometry, out, src_image, dst_image, dst_plain = call
    reports = _LIBRARY[operation](src_image, dst_image,
                                  (geometry.fx.numerator, geometry.fx.denominator),
                                  (geometry.fy.numerator, geometry.fy.denominator), geometry.code)
    raise_for(reports, operation)
    if dst_plain is not None:
        dst_plain.finish()
    return out


def _prepare(operation, src, factor, method, fx, fy, size, roi, coi, mask, out, out_roi,
             out_coi, out_mask, planar, mask_roi, out_mask_roi, clip):
    if not isinstance(clip, bool):
        raise TypeError("clip is True or False")
    fmt = _format(src, planar)
    geometry = Geometry(operation, fmt, factor, fx, fy, size, method, roi, coi, clip)
    if not geometry.uses_zoom and (mask is not None or out_mask is not None):
        raise ValueError("decimation does not use masks: mask and out_mask apply to zoom and "
                         "to resize with nearest, linear or cubic")
    src_mask, src_mask_rect, extent = _mask(mask, mask_roi, "mask", clip)
    if src_mask is not None:
        geometry.cut_by_mask(extent)
    geometry.resolve()

    made = None
    if out is None:
        if out_roi is not None or out_coi is not None:
            raise TypeError("out_roi and out_coi need out")
        geometry.check_size()
        out_fmt = geometry.out_format
        if isinstance(src, BitImage):
            out = BitImage.zeros(out_fmt.height, out_fmt.width)
        elif fmt.dtype is None:
            out = np.zeros((out_fmt.height, out_fmt.width), bool)
        else:
            out = np.zeros(out_fmt.shape(), fmt.dtype)
        made = out
    else:
        if isinstance(out, np.ndarray) and not out.flags.writeable:
            raise ValueError("out is read-only")
        out_fmt = _format(out, planar)
        if (out_fmt.dtype is None) != (fmt.dtype is None) or out_fmt.dtype != fmt.dtype:
            raise TypeError(f"out has {_kind(out_fmt)} pixels, src {_kind(fmt)}")
        a, b = _memory(out), _memory(src)
        if out is src or a is not None and b is not None and np.may_share_memory(a, b):
            raise ValueError("out must not overlap src")
    dst_rect = _rect(out_roi, "out_roi")
    _inside(dst_rect, out_fmt, "out_roi", "out image", clip)
    if made is None:
        geometry.check_out(out, out_fmt, dst_rect, out_coi)
    dst_coi = _coi(out_coi, "out_coi")
    dst_mask, dst_mask_rect, dst_extent = _mask(out_mask, out_mask_roi, "out_mask", clip)
    if dst_mask is not None:
        _covers(dst_extent, _region_extent(dst_rect, out_fmt), "out_mask", "output region",
                clip)

    _, src_image = _library_image(src, fmt, False, geometry.coi, geometry.rect, src_mask,
                                  src_mask_rect)
    dst_plain, dst_image = _library_image(out, out_fmt, True, dst_coi, dst_rect, dst_mask,
                                          dst_mask_rect)
    return geometry, out, src_image, dst_image, dst_plain


def _memory(image):
    """The array holding a plain image's pixels; None for a tiled image."""
    if isinstance(image, TiledImage):
        return None
    return image.data if isinstance(image, BitImage) else image


def _kind(fmt: Format) -> str:
    return "1-bit" if fmt.dtype is None else str(fmt.dtype)


def _scaled(extent: int, ratio: Fraction, uses_zoom: bool, lanczos: bool = False) -> int:
    """The output extent the library gives a region extent (see the operations' docstrings)."""
    if ratio <= 0:
        return 1  # the library refuses the factor; any output does to hear it say so
    if lanczos:  # floor(extent x factor) exactly; the zoom and resize give at least 1
        return max(1 if uses_zoom else 0, ratio.numerator * extent // ratio.denominator)
    if uses_zoom:
        scaled = extent / (ratio.denominator / ratio.numerator) + 0.0000001
        return max(1, math.floor(scaled))
    return ratio.numerator * extent // ratio.denominator


_COMMON = """    src: a uint8, uint16 or float32 array, 2-D (H, W) or 3-D (H, W, C) with C = 1..4 channels
        in pixel order ((C, H, W) with planar=True); a 2-D bool array or a kro.BitImage for a
        1-bit image; or a kro.TiledImage.
    factor: the size change, output over input: an int, a float, a fractions.Fraction, a
        string ("5/2", "0.5"), or an (across, down) pair of these. fx= and fy= give the two
        factors instead. A float is taken as the nearest fraction with a denominator up to
        65536 (kro.ratio shows which: 0.5 is 1/2, 0.3 is 3/10). Or size=(width, height) asks
        for an output of that size: the factors are then width / region width and height /
        region height, whose output has exactly that size.
    method: "nearest", "linear", "cubic", "super" (super-sampling, reduction only) or "lanczos"
        (Lanczos, a = 3).
    roi: (x, y, width, height), the source region, inside the image; coi: the one source
        channel (0-based) to process.
    out: an array (or BitImage, or TiledImage) of the result's shape and src's dtype to write
        into (or larger, with out_roi=(x, y, width, height) of the result's size inside it);
        pixels outside the written region, or whose mask bit is 0, keep their values. out_coi
        chooses its channel. Without out a zeroed array of the result's size is made.
    mask, out_mask (zoom, and resize but for "super"): 2-D bool arrays or BitImages aligned
        with the source region and the output region: pixel (x, y) of the region is governed
        by mask[y, x]. A source mask is zoomed along with the image; the output is written
        only where both are set. mask_roi and out_mask_roi, (x, y, width, height), choose the
        part of a mask that covers the region.
    clip: False (the default) refuses a region that reaches past its image, an out (or
        out_roi) whose size is not the result's, and a mask smaller than its region; True
        hands them to the library, which cuts regions to their images and writes only what
        fits in out, as its C interface does.

    Returns out (or the new array). Library failures raise kro.KroError; bad argument types
    raise TypeError and bad shapes ValueError before the library is called, each message
    starting with the operation's name. Without out, factors that would make a result of
    more than 4096 x 4096 pixels and more than 256 times the source region's pixels raise
    ValueError (a size given as a factor, e.g. resize(img, (320, 240)) for size=(320, 240)).

    Positions are corner-aligned: output pixel 0 and the last output pixel lie on the first and
    the last source pixel (a centre-aligned resampler gives other values at the same size).
    "lanczos" is the exception: it maps pixel centres to pixel centres, widens its kernel with
    the factor when reducing, and gives floor(W * factor) columns (at least 1 in zoom and
    resize), as the resamplers people compare it with do.
"""


def zoom(src, factor=None, method: str = "linear", *, fx=None, fy=None, size=None, roi=None,
         coi=None, mask=None, out=None, out_roi=None, out_coi=None, out_mask=None,
         planar: bool = False, mask_roi=None, out_mask_roi=None, clip: bool = False):
    """Enlarges an image (factors of at least 1 across and down) with "nearest", "linear",
    "cubic" or "lanczos" interpolation. A region W wide gives floor(W / (1 / factor) + 0.0000001) columns
    (in double precision, at least 1); rows likewise.

    Example::

        >>> kro.zoom(np.arange(12, dtype=np.uint8).reshape(3, 4), 2).shape
        (6, 8)
    """
    return _run("zoom", src, factor, method, fx=fx, fy=fy, size=size, roi=roi, coi=coi,
                mask=mask, out=out, out_roi=out_roi, out_coi=out_coi, out_mask=out_mask,
                planar=planar, mask_roi=mask_roi, out_mask_roi=out_mask_roi, clip=clip)


def decimate(src, factor=None, method: str = "linear", *, fx=None, fy=None, size=None,
             roi=None, coi=None, mask=None, out=None, out_roi=None, out_coi=None,
             out_mask=None, planar: bool = False, mask_roi=None, out_mask_roi=None,
             clip: bool = False):
    """Reduces an image (factors of at most 1) with "nearest", "linear", "cubic", "super"
    (area averaging) or "lanczos". The output is floor(W * factor) wide for a region W wide, likewise high.
    Masks are not used by decimation.

    Example::

        >>> kro.decimate(np.arange(16, dtype=np.uint8).reshape(4, 4), 0.5, "super")
        array([[ 3,  5],
               [11, 13]], dtype=uint8)
    """
    return _run("decimate", src, factor, method, fx=fx, fy=fy, size=size, roi=roi, coi=coi,
                mask=mask, out=out, out_roi=out_roi, out_coi=out_coi, out_mask=out_mask,
                planar=planar, mask_roi=mask_roi, out_mask_roi=out_mask_roi, clip=clip)


def resize(src, factor=None, method: str = "linear", *, fx=None, fy=None, size=None, roi=None,
           coi=None, mask=None, out=None, out_roi=None, out_coi=None, out_mask=None,
           planar: bool = False, mask_roi=None, out_mask_roi=None, clip: bool = False):
    """Changes the size in either direction, each axis on its own: "nearest", "linear",
    "cubic" and "lanczos" go through the zoom (output size as for zoom), "super" reduces through decimation
    (output size as for decimate).

    Example::

        >>> kro.resize(np.zeros((10, 10), np.float32), size=(15, 4)).shape
        (4, 15)
    """
    return _run("resize", src, factor, method, fx=fx, fy=fy, size=size, roi=roi, coi=coi,
                mask=mask, out=out, out_roi=out_roi, out_coi=out_coi, out_mask=out_mask,
                planar=planar, mask_roi=mask_roi, out_mask_roi=out_mask_roi, clip=clip)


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
