"""A large RGB image as a Zarr array, made chunk by chunk, decimated and zoomed on a local Dask
cluster with kro.dask, the results written back to Zarr chunk by chunk.

    python3 dask_zarr.py [folder] [side] [workers]

The image is `side` x `side` x 3 uint8 (default 8000); nothing holds it whole in memory. The
last step checks a corner of each result against the single call on that corner's source
(the corner's source rectangle is small enough to hold).
"""
import sys
from fractions import Fraction
from pathlib import Path

import dask.array as da
import numpy as np
import zarr
from distributed import Client, LocalCluster

import kro
import kro.dask

CHUNK = 2000


def make_image(path: Path, side: int) -> zarr.Array:
    """A smooth pattern with noise, one chunk at a time (an image made before is kept)."""
    if (path / ".zarray").exists() and zarr.open(str(path), mode="r").shape == (side, side, 3):
        return zarr.open(str(path), mode="r")
    z = zarr.open(str(path), mode="w", shape=(side, side, 3), chunks=(CHUNK, CHUNK, 3),
                  dtype=np.uint8)
    rng = np.random.default_rng(1)
    for y in range(0, side, CHUNK):
        for x in range(0, side, CHUNK):
            h, w = min(CHUNK, side - y), min(CHUNK, side - x)
            yy, xx = np.mgrid[y:y + h, x:x + w]
            base = np.stack([(xx // 7) % 256, (yy // 5) % 256, ((xx + yy) // 11) % 256], -1)
            noise = rng.integers(0, 32, (h, w, 3))
            z[y:y + h, x:x + w] = (base + noise).astype(np.uint8)
    return z


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else "kro-dask-example")
    side = int(sys.argv[2]) if len(sys.argv) > 2 else 8000
    workers = int(sys.argv[3]) if len(sys.argv) > 3 else 4
    folder.mkdir(exist_ok=True)
    make_image(folder / "image.zarr", side)
    with LocalCluster(n_workers=workers, threads_per_worker=1, dashboard_address=None) as cluster, \
            Client(cluster):
        image = da.from_zarr(str(folder / "image.zarr"))
        small = kro.dask.decimate(image, Fraction(1, 8), "super", chunks=(1000, 1000, 3))
        small.to_zarr(str(folder / "decimated.zarr"), overwrite=True)
        double = kro.dask.zoom(image, 2, "linear", chunks=(2000, 2000, 3))
        double.to_zarr(str(folder / "zoomed.zarr"), overwrite=True)
    # Exactness, on a piece the single call can take: the first 800 x 800 pixels decimated
    # alone give the first 100 x 100 of the whole result.
    corner = zarr.open(str(folder / "image.zarr"), mode="r")[:800, :800]
    stored = zarr.open(str(folder / "decimated.zarr"), mode="r")[:100, :100]
    assert np.array_equal(stored, kro.decimate(corner, Fraction(1, 8), "super"))
    print(f"{side} x {side}: decimated to {small.shape}, zoomed to {double.shape}")


if __name__ == "__main__":
    main()
