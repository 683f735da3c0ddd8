// A start for the Newton iteration: values that the system's own structure
// and the model's hook give before the first step. A value counts as known
// when it is not an unknown (fixed, a parameter) or the pass set it; the
// pass never overwrites what it set.
//
// The generic steps are the links (single equations "a - b" copy a known
// value to the other side) and substitution sweeps (procedure outputs from
// their routines once their inputs are known, an equation with one unknown
// left solved for it). What a model needs beyond that to start well (an
// outlet at its inlet's state, a flash split at its state) belongs to the
// model's hook (hooks.h), which sets values through this pass.
#pragma once
#include "kvhost/residuals.h"

#include <string>
#include <vector>

namespace kvhost {

class StartPass {
public:
    explicit StartPass(ResidualSystem& sys);

    ResidualSystem& System() { return m_sys; }
    QV_ModelType* Root() const { return m_sys.Root(); }
    // The unknown an operand is, -1 for a constant.
    int ColumnOf(const QV_VarParam* v) const { return m_sys.ColumnOf(v); }
    // Whether a value is known: a constant of the system, or set by the pass.
    bool Known(const QV_VarParam* v) const;
    // Sets an unknown that is not known yet to a value clipped into its
    // bounds, and marks it known; with `from`, only when that is known. A
    // time derivative is never set. False when nothing was set.
    bool Take(QV_VarParam* to, double value, const QV_VarParam* from = nullptr);
    // Values copied along the links until nothing moves; true when any was.
    bool Propagate();
    // Substitution sweeps until nothing moves (at most `sweeps`); then every
    // procedure call once more with its outputs set from its routine.
    void Sweep(int sweeps = 50);

private:
    ResidualSystem& m_sys;
    std::vector<char> m_known;  // per column
};

// "HOTSIDE.PLIQ(1).T" -> {"HOTSIDE.PLIQ(1).", "T"}: the path of the owner
// (with its dot) and the last member.
std::pair<std::string, std::string> SplitMemberPath(const std::string& name);

}  // namespace kvhost
