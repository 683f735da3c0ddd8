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

// The platform's model operations that return "long" are 32 bits wide on the
// 64-bit target; use a fixed width so both hosts agree.
using qv_long = std::int32_t;

extern "C" {
// The platform allocator: all heap memory of a model library goes through these.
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
    // Frees of blocks that MyAllocate did not give: memory that another
    // allocator (the platform's own) owns, handed to MyFree by a model
    // library that destroyed an object it does not own.
    std::uint64_t foreignFrees;
};
DUVIZA_API QV_AllocStats QV_GetAllocStats();
// Make MyAllocate return null: after `after` more successful allocations
// (0 = at once); a negative value switches failing off.
DUVIZA_API void QV_SetAllocFailure(std::int64_t after);

// Case-insensitive comparison as the platform does it (0 when equal).
DUVIZA_API int qv_stricmp(const char* a, const char* b);
