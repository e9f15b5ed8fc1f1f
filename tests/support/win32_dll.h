// Loading kro.dll in the Windows tests: the path of a file beside the test program, and a
// function of a loaded module as a typed pointer.
#pragma once

#if defined(_WIN32)
#include <windows.h>

#include <string>

inline std::string besideThisProgram(const char* file) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, n);
    return dir.substr(0, dir.find_last_of("\\/") + 1) + file;
}

// Null when the module exports no such name.
template <typename F>
F dllFunction(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
#endif
