#!/usr/bin/env python3
"""Runs every code block of the documentation, so that no example can go stale.

Reads README.md, docs/*.md and python/README.md (those that exist) and runs each fenced block
whose info string is c, cpp, python or sh (a second word "skip" leaves a block out):

- c / cpp: a complete program, compiled against the built library (<kro.h>, libkro) and run;
  it must exit 0, and when the very next block is a text block, print exactly that text.
- python: run by the given interpreter (the one the kro package is installed in); a block of
  ">>>" lines is run as a doctest, any other must exit 0.
- sh: run by bash -euo pipefail in a fresh folder holding photo.png (640 x 480 RGB, 8 bits),
  with the built tools first on PATH (then the interpreter's folder) and the build installed
  into a temporary prefix that PKG_CONFIG_PATH and CMAKE_PREFIX_PATH name; a following text
  block is its exact standard output.

Prints each block it ran and its outcome; exits 1 when any block failed or none ran.
Standard library only.

    tests/docs/run_blocks.py --build build/test --python build/test/python-venv/bin/python3
"""

import argparse
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

RUN = {"c", "cpp", "python", "sh"}
TIMEOUT = 300  # seconds per block


class Block:
    def __init__(self, path, line, info, text):
        self.path, self.line, self.text = path, line, text
        words = info.split()
        self.lang = words[0] if words else ""
        self.skip = len(words) > 1 and words[1] == "skip"
        self.expected = None  # the text block right after it, if any

    def name(self, root):
        path = os.path.relpath(self.path, root) if self.path.is_relative_to(root) else self.path
        return f"{path}:{self.line} {self.lang}"


FENCE = re.compile(r"^( *)(`{3,}|~{3,})(.*)$")


def blocks_of(path):
    """The fenced blocks of a Markdown file in order, with the indentation of their fence
    removed from their lines (blocks inside list items)."""
    lines = path.read_text(encoding="utf-8").split("\n")
    found, i = [], 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        indent, fence, info = len(m.group(1)), m.group(2), m.group(3).strip()
        start, body = i + 1, []
        i += 1
        while i < len(lines):
            close = FENCE.match(lines[i])
            if close and close.group(2)[0] == fence[0] and len(close.group(2)) >= len(fence) \
                    and not close.group(3).strip():
                break
            line = lines[i]
            body.append(line[indent:] if line[:indent].strip() == "" else line.lstrip())
            i += 1
        block = Block(path, start, info, "\n".join(body) + "\n")
        block.fences = (start - 1, i)  # the lines of its opening and closing fence
        found.append(block)
        i += 1
    # A text block right after a runnable one (only blank lines between) is its output.
    for a, b in zip(found, found[1:]):
        if a.lang in RUN and b.lang == "text" and \
                all(not s.strip() for s in lines[a.fences[1] + 1:b.fences[0]]):
            a.expected = b.text
    return found


