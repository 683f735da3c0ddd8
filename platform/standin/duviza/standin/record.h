// What a model object hands to the platform during SetUpEquations and
// JacPattern, kept per object for the host and the solver stand-in.
#pragma once
#include "duviza/core.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QV_VarParam;

// One token of an expression stream.
struct QV_Token {
    enum Kind : int { Op, Real, Int, Var, Other };
    Kind kind = Op;
    int op = 0;          // Op: the EOp code
    double real = 0;     // Real
    int integer = 0;     // Int
    QV_VarParam* var = nullptr;  // Var (a variable, parameter or derivative)
    // Other: a kind of operand the library does not use (a shared text: a
    // record holds millions of tokens, and almost none has one).
    QV_SharedText text;
};

// One explicit equation as AddEquation registered it, with its stream.
struct QV_RecEquation {
    int index = 0;
    std::string name;
    int group = 0;
    std::vector<QV_Token> tokens;
    int conditional = -1;  // index into conditionals, or -1
    int alternative = 0;   // 1 or 2 inside a conditional
};

// A run-time conditional: its alternatives and its condition stream.
struct QV_RecConditional {
    int first = 0;        // AddCondExpress's first index
    std::string name;     // "QV_If36"
    int flag = 0;
    int conditionIndex = 0;  // the e of the condition tokens
    int endIndex = -1;       // EndCondExpress's argument
    std::vector<QV_Token> condition;
    std::vector<int> equations[2];  // positions in QV_Record::equations
};

// The raw sequence of registration events, for the mirror check.
struct QV_Event {
    enum Kind : int { Group, NonZero, Conditional, Term, CondExpress, EndCond, Other };
    Kind kind;
    int group = 0;
    const QV_VarParam* var = nullptr;
    int e = 0;
};

// The look-ups of elements of one array that do not exist, made at one place
// of an object's model operation (the same pass, after the same statement,
// group or equation): the statements that needed them are left out. A loop
// over elements an oversized array does not hold costs one record, whatever
// its length.
struct QV_RecMissing {
    enum Pass : int { Assignments, Setup, Pattern };
    Pass pass = Assignments;
    std::string array;   // the array's path below the object ("X", "HOTSIDE.Z")
    std::string key;     // the first element's key, its parts joined by ", "
    std::string lastKey;  // the last one's
    std::uint64_t count = 1;  // the look-ups
    // What came last before it in the same pass: the number of the last
    // statement that assigned a value (assignments), the group registered
    // last (SetUpEquations), the name of the last equation (JacPattern); 0
    // or "" when nothing came before.
    int statement = 0;
    int group = 0;
    std::string equation;
};

struct QV_Record {
    // Unique to the object within the process (from 1): what names the
    // object where a pointer could outlive it (QV_DirectUse::ownerId).
    std::uint64_t id = 0;
    // SetUpEquations side.
    std::vector<QV_Event> setup;
    int localEqnCount = -1;  // last SetLocalEqnCount argument
    // JacPattern side.
    std::vector<QV_Event> pattern;
    std::vector<QV_RecEquation> equations;
    std::vector<QV_RecConditional> conditionals;
    int resets = 0;          // ResetExpressions calls
    std::vector<std::string> faults;  // malformed use of the interface
    // Missing elements looked up by this object's ExecuteAssignments (its
    // last call), SetUpEquations and JacPattern, in the order of each
    // place's first look-up (AddMissing).
    std::vector<QV_RecMissing> missing;
    int lastStatement = 0;  // of the running ExecuteAssignments
    // Internal index set initialisations: (set name, statement, pass, the
    // set's size after the call, the first word of the statement's value).
    struct IndexInit {
        std::string set;
        int stmt;
        int pass;
        int size;
        unsigned first = 0;
    };
    std::vector<IndexInit> indexInits;
    // The arguments of the last call that reached the platform base's
    // ExecuteAssignments, and the number of such calls.
    int baseAssignFirst = 0, baseAssignSecond = 0, baseAssignCalls = 0;

    enum Mode : int { Idle, Setup, Pattern };
    Mode mode = Idle;
    // Cursor state of an open conditional during JacPattern.
    int openConditional = -1;
    int phase = 0;  // 0 first alternative, 1 condition, 2 second alternative

    void ClearSetup() {
        setup.clear();
        localEqnCount = -1;
        ClearMissing(QV_RecMissing::Setup);
    }
    void ClearPattern() {
        pattern.clear();
        equations.clear();
        conditionals.clear();
        ClearMissing(QV_RecMissing::Pattern);
        openConditional = -1;
        phase = 0;
    }
    void ClearMissing(QV_RecMissing::Pass pass) {
        std::vector<QV_RecMissing> keep;
        for (QV_RecMissing& m : missing)
            if (m.pass != pass) keep.push_back(std::move(m));
        missing.swap(keep);
        missingAt.clear();
        for (std::size_t i = 0; i < missing.size(); ++i) missingAt.emplace(Place(missing[i]), i);
    }
    // A missing element looked up: it joins the record of its place, or
    // starts one.
    void AddMissing(QV_RecMissing m) {
        auto [at, added] = missingAt.emplace(Place(m), missing.size());
        if (added) {
            m.lastKey = m.key;
            m.count = 1;
            missing.push_back(std::move(m));
            return;
        }
        QV_RecMissing& r = missing[at->second];
        r.lastKey = std::move(m.key);
        ++r.count;
    }

private:
    // The records of `missing` by their place.
    std::unordered_map<std::string, std::size_t> missingAt;
    static std::string Place(const QV_RecMissing& m) {
        return std::to_string(m.pass) + '\0' + m.array + '\0' + std::to_string(m.statement) + '\0' +
               std::to_string(m.group) + '\0' + m.equation;
    }
};
