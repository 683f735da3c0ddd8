// Export/import macros and the allocator of the platform stand-in, and how
// the stand-in's own code sees more of it than a model library does.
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

// The headers of this directory declare the platform interface: what a
// model library may use, in the shape the platform gives it, and of each
// class it derives from or holds the private data that make its layout.
// Where the platform leaves a signature open (a return type, whether an
// operation is virtual, a class it does not name) the header says what the
// stand-in chose.
//
// The stand-in's own code (its libraries, the host, the tools and the tests)
// is compiled with QV_STANDIN and the stand-in's include directory
// (platform/standin): there every class gains the stand-in's own members
// (QV_STANDIN_MEMBERS, duviza/standin/members.h), and the headers of
// duviza/standin/ add its own classes, functions and enumerators. A model
// library is compiled with QV_MODEL_LIBRARY and this directory alone, so no
// name of the stand-in's own reaches it. Copies that only the stand-in
// makes are deleted for a model library (QV_STANDIN_COPY; the copy
// constructor alone, QV_STANDIN_COPY_CONSTRUCTOR, where the platform gives
// the assignment but no copy constructor). The stand-in's layout types
// (QV_Layout, duviza/core.h) are public in its own code, where
// QV_STANDIN_LAYOUT_NAMES gives them their enumerators and unqualified
// names, and private for a model library. The macros that make the two
// views are set in duviza/view.h, which every header of the interface
// includes again before its classes.
#include "duviza/view.h"

extern "C" {
// The platform allocator: all heap memory of a model library goes through
// these. It is a heap of its own: a block of it freed by any other heap, or a
// block of another heap handed to MyFree (which reports it and aborts), ends
// the process, as it would corrupt the heap of the real platform.
DUVIZA_API void* MyAllocate(std::uint64_t size);
DUVIZA_API void MyFree(void* p);
}
