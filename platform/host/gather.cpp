// What the report says, read from a tree whose lifecycle ran: the declared
// members, the values with their origin, the equations as the model handed
// them over (tokens, readable text, residual at the current values), the
// conditionals, the procedure calls evaluated as the solver would, the
// look-ups of elements that do not exist, the refused model values and the
// verdicts of the checks. Members, values and equations are read one at a
// time as the report writes them.
#include "kvhost/gather.h"

#include "kvhost/checks.h"
#include "kvhost/evaluate.h"
#include "kvhost/lifecycle.h"
#include "kvhost/names.h"
#include "kvhost/procedure_calls.h"
#include "kvhost/setup.h"
#include "kvhost/walk.h"

#include <typeinfo>

namespace kvhost {

namespace {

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

// Formats with "%.10g" and appends ".0" when the text has no '.', 'e', 'E' or 'n', so a real that
// prints as "2" reads "2.0" and cannot be taken for an integer, while "1e+20", "nan" and "inf" are
// left as they are.
std::string RealText(double v) {
    std::string s = NumberText(v, "%.10g");
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

// Gives one string per token, in order. Real and int literals carry a "real "/"int " prefix so
// that 2.0 and 2 stay apart, and variables go through the caller's namer.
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

// An attribute slot with no value gives the empty string rather than a text.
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
    // A statement or group number of 0 counts as nothing handed over yet and gives "". For
    // JacPattern the equation text is returned as recorded.
    switch (m.pass) {
        case QV_RecMissing::Assignments: return m.statement ? "statement " + std::to_string(m.statement) : "";
        case QV_RecMissing::Setup: return m.group ? "group " + std::to_string(m.group) : "";
        case QV_RecMissing::Pattern: return m.equation;
    }
    return "";
}

}  // namespace

// Builds the node list and one shared namer. The later passes (EvaluateCalls, EachMember,
// EachValue, EachEquation) read g.nodes and g.names, so they must run on a Gathered that came from
// here.
Gathered Gather(QV_ModelType* root, const LifecycleResult& life, const SolveMarks* marks) {
    Gathered g;
    g.marks = marks;
    g.nodes = NamedNodes(root);
    g.names = std::make_shared<const OperandNamer>(g.nodes);
    const OperandNamer& names = *g.names;
    const std::function<std::string(const QV_VarParam*)> name = [&](const QV_VarParam* v) { return names(v); };
    // Each refused value is tied to its statement's object through the node paths, and its target
    // is named with the same namer the equations use.
    for (const RefusedValue& r : life.refused)
        g.refused.push_back({PathOf(g.nodes, r.source), r.statement, TargetText(name, r.target), r.value, r.reason,
                             r.hasRange, r.lower, r.upper});
    for (const Node& n : g.nodes) {
        // One missing record may stand for several look-ups. skippedCount adds up m.count, so it
        // can exceed the number of entries in skipped.
        for (const QV_RecMissing& m : n.model->Record().missing) {
            g.skipped.push_back({n.path, PassName(m.pass), m.array, m.key, m.lastKey, m.count, AfterText(m)});
            g.skippedCount += m.count;
        }
        CheckInfo ck{n.path, CheckMirror(*n.model), CheckStreams(*n.model)};
        // checksOk stays true only while every node's mirror and stream checks pass; a tree with
        // no nodes leaves it true.
        g.checksOk = g.checksOk && ck.mirror.ok && ck.streams.ok;
        g.checks.push_back(std::move(ck));
    }
    return g;
}

// Must run before EachEquation: it fills procedureResiduals, without which every procedure
// equation reports "procedure call not registered".
void EvaluateCalls(QV_ModelType* root, Gathered& g) {
    const OperandNamer& names = *g.names;
    const std::function<std::string(const QV_VarParam*)> name = [&](const QV_VarParam* v) { return names(v); };
    // The procedure calls, evaluated as the solver would (the variables keep
    // their values); their residuals stand for their equations'.
    for (ProcedureEvaluation& ev : EvaluateProcedures(root)) {
        ProcedureInfo pi;
        // With no procedure object the descriptive fields stay empty, but the call's equations
        // still get residual entries below.
        if (QV_ProcedureType* p = ev.procedure) {
            pi.className = Demangle(typeid(*p).name());
            pi.routine = p->RoutineName();
            pi.library = p->LibraryName();
            for (int i = 0; i < p->VariableInputCount(); ++i) pi.inputs.push_back(name(p->Element(i)));
            for (long long i = 0; i < p->OutputCount(); ++i) pi.outputs.push_back(name(p->OutputVar(static_cast<int>(i))));
            // Counts the inputs given as fixed values, e.g. 5 input values of which 3 are
            // variables gives 2 constants.
            pi.constants = p->InputValueCount() - p->VariableInputCount();
        }
        // Read before ev is moved into pi.eval, since it depends on ev.owner and ev.call.
        const auto& call = ev.owner->ProcRecord().Calls()[ev.call];
        for (size_t j = 0; j < call.equations.size(); ++j) {
            EvalResult r;
            // A negative residual is a status code and fails every equation of the call. So does a
            // routine that handed back fewer residuals than the call has equations, e.g. 2
            // residuals for 3 equations fails the third.
            if (ev.residual < 0 || j >= ev.residuals.size()) {
                r.ok = false;
                r.error = std::string("procedure: ") + QV_ProcStatusText(ev.residual);
            } else {
                r.value = ev.residuals[j];
            }
            // Keyed by owner model and equation position, the same key EachEquation looks up.
            g.procedureResiduals[{ev.owner, call.equations[j]}] = r;
        }
        pi.eval = std::move(ev);
        g.procedures.push_back(std::move(pi));
    }

    for (const Node& n : g.nodes) {
        const QV_Record& rec = n.model->Record();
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
            // A condition that evaluates to nonzero, or cannot be evaluated at all, selects
            // alternative 1; only an evaluated 0 selects alternative 2.
            ci.activeAlternative = (!ci.value.ok || ci.value.value != 0) ? 1 : 2;
            // Positions outside the record's equations are dropped. What is kept is each
            // equation's own index, not its position in the record.
            for (int a = 0; a < 2; ++a)
                for (int pos : c.equations[a])
                    if (pos >= 0 && static_cast<size_t>(pos) < rec.equations.size())
                        ci.alternatives[a].push_back(rec.equations[static_cast<size_t>(pos)].index);
            g.conditionals.push_back(std::move(ci));
        }
    }
}

