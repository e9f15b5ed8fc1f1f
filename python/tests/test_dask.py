"""kro.dask: chunked results on a local cluster of worker processes equal the single call."""
import json
from fractions import Fraction

import numpy as np
import pytest

da = pytest.importorskip("dask.array")
distributed = pytest.importorskip("distributed")

import kro
import kro.dask


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster:
        with distributed.Client(cluster) as c:
            yield c


def _image(rng, shape, dtype):
    if dtype == np.float32:
        return rng.uniform(-100, 100, shape).astype(np.float32)
    return rng.integers(0, np.iinfo(dtype).max + 1, shape, dtype=dtype)


def _same_bytes(a, b):
    return a.shape == b.shape and a.dtype == b.dtype and a.tobytes() == b.tobytes()


CASES = [
    # operation, factor, method, dtype, shape, source chunks, output chunks, extra
    ("zoom", 2, "linear", np.uint8, (37, 53, 3), (10, 16), (9, 14), {}),
    ("zoom", Fraction(5, 2), "cubic", np.uint16, (29, 31), (8, 9), (11, 7), {}),
    ("zoom", (3, 2), "nearest", np.float32, (23, 19, 2), (7, 19), None, {}),
    ("zoom", 2, "linear", np.uint8, (40, 44, 3), (12, 12), (13, 10),
     {"roi": (5, 3, 30, 33), "coi": 1}),
    ("decimate", Fraction(1, 8), "super", np.uint8, (83, 97, 3), (20, 33), (3, 4), {}),
    ("decimate", Fraction(2, 3), "linear", np.uint16, (61, 47), (15, 15), (7, 9), {}),
    ("decimate", Fraction(3, 7), "cubic", np.float32, (71, 66, 4), (30, 20), (5, 6), {}),
    ("decimate", (Fraction(1, 2), Fraction(3, 5)), "nearest", np.uint8, (50, 40), (9, 11),
     (4, 7), {}),
    ("resize", (Fraction(3, 2), Fraction(2, 5)), "linear", np.float32, (45, 38, 3), (14, 14),
     (6, 8), {}),
    ("resize", Fraction(1, 3), "super", np.uint16, (47, 52), (16, 16), (5, 5), {}),
    ("zoom", Fraction(7, 3), "lanczos", np.uint8, (31, 29, 3), (10, 9), (13, 11), {}),
    ("decimate", Fraction(3, 7), "lanczos", np.float32, (71, 66), (20, 17), (6, 5), {}),
    ("resize", (Fraction(2, 1), Fraction(1, 3)), "lanczos", np.uint16, (40, 45, 2), (13, 11),
     (9, 7), {"roi": (3, 2, 40, 33)}),
]


@pytest.mark.parametrize("op, factor, method, dtype, shape, src_chunks, chunks, extra", CASES)
def test_chunked_result_is_the_single_call(client, op, factor, method, dtype, shape, src_chunks,
                                           chunks, extra):
    rng = np.random.default_rng(len(shape) * 1000 + shape[0] * 7 + shape[1])
    image = _image(rng, shape, dtype)
    array = da.from_array(image, chunks=src_chunks + shape[2:])
    lazy = getattr(kro.dask, op)(array, factor, method, chunks=chunks, **extra)
    expected = getattr(kro, op)(image, factor, method, **extra)
    assert lazy.shape == expected.shape
    assert _same_bytes(client.compute(lazy).result(), expected)


def test_each_task_reads_its_window_and_margins():
    # A zoom of 400 pixels by 4 gives 1600, at positions j * 399 / 1599; linear reads the pixel
    # at or below each position and the next one.
    plan = kro.Plan("zoom", (400, 400), np.uint8, 4, "linear")
    step = Fraction(399, 1599)
    for x0, y0 in ((0, 0), (120, 12), (1584, 1588)):
        first = [int(v * step) for v in (x0, y0)]
        last = [min(int((v + 11) * step) + 1, 399) for v in (x0, y0)]
        rect = plan.source((x0, y0, x0 + 12, y0 + 12))
        assert rect == (first[0], first[1], last[0] - first[0] + 1, last[1] - first[1] + 1)


