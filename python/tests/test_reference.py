"""Small cases against values worked out by hand or by a plain re-calculation of the defined
arithmetic in this file (positions accumulated in double precision, single-precision weights,
truncation), independent of the package and of the C library."""
from fractions import Fraction

import numpy as np
import pytest

import kro

NUDGE = 0.0000001


def positions(count, start, step):
    """Source positions of count output pixels, accumulated by repeated addition."""
    out, p = [], start
    for _ in range(count):
        out.append(p)
        p += step
    return out


def zoom_axis(extent, factor):
    """Output extent and step of the corner-aligned mapping along one axis."""
    scale = factor.denominator / factor.numerator
    wd = factor.numerator * (extent / factor.denominator)
    step = 1.0 if scale == 1.0 else (0.0 if wd <= 1.0 else (extent - 1) / (wd - 1))
    return max(1, int(extent / scale + NUDGE)), step


def nearest_zoom(src, fx, fy):
    """Nearest-neighbour zoom of a whole image: index tables from positions + 0.5."""
    h, w = src.shape[:2]
    ow, sx = zoom_axis(w, fx)
    oh, sy = zoom_axis(h, fy)
    cols = [int(p + NUDGE) for p in positions(ow, 0.5, sx)]
    rows = [int(p + NUDGE) for p in positions(oh, 0.5, sy)]
    return src[np.ix_(rows, cols)]


def linear_taps(count, step, last):
    taps = []
    for p in positions(count, 0.0, step):
        r = int(p + NUDGE)
        if r == last:
            taps.append((r - 1, np.float32(1.0)))
        else:
            taps.append((r, np.float32(p - r)))
    return taps


def linear_zoom(image, fx, fy, roi=None):
    """Linear zoom of a gray image's region: rows interpolated along x into single-precision
    buffers, then blended along y; integer results + 0.0000001, truncated."""
    x0, y0, w, h = roi or (0, 0, image.shape[1], image.shape[0])
    ow, sx = zoom_axis(w, fx)
    oh, sy = zoom_axis(h, fy)
    cols = linear_taps(ow, sx, image.shape[1] - x0 - 1)
    rows = linear_taps(oh, sy, image.shape[0] - y0 - 1)
    integer = image.dtype != np.float32

    def row_pass(y):
        line = image[y0 + y].astype(np.float64)
        out = []
        for c, t in cols:
            a, b = line[x0 + c], line[x0 + c + 1]
            out.append(np.float32(a + t * (b - a)) if integer else np.float32(a + (b - a) * t))
        return out

    result = np.zeros((oh, ow), image.dtype)
    for i, (r, t) in enumerate(rows):
        upper, lower = row_pass(r), row_pass(r + 1)
        wgt = 1.0 - float(t)  # 1 - t of the single-precision weight, in double
        for j in range(ow):
            v = float(upper[j]) * float(wgt) + float(lower[j]) * float(t)
            result[i, j] = int(v + NUDGE) if integer else np.float32(v)
    return result


rng = np.random.default_rng(16)
README_SOURCE = np.array([[0, 0, 0, 0, 0], [0, 10, 70, 0, 0], [0, 40, 100, 0, 0],
                          [0, 0, 0, 0, 0]], np.uint8)


@pytest.mark.parametrize("src, call, expected", [
    # Worked by hand: positions 0.5, 0.9, 1.3, 1.7, 2.1, 2.5 take columns 0, 0, 1, 1, 2, 2.
    (np.array([[10, 20, 30]], np.uint8), dict(factor=(2, 1), method="nearest"),
     np.array([[10, 10, 20, 20, 30, 30]], np.uint8)),
    # The README's C example: the 2 x 2 region at (1, 1) zoomed by 2, linearly.
    (README_SOURCE, dict(factor=2, roi=(1, 1, 2, 2)),
     np.array([[10, 30, 50, 70], [20, 40, 60, 80], [30, 50, 70, 90], [40, 60, 80, 100]],
              np.uint8)),
    # 2/3 starts at phase 0.5: positions 0.5, 2.0, 3.5, 5.0, 6.5, 8.0 take columns 0, 2, 3, 5, 6, 8.
    (np.arange(9, dtype=np.uint8)[None, :] * 10,
     dict(factor=(Fraction(2, 3), 1), method="nearest", op="decimate"),
     np.array([[0, 20, 30, 50, 60, 80]], np.uint8)),
    # Area means of 2 x 2 blocks, + 0.5 and truncated: (0+1+4+5)/4 = 2.5 -> 3, ...
    (np.arange(16, dtype=np.uint8).reshape(4, 4), dict(factor=Fraction(1, 2), method="super",
                                                       op="decimate"),
     np.array([[3, 5], [11, 13]], np.uint8)),
    # 32F blends add nothing: 1.5 and 2.5 halfway give 2.0.
    (np.array([[1.5, 1.5], [2.5, 2.5]], np.float32), dict(factor=(1, Fraction(3, 2)), op="zoom"),
     np.array([[1.5, 1.5], [2.0, 2.0], [2.5, 2.5]], np.float32)),
])
def test_worked_cases(src, call, expected):
    call = dict(call)
    op = getattr(kro, call.pop("op", "zoom"))
    got = op(src, call.pop("factor"), call.pop("method", "linear"), **call)
    np.testing.assert_array_equal(got, expected)
    assert got.dtype == expected.dtype