def png(width, height):
    """A deterministic 8-bit RGB PNG: colour ramps with a checkerboard, as bytes."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        for x in range(width):
            check = 64 if (x // 40 + y // 40) % 2 else 0
            rows += bytes(((x * 255) // (width - 1), (y * 255) // (height - 1),
                           (128 + check + x // 4) % 256))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + \
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + \
        chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b"")


class Runner:
    def __init__(self, args):
        self.root = pathlib.Path(args.root).resolve()
        self.build = pathlib.Path(args.build).resolve()
        # Not resolved: a virtual environment's interpreter is a link to the system's one.
        self.python = os.path.abspath(args.python)
        self.photo = png(640, 480)
        tools = [self.build / "tools", self.build]
        venv_bin = pathlib.Path(self.python).parent
        # The build installed into a prefix of its own, as a user has it: sh blocks find it
        # through pkg-config and CMake's package search.
        self.prefix = pathlib.Path(tempfile.mkdtemp(prefix="kro-doc-prefix-"))
        subprocess.run(["cmake", "--install", str(self.build), "--prefix", str(self.prefix)],
                       check=True, stdout=subprocess.DEVNULL)
        pc = sorted(self.prefix.glob("**/pkgconfig/kro.pc"))
        self.env = dict(os.environ)
        self.env["PATH"] = os.pathsep.join(
            [str(p) for p in tools] + [str(venv_bin), self.env.get("PATH", "")])
        if pc:
            self.env["PKG_CONFIG_PATH"] = str(pc[0].parent)
        self.env["CMAKE_PREFIX_PATH"] = str(self.prefix)

    def folder(self):
        work = pathlib.Path(tempfile.mkdtemp(prefix="kro-doc-"))
        (work / "photo.png").write_bytes(self.photo)
        return work

    def run(self, command, work, **kw):
        return subprocess.run(command, cwd=work, env=self.env, capture_output=True, text=True,
                              timeout=TIMEOUT, **kw)

    def program(self, block, work):
        c = block.lang == "c"
        source = work / ("block.c" if c else "block.cpp")
        source.write_text(block.text, encoding="utf-8")
        compiler = os.environ.get("CC", "cc") if c else os.environ.get("CXX", "c++")
        standard = "-std=c99" if c else "-std=c++17"
        build = self.run([compiler, standard, "-Wall", "-Wextra", "-Werror",
                          "-I", str(self.root / "include"), str(source), "-o", "block",
                          "-L", str(self.build), f"-Wl,-rpath,{self.build}", "-lkro"], work)
        if build.returncode != 0:
            return build, "does not compile"
        return self.run([str(work / "block")], work), None

    def python_block(self, block, work):
        lines = [s for s in block.text.split("\n") if s.strip()]
        if lines and lines[0].lstrip().startswith(">>>"):
            (work / "block.txt").write_text(block.text, encoding="utf-8")
            return self.run([self.python, "-m", "doctest", "-o", "ELLIPSIS", "block.txt"], work)
        (work / "block.py").write_text(block.text, encoding="utf-8")
        return self.run([self.python, "block.py"], work)

    def one(self, block):
        """Runs a block; returns the failure's explanation, or None."""
        work = self.folder()
        try:
            why = None
            if block.lang in ("c", "cpp"):
                result, why = self.program(block, work)
            elif block.lang == "python":
                result = self.python_block(block, work)
            else:
                (work / "block.sh").write_text(block.text, encoding="utf-8")
                result = self.run(["bash", "-euo", "pipefail", "block.sh"], work)
            if why is None and result.returncode != 0:
                why = f"exit code {result.returncode}"
            if why is None and block.expected is not None and block.lang != "python" and \
                    result.stdout != block.expected:
                why = "standard output differs from the text block after it"
                return f"{why}:\n--- expected\n{block.expected}--- printed\n{result.stdout}" + \
                    (f"--- standard error\n{result.stderr}" if result.stderr else "")
            if why is None:
                return None
            return f"{why}:\n{result.stdout}{result.stderr}"
        except subprocess.TimeoutExpired:
            return f"did not end within {TIMEOUT} s"
        finally:
            shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=pathlib.Path(__file__).resolve().parents[2],
                        help="the source tree (default: this file's)")
    parser.add_argument("--build", required=True,
                        help="a build folder with libkro and the tools")
    parser.add_argument("--python", default=sys.executable,
                        help="the interpreter that imports kro (default: this one)")
    parser.add_argument("files", nargs="*", help="Markdown files (default: all of the docs)")
    args = parser.parse_args()
    runner = Runner(args)
    root = runner.root
    files = [pathlib.Path(f).resolve() for f in args.files] or \
        [p for p in [root / "README.md", *sorted((root / "docs").glob("*.md")),
                     root / "python" / "README.md"] if p.exists()]
    ran = failed = skipped = 0
    for path in files:
        for block in blocks_of(path):
            if block.lang not in RUN:
                continue
            if block.skip:
                skipped += 1
                print(f"skip {block.name(root)}", flush=True)
                continue
            ran += 1
            why = runner.one(block)
            if why is None:
                checked = " (output checked)" if block.expected is not None and \
                    block.lang != "python" else ""
                print(f"ok   {block.name(root)}{checked}", flush=True)
            else:
                failed += 1
                print(f"FAIL {block.name(root)}: {why}", flush=True)
    shutil.rmtree(runner.prefix, ignore_errors=True)
    print(f"{ran} blocks ran, {failed} failed, {skipped} marked skip")
    if ran == 0:
        print("no block ran", file=sys.stderr)
    return 1 if failed or ran == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
