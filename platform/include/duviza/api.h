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

// Functions that hand out, by value, memory of the platform's own heap
// (texts and lists in std::string and std::vector) are for the host side: a
// model library would destroy such a value with its own allocator. Model
// libraries are compiled with QV_MODEL_LIBRARY defined, which turns every
// call of such a function into a compile error.
#if defined(QV_MODEL_LIBRARY) && defined(__GNUC__)
#  define QV_HOST_SIDE __attribute__((error("hands out memory of the platform's heap; a model library may not call it")))
#else
#  define QV_HOST_SIDE
#endif

// The platform's model operations that return "long" are 32 bits wide on the
// 64-bit target; use a fixed width so both hosts agree.
using qv_long = std::int32_t;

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
DUVIZA_API QV_AllocStats QV_GetAllocStats();
// Make MyAllocate return null: after `after` more successful allocations
// (0 = at once); a negative value switches failing off.
DUVIZA_API void QV_SetAllocFailure(std::int64_t after);

// Case-insensitive comparison as the platform does it (0 when equal).
DUVIZA_API int qv_stricmp(const char* a, const char* b);
// How many comparisons qv_stricmp has made: the work of the look-ups that
// compare names one by one, for tests that guard against scans.
DUVIZA_API std::uint64_t QV_NameComparisons();
// Work counters of the stand-in's sets and arrays, for tests that guard
// against scans: the set elements copied from one value into another (a
// copy of a value shares its elements; they are copied only where a value
// changes what another value still holds), and the array elements gone over
// when arrays follow their sets (each element kept, made or released) or
// hand a port setting to their elements.
DUVIZA_API std::uint64_t QV_SetElementsCopied();
DUVIZA_API std::uint64_t QV_ArrayElementSteps();