@pytest.mark.parametrize("dtype, shape, fx, fy, roi", [
    (np.uint8, (4, 5), Fraction(5, 2), Fraction(7, 3), None),
    (np.uint8, (7, 9), Fraction(3), Fraction(2), (2, 1, 4, 5)),
    (np.uint16, (5, 6), Fraction(3), Fraction(2), None),
    (np.float32, (3, 4), Fraction(2), Fraction(5, 4), None),
])
def test_linear_zoom_matches_the_recalculation(dtype, shape, fx, fy, roi):
    if dtype == np.float32:
        src = (rng.integers(-4096, 4096, shape) / 16).astype(np.float32)
    else:
        src = rng.integers(0, np.iinfo(dtype).max, shape, endpoint=True).astype(dtype)
    got = kro.zoom(src, (fx, fy), "linear", roi=roi)
    np.testing.assert_array_equal(got, linear_zoom(src, fx, fy, roi))


@pytest.mark.parametrize("src, fx, fy", [
    (rng.integers(0, 65536, (3, 4, 3)).astype(np.uint16), Fraction(7, 3), Fraction(2)),
    (rng.integers(0, 2, (5, 7)).astype(bool), Fraction(3, 2), Fraction(9, 4)),
    (rng.integers(0, 256, (4, 4, 4)).astype(np.uint8), Fraction(4), Fraction(1)),
])
def test_nearest_zoom_matches_the_recalculation(src, fx, fy):
    got = kro.zoom(src, (fx, fy), "nearest")
    np.testing.assert_array_equal(got, nearest_zoom(src, fx, fy))


@pytest.mark.parametrize("op, method, shape, size", [
    ("zoom", "linear", (3, 4), (8, 6)),
    ("zoom", "cubic", (17, 13), (40, 101)),
    ("decimate", "super", (100, 90), (33, 7)),
    ("decimate", "cubic", (64, 64), (63, 1)),
    ("resize", "nearest", (10, 10), (15, 4)),
    ("resize", "super", (30, 20), (20, 11)),
])
def test_size_gives_an_output_of_that_size(op, method, shape, size):
    got = getattr(kro, op)(np.zeros(shape, np.uint8), method=method, size=size)
    assert got.shape == (size[1], size[0])


def lanczos_taps(count, extent, factor):
    """Taps of the Lanczos rule along one axis (centres to centres, the kernel widened by the
    factor when reducing, cut at the edges and renormalised), in float64 with NumPy's sine."""
    scale = factor.denominator / factor.numerator
    width = max(1.0, scale)
    taps = []
    for j in range(count):
        g = np.arange(extent)
        d = (g + 0.5 - (j + 0.5) * scale) / width
        w = np.where(np.abs(d) < 3, np.sinc(d) * np.sinc(d / 3), 0.0)
        taps.append(w / w.sum())
    return np.array(taps)


@pytest.mark.parametrize("op, factor", [("zoom", Fraction(7, 3)), ("decimate", Fraction(1, 3)),
                                        ("resize", Fraction(3, 7)), ("resize", Fraction(2))])
def test_lanczos_is_its_rule_rounded(op, factor):
    rng = np.random.default_rng(7)
    src = rng.integers(0, 256, (23, 31, 3), dtype=np.uint8)
    out = getattr(kro, op)(src, factor, "lanczos")
    oh, ow = (src.shape[0] * factor.numerator // factor.denominator,
              src.shape[1] * factor.numerator // factor.denominator)
    assert out.shape == (oh, ow, 3)
    wy, wx = lanczos_taps(oh, src.shape[0], factor), lanczos_taps(ow, src.shape[1], factor)
    exact = np.clip(np.einsum("iy,yxc,jx->ijc", wy, src.astype(np.float64), wx), 0, 255)
    # Results are the rule's value rounded to nearest, up to the rule's fixed-point weights.
    assert np.abs(out - exact).max() <= 0.5 + 0.01
