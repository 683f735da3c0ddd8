// A side's pressure drop beyond what its inlet's pressure allows, and the
// values the model's own equations give from what is fixed, which the
// exchanger's other limits (exchanger_limits.cpp) read too: the pressure
// each side reaches, the stream each side takes in at a point of an
// integration.
#include "exchanger_drops.h"

#include "kvhost/evaluate.h"
#include "kvhost/names.h"
#include "kvhost/newton.h"
#include "kvhost/residuals.h"
#include "kvhost/start.h"
#include "kvhost/structure.h"
#include "kvhost/walk.h"

#include <cmath>
#include <map>

namespace kvhost {

namespace {

QV_REALVARIABLE* Var(QV_ModelType* root, const std::string& path) {
    return dynamic_cast<QV_REALVARIABLE*>(FindByPath(root, path));
}

bool Fixed(const QV_REALVARIABLE* v) { return v && v->SpecKind() == QV_SPEC_FIXED; }

std::string Bar(double p) { return NumberText(p) + " bar"; }

}  // namespace

std::optional<std::vector<double>> DeterminedValues(QV_ModelType* root, const std::vector<std::string>& paths,
                                                    const Held* held) {
    ResidualSystem sys(root, held);
    std::vector<int> wanted;
    std::vector<double> out;
    for (const std::string& path : paths) {
        QV_REALVARIABLE* v = Var(root, path);
        if (!v) return std::nullopt;
        wanted.push_back(sys.ColumnOf(v));
        out.push_back(v->NumericValue());
    }
    // The rows solved: all, or at a point those that read no derivative.
    std::vector<int> rows;
    Incidence incidence(sys.Columns());
    for (size_t r = 0; r < sys.Rows(); ++r)
        if (!held || DerivativesRead(sys.System(), r).empty()) {
            rows.push_back(static_cast<int>(r));
            incidence.AddRow(sys.System().rows[r].cols);
        }
    Decomposition d = Decompose(incidence, true);
    if (!d.NonSingular()) return std::nullopt;
    for (Decomposition::Block& b : d.blocks)
        for (int& r : b.rows) r = rows[static_cast<size_t>(r)];
    std::vector<int> blockOf(sys.Columns(), -1);
    for (size_t b = 0; b < d.blocks.size(); ++b)
        for (int c : d.blocks[b].cols) blockOf[static_cast<size_t>(c)] = static_cast<int>(b);
    // The blocks the wanted columns read, through every row of each.
    std::vector<char> needed(d.blocks.size(), 0);
    std::vector<int> open;
    for (int c : wanted)
        if (c >= 0) open.push_back(blockOf[static_cast<size_t>(c)]);
    while (!open.empty()) {
        const int b = open.back();
        open.pop_back();
        if (b < 0 || needed[static_cast<size_t>(b)]) continue;
        needed[static_cast<size_t>(b)] = 1;
        for (int r : d.blocks[static_cast<size_t>(b)].rows)
            for (int c : sys.System().rows[static_cast<size_t>(r)].cols) open.push_back(blockOf[static_cast<size_t>(c)]);
    }
    StartPass pass(sys);
    pass.Propagate();
    StartExchanger(pass);
    pass.Propagate();
    pass.Sweep();
    NewtonOptions o;
    o.maxIterations = 50;
    for (size_t b = 0; b < d.blocks.size(); ++b)
        if (needed[b] && !SolveBlock(sys, d.blocks[b].rows, d.blocks[b].cols, o).converged) return std::nullopt;
    for (size_t i = 0; i < paths.size(); ++i)
        if (wanted[i] >= 0) out[i] = sys.System().cols[static_cast<size_t>(wanted[i])].var->NumericValue();
    return out;
}

namespace {

// A side's pressure drop that its inlet's pressure cannot give. The model
// ramps the drop it applies (PDROP) down from the drop given or calculated
// as the outlet pressure falls below twice the least it admits (P_MIN):
// the procedure call that gives PDROP from that drop, the outlet pressure
// and the floor. A drop of more than the inlet pressure less twice P_MIN
// so holds the outlet between P_MIN and twice it, where the equations
// close but no stream leaves, just as a mean temperature difference held
// at its floor exchanges nothing.
//
// Each side's ramp: the drop it is given or calculates, the floor, the
// drop applied, the outlet's pressure and the inlet's. The side's members
// by their paths; the drop and the drop applied also by the names a user
// sets and reads them by: the exchanger's own member a side's member is
// linked to (PDROPR_HOT for HOTSIDE.PDROPR), else the side's.
struct Ramp {
    bool hot;
    QV_VarParam *drop, *floor, *applied, *outlet, *inlet;
    std::string dropPath, appliedPath, outletPath, inletPath, dropName, appliedName;
    const QV_REALVARIABLE* given;  // the drop as a user names it: fixed where it is given
};

std::vector<Ramp> Ramps(QV_ModelType* root) {
    std::vector<Ramp> ramps;
    for (const Node& n : Walk(root)) {
        const bool hot = n.path == "HOTSIDE";
        if (!hot && n.path != "COLDSIDE") continue;
        auto* applied = dynamic_cast<QV_VarParam*>(FindByPath(n.model, "PDROP"));
        auto* outlet = dynamic_cast<QV_VarParam*>(FindByPath(n.model, "P"));
        auto* inlet = dynamic_cast<QV_VarParam*>(FindByPath(n.model, "IN_F_P"));
        if (!applied || !outlet || !inlet) continue;
        for (const QV_RecProcCall& call : n.model->ProcRecord().Calls()) {
            QV_ProcedureType* p = call.procedure;
            if (p && p->OutputCount() == 1 && p->OutputVar(0) == applied && p->VariableInputCount() == 3 &&
                p->Element(1) == outlet && p->Element(0) && p->Element(2)) {
                Ramp r{};
                r.hot = hot;
                r.drop = p->Element(0);
                r.floor = p->Element(2);
                r.applied = applied;
                r.outlet = outlet;
                r.inlet = inlet;
                ramps.push_back(r);
            }
        }
    }
    if (ramps.empty()) return ramps;
    const std::map<const QV_VarParam*, std::string> names = OperandNames(root);
    auto nameOf = [&](const QV_VarParam* v) {
        const auto it = names.find(v);
        return it == names.end() ? std::string(v->Name()) : it->second;
    };
    auto linkedAbove = [&](const QV_VarParam* v) {
        for (const QV_RecEquation& eq : root->Record().equations) {
            const auto [a, b] = LinkOperands(eq.tokens);
            const QV_VarParam* other = a == v ? b : b == v ? a : nullptr;
            if (other && nameOf(other).find('.') == std::string::npos) return other;
        }
        return v;
    };
    for (Ramp& r : ramps) {
        r.dropPath = nameOf(r.drop);
        r.appliedPath = nameOf(r.applied);
        r.outletPath = nameOf(r.outlet);
        r.inletPath = nameOf(r.inlet);
        const QV_VarParam* drop = linkedAbove(r.drop);
        r.dropName = nameOf(drop);
        r.appliedName = nameOf(linkedAbove(r.applied));
        r.given = dynamic_cast<const QV_REALVARIABLE*>(drop);
    }
    return ramps;
}

// The most a side's drop may be: its inlet's pressure less twice the floor.
double MostDrop(const Ramp& r, double inlet) { return inlet - 2 * r.floor->NumericValue(); }

// The line of a drop beyond the most, naming the drop, the drop applied
// and the inlet's pressure; `held` is the drop applied and the outlet's
// pressure, where they are known.
std::string DropLine(const Ramp& r, double drop, double inlet, const std::optional<std::pair<double, double>>& held) {
    const std::string line = std::string("the ") + (r.hot ? "hot" : "cold") + " side's pressure drop " + r.dropName +
                             " = " + Bar(drop) + " (" + (Fixed(r.given) ? "given" : "calculated") +
                             ") is beyond what its inlet's " + Bar(inlet) + " allows: at most " +
                             LimitText(MostDrop(r, inlet), -HUGE_VAL) + " bar, which leaves the outlet at twice " +
                             r.floor->Name() + " (" + Bar(2 * r.floor->NumericValue()) + ")";
    if (!held) return line + "; the model's ramp holds the outlet below that, which is no operating point";
    return line + "; the model's ramp applies " + r.appliedName + " = " + Bar(held->first) +
           " in its place and holds the outlet at " + Bar(held->second) + ", which is no operating point";
}

// One line a side whose drop is beyond the most, from the values the
// model's own equations give them from what is fixed, in one solve of the
// blocks they read: each drop and inlet pressure, then the drop applied
// and the outlet's pressure of those beyond. The values stay where the
// solves took them.
std::vector<std::string> DropsBeyondTheInlets(QV_ModelType* root) {
    std::vector<std::string> out;
    const std::vector<Ramp> ramps = Ramps(root);
    if (ramps.empty()) return out;
    auto determined = [&](std::string Ramp::*first, std::string Ramp::*second) {
        std::vector<std::string> paths;
        for (const Ramp& r : ramps) {
            paths.push_back(r.*first);
            paths.push_back(r.*second);
        }
        return DeterminedValues(root, paths);
    };
    const std::optional<std::vector<double>> given = determined(&Ramp::dropPath, &Ramp::inletPath);
    if (!given) return out;
    std::vector<size_t> beyond;
    for (size_t i = 0; i < ramps.size(); ++i)
        if ((*given)[2 * i] > MostDrop(ramps[i], (*given)[2 * i + 1])) beyond.push_back(i);
    if (beyond.empty()) return out;
    const std::optional<std::vector<double>> held = determined(&Ramp::appliedPath, &Ramp::outletPath);
    for (size_t i : beyond)
        out.push_back(DropLine(ramps[i], (*given)[2 * i], (*given)[2 * i + 1],
                               held ? std::optional(std::pair((*held)[2 * i], (*held)[2 * i + 1])) : std::nullopt));
    return out;
}

}  // namespace

FindingsCheck DropsBeyondTheInletsCheck(QV_ModelType* root) {
    return [ramps = Ramps(root)] {
        std::vector<std::string> out;
        for (const Ramp& r : ramps) {
            const double drop = r.drop->NumericValue(), inlet = r.inlet->NumericValue();
            if (drop > MostDrop(r, inlet))
                out.push_back(DropLine(r, drop, inlet, std::pair(r.applied->NumericValue(), r.outlet->NumericValue())));
        }
        return out;
    };
}

// Those pressure drops alone, as ExchangerLimits names them first, every
// value put back after.
std::vector<std::string> ExchangerDropLimits(QV_ModelType* root) {
    if (!root) return {};
    const KeptValues values(root);
    return DropsBeyondTheInlets(root);
}

}  // namespace kvhost
