"""Every method, depth, layout, region, mask and tiling of the golden calls, replayed through the
Python package and digested as the C library's own golden test digests them: the stored
digests are what the C library computes when called directly from C."""
import re
from fractions import Fraction
from pathlib import Path

import numpy as np
import pytest

import kro

GOLDEN = Path(__file__).resolve().parents[2] / "tests" / "platform" / "golden_digests.h"

# The calls of tests/platform/golden_test.cpp.
FORMATS = [(1, "1u", 0), (1, "8u", 0), (3, "8u", 0), (3, "8u", 1), (4, "8u", 0), (1, "16u", 0),
           (2, "16u", 0), (3, "16u", 1), (1, "32f", 0), (3, "32f", 0), (2, "32f", 1)]
TILED_SRC, TILED_DST, SRC_MASK, DST_MASK, ROI, MASK_ROI = 1, 2, 4, 8, 16, 32
ZOOMING = [0, ROI, DST_MASK, DST_MASK | ROI, SRC_MASK, SRC_MASK | ROI, SRC_MASK | DST_MASK,
           SRC_MASK | DST_MASK | ROI, SRC_MASK | DST_MASK | MASK_ROI, TILED_SRC, TILED_SRC | ROI,
           TILED_DST, TILED_DST | ROI, TILED_SRC | TILED_DST, TILED_SRC | TILED_DST | ROI,
           TILED_SRC | SRC_MASK | DST_MASK, TILED_DST | SRC_MASK | DST_MASK | ROI,
           TILED_SRC | TILED_DST | SRC_MASK | DST_MASK | ROI | MASK_ROI]
BLOCKS = [0, SRC_MASK | DST_MASK | ROI | MASK_ROI, TILED_SRC,
          TILED_SRC | SRC_MASK | DST_MASK | ROI | MASK_ROI]
REDUCING = [0, ROI, TILED_DST, TILED_DST | ROI, TILED_SRC, TILED_SRC | ROI,
            TILED_SRC | TILED_DST, TILED_SRC | TILED_DST | ROI]
WIDE = [0, ROI, SRC_MASK | DST_MASK, TILED_SRC | TILED_DST | ROI]
# name, function, source size, destination size, xDst, xSrc, yDst, ySrc, methods, variants
OPERATIONS = [
    ("zoom", kro.zoom, (11, 9), (29, 22), 5, 2, 7, 3, range(0, 3), ZOOMING),
    ("zoomblocks", kro.zoom, (31, 27), (70, 67), 9, 4, 5, 2, range(0, 3), BLOCKS),
    ("decimate", kro.decimate, (29, 22), (11, 9), 2, 5, 3, 7, range(0, 4), REDUCING),
    ("zoomwhole", kro.zoom, (40, 12), (80, 36), 2, 1, 3, 1, range(0, 3), WIDE),
    ("decimatewide", kro.decimate, (150, 30), (60, 12), 2, 5, 2, 5, range(0, 4), WIDE),
    ("decimatehalf", kro.decimate, (150, 30), (75, 15), 1, 2, 1, 2, range(0, 4), WIDE),
    ("decimaterows", kro.decimate, (70, 30), (70, 10), 1, 1, 1, 3, range(0, 4), WIDE),
    ("resize", kro.resize, (13, 17), (21, 6), 3, 2, 1, 3, range(0, 3), ZOOMING),
    ("resize", kro.resize, (29, 22), (11, 9), 2, 5, 3, 7, range(3, 4), REDUCING),
]
METHODS = ["nearest", "linear", "cubic", "super"]
SHORT = ["nn", "linear", "cubic", "super"]
BITS = {"1u": 1, "8u": 8, "16u": 16, "32f": 32}
DTYPES = {"8u": np.uint8, "16u": np.uint16, "32f": np.float32}


def stored_digests():
    """Every call's digest: its own, or for a tiled call stored as "equal to the plain call",
    its plain twin's."""
    text = GOLDEN.read_text()
    digests = {m.group(1): int(m.group(2), 16)
               for m in re.finditer(r'\{"([^"]+)", 0x([0-9a-f]+)ull[,}]', text)}
    for m in re.finditer(r'\{"([^"]+)", 0, "equal to the plain call"\}', text):
        digests[m.group(1)] = digests[m.group(1).replace("/tiledsrc", "").replace("/tileddst", "")]
    return digests


