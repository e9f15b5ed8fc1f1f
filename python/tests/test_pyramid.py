"""kro.pyramid over arrays: level sizes and values worked by hand, the two ways of making the
levels, the repeated default factor, and its argument checks."""
import doctest
import types
from fractions import Fraction

import numpy as np
import pytest

import kro
from kro._pyramid import pyramid


def test_levels_from_above_and_from_the_base_worked_by_hand():
    base = np.arange(16, dtype=np.uint8).reshape(4, 4)
    # Super-sampling by 1/2: the means of the 2 x 2 blocks plus one half, truncated.
    one, two = pyramid(base, [Fraction(1, 2), Fraction(1, 2)])
    assert one.tolist() == [[3, 5], [11, 13]]
    # From the level above, 2 x 2 is under 4 x 4 pixels, which decimation reduces by nearest
    # neighbour: the first pixel.
    assert two.tolist() == [[3]]
    # From the base, 1/4 of the 4 x 4 image: the mean of all sixteen, 7.5, plus one half.
    assert pyramid(base, ["1/2", "1/2"], from_base=True)[1].tolist() == [[8]]


def test_sizes_of_the_two_ways():
    image = np.zeros((10, 7), np.uint16)
    # 7 x 10 by 2/3 twice: 4 x 6, then 2 x 4 from the level above (8/3, 12/3) or 3 x 4 from
    # the base by 4/9 (28/9, 40/9).
    assert [l.shape for l in pyramid(image, ["2/3", "2/3"], "linear")] == [(6, 4), (4, 2)]
    assert [l.shape for l in pyramid(image, ["2/3", "2/3"], "linear", from_base=True)] == \
        [(6, 4), (4, 3)]
    # Per-axis factors and three channels.
    rgb = np.zeros((30, 40, 3), np.float32)
    assert [l.shape for l in pyramid(rgb, [(Fraction(1, 2), Fraction(1, 3))])] == [(10, 20, 3)]


def test_repeated_factor_down_to_the_first_level_that_fits():
    image = np.zeros((700, 1000), np.uint8)
    assert [l.shape for l in pyramid(image, min_size=128)] == [(350, 500), (175, 250), (87, 125)]
    assert [l.shape for l in pyramid(image, factor="1/3", min_size=100)] == \
        [(233, 333), (77, 111), (25, 37)]
    assert pyramid(np.zeros((64, 64), np.uint8)) == []


def test_bad_arguments():
    image = np.zeros((8, 8), np.uint8)
    with pytest.raises(TypeError):
        pyramid(image, Fraction(1, 2))
    with pytest.raises(TypeError):
        pyramid(image, [1.5])
    with pytest.raises(ValueError):
        pyramid(image, factor=1, min_size=2)
    with pytest.raises(ValueError):
        pyramid(image, min_size=0)
    # A level without a pixel is refused as kro.decimate refuses it.
    with pytest.raises((ValueError, kro.KroError)):
        pyramid(image, ["1/2", "1/9"])


def test_docstring_example():
    finder = doctest.DocTestFinder(recurse=False)
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    # The example calls kro.pyramid: the function itself, exported or not.
    names = types.SimpleNamespace(pyramid=pyramid)
    tests = finder.find(pyramid, globs={"kro": names, "np": np, "Fraction": Fraction})
    assert any(t.examples for t in tests)
    for t in tests:
        runner.run(t)
    assert runner.failures == 0


def test_levels_of_a_tiled_image_are_the_array_s():
    rng = np.random.default_rng(9)
    image = rng.integers(0, 65536, (90, 70, 3), dtype=np.uint16)
    reads = []

    def read(tx, ty):
        reads.append((tx, ty))
        return image[ty * 16:ty * 16 + 16, tx * 24:tx * 24 + 24]

    tiled = kro.TiledImage(image.shape, image.dtype, (24, 16), read)
    for from_base in (False, True):
        got = kro.pyramid(tiled, ["1/2", "2/3"], "cubic", from_base=from_base)
        want = kro.pyramid(image, ["1/2", "2/3"], "cubic", from_base=from_base)
        assert [g.tobytes() for g in got] == [w.tobytes() for w in want]
    assert reads
