"""Builds the kro extension module.

The C library is built first with the project's own CMake rules (so its compiler flags, among
them -ffp-contract=off, are the ones every other build uses) as the static library libkro.a, and
linked into the extension. The library's sources are those of the repository around this folder,
or, in a source distribution, its lib/ folder. KRO_LIBRARY_DIR may name a CMake build folder that
already holds libkro.a; otherwise the library is built under build/ here. The package's version
is the library's (CMake's project version).
"""
import os
import re
import subprocess
from pathlib import Path

import pybind11
from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.build_py import build_py

HERE = Path(__file__).resolve().parent
ROOT = HERE / "lib" if (HERE / "lib" / "CMakeLists.txt").exists() else HERE.parent


def library_version() -> str:
    text = (ROOT / "CMakeLists.txt").read_text()
    found = re.search(r"project\(\s*kro\s+VERSION\s+([0-9][0-9.]*)", text)
    if not found:
        raise RuntimeError(f"no project(kro VERSION ...) in {ROOT / 'CMakeLists.txt'}")
    return found.group(1)


VERSION = library_version()


class BuildWithLibrary(build_ext):
    def run(self):
        lib_dir = os.environ.get("KRO_LIBRARY_DIR")
        if not lib_dir:
            lib_dir = str(Path(self.build_temp).resolve() / "libkro")
            jobs = os.environ.get("KRO_BUILD_JOBS", str(min(os.cpu_count() or 2, 6)))
            subprocess.check_call(
                ["cmake", "-S", str(ROOT), "-B", lib_dir, "-DCMAKE_BUILD_TYPE=Release",
                 "-DKRO_BUILD_TESTS=OFF", "-DKRO_BUILD_TOOLS=OFF"])
            subprocess.check_call(["cmake", "--build", lib_dir, "--target", "kro_static",
                                   "-j" + jobs])
        archive = Path(lib_dir) / "libkro.a"
        if not archive.exists():
            raise RuntimeError(f"no libkro.a in {lib_dir}")
        for ext in self.extensions:
            ext.extra_objects = [str(archive)]
        # The extension is linked again every time: a build folder left from an earlier build
        # would otherwise keep an extension linked against an older libkro.a.
        self.force = True
        super().run()


class BuildWithVersion(build_py):
    """Writes kro/_version.py with the library's version into the built package."""

    def run(self):
        super().run()
        target = Path(self.build_lib) / "kro" / "_version.py"
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text(f'"""The version of kro (the C library\'s)."""\n'
                          f'__version__ = "{VERSION}"\n')


setup(
    version=VERSION,
    ext_modules=[
        Extension(
            "kro._kro",
            sources=["src/kro_module.cpp"],
            include_dirs=[pybind11.get_include(), str(ROOT / "include")],
            language="c++",
            extra_compile_args=["-std=c++17", "-fvisibility=hidden", "-ffp-contract=off"],
            extra_link_args=["-pthread"],
        )
    ],
    cmdclass={"build_ext": BuildWithLibrary, "build_py": BuildWithVersion},
)