def test_map_images(client):
    rng = np.random.default_rng(5)
    images = [_image(rng, (10 + i, 14 + 2 * i, 3), np.uint8) for i in range(5)]
    bag = kro.dask.map_images(images, Fraction(1, 2), "super", operation="decimate",
                              npartitions=3)
    results = client.compute(bag).result()
    assert len(results) == len(images)
    for image, result in zip(images, results):
        assert _same_bytes(result, kro.decimate(image, Fraction(1, 2), "super"))


def test_refuses_numpy_arrays():
    with pytest.raises(TypeError, match="dask arrays"):
        kro.dask.zoom(np.zeros((4, 4), np.uint8), 2)


@pytest.mark.parametrize("obj", [kro.dask, kro.dask.map_images, kro.dask.pyramid],
                         ids=lambda o: o.__name__)
def test_docstring_example(obj):
    import doctest
    finder = doctest.DocTestFinder(recurse=False)
    globs = {"kro": kro, "np": np, "Fraction": Fraction, "da": da}
    tests = [t for t in finder.find(obj, globs=globs)
             if t.examples]
    assert tests
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    for t in tests:
        runner.run(t)
    assert runner.failures == 0


def test_a_slice_short_of_the_window_s_source_is_refused():
    plan = kro.Plan("zoom", (40, 40), np.uint8, 2, "linear")
    rect = plan.source((10, 10, 30, 30))
    x, y, w, h = rect
    short = np.zeros((h, w - 1), np.uint8)
    with pytest.raises(kro.KroError) as err:
        plan.window(short, (x, y, w - 1, h), (10, 10, 30, 30))
    assert err.value.status == -5 and "srcPart" in err.value.context


# In this process, on dask's threaded scheduler (the module's cluster stays open beside it).
@pytest.mark.filterwarnings("ignore:Running on a single-machine scheduler")
@pytest.mark.parametrize("threads, expected", [(1, 1), (2, 2), (None, 3)])
def test_each_task_uses_the_threads_it_is_told(monkeypatch, threads, expected):
    seen = []
    window = kro.Plan.window

    def recording(self, *args):
        seen.append(kro.get_num_threads())
        return window(self, *args)

    monkeypatch.setattr(kro.Plan, "window", recording)
    image = np.arange(40 * 40, dtype=np.uint16).reshape(40, 40)
    with kro.num_threads(3):
        lazy = kro.dask.zoom(da.from_array(image, chunks=(10, 10)), 2, "linear", chunks=(20, 20),
                             threads=threads)
        got = lazy.compute(scheduler="threads", num_workers=4)
        assert kro.get_num_threads() == 3
    assert seen and set(seen) == {expected}
    assert _same_bytes(got, kro.zoom(image, 2, "linear"))


PYRAMIDS = [
    # dtype, shape, source chunks, factors, method, from_base, level chunks
    (np.uint8, (203, 301, 3), (50, 70), ["1/2", "1/3", (Fraction(1, 2), Fraction(3, 4))],
     "cubic", False, None),
    # Area means: level 2 from the base (by 1/3) differs from level 2 from level 1 (by 1/2).
    (np.uint16, (150, 97), (40, 40), ["2/3", "1/2"], "super", True, (16, 24)),
    (np.float32, (120, 130, 2), (120, 33), [Fraction(1, 4), "1/2"], "linear", False, 32),
]


@pytest.mark.parametrize("dtype, shape, src_chunks, factors, method, from_base, chunks",
                         PYRAMIDS)
def test_lazy_pyramid_levels_are_the_array_s_levels(client, dtype, shape, src_chunks, factors,
                                                    method, from_base, chunks):
    rng = np.random.default_rng(shape[0] * 3 + shape[1])
    image = _image(rng, shape, dtype)
    array = da.from_array(image, chunks=src_chunks + shape[2:])
    expected = kro.pyramid(image, factors, method, from_base=from_base)
    if chunks is None:
        lazy = kro.pyramid(array, factors, method, from_base=from_base)
        plane = src_chunks
    else:
        lazy = kro.dask.pyramid(array, factors, method, from_base=from_base, chunks=chunks)
        plane = (chunks, chunks) if isinstance(chunks, int) else chunks
    assert len(lazy) == len(expected)
    for level, want in zip(lazy, expected):
        assert isinstance(level, da.Array)
        # Every level is chunked like the base (chunks cut at the level's edges).
        assert level.chunksize[:2] == tuple(min(c, n) for c, n in zip(plane, want.shape))
    for got, want in zip(client.gather(client.compute(lazy)), expected):
        assert _same_bytes(got, want)


