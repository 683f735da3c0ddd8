// A model's numbering of its equations: its blocks of statements, each with
// the groups its equations are registered in.
#pragma once
#include "runtime/assign.h"

namespace kv {

// A block of a model's equation statements and the groups its equations
// are registered in, firstGroup to lastGroup. A model's numbering lists its
// blocks in order from statement 1, each following the one before, so that
// a test can hold every number the model hands over to the block it lies in.
struct EquationBlock {
    const char* what;
    Block statements;
    int firstGroup, lastGroup;
};

}  // namespace kv
