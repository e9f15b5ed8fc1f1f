// Platform layer for Win32: the slot is a TlsAlloc index, contexts come from zero-filled
// LocalAlloc blocks and a context that cannot be made ends the application with a message.
//
// The file is compiled twice on Windows: into the library objects as the platform layer, and a
// second time with KRO_BUILDING_DLL into kro.dll alone, where it is only the DLL entry point.
// Programs that link the library objects directly thus carry no DllMain; their threads get a
// context on their first call.
#if defined(_WIN32)

#include <windows.h>

#include "frame/frame.h"

#if !defined(KRO_BUILDING_DLL)

namespace kro_platform {

uint32_t slotAlloc() {
    DWORD index = TlsAlloc();
    return index == TLS_OUT_OF_INDEXES ? kNoSlot : static_cast<uint32_t>(index);
}

void slotFree(uint32_t slot) { TlsFree(static_cast<DWORD>(slot)); }

void* slotGet(uint32_t slot) { return TlsGetValue(static_cast<DWORD>(slot)); }

bool slotSet(uint32_t slot, void* value) { return TlsSetValue(static_cast<DWORD>(slot), value) != 0; }

void* zeroAlloc(int32_t size) {
    if (size < 0) return nullptr;
    return reinterpret_cast<void*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, static_cast<SIZE_T>(size)));
}

void zeroFree(void* block) {
    if (block) LocalFree(reinterpret_cast<HLOCAL>(block));
}

void fatalExit(const char* message) {
    FatalAppExitA(0, message);
    ExitProcess(1);  // FatalAppExitA does not return; this keeps the promise if it ever did
}

}  // namespace kro_platform

#else

// The loader's notifications carry the same codes as the entry procedure: 0 process detach,
// 1 process attach, 2 thread attach, 3 thread detach. Only the answer to process attach is
// heeded; 0 makes LoadLibrary fail.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    static_assert(DLL_PROCESS_DETACH == KRO_PROCESS_DETACH && DLL_PROCESS_ATTACH == KRO_PROCESS_ATTACH &&
                      DLL_THREAD_ATTACH == KRO_THREAD_ATTACH && DLL_THREAD_DETACH == KRO_THREAD_DETACH,
                  "notification codes");
    return kroEntry(static_cast<int32_t>(reason)) ? TRUE : FALSE;
}

#endif
#endif
