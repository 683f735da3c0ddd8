// What the report of a model says, gathered once from the tree
// (gather.cpp) and written in either form: text for people (report.cpp),
// one JSON document for tools (report_json.cpp).
#pragma once
#include "hooks.h"
#include "host.h"
#include "structure.h"

#include <string>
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

// A look-up of an element that does not exist, made by an object's model
// operation: the statement that named it was left out.
struct MissingInfo {
    std::string object;
    std::string pass;   // ExecuteAssignments, SetUpEquations, JacPattern
    std::string array;  // the array's path below the object
    std::string key;
    std::string after;  // what the pass handed over last before it, or ""
};

// A model value the platform refused in the last round of assignments.
struct RefusedInfo {
    std::string object;  // whose statement
    int statement = 0;
    std::string target, value, reason;
    bool hasRange = false;
    long long lower = 0, upper = 0;
};

struct Gathered {
    std::vector<MemberInfo> members;
    std::vector<ValueInfo> values;
    std::vector<EquationInfo> equations;
    std::vector<ConditionalInfo> conditionals;
    std::vector<CheckInfo> checks;
    std::vector<ProcedureInfo> procedures;
    // Look-ups of elements that do not exist (the statements left out).
    std::vector<MissingInfo> skipped;
    std::vector<RefusedInfo> refused;
    // What the model's hooks add (ModelHooks::report).
    std::vector<ReportSection> sections;
    bool checksOk = true;
    std::vector<StructureAnalysis> structure;
};

// Everything but the structural analysis, read from a tree whose lifecycle
// ran: the procedure calls are evaluated as the solver would, the values
// stay.
Gathered Gather(QV_ModelType* root, const LifecycleResult& life);

}  // namespace kvhost