// Calls f once for each declared property of each node, in node order; connected can only be true
// for ports.
void EachMember(const Gathered& g, const std::function<void(const MemberInfo&)>& f) {
    for (const Node& n : g.nodes)
        for (int i = 0; i < n.model->PropertyCount(); ++i) {
            QV_Containable* p = n.model->Property(i);
            auto* port = dynamic_cast<QV_PortType*>(p);
            f({JoinPath(n.path, p->Name()), p->KindName(), TypeName(p), p->Description(),
               DirectionName(p->DeclaredDirection()), n.path, port != nullptr, port && port->Connected()});
        }
}

void EachValue(const Gathered& g, const std::function<void(const ValueInfo&)>& f) {
    ValueInfo vi;
    // Solve marks are used only when they carry a system. Without one, no value is marked and
    // origins stay as the slots give them.
    const SolveMarks* marks = g.marks && g.marks->system ? g.marks : nullptr;
    const CallInputs callInputs = marks ? CallOnlyInputs(*marks->system) : CallInputs();
    ForEachValue(g.nodes, [&](QV_VarParam* v, const std::string& path) {
        // vi is reused and reset for each value, so f must copy what it keeps.
        vi = ValueInfo();
        const QV_Value& cur = v->CurrentValue();
        vi.path = path;
        vi.text = cur.Text();
        vi.kind = v->KindName();
        vi.valueKind = ValueKindName(cur.Kind());
        vi.origin = OriginName(v->ValueSlot().Origin());
        vi.statement = cur.Statement();
        vi.first = cur.First();
        vi.second = cur.Second();
        // The numeric value is filled only for real and integer values; other kinds leave it at
        // its default.
        if (cur.Kind() == QV_ValueKind::Real || cur.Kind() == QV_ValueKind::Integer) vi.real = cur.Real();
        if (auto* rv = dynamic_cast<QV_REALVARIABLE*>(v); rv && marks) {
            vi.solveMarks = true;
            vi.inSystem = ReadInSystem(*marks->system, callInputs, rv, vi.inputOf);
            const auto it = marks->system->column.find(rv);
            // A real variable with a column (index ≥ 0) in the system shows "solved" or "unsolved"
            // instead of its slot origin.
            if (it != marks->system->column.end() && it->second >= 0) vi.origin = marks->solved ? "solved" : "unsolved";
        }
        // Real variables add bounds, spec, unit and the matched flag. Real parameters add bounds
        // only, and string parameters add their valid keys.
        if (auto* rv = dynamic_cast<QV_REALVARIABLE*>(v)) {
            vi.bounds = true;
            vi.lower = SlotText(rv->LowerAttribute().Slot());
            vi.upper = SlotText(rv->UpperAttribute().Slot());
            vi.spec = QV_SpecName(rv->SpecKind());
            vi.unit = rv->Unit();
            vi.matched = rv->ISMATCHED().v();
        } else if (auto* rp = dynamic_cast<QV_REALPARAMETER*>(v)) {
            vi.bounds = true;
            vi.lower = SlotText(rp->LowerAttribute().Slot());
            vi.upper = SlotText(rp->UpperAttribute().Slot());
        } else if (auto* sp = dynamic_cast<QV_STRINGPARAMETER*>(v)) {
            vi.isString = true;
            const SUValue valid = sp->ValidValues();
            for (int i = 0; i < valid.SetSize(); ++i) vi.valid.push_back(valid.KeyAt(i));
        }
        f(vi);
    });
}

