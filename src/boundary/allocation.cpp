// Every new-expression and delete of the library goes through the platform's
// allocator. The replacements are not exported (the export list names only
// the model types' exports): they serve this library only and never the
// allocations of the process that loads it.
#include "duviza/api.h"

#include <cstddef>
#include <new>

// A replaceable operator new may not return null: a failed allocation
// throws. (Factories and element factories allocate explicitly and return
// null instead; see runtime/alloc.h.)
void* operator new(std::size_t n) {
    void* p = MyAllocate(n);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t n) {
    void* p = MyAllocate(n);
    if (!p) throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept { MyFree(p); }
void operator delete[](void* p) noexcept { MyFree(p); }
void operator delete(void* p, std::size_t) noexcept { MyFree(p); }
void operator delete[](void* p, std::size_t) noexcept { MyFree(p); }
