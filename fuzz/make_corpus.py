#!/usr/bin/env python3
"""Writes the seed corpus of kro_fuzz: one file per typical case, encoded in the byte layout
that tests/reliability/fuzz_harness.h decodes (plain and tiled images of every depth and order,
ROI and COI, masks, each operation and interpolation)."""
import itertools
import os
import struct
import sys

DEPTH = {"1u": 0, "8u": 1, "16u": 2, "32f": 3, "8s": 6, "16s": 7}
ALIGN = {4: 0, 8: 1, 16: 2, 32: 3}


def image(depth="8u", channels=1, alpha=False, plane=False, align=4, w=8, h=8,
          tile=None, roi=None, mask=None, seed=7, borders=(1, 0, 2, 0, 3, 0, 0, 5)):
    b = [1 if tile else 0, DEPTH[depth]]
    if depth != "1u":
        b.append(channels - 1)
    b += [3 if alpha else 0, 1 if plane else 0, 0, ALIGN[align], w - 1, h - 1]
    if tile:
        b += [tile[0] // 8 - 1, tile[1] // 8 - 1, 0]
    b += list(borders)
    if roi:
        coi, x, y, rw, rh = roi
        b += [1, coi + 1, x + 2, y + 2, rw + 1, rh + 1]
    else:
        b.append(0)
    if mask:
        mw, mh, mroi = mask
        b += [1, mw - 1, mh - 1, 0]
        if mroi:
            x, y, rw, rh = mroi
            b += [1, 1, x + 2, y + 2, rw + 1, rh + 1]
        else:
            b.append(0)
    else:
        b.append(0)
    b += list(struct.pack("<I", seed)) + [0, 0]
    return b


def case(op, interp, xd, xs, yd, ys, src, dst):
    return bytes([op, interp, xd - 1, xs - 1, yd - 1, ys - 1] + src + dst)


def seeds():
    ops = {"zoom": 0, "decimate": 1, "resize": 2}
    for depth, plane in itertools.product(DEPTH, (False, True)):
        if depth == "1u" and plane:
            continue
        ch = 1 if depth == "1u" else 3
        for interp in range(3):
            yield f"zoom-{depth}-{'plane' if plane else 'pixel'}-{interp}", case(
                ops["zoom"], interp, 2, 1, 3, 2,
                image(depth, ch, plane=plane, w=7, h=6),
                image(depth, ch, plane=plane, w=16, h=12))
        for interp in range(4):
            yield f"decimate-{depth}-{'plane' if plane else 'pixel'}-{interp}", case(
                ops["decimate"], interp, 1, 2, 2, 3,
                image(depth, ch, plane=plane, w=20, h=18),
                image(depth, ch, plane=plane, w=10, h=12))
    yield "zoom-roi-coi", case(0, 1, 3, 1, 2, 1, image("8u", 3, w=10, h=10, roi=(2, 1, 2, 5, 4)),
                               image("8u", 3, w=30, h=20, roi=(3, 4, 1, 20, 10)))
    yield "zoom-dst-mask", case(0, 2, 2, 1, 2, 1, image("16u", 1, w=9, h=9),
                                image("16u", 1, w=20, h=20, mask=(24, 24, (3, 2, 18, 18))))
    yield "zoom-src-mask", case(0, 0, 2, 1, 2, 1, image("8u", 1, w=9, h=9, mask=(9, 9, None)),
                                image("8u", 1, w=18, h=18))
    yield "zoom-tiled-dst", case(0, 1, 2, 1, 2, 1, image("8u", 2, w=20, h=20),
                                 image("8u", 2, w=40, h=40, tile=(16, 8), roi=(0, 3, 5, 30, 30)))
    yield "zoom-tiled-src", case(0, 2, 3, 2, 3, 2, image("32f", 1, w=30, h=30, tile=(8, 16)),
                                 image("32f", 1, w=45, h=45))
    yield "zoom-tiled-both", case(0, 0, 2, 1, 2, 1, image("1u", w=24, h=24, tile=(8, 8)),
                                  image("1u", w=48, h=48, tile=(16, 24)))
    yield "decimate-tiled-dst", case(1, 3, 1, 3, 1, 2, image("8u", 4, alpha=True, w=48, h=40),
                                     image("8u", 3, w=16, h=20, tile=(8, 8)))
    yield "decimate-tiled-src", case(1, 1, 2, 5, 1, 2, image("16u", 1, w=50, h=30, tile=(24, 16)),
                                     image("16u", 1, w=20, h=15))
    yield "decimate-coi", case(1, 2, 1, 2, 1, 2, image("32f", 3, plane=True, w=16, h=16,
                                                        roi=(2, 2, 2, 12, 12)),
                               image("32f", 1, plane=True, w=8, h=8))
    yield "resize-super", case(2, 3, 2, 3, 1, 2, image("8u", 1, w=30, h=30),
                               image("8u", 1, w=20, h=15))
    yield "resize-mixed", case(2, 1, 1, 2, 2, 1, image("16u", 2, w=16, h=8),
                               image("16u", 2, w=8, h=16))
    yield "zoom-in-place", case(0xF0, 0, 1, 1, 1, 1, image("8u"), image("8u"))
    yield "zoom-alloc-failure", case(0x0C, 1, 2, 1, 2, 1, image("8u"), image("8u", w=16, h=16))[:1] \
        + bytes([3]) + case(0x0C, 1, 2, 1, 2, 1, image("8u"), image("8u", w=16, h=16))[1:]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus")
    os.makedirs(out, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
