// Array wrappers: a platform array base plus the factory of one element.
#pragma once
#include "StandardKit380_1/stdkit.h"
#include "runtime/alloc.h"

#include <type_traits>

namespace kv {

// Creates one element the way its kind is built: a model or port with (flag
// true, no container), a type class or platform parameter with true, the
// platform's integer set with no argument. Null when the allocator fails.
template <class E>
E* newElement() {
    if constexpr (std::is_constructible_v<E, bool, QV_Container*>)
        return allocate<E>(true, nullptr);
    else if constexpr (std::is_constructible_v<E, bool>)
        return allocate<E>(true);
    else
        return allocate<E>();
}

template <class Self, class BaseT>
class ArrayBase : public BaseT {
public:
    QV_PtrVectorObject* DestroyAndFree(unsigned flags) override {
        this->~ArrayBase();
        if (flags & 1u) ::operator delete(static_cast<void*>(this));
        return this;
    }
    BaseT* AsBase() { return this; }
};

}  // namespace kv

#define KV_ARRAY_TEMPLATE(NAME, BASE, PARAMS, ARGS)                                   \
    template <class E, class E2 = E>                                                  \
    class NAME : public ::kv::ArrayBase<NAME<E, E2>, BASE> {                          \
    public:                                                                           \
        QV_Type* CreateElement() override { return ::kv::newElement<E>(); }           \
        E* Find PARAMS const { return static_cast<E*>(BASE::Find ARGS); }             \
    };

KV_ARRAY_TEMPLATE(QV_ARRAY_I, QV_BASE_I, (int i1), (i1))
KV_ARRAY_TEMPLATE(QV_ARRAY_S, QV_BASE_S, (const char* s1), (s1))
KV_ARRAY_TEMPLATE(QV_ARRAY_II, QV_BASE_II, (int i1, int i2), (i1, i2))
KV_ARRAY_TEMPLATE(QV_ARRAY_IS, QV_BASE_IS, (int i1, const char* s2), (i1, s2))
KV_ARRAY_TEMPLATE(QV_ARRAY_SS, QV_BASE_SS, (const char* s1, const char* s2), (s1, s2))
KV_ARRAY_TEMPLATE(QV_ARRAY_ISS, QV_BASE_ISS, (int i1, const char* s2, const char* s3), (i1, s2, s3))
KV_ARRAY_TEMPLATE(QV_ARRAY_SIS, QV_BASE_SIS, (const char* s1, int i2, const char* s3), (s1, i2, s3))
