"""Tiled images served by Python callables give the plain result."""
import subprocess
import sys
from fractions import Fraction
from pathlib import Path

import numpy as np
import pytest

import kro

rng = np.random.default_rng(77)


def sample(dtype, shape):
    if dtype == bool:
        return rng.integers(0, 2, shape).astype(bool)
    if dtype == np.float32:
        return rng.standard_normal(shape).astype(np.float32)
    return rng.integers(0, np.iinfo(dtype).max, shape).astype(dtype)


# Cases whose tiled result is the plain one: positions that never fall near a rounding edge.
@pytest.mark.parametrize("op, dtype, shape, factor, method, planar, tiled", [
    ("zoom", np.uint8, (37, 40, 3), 3, "nearest", False, "both"),
    ("zoom", bool, (20, 27), 2, "nearest", False, "both"),
    ("zoom", np.uint16, (3, 21, 18), (2, 3), "nearest", True, "src"),
    ("decimate", np.uint16, (50, 44), Fraction(1, 2), "super", False, "both"),
    ("decimate", np.float32, (45, 61, 2), Fraction(2, 5), "linear", False, "dst"),
])
def test_tiled_images_give_the_plain_result(op, dtype, shape, factor, method, planar, tiled):
    fn = getattr(kro, op)
    src = sample(dtype, shape)
    expected = fn(src, factor, method, planar=planar)
    source = kro.TiledImage.from_array(src, (16, 8), planar=planar) if tiled != "dst" else src
    if tiled == "src":
        got = fn(source, factor, method, planar=planar)
    else:
        got = np.zeros_like(expected)
        out = kro.TiledImage.from_array(got, (8, 16), planar=planar)
        assert fn(source, factor, method, out=out, planar=planar) is out
    np.testing.assert_array_equal(got, expected)


class DictStore:
    """Tiles kept in a dict, made on first use: the shape of a store that never holds the
    whole image."""

    def __init__(self, tile):
        self.tile, self.tiles = tile, {}

    def read(self, tx, ty):
        return self.tiles.get((tx, ty), np.zeros((self.tile[1], self.tile[0], 3), np.uint8))

    def write(self, tx, ty, pixels):
        self.tiles[(tx, ty)] = pixels.copy()

    def assemble(self, h, w):
        out = np.zeros((h, w, 3), np.uint8)
        tw, th = self.tile
        for (tx, ty), pixels in self.tiles.items():
            out[ty * th:ty * th + pixels.shape[0], tx * tw:tx * tw + pixels.shape[1]] = pixels
        return out


def test_a_store_of_its_own_and_its_failures():
    src = sample(np.uint8, (30, 33, 3))
    store = DictStore((16, 16))
    out = kro.TiledImage((45, 49, 3), np.uint8, (16, 16), store.read, store.write)
    kro.zoom(src, Fraction(3, 2), "nearest", out=out)
    np.testing.assert_array_equal(store.assemble(45, 49), kro.zoom(src, Fraction(3, 2), "nearest"))

    def broken(tx, ty):
        raise OSError(f"tile ({tx}, {ty}) is gone")

    with pytest.raises(OSError, match="is gone"):
        kro.zoom(kro.TiledImage(src.shape, np.uint8, (8, 8), broken), 2)
    with pytest.raises(ValueError, match="shape"):
        kro.zoom(kro.TiledImage(src.shape, np.uint8, (8, 8), lambda tx, ty: np.zeros((3, 3))
                                .astype(np.uint8)), 2)
    assert kro.zoom(src, 2).shape == (60, 66, 3)


def test_memory_mapped_example(tmp_path):
    example = Path(__file__).resolve().parents[1] / "examples" / "tiled_memmap.py"
    done = subprocess.run([sys.executable, str(example), "--size", "300", "--dir", str(tmp_path)],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    big = np.load(tmp_path / "big.npy")
    np.testing.assert_array_equal(np.load(tmp_path / "half.npy"),
                                  kro.decimate(big, Fraction(1, 2), "super"))


def test_a_failing_call_inside_a_tile_reader_leaves_the_outer_call_alone():
    src = sample(np.uint8, (24, 24))
    store = kro.TiledImage.from_array(src, (8, 8))
    read = store.read
    inner = []

    def reading(tx, ty):
        try:
            kro.decimate(src, 2)
        except kro.KroError as e:
            inner.append(e.status)
        return read(tx, ty)

    store.read = reading
    np.testing.assert_array_equal(kro.zoom(store, 2, "linear"), kro.zoom(src, 2, "linear"))
    assert inner and set(inner) == {-5}
