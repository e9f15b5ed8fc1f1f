"""kro's Lanczos against Pillow's Image.LANCZOS and OpenCV's INTER_LANCZOS4 on a photograph-like
8-bit RGB picture: for reductions by 1/2, 1/3 and 3/7 and enlargements by 2 and 7/3, the mean
absolute difference, the largest difference and the bias (mean signed difference, kro minus
peer) against Pillow, the same for an evaluation of kro's rule in double precision (NumPy's
sine, no rounding between the passes), and single-threaded times of the three side by side.

Run by scripts/bench-lanczos, which installs the package it measures; prints Markdown tables.
"""
import sys
import time
from fractions import Fraction

import numpy as np

import kro

try:
    from PIL import Image
except ImportError:  # pragma: no cover - the script's own requirement
    sys.exit("python3-pil is needed")
try:
    import cv2
except ImportError:
    cv2 = None

# Every factor divides these sides (2^2 3^2 7^2 and 2^3 3 7^2), so that each peer, given the
# output size, maps with the same factor as kro.
WIDTH, HEIGHT = 1764, 1176
FACTORS = [("x1/2", Fraction(1, 2)), ("x1/3", Fraction(1, 3)), ("x3/7", Fraction(3, 7)),
           ("x2", Fraction(2)), ("x7/3", Fraction(7, 3))]


def picture(width, height, seed=2027):
    """A repeatable photograph-like scene: a smooth background of slow waves, overlapping flat
    and textured objects with hard outlines, softened by a small lens blur, and a fine grain."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width].astype(np.float64)
    u, v = (x + 0.5) / width, (y + 0.5) / height
    img = np.empty((height, width, 3))
    for c in range(3):
        img[..., c] = (0.45 + 0.17 * np.sin(2 * np.pi * (1.3 * u + 0.21 * c))
                       + 0.14 * np.sin(2 * np.pi * (0.8 * v + 0.33 * c))
                       + 0.05 * np.sin(2 * np.pi * (6.1 * v + 4.7 * u)))
    for _ in range(40):
        cx, cy = rng.uniform(0, 1, 2)
        rx = rng.uniform(0.02, 0.15)
        ry = rx * rng.uniform(0.6, 1.4) * width / height
        inside = (((u - cx) / rx) ** 2 + ((v - cy) / ry) ** 2 < 1) if rng.random() < 0.5 \
            else ((abs(u - cx) < rx) & (abs(v - cy) < ry))
        shade = rng.uniform(0.1, 0.9, 3)
        for c in range(3):
            layer = shade[c] + 0.25 * (img[..., c] - 0.45)
            if rng.random() < 0.3:  # foliage, fabric: band-limited texture
                f = rng.uniform(30, 120)
                layer = layer + 0.08 * np.sin(2 * np.pi * f * u + 3 * np.sin(2 * np.pi * f * 0.7 * v))
            img[..., c] = np.where(inside, layer, img[..., c])
    # A 3 x 3 binomial blur (the lens), then grain of about two levels.
    k = np.array([1.0, 2.0, 1.0]) / 4
    pad = np.pad(img, ((1, 1), (1, 1), (0, 0)), mode="edge")
    img = sum(k[i] * pad[i:i + height] for i in range(3))
    pad = np.pad(img, ((0, 0), (1, 1), (0, 0)), mode="edge")
    img = sum(k[i] * pad[:, i:i + width] for i in range(3))
    img = img * 255 + rng.normal(0, 2, img.shape)
    return np.clip(np.rint(img), 0, 255).astype(np.uint8)


def rule_matrix(out, extent, factor):
    """The rule's weights along one axis (out x extent), in double with NumPy's sine: centres
    to centres, the kernel widened by the factor when reducing, cut at the edges, renormalised."""
    scale = factor.denominator / factor.numerator
    width = max(1.0, scale)
    j = np.arange(out)[:, None]
    g = np.arange(extent)[None, :]
    d = (g + 0.5 - (j + 0.5) * scale) / width
    w = np.where(np.abs(d) < 3, np.sinc(d) * np.sinc(d / 3), 0.0)
    return w / w.sum(axis=1, keepdims=True)


def rule_in_double(img, factor):
    oh = img.shape[0] * factor.numerator // factor.denominator
    ow = img.shape[1] * factor.numerator // factor.denominator
    wy, wx = rule_matrix(oh, img.shape[0], factor), rule_matrix(ow, img.shape[1], factor)
    out = np.empty((oh, ow, 3))
    for c in range(3):
        out[..., c] = wy @ (img[..., c].astype(np.float64) @ wx.T)
    return np.clip(np.floor(out + 0.5), 0, 255)


def compare(a, b):
    d = a.astype(np.float64) - b.astype(np.float64)
    return np.abs(d).mean(), np.abs(d).max(), d.mean()


def best_time(call, repeats=5):
    best = float("inf")
    for _ in range(repeats):
        t = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - t)
    return best * 1000


def main():
    kro.set_num_threads(1)
    if cv2 is not None:
        cv2.setNumThreads(1)
    img = picture(WIDTH, HEIGHT)
    pil = Image.fromarray(img)
    print(f"picture: {WIDTH} x {HEIGHT} RGB 8-bit, photograph-like (bench/lanczos_peers.py)")
    print()
    print("| factor | kro - Pillow: mean abs | max | bias | double rule - Pillow: mean abs "
          "| max | bias | kro - double rule: mean abs | max |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    times = []
    for name, f in FACTORS:
        ours = kro.resize(img, f, "lanczos")
        size = (ours.shape[1], ours.shape[0])
        theirs = np.asarray(pil.resize(size, Image.LANCZOS))
        exact = rule_in_double(img, f)
        a, b, c = compare(ours, theirs)
        e, g, h = compare(exact, theirs)
        k, m, _ = compare(ours, exact)
        print(f"| {name} | {a:.3f} | {b:.0f} | {c:+.3f} | {e:.3f} | {g:.0f} | {h:+.3f} "
              f"| {k:.3f} | {m:.0f} |")
        t_kro = best_time(lambda: kro.resize(img, f, "lanczos"))
        t_pil = best_time(lambda: pil.resize(size, Image.LANCZOS))
        t_cv = (best_time(lambda: cv2.resize(img, size, interpolation=cv2.INTER_LANCZOS4))
                if cv2 is not None else float("nan"))
        times.append((name, size, t_kro, t_pil, t_cv))
    print()
    print("Single-threaded times, best of 5 (ms; OpenCV INTER_LANCZOS4 has 8 x 8 taps at every "
          "factor, without widening when reducing):")
    print()
    print("| factor | result | kro | Pillow LANCZOS | OpenCV INTER_LANCZOS4 | kro / Pillow time "
          "| kro / OpenCV time |")
    print("|---|---|---:|---:|---:|---:|---:|")
    for name, size, t_kro, t_pil, t_cv in times:
        print(f"| {name} | {size[0]} x {size[1]} | {t_kro:.1f} | {t_pil:.1f} | {t_cv:.1f} "
              f"| {t_kro / t_pil:.2f} | {t_kro / t_cv:.2f} |")
    print()
    import PIL
    print(f"kro {getattr(kro, '__version__', '?')}, Pillow {PIL.__version__}, "
          f"OpenCV {cv2.__version__ if cv2 is not None else 'absent'}")


if __name__ == "__main__":
    main()
