"""1-bit images as the library stores them: eight pixels a byte, the leftmost pixel in the most
significant bit, each row padded to a whole number of 32-bit words."""
from __future__ import annotations

import numpy as np


def _packed_step(width: int) -> int:
    return (width + 31) // 32 * 4


class BitImage:
    """A packed 1-bit image: ``data`` is a uint8 array of shape (height, row bytes) holding
    ``width`` pixels a row, most significant bit first.

    Example::

        >>> bits = kro.pack_bits(np.array([[1, 0, 1]], dtype=bool))
        >>> bits.data[0, 0], bits.width
        (160, 3)
    """

    __slots__ = ("data", "width")

    def __init__(self, data: np.ndarray, width: int):
        data = np.asarray(data)
        if data.dtype != np.uint8 or data.ndim != 2:
            raise TypeError("BitImage data is a 2-D uint8 array")
        if not 1 <= width <= data.shape[1] * 8 or data.shape[0] < 1:
            raise ValueError(f"{data.shape[1]} bytes a row cannot hold {width} pixels")
        self.data = data
        self.width = int(width)

    @property
    def height(self) -> int:
        return self.data.shape[0]

    @property
    def shape(self):
        """(height, width), as the unpacked bool array has it."""
        return (self.height, self.width)

    @classmethod
    def zeros(cls, height: int, width: int) -> "BitImage":
        """A cleared image whose rows meet the library's alignment (used in place)."""
        return cls(np.zeros((height, _packed_step(width)), np.uint8), width)

    def to_bool(self) -> np.ndarray:
        return np.unpackbits(self.data, axis=1, count=self.width).astype(bool)

    def assign(self, bits: np.ndarray) -> None:
        """Stores a bool array of this image's shape; bits past ``width`` keep their values."""
        packed = np.packbits(bits, axis=1)
        n = packed.shape[1]
        tail = self.width % 8
        if tail:
            keep = np.uint8(0xFF >> tail)
            packed[:, -1] = (packed[:, -1] & ~keep) | (self.data[:, n - 1] & keep)
        self.data[:, :n] = packed

    def __eq__(self, other):
        if not isinstance(other, BitImage):
            return NotImplemented
        return self.shape == other.shape and np.array_equal(self.to_bool(), other.to_bool())

    def __repr__(self):
        return f"BitImage(height={self.height}, width={self.width})"


def pack_bits(bits) -> BitImage:
    """Packs a 2-D bool (or 0/1) array into a BitImage whose rows the library uses in place.

    Example::

        >>> kro.pack_bits(np.eye(3, dtype=bool)).data[:, 0]
        array([128,  64,  32], dtype=uint8)
    """
    bits = np.asarray(bits)
    if bits.ndim != 2:
        raise ValueError(f"a 1-bit image is 2-D, not {bits.ndim}-D")
    image = BitImage.zeros(bits.shape[0], bits.shape[1])
    image.assign(bits.astype(bool))
    return image


def unpack_bits(image: BitImage) -> np.ndarray:
    """The bool array of a BitImage.

    Example::

        >>> kro.unpack_bits(kro.pack_bits([[True, False]]))
        array([[ True, False]])
    """
    if not isinstance(image, BitImage):
        raise TypeError(f"expected a kro.BitImage, not {type(image).__name__}")
    return image.to_bool()
