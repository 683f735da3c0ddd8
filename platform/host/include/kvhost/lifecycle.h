// The lifecycle the platform drives over a model's tree (lifecycle.cpp):
// sizing and assignments to a fixed point, then SetUpEquations and
// JacPattern on every object; the values the platform refused on the way,
// and the ranges of the sizes a model library takes from user input.
#pragma once
#include "duviza/standin.h"

#include <functional>
#include <string>
#include <vector>

namespace kvhost {

// The first word that the host passes to ExecuteAssignments at a depth: it
// falls with containment depth in steps larger than any port chain, so an
// owner's assignments into a sub-model outrank the sub-model's own.
constexpr int kTopFirst = 1000000;
constexpr int kDepthStep = 100;
inline int FirstWordAt(int depth) { return kTopFirst - depth * kDepthStep; }

// The sizes a model library takes from user input (integer parameters that
// size its sets, arrays and loops) and the rules it keeps them to, as its
// models' hooks give them (ModelHooks::sizes): the generic host knows no
// size of a model.
struct SizeRange {
    std::string name;  // the integer parameters of this name, wherever a model declares or links one
    int lower = 0, upper = 0;
};
struct SizeRules {
    // The valid range of each size, which the host may hand the platform
    // (DeclareIntegerRanges).
    std::vector<SizeRange> ranges;
    // The result of SetUpEquations of an object that holds a size beyond its
    // range; 0 where the library gives none.
    int beyondRange = 0;
    // What lies beyond on such an object besides a size outside its range
    // (a product of sizes beyond what it may hold, say), one entry each, in
    // the model's own words; null: nothing more.
    std::function<std::vector<std::string>(QV_ModelType* object)> beyond;
};

struct LifecycleOptions {
    int maxRounds = 25;
    // The library's size rules, which say why an object's SetUpEquations
    // failed on a size; null: a failure is its result alone.
    const SizeRules* sizes = nullptr;
};

// A value that a model statement assigned and the platform refused in the
// last round of assignments (out of range, outside the valid list, a set
// beyond its size limit, the wrong kind): the model went on without it.
struct RefusedValue {
    const QV_VarParamProp* target = nullptr;
    const QV_ModelType* source = nullptr;  // whose statement
    int statement = 0;
    std::string value;   // the value's text
    std::string reason;  // the range or limit it broke
    // The range the value broke, both ends included (a set: 0 to the most
    // elements it holds); none for a value of the wrong kind.
    bool hasRange = false;
    long long lower = 0, upper = 0;
};

struct LifecycleResult {
    bool settled = false;
    int rounds = 0;
    std::string error;  // set when the structure did not settle or setup failed
    // SetUpEquations of an object failed with the library's result for a
    // size beyond its range (error names the object and the size).
    bool sizeBeyondRange = false;
    int lastGroup = 0;
    // Model values refused at the fixed point, each once: in the last round
    // of assignments, and not replaced by a later statement of that round.
    std::vector<RefusedValue> refused;
};

// SetDims and ExecuteAssignments over the tree until no set or array changes
// (bounded), then SetUpEquations on every object (advancing the platform's
// last-used group number between objects), then JacPattern on every object
// into pattern buffers sized from the registered non-zeros.
LifecycleResult RunLifecycle(QV_ModelType* root, const LifecycleOptions& opt = {});
// Only the structure part (sizing and assignments to a fixed point).
LifecycleResult RunAssignments(QV_ModelType* root, const LifecycleOptions& opt = {});

// Why the platform refused a value for a target, with the range or limit it
// broke where there is one ("outside the valid range 0 to 1000; the value
// stays 0", "more than 10000 elements") (setup.cpp).
std::string RefusalText(const QV_VarParamProp& target, QV_AssignStatus s);
// The range of values a target takes (a set: of element counts), where it
// has one.
bool ValidRange(const QV_VarParamProp& target, long long& lower, long long& upper);

// Hands the flowsheet the valid ranges that a model library gives its
// sizes, so that the platform stand-in refuses a value outside one, from a
// user or from a model. The platform the library is for knows no such
// range; the library keeps to them itself.
void DeclareIntegerRanges(const SizeRules& rules);
// Whether DeclareIntegerRanges hands them (it does unless told otherwise):
// off, the stand-in takes any 32-bit value, as that platform does, and only
// the library's own check stands (korvel-inspect --no-size-ranges, tests).
// Ranges handed before stay until the flowsheet's Reset.
void HandIntegerRanges(bool on);

}  // namespace kvhost
