# 32-bit x86 Linux with the host compiler (multilib): SSE2 arithmetic, never x87, so float and
# double operations round exactly as on the other builds.
set(KRO_32BIT_FLAGS "-m32 -msse2 -mfpmath=sse")
set(CMAKE_C_FLAGS_INIT "${KRO_32BIT_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${KRO_32BIT_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
