// The property sub-models of the exchanger's sides and holdup volumes,
// solved in place at a state: the state the model itself computes with the
// routines it calls, whatever its phases, basis or property mode. The start
// of such a solve is a split from the stand-in routines' own flash code
// (platform/routines), never a copy of it.
#include "kvhost/exchanger.h"

#include "kvhost/evaluate.h"
#include "kvhost/names.h"
#include "kvhost/newton.h"
#include "kvhost/setup.h"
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

namespace {

// How each kind of property model names its state, its phases (fraction and
// molar density; no fraction: the whole) and which routine split starts it;
// for a flash of the liquid model, the phases it admits and the members of
// its phases' fractions and compositions (vapour, liquid 1, liquid 2 or free
// water; "" where it has none).
enum class SplitKind { None, TwoPhase, FreeWater, ThreePhase };
struct Phase {
    const char *fraction, *density;
};
struct Members {
    const char *vf, *lf1, *lf2, *y, *x1, *x2;
};
struct Kind {
    const char* type;
    const char *composition, *enthalpy;
    std::vector<Phase> phases;
    SplitKind split;
    bool flash = false;  // a flash whose stable state the routines give
    qvr::phase::PhaseSet set = {};
    Members members = {};
};
const std::vector<Kind>& Kinds() {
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
    return kinds;
}

const Kind* KindOf(const std::string& type) {
    for (const Kind& k : Kinds())
        if (type == k.type) return &k;
    return nullptr;
}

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

namespace {

// Each property model with two liquids: its label, its state, its liquid
// fractions and its two liquids' compositions.
struct TwoLiquids {
    std::string label;
    PropertyModel pm;
    QV_REALVARIABLE *l1, *l2;
    std::vector<std::pair<QV_REALVARIABLE*, QV_REALVARIABLE*>> x;
    // Whether an outlet value reads how the liquid divides (SplitReadApart).
    bool readApart = true;
};

bool SameComposition(const std::vector<double>& a, const std::vector<double>& b, double tolerance) {
    if (a.size() != b.size() || a.empty()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i] - b[i]) > tolerance) return false;
    return true;
}

// Whether a model's two liquids of one composition are one liquid beside an
// absent one on the trivial root of its equilibrium, not two liquids whose
// split nothing determines. One of them is absent (its fraction 0), and
// either
// - the two are liquids of one kind (a second liquid phase of the same
//   model): a liquid identical to the one present is the same phase, so
//   the state is one liquid and determined, whichever of the two carries
//   it (whether a second liquid should form is UnstableStates'); or
// - in the stable state of the model's phases at its temperature, pressure
//   and feed (the routines' StableState) the two liquids differ: the
//   absent one is no copy of the other (UnstableStates judges the state).
// Liquid 1 beside free water are two kinds of liquid: in water alone both
// are pure water in the stable state too, and which of them holds the
// water is what nothing determines.
bool AbsentOnTrivialRoot(const TwoLiquids& t) {
    constexpr double kAbsent = 1e-10;  // a fraction the solve holds at its bound 0
    if (t.l1->NumericValue() > kAbsent && t.l2->NumericValue() > kAbsent) return false;
    const Kind* kind = KindOf(t.pm.kind);
    if (!kind || !kind->flash) return false;
    if (kind->set.liquids >= 2 && !kind->set.freeWater) return true;
    qvr::phase::Mixture mix;
    if (!t.pm.T || !t.pm.P || !qvr::phase::MixtureOf(t.pm.components, mix)) return false;
    std::vector<double> z;
    for (QV_REALVARIABLE* c : t.pm.composition) z.push_back(c->NumericValue());
    qvr::phase::PhaseState stable;
    return qvr::phase::StableState(mix, z, t.pm.T->NumericValue() + qvr::kT0, t.pm.P->NumericValue(), kind->set,
                                   stable) &&
           !SameComposition(stable.x1, stable.x2, 1e-6);
}

