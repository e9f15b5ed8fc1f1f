#!/usr/bin/env bash
# Installs a kro build tree into a temporary prefix and builds the examples against it, through
# find_package (shared and static library, also from a C-only project) and through pkg-config
# (also `--static` from C); runs every program built.
# Arguments: build directory, examples directory, C compiler, C++ compiler, extra compile and
# link flags (may be empty).
set -euo pipefail
build=$1 examples=$2 cc=$3 cxx=$4 flags=${5:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name libkro.a | head -n1)")
[ -f "$prefix/include/kro.h" ] || { echo "kro.h not installed" >&2; exit 1; }
[ -f "$libdir/libkro.a" ] || { echo "libkro.a not installed" >&2; exit 1; }
soname=$(readelf -d "$libdir/libkro.so" | sed -n 's/.*SONAME.*\[\(.*\)\].*/\1/p')
[ -n "$soname" ] && [ -e "$libdir/$soname" ] && [ "$soname" != libkro.so ] ||
  { echo "libkro.so has no versioned SONAME ($soname)" >&2; exit 1; }
[ -f "$libdir/pkgconfig/kro.pc" ] || { echo "kro.pc not installed" >&2; exit 1; }

echo "== find_package(kro)"
cmake -S "$examples" -B "$tmp/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$tmp/cmake" >/dev/null
for program in kro_example_c kro_example_cpp kro_example_static kro_example_errors; do
  "$tmp/cmake/$program" >/dev/null || { echo "$program failed" >&2; exit 1; }
done
static_only() {
  if ldd "$1" | grep -q libkro; then
    echo "$1 is linked to the shared library" >&2
    exit 1
  fi
}
static_only "$tmp/cmake/kro_example_static"

# The error example reports the failures it provokes and goes on; checked by its output.
check_errors_example() {
  local out
  out=$("$1") || { echo "$1 failed" >&2; exit 1; }
  grep -qx 'returning mode: status -5 (Bad argument)' <<<"$out" &&
    grep -qx 'handler: kroResize failed: Bad argument ((xDst > xSrc || yDst > ySrc))' <<<"$out" &&
    grep -qx 'handler: resize by 2 done, status 0' <<<"$out" ||
    { echo "$1 printed:" >&2; echo "$out" >&2; exit 1; }
}
check_errors_example "$tmp/cmake/kro_example_errors"

echo "== find_package(kro) from a C-only project, static library"
cmake -S "$examples/c-only" -B "$tmp/cmake-c" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$tmp/cmake-c" >/dev/null
static_only "$tmp/cmake-c/kro_example_c_static"
"$tmp/cmake-c/kro_example_c_static" >/dev/null || { echo "kro_example_c_static failed" >&2; exit 1; }
check_errors_example "$tmp/cmake-c/kro_errors_c_static"

echo "== pkg-config kro"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
cflags=$(pkg-config --cflags kro)
libs=$(pkg-config --libs kro)
pkg-config --static --libs kro | grep -q -- -lpthread || { echo "kro.pc lacks Libs.private" >&2; exit 1; }
# shellcheck disable=SC2086
"$cc" $flags -std=c99 -Wall -Werror $cflags "$examples/example.c" $libs -Wl,-rpath,"$libdir" -o "$tmp/pc_c"
# shellcheck disable=SC2086
"$cxx" $flags -std=c++17 -Wall -Werror $cflags "$examples/example.cpp" $libs -Wl,-rpath,"$libdir" -o "$tmp/pc_cpp"
"$tmp/pc_c" >/dev/null
"$tmp/pc_cpp" >/dev/null
# The static library from a C program linked by the C compiler: everything the archive needs
# comes from `pkg-config --static`. -Bstatic picks libkro.a beside libkro.so.
static_libs=$(pkg-config --static --libs kro | sed 's/\(^\| \)-lkro\( \|$\)/ -Wl,-Bstatic -lkro -Wl,-Bdynamic /')
# shellcheck disable=SC2086
"$cc" $flags -std=c99 -Wall -Werror $cflags "$examples/errors.c" $static_libs -o "$tmp/pc_c_static"
static_only "$tmp/pc_c_static"
check_errors_example "$tmp/pc_c_static"
echo "install test passed"
