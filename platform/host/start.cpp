// The generic steps of a start: links and substitution sweeps.
#include "kvhost/evaluate.h"
#include "kvhost/start.h"

#include <algorithm>
#include <cmath>

namespace kvhost {

// Gives a ResidualSystem's columns start values and marks each as known once set. Take writes a
// clamped value into a column's variable. Propagate copies values across link rows until a pass
// changes nothing. Sweep runs rounds of calls, call outputs, single-unknown explicit rows and
// links, and stops after a round that changes nothing.
StartPass::StartPass(ResidualSystem& sys) : m_sys(sys), m_known(sys.Columns(), 0) {}

bool StartPass::Known(const QV_VarParam* v) const {
    const int c = ColumnOf(v);
    // A negative column, one outside the system, counts as known.
    return c < 0 || m_known[static_cast<size_t>(c)];
}

bool StartPass::Take(QV_VarParam* to, double value, const QV_VarParam* from) {
    const int c = to ? ColumnOf(to) : -1;
    if (c < 0 || m_known[static_cast<size_t>(c)] || (from && !Known(from)) || !std::isfinite(value)) return false;
    // Derivatives are never set here, either as target or as source.
    if (dynamic_cast<const QV_Derivative*>(to) || (from && dynamic_cast<const QV_Derivative*>(from))) return false;
    const size_t col = static_cast<size_t>(c);
    // Clamped to the column's bounds: with bounds 0 and 10, a value of 12 becomes 10.
    value = std::min(std::max(value, m_sys.Lower(col)), m_sys.Upper(col));
    m_sys.System().cols[col].var->SetCurrentValue(value);
    m_known[col] = 1;
    return true;
}

bool StartPass::Propagate() {
    bool any = false;
    for (bool moved = true; moved;) {
        moved = false;
        for (size_t r : m_sys.LinkRows()) {
            const auto [a, b] = LinkOperands(m_sys.System().Equation(r).tokens);
            // The `|| moved` comes last so both Takes still run after an earlier row moved; if a
            // is taken, b is left to a later pass.
            moved = Take(a, b->NumericValue(), b) || Take(b, a->NumericValue(), a) || moved;
        }
        any = any || moved;
    }
    return any;
}

void StartPass::Sweep(int sweeps) {
    const SystemPattern& sys = m_sys.System();
    auto known = [&](int c) { return c < 0 || m_known[static_cast<size_t>(c)]; };
    for (int sweep = 0; sweep < sweeps; ++sweep) {
        bool moved = false;
        m_sys.ApplyCalls();
        // An output is known once every input of its row is.
        for (const ResidualSystem::CallRow& c : m_sys.CallRows()) {
            if (known(c.output)) continue;
            // A call row with no inputs has its output marked known at once.
            if (std::all_of(c.inputs.begin(), c.inputs.end(), known)) {
                m_known[static_cast<size_t>(c.output)] = 1;
                moved = true;
            }
        }
        // An explicit row with one unknown left that is not known.
        for (size_t r = 0; r < sys.rows.size(); ++r) {
            if (sys.rows[r].procedure) continue;
            int last = -1;
            bool one = true;
            for (int c : sys.rows[r].cols)
                if (!m_known[static_cast<size_t>(c)]) {
                    if (last >= 0) {
                        one = false;
                        break;
                    }
                    last = c;
                }
            // Rows with no unknown left, or with two or more, are skipped.
            if (!one || last < 0) continue;
            QV_VarParam* var = sys.cols[static_cast<size_t>(last)].var;
            if (dynamic_cast<const QV_Derivative*>(var)) continue;
            if (m_sys.SolveRowFor(r, static_cast<size_t>(last))) {
                m_known[static_cast<size_t>(last)] = 1;
                moved = true;
            }
        }
        moved = Propagate() || moved;
        if (!moved) break;
    }
    // Calls are applied once more so their outputs match the values of the last round.
    m_sys.ApplyCalls();
}

std::pair<std::string, std::string> SplitMemberPath(const std::string& name) {
    size_t dot = std::string::npos;
    int depth = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const char ch = name[i];
        depth += ch == '(' ? 1 : ch == ')' ? -1 : 0;
        // Only dots outside parentheses count, and the last one wins: "a(b.c).d" splits into
        // "a(b.c)." and "d".
        if (ch == '.' && depth == 0) dot = i;
    }
    if (dot == std::string::npos) return {"", name};
    return {name.substr(0, dot + 1), name.substr(dot + 1)};
}

}  // namespace kvhost
