// What a reader of the exchanger's solve looks for first, what a converged
// solution breaks that its equations do not state, and the outlet by which
// each side's solids leave.
#include "kvhost/exchanger.h"

#include "kvhost/names.h"
#include "kvhost/setup.h"
#include "kvhost/walk.h"

#include <cmath>
#include <set>
#include <utility>

namespace kvhost {

namespace {

std::string Celsius(double t) { return NumberText(t) + " C"; }

}  // namespace

std::vector<NamedValue> ExchangerHeadline(QV_ModelType* root) {
    // The duty, each side's inlet and outlet temperature, its outlet
    // pressure and vapour fraction, and what gives the duty.
    static const char* const kPaths[] = {"Q",          "HOTSIDE.TIN", "HOTSIDE.T",  "HOTSIDE.P",   "COLDSIDE.TIN",
                                         "COLDSIDE.T", "COLDSIDE.P",  "HOTSIDE.VF", "COLDSIDE.VF", "LMTD",
                                         "U",          "A_EXCH",      "QENV"};
    // Only what the system holds: an unknown, or a fixed variable some
    // equation reads (a vapour fraction only where a side takes vapour).
    const SystemPattern s = BuildSystem(root, TimeView::Steady);
    std::vector<NamedValue> out;
    for (const char* path : kPaths) {
        auto* v = dynamic_cast<QV_REALVARIABLE*>(FindByPath(root, path));
        if (v && s.column.count(v)) out.push_back({path, v->NumericValue(), v->Unit()});
    }
    for (NamedValue& v : HoldupHeadline(root, s)) out.push_back(std::move(v));
    return out;
}

namespace {

// A variable or parameter below the root, or null.
QV_VarParam* Member(QV_ModelType* root, const std::string& path) {
    return dynamic_cast<QV_VarParam*>(FindByPath(root, path));
}

}  // namespace

std::string ReversedInletsText(double hotIn, double coldIn) {
    return "the hot side's inlet at " + Celsius(hotIn) + " is colder than the cold side's inlet at " + Celsius(coldIn) +
           ": heat cannot flow from the colder stream to the warmer, and with the crossover prevented the mean "
           "temperature difference stays at its floor, so nothing is exchanged";
}

namespace {

// The terminal temperatures as the mean temperature difference reads them
// (each side's inlet and outlet stream), against the flow arrangement: in
// co-current flow the outlets cannot cross, in counter-current flow neither
// outlet can pass the other side's inlet. Heat runs from the side whose
// inlet is warmer; with equal inlets nothing can cross. Preventing a
// crossover, a hot inlet colder than the cold one leaves the mean
// difference at its floor: heat cannot flow from the colder stream, and
// the exchanger exchanges nothing.
FindingsCheck TemperatureCrossings(QV_ModelType* root) {
    auto* dir = dynamic_cast<QV_STRINGPARAMETER*>(FindByPath(root, "LMTDFLOWDIR"));
    auto* method = dynamic_cast<QV_STRINGPARAMETER*>(FindByPath(root, "LMTDMETHOD"));
    QV_VarParam *hotIn = Member(root, "HOTSIDE.IN_F_T"), *hotOut = Member(root, "HOTSIDE.OUT_P_T"),
                *coldIn = Member(root, "COLDSIDE.IN_F_T"), *coldOut = Member(root, "COLDSIDE.OUT_P_T");
    if (!dir || !hotIn || !hotOut || !coldIn || !coldOut) return [] { return std::vector<std::string>{}; };
    return [=] {
        std::vector<std::string> out;
        const double hi = hotIn->NumericValue(), ho = hotOut->NumericValue(), ci = coldIn->NumericValue(),
                     co = coldOut->NumericValue();
        if (!std::isfinite(hi) || !std::isfinite(ho) || !std::isfinite(ci) || !std::isfinite(co)) return out;
        const double sign = hi > ci ? 1 : hi < ci ? -1 : 0;
        // Preventing a crossover, the mean difference counts an end
        // difference below 1 mK as 1e-3 exp(d / 1e-3 - 1): it vanishes a few
        // mK past zero, where the outlets are equal for all the duty can
        // tell. A crossing counts from 50 mK on.
        constexpr double kTolerance = 0.05;
        auto crossed = [&](double warmer, double colder) { return sign * (warmer - colder) < -kTolerance; };
        // Preventing a crossover, the floor of the mean difference lets an
        // end pass zero as far as the duty needs: with more area than the
        // streams can use, further than the tolerance.
        const bool prevent = !OptionIs(method, "AllowT-Crossover");
        if (prevent && ci - hi > kTolerance) out.push_back(ReversedInletsText(hi, ci));
        const std::string why = prevent ? " (the mean temperature difference's floor lets an end pass zero where "
                                          "the area is more than the streams can use)"
                                        : "";
        // The arrangement as the model reads it: counter-current flow, else
        // co-current.
        if (OptionIs(dir, "Countercurrent")) {
            if (crossed(hi, co))
                out.push_back("the cold side leaves at " + Celsius(co) + ", past the hot side's inlet at " +
                              Celsius(hi) + ", which counter-current flow cannot do" + why);
            if (crossed(ho, ci))
                out.push_back("the hot side leaves at " + Celsius(ho) + ", past the cold side's inlet at " +
                              Celsius(ci) + ", which counter-current flow cannot do" + why);
        } else if (crossed(ho, co)) {
            out.push_back("the outlet temperatures cross, which co-current flow cannot do: the hot side leaves at " +
                          Celsius(ho) + ", the cold side at " + Celsius(co) + why);
        }
        return out;
    };
}

// A side whose stream does not flow (|F| at most EPS) that still exchanges
// heat. While its flow vanishes the side's outlet takes the other side's
// temperature at that end (OTHERSIDEOUTT) in place of its energy balance, so
// nothing ties its duty to what its stream carries: the duty is made or
// lost. A side whose balance carries solids or true components keeps that
// balance at any flow and is not concerned.
FindingsCheck HeatWithoutFlow(QV_ModelType* root) {
    struct Side {
        std::string name, path;
        QV_VarParam *f, *eps, *q, *hIn, *h;
    };
    std::vector<Side> sides;
    for (const auto& [path, name] : {std::pair{"HOTSIDE", "hot"}, std::pair{"COLDSIDE", "cold"}}) {
        const std::string p = std::string(path) + ".";
        Side s{name, path, Member(root, p + "F"), Member(root, p + "EPS"), Member(root, p + "Q"),
               Member(root, p + "H_IN"), Member(root, p + "H")};
        bool carriesMore = false;
        for (const char* option : {"SOLIDSPRESENT", "TRUECOMPS"})
            carriesMore = carriesMore || OptionIs(root, p + option, "Yes");
        if (s.f && s.eps && s.q && s.hIn && s.h && !carriesMore) sides.push_back(s);
    }
    return [sides = std::move(sides)] {
        // Far above the Newton tolerance on a duty's row (GJ/hr), and above
        // what a flow within EPS (1e-5 kmol/hr by default) carries at any
        // enthalpy change a liquid or vapour makes.
        constexpr double kDutyTolerance = 1e-6;
        std::vector<std::string> out;
        for (const Side& s : sides) {
            const double f = s.f->NumericValue(), eps = s.eps->NumericValue(), q = s.q->NumericValue();
            // The duty less what the stream takes from the side's heat.
            const double unbalanced = q - std::fabs(f) * (s.hIn->NumericValue() - s.h->NumericValue());
            if (!(std::fabs(f) <= eps) || !(std::fabs(unbalanced) > kDutyTolerance)) continue;
            out.push_back("energy is not conserved on the " + s.name + " side: its stream does not flow (" + s.path +
                          ".F = " + NumberText(f) + " kmol/hr, at most EPS = " + NumberText(eps) + "), yet it " +
                          (q > 0 ? "gives up " : "takes up ") + NumberText(std::fabs(q), "%.10g") + " GJ/hr (" +
                          s.path +
                          ".Q): with no flow its outlet temperature is set to the other side's at that end in place "
                          "of its energy balance, and nothing balances that duty");
        }
        return out;
    };
}

}  // namespace

// What a converged solution breaks that its equations do not state, or
// leaves undetermined: each check, prepared for the tree, gives its
// findings, one line each.
FindingsCheck ExchangerFindingsCheck(QV_ModelType* root) {
    static constexpr FindingsCheck (*kChecks[])(QV_ModelType*) = {UndeterminedSplitsCheck, UnstableStatesCheck,
                                                                   TemperatureCrossings, HeatWithoutFlow};
    std::vector<FindingsCheck> checks;
    for (auto prepare : kChecks) checks.push_back(prepare(root));
    return [checks = std::move(checks)] {
        std::vector<std::string> out;
        for (const FindingsCheck& check : checks)
            for (std::string& f : check()) out.push_back(std::move(f));
        return out;
    };
}

std::vector<std::string> ExchangerFindings(QV_ModelType* root) { return ExchangerFindingsCheck(root)(); }

// A steady solve names a drop beyond its inlet among the limits, which it
// solves for; an integration calls them only where a point does not
// converge, and a converged point shows the drop by the values it holds.
FindingsCheck ExchangerPointFindingsCheck(QV_ModelType* root) {
    return [findings = ExchangerFindingsCheck(root), drops = DropsBeyondTheInletsCheck(root)] {
        std::vector<std::string> out = findings();
        for (std::string& f : drops()) out.push_back(std::move(f));
        return out;
    };
}

const ModelHooks& ExchangerHooks() {
    static const ModelHooks hooks = [] {
        ModelHooks h;
        h.start = StartExchanger;
        h.inlet = ExchangerInlet;
        h.continuation = ExchangerContinuation;
        h.restart = RestartUnstable;
        h.changePhases = ChangePhases;
        h.watchPhases = WatchPhases;
        h.headline = ExchangerHeadline;
        h.findings = ExchangerFindings;
        h.limits = ExchangerLimits;
        h.limitsOverTime = ExchangerLimitsOverTime;
        h.limitsAtPoint = ExchangerPointLimits;
        h.prepareFindings = ExchangerPointFindingsCheck;
        h.timeUnit = ExchangerTimeUnit;
        h.report = ExchangerReport;
        h.leftOut = ExchangerLeftOut;
        h.sizes = ExchangerSizeRules();
        return h;
    }();
    return hooks;
}

std::vector<ReportSection> ExchangerReport(QV_ModelType* root) {
    const std::vector<SolidsOutlet> outlets = SolidsOutlets(root);
    if (outlets.empty()) return {};
    ReportSection s{"SOLIDS OUTLETS", "solidsOutlets", {}};
    for (const SolidsOutlet& o : outlets) s.entries.push_back({o.side, o.port});
    return {s};
}

std::vector<SolidsOutlet> SolidsOutlets(QV_ModelType* root) {
    struct Side {
        const char *name, *single, *multi;
    };
    static constexpr Side kSides[] = {{"hot", "OUT_H", "OUTS_H"}, {"cold", "OUT_C", "OUTS_C"}};
    if (!root) return {};
    // The operands of every equation but those that read X = 0.
    std::set<const QV_VarParam*> taken;
    for (const Node& n : Walk(root))
        for (const QV_RecEquation& e : n.model->Record().equations) {
            if (e.tokens.size() == 2 && e.tokens[0].kind == QV_Token::Op &&
                e.tokens[0].op == static_cast<int>(EOp::UnaryPlus))
                continue;
            for (const QV_Token& t : e.tokens)
                if (t.kind == QV_Token::Var) taken.insert(t.var);
        }
    // An outlet's solids flows: its substream's (always the port's
    // substream 1) non-conventional mass flow and conventional-inert flow.
    auto carries = [&](const std::string& port) {
        for (const char* flow : {".FM_NC(1)", ".F_CI(1)"}) {
            const auto* v = dynamic_cast<QV_VarParam*>(FindByPath(root, port + flow));
            if (v && taken.count(v)) return true;
        }
        return false;
    };
    std::vector<SolidsOutlet> out;
    for (const Side& s : kSides) {
        auto* multi = dynamic_cast<QV_MULTIPORT_BaseType*>(FindByPath(root, s.multi));
        if (!multi || !FindByPath(root, s.single)) return {};
        // The single outlet, then the connections in the port's order.
        std::vector<std::string> ports = {s.single};
        const SUValue names = multi->ConnectionSet().Value();
        for (int i = 0; i < names.SetSize(); ++i)
            ports.push_back(std::string(s.multi) + ".CONNECTION(" + names.StringAt(i) + ")");
        SolidsOutlet o{s.name, ""};
        for (const std::string& p : ports)
            if (carries(p)) {
                o.port = p;
                break;
            }
        out.push_back(o);
    }
    return out;
}

}  // namespace kvhost