// Whether a column is a value of an outlet that a user reads: the flow,
// temperature, pressure, enthalpy or a mole fraction of an outlet port
// ("OUT_H.F", "OUTS_H.CONNECTION(A).Z(WATER)") or of a side's or holdup's
// outlet stream ("HOTSIDE.OUT_WD_F", "HOTSIDE.OUT_P_Z(WATER)").
bool OutletValue(const std::string& path) {
    auto isOutlet = [](const std::string& part) { return part.compare(0, 3, "OUT") == 0; };
    const size_t dot = path.rfind('.');
    std::string member = path.substr(dot == std::string::npos ? 0 : dot + 1);
    bool outlet = false;
    for (size_t at = 0; dot != std::string::npos && at <= dot; at = path.find('.', at) + 1)
        outlet = outlet || isOutlet(path.substr(at, path.find('.', at) - at));
    if (!outlet && isOutlet(member)) {
        // A stream flattened into its owner: OUT_P_F, OUT_P_Z(WATER).
        const size_t last = member.rfind('_', member.find('('));
        outlet = last != std::string::npos;
        if (outlet) member = member.substr(last + 1);
    }
    return outlet && (member == "F" || member == "T" || member == "P" || member == "H" || member.compare(0, 2, "Z(") == 0);
}

// Whether how a property model's liquid divides between its two liquids
// reaches a value of an outlet that a user reads (OutletValue) other than
// through the model's own enthalpy and composition: its liquid fractions,
// with every member a link equation copies them to, are read by an
// equation outside the model (a decant outlet's flow, an outlet that takes
// one liquid) whose block of the block-triangular order, or a block
// downstream of it, holds such a value. A block reached so that holds the
// side's own outlet (its energy balance) counts. True where the system has
// no such order.
bool SplitReadApart(const SystemPattern& s, const Decomposition& d, const TwoLiquids& t) {
    if (!d.NonSingular()) return true;
    const auto columnOf = [&](const QV_VarParam* v) {
        const auto it = s.column.find(v);
        return it == s.column.end() ? -1 : it->second;
    };
    // The fractions and their copies.
    std::vector<char> split(s.cols.size(), 0), link(s.rows.size(), 0);
    for (const QV_VarParam* v : {static_cast<const QV_VarParam*>(t.l1), static_cast<const QV_VarParam*>(t.l2)})
        if (const int c = columnOf(v); c >= 0) split[static_cast<size_t>(c)] = 1;
    for (bool grown = true; grown;) {
        grown = false;
        for (size_t r = 0; r < s.rows.size(); ++r) {
            if (s.rows[r].procedure || s.rows[r].equations.size() != 1) continue;
            const auto [a, b] = LinkOperands(s.Equation(r).tokens);
            const int ca = a ? columnOf(a) : -1, cb = b ? columnOf(b) : -1;
            if (ca < 0 || cb < 0) continue;
            char &sa = split[static_cast<size_t>(ca)], &sb = split[static_cast<size_t>(cb)];
            if (!sa && !sb) continue;
            link[r] = 1;
            grown = grown || !sa || !sb;
            sa = sb = 1;
        }
    }
    std::vector<int> blockOf(s.cols.size(), -1), blockOfRow(s.rows.size(), -1);
    for (size_t b = 0; b < d.blocks.size(); ++b) {
        for (int c : d.blocks[b].cols) blockOf[static_cast<size_t>(c)] = static_cast<int>(b);
        for (int r : d.blocks[b].rows) blockOfRow[static_cast<size_t>(r)] = static_cast<int>(b);
    }
    // The blocks of the equations outside the model that read the split,
    // then in order each block that reads a block reached.
    std::vector<char> reached(d.blocks.size(), 0);
    for (size_t r = 0; r < s.rows.size(); ++r) {
        if (link[r] || s.nodes[s.rows[r].node].model == t.pm.model || blockOfRow[r] < 0) continue;
        for (int c : s.rows[r].cols)
            if (split[static_cast<size_t>(c)]) reached[static_cast<size_t>(blockOfRow[r])] = 1;
    }
    for (size_t b = 0; b < d.blocks.size(); ++b)
        for (int r : d.blocks[b].rows)
            for (int c : s.rows[static_cast<size_t>(r)].cols)
                if (const int from = blockOf[static_cast<size_t>(c)]; from >= 0 && from != static_cast<int>(b) &&
                                                                       reached[static_cast<size_t>(from)])
                    reached[b] = 1;
    for (size_t b = 0; b < d.blocks.size(); ++b)
        if (reached[b])
            for (int c : d.blocks[b].cols)
                if (OutletValue(s.cols[static_cast<size_t>(c)].name)) return true;
    return false;
}

