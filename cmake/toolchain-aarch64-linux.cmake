# 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu). GCC contracts a * b + c
# into a fused multiply-add by default on aarch64; the top-level build turns that off for every
# target with -ffp-contract=off, so the arithmetic rounds as on x86.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KRO_CROSS_PREFIX aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${KRO_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${KRO_CROSS_PREFIX}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${KRO_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Test programs run under user-mode emulation with the target's libraries; their test lists are
# read when ctest runs, not while building.
find_program(KRO_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(KRO_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KRO_QEMU_AARCH64} -L /usr/${KRO_CROSS_PREFIX})
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
