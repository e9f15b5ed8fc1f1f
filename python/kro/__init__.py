"""kro: exact geometric image resampling for NumPy arrays.

Every result is the bytes the library's arithmetic defines, on every machine and build::

    >>> import kro, numpy as np
    >>> kro.zoom(np.arange(12, dtype=np.uint8).reshape(3, 4), 2).shape
    (6, 8)
"""
try:
    from . import _kro
except ImportError as missing:  # the source folder itself, without the built extension
    raise ImportError("kro's compiled core is not in this folder: install the package (see "
                      "the README's Python section) and import it from elsewhere") from missing
from ._bits import BitImage, pack_bits, unpack_bits
from ._errors import KroError
from ._ops import decimate, image_layout, resize, zoom
from ._tiles import TiledImage

__all__ = ["BitImage", "KroError", "TiledImage", "decimate", "image_layout", "pack_bits",
           "resize", "unpack_bits", "zoom"]
__version__ = "0.1.0"
