// The host: what the platform does with a model library. It loads the
// library by file name, creates models through their exported factories,
// drives the lifecycle over every contained object, and reads back what the
// library handed over.
#pragma once
#include "duviza/standin.h"

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kvhost {

// ---------------------------------------------------------------------------
// A model library loaded at run time (dlopen / LoadLibrary).
class Library {
public:
    Library() = default;
    explicit Library(const std::string& path) { Open(path); }
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }
    void* Symbol(const char* name) const;
    // The names the library exports.
    std::vector<std::string> Exports() const;
    const std::string& Error() const { return m_error; }
    const std::string& Path() const { return m_path; }

private:
    void* m_handle = nullptr;
    std::string m_error;
    std::string m_path;
};

// The platform's file name of a library ("libKorvel.so", "Korvel.dll").
std::string LibraryFileName(const std::string& base);
// The directory of the running program (ends with a separator).
std::string ProgramDirectory();

// Creates a model through the library's factory: "<TYPE>Factory", or the
// main model's bare "Factory" when its description names TYPE; a type
// named in another letter case is the same type. Null when there is no
// such factory or it returned null; `error` says which (and lists the
// library's model types).
QV_ModelType* CreateModel(const Library& lib, const std::string& type, std::string* error = nullptr);
// The type a model's description names ("Model KORVEL\tV12": "KORVEL"),
// "" when it names none.
std::string DescribedType(const QV_ModelType& model);
// The model types of a library: each "<TYPE>Factory" it exports, and the
// type its main model's description names; sorted.
std::vector<std::string> ModelTypes(const Library& lib);

// ---------------------------------------------------------------------------
// The object tree below a model: every contained model, port, structure and
// array element that is itself a container, and every structure that a
// structure reference of one of them reaches (once, at depth 0: a structure
// belongs to the flowsheet; its path is the reference's).
struct Node {
    QV_ModelType* model;
    std::string path;  // "" for the root, "HOTSIDE", "SUB(1)", "OUTS_H.CONNECTION(A)"
    int depth;
};
std::vector<Node> Walk(QV_ModelType* root);
// A member's path below its object's ("HOTSIDE" and "T": "HOTSIDE.T"; ""
// and "T": "T"), and an array element's key as a path writes it ("A",
// "1,2"), as the walk and the names give them.
std::string JoinPath(const std::string& path, const std::string& name);
std::string ElementKey(const QV_Matrix& m, int i);

// The first word that the host passes to ExecuteAssignments at a depth: it
// falls with containment depth in steps larger than any port chain, so an
// owner's assignments into a sub-model outrank the sub-model's own.
constexpr int kTopFirst = 1000000;
constexpr int kDepthStep = 100;
inline int FirstWordAt(int depth) { return kTopFirst - depth * kDepthStep; }

