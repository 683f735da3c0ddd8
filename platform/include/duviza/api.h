// Export/import macros and the allocator of the platform stand-in.
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#  define QV_EXPORT __declspec(dllexport)
#  define QV_IMPORT __declspec(dllimport)
#else
#  define QV_EXPORT __attribute__((visibility("default")))
#  define QV_IMPORT __attribute__((visibility("default")))
#endif

#ifdef DUVIZA_BUILD
#  define DUVIZA_API QV_EXPORT
#else
#  define DUVIZA_API QV_IMPORT
#endif

#ifdef STDKIT_BUILD
#  define STDKIT_API QV_EXPORT
#else
#  define STDKIT_API QV_IMPORT
#endif

// What the host, the tools and the tests need of the stand-in beyond the
// platform interface that model libraries use (the stand-in's own look-ups,
// records, journal, counters and test switches, and the functions that hand
// out memory of the platform's heap by value, which a model library would
// destroy with its own allocator) is marked QV_HOST_SIDE. Model libraries
// are compiled with QV_MODEL_LIBRARY defined, which makes any use of such a
// function, inline ones included, a compile error.
#if defined(QV_MODEL_LIBRARY) && defined(__GNUC__)
#  if defined(__has_attribute)
#    if __has_attribute(unavailable)
#      define QV_HOST_SIDE __attribute__((unavailable("a host-side function of the platform stand-in; a model library may not call it")))
#    endif
#  endif
#  ifndef QV_HOST_SIDE
#    define QV_HOST_SIDE __attribute__((error("a host-side function of the platform stand-in; a model library may not call it")))
#  endif
#else
#  define QV_HOST_SIDE
#endif

extern "C" {
// The platform allocator: all heap memory of a model library goes through
// these. It is a heap of its own: a block of it freed by any other heap, or a
// block of another heap handed to MyFree (which reports it and aborts), ends
// the process, as it would corrupt the heap of the real platform.
DUVIZA_API void* MyAllocate(std::uint64_t size);
DUVIZA_API void MyFree(void* p);
}

// Counters and a failure switch of the allocator, for tests and the host.
struct QV_AllocStats {
    std::uint64_t allocations;
    std::uint64_t frees;
    std::int64_t live;  // allocations - frees
    std::uint64_t bytes;     // requested by every allocation so far
    std::int64_t liveBytes;  // requested by the blocks not yet freed
};
DUVIZA_API QV_AllocStats QV_GetAllocStats() QV_HOST_SIDE;
// Make MyAllocate return null: after `after` more successful allocations
// (0 = at once); a negative value switches failing off.
DUVIZA_API void QV_SetAllocFailure(std::int64_t after) QV_HOST_SIDE;

// Case-insensitive comparison as the platform does it (0 when equal).
DUVIZA_API int qv_stricmp(const char* a, const char* b) QV_HOST_SIDE;
// How many comparisons qv_stricmp has made: the work of the look-ups that
// compare names one by one, for tests that guard against scans.
DUVIZA_API std::uint64_t QV_NameComparisons() QV_HOST_SIDE;
// Work counters of the stand-in's sets and arrays, for tests that guard
// against scans: the set elements copied from one value into another (a
// copy of a value shares its elements; they are copied only where a value
// changes what another value still holds), and the array elements gone over
// when arrays follow their sets (each element kept, made or released) or
// hand a port setting to their elements.
DUVIZA_API std::uint64_t QV_SetElementsCopied() QV_HOST_SIDE;
DUVIZA_API std::uint64_t QV_ArrayElementSteps() QV_HOST_SIDE;
