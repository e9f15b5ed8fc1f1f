"""kro.dask on a local cluster of 1, 2, 4 and 8 worker processes (one thread each): a generated
side x side x 3 uint8 Zarr image (made chunk by chunk), decimated 1/8 with super-sampling and
zoomed 2x linear, each result written back to Zarr chunk by chunk. Prints a Markdown table
(wall time, speed-up, peak memory per worker) and writes the speed-up plot as a PNG.

    python3 bench/dask/scaling.py [--side 40000] [--folder /tmp/kro-dask-bench]
                                  [--plot bench/dask-scaling.png] [--workers 1,2,4,8]

Not part of CI. Worker peak memory is the largest resident set any worker process reached.
"""
import argparse
import resource
import sys
import time
from fractions import Fraction
from pathlib import Path

import dask.array as da
from distributed import Client, LocalCluster

import kro.dask

# The image of the example: a smooth pattern with noise, made chunk by chunk.
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "python" / "examples"))
from dask_zarr import make_image  # noqa: E402


def peak_rss_mib() -> float:
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0


def run(workers: int, image_path: Path, out: Path, job: str):
    with LocalCluster(n_workers=workers, threads_per_worker=1, dashboard_address=None,
                      memory_limit=0) as cluster, Client(cluster) as client:
        image = da.from_zarr(str(image_path))
        if job == "decimate 1/8 super":
            result = kro.dask.decimate(image, Fraction(1, 8), "super", chunks=(1000, 1000, 3))
        else:
            result = kro.dask.zoom(image, 2, "linear", chunks=(2000, 2000, 3))
        start = time.perf_counter()
        result.to_zarr(str(out), overwrite=True)
        wall = time.perf_counter() - start
        peaks = client.run(peak_rss_mib)
    return wall, max(peaks.values()), result.shape


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--side", type=int, default=40000)
    ap.add_argument("--folder", default="/tmp/kro-dask-bench")
    ap.add_argument("--plot", default=str(Path(__file__).resolve().parent.parent /
                                          "dask-scaling.png"))
    ap.add_argument("--workers", default="1,2,4,8")
    args = ap.parse_args()
    folder = Path(args.folder)
    folder.mkdir(parents=True, exist_ok=True)
    image_path = folder / f"image-{args.side}.zarr"
    t = time.perf_counter()
    make_image(image_path, args.side)
    print(f"image {args.side} x {args.side} x 3 uint8 ready in {time.perf_counter() - t:.0f} s")
    counts = [int(n) for n in args.workers.split(",")]
    rows = {}
    for job in ("decimate 1/8 super", "zoom 2x linear"):
        for n in counts:
            wall, peak, shape = run(n, image_path, folder / "out.zarr", job)
            rows.setdefault(job, []).append((n, wall, peak, shape))
            print(f"{job}: {n} workers {wall:.1f} s, peak {peak:.0f} MiB", flush=True)
    print()
    print("| job | output | workers | wall time (s) | speed-up | peak memory per worker (MiB) |")
    print("|---|---|---|---|---|---|")
    for job, results in rows.items():
        base = results[0][1]
        for n, wall, peak, shape in results:
            print(f"| {job} | {shape[1]} x {shape[0]} x 3 | {n} | {wall:.1f} | "
                  f"{base / wall:.2f} | {peak:.0f} |")

    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, ax = plt.subplots(figsize=(6, 4))
    for job, results in rows.items():
        base = results[0][1]
        ax.plot([r[0] for r in results], [base / r[1] for r in results], "o-", label=job)
    ax.plot(counts, counts, ":", color="grey", label="linear")
    ax.set_xlabel("worker processes")
    ax.set_ylabel("speed-up over 1 worker")
    ax.set_title(f"kro.dask, {args.side} x {args.side} RGB Zarr")
    ax.legend()
    fig.tight_layout()
    fig.savefig(args.plot, dpi=100)
    print(f"plot: {args.plot}")


if __name__ == "__main__":
    main()
