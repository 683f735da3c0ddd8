// What a model object hands to the platform during SetUpEquations and
// JacPattern, kept per object for the host and the solver stand-in.
#pragma once
#include "duviza/api.h"

#include <string>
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
    std::string text;    // Other: a kind of operand the library does not use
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

// A look-up of an array element that does not exist, made while an object's
// model operation ran: the statement that needed the element is left out.
struct QV_RecMissing {
    enum Pass : int { Assignments, Setup, Pattern };
    Pass pass = Assignments;
    std::string array;   // the array's path below the object ("X", "HOTSIDE.Z")
    std::string key;     // the element's key, its parts joined by ", "
    // What came last before it in the same pass: the number of the last
    // statement that assigned a value (assignments), the group registered
    // last (SetUpEquations), the name of the last equation (JacPattern); 0
    // or "" when nothing came before.
    int statement = 0;
    int group = 0;
    std::string equation;
};

struct QV_Record {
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
    // last call), SetUpEquations and JacPattern, in order.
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
    }
};
