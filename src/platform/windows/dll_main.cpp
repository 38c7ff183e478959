#include <windows.h>

// The library keeps no per-thread state, so it asks not to be told of threads. A MinGW DLL
// carries its runtime's TLS directory, for which Windows refuses this request; nothing depends
// on it succeeding.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
