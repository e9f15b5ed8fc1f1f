"""How NumPy arrays meet the library's image layout.

The library reads and writes rows of ``width_step`` bytes, where the step is the row's byte
count rounded up to the image's alignment (4, 8, 16 or 32 bytes); in planar images every plane
is ``height`` such rows. An array whose memory has exactly that shape is handed to the library
in place; any other array is copied once into an aligned buffer (and, for outputs, copied back).
"""
from __future__ import annotations

from dataclasses import dataclass
from typing import Optional, Tuple

import numpy as np

from . import _kro
from ._bits import BitImage

ALIGNS = (32, 16, 8, 4)
COPY_ALIGN = 32
DEPTHS = {np.dtype(np.uint8): 8, np.dtype(np.uint16): 16, np.dtype(np.float32): 32}
DEPTH_1U = 1


def row_step(width: int, values_per_pixel: int, bits: int, align: int) -> int:
    """Bytes of one library row: width pixels of values_per_pixel values of bits, aligned."""
    a = 8 * align
    return (width * values_per_pixel * bits + a - 1) // a * a // 8


@dataclass(frozen=True)
class Format:
    """What the library needs to know of an image: element kind, channels, order and size."""

    dtype: Optional[np.dtype]  # None for 1-bit images
    channels: int
    planar: bool
    width: int
    height: int

    @property
    def bits(self) -> int:
        return DEPTH_1U if self.dtype is None else DEPTHS[self.dtype]

    @property
    def depth(self) -> int:
        return self.bits

    def step(self, align: int) -> int:
        per_pixel = 1 if self.planar else self.channels
        return row_step(self.width, per_pixel, self.bits, align)

    def size(self, align: int) -> int:
        planes = self.channels if self.planar else 1
        return self.step(align) * self.height * planes

    def shape(self) -> Tuple[int, ...]:
        """Shape of a NumPy array of this format (1-bit: the unpacked bool array)."""
        if self.dtype is None or self.channels == 1 and not self.planar:
            return (self.height, self.width)
        if self.planar:
            return (self.channels, self.height, self.width)
        return (self.height, self.width, self.channels)


def _dtype_of(array: np.ndarray) -> np.dtype:
    native = array.dtype.newbyteorder("=")
    if native not in DEPTHS:
        raise TypeError(
            f"kro works on uint8, uint16, float32 and bool arrays, not {array.dtype}")
    return native


def format_of(image, planar: bool = False) -> Format:
    """The Format of an array (uint8/uint16/float32 2-D or 3-D, bool 2-D) or a BitImage."""
    if isinstance(image, BitImage):
        return Format(None, 1, False, image.width, image.height)
    if not isinstance(image, np.ndarray):
        raise TypeError(f"expected a NumPy array or a kro.BitImage, not {type(image).__name__}")
    if image.dtype == np.bool_:
        if image.ndim != 2:
            raise ValueError(f"a 1-bit image is a 2-D bool array, not {image.ndim}-D")
        return Format(None, 1, False, image.shape[1], image.shape[0])
    dtype = _dtype_of(image)
    h, w, c = _extent(image.shape, planar, "2-D (gray) or 3-D arrays")
    return Format(dtype, c, planar and image.ndim == 3, w, h)


def _extent(shape, planar: bool, accepted: str):
    """Height, width and channels of an image array of `shape`, (C, H, W) when `planar`;
    `accepted` names the shapes taken, for the error on any other number of dimensions."""
    if len(shape) == 2:
        h, w = shape
        c = 1
    elif len(shape) == 3:
        if planar:
            c, h, w = shape
        else:
            h, w, c = shape
        if not 1 <= c <= 4:
            raise ValueError(f"images have 1 to 4 channels, this one has {c}")
    else:
        raise ValueError(f"images are {accepted}, not {len(shape)}-D")
    if h < 1 or w < 1:
        raise ValueError(f"an image of shape {shape} has no pixels")
    return h, w, c


def _typed_strides(fmt: Format, step: int):
    e = fmt.dtype.itemsize
    if fmt.planar:
        return (step * fmt.height, step, e)
    if len(fmt.shape()) == 2:
        return (step, e)
    return (step, fmt.channels * e, e)


def in_place_align(image, fmt: Format) -> Optional[int]:
    """The alignment with which the library can use the image's memory as it is, or None."""
    if isinstance(image, BitImage):
        return _kro.layout_align(image.data, False, image.width)
    if fmt.dtype is None:
        return None  # bool arrays are always packed
    return _kro.layout_align(image, fmt.planar, None)


def typed_view(buffer: np.ndarray, fmt: Format, step: int) -> np.ndarray:
    """An array of the image's shape over a library-layout buffer (1-bit: the packed rows)."""
    if fmt.dtype is None:
        return np.ndarray((fmt.height, step), np.uint8, buffer=buffer, strides=(step, 1))
    return np.ndarray(fmt.shape(), fmt.dtype, buffer=buffer, strides=_typed_strides(fmt, step))


def aligned_buffer(size: int, align: int = COPY_ALIGN) -> np.ndarray:
    """A zeroed uint8 buffer of size bytes whose first byte lies at a multiple of align."""
    raw = np.zeros(size + align, np.uint8)
    offset = (-raw.__array_interface__["data"][0]) % align
    return raw[offset:offset + size]


def store(view: np.ndarray, image, fmt: Format) -> None:
    """Writes the image's pixels into a typed view of a library buffer."""
    if fmt.dtype is not None:
        view[...] = image
        return
    bits = image.to_bool() if isinstance(image, BitImage) else image
    packed = np.packbits(bits, axis=1)
    view[:, :packed.shape[1]] = packed


def load(view: np.ndarray, image, fmt: Format) -> None:
    """Copies a typed view of a library buffer back into the caller's image."""
    if fmt.dtype is not None:
        image[...] = view
        return
    bits = np.unpackbits(view, axis=1, count=fmt.width).astype(bool)
    if isinstance(image, BitImage):
        image.assign(bits)
    else:
        image[...] = bits


class Plain:
    """A plain image as the library will see it: in place, or a copy in an aligned buffer."""

    def __init__(self, image, fmt: Format, output: bool = False):
        self.image = image
        self.format = fmt
        self.output = output
        align = in_place_align(image, fmt)
        self.in_place = align is not None
        if self.in_place:
            self.align = align
            self.buffer = image.data if isinstance(image, BitImage) else image
        else:
            self.align = COPY_ALIGN
            self.buffer = aligned_buffer(fmt.size(self.align))
            store(typed_view(self.buffer, fmt, fmt.step(self.align)), image, fmt)

    @property
    def step(self) -> int:
        return self.format.step(self.align)

    def finish(self) -> None:
        """After the call: an output that was copied gets the library's result back."""
        if self.output and not self.in_place:
            load(typed_view(self.buffer, self.format, self.step), self.image, self.format)

    def library_image(self, roi, mask):
        """The image as the compiled core hands it to the library, with its region and mask."""
        fmt = self.format
        bits = fmt.width if fmt.dtype is None else None
        array = self.buffer if self.in_place else typed_view(self.buffer, fmt, self.step)
        return _kro.Image.plain(array, fmt.planar, bits, self.output, roi, mask)
