// The Win32 frame as the loader drives it: kro.dll is loaded with LoadLibrary, and its thread
// contexts are watched directly in the DLL's TLS slot. Threads created after the load get their
// context from the thread-attach notification, the thread-detach notification frees it, and a
// thread that already ran before the load gets one on its first call. Also the static layer the
// test programs themselves link: zero-filled LocalAlloc blocks of the context size.
#if defined(_WIN32)

#include <gtest/gtest.h>
#include <windows.h>

#include <string.h>

#include <string>
#include <vector>

#include "frame/frame.h"
#include "support/win32_dll.h"

namespace {

typedef int32_t(__cdecl* GetStatusFn)(void);
typedef void(__cdecl* SetStatusFn)(int32_t);

constexpr DWORD kNoSlot = 0xFFFFFFFFu;
constexpr int32_t kMarker = 0x6B726F31;
constexpr SIZE_T kContextBytes = 1868;

std::vector<void*> slotValues() {
    std::vector<void*> values(TLS_MINIMUM_AVAILABLE);
    for (DWORD i = 0; i < TLS_MINIMUM_AVAILABLE; ++i) values[i] = TlsGetValue(i);
    return values;
}

// A context block as first made: status 0, error mode 0, a handler, -1, then zeros to the end.
// Returns an empty string when it is so, else what differs.
std::string initialContextFault(const unsigned char* block, HMODULE owner) {
    if (LocalSize(const_cast<unsigned char*>(block)) != kContextBytes) return "block size";
    ThreadContext ctx;
    memcpy(&ctx, block, sizeof ctx);
    if (ctx.status != 0) return "status";
    if (ctx.errorMode != 0) return "errorMode";
    MEMORY_BASIC_INFORMATION where;
    if (!ctx.handler || !VirtualQuery(reinterpret_cast<void*>(ctx.handler), &where, sizeof where) ||
        where.AllocationBase != owner)
        return "handler outside the library";
    if (ctx.reserved0 != -1) return "reserved0";
    for (size_t i = offsetof(ThreadContext, reserved1); i < kContextBytes; ++i)
        if (block[i] != 0) return "byte " + std::to_string(i) + " not zero";
    return "";
}

// kro.dll loaded for one test, with the slot it took: of the slots the load filled on this
// thread, the one holding a context block that then receives the status this thread stores.
class LoadedKro {
public:
    LoadedKro() {
        std::vector<void*> before = slotValues();
        module_ = LoadLibraryA(besideThisProgram("kro.dll").c_str());
        if (!module_) return;
        get = dllFunction<GetStatusFn>(module_, "kroGetErrStatus");
        set = dllFunction<SetStatusFn>(module_, "kroSetErrStatus");
        if (!get || !set) return;
        std::vector<void*> after = slotValues();
        std::vector<DWORD> filled;
        for (DWORD i = 0; i < after.size(); ++i)
            if (!before[i] && after[i] && LocalSize(after[i]) == kContextBytes) filled.push_back(i);
        // What process attach made, before any call could make one lazily.
        for (DWORD i : filled) loadFault_.push_back(initialContextFault(static_cast<unsigned char*>(after[i]), module_));
        set(kMarker);
        for (size_t k = 0; k < filled.size(); ++k) {
            if (*static_cast<int32_t*>(after[filled[k]]) == kMarker) {
                slot = filled[k];
                loadingContext = after[slot];
                attachFault = loadFault_[k];
            }
        }
        set(0);
    }
    ~LoadedKro() {
        if (module_) FreeLibrary(module_);
    }
    bool ready() const { return module_ && get && set && slot != kNoSlot; }
    void unload() {
        FreeLibrary(module_);
        module_ = nullptr;
    }
    HMODULE module() const { return module_; }

