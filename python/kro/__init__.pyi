from contextlib import AbstractContextManager
from fractions import Fraction
from typing import (Any, Callable, Dict, List, Literal, Optional, Protocol, Sequence, Tuple,
                    TypeVar, Union, overload)

import numpy as np
import numpy.typing as npt

__version__: str
DENOMINATOR_LIMIT: int

Ratio = Union[int, float, Fraction, str]
Factor = Union[Ratio, Tuple[Ratio, Ratio]]
Method = Literal["nearest", "linear", "cubic", "super", "lanczos"]
Rect = Tuple[int, int, int, int]
Mask = Union[npt.NDArray[np.bool_], "BitImage"]

class KroError(ValueError):
    operation: str
    status: int
    function: str
    context: str
    message: str
    hint: str
    reports: List[Tuple[int, str, str]]
    def __init__(self, status: int, function: str, context: str,
                 reports: Sequence[Tuple[int, str, str]] = ...,
                 operation: Optional[str] = ...) -> None: ...

class BitImage:
    data: npt.NDArray[np.uint8]
    width: int
    def __init__(self, data: npt.NDArray[np.uint8], width: int) -> None: ...
    @property
    def height(self) -> int: ...
    @property
    def shape(self) -> Tuple[int, int]: ...
    @classmethod
    def zeros(cls, height: int, width: int) -> "BitImage": ...
    def to_bool(self) -> npt.NDArray[np.bool_]: ...
    def assign(self, bits: npt.NDArray[np.bool_]) -> None: ...

class TiledImage:
    shape: Tuple[int, ...]
    dtype: np.dtype
    tile: Tuple[int, int]
    read: Optional[Callable[[int, int], np.ndarray]]
    write: Optional[Callable[[int, int, np.ndarray], None]]
    def __init__(self, shape: Tuple[int, ...], dtype: npt.DTypeLike, tile: Tuple[int, int],
                 read: Optional[Callable[[int, int], np.ndarray]] = ...,
                 write: Optional[Callable[[int, int, np.ndarray], None]] = ..., *,
                 planar: bool = ...) -> None: ...
    @classmethod
    def from_array(cls, array: np.ndarray, tile: Tuple[int, int], *,
                   planar: bool = ...) -> "TiledImage": ...

Image = Union[np.ndarray, BitImage, TiledImage]
Out = TypeVar("Out", np.ndarray, BitImage, TiledImage)

class _Resampler(Protocol):
    # zoom, decimate and resize take the same arguments (decimation refuses masks at run time).
    @overload
    def __call__(self, src: Image, factor: Optional[Factor] = ..., method: Method = ..., *,
                 fx: Optional[Ratio] = ..., fy: Optional[Ratio] = ...,
                 size: Optional[Tuple[int, int]] = ..., roi: Optional[Rect] = ...,
                 coi: Optional[int] = ..., mask: Optional[Mask] = ..., out: Out,
                 out_roi: Optional[Rect] = ..., out_coi: Optional[int] = ...,
                 out_mask: Optional[Mask] = ..., planar: bool = ...,
                 mask_roi: Optional[Rect] = ..., out_mask_roi: Optional[Rect] = ...,
                 clip: bool = ...) -> Out: ...
    @overload
    def __call__(self, src: Image, factor: Optional[Factor] = ..., method: Method = ..., *,
                 fx: Optional[Ratio] = ..., fy: Optional[Ratio] = ...,
                 size: Optional[Tuple[int, int]] = ..., roi: Optional[Rect] = ...,
                 coi: Optional[int] = ..., mask: Optional[Mask] = ..., out: None = ...,
                 out_roi: None = ..., out_coi: None = ..., out_mask: Optional[Mask] = ...,
                 planar: bool = ..., mask_roi: Optional[Rect] = ...,
                 out_mask_roi: Optional[Rect] = ..., clip: bool = ...
                 ) -> Union[np.ndarray, BitImage]: ...

zoom: _Resampler
decimate: _Resampler
resize: _Resampler

def pack_bits(bits: npt.ArrayLike) -> BitImage: ...
def unpack_bits(image: BitImage) -> npt.NDArray[np.bool_]: ...
def image_layout(image: Union[np.ndarray, BitImage], planar: bool = ...) -> Dict[str, object]: ...
def ratio(value: Ratio) -> Fraction: ...
def set_num_threads(n: int) -> None: ...
def get_num_threads() -> int: ...
def num_threads(n: int) -> AbstractContextManager[None]: ...
@overload
def pyramid(image: Union[np.ndarray, TiledImage], factors: Optional[List[Factor]] = ...,
            method: Method = ..., *, factor: Factor = ..., min_size: int = ...,
            from_base: bool = ..., planar: bool = ...) -> List[np.ndarray]: ...
@overload  # a dask array: its levels as lazy dask arrays
def pyramid(image: Any, factors: Optional[List[Factor]] = ..., method: Method = ..., *,
            factor: Factor = ..., min_size: int = ..., from_base: bool = ...,
            planar: bool = ...) -> List[Any]: ...

Window = Tuple[int, int, int, int]

class Plan:
    operation: str
    shape: Tuple[int, ...]
    dtype: np.dtype
    fx: Fraction
    fy: Fraction
    def __init__(self, operation: Literal["zoom", "decimate", "resize"], shape: Tuple[int, ...],
                 dtype: npt.DTypeLike, factor: Optional[Factor] = ..., method: Method = ..., *,
                 fx: Optional[Ratio] = ..., fy: Optional[Ratio] = ...,
                 size: Optional[Tuple[int, int]] = ..., roi: Optional[Rect] = ...,
                 coi: Optional[int] = ..., clip: bool = ...) -> None: ...
    def source(self, window: Window) -> Optional[Rect]: ...
    def window(self, piece: npt.ArrayLike, rect: Optional[Rect], window: Window) -> np.ndarray: ...
