// Checks of what a model handed over (checks.cpp).
#pragma once
#include "duviza/standin.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kvhost {

struct CheckResult {
    bool ok = true;
    std::vector<std::string> problems;
    // False when there was nothing to compare (ok then says nothing).
    bool compared = true;
};
// Mirror rule: the SetGroupLimits groups equal the AddEquation groups in
// sequence, the AddNonZero operands equal the variable and parameter AddTerm
// operands of the equation streams in sequence, the counts are equal and the
// conditionals are aligned. An object whose JacPattern did not run after its
// SetUpEquations (the set-up stopped at a failed SetUpEquations, its own or
// another object's) has no second pass: nothing is compared. An object whose
// SetUpEquations registered nothing misses nothing, and is compared.
CheckResult CheckMirror(const QV_ModelType& model);
// Every equation stream and condition is one well-formed prefix tree with the
// arities of the operator table, every procedure that keeps a component
// list keeps a component-list member of the model that made the call (not
// the list that member stands for, nor a list of another object or one the
// library made itself), and the platform recorded no misuse.
CheckResult CheckStreams(const QV_ModelType& model);

// The component list a procedure keeps, as the model that made the call
// (whose record holds it) has it.
struct KeptList {
    enum Kind {
        kNone,        // no list: the class takes none
        kOwn,         // a component-list member of the model ("ComponentList", "NCSOLIDS")
        kOthers,      // a component-list member of another object ("IN_H.NCSOLIDS")
        kStandsFor,   // the list a member stands for (what its operator* gives)
        kUndeclared,  // a list no object declared: one the library made itself
    };
    Kind kind = kNone;
    // The member's path: below the model where its owner lies there, else
    // after its owner's name; "" for none and an undeclared list.
    std::string member;
    // "none", the member's path, "the list ComponentList stands for" or
    // "a list no object declared".
    std::string Text() const;
};
KeptList KeptListOf(const QV_ProcedureType& p, const QV_ModelType& model);

// The uses of members past their operator* that the stand-in recorded
// (QV_Flowsheet::DirectUses), read after each pass of a run: a member of a
// platform class stands for an object of its own, which the platform holds,
// so what the library did with the member itself reached nothing the host
// sees.
struct MemberUse {
    std::string owner;   // the owner's path below the model ("" the model itself)
    std::string member;  // the member's name
    std::string use;     // "read", "assigned", "LOWER", ...
    std::uint64_t count = 0;
    std::vector<std::string> passes;  // the passes it happened in, in order
    // The member's path below the model ("IN.F", "FIN") and the use.
    std::string Text() const;
    // The owner, the member, the use, how often and in which passes:
    // "SUB(1): TREF assigned, 2 time(s), in the lifecycle".
    std::string Line() const;
};
class MemberUseLog {
public:
    // Takes what the record gained since the last call as the uses of
    // `pass` ("the lifecycle", "the steady solve", ...). An owner is named
    // by its path below `root` where it is in the tree now, else by its name.
    void Take(QV_ModelType* root, const std::string& pass);
    const std::vector<MemberUse>& Uses() const { return m_uses; }

private:
    std::vector<MemberUse> m_uses;
    // Per entry of the record: the use it went to and the count taken.
    std::vector<std::pair<size_t, std::uint64_t>> m_taken;
};
// "members used past their operator*: FIN read, IN.F read" (at most a few,
// then how many more), for a run's result; "" where there is none.
std::string MemberUsesVerdict(const std::vector<MemberUse>& uses);

}  // namespace kvhost
