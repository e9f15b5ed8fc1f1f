"""Failures: the library's reports raised as KroError, the package's own argument checks as
TypeError or ValueError, and the interpreter carries on."""
import pickle
from fractions import Fraction

import numpy as np
import pytest

import kro
from kro import _kro

GRAY = np.zeros((8, 8), np.uint8)
RGB = np.zeros((8, 8, 3), np.uint8)
TILED = kro.TiledImage.from_array(np.zeros((8, 8), np.uint8), (8, 8))


@pytest.mark.parametrize("call, status, function, context", [
    (lambda: kro.zoom(GRAY, Fraction(1, 2)), -5, "kroZoom", "xDst < xSrc || yDst < ySrc"),
    (lambda: kro.zoom(GRAY, 2, "super"), -5, "kroZoom",
     "interpolate != KRO_INTER_NN && interpolate != KRO_INTER_LINEAR && "
     "interpolate != KRO_INTER_CUBIC"),
    (lambda: kro.zoom(GRAY, (2, 0)), -5, "kroZoom", "xDst < xSrc || yDst < ySrc"),
    (lambda: kro.decimate(GRAY, 2), -5, "Decimate", "xDst > xSrc"),
    (lambda: kro.decimate(GRAY, (Fraction(1, 2), 3)), -5, "Decimate", "yDst > ySrc"),
    (lambda: kro.resize(GRAY, (3, 1), "super"), -5, "kroResize", "(xDst > xSrc || yDst > ySrc)"),
    (lambda: kro.zoom(RGB, 2, coi=3), -24, "kroZoom", "Incorrect Image"),
    # With clip=True the library's own checks of regions and channel counts are reached.
    (lambda: kro.zoom(GRAY, 2, roi=(-1, 0, 4, 4), clip=True), -11, "kroZoom",
     "Incorrect Image"),
    (lambda: kro.zoom(RGB, 1, out=np.zeros((8, 8, 4), np.uint8), clip=True), -2, "kroZoom",
     "srcImage COI != dstImage COI"),
    (lambda: kro.decimate(RGB, Fraction(1, 2), out=np.zeros((4, 4), np.uint8), clip=True),
     -15, "Decimate", "srcImage->nChannels != dstImage->nChannels"),
])
def test_library_failures_raise_kro_error(call, status, function, context):
    with pytest.raises(kro.KroError) as caught:
        call()
    e = caught.value
    assert isinstance(e, ValueError)
    assert (e.status, e.function, e.context) == (status, function, context)
    assert e.message == _kro.status_message(status) and e.message in str(e)
    again = pickle.loads(pickle.dumps(e))
    assert (again.status, again.function, again.context, str(again)) == (status, function,
                                                                         context, str(e))
    # The thread is back in the mode it had, and the next call starts from a clean status.
    assert _kro.error_mode() == 0
    assert kro.zoom(GRAY, 2).shape == (16, 16)


def test_status_texts():
    assert _kro.status_message(-5) == "Bad argument"
    assert _kro.status_message(-110) == "Mask. Incorrect image size"
    assert _kro.status_message(-2) == "Unknown error or status code"


def _same_bits():
    bits = kro.pack_bits(GRAY)
    return kro.zoom(bits, 1, out=bits)


def _read_only():
    a = np.zeros((8, 8), np.uint8)
    a.setflags(write=False)
    return a


@pytest.mark.parametrize("call, error", [
    (lambda: kro.zoom([[1, 2]], 2), TypeError),
    (lambda: kro.zoom(GRAY.astype(np.int32), 2), TypeError),
    (lambda: kro.zoom(GRAY, 1j), TypeError),
    (lambda: kro.zoom(GRAY, True), TypeError),
    (lambda: kro.zoom(GRAY), TypeError),
    (lambda: kro.zoom(GRAY, 2, size=(4, 4)), TypeError),
    (lambda: kro.zoom(GRAY, 2, out=np.zeros((16, 16), np.uint16)), TypeError),
    (lambda: kro.zoom(GRAY, 2, mask=np.ones((8, 8), np.uint8)), TypeError),
    (lambda: kro.zoom(GRAY, 2, "bilinear"), ValueError),
    (lambda: kro.zoom(np.zeros((2, 2, 2, 2), np.uint8), 2), ValueError),
    (lambda: kro.zoom(np.zeros((4, 4, 5), np.uint8), 2), ValueError),
    (lambda: kro.zoom(np.zeros((0, 4), np.uint8), 2), ValueError),
    (lambda: kro.zoom(GRAY, Fraction(2**31, 3)), ValueError),
    (lambda: kro.zoom(GRAY, 2, roi=(8, 0, 2, 2)), ValueError),
    (lambda: kro.zoom(GRAY, size=(0, 4)), ValueError),
    (lambda: kro.decimate(GRAY, Fraction(1, 9)), ValueError),
    (lambda: kro.zoom(GRAY, 2**29), ValueError),
    (lambda: kro.decimate(GRAY, Fraction(1, 2), mask=np.ones((8, 8), bool)), ValueError),
    (lambda: kro.zoom(GRAY, 1, out=GRAY), ValueError),
    (lambda: kro.zoom(GRAY, 1, out=GRAY[:, 2:]), ValueError),
    (_same_bits, ValueError),
    (lambda: kro.zoom(TILED, 1, out=TILED), ValueError),
    (lambda: kro.zoom(GRAY, 1, out=_read_only()), ValueError),
])
def test_argument_errors_are_raised_before_the_library_is_called(call, error):
    with pytest.raises(error) as caught:
        call()
    assert not isinstance(caught.value, kro.KroError)



