// The phases the property models of the exchanger hold: what a converged
// state breaks or leaves undetermined (two liquids of one composition, a
// state that is not the stable one, and the restart from the stable one),
// and, over an integration, each flash's phases as they vanish and appear
// (read after each point, and the phase state a Newton step points to).
#include "property_kinds.h"

#include "kvhost/exchanger.h"

#include "kvhost/evaluate.h"
#include "kvhost/names.h"
#include "kvhost/newton.h"
#include "kvhost/setup.h"
#include "kvhost/start.h"
#include "kvhost/structure.h"
#include "kvhost/walk.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace kvhost {

namespace {

QV_REALVARIABLE* Var(QV_ModelType* m, const std::string& path) {
    return dynamic_cast<QV_REALVARIABLE*>(FindByPath(m, path));
}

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
