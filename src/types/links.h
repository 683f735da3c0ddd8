// Global-parameter links and external links.
//
// A QV_Global<T> member stands for the flowsheet-wide object of its member
// name; the platform makes that object once per name through the link's
// CreateGlobalProperty and every link of that name reaches it. A
// QV_External<T> member stands for a property held outside the model.
#pragma once
#include "runtime/sizes.h"
#include "types/arrays.h"
#include "types/parameter_types.h"
#include "types/variable_types.h"

template <class T>
class QV_Global : public QV_GlobalBase {
public:
    QV_Global() : QV_GlobalBase(nullptr) {}
    ~QV_Global() override = default;
    QV_PtrVectorObject* DestroyAndFree(unsigned flags) override {
        this->~QV_Global();
        if (flags & 1u) MyFree(this);
        return this;
    }
    // A new object of T, built as an element is (T's declare flag true),
    // or null when the allocator yields none. Caches and counts nothing.
    QV_Containable* CreateGlobalProperty() override { return ::kv::newElement<T>(); }
    T* GlobalLink() { return static_cast<T*>(QV_GlobalBase::GlobalLink()); }
    QV_GlobalBase* AsBase() { return this; }
};

namespace kv {
// The platform class behind a linked type: what the platform can make from
// the container identifier alone, and so what an external link is read as.
template <class T>
struct PlatformClass {
    using type = T;
};
template <class T>
    requires std::is_base_of_v<QV_STRINGPARAMETER, T>
struct PlatformClass<T> {
    using type = QV_STRINGPARAMETER;
};
}  // namespace kv

template <class T>
class QV_External : public QV_ExternalBase {
public:
    using Linked = typename ::kv::PlatformClass<T>::type;
    QV_External() : QV_ExternalBase(nullptr) {}
    ~QV_External() override = default;
    QV_PtrVectorObject* DestroyAndFree(unsigned flags) override {
        this->~QV_External();
        if (flags & 1u) MyFree(this);
        return this;
    }
    const char* ExternalContainerId() override { return Linked::QV_ContainerId(); }
    // The linked property, read through the platform class of T (the
    // platform may have made it from the container identifier alone).
    Linked* ExternalLink() { return static_cast<Linked*>(QV_ExternalBase::ExternalLink()); }
    QV_ExternalBase* AsBase() { return this; }
};
