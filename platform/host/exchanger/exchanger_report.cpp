// What a reader of the exchanger's solve looks for first, what a converged
// solution breaks that its equations do not state, and the outlet by which
// each side's solids leave.
#include "exchanger.h"

#include "host.h"

#include <cmath>
#include <set>

namespace kvhost {

namespace {

std::string Celsius(double t) { return NumberText(t) + " C"; }

bool Value(QV_ModelType* root, const std::string& path, double& out) {
    auto* v = dynamic_cast<QV_VarParam*>(FindByPath(root, path));
    if (!v) return false;
    out = v->NumericValue();
    return std::isfinite(out);
}

}  // namespace

std::vector<NamedValue> ExchangerHeadline(QV_ModelType* root) {
    static const char* const kPaths[] = {"Q",          "HOTSIDE.TIN", "HOTSIDE.T",   "COLDSIDE.TIN",
                                         "COLDSIDE.T", "HOTSIDE.VF",  "COLDSIDE.VF", "LMTD",
                                         "U",          "A_EXCH",      "QENV"};
    // Only what the system holds: an unknown, or a fixed variable some
    // equation reads.
    const SystemPattern s = BuildSystem(root, TimeView::Steady);
    std::vector<NamedValue> out;
    for (const char* path : kPaths) {
        auto* v = dynamic_cast<QV_REALVARIABLE*>(FindByPath(root, path));
        if (v && s.column.count(v)) out.push_back({path, v->NumericValue()});
    }
    for (NamedValue& v : HoldupHeadline(root, s)) out.push_back(std::move(v));
    return out;
}

// The terminal temperatures as the mean temperature difference reads them
// (each side's inlet and outlet stream), against the flow arrangement: in
// co-current flow the outlets cannot cross, in counter-current flow neither
// outlet can pass the other side's inlet. Heat runs from the side whose
// inlet is warmer; with equal inlets nothing can cross.
std::vector<std::string> ExchangerFindings(QV_ModelType* root) {
    std::vector<std::string> out = UndeterminedSplits(root);
    for (std::string& s : UnstableStates(root)) out.push_back(std::move(s));
    auto* dir = dynamic_cast<QV_STRINGPARAMETER*>(FindByPath(root, "LMTDFLOWDIR"));
    double hi = 0, ho = 0, ci = 0, co = 0;
    if (!dir || !dir->v() || !Value(root, "HOTSIDE.IN_F_T", hi) || !Value(root, "HOTSIDE.OUT_P_T", ho) ||
        !Value(root, "COLDSIDE.IN_F_T", ci) || !Value(root, "COLDSIDE.OUT_P_T", co))
        return out;
    const double sign = hi > ci ? 1 : hi < ci ? -1 : 0;
    // Preventing a crossover, the mean difference counts an end difference
    // below 1 mK as 1e-3 exp(d / 1e-3 - 1): it vanishes a few mK past zero,
    // where the outlets are equal for all the duty can tell. A crossing
    // counts from 50 mK on.
    constexpr double kTolerance = 0.05;
    auto crossed = [&](double warmer, double colder) { return sign * (warmer - colder) < -kTolerance; };
    // Preventing a crossover, the floor of the mean difference lets an end
    // pass zero as far as the duty needs: with more area than the streams
    // can use, further than the tolerance.
    auto* method = dynamic_cast<QV_STRINGPARAMETER*>(FindByPath(root, "LMTDMETHOD"));
    const bool prevent = !method || !method->v() || std::string(method->v()) != "AllowT-Crossover";
    const std::string why = prevent ? " (the mean temperature difference's floor lets an end pass zero where the "
                                      "area is more than the streams can use)"
                                    : "";
    const std::string arrangement = dir->v();
    if (arrangement == "Cocurrent") {
        if (crossed(ho, co))
            out.push_back("the outlet temperatures cross, which co-current flow cannot do: the hot side leaves at " +
                          Celsius(ho) + ", the cold side at " + Celsius(co) + why);
    } else if (arrangement == "Countercurrent") {
        if (crossed(hi, co))
            out.push_back("the cold side leaves at " + Celsius(co) + ", past the hot side's inlet at " + Celsius(hi) +
                          ", which counter-current flow cannot do" + why);
        if (crossed(ho, ci))
            out.push_back("the hot side leaves at " + Celsius(ho) + ", past the cold side's inlet at " + Celsius(ci) +
                          ", which counter-current flow cannot do" + why);
    }
    return out;
}

const ModelHooks& ExchangerHooks() {
    static const ModelHooks hooks = [] {
        ModelHooks h;
        h.start = StartExchanger;
        h.inlet = ExchangerInlet;
        h.continuation = ExchangerContinuation;
        h.restart = RestartUnstable;
        h.headline = ExchangerHeadline;
        h.findings = ExchangerFindings;
        h.timeUnit = ExchangerTimeUnit;
        h.report = ExchangerReport;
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
