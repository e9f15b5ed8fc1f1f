# 32-bit x86 Linux with the host compiler (multilib): SSE2 arithmetic, never x87, so float and
# double operations round exactly as on the other builds.
#
# The kernel headers of a Debian x86-64 host (asm/) serve both word sizes but sit in the host's
# multiarch folder, which -m32 does not search; it is searched last, for what is found nowhere
# else, so the build needs no /usr/include/asm link (gcc-multilib, which conflicts with the
# cross compilers).
set(KRO_32BIT_FLAGS "-m32 -msse2 -mfpmath=sse -idirafter /usr/include/x86_64-linux-gnu")
set(CMAKE_C_FLAGS_INIT "${KRO_32BIT_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${KRO_32BIT_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
