#!/usr/bin/env python3
"""Writes fuzz/files: hostile image files for kro-resize, each small, run by the tool tests
(tests/tools/hostile_files_test.cpp). A name starting "size-" claims a size the tool must
refuse from the header alone (exit 2, at once, nothing allocated for the pixels); "damaged-"
holds broken data that must end the run with an exit code, never a crash or an endless run."""
import os
import struct
import sys
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "files")


def chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def png(width, height, bit_depth, color, interlace=0, idat=None):
    head = b"\x89PNG\r\n\x1a\n"
    ihdr = struct.pack(">IIBBBBB", width, height, bit_depth, color, 0, 0, interlace)
    data = zlib.compress(b"\0" * 16) if idat is None else idat
    return head + chunk(b"IHDR", ihdr) + chunk(b"IDAT", data) + chunk(b"IEND", b"")


def tiff_strip(width, height, byte_count):
    entries = [(256, 4, width), (257, 4, height), (258, 3, 8), (259, 3, 1), (262, 3, 1),
               (273, 4, 8 + 2 + 12 * 9 + 4), (277, 3, 1), (278, 4, 1), (279, 4, byte_count)]
    ifd = struct.pack("<H", len(entries))
    for tag, kind, value in entries:
        if kind == 3:
            ifd += struct.pack("<HHIHH", tag, kind, 1, value, 0)
        else:
            ifd += struct.pack("<HHII", tag, kind, 1, value)
    ifd += struct.pack("<I", 0)
    return b"II*\0" + struct.pack("<I", 8) + ifd + b"\0" * 16


def jpeg_header(sof, width, height, scan=b""):
    # SOI, one quantisation table, the frame (three components), then a scan header.
    dqt = b"\xff\xdb" + struct.pack(">H", 67) + b"\0" + bytes(range(1, 65))
    frame = struct.pack(">BHHB", 8, height, width, 3) + b"\x01\x22\x00\x02\x11\x00\x03\x11\x00"
    sof_segment = bytes([0xFF, sof]) + struct.pack(">H", len(frame) + 2) + frame
    # One DC table of a single code, so that a scan can begin.
    dht = b"\xff\xc4" + struct.pack(">H", 3 + 16 + 1) + b"\x00" + b"\x01" + b"\0" * 15 + b"\x00"
    sos_body = b"\x03\x01\x00\x02\x00\x03\x00" + (b"\x00\x00\x00" if sof == 0xC2 else b"\x00\x3f\x00")
    sos = b"\xff\xda" + struct.pack(">H", len(sos_body) + 2) + sos_body
    return b"\xff\xd8" + dqt + sof_segment + dht + sos + scan


def webp_lossless(width, height):
    # A VP8L header: signature 0x2f, 14 bits of width - 1, 14 of height - 1, alpha, version.
    bits = (width - 1) | ((height - 1) << 14) | (1 << 28)
    payload = b"\x2f" + struct.pack("<I", bits) + b"\x00" * 8
    vp8l = b"VP8L" + struct.pack("<I", len(payload)) + payload
    return b"RIFF" + struct.pack("<I", 4 + len(vp8l)) + b"WEBP" + vp8l


FILES = {
    # Sizes refused from the header.
    "size-png-2147483647x1-rgba16.png": png(2147483647, 1, 16, 6),
    "size-png-interlaced-1x2147483647.png": png(1, 2147483647, 8, 0, interlace=1),
    "size-pbm-2147483647x1.pbm": b"P4\n2147483647 1\n" + b"\0" * 16,
    "size-ppm-65535x65535-truncated.ppm": b"P6\n65535 65535\n255\n" + b"\0" * 64,
    "size-tiff-2147483647-wide.tif": tiff_strip(2147483647, 1, 2147483647),
    "size-jpeg-progressive-65500x65500.jpg": jpeg_header(0xC2, 65500, 65500),
    "size-webp-16383x16383-truncated.webp": webp_lossless(16383, 16383),
    # Damaged data.
    "damaged-png-bad-idat.png": png(64, 64, 8, 2, idat=b"\x78\x9c" + b"\xff" * 40),
    "damaged-jpeg-65500x65500-ends-early.jpg": jpeg_header(0xC0, 65500, 65500, b"\0" * 32),
    "damaged-pgm-plain-bad-value.pgm": b"P2\n4 4\n255\n1 2 3 300\n",
    "damaged-tiff-strip-past-end.tif": tiff_strip(64, 1, 4096),
}


def main():
    os.makedirs(HERE, exist_ok=True)
    for name, data in FILES.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)
    print(f"{len(FILES)} files in {HERE}", file=sys.stderr)


if __name__ == "__main__":
    main()
