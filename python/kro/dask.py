"""kro over Dask: resampling of arrays larger than one machine, with the single call's bytes.

``kro.dask.zoom``, ``decimate`` and ``resize`` take a ``dask.array.Array`` (2-D, or (H, W, C)
in pixel order) and return a lazy dask array of the result. Each output chunk is one task that
computes its window of the destination with the library's window call, from just the source
rectangle the library reports for that window (interpolation margins included). The library's
positions are its own arithmetic from the region's start, so the chunked result equals the
single call on the whole array byte for byte, whatever the chunks and however many machines
run them::

    >>> import dask.array as da, kro.dask
    >>> big = da.zeros((4000, 6000, 3), dtype=np.uint8, chunks=(1000, 1000, 3))
    >>> kro.dask.decimate(big, Fraction(1, 8), "super").shape
    (500, 750, 3)

``pyramid`` gives the levels of an image pyramid as lazy dask arrays, each made from the level
above by the windowed decimation, and ``to_ome_zarr`` writes them as an OME-Zarr multiscale
group. ``map_images`` resamples a batch of images (a list or a ``dask.bag.Bag``) across the
workers. Masks, out= and tiled images are left to the NumPy functions.
"""
from __future__ import annotations

import contextlib
import functools
import numbers
from fractions import Fraction
from typing import List, Optional

import numpy as np

import dask
import dask.array as da
import dask.bag as db

import kro
from kro._pyramid import _pair, build_levels

__all__ = ["decimate", "map_images", "pyramid", "resize", "to_ome_zarr", "zoom"]

_OPS = {"zoom": kro.zoom, "decimate": kro.decimate, "resize": kro.resize}


@contextlib.contextmanager
def _threads(n: Optional[int]):
    """The thread setting for one task: n threads, or the process's setting with None."""
    if n is None:
        yield
    else:
        with kro.num_threads(n):
            yield


def _window_task(plan: kro.Plan, threads, rect, window, piece):
    with _threads(threads):
        return plan.window(piece, rect, window)


def _run(operation, array, factor, method, fx, fy, size, roi, coi, chunks, threads):
    if not isinstance(array, da.Array):
        raise TypeError(f"{operation}: kro.dask works on dask arrays, not "
                        f"{type(array).__name__} (use kro.{operation} for NumPy arrays)")
    plan = kro.Plan(operation, array.shape, array.dtype, factor, method, fx=fx, fy=fy,
                    size=size, roi=roi, coi=coi)
    if chunks is None:
        # About one source chunk a task: the source chunk size scaled by the factor.
        fx, fy = plan.fx, plan.fy
        chunks = (max(1, round(array.chunksize[0] * fy)), max(1, round(array.chunksize[1] * fx)))
    if isinstance(chunks, (numbers.Integral, tuple)) and len(plan.shape) == 3:
        if isinstance(chunks, numbers.Integral):
            chunks = (chunks, chunks)
        if len(chunks) == 2:
            chunks = (*chunks, plan.shape[2])
    out_chunks = da.core.normalize_chunks(chunks, plan.shape, dtype=plan.dtype)
    if len(plan.shape) == 3 and len(out_chunks[2]) != 1:
        raise ValueError(f"{operation}: output chunks hold all channels of a pixel")
    rows = []
    y0 = 0
    for ch in out_chunks[0]:
        row = []
        x0 = 0
        for cw in out_chunks[1]:
            window = (x0, y0, x0 + cw, y0 + ch)
            rect = plan.source(window)
            shape = (ch, cw) + plan.shape[2:]
            if rect is None:
                block = da.zeros(shape, dtype=plan.dtype)
            else:
                x, y, w, h = rect
                piece = array[y:y + h, x:x + w]
                task = dask.delayed(_window_task, pure=True)(plan, threads, rect, window,
                                                              piece)
                block = da.from_delayed(task, shape=shape, dtype=plan.dtype)
            row.append(block)
            x0 += cw
        rows.append(da.concatenate(row, axis=1))
        y0 += ch
    return da.concatenate(rows, axis=0)


_DOC = """

    array: a dask array, 2-D (H, W) or (H, W, C) with C = 1..4, of uint8, uint16 or float32.
    factor, method, fx, fy, size, roi, coi: as for the NumPy function.
    chunks: the output's chunks (anything dask.array accepts; a pixel's channels stay in one
        chunk); by default about one source chunk's worth of output a task.
    threads: the library threads each task uses (default 1: the workers are the parallelism);
        None leaves the worker process's own setting.

    Returns a lazy dask array; computed, it equals the NumPy function on the whole array
    (materialised) byte for byte.
"""