// Whether a free-water model's two liquids of one composition hold one
// liquid determined, divided in a way that changes nothing a user reads.
// With more than water in its feed, liquid 1, which holds the rest however
// little of it, and free water, which is pure water, are two liquids: the
// stable state holds one of them (water with 1e-9 benzene is one liquid),
// though the solver tells them apart no better than its tolerance. Where
// their enthalpies agree to that tolerance with all of the liquid moved
// from one to the other, and no outlet reads them apart, no outlet value
// depends on the split. Pure water beside free water is two names for one
// liquid, whose split no equation determines.
bool SplitChangesNothingRead(const TwoLiquids& t) {
    const Kind* kind = KindOf(t.pm.kind);
    if (t.readApart || !kind || !kind->set.freeWater) return false;
    size_t present = 0;
    for (const QV_REALVARIABLE* z : t.pm.composition) present += z->NumericValue() != 0;
    QV_REALVARIABLE *h1 = Var(t.pm.model, "HL1"), *h2 = Var(t.pm.model, "HL2");
    if (present < 2 || !h1 || !h2) return false;
    const double liquid = t.l1->NumericValue() + t.l2->NumericValue();
    return liquid * std::fabs(h1->NumericValue() - h2->NumericValue()) <= NewtonOptions{}.tolerance;
}

}  // namespace

FindingsCheck UndeterminedSplitsCheck(QV_ModelType* root) {
    std::vector<TwoLiquids> models;
    for (const Node& n : Walk(root)) {
        const PropertyModel pm = PropertyModelOf(n.model);
        if (!pm.model) continue;
        TwoLiquids t{n.path.empty() ? std::string("(model)") : n.path, pm, Var(pm.model, "LF1"), Var(pm.model, "LF2"),
                     {}};
        if (!t.l1 || !t.l2) continue;
        for (const std::string& c : pm.components)
            t.x.emplace_back(Var(pm.model, "X1(" + c + ")"), Var(pm.model, "X2(" + c + ")"));
        models.push_back(std::move(t));
    }
    // Which outlet values read a free-water model's split: the structure of
    // the steady system, the same at every step of an integration.
    const bool freeWater = std::any_of(models.begin(), models.end(), [](const TwoLiquids& t) {
        const Kind* kind = KindOf(t.pm.kind);
        return kind && kind->set.freeWater;
    });
    if (freeWater) {
        const SystemPattern s = BuildSystem(root, TimeView::Steady);
        const Decomposition d = Decompose(Incidence(s), true);
        for (TwoLiquids& t : models) t.readApart = SplitReadApart(s, d, t);
    }
    return [models = std::move(models)] {
        std::vector<std::string> out;
        for (const TwoLiquids& t : models) {
            if (!(t.l1->NumericValue() + t.l2->NumericValue() > 0)) continue;
            bool same = true;
            for (const auto& [x1, x2] : t.x)
                same = same && x1 && x2 && std::fabs(x1->NumericValue() - x2->NumericValue()) <= 1e-9;
            if (!same || AbsentOnTrivialRoot(t) || SplitChangesNothingRead(t)) continue;
            char split[96];
            std::snprintf(split, sizeof split, "LF1 = %.6g, LF2 = %.6g", t.l1->NumericValue(), t.l2->NumericValue());
            out.push_back(t.label +
                          ": liquid 1 and liquid 2 have the same composition, so how the liquid divides between "
                          "them is not determined: any split satisfies the equations (" +
                          split + " is where the start left it)");
        }
        return out;
    };
}

std::vector<std::string> UndeterminedSplits(QV_ModelType* root) { return UndeterminedSplitsCheck(root)(); }

