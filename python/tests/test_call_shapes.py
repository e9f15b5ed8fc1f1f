"""The call shapes cv2, Pillow and scikit-image users bring: sizes, float factors, fx=/fy=,
out= and regions; each does what such a user expects or fails saying what to write instead."""
import random
import tracemalloc
from fractions import Fraction

import numpy as np
import pytest

import kro

rng = np.random.default_rng(29)
PHOTO = rng.integers(0, 256, (480, 640, 3), dtype=np.uint8)  # 640 x 480 RGB


def test_a_new_user_s_first_five_calls():
    # 1. Resize to a size, the cv2 way: refused, naming size=; the keyword gives that size.
    with pytest.raises(ValueError, match=r"resize: .*write size=\(320, 240\)"):
        kro.resize(PHOTO, (320, 240))
    small = kro.resize(PHOTO, size=(320, 240))
    assert small.shape == (240, 320, 3) and small.dtype == np.uint8
    # 2. By 0.5: a float factor, taken as 1/2, also as fx= and fy=.
    half = kro.resize(PHOTO, 0.5)
    assert half.shape == (240, 320, 3)
    np.testing.assert_array_equal(half, kro.resize(PHOTO, Fraction(1, 2)))
    np.testing.assert_array_equal(half, kro.resize(PHOTO, fx=0.5, fy=0.5))
    np.testing.assert_array_equal(half, small)  # 320 / 640 and 240 / 480 are 1/2
    # 3. By 2 with cubic.
    double = kro.resize(PHOTO, 2, "cubic")
    assert double.shape == (960, 1280, 3)
    np.testing.assert_array_equal(double, kro.resize(PHOTO, 2, method="cubic"))
    # 4. Into out=: an array of the result's shape is filled; any other is refused with the
    # shape to use.
    out = np.full((240, 320, 3), 7, np.uint8)
    assert kro.resize(PHOTO, 0.5, out=out) is out
    np.testing.assert_array_equal(out, half)
    for wrong in (np.zeros((200, 300, 3), np.uint8), np.zeros((480, 640, 3), np.uint8),
                  np.zeros((240, 320), np.uint8)):
        with pytest.raises(ValueError, match=r"resize: out has shape .*the result "
                                             r"\(240, 320, 3\).*clip=True"):
            kro.resize(PHOTO, 0.5, out=wrong)
    # 5. On a region: one past the image is refused; one inside it works, and with nearest
    # neighbour equals the call on the slice.
    with pytest.raises(ValueError, match=r"resize: roi \(600, 400, 100, 100\) does not lie "
                                         r"inside the 640 x 480 image.*clip=True"):
        kro.resize(PHOTO, 0.5, roi=(600, 400, 100, 100))
    region = kro.resize(PHOTO, 0.5, "nearest", roi=(540, 380, 100, 100))
    assert region.shape == (50, 50, 3)
    np.testing.assert_array_equal(region, kro.resize(PHOTO[380:, 540:], 0.5, "nearest"))


@pytest.mark.parametrize("value, expected", [
    (0.5, Fraction(1, 2)), (1.25, Fraction(5, 4)), (0.375, Fraction(3, 8)),
    (0.3, Fraction(3, 10)), (0.1 + 0.2, Fraction(3, 10)), (2 / 3, Fraction(2, 3)),
    (640 / 480, Fraction(4, 3)), (0.1234, Fraction(617, 5000)),
    (np.float32(0.3), Fraction(3, 10)), (np.float64(1.5), Fraction(3, 2)),
    (3, Fraction(3)), (np.int64(4), Fraction(4)), (Fraction(7, 3), Fraction(7, 3)),
    ("5/2", Fraction(5, 2)), ("0.3", Fraction(3, 10)), (40000.0, Fraction(40000)),
])
def test_ratio_of_a_factor(value, expected):
    got = kro.ratio(value)
    assert got == expected and type(got) is Fraction


def test_floats_computed_as_ratios_of_integers_up_to_65536_are_those_ratios():
    # Two fractions with denominators up to 2**16 lie 2**-32 apart at least; a float below
    # 2**20 is within 2**-34 of the quotient it was computed from.
    pick = random.Random(5)
    for _ in range(2000):
        b = pick.randint(1, 65536)
        a = pick.randint(1, min(2**31 - 1, b * 2**10))
        assert kro.ratio(a / b) == Fraction(a, b), (a, b)


def test_other_floats_take_the_nearest_ratio_within_the_bound():
    x = 1 / 65537
    got = kro.ratio(x)
    assert got.denominator <= 65536 and got != Fraction(1, 65537)
    # No fraction with a denominator up to 65536 is nearer (the neighbours of got in that
    # range are within 1/denominator of it, so a scan of denominators suffices).
    exact = Fraction(x)
    best = min(abs(exact - Fraction(round(exact * q), q)) for q in range(1, 65537))
    assert abs(exact - got) == best
    assert kro.ratio(2**0.5) == Fraction(2**0.5).limit_denominator(65536)


@pytest.mark.parametrize("value, error", [
    (float("nan"), ValueError), (float("inf"), ValueError), ("abc", ValueError),
    (True, TypeError), (1j, TypeError), (None, TypeError),
])
def test_ratio_refuses(value, error):
    with pytest.raises(error):
        kro.ratio(value)