    GetStatusFn get = nullptr;
    SetStatusFn set = nullptr;
    DWORD slot = kNoSlot;
    void* loadingContext = nullptr;  // the loading thread's context, made at process attach
    std::string attachFault = "not found";

private:
    HMODULE module_ = nullptr;
    std::vector<std::string> loadFault_;
};

template <class Body>
DWORD WINAPI runBody(LPVOID body) {
    (*static_cast<Body*>(body))();
    return 0;
}

// Starts `body()` on a new Win32 thread.
template <class Body>
HANDLE startThread(Body& body) {
    return CreateThread(nullptr, 0, &runBody<Body>, &body, 0, nullptr);
}

// Runs `body()` on a new Win32 thread and waits for it to end.
template <class Body>
void onNewThread(Body& body) {
    HANDLE thread = startThread(body);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

bool stillAllocated(void* block) { return HeapValidate(GetProcessHeap(), 0, block) != FALSE; }

}  // namespace

TEST(Win32Dll, LoadingThreadGetsItsContextAtProcessAttach) {
    LoadedKro kro;
    ASSERT_TRUE(kro.ready()) << "kro.dll not loaded, or no context in a new TLS slot after the load";
    EXPECT_EQ(kro.attachFault, "");
    EXPECT_EQ(kro.get(), 0);
    EXPECT_EQ(TlsGetValue(kro.slot), kro.loadingContext);  // calls reuse it
}

TEST(Win32Dll, ThreadStartedAfterLoadGetsItsContextAtThreadAttach) {
    LoadedKro kro;
    ASSERT_TRUE(kro.ready());
    kro.set(-5);
    void* atStart = nullptr;
    std::string fault = "thread did not run";
    int32_t firstStatus = 1;
    void* afterCalls = nullptr;
    int32_t storedWord = 0;
    auto body = [&] {
        atStart = TlsGetValue(kro.slot);  // before any call into the library
        if (atStart) fault = initialContextFault(static_cast<unsigned char*>(atStart), kro.module());
        firstStatus = kro.get();
        kro.set(-9);
        afterCalls = TlsGetValue(kro.slot);
        if (afterCalls) storedWord = *static_cast<int32_t*>(afterCalls);
    };
    onNewThread(body);
    ASSERT_NE(atStart, nullptr);
    EXPECT_EQ(fault, "");
    EXPECT_EQ(firstStatus, 0);
    EXPECT_EQ(afterCalls, atStart);
    EXPECT_EQ(storedWord, -9);
    EXPECT_EQ(kro.get(), -5);  // the loading thread keeps its own status
    kro.set(0);
}

TEST(Win32Dll, ThreadDetachFreesTheContext) {
    LoadedKro kro;
    ASSERT_TRUE(kro.ready());
    void* context = nullptr;
    bool allocatedWhileRunning = false;
    auto body = [&] {
        kro.set(3);
        context = TlsGetValue(kro.slot);
        allocatedWhileRunning = context && stillAllocated(context);
    };
    onNewThread(body);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(allocatedWhileRunning);
    EXPECT_FALSE(stillAllocated(context));
    EXPECT_TRUE(stillAllocated(kro.loadingContext));  // other threads' contexts stay
}

TEST(Win32Dll, ThreadFromBeforeTheLoadGetsItsContextOnFirstCall) {
    struct Shared {
        HANDLE running;  // set once the thread runs, so its attach notifications are over
        HANDLE go;
        LoadedKro* kro = nullptr;
        void* beforeCall = reinterpret_cast<void*>(1);
        int32_t firstStatus = 1;
        void* afterCall = nullptr;
        std::string fault = "thread did not run";
    } shared;
    shared.running = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    shared.go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(shared.running && shared.go);
    auto body = [&shared] {
        SetEvent(shared.running);
        WaitForSingleObject(shared.go, INFINITE);
        if (!shared.kro) return;
        shared.beforeCall = TlsGetValue(shared.kro->slot);
        shared.firstStatus = shared.kro->get();
        shared.afterCall = TlsGetValue(shared.kro->slot);
        if (shared.afterCall)
            shared.fault = initialContextFault(static_cast<unsigned char*>(shared.afterCall), shared.kro->module());
        shared.kro->set(-7);
    };
    HANDLE thread = startThread(body);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(shared.running, INFINITE);
    {
        LoadedKro kro;
        if (kro.ready()) shared.kro = &kro;
        SetEvent(shared.go);
        WaitForSingleObject(thread, INFINITE);
        ASSERT_TRUE(kro.ready());
        EXPECT_EQ(shared.beforeCall, nullptr);  // no attach notification for it
        EXPECT_EQ(shared.firstStatus, 0);
        ASSERT_NE(shared.afterCall, nullptr);
        EXPECT_EQ(shared.fault, "");
        EXPECT_EQ(kro.get(), 0);
    }
    CloseHandle(thread);
    CloseHandle(shared.go);
    CloseHandle(shared.running);
}

TEST(Win32Dll, UnloadFreesTheUnloadingThreadsContextAndGivesBackTheSlot) {
    LoadedKro kro;
    ASSERT_TRUE(kro.ready());
    DWORD slot = kro.slot;
    void* context = kro.loadingContext;
    kro.unload();
    EXPECT_FALSE(stillAllocated(context));
    // The slot is free again: allocating one now yields the lowest free index, which is it.
    DWORD again = TlsAlloc();
    EXPECT_EQ(again, slot);
    if (again != TLS_OUT_OF_INDEXES) TlsFree(again);
}

TEST(Win32Static, FirstCallMakesAZeroFilledLocalBlock) {
    ThreadContext* context = nullptr;
    auto body = [&] { context = kroThreadContext(); };
    onNewThread(body);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(initialContextFault(reinterpret_cast<unsigned char*>(context), GetModuleHandleA(nullptr)), "");
    // Without a DLL there is no detach notification; the block stays with the ended thread.
    LocalFree(context);
}

#endif