namespace {

// The phases present of a state, each with its fraction and, where the
// mixture holds water, its water fraction: "vapour fraction 0.489 (water
// 0.31), liquid fraction 0.511 (water 0.66)".
std::string PhasesText(const qvr::phase::Mixture& m, const qvr::phase::PhaseSet& set,
                       const qvr::phase::PhaseState& s) {
    std::string out;
    auto phase = [&](const char* name, double fraction, const std::vector<double>& c) {
        if (!(fraction > 0)) return;
        out += (out.empty() ? "" : ", ") + std::string(name) + " fraction " + NumberText(fraction);
        if (m.water >= 0 && !c.empty()) {
            double sum = 0;
            for (double v : c) sum += v;
            out += " (water " + NumberText(c[static_cast<size_t>(m.water)] / sum, "%.4g") + ")";
        }
    };
    phase("vapour", s.vf, s.y);
    phase(set.liquids >= 2 || set.freeWater ? "liquid 1" : "liquid", s.lf1, s.x1);
    phase(set.freeWater ? "free water" : "liquid 2", s.lf2, s.x2);
    return out;
}

// A property model whose converged state is not the stable one: where, and
// the line that says so; or whose two liquids coincide (the trivial root of
// the second liquid's equilibrium, which leaves their split undetermined,
// UndeterminedSplits) where the stable state's do not: no line, a restart.
struct Unstable {
    PropertyModel pm;
    double t = 0, p = 0;
    std::vector<double> z;
    std::string text;
};

std::vector<Unstable> UnstableModels(QV_ModelType* root, const SystemPattern& system) {
    std::vector<Unstable> out;
    if (!root) return out;
    for (const Node& n : system.nodes) {
        const PropertyModel pm = PropertyModelOf(n.model);
        const Kind* kind = pm.model ? KindOf(pm.kind) : nullptr;
        if (!kind || !kind->flash) continue;
        // Only a state the solve computed, with the model's own equilibrium
        // equations held exactly (a procedure basis takes the routine's
        // flash, a smoothed one relaxes the phase factors) at an efficiency
        // of 1.
        const Members& mb = kind->members;
        QV_REALVARIABLE* first = Var(pm.model, mb.lf1);
        if (!first || !system.column.count(first) || !OptionIs(pm.model, "FLASHBASIS", "Equation")) continue;
        bool ideal = true;
        for (const char* eff : {"EFF", "EFF1", "EFF2"}) {
            if (auto* e = Var(pm.model, eff)) ideal = ideal && e->NumericValue() == 1;
            for (const std::string& c : pm.components)
                if (auto* e = Var(pm.model, std::string(eff) + "(" + c + ")")) ideal = ideal && e->NumericValue() == 1;
        }
        qvr::phase::Mixture mix;
        if (!ideal || !qvr::phase::MixtureOf(pm.components, mix)) continue;
        // The state it holds: each phase present with its composition.
        auto fraction = [&](const char* name) {
            QV_REALVARIABLE* v = *name ? Var(pm.model, name) : nullptr;
            return v ? v->NumericValue() : 0.0;
        };
        auto composition = [&](const char* name) {
            std::vector<double> c;
            if (*name)
                for (const std::string& comp : pm.components)
                    if (QV_REALVARIABLE* v = Var(pm.model, std::string(name) + "(" + comp + ")"))
                        c.push_back(v->NumericValue());
            return c;
        };
        qvr::phase::PhaseState held{fraction(mb.vf), fraction(mb.lf1), fraction(mb.lf2),
                                    composition(mb.y), composition(mb.x1), composition(mb.x2)};
        Unstable u{pm, pm.T->NumericValue(), pm.P->NumericValue(), {}, ""};
        for (QV_REALVARIABLE* c : pm.composition) u.z.push_back(c->NumericValue());
        const double tk = u.t + qvr::kT0;
        qvr::phase::PhaseState stable;
        if (!qvr::phase::StableState(mix, u.z, tk, u.p, kind->set, stable)) continue;
        held.g = qvr::phase::GibbsEnergy(mix, tk, u.p, held);
        // Roots apart differ by far more than the solve's tolerance leaves
        // of the energy of one.
        const double excess = held.g - stable.g;
        if (!(excess > 1e-7 * (1 + std::fabs(stable.g)))) {
            if (held.lf1 + held.lf2 > 0 && SameComposition(held.x1, held.x2, 1e-9) &&
                !SameComposition(stable.x1, stable.x2, 1e-6))
                out.push_back(std::move(u));
            continue;
        }
        u.text = (n.path.empty() ? std::string("(model)") : n.path) + ": the state it converged to (" +
                 PhasesText(mix, kind->set, held) + ") is not the stable one at " + NumberText(u.t) + " C and " +
                 NumberText(u.p) + " bar: " + PhasesText(mix, kind->set, stable) +
                 " has a lower Gibbs energy, by " + NumberText(excess, "%.3g") + " RT per mole";
        out.push_back(std::move(u));
    }
    return out;
}

}  // namespace