struct LifecycleOptions {
    int maxRounds = 25;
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

// A value set by the user through the host: never replaced by a model.
QV_AssignStatus SetUserValue(QV_VarParamProp& target, const QV_Value& v);
// Why the platform refused a value for a target, with the range or limit it
// broke where there is one ("outside the valid range 0 to 1000; the value
// stays 0", "more than 10000 elements").
std::string RefusalText(const QV_VarParamProp& target, QV_AssignStatus s);
// The range of values a target takes (a set: of element counts), where it
// has one.
bool ValidRange(const QV_VarParamProp& target, long long& lower, long long& upper);
// Hands the flowsheet the valid ranges that the model library gives its
// integer sizes (src/runtime/sizes.h), so that the platform stand-in refuses
// a value outside one, from a user or from a model. The platform the library
// is for knows no such range; the library keeps to them itself.
void DeclareIntegerRanges();
// Whether DeclareIntegerRanges hands them (it does unless told otherwise):
// off, the stand-in takes any 32-bit value, as that platform does, and only
// the library's own check stands (korvel-inspect --no-size-ranges, tests).
// Ranges handed before stay until the flowsheet's Reset.
void HandIntegerRanges(bool on);
// Finds a member by a dotted path below a model ("T", "Y(A)", "SUB(1).T",
// "T.LOWER"); null when there is none.
QV_VarParamProp* FindByPath(QV_ModelType* root, const std::string& path);
// The path nearest to one that names no member, each segment that names
// nothing replaced by its nearest name where one is close ("HOTSIDE.TT" is
// "HOTSIDE.T"); "" where none is.
std::string NearestPath(QV_ModelType* root, const std::string& path);
// "; did you mean PATH?" with that path, "" where there is none.
std::string DidYouMeanPath(QV_ModelType* root, const std::string& path);
// Parses a user's text for a target (a number, a string, a set "{A,B}",
// Fixed/Free/Initial for a specification, a logical's word) and sets it as
// a user value; a text that is none of what the target takes is
// QV_ASSIGN_WRONG_KIND (UserRefusal says what it takes).
QV_AssignStatus SetUserText(QV_VarParamProp& target, const std::string& text);
// The words a logical parameter takes from a user (ignoring case): each
// pair's first is true, its second false.
inline constexpr std::pair<const char*, const char*> kLogicalWords[] = {{"true", "false"}, {"yes", "no"}, {"1", "0"}};
// Why a user's text for a target was refused, with what the target takes:
// the valid values of a string parameter, the range of an integer, the
// form of a number, a logical or a specification ("not one of the valid
// values; valid: Vapor-Only, Liquid-Only, ...") (setup.cpp).
std::string UserRefusal(const QV_VarParamProp& target, QV_AssignStatus s, const std::string& text);
// The valid values of a string parameter, comma separated; "" for any
// other target, and for one that takes any text.
std::string ValidValuesText(const QV_VarParamProp& target);

// ---------------------------------------------------------------------------
// A configuration as a user gives it before a model runs (setup.cpp); every
// step returns "" when done, else what is wrong (a line for each refused
// value or failed step: every one is tried).

// A comma-separated list: whitespace around an element goes, whitespace
// inside it stays ("ETHYL ALCOHOL"); empty elements go unless `keepEmpty`
// (parse.cpp, beside the parsers that read such lists).
std::vector<std::string> SplitList(const std::string& text, bool keepEmpty = false);
// Whether two names are the same name to the platform: member names, keys,
// components, lists and phases are compared ignoring case, as paths resolve.
bool SameName(const std::string& a, const std::string& b);
// The names of `names` nearest to a name that matched none of them, where
// any is close (a few edits, letter case ignored): a misspelling's likely
// intent, at most three as near as each other; none where none is close.
std::vector<std::string> NearestNames(const std::string& given, const std::vector<std::string>& names);
// Names as alternatives: "A", "A or B", "A, B or C".
std::string Alternatives(const std::vector<std::string>& names);
// "; did you mean A?" (or "A or B") for a message that names `given`, ""
// where no name is close (parse.cpp).
std::string DidYouMean(const std::string& given, const std::vector<std::string>& names);
// A number as a user writes it, the one grammar of every number the host
// reads from a user's text: an optional minus sign, digits with an
// optional decimal point, an optional exponent ("150", "-0.5", "1e-3",
// ".5"); nothing else (no blanks, plus sign, hexadecimal, "inf" or "nan"),
// and within what a double holds: 0, or from 2.2e-308 (the smallest normal
// double; below it digits are lost, "1e-400" would read as 0) to 1.8e308
// in size. "" when the text reads, else what is wrong, quoting the text
// ("needs a number (such as 150, -0.5 or 1e-3), got \" 160\"") (parse.cpp).
std::string ReadNumber(const std::string& text, double& value);
// A whole number the same way (digits with an optional minus sign) from
// `lower` to `upper`.
std::string ReadWholeNumber(const std::string& text, long long lower, long long upper, long long& value);
// The option sets of the flowsheet's component lists ("SEGMENTS", ...).
const std::vector<std::string>& ComponentListOptions();

// A stream connected to a port below the model: a single port ("IN_H"), or
// a named connection of a multi-stream port ("OUTS_H:S1"), with the phase
// its owner gives that connection ("OUTS_H:S1=Liquid").
struct Connection {
    std::string port, name, phase;
};
// A user value for a member path below the model, or below the global
// structure `object` ("CHEM1:NRXN={1,2}").
struct UserValue {
    std::string object, path, text;
};
// A flowsheet structure of a model type of the library, kept under a name.
struct GlobalStructure {
    std::string name, type;
};
using NamedList = std::pair<std::string, std::vector<std::string>>;

// The texts a user gives for them are read by the parsers of parse.h.

// Connects a stream: a single port is connected; a multi-stream port makes
// the named connection (refused when it has one of that name).
std::string ConnectStream(QV_ModelType* root, const Connection& c);
// The phase of a multi-stream connection, a user value of the element of the
// port owner's array of texts over the port's connection names (once the
// owner sized it); a phase outside the valid list is refused.
std::string SetConnectionPhase(QV_ModelType* root, const Connection& c);
// Marks a variable, or every variable of a port, as matched with the stream
// variable across its connection.
std::string MatchVariables(QV_ModelType* root, const std::string& path);
// User values below an object; targets not there yet are tried again after
// the object sized its sets and arrays, while that makes progress. A path
// that names no member may name a flowsheet global.
std::string ApplyUserValues(QV_ModelType* root, const std::vector<UserValue>& values);
// The names of the component lists followed by the component lists of the
// objects below a model and their component-list members.
std::vector<std::string> FollowedLists(QV_ModelType* root);

struct Setup {
    bool haveComponents = false;
    std::vector<std::string> components;
    std::vector<NamedList> lists;    // named component lists
    std::vector<NamedList> options;  // option sets, by a name of ComponentListOptions
    std::vector<GlobalStructure> structures;
    std::vector<Connection> connections;
    std::vector<std::string> matched;  // variables or ports
    std::vector<UserValue> values;
    // Whether the host hands the platform the library's size ranges
    // (HandIntegerRanges).
    bool sizeRanges = true;
};
// The flowsheet part, before the model is made: the size ranges (as
// s.sizeRanges says), components, lists, option sets, and each global
// structure made, given its values, sized and kept.
std::string ConfigureFlowsheet(const Library& lib, const Setup& s);
// The model part: connections, matched variables, user values and phases.
std::string ConfigureModel(QV_ModelType* root, const Setup& s);
// After the lifecycle: every component that an object's procedure calls
// are given is one the property routines know, every list given is
// followed and every global structure given is reached by the model, else
// the input went nowhere.
std::string CheckConfiguration(QV_ModelType* root, const Setup& s);
// The components the stand-in's property routines know (their databank;
// a formula names one too: "H2O").
std::vector<std::string> KnownComponents();

// ---------------------------------------------------------------------------
// Evaluation of expression streams.
struct EvalResult {
    bool ok = true;
    double value = 0;
    std::string error;  // a malformed stream or a domain error
};
// Value of one stream at the current values of its operands.
EvalResult Evaluate(const std::vector<QV_Token>& tokens);
// Readable infix text of a stream; `name` gives an operand's text.
std::string Infix(const std::vector<QV_Token>& tokens, const std::function<std::string(const QV_VarParam*)>& name);
// Whether a stream is exactly one well-formed prefix tree ("" when it is,
// else what is wrong).
std::string CheckStream(const std::vector<QV_Token>& tokens);

// How a time derivative operand of a variable x reads when a stream is
// evaluated with `steady` set: zero at a steady state (step 0), and in an
// implicit Euler step of size `step` the difference quotient
// (x - x_old) / step, whose derivative by x is 1 / step. `previous` gives
// x_old of a variable (the value at the start of the step).
struct TimeTerms {
    double step = 0;
    std::function<double(const QV_REALVARIABLE&)> previous;
};

// A stream parsed once for repeated evaluation with exact first derivatives
// (forward mode). `slotOf` numbers the operands whose derivatives are wanted
// (0 to slots - 1; -1 for a constant). With `steady`, a time derivative
// operand stands for its variable: it reads as `TimeTerms` say (zero
// without them), and its slot is its variable's.
class Expression {
public:
    Expression();
    Expression(const std::vector<QV_Token>& tokens, const std::function<int(const QV_VarParam*)>& slotOf, int slots,
               bool steady = true);
    ~Expression();
    Expression(Expression&&) noexcept;
    Expression& operator=(Expression&&) noexcept;
    // "" when the stream is one well-formed prefix tree.
    const std::string& Error() const;
    // The value and, when `gradient` is given, the derivatives by the slots
    // (slots values). False with `error` on a malformed stream or a domain
    // error (a derivative that does not exist included). With the gradient,
    // `magnitude` receives the rounding magnitude of the value: a bound, to
    // first order and in units of the rounding, on how far the computed
    // value can lie from the exact one where each operation rounds and each
    // slot's operand is known to its last place (constants are exact); the
    // floor below which no change of the operands can bring the value.
    bool Evaluate(double& value, double* gradient, std::string* error = nullptr, const TimeTerms* time = nullptr,
                  double* magnitude = nullptr) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Whether an equation of a run-time conditional is the active alternative at
// the current values (always true outside a conditional).
bool IsActive(const QV_Record& rec, const QV_RecEquation& eq);

// The two operands of a link: a stream that reads exactly "a - b" of two
// variables (or parameters). Both null for any other stream.
std::pair<QV_VarParam*, QV_VarParam*> LinkOperands(const std::vector<QV_Token>& tokens);

// ---------------------------------------------------------------------------
// Checks of what a model handed over.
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
// another object's) has no second pass: nothing is compared.
CheckResult CheckMirror(const QV_ModelType& model);
// Every equation stream and condition is one well-formed prefix tree with the
// arities of the operator table, and the platform recorded no misuse.
CheckResult CheckStreams(const QV_ModelType& model);

// ---------------------------------------------------------------------------
// Procedure calls at solve time: what the solver asks of every call that a
// model registered in JacPattern.
struct ProcedureOptions {
    bool jacobian = true;  // ask for the Jacobian rows too
    // Set each output variable that is a solver variable to the routine's
    // value (a substitution step): calls later in walk order then see the
    // values of earlier ones, as a local model sees its fitted parameter set.
    bool apply = false;
};

struct ProcedureEvaluation {
    std::string object;  // path of the owning object ("" for the root)
    QV_ModelType* owner = nullptr;
    size_t call = 0;     // position among the owner's registered calls
    QV_ProcedureType* procedure = nullptr;  // null for a call without outputs
    std::string label;
    int group = 0;
    // Results of Precall, EvaluateResiduals, EvaluateJacobian and Postcall
    // (negative: failed; see QV_ProcStatus).
    int precall = 0, residual = 0, jacobian = 0, postcall = 0;
    std::vector<double> outputs;   // the output variables' values
    std::vector<double> computed;  // the routine's values (output minus residual)
    std::vector<double> residuals;
    std::vector<double> rows;      // Jacobian rows, one per output element
    std::vector<int> rowLengths;   // entries of each row: 1 + solver-variable inputs
    std::string problem;           // "" when every operation succeeded as registered
    bool ok() const { return problem.empty(); }
};

// The same for one call: the index-th call that the object of `node`
// registered.
ProcedureEvaluation EvaluateProcedureCall(const Node& node, size_t index, const ProcedureOptions& opt = {});
// The same into `ev`, whose storage is kept: a solver's repeated
// evaluations allocate nothing once it has grown.
void EvaluateProcedureCall(const Node& node, size_t index, const ProcedureOptions& opt, ProcedureEvaluation& ev);
// Precall, residuals, Jacobian rows and Postcall of every registered call,
// object by object in walk order, calls in registration order.
std::vector<ProcedureEvaluation> EvaluateProcedures(QV_ModelType* root, const ProcedureOptions& opt = {});

// ---------------------------------------------------------------------------
// Names of what lies below a model (names.cpp; names.h has the pieces they
// are made of), as the report, the solver's messages and the checks give
// them.
// The operands below a root by their path ("T", "Y(A)", "$HOLD").
std::map<const QV_VarParam*, std::string> OperandNames(QV_ModelType* root);
// The class of an object as code writes it, alike on every compiler:
// "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>".
std::string TypeName(const QV_Containable* p);
// An object below a root by its path ("(model)" for the root), and an
// assignment target by its path (an attribute after its owner's: "T.LOWER").
std::string ObjectName(QV_ModelType* root, const QV_ModelType* object);
std::string TargetName(QV_ModelType* root, const QV_VarParamProp* target);
// A number as the host's messages and reports print it, with a printf
// format ("%.6g", "%.10g", ...).
std::string NumberText(double v, const char* format = "%.6g");

// ---------------------------------------------------------------------------
// Reports.
// The structural analysis a report adds (structure.h): none, one view, or
// the steady view and, where a derivative occurs, the dynamic one too.
enum class StructureViews { None, Steady, Dynamic, Auto };
struct SteadyResult;     // steady.h
struct TransientResult;  // transient.h
struct ModelHooks;       // hooks.h
struct ReportOptions {
    bool json = false;
    StructureViews structure = StructureViews::None;
    const SteadyResult* solve = nullptr;  // a steady solve's result: the SOLVE section, JSON "solve"
    const TransientResult* transient = nullptr;  // an integration's: the TRANSIENT section, JSON "transient"
    const ModelHooks* hooks = nullptr;  // what the model's family adds (ModelHooks::report, leftOut); null: nothing
    // The summary alone: the model's first line, the refused model values
    // and the failed checks where there are any, the structure when asked,
    // the solve, the integration and the result; no members, values,
    // equations, procedures or look-ups.
    bool summary = false;
    // What the caller ran beside the report that failed the run (a file
    // not written, a check of its own), named on the RESULT line, and the
    // text of its own sections, which the text adds before that line.
    std::vector<std::string> failed = {};
    std::string more = {};
};
// The run's result as the report's last line gives it ("RESULT ok",
// "RESULT FAILED: the steady state did not converge") and the JSON its
// "ok" (first) and "result" (last): ok when the structure settled, every
// check passed, no model value was refused and the solve, the integration
// and what the caller ran passed; else what failed, in the order it ran.
struct Verdict {
    bool ok = true;
    bool refused = false;  // a model value was refused: the text says that alone
    std::vector<std::string> failed;
    std::string Text() const;
};
// The whole report of a model after its lifecycle: members, values,
// equations, the checks' verdicts, the solve and the integration, and the
// result last, as text or as one JSON document, written to `out` as it is
// made (a report may run to millions of lines), or returned. After a solve
// (`solve`, `transient`), each variable's value says whether the solve
// reached it: origin "solved" (or "unsolved" where the solve or a step
// stopped short), "not in the system" where no equation reads it. Returns
// the result it gave.
Verdict Report(std::ostream& out, QV_ModelType* root, const std::string& type, const LifecycleResult& life,
               const ReportOptions& opt);
std::string Report(QV_ModelType* root, const std::string& type, const LifecycleResult& life, const ReportOptions& opt);

}  // namespace kvhost
