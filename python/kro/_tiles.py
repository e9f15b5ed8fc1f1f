"""Tiled images whose pixels Python callables serve one tile at a time."""
from __future__ import annotations

from typing import Callable, Optional, Tuple

import numpy as np

from . import _kro
from ._layout import DEPTHS, Format, aligned_buffer, format_of, load, store, typed_view

TILE_ALIGN = 32


class TiledImage:
    """An image that the library reads or writes tile by tile, so it never needs the whole
    image in memory.

    ``shape`` and ``dtype`` are those of the whole image as an array would have them ((H, W),
    (H, W, C), or (C, H, W) with ``planar=True``; dtype uint8, uint16, float32 or bool for
    1-bit images). ``tile`` is (tile width, tile height), each a multiple of 8; tile (tx, ty)
    covers columns tx * tile width on and rows ty * tile height on.

    ``read(tx, ty)`` returns the tile's pixels as an array of the image's dtype and layout:
    the whole tile, or only its part inside the image for tiles on the right and bottom
    edges. ``write(tx, ty, pixels)`` receives a written tile's pixels inside the image. An
    output needs ``read`` too unless it starts out all zeros: the library writes only part of
    a tile (its region, under masks), and the rest of the tile is handed back as read.

    Example::

        >>> big = np.zeros((1024, 1024), np.uint8)  # or np.load("big.npy", mmap_mode="r")
        >>> half = np.zeros((512, 512), np.uint8)
        >>> kro.decimate(kro.TiledImage.from_array(big, (256, 256)), Fraction(1, 2), "super",
        ...              out=kro.TiledImage.from_array(half, (256, 256)))
        TiledImage(shape=(512, 512), dtype=uint8, tile=(256, 256))
    """

    def __init__(self, shape: Tuple[int, ...], dtype, tile: Tuple[int, int],
                 read: Optional[Callable] = None, write: Optional[Callable] = None, *,
                 planar: bool = False):
        dtype = np.dtype(dtype)
        shape = tuple(int(n) for n in shape)
        if dtype == np.bool_:
            if len(shape) != 2:
                raise ValueError("a 1-bit tiled image has a 2-D shape")
            self.format = Format(None, 1, False, shape[1], shape[0])
        elif dtype in DEPTHS:
            # The format of an array of that shape, without making one.
            probe = np.lib.stride_tricks.as_strided(np.zeros(1, dtype), shape, (0,) * len(shape))
            self.format = format_of(probe, planar)
        else:
            raise TypeError(f"kro works on uint8, uint16, float32 and bool images, not {dtype}")
        tw, th = (int(n) for n in tile)
        if tw < 8 or th < 8 or tw % 8 or th % 8:
            raise ValueError(f"tile sizes are positive multiples of 8, not {tw} x {th}")
        if read is None and write is None:
            raise TypeError("a tiled image needs read or write")
        self.shape = shape
        self.dtype = dtype
        self.tile = (tw, th)
        self.read = read
        self.write = write
        self.tile_format = Format(self.format.dtype, self.format.channels, self.format.planar,
                                  tw, th)

    @classmethod
    def from_array(cls, array: np.ndarray, tile: Tuple[int, int], *,
                   planar: bool = False) -> "TiledImage":
        """A tiled image over an array (for example a memory-mapped .npy file): tiles are
        read from and written back to its slices."""
        tw, th = tile

        def window(tx, ty):
            rows = slice(ty * th, (ty + 1) * th)
            cols = slice(tx * tw, (tx + 1) * tw)
            return (slice(None), rows, cols) if planar and array.ndim == 3 else (rows, cols)

        def read(tx, ty):
            return array[window(tx, ty)]

        def write(tx, ty, pixels):
            array[window(tx, ty)] = pixels

        return cls(array.shape, array.dtype, tile, read, write if array.flags.writeable else None,
                   planar=planar)

    def _inside(self, tx: int, ty: int) -> Tuple[int, int]:
        tw, th = self.tile
        return (min(tw, self.format.width - tx * tw), min(th, self.format.height - ty * th))

    def _tile_view(self, buffer: np.ndarray) -> np.ndarray:
        return typed_view(buffer, self.tile_format, self.tile_format.step(TILE_ALIGN))

    def _clip(self, view_or_array, w: int, h: int):
        if self.format.planar:
            return view_or_array[:, :h, :w]
        return view_or_array[:h, :w]

    # Called by the compiled core: the tile's pixels in the library's tile layout.
    def _obtain(self, tx: int, ty: int, for_writing: bool) -> np.ndarray:
        buffer = aligned_buffer(self.tile_format.size(TILE_ALIGN), TILE_ALIGN)
        if self.read is None:
            return buffer
        w, h = self._inside(tx, ty)
        pixels = np.asarray(self.read(tx, ty))
        part = self._part_format(w, h)
        want = part.shape()
        if pixels.dtype != self.dtype:
            raise TypeError(f"tile ({tx}, {ty}) has dtype {pixels.dtype}, not {self.dtype}")
        if pixels.shape != want:
            pixels = self._clip(pixels, w, h) if pixels.ndim == len(want) else pixels
            if pixels.shape != want:
                raise ValueError(f"tile ({tx}, {ty}) has shape {np.shape(pixels)}, "
                                 f"expected {want}")
        view = self._tile_view(buffer)
        if self.format.dtype is None:
            store(view[:h], pixels, part)
        else:
            store(self._clip(view, w, h), pixels, part)
        return buffer

    def _release(self, tx: int, ty: int, written: bool, buffer: np.ndarray) -> None:
        if not written or self.write is None:
            return
        w, h = self._inside(tx, ty)
        part = self._part_format(w, h)
        view = self._tile_view(buffer)
        pixels = np.empty(part.shape(), bool if part.dtype is None else part.dtype)
        if self.format.dtype is None:
            load(view[:h], pixels, part)
        else:
            pixels[...] = self._clip(view, w, h)
        self.write(tx, ty, pixels)

    def _part_format(self, w: int, h: int) -> Format:
        f = self.format
        return Format(f.dtype, f.channels, f.planar, w, h)

    def library_image(self, roi, mask):
        """The image as the compiled core hands it to the library, with its region and mask."""
        f = self.format
        return _kro.Image.tiled(self, f.depth, f.channels, f.planar, f.width, f.height,
                                self.tile[0], self.tile[1], roi, mask)

    def __repr__(self):
        return f"TiledImage(shape={self.shape}, dtype={self.dtype}, tile={self.tile})"