FindingsCheck UnstableStatesCheck(QV_ModelType* root) {
    if (!root) return [] { return std::vector<std::string>{}; };
    // The system's pattern (which property models' states the solve
    // computes) is found once; each call tests the states held then.
    auto system = std::make_shared<const SystemPattern>(BuildSystem(root, TimeView::Steady));
    return [root, system] {
        std::vector<std::string> out;
        for (Unstable& u : UnstableModels(root, *system))
            if (!u.text.empty()) out.push_back(std::move(u.text));
        return out;
    };
}

std::vector<std::string> UnstableStates(QV_ModelType* root) { return UnstableStatesCheck(root)(); }

namespace {

// A phase of a flash: its fraction, the factor that takes up its slack
// where it is absent, and its name.
struct FlashPhase {
    QV_REALVARIABLE *fraction, *factor;
    std::string name;
};

// The phases of a flash (two-phase, free-water, three-phase, liquid with
// free water) whose fraction and factor are both unknowns of the system;
// none for another model.
std::vector<FlashPhase> FlashPhases(QV_ModelType* model, const std::function<int(const QV_VarParam*)>& columnOf) {
    const PropertyModel pm = PropertyModelOf(model);
    const Kind* kind = pm.model ? KindOf(pm.kind) : nullptr;
    if (!kind || !kind->flash) return {};
    const Members& mb = kind->members;
    const bool numbered = kind->set.liquids >= 2 || kind->set.freeWater;
    std::vector<FlashPhase> phases;
    auto add = [&](const char* fraction, const char* factor, const char* name) {
        QV_REALVARIABLE *f = *fraction ? Var(pm.model, fraction) : nullptr, *g = f ? Var(pm.model, factor) : nullptr;
        if (f && g && columnOf(f) >= 0 && columnOf(g) >= 0) phases.push_back({f, g, name});
    };
    add(mb.vf, "VFACTOR", "vapour");
    add(mb.lf1, numbered ? "L1FACTOR" : "LFACTOR", numbered ? "liquid 1" : "liquid");
    add(mb.lf2, "L2FACTOR", kind->set.freeWater ? "free water" : "liquid 2");
    return phases;
}

// A flash by its path and by what it computes, from the model that holds
// it: a holdup's contents, a side's outlet or its inlet (the side's
// property models of the inlet end in "_IN"): "HOTOUTVOL(1).PFLASH2(1),
// the hot outlet holdup's contents", "PFLASH2(1), the holdup's contents".
std::string FlashName(const std::vector<Node>& nodes, const std::string& path) {
    const size_t dot = path.rfind('.');
    const std::string owner = dot == std::string::npos ? "" : path.substr(0, dot);
    const std::string member = path.substr(dot == std::string::npos ? 0 : dot + 1);
    const std::string label = path.empty() ? "(model)" : path;
    const auto holder = std::find_if(nodes.begin(), nodes.end(), [&](const Node& n) { return n.path == owner; });
    if (path.empty() || holder == nodes.end()) return label;
    const std::string type = TypeName(holder->model);
    const bool holdup = type == "QV_KORVELDYNVOL";
    if (!holdup && type != "QV_KORVELSIDE") return label;
    // Which one of the exchanger's: its member's name ("HOTOUTVOL(1)",
    // "COLDSIDE"); none for a holdup or side on its own.
    const std::string name = owner.substr(owner.rfind('.') == std::string::npos ? 0 : owner.rfind('.') + 1);
    std::string which = name.rfind("HOT", 0) == 0 ? "hot " : name.rfind("COLD", 0) == 0 ? "cold " : "";
    if (holdup && name.find("INVOL") != std::string::npos) which += "inlet ";
    if (holdup && name.find("OUTVOL") != std::string::npos) which += "outlet ";
    const bool inlet = member.find("_IN(") != std::string::npos;
    return label + ", the " + which + (holdup ? "holdup's contents" : inlet ? "side's inlet" : "side's outlet");
}

std::string PhaseChange(const FlashPhase& phase, bool appears) {
    return "the " + phase.name + (appears ? " appears" : " vanishes");
}

}  // namespace

