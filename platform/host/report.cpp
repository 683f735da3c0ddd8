// The host's report of a model after its lifecycle: the declared members, the
// values with their origin, the equations as the model handed them over
// (tokens, readable text, residual at the current values) and the verdicts
// of the checks. Text for people (here), JSON for tools (report_json.cpp),
// both from what gather.cpp read.
#include "kvhost/gather.h"
#include "kvhost/lifecycle.h"
#include "kvhost/names.h"
#include "kvhost/procedure_calls.h"
#include "kvhost/report.h"
#include "kvhost/report_json.h"
#include "kvhost/report_transient.h"
#include "kvhost/residuals.h"
#include "kvhost/steady.h"
#include "kvhost/uservalues.h"

#include <ostream>
#include <sstream>

namespace kvhost {

namespace {

// The text is written as it is made: a report may run to millions of lines.
// `o` collects the lines since the last write.
class TextOut {
public:
    explicit TextOut(std::ostream& out) : m_out(out) {}
    ~TextOut() { Flush(); }
    std::string& o() {
        if (m_text.size() > (1u << 16)) Flush();
        return m_text;
    }
    void Flush() {
        m_out << m_text;
        m_text.clear();
    }

private:
    std::ostream& m_out;
    std::string m_text;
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

std::string RefusedText(const Gathered& g) {
    std::string o = "\nREFUSED MODEL VALUES " + std::to_string(g.refused.size()) + "\n";
    for (const RefusedInfo& r : g.refused)
        o += "  " + ObjectLabel(r.object) + " statement " + std::to_string(r.statement) + ": " + r.target + " = " +
             r.value + ": " + r.reason + "\n";
    return o;
}

// The checks' verdicts, each object's (or only those that failed).
std::string ChecksText(const Gathered& g, bool failedOnly) {
    std::string o = "\nCHECKS\n";
    for (const CheckInfo& c : g.checks) {
        if (failedOnly && c.mirror.ok && c.streams.ok) continue;
        const std::string mirror = !c.mirror.compared ? "not compared (its JacPattern did not run)"
                                   : c.mirror.ok      ? "ok"
                                                      : "FAILED";
        o += "  " + ObjectLabel(c.object) + ": mirror " + mirror + ", streams " +
             (c.streams.ok ? "ok" : "FAILED") + "\n";
        for (const auto& p : c.mirror.problems) o += "    mirror: " + p + "\n";
        for (const auto& p : c.streams.problems) o += "    streams: " + p + "\n";
    }
    return o;
}

// Each member used past its operator*, with its owner, how often and in
// which passes; "" where there is none.
std::string MemberUsesText(const ReportOptions& opt) {
    if (!opt.memberUses || opt.memberUses->empty()) return {};
    std::string o = "\nUSES PAST OPERATOR* " + std::to_string(opt.memberUses->size()) + "\n";
    for (const MemberUse& u : *opt.memberUses) o += "  " + u.Line() + "\n";
    return o;
}

// Each user value the run replaced, with what it became and how to hold
// it; "" where there is none.
std::string ReplacedText(const ReportOptions& opt) {
    if (!opt.replaced || opt.replaced->empty()) return {};
    std::string o = "\nUSER VALUES REPLACED " + std::to_string(opt.replaced->size()) + "\n";
    for (const ReplacedValue& r : *opt.replaced) o += "  " + OneLine(r.Text()) + "\n";
    return o;
}

// Each user value that no equation of the solved system reads, with what
// would read it; "" where there is none.
std::string UnreadText(const ReportOptions& opt) {
    if (!opt.unread || opt.unread->empty()) return {};
    std::string o = "\nUSER VALUES UNREAD " + std::to_string(opt.unread->size()) + "\n";
    for (const UnreadValue& u : *opt.unread) o += "  " + OneLine(u.Text()) + "\n";
    return o;
}

// The check of the Jacobian against differences of the residuals: the
// entries that differ, the unknowns it could not compare, or that all agree.
std::string JacobianText(const JacobianCheck& check) {
    std::ostringstream s;
    s << "\nJACOBIAN CHECK\n";
    if (!check.error.empty()) s << "  not evaluated: " << check.error << "\n";
    for (const auto& b : check.mismatches)
        s << "  " << b.equation << " by " << b.unknown << ": " << b.jacobian << ", differences " << b.difference << "\n";
    if (!check.skipped.empty()) {
        s << "  " << check.skipped.size() << " of " << check.columns
          << " unknown(s) not compared: the residuals cannot be evaluated on both sides of them\n";
        for (const std::string& k : check.skipped) s << "    " << k << "\n";
    }
    if (check.ok()) s << "  every entry of all " << check.columns << " unknowns agrees with the differences\n";
    return s.str();
}

std::string StructureSection(const Gathered& g) {
    std::string o = "\nSTRUCTURE\n";
    for (const StructureAnalysis& a : g.structure) o += StructureText(a);
    return o;
}

// Which point the values are, after a solve or an integration: the last
// point an integration reached where a step did not converge (not the
// iterate where that step stopped), or where a solve stopped unconverged;
// "" without either.
std::string ValuesNote(const ReportOptions& opt) {
    if (const TransientResult* t = opt.transient; t && (t->completed || t->failedStep > 0)) {
        const std::string at = "time " + NumberText(t->valuesTime) + (t->unit.name.empty() ? "" : " " + t->unit.name);
        if (t->completed) return "at the end of the integration, " + at;
        return "the last point the integration reached, " + at + ": step " + std::to_string(t->failedStep) +
               " did not converge from there";
    }
    if (const SteadyResult* r = opt.solve) {
        if (r->converged) return "the steady solution";
        if (r->HasFinalNorm()) return "where the steady solve stopped, NOT CONVERGED";
    }
    return "";
}

// The end of the text, the summary's too: the structure when asked, the
// solve, the integration, the Jacobian check, and the result last.
void EndText(std::string& o, const Gathered& g, const ReportOptions& opt, const Verdict& verdict) {
    if (!g.structure.empty()) o += StructureSection(g);
    if (opt.solve) o += "\n" + SolveText(*opt.solve);
    if (opt.transient) o += "\n" + TransientText(*opt.transient);
    if (opt.jacobian) o += JacobianText(*opt.jacobian);
    o += "\nRESULT " + verdict.Text() + "\n";
}

// What failed the run, in the order it ran: the lifecycle, the checks, the
// solve and the integration, what the caller adds, then the Jacobian check
// (made last, at the point the run ended).
Verdict Judge(const LifecycleResult& life, const Gathered& g, const ReportOptions& opt) {
    Verdict v;
    if (!life.settled) v.failed.push_back("the structure did not settle");
    if (!life.error.empty()) v.failed.push_back(life.error);
    if (!g.checksOk) v.failed.push_back("a check failed");
    if (opt.memberUses && !opt.memberUses->empty()) v.failed.push_back(MemberUsesVerdict(*opt.memberUses));
    if (const SteadyResult* s = opt.solve) {
        // Refused fixed values stopped the solve before it started: they,
        // not a convergence failure, are the reason.
        if (!s->refused.empty()) {
            std::string refused = "fixed values were refused before solving: ";
            for (size_t i = 0; i < s->refused.size(); ++i) refused += (i ? ", " : "") + OneLine(s->refused[i]);
            v.failed.push_back(refused);
        } else if (!s->converged) {
            v.failed.push_back("the steady state did not converge");
        }
        // A solution that breaks a physical limit its equations do not
        // state (temperatures that cross) is reported and fails too.
        if (!s->findings.empty()) v.failed.push_back("the solution breaks a physical limit (its findings)");
    }
    if (const TransientResult* t = opt.transient) {
        if (!t->completed) v.failed.push_back("the integration did not complete");
        // So does an integration whose states break one just after the
        // change or at some step.
        if (!t->afterChangeFindings.empty())
            v.failed.push_back("the state just after the change breaks a physical limit (its findings)");
        if (t->findingStep > 0) v.failed.push_back("a step's states break a physical limit (its findings)");
        if (!t->endFindings.empty()) v.failed.push_back("the state at the end breaks a physical limit (its findings)");
    }
    v.failed.insert(v.failed.end(), opt.failed.begin(), opt.failed.end());
    if (opt.jacobian && !opt.jacobian->ok()) v.failed.push_back("the Jacobian check did not pass");
    v.refused = !g.refused.empty();
    v.ok = v.failed.empty() && !v.refused;
    return v;
}

// The first line: the model, its description and how its lifecycle went.
std::string ModelLine(QV_ModelType* root, const std::string& type, const LifecycleResult& life) {
    const char* desc = root->QV_DefaultDESCRIPTION();
    std::string o = "MODEL " + type;
    if (desc && *desc) o += " \"" + OneLine(desc) + "\"";
    if (life.settled) o += ": settled after " + std::to_string(life.rounds) + " round(s)";
    else o += ": NOT SETTLED after " + std::to_string(life.rounds) + " round(s)";
    if (!life.error.empty()) o += "; error: " + OneLine(life.error);
    return o + "\n";
}

void MembersText(TextOut& text, const Gathered& g) {
    text.o() += "\nMEMBERS\n";
    EachMember(g, [&](const MemberInfo& m) {
        std::string& o = text.o();
        o += "  " + m.path + "  " + m.kind + "  " + m.type;
        if (m.direction != "none") o += "  " + m.direction;
        if (m.connected) o += "  connected";
        if (m.description) o += "  \"" + OneLine(m.description) + "\"";
        o += "\n";
    });
}

void ValuesText(TextOut& text, const Gathered& g, const ReportOptions& opt) {
    text.o() += "\nVALUES\n";
    if (const std::string note = ValuesNote(opt); !note.empty()) text.o() += "  (" + note + ")\n";
    EachValue(g, [&](const ValueInfo& v) {
        std::string& o = text.o();
        o += "  " + v.path + " = " + (v.valueKind == "none" ? std::string("(no value)") : OneLine(v.text));
        o += "  [" + v.kind + ", " + v.origin;
        // A solved value's statement is where its start came from: left out.
        const bool solved = v.origin == "solved" || v.origin == "unsolved";
        if (!solved && (v.origin != "default" || v.statement))
            o += ", statement " + std::to_string(v.statement) + ", first " + std::to_string(v.first) + ", second " +
                 std::to_string(v.second);
        if (!v.inSystem) o += ", not in the system";
        else if (!v.inputOf.empty()) o += ", " + CallInputText(v.inputOf);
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
    });
}

// The equations with their residuals, then each conditional and the
// alternative it makes active.
void EquationsText(TextOut& text, const Gathered& g) {
    text.o() += "\nEQUATIONS\n";
    EachEquation(g, [&](const EquationInfo& e) {
        std::string& o = text.o();
        o += "  " + ObjectLabel(e.object) + " #" + std::to_string(e.index) + " " + e.name + " (group " +
             std::to_string(e.group) + "): " + e.infix + " = 0";
        if (e.residual.ok) o += "  residual " + NumberText(e.residual.value, "%.10g");
        else o += "  residual error: " + e.residual.error;
        if (!e.conditional.empty())
            o += "  [" + e.conditional + " alternative " + std::to_string(e.alternative) +
                 (e.active ? ", active]" : ", inactive]");
        o += "\n";
    });
    for (const ConditionalInfo& c : g.conditionals) {
        std::string& o = text.o();
        o += "  " + ObjectLabel(c.object) + " if " + c.name + ": " + c.infix;
        if (c.value.ok) o += " -> alternative " + std::to_string(c.activeAlternative) + " active";
        else o += " -> cannot be evaluated (" + c.value.error + "), alternative 1 active";
        o += "\n";
    }
}

void ProceduresText(TextOut& text, const Gathered& g) {
    text.o() += "\nPROCEDURES\n";
    for (const ProcedureInfo& p : g.procedures) {
        std::string& o = text.o();
        const ProcedureEvaluation& e = p.eval;
        o += "  " + CallName(e.object, e.label) + " (group " + std::to_string(e.group) + ")";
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
            o += "    " + p.outputs[i] + " = " +
                 (i < e.outputs.size() ? NumberText(e.outputs[i], "%.10g") : std::string("?"));
            if (i < e.computed.size() && e.residual >= 0)
                o += ", routine " + NumberText(e.computed[i], "%.10g") + ", residual " +
                     NumberText(e.residuals[i], "%.6g");
            o += "\n";
        }
        o += e.ok() ? std::string("    ok\n") : "    FAILED: " + OneLine(e.problem) + "\n";
    }
}

// The look-ups of elements that do not exist, one line for those of one
// array at one place (a loop over an array that holds none of them, say):
// the first and the last key, and how many.
void SkippedText(TextOut& text, const Gathered& g) {
    text.o() += "\nSKIPPED LOOK-UPS " + std::to_string(g.skippedCount) + "\n";
    for (const MissingInfo& m : g.skipped) {
        std::string& o = text.o();
        o += "  " + ObjectLabel(m.object) + ": " + m.pass + (m.after.empty() ? "" : " after " + m.after) + ": " +
             m.array + "(" + m.key + ")";
        if (m.count > 1) o += " to " + m.array + "(" + m.lastKey + "), " + std::to_string(m.count) + " look-ups";
        o += "\n";
    }
}

// Each statement the model left out after testing a key itself, with the
// keys its sets lack.
void LeftOutText(TextOut& text, const Gathered& g) {
    text.o() += "\nLEFT-OUT STATEMENTS " + std::to_string(g.leftOut.size()) + "\n";
    for (const LeftOutStatement& s : g.leftOut) {
        std::string& o = text.o();
        o += "  " + ObjectLabel(s.object) + ": " + s.statement;
        if (s.equations > 1) o += ", " + std::to_string(s.equations) + " equations";
        for (size_t i = 0; i < s.missing.size(); ++i) o += (i ? ", " : ": ") + s.missing[i];
        o += "\n";
    }
}

// The sections a model type adds to the report, one line each.
std::string ModelSectionsText(const Gathered& g) {
    std::string o;
    for (const ReportSection& s : g.sections) {
        o += "\n" + s.title;
        for (size_t i = 0; i < s.entries.size(); ++i)
            o += std::string(i ? ", " : " ") + s.entries[i].name + " " +
                 (s.entries[i].text.empty() ? std::string("none") : s.entries[i].text);
        o += "\n";
    }
    return o;
}

// The sections in the order they print. A summary keeps the first line,
// of what lies between only what explains a status other than the solve's
// (the refused values, the checks that failed, the uses past operator*)
// and what became of the user's values, and the end.
void ReportText(std::ostream& out, QV_ModelType* root, const std::string& type, const LifecycleResult& life,
                Gathered& g, const ReportOptions& opt, const Verdict& verdict) {
    TextOut text(out);
    text.o() += ModelLine(root, type, life);
    if (opt.summary) {
        if (!g.refused.empty()) text.o() += RefusedText(g);
        if (!g.checksOk) text.o() += ChecksText(g, true);
        text.o() += MemberUsesText(opt);
        text.o() += ReplacedText(opt);
        text.o() += UnreadText(opt);
        EndText(text.o(), g, opt, verdict);
        return;
    }
    MembersText(text, g);
    ValuesText(text, g, opt);
    // The procedure calls are evaluated once the values are read.
    EvaluateCalls(root, g);
    EquationsText(text, g);
    ProceduresText(text, g);
    SkippedText(text, g);
    LeftOutText(text, g);
    text.o() += RefusedText(g);
    text.o() += ModelSectionsText(g);
    text.o() += ChecksText(g, false);
    text.o() += MemberUsesText(opt);
    text.o() += ReplacedText(opt);
    text.o() += UnreadText(opt);
    EndText(text.o(), g, opt, verdict);
}

}  // namespace

// Every reason, the refused values first: "REFUSED MODEL VALUES", "FAILED:
// a; b", or both ("REFUSED MODEL VALUES; FAILED: a").
std::string Verdict::Text() const {
    if (ok) return "ok";
    std::string s;
    if (refused) {
        if (failed.empty()) return "REFUSED MODEL VALUES";
        s = "REFUSED MODEL VALUES; ";
    }
    s += "FAILED";
    for (size_t i = 0; i < failed.size(); ++i) s += (i ? "; " : ": ") + failed[i];
    return s;
}

Verdict Report(std::ostream& out, QV_ModelType* root, const std::string& type, const LifecycleResult& life,
               const ReportOptions& opt) {
    if (!root) {
        out << (opt.json ? "null\n" : "no model\n");
        Verdict none;
        none.ok = false;
        none.failed.push_back("no model");
        return none;
    }
    // After a solve, the system it solved, and whether its unknowns hold
    // what the solver computed: the solve converged (an integration after it
    // leaves the last point that converged, which the values' note names).
    SystemPattern solved;
    SolveMarks marks;
    if (opt.solve) {
        solved = BuildSystem(root, TimeView::Steady);
        marks.system = &solved;
        marks.solved = opt.solve->converged;
    }
    Gathered g = Gather(root, life, opt.solve ? &marks : nullptr);
    if (opt.hooks && opt.hooks->report && !opt.summary) g.sections = opt.hooks->report(root);
    if (opt.hooks && opt.hooks->leftOut) g.leftOut = opt.hooks->leftOut(root);
    g.structure = AnalyseViews(root, opt.structure);
    const Verdict verdict = Judge(life, g, opt);
    if (opt.json) ReportJson(out, root, type, life, g, opt, verdict);
    else ReportText(out, root, type, life, g, opt, verdict);
    return verdict;
}

std::string Report(QV_ModelType* root, const std::string& type, const LifecycleResult& life, const ReportOptions& opt) {
    std::ostringstream out;
    Report(out, root, type, life, opt);
    return out.str();
}

}  // namespace kvhost
