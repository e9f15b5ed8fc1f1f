"""Halve an image larger than memory: both images are memory-mapped .npy files, and the
library reads and writes them one 256 x 256 tile at a time.

    python3 tiled_memmap.py                 # a 20000 x 20000 gray image (400 MB on disk)
    python3 tiled_memmap.py --size 2000 --dir /tmp
"""
import argparse
import time
from fractions import Fraction
from pathlib import Path

import numpy as np

import kro


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", type=int, default=20000, help="source width and height")
    parser.add_argument("--dir", default=".", help="folder for big.npy and half.npy")
    args = parser.parse_args()
    folder = Path(args.dir)
    n = args.size

    # The source: a gradient written band by band, never whole in memory.
    big = np.lib.format.open_memmap(folder / "big.npy", "w+", np.uint8, (n, n))
    for y in range(0, n, 1024):
        rows = np.arange(y, min(y + 1024, n))[:, None]
        big[y:y + 1024] = ((rows + np.arange(n)[None, :]) % 256).astype(np.uint8)
    big.flush()

    half = np.lib.format.open_memmap(folder / "half.npy", "w+", np.uint8, (n // 2, n // 2))
    start = time.perf_counter()
    kro.decimate(kro.TiledImage.from_array(big, (256, 256)), Fraction(1, 2), "super",
                 out=kro.TiledImage.from_array(half, (256, 256)))
    half.flush()
    print(f"{n} x {n} -> {n // 2} x {n // 2} in {time.perf_counter() - start:.2f} s")


if __name__ == "__main__":
    main()
