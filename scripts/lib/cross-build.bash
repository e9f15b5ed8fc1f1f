# Shell functions of the cross builds, sourced by scripts/test-32 and scripts/test-arm64. The
# caller sets `root` (the source tree) and `jobs` (build parallelism).
# shellcheck shell=bash disable=SC2154

# --- packages -------------------------------------------------------------------------------
apt_get() {
  # Another process may hold the dpkg lock for a while: wait for it rather than fail.
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 "$@"
}

# install_missing ARCH PACKAGE...: installs the packages (none given: nothing to do), adding the
# foreign architecture ARCH first unless it is empty; only root may.
install_missing() {
  local arch=$1; shift
  [ $# -gt 0 ] || return 0
  if [ "$(id -u)" != 0 ]; then
    echo "missing: $* (run as root to install)" >&2
    exit 1
  fi
  echo "== installing $*"
  if [ -n "$arch" ] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    dpkg --add-architecture "$arch"
  fi
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "$@" >/dev/null
}

# --- GoogleTest for one toolchain, cached in the build tree -----------------------------------
# Prints the directory of its package configuration.
build_gtest() {
  local dir=$1 toolchain=$2
  local prefix="$dir/googletest/install"
  local stamp
  stamp="$(dpkg-query -W -f='${Version}' googletest) $(sha1sum <"$toolchain")"
  if [ ! -f "$prefix/stamp" ] || [ "$(cat "$prefix/stamp")" != "$stamp" ]; then
    echo "== building GoogleTest for $(basename "$dir")" >&2
    rm -rf "$dir/googletest"
    cmake -S /usr/src/googletest -B "$dir/googletest/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
      -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
    cmake --build "$dir/googletest/build" -j"$jobs" >/dev/null
    cmake --install "$dir/googletest/build" >/dev/null
    echo "$stamp" >"$prefix/stamp"
  fi
  local config
  config=$(dirname "$(find "$prefix" -name GTestConfig.cmake | head -n1)")
  echo "$config"
}

# The test programs are those the top-level build makes: one per tests/ folder with tests. The
# command-line tools (and so their tests) are left out of the cross builds: they need libpng for
# the target, and their tests start the tool as a program of the host.
test_targets() {
  local d
  for d in "$root"/tests/*/; do
    [ "$(basename "$d")" != tools ] || continue
    if compgen -G "$d*_test.cpp" >/dev/null; then echo "kro_$(basename "$d")_tests"; fi
  done
}

# configure_cross DIR TOOLCHAIN GTEST_DIR [CMAKE_ARGUMENT...]
configure_cross() {
  local dir=$1 toolchain=$2 gtest=$3
  shift 3
  # CMake keeps the flags a toolchain file gave at the first configure: a changed toolchain
  # file starts the cache afresh.
  local stamp
  stamp=$(sha1sum <"$toolchain")
  mkdir -p "$dir"
  if [ ! -f "$dir/toolchain.stamp" ] || [ "$(cat "$dir/toolchain.stamp")" != "$stamp" ]; then
    rm -f "$dir/CMakeCache.txt"
    echo "$stamp" >"$dir/toolchain.stamp"
  fi
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DGTest_DIR="$gtest" -DKRO_BUILD_TOOLS=OFF "$@" >/dev/null
}

configure_and_build() {
  local dir=$1 toolchain=$2
  local gtest
  gtest=$(build_gtest "$dir" "$toolchain")
  configure_cross "$dir" "$toolchain" "$gtest"
  # shellcheck disable=SC2046
  cmake --build "$dir" -j"$jobs" --target kro kro_example $(test_targets)
}

# Each test program runs through run_gtest, which checks that it ran every test it lists and
# prints its skips.
# shellcheck source=scripts/lib/gtest-run.bash
source "$root/scripts/lib/gtest-run.bash"

# Suites queued with queue_suite NAME COMMAND... run `jobs` at a time (run_queued), each into a
# log of its own, and their results print in the order queued: a test program runs on one
# core, and under an emulator or Wine for long. Fails when any of them failed.
queued=()
queue_suite() {
  queued+=("$(printf '%q ' "$@")")
}
run_queued() {
  local logs i failed=0
  logs=$(mktemp -d)
  for i in "${!queued[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    (eval "run_gtest ${queued[i]}" >"$logs/$i" 2>&1 || touch "$logs/$i.failed") &
  done
  wait
  for i in "${!queued[@]}"; do
    cat "$logs/$i"
    [ ! -e "$logs/$i.failed" ] || failed=1
  done
  rm -rf "$logs"
  queued=()
  return $failed
}
