// Platform layer for Win32: DllMain forwards the four notifications to the entry procedure;
// the slot is a TlsAlloc index and contexts come from zero-filled LocalAlloc blocks.
#if defined(_WIN32)

#include <windows.h>

#include "frame.h"

namespace kro_platform {

uint32_t slotAlloc() {
    DWORD index = TlsAlloc();
    return index == TLS_OUT_OF_INDEXES ? kNoSlot : static_cast<uint32_t>(index);
}

void slotFree(uint32_t slot) { TlsFree(static_cast<DWORD>(slot)); }

void* slotGet(uint32_t slot) { return TlsGetValue(static_cast<DWORD>(slot)); }

bool slotSet(uint32_t slot, void* value) { return TlsSetValue(static_cast<DWORD>(slot), value) != 0; }

void* zeroAlloc(int32_t size) {
    return size < 0 ? nullptr : reinterpret_cast<void*>(LocalAlloc(LMEM_ZEROINIT, static_cast<SIZE_T>(size)));
}

void zeroFree(void* block) {
    if (block) LocalFree(reinterpret_cast<HLOCAL>(block));
}

void fatalExit(const char* message) {
    FatalAppExitA(0, message);
    ExitProcess(1);
}

}  // namespace kro_platform

#if defined(KRO_BUILDING_DLL)
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    return kroEntry(static_cast<int32_t>(reason)) ? TRUE : FALSE;
}
#endif

#endif