PhaseWatch WatchPhases(const SystemPattern& system) {
    struct Flash {
        std::string name;
        std::vector<FlashPhase> phases;
    };
    auto flashes = std::make_shared<std::vector<Flash>>();
    auto columnOf = [&](const QV_VarParam* v) {
        const auto it = system.column.find(v);
        return it == system.column.end() ? -1 : it->second;
    };
    for (const Node& n : system.nodes)
        if (std::vector<FlashPhase> phases = FlashPhases(n.model, columnOf); !phases.empty())
            flashes->push_back({FlashName(system.nodes, n.path), std::move(phases)});
    PhaseWatch watch;
    // A phase is present where its fraction exceeds the factor that takes up
    // its slack (at a solution one of the two is zero, or both as small as
    // the flash's smoothing leaves them) and is more than rounding: a step
    // may leave a fraction of 1e-21 where there is no phase.
    watch.read = [flashes] {
        std::vector<unsigned> marks;
        for (const Flash& f : *flashes) {
            unsigned mark = 0;
            for (size_t i = 0; i < f.phases.size(); ++i) {
                const double fraction = f.phases[i].fraction->NumericValue();
                if (fraction > f.phases[i].factor->NumericValue() && fraction > 1e-12) mark |= 1u << i;
            }
            marks.push_back(mark);
        }
        return marks;
    };
    watch.changes = [flashes](const std::vector<unsigned>& before, const std::vector<unsigned>& after) {
        std::vector<std::string> out;
        for (size_t k = 0; k < flashes->size() && k < before.size() && k < after.size(); ++k) {
            if (before[k] == after[k]) continue;
            const Flash& f = (*flashes)[k];
            std::string line = f.name + ": ";
            const char* comma = "";
            for (size_t i = 0; i < f.phases.size(); ++i)
                if (((before[k] ^ after[k]) >> i) & 1u) {
                    line += comma + PhaseChange(f.phases[i], (after[k] >> i) & 1u);
                    comma = ", ";
                }
            out.push_back(line);
        }
        return out;
    };
    return watch;
}

std::vector<std::string> ChangePhases(StartPass& pass, const SteppedValue& stepped) {
    std::vector<std::string> said;
    const std::vector<Node>& nodes = pass.System().System().nodes;
    for (const Node& n : nodes) {
        const std::vector<FlashPhase> phases =
            FlashPhases(n.model, [&](const QV_VarParam* v) { return pass.ColumnOf(v); });
        if (phases.empty()) continue;
        // The phase state the step points to: a phase present whose
        // fraction it takes below zero leaves, its factor what the step
        // gives it or the fraction's shortfall; an absent one whose factor
        // it takes below zero appears, with a small fraction. The others
        // share what remains as they shared it.
        enum class Change { None, Leaves, Appears };
        std::vector<Change> change;
        std::vector<double> appear;
        double appearing = 0, kept = 0;
        std::vector<std::string> changes;
        for (const FlashPhase& ph : phases) {
            const double f = ph.fraction->NumericValue(), g = ph.factor->NumericValue();
            const double f1 = stepped(ph.fraction), g1 = stepped(ph.factor);
            change.push_back(Change::None);
            appear.push_back(0);
            if (f > 0 && f1 < 0 && !(g1 < 0)) {
                change.back() = Change::Leaves;
                pass.Take(ph.factor, std::max(g1, -f1));
                changes.push_back(PhaseChange(ph, false));
            } else if (g > 0 && g1 < 0 && !(f1 < 0)) {
                change.back() = Change::Appears;
                appear.back() = std::min(0.1, std::max(1e-3, f1));
                appearing += appear.back();
                pass.Take(ph.factor, 0.0);
                changes.push_back(PhaseChange(ph, true));
            } else {
                kept += f;
            }
        }
        if (changes.empty()) continue;
        for (size_t i = 0; i < phases.size(); ++i) {
            const double f = phases[i].fraction->NumericValue();
            pass.Take(phases[i].fraction, change[i] == Change::Leaves    ? 0.0
                                          : change[i] == Change::Appears ? appear[i]
                                          : kept > 0                     ? f * (1 - appearing) / kept
                                                                         : f);
        }
        std::string line = FlashName(nodes, n.path) + ": ";
        for (size_t i = 0; i < changes.size(); ++i) line += (i ? ", " : "") + changes[i];
        said.push_back(line);
    }
    return said;
}

bool RestartUnstable(StartPass& pass) {
    bool any = false;
    for (const Unstable& u : UnstableModels(pass.Root(), pass.System().System())) {
        if (!SolvePropertyModel(u.pm, u.t, u.p, u.z).converged) continue;
        any = true;
        TakeSolved(pass, u.pm);
    }
    return any;
}

}  // namespace kvhost
