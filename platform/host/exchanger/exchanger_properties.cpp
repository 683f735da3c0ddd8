// The property sub-models of the exchanger's sides and holdup volumes,
// solved in place at a state: the state the model itself computes with the
// routines it calls, whatever its phases, basis or property mode. The start
// of such a solve is a split from the stand-in routines' own flash code
// (platform/routines), never a copy of it.
#include "property_kinds.h"

#include "kvhost/exchanger.h"

#include "kvhost/evaluate.h"
#include "kvhost/names.h"
#include "kvhost/newton.h"
#include "kvhost/start.h"
#include "kvhost/structure.h"
#include "kvhost/walk.h"
#include "stability.h"
#include "three_phase.h"
#include "two_phase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <unordered_set>

namespace kvhost {

const Kind* KindOf(const std::string& type) {
    static const std::vector<Kind> kinds = {
        {"QV_PROPS_VAPOR", "Y", "H", {{nullptr, "RHO"}}, SplitKind::None},
        {"QV_PROPS_LIQUID", "X", "H", {{nullptr, "RHO"}}, SplitKind::None},
        {"QV_PROPS_SOLID", "X", "H", {{nullptr, "RHO"}}, SplitKind::None},
        {"QV_PROPS_LWE", "Z", "H", {{"LF1", "RHOL1"}, {"LF2", "RHOL2"}}, SplitKind::FreeWater, true,
         {false, 1, true}, {"", "LF1", "LF2", "", "X1", "X2"}},
        {"QV_PROPS_FLASH2", "Z", "H", {{"VF", "RHOV"}, {"LF", "RHOL"}}, SplitKind::TwoPhase, true,
         {true, 1, false}, {"VF", "LF", "", "Y", "X", ""}},
        {"QV_PROPS_FLASH2W", "Z", "H", {{"VF", "RHOV"}, {"LF1", "RHOL1"}, {"LF2", "RHOL2"}}, SplitKind::FreeWater,
         true, {true, 1, true}, {"VF", "LF1", "LF2", "Y", "X1", "X2"}},
        {"QV_PROPS_FLASH3", "Z", "H", {{"VF", "RHOV"}, {"LF1", "RHOL1"}, {"LF2", "RHOL2"}}, SplitKind::ThreePhase,
         true, {true, 2, false}, {"VF", "LF1", "LF2", "Y", "X1", "X2"}},
        // The electrolyte model: the apparent feed and its liquid and salt
        // as one phase beside the vapour.
        {"QV_PROPS_EFLASH", "ZF", "HF", {{"VF", "RHOV"}, {"LSF", "RHOLS"}}, SplitKind::TwoPhase},
    };
    for (const Kind& k : kinds)
        if (type == k.type) return &k;
    return nullptr;
}

namespace {

QV_REALVARIABLE* Var(QV_ModelType* m, const std::string& path) {
    return dynamic_cast<QV_REALVARIABLE*>(FindByPath(m, path));
}

// A split of a feed into a vapour and up to two liquids (fractions of the
// vapour and of liquid 2; compositions, an absent phase's incipient one).
struct Split {
    double vf = 0, lf2 = 0;
    std::vector<double> y, x1, x2;
};

// The splits of the stand-in's routines at T (C), P (bar) and z, in the
// order a model of `kind` tries them: for a flash of the liquid model the
// stable state of its phases first, then its own flash routine's split.
std::vector<Split> RoutineSplits(const Kind& k, const std::vector<std::string>& comps, double T, double P,
                                 const std::vector<double>& z) {
    std::vector<Split> out;
    qvr::phase::Mixture m;
    if (!qvr::phase::MixtureOf(comps, m) || !(T + qvr::kT0 > 0) || !(P > 0)) return out;
    qvr::phase::PhaseState stable;
    if (k.flash && qvr::phase::StableState(m, z, T + qvr::kT0, P, k.set, stable))
        out.push_back({stable.vf, stable.lf2, stable.y, stable.x1, stable.x2});
    const SplitKind kind = k.split;
    auto flash = [&](bool freeWater) {
        qvr::phase::State s;
        qvr::phase::FlashTP(m, z, T + qvr::kT0, P, freeWater, s);
        out.push_back({s.vf, s.lf2, s.y, s.x1, s.x2});
    };
    auto threePhase = [&] {
        qvr::phase::Split s;
        if (qvr::phase::SplitTP(m.comps, T, P, z, qvr::phase::LiquidIdentification{}, s))
            out.push_back({s.vf, s.lf2, s.y, s.x1, s.x2});
    };
    switch (kind) {
        case SplitKind::None: break;
        case SplitKind::TwoPhase:
            flash(false);
            threePhase();
            break;
        case SplitKind::FreeWater:
            flash(true);
            flash(false);
            break;
        case SplitKind::ThreePhase:
            threePhase();
            flash(true);
            break;
    }
    return out;
}

// Puts a split into a flash model's members through the pass: fractions,
// compositions and the slack factors. An absent phase takes the incipient
// composition in equilibrium with the phase present (the liquid model's
// K-values, those of the K-value routines; not normalised), and each slack
// factor what its phase's fractions lack of the common sum the equilibrium
// equations state (factor + sum of the phase's fractions).
void ApplySplit(StartPass& pass, const PropertyModel& pm, const Split& s) {
    QV_ModelType* m = pm.model;
    // The electrolyte model names its vapour and liquid as the two-phase
    // model does.
    const bool two = pm.kind == "QV_PROPS_FLASH2" || pm.kind == "QV_PROPS_EFLASH";
    const bool vapour = Var(m, "VF") != nullptr;
    const size_t n = pm.components.size();
    const double l1 = 1 - s.vf - s.lf2;
    std::vector<const qvr::Component*> comps;
    for (const std::string& c : pm.components) comps.push_back(qvr::FindComponent(c.c_str()));
    const qvr::phase::KValues k =
        qvr::phase::LiquidKValues(comps, pm.T->NumericValue(), pm.P->NumericValue(), s.x1.data());
    // Free water is pure water: in equilibrium with the vapour at water's
    // vapour pressure over P.
    double kw = 0;
    for (size_t i = 0; i < n; ++i)
        if (vapour && s.x2[i] == 1 && comps[i])
            kw = std::exp(qvr::LnVapourPressure(*comps[i], pm.T->NumericValue() + qvr::kT0)) / pm.P->NumericValue();
    std::vector<double> y(n), x(n), w(n);
    double sy = 0, sx = 0, sw = 0;
    for (size_t i = 0; i < n; ++i) {
        y[i] = s.vf > 0 ? s.y[i] : k.k[i] * s.x1[i];
        x[i] = l1 > 0 ? s.x1[i] : s.y[i] / k.k[i];
        w[i] = s.lf2 > 0 || kw <= 0 ? s.x2[i] : s.x2[i] * y[i] / kw;
        sy += y[i];
        sx += x[i];
        sw += w[i];
    }
    const std::string x1 = two ? "X(" : "X1(";
    for (size_t i = 0; i < n; ++i) {
        const std::string& c = pm.components[i];
        if (vapour) pass.Take(Var(m, "Y(" + c + ")"), y[i]);
        pass.Take(Var(m, x1 + c + ")"), x[i]);
        if (!two) pass.Take(Var(m, "X2(" + c + ")"), w[i]);
    }
    const double common = vapour && s.vf > 0 ? sy : l1 > 0 ? sx : two ? sy : sw;
    if (vapour) {
        pass.Take(Var(m, "VF"), s.vf);
        pass.Take(Var(m, "VFACTOR"), common - sy);
    }
    if (two) {
        pass.Take(Var(m, "LF"), l1);
        pass.Take(Var(m, "LFACTOR"), common - sx);
    } else {
        pass.Take(Var(m, "LF1"), l1);
        pass.Take(Var(m, "LF2"), s.lf2);
        pass.Take(Var(m, "L1FACTOR"), common - sx);
        pass.Take(Var(m, "L2FACTOR"), common - sw);
    }
}

}  // namespace

PropertyModel PropertyModelOf(QV_ModelType* object) {
    PropertyModel pm;
    if (!object) return pm;
    const Kind* kind = KindOf(TypeName(object));
    if (!kind) return pm;
    pm.kind = kind->type;
    pm.T = Var(object, "T");
    pm.P = Var(object, "P");
    pm.H = Var(object, kind->enthalpy);
    if (!pm.T || !pm.P || !pm.H) return pm;
    for (const std::string& c : QV_Flowsheet::Get().Components())
        if (QV_REALVARIABLE* v = Var(object, std::string(kind->composition) + "(" + c + ")")) {
            pm.components.push_back(c);
            pm.composition.push_back(v);
        }
    if (!pm.composition.empty()) pm.model = object;
    return pm;
}

// The inputs a property model takes from its owner besides its state (a
// polymer's attributes, which the routines check and pass over): unknowns
// of the model's system, with its state held, that no equation of the model
// determines, being read only as inputs of its procedure calls; as many of
// them as the system has unknowns over its equations. Its enthalpy comes
// last: a flash that takes the enthalpy and gives the temperature
// ("ProcedurePH") determines it from the temperature held.
std::vector<QV_REALVARIABLE*> OtherInputs(const PropertyModel& pm, const std::vector<HeldValue>& held) {
    std::unordered_set<const QV_VarParam*> constants;
    for (const auto& [v, value] : held) {
        (void)value;
        constants.insert(v);
    }
    ResidualSystem sys(pm.model, &constants);
    std::vector<char> determined(sys.Columns(), 0);
    for (const ResidualSystem::CallRow& c : sys.CallRows())
        if (c.output >= 0) determined[static_cast<size_t>(c.output)] = 1;
    for (size_t r = 0; r < sys.Rows(); ++r)
        if (!sys.System().rows[r].procedure)
            for (int c : sys.System().rows[r].cols) determined[static_cast<size_t>(c)] = 1;
    std::vector<QV_REALVARIABLE*> out;
    for (size_t c = 0; c < sys.Columns(); ++c)
        if (!determined[c])
            if (auto* v = dynamic_cast<QV_REALVARIABLE*>(sys.System().cols[c].var)) out.push_back(v);
    std::stable_partition(out.begin(), out.end(), [&](QV_REALVARIABLE* v) { return v != pm.H; });
    const size_t excess = sys.Columns() > sys.Rows() ? sys.Columns() - sys.Rows() : 0;
    if (out.size() > excess) out.resize(excess);
    return out;
}

SteadyResult SolvePropertyModel(const PropertyModel& pm, double T, double P, const std::vector<double>& z) {
    std::vector<HeldValue> held = {{pm.T, T}, {pm.P, P}};
    for (size_t i = 0; i < pm.composition.size(); ++i) held.emplace_back(pm.composition[i], z[i]);
    for (QV_REALVARIABLE* v : OtherInputs(pm, held)) held.emplace_back(v, v->NumericValue());
    const Kind* kind = KindOf(pm.kind);
    std::vector<Split> splits = kind ? RoutineSplits(*kind, pm.components, T, P, z) : std::vector<Split>{};
    // The values before, for each further start: a failed solve leaves its
    // own behind.
    std::vector<std::pair<QV_REALVARIABLE*, double>> before;
    for (const auto& [operand, name] : OperandNames(pm.model)) {
        (void)name;
        if (auto* v = dynamic_cast<QV_REALVARIABLE*>(const_cast<QV_VarParam*>(operand)))
            before.emplace_back(v, v->NumericValue());
    }
    SteadyResult first;
    for (size_t attempt = 0; attempt < std::max<size_t>(1, splits.size()); ++attempt) {
        for (const auto& [v, value] : before) v->SetCurrentValue(value);
        ModelHooks start;
        if (attempt < splits.size()) start.start = [&](StartPass& pass) { ApplySplit(pass, pm, splits[attempt]); };
        SteadyOptions opt;
        opt.hooks = &start;
        SteadyResult r = SolveHeld(pm.model, held, opt);
        if (r.converged) return r;
        if (attempt == 0) first = std::move(r);
    }
    for (const auto& [v, value] : before) v->SetCurrentValue(value);
    return first;
}

bool MolarVolume(const PropertyModel& pm, double& v, std::string& why) {
    const Kind* kind = KindOf(pm.kind);
    v = 0;
    if (!kind) {
        why = "no phases known for " + pm.kind;
        return false;
    }
    for (const Phase& ph : kind->phases) {
        QV_REALVARIABLE* f = ph.fraction ? Var(pm.model, ph.fraction) : nullptr;
        QV_REALVARIABLE* rho = Var(pm.model, ph.density);
        const double fraction = ph.fraction ? (f ? f->NumericValue() : 0.0) : 1.0;
        if (fraction == 0) continue;
        const double density = rho ? rho->NumericValue() : 0.0;
        if (!(density > 0) || !std::isfinite(density)) {
            why = std::string("the molar density ") + ph.density + " of a phase present is not positive (" +
                  std::to_string(density) + ")";
            return false;
        }
        v += fraction / density;
    }
    return true;
}

}  // namespace kvhost