def zoom(array, factor=None, method: str = "linear", *, fx=None, fy=None, size=None, roi=None,
         coi=None, chunks=None, threads: Optional[int] = 1):
    """kro.zoom over a dask array, chunk by chunk."""
    return _run("zoom", array, factor, method, fx, fy, size, roi, coi, chunks, threads)


def decimate(array, factor=None, method: str = "linear", *, fx=None, fy=None, size=None,
             roi=None, coi=None, chunks=None, threads: Optional[int] = 1):
    """kro.decimate over a dask array, chunk by chunk."""
    return _run("decimate", array, factor, method, fx, fy, size, roi, coi, chunks, threads)


def resize(array, factor=None, method: str = "linear", *, fx=None, fy=None, size=None, roi=None,
           coi=None, chunks=None, threads: Optional[int] = 1):
    """kro.resize over a dask array, chunk by chunk."""
    return _run("resize", array, factor, method, fx, fy, size, roi, coi, chunks, threads)


for _f in (zoom, decimate, resize):
    _f.__doc__ += _DOC


def _one(operation, threads, kwargs, image):
    with _threads(threads):
        return _OPS[operation](np.asarray(image), **kwargs)


def map_images(images, factor=None, method: str = "linear", *, operation: str = "resize",
               npartitions: Optional[int] = None, threads: Optional[int] = 1,
               **kwargs) -> db.Bag:
    """Resamples every image of a batch (a list or other sequence of arrays, or a dask.bag.Bag)
    with kro.zoom, kro.decimate or kro.resize (operation=), each image whole on one worker;
    returns a dask bag of the results in the batch's order. Each task uses `threads` library
    threads (None: the worker process's setting). Further keyword arguments (roi, coi, size,
    fx, fy, planar, ...) go to the operation.

    Example::

        >>> imgs = [np.full((8, 8), i, np.uint8) for i in range(4)]
        >>> [a.shape for a in kro.dask.map_images(imgs, size=(4, 2)).compute()]
        [(2, 4), (2, 4), (2, 4), (2, 4)]
    """
    if operation not in _OPS:
        raise ValueError(f"operation is one of {', '.join(_OPS)}, not {operation!r}")
    kwargs = dict(kwargs, factor=factor, method=method)
    bag = images if isinstance(images, db.Bag) else db.from_sequence(
        list(images), npartitions=npartitions)
    return bag.map(functools.partial(_one, operation, threads, kwargs))


def _plane_chunks(array, chunks):
    """The (rows, columns) chunk shape of every level: chunks, or the base's chunk shape."""
    if chunks is None:
        return tuple(array.chunksize[:2])
    if isinstance(chunks, numbers.Integral):
        return (int(chunks), int(chunks))
    if isinstance(chunks, tuple) and len(chunks) in (2, 3) and all(
            isinstance(n, numbers.Integral) and n > 0 for n in chunks):
        return (int(chunks[0]), int(chunks[1]))
    raise TypeError("chunks is an int or a (rows, columns) pair of ints")


def _level_maker(plane, threads):
    def make(source, ratios, method, planar=False):
        size = plane + source.shape[2:]
        return decimate(source, ratios, method, chunks=size, threads=threads)
    return make


def pyramid(array, factors=None, method: str = "super", *, factor=Fraction(1, 2),
            min_size: int = 256, from_base: bool = False, chunks=None,
            threads: Optional[int] = 1) -> List:
    """kro.pyramid of a dask array: the levels, smallest last, as lazy dask arrays.

    factors, method, factor, min_size, from_base: as for kro.pyramid. Each level is
    kro.dask.decimate of the level above (of the base with from_base=True), so its tasks
    read only the windows of the level above they need, and computed it is the bytes of
    kro.pyramid on the whole array.
    chunks: every level's (rows, columns) chunk shape; by default the base's.
    threads: the library threads of each task, as for kro.dask.decimate.

    Example::

        >>> scene = da.zeros((1000, 1400, 3), dtype=np.uint8, chunks=(256, 256, 3))
        >>> [level.shape for level in kro.dask.pyramid(scene, ["1/2", "1/4"])]
        [(500, 700, 3), (125, 175, 3)]
    """
    if not isinstance(array, da.Array):
        raise TypeError(f"pyramid: kro.dask works on dask arrays, not {type(array).__name__} "
                        f"(use kro.pyramid for NumPy arrays)")
    return build_levels(array, factors, method, factor, min_size, from_base, False,
                        _level_maker(_plane_chunks(array, chunks), threads))