def pattern(size, depth, seed):
    """The golden test's deterministic content: a linear congruential byte or float stream."""
    s = seed
    out = bytearray(size)
    if depth == "32f":
        values = []
        for _ in range(size // 4):
            s = (s * 1664525 + 1013904223) & 0xFFFFFFFF
            values.append(((s >> 20) - 2048) / 16.0)
        out[:len(values) * 4] = np.array(values, "<f4").tobytes()
    else:
        for i in range(size):
            s = (s * 1664525 + 1013904223) & 0xFFFFFFFF
            out[i] = s >> 24
    return out


def fnv1a(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


def row_step(width, values, bits):
    return (width * values * bits + 31) // 32 * 4


class Side:
    """One image of a call: a library-layout buffer (rows aligned to 4 bytes) and the view of
    it that the package takes, plain or as 8 x 8 tiles."""

    def __init__(self, channels, depth, planar, width, height, tiled, seed):
        self.depth, self.width, self.height = depth, width, height
        bits = BITS[depth]
        self.step = row_step(width, 1 if planar else channels, bits)
        planes = channels if planar else 1
        raw = np.zeros(self.step * height * planes + 32, np.uint8)
        offset = (-raw.ctypes.data) % 32
        self.buffer = raw[offset:offset + self.step * height * planes]
        self.buffer[:] = np.frombuffer(pattern(self.buffer.size, depth, seed), np.uint8)
        self.bits = None
        if depth == "1u":
            rows = self.buffer.reshape(height, self.step)
            self.image = kro.BitImage(rows, width)
            if tiled:
                self.bits = self.image.to_bool()
                self.image = kro.TiledImage.from_array(self.bits, (8, 8))
            return
        dtype = np.dtype(DTYPES[depth])
        e = dtype.itemsize
        if planar:
            shape, strides = (channels, height, width), (self.step * height, self.step, e)
        elif channels == 1:
            shape, strides = (height, width), (self.step, e)
        else:
            shape, strides = (height, width, channels), (self.step, channels * e, e)
        view = np.ndarray(shape, dtype, buffer=self.buffer, strides=strides)
        self.image = kro.TiledImage.from_array(view, (8, 8), planar=planar) if tiled else view

    def digest_bytes(self):
        if self.bits is not None:  # a tiled 1-bit image: its pixels go back into the buffer
            kro.BitImage(self.buffer.reshape(self.height, self.step), self.width).assign(
                self.bits)
        return self.buffer.tobytes()


def mask(width, height, seed):
    rows = np.frombuffer(pattern(row_step(width, 1, 1) * height, "1u", seed), np.uint8)
    return kro.BitImage(rows.reshape(height, -1).copy(), width).to_bool()


def calls(group):
    for name, fn, (sw, sh), (dw, dh), xd, xs, yd, ys, methods, variants in OPERATIONS:
        if name != group:
            continue
        for channels, depth, order in FORMATS:
            for method in methods:
                for flags in variants:
                    label = f"{name}/{depth}/{'plane' if order else 'pixel'}{channels}/" \
                            f"{SHORT[method]}"
                    for bit, word in ((TILED_SRC, "tiledsrc"), (TILED_DST, "tileddst"),
                                      (SRC_MASK, "srcmask"), (DST_MASK, "dstmask"),
                                      (ROI, "roi"), (MASK_ROI, "maskroi")):
                        if flags & bit:
                            label += "/" + word
                    yield label, fn, channels, depth, order, (sw, sh), (dw, dh), \
                        (Fraction(xd, xs), Fraction(yd, ys)), METHODS[method], flags


def replay(fn, channels, depth, order, src_size, dst_size, factor, method, flags):
    (sw, sh), (dw, dh) = src_size, dst_size
    src = Side(channels, depth, order, sw, sh, flags & TILED_SRC, 1234567)
    dst = Side(channels, depth, order, dw, dh, flags & TILED_DST, 7654321)
    kw = {}
    if flags & ROI:
        coi = 1 if channels > 1 else None
        kw.update(roi=(1, 2, sw - 3, sh - 2), coi=coi, out_roi=(2, 1, dw - 3, dh - 2),
                  out_coi=coi)
    # Decimation never reads masks, so its golden calls with masks are its calls without; the
    # package refuses masks there.
    zooming = fn is kro.zoom or (fn is kro.resize and method != "super")
    if flags & SRC_MASK and zooming:
        kw["mask"] = mask(sw, sh, 99)
        if flags & MASK_ROI:
            kw["mask_roi"] = (2, 1, sw - 3, sh - 3)
    if flags & DST_MASK and zooming:
        kw["out_mask"] = mask(dw, dh, 77)
        if flags & MASK_ROI:
            kw["out_mask_roi"] = (1, 2, dw - 4, dh - 3)
    # A (x, y) pair of Fractions whenever the two axes differ; one ratio otherwise.
    f = factor if factor[0] != factor[1] else factor[0]
    fn(src.image, f, method, out=dst.image, planar=bool(order), **kw)
    return fnv1a(dst.digest_bytes())


@pytest.mark.parametrize("group", sorted({op[0] for op in OPERATIONS}))
def test_golden_calls_give_the_c_library_bytes(group):
    stored = stored_digests()
    wrong, seen = [], 0
    for label, *call in calls(group):
        seen += 1
        if replay(*call) != stored[label]:
            wrong.append(label)
    assert seen and not wrong, f"{len(wrong)} of {seen} differ: {wrong[:10]}"
