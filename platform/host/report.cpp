// The host's report of a model after its lifecycle: the declared members, the
// values with their origin, the equations as the model handed them over
// (tokens, readable text, residual at the current values) and the verdicts
// of the checks. Text for people, JSON for tools.
#include "exchanger.h"
#include "host.h"
#include "steady.h"
#include "structure.h"
#include "transient.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

namespace kvhost {

namespace {

std::string Join(const std::string& path, const std::string& name) { return path.empty() ? name : path + "." + name; }

std::string KeyText(const QV_Matrix& m, int i) {
    std::string s;
    const auto& k = m.KeyAt(i);
    for (size_t j = 0; j < k.size(); ++j) s += (j ? "," : "") + k[j];
    return s;
}

std::string Demangle(const char* mangled) {
#if defined(__GNUG__)
    int status = 0;
    char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    if (status == 0 && d) {
        std::string s = d;
        std::free(d);
        return s;
    }
    std::free(d);
#endif
    return mangled;
}

std::string TypeOf(const QV_Containable* p) { return TypeName(p); }

std::string DirectionName(int dir) {
    switch (dir) {
        case QV_DIR_NONE: return "none";
        case QV_DIR_INPUT: return "input";
        case QV_DIR_OUTPUT: return "output";
        default: return std::to_string(dir);
    }
}

std::string OriginName(QV_Origin o) {
    switch (o) {
        case QV_Origin::Default: return "default";
        case QV_Origin::Model: return "model";
        case QV_Origin::User: return "user";
    }
    return "?";
}

std::string ValueKindName(QV_ValueKind k) {
    switch (k) {
        case QV_ValueKind::None: return "none";
        case QV_ValueKind::Real: return "real";
        case QV_ValueKind::String: return "string";
        case QV_ValueKind::Integer: return "integer";
        case QV_ValueKind::Logical: return "logical";
        case QV_ValueKind::Set: return "set";
        case QV_ValueKind::Spec: return "spec";
    }
    return "?";
}

std::string Num(double v, const char* fmt = "%.15g") {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

std::string RealText(double v) {
    std::string s = Num(v, "%.10g");
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

// Visits every variable, parameter or set below one object's own members
// (array elements included, contained models left to the tree walk).
template <class F>
void VisitValues(QV_Containable* p, const std::string& path, F& f) {
    if (!p || dynamic_cast<QV_ModelType*>(p)) return;
    if (auto* vp = dynamic_cast<QV_VarParam*>(p)) {
        f(vp, path);
        return;
    }
    if (auto* arr = dynamic_cast<QV_Matrix*>(p)) {
        for (int e = 0; e < arr->ElementCount(); ++e)
            VisitValues(arr->ElementAt(e), path + "(" + KeyText(*arr, e) + ")", f);
        return;
    }
    if (auto* cl = dynamic_cast<QV_COMPONENTLISTNAME*>(p)) {
        f(&cl->StringSet(), path);
        return;
    }
    // A link shows the flowsheet object it reaches (nothing before it is
    // linked: the report makes no object).
    if (auto* g = dynamic_cast<QV_GlobalBase*>(p)) {
        VisitValues(g->LinkedProperty(), path, f);
        return;
    }
    if (auto* x = dynamic_cast<QV_ExternalBase*>(p)) {
        VisitValues(x->LinkedProperty(), path, f);
        return;
    }
    for (int i = 0; i < p->ChildCount(); ++i)
        if (QV_Containable* c = p->Child(i)) VisitValues(c, Join(path, c->Name()), f);
}

template <class F>
void ForEachValue(const std::vector<Node>& nodes, F f) {
    for (const Node& n : nodes)
        for (int i = 0; i < n.model->PropertyCount(); ++i) {
            QV_Containable* p = n.model->Property(i);
            VisitValues(p, Join(n.path, p->Name()), f);
        }
}

std::vector<Node> Nodes(QV_ModelType* root) {
    std::vector<Node> nodes = Walk(root);
    bool hasRoot = false;
    for (const Node& n : nodes) hasRoot = hasRoot || n.model == root;
    if (!hasRoot && root) nodes.insert(nodes.begin(), Node{root, "", 0});
    return nodes;
}

// ---------------------------------------------------------------------------
// A small JSON writer: indented, with separators placed by the writer.
class Json {
public:
    void BeginObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close(']'); }
    Json& Key(const std::string& k) {
        Separate();
        Str(k);
        m_out += ": ";
        m_afterKey = true;
        return *this;
    }
    void String(const std::string& s) {
        Separate();
        Str(s);
    }
    void StringOrNull(const char* s) {
        if (s) String(s);
        else Null();
    }
    void Number(double v) {
        Separate();
        m_out += std::isfinite(v) ? Num(v) : std::string("null");
    }
    void Integer(long long v) {
        Separate();
        m_out += std::to_string(v);
    }
    void Bool(bool b) {
        Separate();
        m_out += b ? "true" : "false";
    }
    void Null() {
        Separate();
        m_out += "null";
    }
    void Strings(const std::vector<std::string>& v) {
        BeginArray();
        for (const auto& s : v) String(s);
        EndArray();
    }
    std::string Take() { return m_out + "\n"; }

private:
    void Open(char c) {
        Separate();
        m_out += c;
        m_empty.push_back(true);
    }
    void Close(char c) {
        const bool empty = m_empty.back();
        m_empty.pop_back();
        if (!empty) Newline();
        m_out += c;
    }
    void Separate() {
        if (m_afterKey) {
            m_afterKey = false;
            return;
        }
        if (m_empty.empty()) return;
        if (!m_empty.back()) m_out += ',';
        m_empty.back() = false;
        Newline();
    }
    void Newline() {
        m_out += '\n';
        m_out.append(m_empty.size() * 2, ' ');
    }
    void Str(const std::string& s) {
        m_out += '"';
        for (unsigned char c : s) {
            switch (c) {
                case '"': m_out += "\\\""; break;
                case '\\': m_out += "\\\\"; break;
                case '\b': m_out += "\\b"; break;
                case '\f': m_out += "\\f"; break;
                case '\n': m_out += "\\n"; break;
                case '\r': m_out += "\\r"; break;
                case '\t': m_out += "\\t"; break;
                default:
                    if (c < 0x20) {
                        char buf[8];
                        std::snprintf(buf, sizeof buf, "\\u%04x", c);
                        m_out += buf;
                    } else {
                        m_out += static_cast<char>(c);
                    }
            }
        }
        m_out += '"';
    }

    std::string m_out;
    std::vector<bool> m_empty;  // per open container: nothing written yet
    bool m_afterKey = false;
};

// Escapes control characters for one-line text output.
std::string OneLine(const std::string& s) {
    std::string o;
    for (char c : s) {
        if (c == '\n') o += "\\n";
        else if (c == '\t') o += "\\t";
        else if (c == '\r') o += "\\r";
        else o += c;
    }
    return o;
}

// ---------------------------------------------------------------------------
// What the report says, gathered once and written in either form.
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
    // The outlet each side's solids leave by, for the exchanger.
    std::vector<SolidsOutlet> solidsOutlets;
    bool checksOk = true;
    std::vector<StructureAnalysis> structure;
};

std::vector<std::string> TokenTexts(const std::vector<QV_Token>& tokens,
                                    const std::function<std::string(const QV_VarParam*)>& name) {
    std::vector<std::string> out;
    for (const QV_Token& t : tokens) {
        switch (t.kind) {
            case QV_Token::Op: out.push_back(QV_OpName(t.op)); break;
            case QV_Token::Real: out.push_back("real " + RealText(t.real)); break;
            case QV_Token::Int: out.push_back("int " + std::to_string(t.integer)); break;
            case QV_Token::Var: out.push_back(name(t.var)); break;
            case QV_Token::Other: out.push_back(std::string("other ") + t.text.c_str()); break;
        }
    }
    return out;
}

std::string SlotText(const QV_Slot& s) { return s.HasValue() ? s.Value().Text() : std::string(); }

const char* PassName(QV_RecMissing::Pass pass) {
    switch (pass) {
        case QV_RecMissing::Assignments: return "ExecuteAssignments";
        case QV_RecMissing::Setup: return "SetUpEquations";
        case QV_RecMissing::Pattern: return "JacPattern";
    }
    return "?";
}

// What a pass handed over last before a missing element was looked up.
std::string AfterText(const QV_RecMissing& m) {
    switch (m.pass) {
        case QV_RecMissing::Assignments: return m.statement ? "statement " + std::to_string(m.statement) : "";
        case QV_RecMissing::Setup: return m.group ? "group " + std::to_string(m.group) : "";
        case QV_RecMissing::Pattern: return m.equation;
    }
    return "";
}

const char* AttributeName(QV_Attribute::Kind k) {
    switch (k) {
        case QV_Attribute::Lower: return "LOWER";
        case QV_Attribute::Upper: return "UPPER";
        case QV_Attribute::Spec: return "SPEC";
        case QV_Attribute::Valid: return "VALID";
    }
    return "?";
}

// An assignment target: a member by its path, an attribute after its
// owner's ("T.LOWER").
std::string Target(const std::function<std::string(const QV_VarParam*)>& name, const QV_VarParamProp* t) {
    if (auto* a = dynamic_cast<const QV_Attribute*>(t))
        return Target(name, dynamic_cast<const QV_VarParamProp*>(a->Owner())) + "." + AttributeName(a->AttributeKind());
    if (auto* v = dynamic_cast<const QV_VarParam*>(t)) return name(v);
    if (auto* c = dynamic_cast<const QV_Containable*>(t)) return c->Name();
    return "<target>";
}

// An object's path among the nodes ("" for the model).
std::string PathOf(const std::vector<Node>& nodes, const QV_ModelType* m) {
    for (const Node& n : nodes)
        if (n.model == m) return n.path;
    return m ? std::string(m->Name()) : std::string();
}

Gathered Gather(QV_ModelType* root, const LifecycleResult& life) {
    Gathered g;
    const std::vector<Node> nodes = Nodes(root);
    const auto names = OperandNames(root);
    const std::function<std::string(const QV_VarParam*)> name = [&](const QV_VarParam* v) -> std::string {
        if (!v) return "<null>";
        auto it = names.find(v);
        if (it != names.end()) return it->second;
        if (auto* d = dynamic_cast<const QV_Derivative*>(v))
            if (d->Variable()) return std::string("$") + d->Variable()->Name();
        return v->Name();
    };
    for (const RefusedValue& r : life.refused)
        g.refused.push_back({PathOf(nodes, r.source), r.statement, Target(name, r.target), r.value, r.reason,
                             r.hasRange, r.lower, r.upper});

    for (const Node& n : nodes)
        for (int i = 0; i < n.model->PropertyCount(); ++i) {
            QV_Containable* p = n.model->Property(i);
            auto* port = dynamic_cast<QV_PortType*>(p);
            g.members.push_back({Join(n.path, p->Name()), p->KindName(), TypeOf(p), p->Description(),
                                 DirectionName(p->DeclaredDirection()), n.path, port != nullptr,
                                 port && port->IsConnected()});
        }

    ForEachValue(nodes, [&](QV_VarParam* v, const std::string& path) {
        ValueInfo vi;
        const QV_Value& cur = v->CurrentValue();
        vi.path = path;
        vi.text = cur.Text();
        vi.kind = v->KindName();
        vi.valueKind = ValueKindName(cur.Kind());
        vi.origin = OriginName(v->ValueSlot().Origin());
        vi.statement = cur.Statement();
        vi.first = cur.First();
        vi.second = cur.Second();
        if (auto* rv = dynamic_cast<QV_REALVARIABLE*>(v)) {
            vi.bounds = true;
            vi.lower = SlotText(rv->LOWER().Slot());
            vi.upper = SlotText(rv->UPPER().Slot());
            vi.spec = QV_SpecName(rv->SpecKind());
            vi.unit = rv->Unit();
            vi.matched = rv->ISMATCHED();
        } else if (auto* rp = dynamic_cast<QV_REALPARAMETER*>(v)) {
            vi.bounds = true;
            vi.lower = SlotText(rp->LOWER().Slot());
            vi.upper = SlotText(rp->UPPER().Slot());
        } else if (auto* sp = dynamic_cast<QV_STRINGPARAMETER*>(v)) {
            vi.isString = true;
            const SUValue valid = sp->ValidValues();
            for (int i = 0; i < valid.SetSize(); ++i) vi.valid.push_back(valid.KeyAt(i));
        }
        g.values.push_back(std::move(vi));
    });

    // The procedure calls, evaluated as the solver would (the variables keep
    // their values); their residuals stand for their equations' below.
    std::map<std::pair<const QV_ModelType*, int>, EvalResult> procResiduals;
    for (ProcedureEvaluation& ev : EvaluateProcedures(root)) {
        ProcedureInfo pi;
        if (QV_ProcedureType* p = ev.procedure) {
            pi.className = Demangle(typeid(*p).name());
            pi.routine = p->RoutineName();
            pi.library = p->LibraryName();
            for (int i = 0; i < p->VariableInputCount(); ++i) pi.inputs.push_back(name(p->Element(i)));
            for (long long i = 0; i < p->OutputCount(); ++i) pi.outputs.push_back(name(p->OutputVar(static_cast<int>(i))));
            pi.constants = p->InputValueCount() - p->VariableInputCount();
        }
        const auto& call = ev.owner->ProcRecord().Calls()[ev.call];
        for (size_t j = 0; j < call.equations.size(); ++j) {
            EvalResult r;
            if (ev.residual < 0 || j >= ev.residuals.size()) {
                r.ok = false;
                r.error = std::string("procedure: ") + QV_ProcStatusText(ev.residual);
            } else {
                r.value = ev.residuals[j];
            }
            procResiduals[{ev.owner, call.equations[j]}] = r;
        }
        pi.eval = std::move(ev);
        g.procedures.push_back(std::move(pi));
    }

    for (const Node& n : nodes) {
        const QV_Record& rec = n.model->Record();
        for (size_t pos = 0; pos < rec.equations.size(); ++pos) {
            const QV_RecEquation& eq = rec.equations[pos];
            EquationInfo ei;
            ei.object = n.path;
            ei.index = eq.index;
            ei.name = eq.name;
            ei.group = eq.group;
            ei.tokens = TokenTexts(eq.tokens, name);
            const QV_ProcedureEquationType* pe = n.model->ProcRecord().EquationAt(pos);
            ei.infix = pe && !eq.tokens.empty()
                           ? name(eq.tokens.front().var) + " - " + pe->Procedure()->RoutineName() + "(...)" +
                                 pe->Suffix()
                           : Infix(eq.tokens, name);
            for (const QV_Token& t : eq.tokens)
                if (t.kind == QV_Token::Var) ei.nonzeros.push_back(name(t.var));
            if (pe) {
                auto it = procResiduals.find({n.model, static_cast<int>(pos)});
                if (it != procResiduals.end()) ei.residual = it->second;
                else ei.residual = EvalResult{false, 0, "procedure call not registered"};
            } else {
                ei.residual = Evaluate(eq.tokens);
            }
            if (eq.conditional >= 0 && static_cast<size_t>(eq.conditional) < rec.conditionals.size()) {
                const std::string& cn = rec.conditionals[static_cast<size_t>(eq.conditional)].name;
                ei.conditional = cn.empty() ? "#" + std::to_string(eq.conditional) : cn;
                ei.alternative = eq.alternative;
            }
            ei.active = IsActive(rec, eq);
            g.equations.push_back(std::move(ei));
        }
        for (const QV_RecConditional& c : rec.conditionals) {
            ConditionalInfo ci;
            ci.object = n.path;
            ci.name = c.name;
            ci.first = c.first;
            ci.flag = c.flag;
            ci.conditionIndex = c.conditionIndex;
            ci.endIndex = c.endIndex;
            ci.tokens = TokenTexts(c.condition, name);
            ci.infix = Infix(c.condition, name);
            ci.value = Evaluate(c.condition);
            ci.activeAlternative = (!ci.value.ok || ci.value.value != 0) ? 1 : 2;
            for (int a = 0; a < 2; ++a)
                for (int pos : c.equations[a])
                    if (pos >= 0 && static_cast<size_t>(pos) < rec.equations.size())
                        ci.alternatives[a].push_back(rec.equations[static_cast<size_t>(pos)].index);
            g.conditionals.push_back(std::move(ci));
        }
        for (const QV_RecMissing& m : rec.missing)
            g.skipped.push_back({n.path, PassName(m.pass), m.array, m.key, AfterText(m)});
        CheckInfo ck{n.path, CheckMirror(*n.model), CheckStreams(*n.model)};
        g.checksOk = g.checksOk && ck.mirror.ok && ck.streams.ok;
        g.checks.push_back(std::move(ck));
    }
    g.solidsOutlets = SolidsOutlets(root);
    return g;
}

void CheckJson(Json& j, const char* key, const CheckResult& c) {
    j.Key(key).BeginObject();
    j.Key("ok").Bool(c.ok);
    j.Key("problems").Strings(c.problems);
    j.EndObject();
}

// One view of the structural analysis, under the view's name.
void StructureJson(Json& j, const StructureAnalysis& a) {
    const Decomposition& d = a.parts;
    const SystemPattern& s = a.system;
    auto rows = [&](const char* key, const std::vector<int>& list) {
        j.Key(key).BeginArray();
        for (int r : list) {
            const SystemRow& row = s.rows[static_cast<size_t>(r)];
            j.BeginObject();
            j.Key("object").String(s.nodes[row.node].path);
            j.Key("name").String(s.Equation(static_cast<size_t>(r)).name);
            j.Key("index").Integer(row.index);
            j.EndObject();
        }
        j.EndArray();
    };
    auto part = [&](const char* key, const std::vector<int>& equations, const std::vector<int>& variables) {
        j.Key(key).BeginObject();
        rows("equations", equations);
        j.Key("variables").Strings(a.ColNames(variables));
        j.EndObject();
    };
    j.Key(ViewName(a.View())).BeginObject();
    j.Key("rows").Integer(static_cast<long long>(s.rows.size()));
    j.Key("procedureRows").Integer(static_cast<long long>(a.ProcedureRows()));
    j.Key("columns").Integer(static_cast<long long>(s.cols.size()));
    j.Key("nonZeros").Integer(static_cast<long long>(s.nonZeros));
    j.Key("matched").Integer(static_cast<long long>(d.matching.size));
    j.Key("degreesOfFreedom").Integer(d.DegreesOfFreedom());
    j.Key("nonSingular").Bool(d.NonSingular());
    part("overConstrained", d.overRows, d.overCols);
    part("underConstrained", d.underRows, d.underCols);
    rows("surplusEquations", a.SurplusRows());
    j.Key("freeVariables").Strings(a.ColNames(a.FreeCols()));
    j.Key("square").BeginObject();
    j.Key("equations").Integer(static_cast<long long>(d.squareRows.size()));
    j.Key("blocks").Integer(static_cast<long long>(d.blocks.size()));
    j.Key("largestBlock").Integer(static_cast<long long>(d.LargestBlock()));
    j.EndObject();
    j.EndObject();
}

// A list of named values: [{"name": ..., "value": ...}, ...].
void NamedValues(Json& j, const char* key, const std::vector<NamedValue>& v) {
    j.Key(key).BeginArray();
    for (const NamedValue& n : v) {
        j.BeginObject();
        j.Key("name").String(n.name);
        j.Key("value").Number(n.value);
        j.EndObject();
    }
    j.EndArray();
}

// The "solve" key: the steady solve's course and the solved values.
void SolveJson(Json& j, const SteadyResult& r) {
    auto named = [&](const char* key, const std::vector<NamedValue>& v) { NamedValues(j, key, v); };
    auto numbers = [&](const char* key, const std::vector<double>& v) {
        j.Key(key).BeginArray();
        for (double x : v) j.Number(x);
        j.EndArray();
    };
    j.Key("solve").BeginObject();
    j.Key("converged").Bool(r.converged);
    j.Key("iterations").Integer(r.iterations);
    j.Key("blocks").Integer(r.blocks);
    j.Key("blockIterations").Integer(r.blockIterations);
    if (r.continued.empty()) j.Key("continued").Null();
    else j.Key("continued").String(r.continued);
    j.Key("continuationSteps").Integer(r.steps);
    j.Key("equations").Integer(static_cast<long long>(r.rows));
    j.Key("unknowns").Integer(static_cast<long long>(r.columns));
    if (r.HasFinalNorm())
        j.Key("finalNorm").Number(r.FinalNorm());
    else
        j.Key("finalNorm").Null();
    numbers("history", r.history);
    numbers("damping", r.damping);
    if (r.error.empty()) j.Key("error").Null();
    else j.Key("error").String(r.error);
    j.Key("findings").Strings(r.findings);
    named("headline", r.headline);
    named("largestResiduals", r.largestResiduals);
    named("largestSteps", r.largestSteps);
    named("values", r.values);
    j.EndObject();
}

// The "transient" key: the steps, the time unit, the trajectory of the
// headline values and, where a step failed, its Newton iteration.
void TransientJson(Json& j, const TransientResult& r) {
    j.Key("transient").BeginObject();
    j.Key("completed").Bool(r.completed);
    if (r.error.empty()) j.Key("error").Null();
    else j.Key("error").String(r.error);
    j.Key("equations").Integer(static_cast<long long>(r.rows));
    j.Key("unknowns").Integer(static_cast<long long>(r.columns));
    j.Key("timeUnit").BeginObject();
    j.Key("name").String(r.unit.name);
    j.Key("seconds").Number(r.unit.seconds);
    j.EndObject();
    j.Key("step").Number(r.step);
    j.Key("steps").Integer(r.steps);
    j.Key("iterations").Integer(r.iterations);
    j.Key("cpuSeconds").Number(r.cpuSeconds);
    j.Key("trajectory").BeginArray();
    for (const TransientPoint& p : r.trajectory) {
        j.BeginObject();
        j.Key("time").Number(p.time);
        j.Key("iterations").Integer(p.iterations);
        j.Key("values").BeginObject();
        for (const NamedValue& v : p.values) j.Key(v.name).Number(v.value);
        j.EndObject();
        j.EndObject();
    }
    j.EndArray();
    if (r.failedStep == 0) {
        j.Key("failedStep").Null();
    } else {
        j.Key("failedStep").Integer(r.failedStep);
        j.Key("failure").BeginObject();
        j.Key("iterations").Integer(r.failure.iterations);
        if (r.failure.HasFinalNorm()) j.Key("finalNorm").Number(r.failure.FinalNorm());
        else j.Key("finalNorm").Null();
        j.Key("history").BeginArray();
        for (double x : r.failure.history) j.Number(x);
        j.EndArray();
        NamedValues(j, "largestResiduals", r.failure.largestResiduals);
        NamedValues(j, "largestSteps", r.failure.largestSteps);
        j.EndObject();
    }
    j.EndObject();
}

std::string ReportJson(QV_ModelType* root, const std::string& type, const LifecycleResult& life, const Gathered& g,
                       const SteadyResult* solve, const TransientResult* transient) {
    Json j;
    j.BeginObject();
    j.Key("ok").Bool(life.settled && life.error.empty() && g.checksOk && g.refused.empty());
    j.Key("model").BeginObject();
    j.Key("type").String(type);
    j.Key("description").StringOrNull(root->QV_DefaultDESCRIPTION());
    j.Key("lifecycle").BeginObject();
    j.Key("settled").Bool(life.settled);
    j.Key("rounds").Integer(life.rounds);
    if (life.error.empty()) j.Key("error").Null();
    else j.Key("error").String(life.error);
    j.Key("lastGroup").Integer(life.lastGroup);
    j.EndObject();
    j.EndObject();

    j.Key("members").BeginArray();
    for (const MemberInfo& m : g.members) {
        j.BeginObject();
        j.Key("path").String(m.path);
        j.Key("kind").String(m.kind);
        j.Key("type").String(m.type);
        j.Key("description").StringOrNull(m.description);
        j.Key("direction").String(m.direction);
        j.Key("owner").String(m.owner);
        if (m.port) j.Key("connected").Bool(m.connected);
        j.EndObject();
    }
    j.EndArray();

    j.Key("values").BeginArray();
    for (const ValueInfo& v : g.values) {
        j.BeginObject();
        j.Key("path").String(v.path);
        j.Key("value").String(v.text);
        j.Key("kind").String(v.kind);
        j.Key("valueKind").String(v.valueKind);
        j.Key("statement").Integer(v.statement);
        j.Key("first").Integer(v.first);
        j.Key("second").Integer(v.second);
        j.Key("origin").String(v.origin);
        if (v.bounds) {
            auto orNull = [&](const char* k, const std::string& s) {
                if (s.empty()) j.Key(k).Null();
                else j.Key(k).String(s);
            };
            orNull("lower", v.lower);
            orNull("upper", v.upper);
            if (!v.spec.empty()) j.Key("spec").String(v.spec);
            if (!v.spec.empty()) j.Key("matched").Bool(v.matched);
            if (v.kind == "variable") orNull("unit", v.unit);
        }
        if (v.isString) j.Key("valid").Strings(v.valid);
        j.EndObject();
    }
    j.EndArray();

    j.Key("equations").BeginArray();
    for (const EquationInfo& e : g.equations) {
        j.BeginObject();
        j.Key("object").String(e.object);
        j.Key("index").Integer(e.index);
        j.Key("name").String(e.name);
        j.Key("group").Integer(e.group);
        j.Key("tokens").Strings(e.tokens);
        j.Key("infix").String(e.infix);
        j.Key("nonzeros").Strings(e.nonzeros);
        if (e.residual.ok) j.Key("residual").Number(e.residual.value);
        else j.Key("residual").Null();
        if (e.residual.ok) j.Key("residualError").Null();
        else j.Key("residualError").String(e.residual.error);
        if (e.conditional.empty()) {
            j.Key("conditional").Null();
            j.Key("alternative").Null();
        } else {
            j.Key("conditional").String(e.conditional);
            j.Key("alternative").Integer(e.alternative);
        }
        j.Key("active").Bool(e.active);
        j.EndObject();
    }
    j.EndArray();

    j.Key("conditionals").BeginArray();
    for (const ConditionalInfo& c : g.conditionals) {
        j.BeginObject();
        j.Key("object").String(c.object);
        j.Key("name").String(c.name);
        j.Key("first").Integer(c.first);
        j.Key("flag").Integer(c.flag);
        j.Key("conditionIndex").Integer(c.conditionIndex);
        j.Key("endIndex").Integer(c.endIndex);
        j.Key("tokens").Strings(c.tokens);
        j.Key("infix").String(c.infix);
        if (c.value.ok) j.Key("value").Number(c.value.value);
        else j.Key("value").Null();
        if (c.value.ok) j.Key("error").Null();
        else j.Key("error").String(c.value.error);
        for (int a = 0; a < 2; ++a) {
            j.Key(a == 0 ? "alternative1" : "alternative2").BeginArray();
            for (int i : c.alternatives[a]) j.Integer(i);
            j.EndArray();
        }
        j.Key("activeAlternative").Integer(c.activeAlternative);
        j.EndObject();
    }
    j.EndArray();

    j.Key("procedures").BeginArray();
    for (const ProcedureInfo& p : g.procedures) {
        const ProcedureEvaluation& e = p.eval;
        auto numbers = [&](const char* k, const std::vector<double>& v) {
            j.Key(k).BeginArray();
            for (double x : v) j.Number(x);
            j.EndArray();
        };
        j.BeginObject();
        j.Key("object").String(e.object);
        j.Key("label").String(e.label);
        j.Key("group").Integer(e.group);
        j.Key("class").String(p.className);
        j.Key("routine").String(p.routine);
        j.Key("library").String(p.library);
        j.Key("inputs").Strings(p.inputs);
        j.Key("constants").Integer(p.constants);
        j.Key("outputs").Strings(p.outputs);
        numbers("values", e.outputs);
        numbers("computed", e.computed);
        numbers("residuals", e.residuals);
        numbers("jacobian", e.rows);
        j.Key("status").BeginObject();
        j.Key("precall").Integer(e.precall);
        j.Key("residuals").Integer(e.residual);
        j.Key("jacobian").Integer(e.jacobian);
        j.Key("postcall").Integer(e.postcall);
        j.EndObject();
        if (e.ok()) j.Key("problem").Null();
        else j.Key("problem").String(e.problem);
        j.EndObject();
    }
    j.EndArray();

    j.Key("skipped").BeginObject();
    j.Key("count").Integer(static_cast<long long>(g.skipped.size()));
    j.Key("lookups").BeginArray();
    for (const MissingInfo& m : g.skipped) {
        j.BeginObject();
        j.Key("object").String(m.object);
        j.Key("pass").String(m.pass);
        j.Key("array").String(m.array);
        j.Key("key").String(m.key);
        if (m.after.empty()) j.Key("after").Null();
        else j.Key("after").String(m.after);
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();

    j.Key("refused").BeginObject();
    j.Key("count").Integer(static_cast<long long>(g.refused.size()));
    j.Key("values").BeginArray();
    for (const RefusedInfo& r : g.refused) {
        j.BeginObject();
        j.Key("object").String(r.object);
        j.Key("statement").Integer(r.statement);
        j.Key("target").String(r.target);
        j.Key("value").String(r.value);
        j.Key("reason").String(r.reason);
        if (r.hasRange) {
            j.Key("range").BeginObject();
            j.Key("lower").Integer(r.lower);
            j.Key("upper").Integer(r.upper);
            j.EndObject();
        } else {
            j.Key("range").Null();
        }
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();

    if (!g.solidsOutlets.empty()) {
        j.Key("solidsOutlets").BeginObject();
        for (const SolidsOutlet& o : g.solidsOutlets) {
            if (o.port.empty()) j.Key(o.side).Null();
            else j.Key(o.side).String(o.port);
        }
        j.EndObject();
    }

    j.Key("checks").BeginArray();
    for (const CheckInfo& c : g.checks) {
        j.BeginObject();
        j.Key("object").String(c.object);
        CheckJson(j, "mirror", c.mirror);
        CheckJson(j, "streams", c.streams);
        j.EndObject();
    }
    j.EndArray();
    if (!g.structure.empty()) {
        j.Key("structure").BeginObject();
        for (const StructureAnalysis& a : g.structure) StructureJson(j, a);
        j.EndObject();
    }
    if (solve) SolveJson(j, *solve);
    if (transient) TransientJson(j, *transient);
    j.EndObject();
    return j.Take();
}

std::string ObjectLabel(const std::string& path) { return path.empty() ? std::string("(model)") : path; }

std::string ReportText(QV_ModelType* root, const std::string& type, const LifecycleResult& life, const Gathered& g) {
    std::string o;
    const char* desc = root->QV_DefaultDESCRIPTION();
    o += "MODEL " + type;
    if (desc && *desc) o += " \"" + OneLine(desc) + "\"";
    if (life.settled) o += ": settled after " + std::to_string(life.rounds) + " round(s)";
    else o += ": NOT SETTLED after " + std::to_string(life.rounds) + " round(s)";
    if (!life.error.empty()) o += "; error: " + OneLine(life.error);
    o += "\n";

    o += "\nMEMBERS\n";
    for (const MemberInfo& m : g.members) {
        o += "  " + m.path + "  " + m.kind + "  " + m.type;
        if (m.direction != "none") o += "  " + m.direction;
        if (m.connected) o += "  connected";
        if (m.description) o += "  \"" + OneLine(m.description) + "\"";
        o += "\n";
    }

    o += "\nVALUES\n";
    for (const ValueInfo& v : g.values) {
        o += "  " + v.path + " = " + (v.valueKind == "none" ? std::string("(no value)") : OneLine(v.text));
        o += "  [" + v.kind + ", " + v.origin;
        if (v.origin != "default" || v.statement)
            o += ", statement " + std::to_string(v.statement) + ", first " + std::to_string(v.first) + ", second " +
                 std::to_string(v.second);
        o += "]";
        if (v.bounds) {
            if (!v.lower.empty()) o += " lower " + v.lower;
            if (!v.upper.empty()) o += " upper " + v.upper;
            if (!v.spec.empty()) o += " spec " + v.spec;
            if (v.matched) o += " matched";
            if (!v.unit.empty()) o += " unit " + v.unit;
        }
        if (v.isString && !v.valid.empty()) {
            o += " valid {";
            for (size_t i = 0; i < v.valid.size(); ++i) o += (i ? ", " : "") + v.valid[i];
            o += "}";
        }
        o += "\n";
    }

    o += "\nEQUATIONS\n";
    for (const EquationInfo& e : g.equations) {
        o += "  " + ObjectLabel(e.object) + " #" + std::to_string(e.index) + " " + e.name + " (group " +
             std::to_string(e.group) + "): " + e.infix + " = 0";
        if (e.residual.ok) o += "  residual " + Num(e.residual.value, "%.10g");
        else o += "  residual error: " + e.residual.error;
        if (!e.conditional.empty())
            o += "  [" + e.conditional + " alternative " + std::to_string(e.alternative) +
                 (e.active ? ", active]" : ", inactive]");
        o += "\n";
    }
    for (const ConditionalInfo& c : g.conditionals) {
        o += "  " + ObjectLabel(c.object) + " if " + c.name + ": " + c.infix;
        if (c.value.ok) o += " -> alternative " + std::to_string(c.activeAlternative) + " active";
        else o += " -> cannot be evaluated (" + c.value.error + "), alternative 1 active";
        o += "\n";
    }

    o += "\nPROCEDURES\n";
    for (const ProcedureInfo& p : g.procedures) {
        const ProcedureEvaluation& e = p.eval;
        o += "  " + ObjectLabel(e.object) + " " + (e.label.empty() ? std::string("(no label)") : e.label) + " (group " +
             std::to_string(e.group) + ")";
        if (!e.procedure) {
            o += ": a call without output elements\n";
            continue;
        }
        o += ": " + p.className + ", routine " + p.routine + " of " + p.library + "\n";
        o += "    inputs:";
        for (const auto& i : p.inputs) o += " " + i;
        if (p.constants) o += " and " + std::to_string(p.constants) + " constant(s)";
        o += "\n";
        for (size_t i = 0; i < p.outputs.size(); ++i) {
            o += "    " + p.outputs[i] + " = " + (i < e.outputs.size() ? Num(e.outputs[i], "%.10g") : std::string("?"));
            if (i < e.computed.size() && e.residual >= 0)
                o += ", routine " + Num(e.computed[i], "%.10g") + ", residual " + Num(e.residuals[i], "%.6g");
            o += "\n";
        }
        o += e.ok() ? std::string("    ok\n") : "    FAILED: " + OneLine(e.problem) + "\n";
    }

    // Each look-up of an element that does not exist; a run of look-ups in
    // one array at one place (a loop over intervals, say) as one line.
    o += "\nSKIPPED LOOK-UPS " + std::to_string(g.skipped.size()) + "\n";
    for (size_t i = 0; i < g.skipped.size();) {
        const MissingInfo& m = g.skipped[i];
        size_t end = i + 1;
        while (end < g.skipped.size() && g.skipped[end].object == m.object && g.skipped[end].pass == m.pass &&
               g.skipped[end].array == m.array && g.skipped[end].after == m.after)
            ++end;
        o += "  " + ObjectLabel(m.object) + ": " + m.pass + (m.after.empty() ? "" : " after " + m.after) + ": " +
             m.array + "(" + m.key + ")";
        if (end - i > 1)
            o += " to " + m.array + "(" + g.skipped[end - 1].key + "), " + std::to_string(end - i) + " look-ups";
        o += "\n";
        i = end;
    }

    o += "\nREFUSED MODEL VALUES " + std::to_string(g.refused.size()) + "\n";
    for (const RefusedInfo& r : g.refused)
        o += "  " + ObjectLabel(r.object) + " statement " + std::to_string(r.statement) + ": " + r.target + " = " +
             r.value + ": " + r.reason + "\n";
    if (!g.solidsOutlets.empty()) {
        o += "\nSOLIDS OUTLETS";
        for (size_t i = 0; i < g.solidsOutlets.size(); ++i)
            o += std::string(i ? ", " : " ") + g.solidsOutlets[i].side + " " +
                 (g.solidsOutlets[i].port.empty() ? std::string("none") : g.solidsOutlets[i].port);
        o += "\n";
    }

    o += "\nCHECKS\n";
    for (const CheckInfo& c : g.checks) {
        o += "  " + ObjectLabel(c.object) + ": mirror " + (c.mirror.ok ? "ok" : "FAILED") + ", streams " +
             (c.streams.ok ? "ok" : "FAILED") + "\n";
        for (const auto& p : c.mirror.problems) o += "    mirror: " + p + "\n";
        for (const auto& p : c.streams.problems) o += "    streams: " + p + "\n";
    }
    if (!g.structure.empty()) {
        o += "\nSTRUCTURE\n";
        for (const StructureAnalysis& a : g.structure) o += StructureText(a);
    }
    const bool ok = life.settled && life.error.empty() && g.checksOk;
    o += std::string("\nRESULT ") + (!ok ? "FAILED" : g.refused.empty() ? "ok" : "REFUSED MODEL VALUES") + "\n";
    return o;
}

}  // namespace

// Another compiler writes "class QV_ARRAY_S<class QV_MOLEFRACTION,class
// QV_MOLEFRACTION>": the class keywords go and every comma is followed by
// one blank.
std::string TypeName(const QV_Containable* p) {
    if (!p) return {};
    std::string s = Demangle(typeid(*p).name());
    for (const char* word : {"class ", "struct "})
        for (size_t at; (at = s.find(word)) != std::string::npos;) s.erase(at, std::strlen(word));
    std::string out;
    for (char c : s) {
        if (c == ' ') continue;
        out += c;
        if (c == ',') out += ' ';
    }
    return out;
}

std::map<const QV_VarParam*, std::string> OperandNames(QV_ModelType* root) {
    std::map<const QV_VarParam*, std::string> names;
    auto add = [&](QV_VarParam* v, const std::string& path) {
        names.emplace(v, path);
        if (auto* var = dynamic_cast<QV_Variable*>(v)) names.emplace(&var->DERIVATIVE(), "$" + path);
    };
    if (!root) return names;
    ForEachValue(Nodes(root), add);
    return names;
}

std::string ObjectName(QV_ModelType* root, const QV_ModelType* object) {
    return ObjectLabel(PathOf(Nodes(root), object));
}

std::string TargetName(QV_ModelType* root, const QV_VarParamProp* target) {
    const auto names = OperandNames(root);
    return Target(
        [&](const QV_VarParam* v) -> std::string {
            auto it = names.find(v);
            return it != names.end() ? it->second : std::string(v ? v->Name() : "<null>");
        },
        target);
}

std::string Report(QV_ModelType* root, const std::string& type, const LifecycleResult& life, const ReportOptions& opt) {
    if (!root) return opt.json ? "null\n" : "no model\n";
    Gathered g = Gather(root, life);
    g.structure = AnalyseViews(root, opt.structure);
    return opt.json ? ReportJson(root, type, life, g, opt.solve, opt.transient) : ReportText(root, type, life, g);
}

}  // namespace kvhost