// A procedure equation is shown as its first token's variable minus the routine call, e.g. "y -
// f(...)" plus the suffix. An equation with no tokens falls back to the ordinary infix.
std::string EquationInfix(const QV_ModelType& owner, size_t pos,
                          const std::function<std::string(const QV_VarParam*)>& name) {
    const QV_RecEquation& eq = owner.Record().equations[pos];
    const QV_ProcedureEquationType* pe = owner.ProcRecord().EquationAt(pos);
    if (pe && !eq.tokens.empty())
        return name(eq.tokens.front().var) + " - " + pe->Procedure()->RoutineName() + "(...)" + pe->Suffix();
    return Infix(eq.tokens, name);
}

// Equations are read in record order per node. The nonzeros list each variable token, so a
// variable that appears twice is listed twice.
void EachEquation(const Gathered& g, const std::function<void(const EquationInfo&)>& f) {
    const OperandNamer& names = *g.names;
    const std::function<std::string(const QV_VarParam*)> name = [&](const QV_VarParam* v) { return names(v); };
    for (const Node& n : g.nodes) {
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
            ei.infix = EquationInfix(*n.model, pos, name);
            for (const QV_Token& t : eq.tokens)
                if (t.kind == QV_Token::Var) ei.nonzeros.push_back(name(t.var));
            // Procedure equations take the residual EvaluateCalls stored; the others are evaluated
            // from their tokens at the current values.
            if (pe) {
                auto it = g.procedureResiduals.find({n.model, static_cast<int>(pos)});
                if (it != g.procedureResiduals.end()) ei.residual = it->second;
                else ei.residual = EvalResult{false, 0, "procedure call not registered"};
            } else {
                ei.residual = Evaluate(eq.tokens);
            }
            // Only an equation whose conditional index falls within the record is tied to a
            // conditional. An unnamed conditional shows as "#" and its index, e.g. "#0".
            if (eq.conditional >= 0 && static_cast<size_t>(eq.conditional) < rec.conditionals.size()) {
                const std::string& cn = rec.conditionals[static_cast<size_t>(eq.conditional)].name;
                ei.conditional = cn.empty() ? "#" + std::to_string(eq.conditional) : cn;
                ei.alternative = eq.alternative;
            }
            ei.active = IsActive(rec, eq);
            f(ei);
        }
    }
}

}  // namespace kvhost
