// Creation of heap objects through the platform allocator.
#pragma once
#include "duviza/api.h"

#include <new>
#include <utility>

namespace kv {

// Allocates storage for one T with MyAllocate and constructs it there.
// Returns null, without running a constructor, when the allocator yields
// none; gives the storage back and lets the exception go on when the
// constructor throws. (A replaceable operator new may not return null, so
// the null case is handled here, not by a new-expression.)
template <class T, class... A>
T* allocate(A&&... args) {
    void* p = MyAllocate(sizeof(T));
    if (!p) return nullptr;
    try {
        return ::new (p) T(std::forward<A>(args)...);
    } catch (...) {
        MyFree(p);
        throw;
    }
}

// The factory pattern: a new, fully declared instance with one reference
// taken for the caller, or null when the allocator fails.
template <class T>
T* create() {
    T* o = allocate<T>(true, nullptr);
    if (o) o->AddRef();
    return o;
}

}  // namespace kv