BIG_RGB = np.zeros((8, 8, 3), np.uint8)


@pytest.mark.parametrize("operation, call, error", [
    ("resize", lambda: kro.resize(GRAY, size=(0, 4)), ValueError),
    ("resize", lambda: kro.resize(GRAY, 2, "bilinear"), ValueError),
    ("resize", lambda: kro.resize(GRAY, (3, 1), "super"), kro.KroError),     # kroResize
    ("resize", lambda: kro.resize(BIG_RGB, 2, coi=3), kro.KroError),         # kroZoom
    ("resize", lambda: kro.resize(GRAY, 2, out=np.zeros((4, 4), np.uint8)), ValueError),
    ("resize", lambda: kro.resize(GRAY.astype(np.int32), 2), TypeError),
    ("decimate", lambda: kro.decimate(GRAY, 2), kro.KroError),               # Decimate
    ("decimate", lambda: kro.decimate(GRAY, 0.5, roi=(4, 4, 8, 8)), ValueError),
    ("zoom", lambda: kro.zoom(GRAY, 0.5), kro.KroError),
    ("zoom", lambda: kro.zoom(GRAY, 2, mask=np.ones((8, 8), np.uint8)), TypeError),
    ("zoom", lambda: kro.Plan("zoom", (8, 8), np.uint8, 2).window(
        np.zeros((3, 3), np.uint8), (0, 0, 3, 3), (0, 0, 8, 8)), kro.KroError),
    ("decimate", lambda: kro.Plan("decimate", (8, 8), np.int8, 0.5), TypeError),
    ("set_num_threads", lambda: kro.set_num_threads(0), ValueError),
])
def test_every_error_names_its_operation(operation, call, error):
    with pytest.raises(error) as caught:
        call()
    assert str(caught.value).startswith(operation + ": ")
    if isinstance(caught.value, kro.KroError):
        assert caught.value.operation == operation


def test_hints_say_what_to_write_instead():
    with pytest.raises(kro.KroError, match=r"zoom only enlarges: kro.resize goes either way"):
        kro.zoom(GRAY, 0.5)
    with pytest.raises(kro.KroError, match=r"decimate only reduces"):
        kro.decimate(GRAY, 2)


@pytest.mark.parametrize("array, output, error, message", [
    (np.zeros((4, 4), np.int32), False, TypeError, "uint8, uint16 and float32"),
    (np.zeros((4, 4), ">u2"), False, TypeError, "native byte order"),
    (np.zeros((4, 5), np.uint8), False, ValueError, "not laid out as the library's rows"),
    (np.zeros((4, 4, 5), np.uint8), False, ValueError, "1 to 4 channels"),
    (np.zeros((2, 2, 2, 2), np.uint8), False, ValueError, "not 4-D"),
    (np.zeros((4, 4), np.uint8)[:, ::-1], False, ValueError, "not laid out"),
    (_read_only(), True, ValueError, "out is read-only"),
])
def test_the_compiled_core_checks_the_arrays_it_is_given(array, output, error, message):
    with pytest.raises(error, match=message):
        _kro.Image.plain(array, False, None, output, None, None)
    with pytest.raises(ValueError, match="cannot hold 33 pixels"):
        _kro.Image.plain(np.zeros((2, 4), np.uint8), False, 33, False, None, None)


def test_the_compiled_core_takes_an_array_at_the_alignment_its_rows_meet():
    # Rows of 8 bytes lie in library rows at alignment 8 or 4 (rounded up to 16 or 32 they
    # would be 16 or 32 bytes apart), whichever the first byte's address allows.
    a = np.zeros((4, 8), np.uint8)
    want = next(al for al in (8, 4) if a.ctypes.data % al == 0)
    assert _kro.layout_align(a, False, None) == want
    assert _kro.Image.plain(a, False, None, True, None, None).align == want
