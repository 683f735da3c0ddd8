// The report as one JSON document for tools: what gather.cpp read, and a
// steady solve's or an integration's result and a check of the Jacobian
// where the caller gives one.
#include "kvhost/report_json.h"

#include "kvhost/checks.h"
#include "kvhost/evaluate.h"
#include "kvhost/json.h"
#include "kvhost/lifecycle.h"
#include "kvhost/procedure_calls.h"
#include "kvhost/report.h"
#include "kvhost/residuals.h"
#include "kvhost/steady.h"
#include "kvhost/transient.h"
#include "kvhost/uservalues.h"

#include <algorithm>

namespace kvhost {

namespace {

// A stream's value where it could be evaluated, else null and why.
void EvaluatedJson(Json& j, const char* valueKey, const char* errorKey, const EvalResult& r) {
    if (r.ok) {
        j.Key(valueKey).Number(r.value);
        j.Key(errorKey).Null();
    } else {
        j.Key(valueKey).Null();
        j.Key(errorKey).String(r.error);
    }
}

void CheckJson(Json& j, const char* key, const CheckResult& c) {
    j.Key(key).BeginObject();
    j.Key("ok").Bool(c.ok);
    if (!c.compared) j.Key("compared").Bool(false);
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

// A list with its count: `key`: {"count": n, `items`: [{...}, ...]}, each
// item's members written by `write`; n is the list's length unless `count`
// gives another (the look-ups an entry stands for, where entries summarise).
template <typename T, typename Write>
void CountedList(Json& j, const char* key, const char* items, const std::vector<T>& list, Write write,
                 long long count = -1) {
    j.Key(key).BeginObject();
    j.Key("count").Integer(count < 0 ? static_cast<long long>(list.size()) : count);
    j.Key(items).BeginArray();
    for (const T& item : list) {
        j.BeginObject();
        write(item);
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();
}

// A list of named values: [{"name": ..., "value": ...}, ...], with each
// one's "unit" (null where it has none) and "inSystem" (false where no
// equation of the system reads it: its value is no result) where `units`,
// and "inputOf" where only procedure calls read it (those calls).
void NamedValues(Json& j, const char* key, const std::vector<NamedValue>& v, bool units = false) {
    j.Key(key).BeginArray();
    for (const NamedValue& n : v) {
        j.BeginObject();
        j.Key("name").String(n.name);
        j.Key("value").Number(n.value);
        if (units) j.Key("unit").TextOrNull(n.unit);
        if (units) j.Key("inSystem").Bool(n.inSystem);
        if (units && !n.inputOf.empty()) j.Key("inputOf").Strings(n.inputOf);
        j.EndObject();
    }
    j.EndArray();
}

// The "solve" key: the steady solve's course and the solved values.
void SolveJson(Json& j, const SteadyResult& r) {
    auto named = [&](const char* key, const std::vector<NamedValue>& v) { NamedValues(j, key, v); };
    j.Key("solve").BeginObject();
    j.Key("converged").Bool(r.converged);
    j.Key("iterations").Integer(r.iterations);
    j.Key("blocks").Integer(r.blocks);
    j.Key("blockIterations").Integer(r.blockIterations);
    j.Key("continued").TextOrNull(r.continued);
    j.Key("continuationSteps").Integer(r.steps);
    // Only where the solve converged from the second start.
    if (r.firstStartIterations >= 0) j.Key("firstStartIterations").Integer(r.firstStartIterations);
    j.Key("equations").Integer(static_cast<long long>(r.rows));
    j.Key("unknowns").Integer(static_cast<long long>(r.columns));
    if (r.HasFinalNorm())
        j.Key("finalNorm").Number(r.FinalNorm());
    else
        j.Key("finalNorm").Null();
    j.Key("history").Numbers(r.history);
    j.Key("damping").Numbers(r.damping);
    j.Key("error").TextOrNull(r.error);
    j.Key("findings").Strings(r.findings);
    NamedValues(j, "headline", r.headline, true);
    named("largestResiduals", r.largestResiduals);
    named("largestSteps", r.largestSteps);
    // Where converged, the residuals above the tolerance, each within the
    // rounding floor of its own terms.
    j.Key("tolerance").Number(r.tolerance);
    j.Key("aboveTolerance").BeginObject();
    j.Key("count").Integer(static_cast<long long>(r.aboveToleranceCount));
    j.Key("largest").BeginArray();
    for (const ResolvedResidual& v : r.aboveTolerance) {
        j.BeginObject();
        j.Key("name").String(v.name);
        j.Key("residual").Number(v.residual);
        j.Key("floor").Number(v.floor);
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();
    named("values", r.values);
    j.EndObject();
}

// The steps, the time unit and the system's size; how far the run got.
void TransientStepsJson(Json& j, const TransientResult& r) {
    j.Key("completed").Bool(r.completed);
    j.Key("error").TextOrNull(r.error);
    j.Key("equations").Integer(static_cast<long long>(r.rows));
    j.Key("unknowns").Integer(static_cast<long long>(r.columns));
    j.Key("timeUnit").BeginObject();
    j.Key("name").String(r.unit.name);
    j.Key("seconds").Number(r.unit.seconds);
    j.EndObject();
    j.Key("step").Number(r.step);
    j.Key("steps").Integer(r.steps);
    j.Key("states").Integer(static_cast<long long>(r.states));
    j.Key("iterations").Integer(r.iterations);
    j.Key("cpuSeconds").Number(r.cpuSeconds);
    j.Key("valuesTime").Number(r.valuesTime);
    j.Key("afterChangeError").TextOrNull(r.afterChangeError);
    j.Key("afterChangeFindings").Strings(r.afterChangeFindings);
    j.Key("endFindings").Strings(r.endFindings);
}

// Each value's unit, by name (null where it has none), and whether an
// equation of the system reads it (where none does, it is no result); where
// only procedure calls read one, those calls by its name.
void TransientColumnsJson(Json& j, const TransientResult& r) {
    j.Key("units").BeginObject();
    if (!r.trajectory.empty())
        for (const NamedValue& v : r.trajectory.front().values) j.Key(v.name).TextOrNull(v.unit);
    j.EndObject();
    j.Key("inSystem").BeginObject();
    if (!r.trajectory.empty())
        for (const NamedValue& v : r.trajectory.front().values) j.Key(v.name).Bool(v.inSystem);
    j.EndObject();
    if (r.trajectory.empty()) return;
    const std::vector<NamedValue>& heads = r.trajectory.front().values;
    if (std::none_of(heads.begin(), heads.end(), [](const NamedValue& v) { return !v.inputOf.empty(); })) return;
    j.Key("inputOf").BeginObject();
    for (const NamedValue& v : heads)
        if (!v.inputOf.empty()) j.Key(v.name).Strings(v.inputOf);
    j.EndObject();
}

// The points computed and those given: of the steps one in `every` and the
// last that converged (a --csv file has every point).
void TrajectoryJson(Json& j, const TransientResult& r) {
    j.Key("points").Integer(static_cast<long long>(r.points));
    j.Key("stepsTaken").Integer(r.stepsTaken);
    j.Key("every").Integer(r.every);
    j.Key("trajectory").BeginArray();
    for (const TransientPoint& p : r.trajectory) {
        j.BeginObject();
        j.Key("time").Number(p.time);
        j.Key("step").Integer(p.step);
        j.Key("afterChange").Bool(p.afterChange);
        j.Key("iterations").Integer(p.iterations);
        j.Key("values").BeginObject();
        for (const NamedValue& v : p.values) j.Key(v.name).Number(v.value);
        j.EndObject();
        j.EndObject();
    }
    j.EndArray();
}

// Null, or the first step at which a finding held, its time, at how many
// steps one held and what was found there.
void StepFindingsJson(Json& j, const TransientResult& r) {
    if (r.findingStep == 0) {
        j.Key("findings").Null();
        return;
    }
    j.Key("findings").BeginObject();
    j.Key("step").Integer(r.findingStep);
    j.Key("time").Number(r.findingTime);
    j.Key("steps").Integer(r.stepsWithFindings);
    j.Key("found").Strings(r.findings);
    j.EndObject();
}

// How many steps of a kind, and the first of them named: each with its
// step, time and what happened in it (under `what`).
void NamedStepsJson(Json& j, const char* countKey, int count, const char* key,
                    const std::vector<TransientResult::NamedStep>& named, const char* what) {
    j.Key(countKey).Integer(count);
    j.Key(key).BeginArray();
    for (const TransientResult::NamedStep& n : named) {
        j.BeginObject();
        j.Key("step").Integer(n.step);
        j.Key("time").Number(n.time);
        j.Key(what).Strings(n.lines);
        j.EndObject();
    }
    j.EndArray();
}

// Where a phase vanished or appeared in a flash: just after the change,
// and the steps in which one did.
void PhasesJson(Json& j, const TransientResult& r) {
    j.Key("afterChangePhases").Strings(r.afterChangePhases);
    NamedStepsJson(j, "stepsWithPhaseChanges", r.stepsWithPhaseChanges, "phaseChangeSteps", r.phaseChangeSteps,
                   "changed");
}

// How the steps that did not converge at once were reached: along the
// change, in pieces (each such step named), whole from another start,
// restarted on the phase state a Newton step pointed to.
void ReachedJson(Json& j, const TransientResult& r) {
    j.Key("afterChangeAlong").Bool(r.afterChangeAlong);
    j.Key("firstStepAlong").Bool(r.firstStepAlong);
    j.Key("stepsInPieces").Integer(r.stepsInPieces);
    j.Key("piecedSteps").BeginArray();
    for (const TransientResult::PiecedStep& p : r.piecedSteps) {
        j.BeginObject();
        j.Key("step").Integer(p.step);
        j.Key("time").Number(p.time);
        j.Key("pieces").Integer(p.pieces);
        j.EndObject();
    }
    j.EndArray();
    j.Key("stepsRestarted").Integer(r.stepsRestarted);
    NamedStepsJson(j, "stepsRestartedOnPhases", r.stepsRestartedOnPhases, "phaseRestartSteps", r.phaseRestartSteps,
                   "restartedOn");
}

// Null, or the step that did not converge and its Newton iteration.
void FailedStepJson(Json& j, const TransientResult& r) {
    if (r.failedStep == 0) {
        j.Key("failedStep").Null();
        return;
    }
    j.Key("failedStep").Integer(r.failedStep);
    j.Key("failure").BeginObject();
    j.Key("iterations").Integer(r.failure.iterations);
    if (r.failure.HasFinalNorm()) j.Key("finalNorm").Number(r.failure.FinalNorm());
    else j.Key("finalNorm").Null();
    j.Key("history").Numbers(r.failure.history);
    NamedValues(j, "largestResiduals", r.failure.largestResiduals);
    NamedValues(j, "largestSteps", r.failure.largestSteps);
    j.EndObject();
}

// The "transient" key: the steps, the time unit, the trajectory of the
// headline values, the findings, how the steps were reached and, where a
// step failed, its Newton iteration.
void TransientJson(Json& j, const TransientResult& r) {
    j.Key("transient").BeginObject();
    TransientStepsJson(j, r);
    TransientColumnsJson(j, r);
    TrajectoryJson(j, r);
    StepFindingsJson(j, r);
    PhasesJson(j, r);
    ReachedJson(j, r);
    FailedStepJson(j, r);
    j.EndObject();
}

// The "jacobianCheck" key: the entries of the Jacobian that differ from the
// differences of the residuals, and the unknowns not compared (each with
// why, as the text names them).
void JacobianJson(Json& j, const JacobianCheck& c) {
    j.Key("jacobianCheck").BeginObject();
    j.Key("ok").Bool(c.ok());
    j.Key("error").TextOrNull(c.error);
    j.Key("unknowns").Integer(static_cast<long long>(c.columns));
    j.Key("mismatches").BeginArray();
    for (const JacobianMismatch& m : c.mismatches) {
        j.BeginObject();
        j.Key("equation").String(m.equation);
        j.Key("unknown").String(m.unknown);
        j.Key("jacobian").Number(m.jacobian);
        j.Key("difference").Number(m.difference);
        j.EndObject();
    }
    j.EndArray();
    j.Key("skipped").Strings(c.skipped);
    j.EndObject();
}

// The "model" key: its type, description and how its lifecycle went.
void ModelJson(Json& j, QV_ModelType* root, const std::string& type, const LifecycleResult& life) {
    j.Key("model").BeginObject();
    j.Key("type").String(type);
    j.Key("description").StringOrNull(root->QV_DefaultDESCRIPTION());
    j.Key("lifecycle").BeginObject();
    j.Key("settled").Bool(life.settled);
    j.Key("rounds").Integer(life.rounds);
    j.Key("error").TextOrNull(life.error);
    j.Key("lastGroup").Integer(life.lastGroup);
    j.EndObject();
    j.EndObject();
}

void MembersJson(Json& j, const Gathered& g) {
    j.Key("members").BeginArray();
    EachMember(g, [&](const MemberInfo& m) {
        j.BeginObject();
        j.Key("path").String(m.path);
        j.Key("kind").String(m.kind);
        j.Key("type").String(m.type);
        j.Key("description").StringOrNull(m.description);
        j.Key("direction").String(m.direction);
        j.Key("owner").String(m.owner);
        if (m.port) j.Key("connected").Bool(m.connected);
        j.EndObject();
    });
    j.EndArray();
}

void ValuesJson(Json& j, const Gathered& g) {
    j.Key("values").BeginArray();
    EachValue(g, [&](const ValueInfo& v) {
        j.BeginObject();
        j.Key("path").String(v.path);
        // A real or an integer as a number (null where it is not finite),
        // like the solve's values; any other value as text.
        if (v.valueKind == "real" || v.valueKind == "integer") j.Key("value").Number(v.real);
        else j.Key("value").String(v.text);
        j.Key("kind").String(v.kind);
        j.Key("valueKind").String(v.valueKind);
        j.Key("statement").Integer(v.statement);
        j.Key("first").Integer(v.first);
        j.Key("second").Integer(v.second);
        j.Key("origin").String(v.origin);
        if (v.bounds) {
            j.Key("lower").TextOrNull(v.lower);
            j.Key("upper").TextOrNull(v.upper);
            if (!v.spec.empty()) j.Key("spec").String(v.spec);
            if (!v.spec.empty()) j.Key("matched").Bool(v.matched);
            if (v.kind == "variable") j.Key("unit").TextOrNull(v.unit);
            if (v.solveMarks) j.Key("inSystem").Bool(v.inSystem);
            if (!v.inputOf.empty()) j.Key("inputOf").Strings(v.inputOf);
        }
        if (v.isString) j.Key("valid").Strings(v.valid);
        j.EndObject();
    });
    j.EndArray();
}

void EquationsJson(Json& j, const Gathered& g) {
    j.Key("equations").BeginArray();
    EachEquation(g, [&](const EquationInfo& e) {
        j.BeginObject();
        j.Key("object").String(e.object);
        j.Key("index").Integer(e.index);
        j.Key("name").String(e.name);
        j.Key("group").Integer(e.group);
        j.Key("tokens").Strings(e.tokens);
        j.Key("infix").String(e.infix);
        j.Key("nonzeros").Strings(e.nonzeros);
        EvaluatedJson(j, "residual", "residualError", e.residual);
        if (e.conditional.empty()) {
            j.Key("conditional").Null();
            j.Key("alternative").Null();
        } else {
            j.Key("conditional").String(e.conditional);
            j.Key("alternative").Integer(e.alternative);
        }
        j.Key("active").Bool(e.active);
        j.EndObject();
    });
    j.EndArray();
}

void ConditionalsJson(Json& j, const Gathered& g) {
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
        EvaluatedJson(j, "value", "error", c.value);
        for (int a = 0; a < 2; ++a) {
            j.Key(a == 0 ? "alternative1" : "alternative2").BeginArray();
            for (int i : c.alternatives[a]) j.Integer(i);
            j.EndArray();
        }
        j.Key("activeAlternative").Integer(c.activeAlternative);
        j.EndObject();
    }
    j.EndArray();
}

void ProceduresJson(Json& j, const Gathered& g) {
    j.Key("procedures").BeginArray();
    for (const ProcedureInfo& p : g.procedures) {
        const ProcedureEvaluation& e = p.eval;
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
        j.Key("values").Numbers(e.outputs);
        j.Key("computed").Numbers(e.computed);
        j.Key("residuals").Numbers(e.residuals);
        j.Key("jacobian").Numbers(e.rows);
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
}

// One entry for the look-ups of one array at one place: the first and the
// last key and how many.
void SkippedJson(Json& j, const Gathered& g) {
    CountedList(
        j, "skipped", "lookups", g.skipped,
        [&](const MissingInfo& m) {
            j.Key("object").String(m.object);
            j.Key("pass").String(m.pass);
            j.Key("array").String(m.array);
            j.Key("key").String(m.key);
            j.Key("lastKey").String(m.lastKey);
            j.Key("count").Integer(static_cast<long long>(m.count));
            j.Key("after").TextOrNull(m.after);
        },
        static_cast<long long>(g.skippedCount));
}

void LeftOutJson(Json& j, const Gathered& g) {
    CountedList(j, "leftOut", "statements", g.leftOut, [&](const LeftOutStatement& s) {
        j.Key("object").String(s.object);
        j.Key("statement").String(s.statement);
        j.Key("equations").Integer(s.equations);
        j.Key("missing").Strings(s.missing);
    });
}

void RefusedJson(Json& j, const Gathered& g) {
    CountedList(j, "refused", "values", g.refused, [&](const RefusedInfo& r) {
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
    });
}

// The sections a model type adds to the report, each under its key.
void ModelSectionsJson(Json& j, const Gathered& g) {
    for (const ReportSection& s : g.sections) {
        j.Key(s.key).BeginObject();
        for (const ReportEntry& e : s.entries) j.Key(e.name).TextOrNull(e.text);
        j.EndObject();
    }
}

void ChecksJson(Json& j, const Gathered& g) {
    j.Key("checks").BeginArray();
    for (const CheckInfo& c : g.checks) {
        j.BeginObject();
        j.Key("object").String(c.object);
        CheckJson(j, "mirror", c.mirror);
        CheckJson(j, "streams", c.streams);
        j.EndObject();
    }
    j.EndArray();
}

// The "usesPastOperator" key, where a member was used past its operator*.
void MemberUsesJson(Json& j, const ReportOptions& opt) {
    if (!opt.memberUses || opt.memberUses->empty()) return;
    CountedList(j, "usesPastOperator", "uses", *opt.memberUses, [&](const MemberUse& u) {
        j.Key("object").String(u.owner);
        j.Key("member").String(u.member);
        j.Key("use").String(u.use);
        j.Key("count").Integer(static_cast<long long>(u.count));
        j.Key("passes").Strings(u.passes);
    });
}

// The "userValuesReplaced" key, where the run replaced a user value: a
// real value as a number, any other as its text.
void ReplacedJson(Json& j, const ReportOptions& opt) {
    if (!opt.replaced || opt.replaced->empty()) return;
    CountedList(j, "userValuesReplaced", "values", *opt.replaced, [&](const ReplacedValue& r) {
        j.Key("path").String(r.path);
        j.Key("given").String(r.given);
        if (r.real) j.Key("value").Number(r.number);
        else j.Key("value").TextOrNull(r.held);
        j.Key("by").String(r.by);
        if (r.follows.member) {
            j.Key("follows").BeginObject();
            j.Key("path").String(r.follows.path);
            j.Key("fixed").Bool(r.follows.fixedVariable);
            j.Key("through").Strings(r.follows.through);
            j.EndObject();
        } else {
            j.Key("follows").Null();
        }
        j.Key("hold").TextOrNull(r.hold);
        j.Key("text").String(r.Text());
    });
}

// The "userValuesUnread" key, where no equation of the solved system reads
// a user value: the variable, the option values and the port whose stream
// would make one read it.
void UnreadJson(Json& j, const ReportOptions& opt) {
    if (!opt.unread || opt.unread->empty()) return;
    CountedList(j, "userValuesUnread", "values", *opt.unread, [&](const UnreadValue& u) {
        j.Key("path").String(u.path);
        j.Key("given").String(u.given);
        j.Key("variable").String(u.variable);
        std::vector<std::string> options;
        for (const OptionValue& o : u.readers.options) options.push_back(o.path + "=" + o.value);
        j.Key("readWith").Strings(options);
        j.Key("connect").TextOrNull(u.readers.port);
        j.Key("text").String(u.Text());
    });
}

// The "structure" key, where asked: one member per view analysed.
void StructuresJson(Json& j, const Gathered& g) {
    if (g.structure.empty()) return;
    j.Key("structure").BeginObject();
    for (const StructureAnalysis& a : g.structure) StructureJson(j, a);
    j.EndObject();
}

}  // namespace

// The keys in the order they print; a summary leaves out the members, the
// values, the equations, the conditionals and the procedures.
void ReportJson(std::ostream& out, QV_ModelType* root, const std::string& type, const LifecycleResult& life,
                Gathered& g, const ReportOptions& opt, const Verdict& verdict) {
    Json j(out);
    j.BeginObject();
    j.Key("ok").Bool(verdict.ok);
    ModelJson(j, root, type, life);
    if (!opt.summary) {
        MembersJson(j, g);
        ValuesJson(j, g);
        // The procedure calls are evaluated once the values are read.
        EvaluateCalls(root, g);
        EquationsJson(j, g);
        ConditionalsJson(j, g);
        ProceduresJson(j, g);
    }
    SkippedJson(j, g);
    LeftOutJson(j, g);
    RefusedJson(j, g);
    ModelSectionsJson(j, g);
    ChecksJson(j, g);
    MemberUsesJson(j, opt);
    ReplacedJson(j, opt);
    UnreadJson(j, opt);
    StructuresJson(j, g);
    if (opt.solve) SolveJson(j, *opt.solve);
    if (opt.transient) TransientJson(j, *opt.transient);
    if (opt.jacobian) JacobianJson(j, *opt.jacobian);
    j.Key("result").String(verdict.Text());
    j.EndObject();
    j.Finish();
}

}  // namespace kvhost

