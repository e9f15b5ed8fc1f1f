#!/usr/bin/env bash
# Installs a kro build tree into a temporary prefix and builds the examples against it, through
# find_package (shared and static library) and through pkg-config; runs every program built.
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
for program in kro_example_c kro_example_cpp kro_example_static; do
  "$tmp/cmake/$program" >/dev/null || { echo "$program failed" >&2; exit 1; }
done
if ldd "$tmp/cmake/kro_example_static" | grep -q libkro; then
  echo "kro_example_static is linked to the shared library" >&2
  exit 1
fi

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
echo "install test passed"
