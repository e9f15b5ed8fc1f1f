"""Arrays as NumPy lays them out: used in place when their rows meet the library's alignment,
copied once otherwise, with the same bytes either way; out= keeps what is not written."""
from fractions import Fraction

import numpy as np
import pytest

import kro

rng = np.random.default_rng(1616)


def padded(shape, dtype, pad):
    """A view whose rows lie pad elements apart beyond their own end."""
    base = np.zeros((shape[0], shape[1] + pad) + tuple(shape[2:]), dtype)
    return base[:, :shape[1]]


@pytest.mark.parametrize("make, planar, in_place", [
    (lambda: np.zeros((3, 4), np.uint8), False, True),          # 4-byte rows
    (lambda: np.zeros((3, 5), np.uint8), False, False),         # 5-byte rows
    (lambda: padded((3, 5), np.uint8, 3), False, True),         # 5 bytes padded to 8
    (lambda: np.zeros((2, 3, 3), np.float32), False, True),     # 36-byte rows
    (lambda: np.zeros((5, 3, 3), np.uint16), False, False),     # 18-byte rows
    (lambda: np.zeros((3, 5, 4), np.uint16), True, True),       # planes of 8-byte rows
    (lambda: np.zeros((4, 3), np.uint8).T, False, False),       # transposed
    (lambda: np.zeros((3, 4), ">u2"), False, False),            # byte-swapped
    (lambda: np.zeros((3, 4), bool), False, False),             # bool: always packed
    (lambda: kro.pack_bits(np.zeros((3, 9), bool)), False, True),
])
def test_which_layouts_are_used_in_place(make, planar, in_place):
    image = make()
    assert kro.image_layout(image, planar=planar)["in_place"] is in_place


@pytest.mark.parametrize("src, in_place", [
    (np.full((16, 16), 9, np.uint8), True),
    (np.full((16, 17), 9, np.uint8)[:, :16], False),
])
def test_the_library_reads_an_aligned_source_array_itself(src, in_place):
    # The output's tiles are written back one by one during the call; the first write-back
    # clears the source. A source used in place shows that in the later tiles.
    got = np.zeros((16, 16), np.uint8)
    store = kro.TiledImage.from_array(got, (8, 8))
    write = store.write

    def writing(tx, ty, pixels):
        write(tx, ty, pixels)
        src[...] = 0

    store.write = writing
    assert kro.image_layout(src)["in_place"] is in_place
    kro.zoom(src, 1, "nearest", out=store)
    assert np.count_nonzero(got) == (64 if in_place else 256)


@pytest.mark.parametrize("out, in_place", [
    (np.zeros((80, 80), np.uint8), True),
    (np.zeros((80, 81), np.uint8)[:, :80], False),  # rows 81 bytes apart: not aligned
    (padded((80, 78), np.uint8, 2), True),           # 78 bytes padded to 80 (result cut)
])
def test_the_library_writes_an_aligned_out_array_itself(out, in_place):
    # A tiled source is read cell by cell; its reader looks at out while the call runs. An
    # out array used in place already holds the first cells then; a copy is filled at the end.
    src = rng.integers(1, 256, (40, 40)).astype(np.uint8)
    seen = []
    store = kro.TiledImage.from_array(src, (8, 8))
    read = store.read

    def reading(tx, ty):
        seen.append(int(np.count_nonzero(out)))
        return read(tx, ty)

    store.read = reading
    assert kro.image_layout(out)["in_place"] is in_place
    result = kro.zoom(store, 2, "nearest", out=out, clip=True)
    assert result is out and np.count_nonzero(out) == out.size
    assert (max(seen) > 0) is in_place


LAYOUTS = {
    "contiguous": lambda a: a.copy(),
    "fortran": np.asfortranarray,
    "padded rows": lambda a: _padded_copy(a),
    "every other column": lambda a: np.repeat(a, 2, axis=1)[:, ::2],
    "byte-swapped": lambda a: a.astype(a.dtype.newbyteorder(">")),
}


def _padded_copy(a):
    view = padded(a.shape, a.dtype, 7)
    view[...] = a
    return view


@pytest.mark.parametrize("dtype, shape", [(np.uint8, (9, 7, 3)), (np.uint16, (6, 10)),
                                          (np.float32, (5, 6, 2))])
@pytest.mark.parametrize("op, factor, method", [("zoom", Fraction(5, 2), "cubic"),
                                                ("decimate", Fraction(2, 3), "super")])
def test_every_layout_gives_the_same_bytes(dtype, shape, op, factor, method):
    if dtype == np.float32:
        src = rng.standard_normal(shape).astype(dtype)
    else:
        src = rng.integers(0, np.iinfo(dtype).max, shape).astype(dtype)
    fn = getattr(kro, op)
    expected = fn(src, factor, method)
    for name, layout in LAYOUTS.items():
        image = layout(src)
        np.testing.assert_array_equal(fn(image, factor, method), expected, err_msg=name)
        out = layout(np.zeros_like(expected))
        assert fn(src, factor, method, out=out) is out
        np.testing.assert_array_equal(out, expected, err_msg="out " + name)


@pytest.mark.parametrize("out", [np.full((6, 6), 7, np.uint8), np.full((6, 7), 7, np.uint8)[:, :6]])
def test_out_keeps_pixels_outside_its_region_and_mask(out):
    src = np.arange(1, 10, dtype=np.uint8).reshape(3, 3)
    keep = np.ones((3, 3), bool)
    keep[1, 1] = keep[0, 2] = False
    kro.zoom(src, 1, "nearest", out=out, out_roi=(2, 1, 3, 3), out_mask=keep)
    expected = np.full((6, 6), 7, np.uint8)
    expected[1:4, 2:5] = np.where(keep, src, 7)  # factor 1 copies pixels
    np.testing.assert_array_equal(out, expected)


def test_channel_of_interest_into_one_channel_of_out():
    src = rng.integers(0, 256, (4, 4, 3)).astype(np.uint8)
    out = np.zeros((4, 4, 3), np.uint8)
    kro.zoom(src, 1, "nearest", coi=2, out=out, out_coi=0)
    np.testing.assert_array_equal(out[..., 0], src[..., 2])
    assert not out[..., 1:].any()
    np.testing.assert_array_equal(kro.zoom(src, 1, "nearest", coi=1), src[..., 1])


def test_bits_pack_most_significant_first_and_zoom_alike_packed_or_not():
    bits = np.array([[1, 0, 1, 1, 0, 0, 0, 0, 1]], bool)
    packed = kro.pack_bits(bits)
    assert packed.data[0, :2].tolist() == [0b10110000, 0b10000000]
    np.testing.assert_array_equal(kro.unpack_bits(packed), bits)
    image = rng.integers(0, 2, (7, 13)).astype(bool)
    plain = kro.zoom(image, Fraction(5, 3), "nearest")
    assert plain.dtype == bool
    np.testing.assert_array_equal(kro.zoom(kro.pack_bits(image), Fraction(5, 3)).to_bool(), plain)
