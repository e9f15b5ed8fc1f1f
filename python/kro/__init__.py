"""kro: exact geometric image resampling for NumPy arrays.

Every result is the bytes the library's arithmetic defines, on every machine and build, with
any number of threads::

    >>> import kro, numpy as np
    >>> kro.zoom(np.arange(12, dtype=np.uint8).reshape(3, 4), 2).shape
    (6, 8)
"""
try:
    from . import _kro
except ImportError as missing:  # the source folder itself, without the built extension
    raise ImportError("kro's compiled core is not in this folder: install the package (see "
                      "python/README.md) and import it from elsewhere") from missing
from ._bits import BitImage, pack_bits, unpack_bits
from ._errors import KroError
from ._ops import decimate, image_layout, resize, zoom
from ._plan import Plan
from ._ratios import DENOMINATOR_LIMIT, ratio
from ._threads import get_num_threads, num_threads, set_num_threads, start as _start_threads
from ._tiles import TiledImage
from ._pyramid import pyramid
from ._version import __version__

__all__ = ["BitImage", "KroError", "Plan", "TiledImage", "decimate",
           "get_num_threads", "image_layout", "num_threads", "pack_bits", "pyramid", "ratio", "resize",
           "set_num_threads", "unpack_bits", "zoom"]

_start_threads()
