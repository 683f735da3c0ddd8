// The frame shared by the variable and parameter type classes.
//
// A type class holds no data. Its constructor builds the parent part with
// the declare flag false and then, only with the flag true, runs the
// platform's InitializeSystemAttributes: that happens once per object, in the
// most derived constructor, where the type's own answers are in place.
//
// Each answer a class gives itself owns one value object, built on the first
// call (a function-local static: one thread builds it, the others wait; a
// failed build is retried on the next call) and returned by address ever
// after, for every object of the class. A class that gives no answer of its
// own returns its parent's object.
#pragma once
#include "duviza/model.h"

// Deleting destructor and identity accessor of a type class. Heap objects of
// a type class come from the platform allocator (the element factories, the
// global links), so their storage goes back there.
#define KV_TYPE_CLASS_FRAME(CLASS, PARENT, BASE)                  \
public:                                                           \
    using Parent = PARENT;                                        \
    explicit CLASS(bool declare) : PARENT(false) {                \
        if (declare) this->InitializeSystemAttributes();          \
    }                                                             \
    ~CLASS() override = default;                                  \
    QV_PtrVectorObject* DestroyAndFree(unsigned flags) override { \
        this->~CLASS();                                           \
        if (flags & 1u) MyFree(this);                             \
        return this;                                              \
    }                                                             \
    BASE* AsBase() { return this; }

// One answer as a value object of its own.
#define KV_TYPE_ANSWER(OP, ...)                       \
    const QV_Value* OP() const override {             \
        static const QV_Value value(__VA_ARGS__, 0u); \
        return &value;                                \
    }