def test_repeated_factor_of_a_dask_array_stops_where_the_array_s_does():
    image = np.zeros((700, 1000), np.uint8)
    lazy = kro.pyramid(da.from_array(image, chunks=256), factor="1/3", min_size=100)
    assert [l.shape for l in lazy] == [(233, 333), (77, 111), (25, 37)]
    with pytest.raises(ValueError, match="planar"):
        kro.pyramid(da.from_array(np.zeros((3, 8, 8), np.uint8)), ["1/2"], planar=True)
    with pytest.raises(TypeError, match="dask arrays"):
        kro.dask.pyramid(image, ["1/2"])


def test_ome_zarr_on_a_cluster_is_the_array_s_pyramid(client, tmp_path):
    zarr = pytest.importorskip("zarr")
    rng = np.random.default_rng(31)
    image = _image(rng, (203, 301, 3), np.uint8)
    factors = ["1/2", "1/3", (Fraction(1, 2), Fraction(3, 4))]
    array = da.from_array(image, chunks=(50, 70, 3))
    path = tmp_path / "scene.zarr"
    kro.dask.to_ome_zarr(array, str(path), factors, "super", chunks=(32, 48), name="scene")

    group = zarr.open_group(str(path), mode="r")
    expected = [image] + kro.pyramid(image, factors, "super")
    assert sorted(group.array_keys()) == ["0", "1", "2", "3"]
    for k, want in enumerate(expected):
        stored = group[str(k)]
        # Channel first, as OME-NGFF orders axes; the stored bytes are the level's, transposed.
        assert stored.shape == (3,) + want.shape[:2]
        assert stored.chunks == (3, min(32, want.shape[0]), min(48, want.shape[1]))
        assert _same_bytes(np.ascontiguousarray(stored[:].transpose(1, 2, 0)), want)
        meta = json.loads((path / str(k) / ".zarray").read_text())
        assert meta["dimension_separator"] == "/"
    (ms,) = group.attrs["multiscales"]
    assert ms["version"] == "0.4" and ms["name"] == "scene" and ms["type"] == "super"
    assert ms["axes"] == [{"name": "c", "type": "channel"}, {"name": "y", "type": "space"},
                          {"name": "x", "type": "space"}]
    # Scale against the base: 1/2, then 1/6, then 1/12 across and 1/8 down (1/6 * 3/4).
    assert [d["path"] for d in ms["datasets"]] == ["0", "1", "2", "3"]
    assert [d["coordinateTransformations"] for d in ms["datasets"]] == [
        [{"type": "scale", "scale": s}] for s in
        ([1.0, 1.0, 1.0], [1.0, 2.0, 2.0], [1.0, 6.0, 6.0], [1.0, 8.0, 12.0])]
    assert ms["metadata"]["factors"] == [["1/2", "1/2"], ["1/3", "1/3"], ["1/2", "3/4"]]


def test_ome_zarr_of_a_grey_image_with_the_repeated_factor(client, tmp_path):
    zarr = pytest.importorskip("zarr")
    image = _image(np.random.default_rng(7), (300, 260), np.uint16)
    path = tmp_path / "grey.zarr"
    kro.dask.to_ome_zarr(da.from_array(image, chunks=(64, 64)), str(path), min_size=64)
    group = zarr.open_group(str(path), mode="r")
    expected = [image] + kro.pyramid(image, min_size=64)
    # 260 x 300 halved down to the first level inside 64 x 64: 130 x 150, 65 x 75, 32 x 37.
    assert [e.shape for e in expected[1:]] == [(150, 130), (75, 65), (37, 32)]
    for k, want in enumerate(expected):
        assert _same_bytes(group[str(k)][:], want)
    (ms,) = group.attrs["multiscales"]
    assert ms["axes"] == [{"name": "y", "type": "space"}, {"name": "x", "type": "space"}]
    assert [d["coordinateTransformations"][0]["scale"] for d in ms["datasets"]] == [
        [1.0, 1.0], [2.0, 2.0], [4.0, 4.0], [8.0, 8.0]]