@pytest.mark.parametrize("kwargs, message", [
    (dict(fx=0.5), "fx= and fy= go together"),
    (dict(factor=0.5, fx=0.5, fy=0.5), "not factor and fx/fy together"),
    (dict(factor=0.5, size=(4, 4)), "not factor and size together"),
    (dict(), "give one of factor, fx= and fy=, or size="),
])
def test_one_way_of_giving_the_size_change(kwargs, message):
    with pytest.raises(TypeError, match="resize: .*" + message):
        kro.resize(PHOTO, **kwargs)


def test_factors_asking_for_an_implausible_result_are_refused_before_allocating():
    tracemalloc.start()
    try:
        with pytest.raises(ValueError) as caught:
            kro.resize(PHOTO, (320, 240))
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert peak < 2**20
    text = str(caught.value)
    assert "204800 x 115200" in text and "65.9 GiB" in text and "size=(320, 240)" in text
    assert "out= an array of shape (115200, 204800, 3)" in text


GRAY32 = np.zeros((32, 32), np.uint8)
GRAY300 = np.zeros((300, 300), np.uint8)


@pytest.mark.parametrize("src, kwargs, refused", [
    # 4096 x 4096 pixels (2**24) is the most made without a question however large the growth.
    (GRAY32, dict(factor=128), False),
    (GRAY32, dict(factor=(129, 128)), True),
    (GRAY32, dict(fx=129, fy=129), True),
    # Past 2**24 pixels, a growth of up to 256 times the region's pixels is made.
    (GRAY300, dict(factor=16), False),                  # 4800 x 4800, 256 times
    (GRAY300, dict(factor=16.1), True),                 # 4830 x 4830, 259 times
    (GRAY300, dict(factor=16.1, roi=(0, 0, 300, 290)), True),
    (GRAY32, dict(size=(5000, 4000)), False),           # an asked-for size is never refused
])
def test_the_bounds_of_an_implausible_result(src, kwargs, refused):
    if refused:
        with pytest.raises(ValueError, match="zoom: factors .* would make a"):
            kro.zoom(src, **kwargs)
    else:
        out = kro.zoom(src, **kwargs)
        assert out.size > 2**23


def test_out_of_the_result_s_size_is_never_refused_for_its_size():
    # The caller has allocated the result: 32 x 129 by 32 x 128.
    out = np.zeros((4096, 4128), np.uint8)
    assert kro.zoom(GRAY32 + 1, (129, 128), "nearest", out=out) is out and out.all()


@pytest.mark.parametrize("call, message", [
    (lambda: kro.zoom(GRAY32, 2, roi=(-1, 0, 4, 4)), "roi .* does not lie inside the 32 x 32 "
                                                     "image"),
    (lambda: kro.zoom(GRAY32, 2, roi=(30, 0, 4, 4)), "roi .* does not lie inside"),
    (lambda: kro.zoom(GRAY32, 2, roi=(0, 0, 0, 4)), "roi .* does not lie inside"),
    (lambda: kro.zoom(GRAY32, 2, out=np.zeros((64, 64), np.uint8), out_roi=(1, 0, 64, 64)),
     "out_roi .* does not lie inside the 64 x 64 out image"),
    (lambda: kro.zoom(GRAY32, 2, out=np.zeros((70, 70), np.uint8), out_roi=(1, 1, 60, 64)),
     r"out_roi \(1, 1, 60, 64\) is 60 x 64, the result 64 x 64"),
    (lambda: kro.zoom(GRAY32, 2, out=np.zeros((64, 64, 3), np.uint8)),
     r"out has shape \(64, 64, 3\), the result \(64, 64\)"),
    (lambda: kro.zoom(GRAY32, 2, mask=np.ones((31, 32), bool)),
     "mask covers 32 x 31 pixels, less than the 32 x 32 source region"),
    (lambda: kro.zoom(GRAY32, 2, mask=np.ones((40, 40), bool), mask_roi=(10, 10, 31, 31)),
     "mask_roi .* does not lie inside the 40 x 40 mask"),
    (lambda: kro.zoom(GRAY32, 2, out_mask=np.ones((64, 60), bool)),
     "out_mask covers 60 x 64 pixels, less than the 64 x 64 output region"),
])
def test_regions_and_outs_that_would_cut_the_result_are_refused(call, message):
    with pytest.raises(ValueError, match="zoom: " + message + ".*clip=True"):
        call()


def test_clip_true_is_the_c_interface_s_cutting():
    src = rng.integers(0, 256, (48, 64), dtype=np.uint8)
    whole = kro.zoom(src, Fraction(5, 2), "linear")
    # An out smaller than the result gets the result's top-left part; one larger keeps the
    # rest; a region past the image is cut to it.
    small = np.zeros((50, 70), np.uint8)
    kro.zoom(src, Fraction(5, 2), "linear", out=small, clip=True)
    np.testing.assert_array_equal(small, whole[:50, :70])
    large = np.full((130, 170), 9, np.uint8)
    kro.zoom(src, Fraction(5, 2), "linear", out=large, clip=True)
    np.testing.assert_array_equal(large[:120, :160], whole)
    assert (large[120:] == 9).all() and (large[:, 160:] == 9).all()
    cut = kro.zoom(src, 2, "nearest", roi=(40, 30, 100, 100), clip=True)
    np.testing.assert_array_equal(cut, kro.zoom(src, 2, "nearest", roi=(40, 30, 24, 18)))
