// What the report of a model says, read from the tree (gather.cpp) and
// written in either form: text for people (report.cpp), one JSON document
// for tools (report_json.cpp). The members, values and equations are read
// one at a time as they are written (there are a few of each per array
// element, and a model may hold a million elements); the rest is gathered
// once.
#pragma once
#include "kvhost/checks.h"
#include "kvhost/evaluate.h"
#include "kvhost/hooks.h"
#include "kvhost/lifecycle.h"
#include "kvhost/names.h"
#include "kvhost/procedure_calls.h"
#include "kvhost/structure.h"
#include "kvhost/walk.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kvhost {

struct MemberInfo {
    std::string path, kind, type;
    const char* description;
    std::string direction, owner;
    bool port = false, connected = false;
};

struct ValueInfo {
    std::string path, text, kind, valueKind, origin;
    double real = 0;  // the number of a real or integer value
    // After a solve: whether the variable is in the system it solved (an
    // unknown, or a fixed value an equation reads). Its unknowns' origin
    // then reads "solved", or "unsolved" where the solve stopped short.
    bool solveMarks = false, inSystem = true;
    // The procedure calls that read it where only calls do (CallName).
    std::vector<std::string> inputOf;
    int statement = 0;
    unsigned first = 0, second = 0;
    bool bounds = false;
    std::string lower, upper, spec, unit;
    bool matched = false;  // a variable matched across its port's connection
    bool isString = false;
    std::vector<std::string> valid;
};

struct EquationInfo {
    std::string object;
    int index = 0;
    std::string name;
    int group = 0;
    std::vector<std::string> tokens;
    std::string infix;
    std::vector<std::string> nonzeros;
    EvalResult residual;
    std::string conditional;  // "" outside one
    int alternative = 0;
    bool active = true;
};

struct ConditionalInfo {
    std::string object, name;
    int first = 0, flag = 0, conditionIndex = 0, endIndex = -1;
    std::vector<std::string> tokens;
    std::string infix;
    EvalResult value;
    std::vector<int> alternatives[2];
    int activeAlternative = 1;
};

struct CheckInfo {
    std::string object;
    CheckResult mirror, streams;
};

// A procedure call with what its routine computed now.
struct ProcedureInfo {
    std::string className, routine, library;
    std::vector<std::string> inputs, outputs;
    long long constants = 0;
    ProcedureEvaluation eval;
};

// The look-ups of elements of one array that do not exist, made at one
// place of an object's model operation: the statements that named them were
// left out.
struct MissingInfo {
    std::string object;
    std::string pass;   // ExecuteAssignments, SetUpEquations, JacPattern
    std::string array;  // the array's path below the object
    std::string key;      // the first look-up's key
    std::string lastKey;  // the last one's
    std::uint64_t count = 1;
    std::string after;  // what the pass handed over last before them, or ""
};

// A model value the platform refused in the last round of assignments.
struct RefusedInfo {
    std::string object;  // whose statement
    int statement = 0;
    std::string target, value, reason;
    bool hasRange = false;
    long long lower = 0, upper = 0;
};

// What a solve made of the values, for the report to say: the system it
// solved and whether its unknowns hold a solution.
struct SolveMarks {
    const SystemPattern* system = nullptr;
    bool solved = false;
};

struct Gathered {
    // The objects of the tree, and the names of their operands.
    std::vector<Node> nodes;
    std::shared_ptr<const OperandNamer> names;
    std::vector<ConditionalInfo> conditionals;
    std::vector<CheckInfo> checks;
    std::vector<ProcedureInfo> procedures;
    // The residual of each procedure equation (its object and position).
    std::map<std::pair<const QV_ModelType*, int>, EvalResult> procedureResiduals;
    // Look-ups of elements that do not exist (the statements left out), and
    // how many there were.
    std::vector<MissingInfo> skipped;
    std::uint64_t skippedCount = 0;
    // The statements a model left out after testing a key itself
    // (ModelHooks::leftOut).
    std::vector<LeftOutStatement> leftOut;
    std::vector<RefusedInfo> refused;
    // What the model's hooks add (ModelHooks::report).
    std::vector<ReportSection> sections;
    bool checksOk = true;
    std::vector<StructureAnalysis> structure;
    // After a solve, what it made of the values (EachValue says it).
    const SolveMarks* marks = nullptr;
};

// What the report reads of a tree whose lifecycle ran before its values:
// the objects and their operands' names, the refused model values, the
// missing look-ups and the checks. With `marks` (kept: it must outlive the
// result), each variable's value says whether the solve reached it.
Gathered Gather(QV_ModelType* root, const LifecycleResult& life, const SolveMarks* marks = nullptr);
// What it reads after the values: the procedure calls, evaluated as the
// solver would (the values stay), with the residuals of their equations,
// and the conditionals at the values then.
void EvaluateCalls(QV_ModelType* root, Gathered& g);

// The members, the values and the equations of a gathered tree, one at a
// time, in the report's order.
void EachMember(const Gathered& g, const std::function<void(const MemberInfo&)>& f);
void EachValue(const Gathered& g, const std::function<void(const ValueInfo&)>& f);
void EachEquation(const Gathered& g, const std::function<void(const EquationInfo&)>& f);
// An equation of an object (by its position in the object's record) as the
// report prints it before " = 0": its stream in infix, or for a procedure
// call's output "OUT - ROUTINE(...)[k]".
std::string EquationInfix(const QV_ModelType& owner, size_t pos,
                          const std::function<std::string(const QV_VarParam*)>& name);

}  // namespace kvhost
