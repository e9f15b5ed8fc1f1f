from typing import Dict, List, Optional, Tuple

INTER_NN: int
INTER_LINEAR: int
INTER_CUBIC: int
INTER_SUPER: int
DEPTH_1U: int
DEPTH_8U: int
DEPTH_16U: int
DEPTH_32F: int

def run(operation: str, src: Dict[str, object], dst: Dict[str, object], x_dst: int, x_src: int,
        y_dst: int, y_src: int, method: int) -> List[Tuple[int, str, str]]: ...
def status_message(status: int) -> str: ...
def error_mode() -> int: ...
def run_window(operation: str, src: Dict[str, object], dst: Dict[str, object], x_dst: int,
               x_src: int, y_dst: int, y_src: int, method: int,
               window: Tuple[int, int, int, int], src_part: Optional[Tuple[int, int, int, int]],
               dst_part: Optional[Tuple[int, int, int, int]], measure: bool
               ) -> Tuple[List[Tuple[int, str, str]], int, Tuple[int, int, int, int]]: ...