def _ratio_text(r: Fraction) -> str:
    return str(r.numerator) if r.denominator == 1 else f"{r.numerator}/{r.denominator}"


def to_ome_zarr(array, store, factors=None, method: str = "super", *, factor=Fraction(1, 2),
                min_size: int = 256, from_base: bool = False, chunks=None,
                threads: Optional[int] = 1, name: Optional[str] = None, compute: bool = True):
    """Writes `array` (a dask array, (H, W) or (H, W, C)) and the levels of
    kro.dask.pyramid(array, ...) as an OME-Zarr multiscale group (OME-NGFF 0.4) in `store`
    (a folder path or a zarr store): datasets "0" (the array), "1", ... (the levels, smallest
    last), and the group's "multiscales" metadata, whose scale per dataset is the product of
    the factors down to it (1 / factor per axis; the level sizes are the floors of the
    scaled sizes). Needs zarr (Debian python3-zarr).

    OME-NGFF orders the axes channel first, so an (H, W, C) image is stored as (C, H, W)
    arrays with axes c, y, x (2-D images as y, x); each stored level is the transpose of the
    level's bytes and nothing else. Chunks are those of the levels (chunks=, or the base's
    (rows, columns) chunk shape), all channels in one chunk, chunk keys "/"-separated.

    Every level is computed and written by the active dask scheduler (a distributed Client
    when one is open): the whole image never needs to be in one process, and on a cluster
    `store` must be one every worker can write. Anything already in `store` is replaced.
    compute=False returns the dask.delayed write instead. Returns the zarr group.
    """
    import zarr

    if not isinstance(array, da.Array):
        raise TypeError(f"to_ome_zarr: kro.dask works on dask arrays, not "
                        f"{type(array).__name__}")
    if array.ndim not in (2, 3):
        raise ValueError("to_ome_zarr writes (H, W) or (H, W, C) images")
    plane = _plane_chunks(array, chunks)
    levels = pyramid(array, factors, method, factor=factor, min_size=min_size,
                     from_base=from_base, chunks=plane, threads=threads)
    # Each level's factor against the level above, and their products down to each dataset.
    steps = [_pair(f, "factor") for f in
             (list(factors) if factors is not None else [factor] * len(levels))]
    totals = [(Fraction(1), Fraction(1))]
    for fx, fy in steps:
        totals.append((totals[-1][0] * fx, totals[-1][1] * fy))

    channels = array.ndim == 3
    base = array.rechunk(plane + array.shape[2:])
    sources = [base] + levels
    if channels:
        sources = [level.transpose(2, 0, 1) for level in sources]
        axes = [{"name": "c", "type": "channel"}]
    else:
        axes = []
    axes += [{"name": "y", "type": "space"}, {"name": "x", "type": "space"}]

    group = zarr.open_group(store, mode="w")
    targets = []
    datasets = []
    for k, (source, (tx, ty)) in enumerate(zip(sources, totals)):
        targets.append(group.create_dataset(
            str(k), shape=source.shape, dtype=source.dtype,
            chunks=tuple(c[0] for c in source.chunks), dimension_separator="/"))
        scale = ([1.0] if channels else []) + [float(1 / ty), float(1 / tx)]
        datasets.append({"path": str(k),
                         "coordinateTransformations": [{"type": "scale", "scale": scale}]})
    group.attrs["multiscales"] = [{
        "version": "0.4",
        "name": name or "image",
        "axes": axes,
        "datasets": datasets,
        "type": method,
        "metadata": {"method": f"kro.decimate {method}",
                     "from_base": from_base,
                     "factors": [[_ratio_text(fx), _ratio_text(fy)] for fx, fy in steps]},
    }]
    # The level chunks are a regular grid (all of one size but the last) equal to the stored
    # chunks, so no two tasks write one chunk and no lock is needed.
    written = da.store(sources, targets, lock=False, compute=compute)
    return group if compute else written
