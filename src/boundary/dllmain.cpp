// The library's entry point on Windows: on process attach it turns off the
// loader's per-thread notifications, and it always succeeds. The library has
// no initialisation of its own.
#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}
#endif
