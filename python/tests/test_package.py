"""The installed package: its version is the C library's (CMake's project version)."""
import importlib.metadata
import re
from pathlib import Path

import kro

CMAKE = Path(__file__).resolve().parents[2] / "CMakeLists.txt"


def test_version_is_the_library_s():
    version = re.search(r"project\(kro VERSION ([0-9.]+)", CMAKE.read_text()).group(1)
    assert kro.__version__ == version
    assert importlib.metadata.version("kro") == version
