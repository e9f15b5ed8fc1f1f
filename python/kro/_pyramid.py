"""kro.pyramid: the levels of an image pyramid of a NumPy array, each level the kro.decimate
call that defines it."""
from __future__ import annotations

import numbers
import sys
from fractions import Fraction
from typing import List, Tuple


def _pair(factor, what: str) -> Tuple[Fraction, Fraction]:
    """A factor as kro.decimate takes it, as its two ratios (across, down)."""
    if isinstance(factor, (tuple, list)):
        if len(factor) != 2:
            raise TypeError(f"{what}: a factor pair is (across, down)")
        parts = factor
    else:
        parts = (factor, factor)
    ratios = []
    for value in parts:
        if isinstance(value, bool) or not isinstance(value, (numbers.Integral, Fraction, str)):
            raise TypeError(f"{what} is an int, a fractions.Fraction or a string such as "
                            f"'1/2', not {type(value).__name__}")
        ratios.append(Fraction(value))
    return ratios[0], ratios[1]


def _size(level, planar: bool) -> Tuple[int, int]:
    shape = getattr(level, "shape", None)
    if shape is None or len(shape) < 2:
        raise TypeError("pyramid takes a NumPy array of 2 or 3 dimensions")
    return (shape[2], shape[1]) if planar and len(shape) == 3 else (shape[1], shape[0])


def pyramid(image, factors=None, method: str = "super", *, factor=Fraction(1, 2),
            min_size: int = 256, from_base: bool = False, planar: bool = False) -> List:
    """The levels of a pyramid of `image` (an array or kro.TiledImage as kro.decimate takes
    it, or a dask array), smallest last; the base itself is not among them.

    factors: one factor per level, each as kro.decimate takes it (a Fraction such as
        Fraction(1, 2), a string "1/3", or an (across, down) pair), of the level against the
        level above it. Without factors, `factor` (1/2 by default) is repeated down to the
        first level that fits in min_size x min_size pixels (none when the image already fits).
    method: "nearest", "linear", "cubic" or "super" (the default, area averaging).
    from_base: False (the usual way): level k is kro.decimate of level k - 1 by its factor.
        True: level k is kro.decimate of the image by the product of the factors of levels 1
        to k, exact against the image and slower.

    Every level is the array of that kro.decimate call: the bytes kroPyramidBuild writes for
    the level. A level's size is floor(width * factor) of its source; a level that would have
    no pixel is refused as kro.decimate refuses it. Of a tiled image, the levels are arrays
    (the first read from the tiles); of a dask array, lazy dask arrays made by
    kro.dask.pyramid, which computed are these same bytes.

    Example::

        >>> levels = kro.pyramid(np.zeros((700, 1000), np.uint8), min_size=128)
        >>> [level.shape for level in levels]
        [(350, 500), (175, 250), (87, 125)]
        >>> [level.shape for level in kro.pyramid(np.zeros((10, 7), np.uint8), ["2/3", "2/3"],
        ...                                       from_base=True)]
        [(6, 4), (4, 3)]
    """
    dask_array = sys.modules.get("dask.array")
    if dask_array is not None and isinstance(image, dask_array.Array):
        if planar:
            raise ValueError("kro.dask works on (H, W) and (H, W, C) arrays, not planar ones")
        from . import dask as kro_dask
        return kro_dask.pyramid(image, factors, method, factor=factor, min_size=min_size,
                                from_base=from_base)
    from . import decimate  # the public call, resolved once the package is complete

    return build_levels(image, factors, method, factor, min_size, from_base, planar, decimate)


def build_levels(image, factors, method, factor, min_size, from_base, planar, decimate) -> List:
    """The levels of kro.pyramid, each decimate(source, (fx, fy), method, planar=planar)."""
    if factors is None:
        if isinstance(min_size, bool) or not isinstance(min_size, numbers.Integral):
            raise TypeError("min_size is an int")
        if min_size < 1:
            raise ValueError(f"min_size is at least 1, not {min_size}")
        step = _pair(factor, "factor")
        if not (step[0] < 1 or step[1] < 1):
            raise ValueError("a repeated factor must reduce at least one axis")
        steps = None
    else:
        if not isinstance(factors, (list, tuple)):
            raise TypeError("factors is a list of per-level factors")
        steps = [_pair(f, f"factors[{k}]") for k, f in enumerate(factors)]

    levels: List = []
    total = (Fraction(1), Fraction(1))
    current = image
    k = 0
    while True:
        if steps is None:
            width, height = _size(current, planar)
            if width <= min_size and height <= min_size:
                break
            f = step
        elif k < len(steps):
            f = steps[k]
        else:
            break
        total = (total[0] * f[0], total[1] * f[1])
        source, ratios = (image, total) if from_base else (current, f)
        current = decimate(source, ratios, method, planar=planar)
        if steps is None and _size(current, planar) == _size(levels[-1] if levels else image,
                                                               planar):
            raise ValueError("the repeated factor no longer reduces the level")
        levels.append(current)
        k += 1
    return levels
