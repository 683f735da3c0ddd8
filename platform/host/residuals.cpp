// Residuals and the exact Jacobian of a tree's equation system: each
// explicit row's streams parsed once and evaluated in forward mode, each
// procedure call driven as the platform's solver drives it, the Jacobian's
// sparsity fixed to the system's incidence so that a sparse LU can analyse
// it once.
#include "kvhost/evaluate.h"
#include "kvhost/names.h"
#include "kvhost/procedure_calls.h"
#include "kvhost/residuals.h"
#include "kvhost/walk.h"

#include <Eigen/SparseCore>
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace kvhost {

namespace {

using Matrix = Eigen::SparseMatrix<double>;

// A bound of a variable, or +-infinity where it has none.
double Bound(const QV_Attribute& a, double none) {
    // An attribute with no value, or with an infinite or NaN value, gives `none`, so that `lower`
    // and `upper` only ever hold finite numbers or the matching infinity.
    if (!a.Slot().HasValue()) return none;
    const double b = a.Slot().Value().Real();
    return std::isfinite(b) ? b : none;
}

}  // namespace

// Everything here is built once by the constructor. `Evaluate` then writes straight into `jac`'s
// value array through the positions in `entry`, so the matrix's structure never changes after
// construction.
struct ResidualSystem::Impl {
    // One explicit row: each of its equations is compiled as an alternative whose operands are
    // numbered by their place in the row's sorted columns.
    struct Explicit {
        size_t row = 0;
        std::vector<Expression> alternatives;
        std::vector<int> number;  // each alternative's number (1 or 2; 0 outside a conditional)
        bool conditional = false;
        Expression condition;
    };
    // One procedure call of a node, with each output equation's row and, in token order, the
    // columns of that equation's variables.
    struct Call {
        size_t node = 0, index = 0;
        std::vector<size_t> rows;             // the row of each output (SIZE_MAX: none)
        std::vector<std::vector<int>> terms;  // per output: the column of each registered term (-1: constant)
    };

    QV_ModelType* root = nullptr;
    SystemPattern sys;
    // Keyed by the first equation position of each row; the call pass looks up output equations
    // here.
    std::vector<std::unordered_map<size_t, size_t>> rowOf;  // per node: equation position -> row
    std::vector<Explicit> explicitRows;
    std::vector<long long> explicitOf;  // per row: its index in explicitRows, -1 for a procedure row
    std::vector<Call> calls;
    std::vector<CallRow> callRows;
    Matrix jac;
    std::vector<std::vector<Eigen::Index>> entry;  // per row, per column of the row: its place in jac
    std::vector<double> lower, upper;
    std::vector<double> magnitude;  // per row: the rounding magnitude at the last Jacobian evaluation
    std::vector<double> grad;       // scratch: one explicit row's derivatives
    ProcedureEvaluation call;       // scratch: one procedure call's evaluation
    std::vector<size_t> links;
    TimeTerms time;

    // -1 for a variable that is not an unknown of the system, such as a held one.
    int ColumnOf(const QV_VarParam* v) const {
        auto it = sys.column.find(v);
        return it == sys.column.end() ? -1 : it->second;
    }
    // `row.cols` is sorted ascending, which `lower_bound` relies on. For example, with cols
    // {3,7,12}, column 7 gives slot 1 and column 5 gives -1. The slot is the derivative index an
    // alternative writes.
    int Slot(const SystemRow& row, const QV_VarParam* v) const {
        const int c = ColumnOf(v);
        if (c < 0) return -1;
        const auto it = std::lower_bound(row.cols.begin(), row.cols.end(), c);
        return it != row.cols.end() && *it == c ? static_cast<int>(it - row.cols.begin()) : -1;
    }
    // The alternative in force: the first while the condition holds (or
    // cannot be evaluated), else the second, as the platform decides.
    const Expression* Active(const Explicit& e) const {
        if (!e.conditional) return &e.alternatives.front();
        // Starting at 1 means a condition that fails to evaluate counts as true.
        double c = 1;
        const bool ok = e.condition.Evaluate(c, nullptr);
        const int active = (!ok || c != 0) ? 1 : 2;
        // The choice goes by the alternative's number, not by its position in the vector.
        for (size_t i = 0; i < e.alternatives.size(); ++i)
            if (e.number[i] == active) return &e.alternatives[i];
        // Reached when no alternative carries the chosen number, for example a conditional whose
        // row holds only alternative 1 while its condition is false.
        return nullptr;
    }
};

ResidualSystem::ResidualSystem(QV_ModelType* root, const std::unordered_set<const QV_VarParam*>* held)
    : m(std::make_unique<Impl>()) {
    Impl& s = *m;
    s.root = root;
    // The system is built for the steady view; variables in `held` are passed to `BuildSystem`.
    s.sys = BuildSystem(root, TimeView::Steady, held);
    const SystemPattern& sys = s.sys;
    const size_t nr = sys.rows.size();
    s.rowOf.resize(sys.nodes.size());
    s.explicitOf.assign(nr, -1);
    for (size_t r = 0; r < nr; ++r) {
        const SystemRow& row = sys.rows[r];
        // This runs for procedure rows too, so that the call pass below can find every output's
        // row.
        s.rowOf[row.node][row.equations.front()] = r;
        if (row.procedure) continue;
        Impl::Explicit e;
        e.row = r;
        const QV_Record& rec = sys.nodes[row.node].model->Record();
        for (size_t pos : row.equations) {
            const QV_RecEquation& eq = rec.equations[pos];
            // Each operand resolves through `Slot` to its place in this row. The row's column
            // count is given as the length of the derivative vector.
            e.alternatives.emplace_back(
                eq.tokens, [&](const QV_VarParam* v) { return s.Slot(row, v); }, static_cast<int>(row.cols.size()));
            e.number.push_back(eq.alternative);
            // Only the first conditional index in range becomes the row's condition; indices that
            // are negative or past the table are ignored.
            if (eq.conditional >= 0 && static_cast<size_t>(eq.conditional) < rec.conditionals.size() &&
                !e.conditional) {
                e.condition = Expression(rec.conditionals[static_cast<size_t>(eq.conditional)].condition, nullptr, 0);
                e.conditional = true;
            }
        }
        s.explicitOf[r] = static_cast<long long>(s.explicitRows.size());
        s.explicitRows.push_back(std::move(e));
        // Single-equation rows whose tokens `LinkOperands` recognises are listed as link rows.
        if (row.equations.size() == 1 && LinkOperands(rec.equations[row.equations.front()].tokens).first)
            s.links.push_back(r);
    }
    // This pass needs `rowOf` filled for every node, so it must follow the row loop.
    for (size_t ni = 0; ni < sys.nodes.size(); ++ni) {
        const QV_ProcRecord& procs = sys.nodes[ni].model->ProcRecord();
        const QV_Record& rec = sys.nodes[ni].model->Record();
        for (size_t c = 0; c < procs.Calls().size(); ++c) {
            const QV_RecProcCall& call = procs.Calls()[c];
            if (!call.procedure) continue;
            Impl::Call pc;
            pc.node = ni;
            pc.index = c;
            for (int pos : call.equations) {
                auto it = s.rowOf[ni].find(static_cast<size_t>(pos));
                // An output equation whose position starts no row maps to SIZE_MAX. It still takes
                // its place in `terms`, so that offsets into the call's derivatives stay aligned.
                pc.rows.push_back(it == s.rowOf[ni].end() ? SIZE_MAX : it->second);
                std::vector<int> terms;
                for (const QV_Token& t : rec.equations[static_cast<size_t>(pos)].tokens)
                    if (t.kind == QV_Token::Var) terms.push_back(s.ColumnOf(t.var));
                if (pc.rows.back() != SIZE_MAX && !terms.empty())
                    s.callRows.push_back({pc.rows.back(), terms[0], std::vector<int>(terms.begin() + 1, terms.end())});
                pc.terms.push_back(std::move(terms));
            }
            s.calls.push_back(std::move(pc));
        }
    }
    // The Jacobian's pattern: every incidence entry, kept even where its
    // value is zero, so that the LU's analysis holds throughout.
    std::vector<Eigen::Triplet<double>> entries;
    entries.reserve(sys.nonZeros);
    for (size_t r = 0; r < nr; ++r)
        for (int c : sys.rows[r].cols) entries.emplace_back(static_cast<int>(r), c, 0.0);
    s.jac.resize(static_cast<Eigen::Index>(nr), static_cast<Eigen::Index>(sys.cols.size()));
    s.jac.setFromTriplets(entries.begin(), entries.end());
    // After compression, `valuePtr` and `outerIndexPtr` describe one contiguous array, so the
    // indices stored in `entry` stay valid.
    s.jac.makeCompressed();
    s.entry.resize(nr);
    for (size_t r = 0; r < nr; ++r) s.entry[r].assign(sys.rows[r].cols.size(), -1);
    // The matrix is column-major, so `c` is a column. Each stored index `k` is filed under its
    // row, at the column's place in that row. For example, row 2 with cols {0,5}: the entry in
    // column 5 sets `entry[2][1] = k`.
    for (Eigen::Index c = 0; c < s.jac.outerSize(); ++c)
        for (Eigen::Index k = s.jac.outerIndexPtr()[c]; k < s.jac.outerIndexPtr()[c + 1]; ++k) {
            const size_t r = static_cast<size_t>(s.jac.innerIndexPtr()[k]);
            const std::vector<int>& cols = sys.rows[r].cols;
            const auto at = std::lower_bound(cols.begin(), cols.end(), static_cast<int>(c)) - cols.begin();
            s.entry[r][static_cast<size_t>(at)] = k;
        }
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (const SystemColumn& col : sys.cols) {
        // Only real variables carry bounds; any other column is unbounded on both sides.
        auto* v = dynamic_cast<QV_REALVARIABLE*>(col.var);
        s.lower.push_back(v ? Bound(v->LowerAttribute(), -inf) : -inf);
        s.upper.push_back(v ? Bound(v->UpperAttribute(), inf) : inf);
    }
}

ResidualSystem::~ResidualSystem() = default;

QV_ModelType* ResidualSystem::Root() const { return m->root; }
const SystemPattern& ResidualSystem::System() const { return m->sys; }
size_t ResidualSystem::Rows() const { return m->sys.rows.size(); }
size_t ResidualSystem::Columns() const { return m->sys.cols.size(); }
int ResidualSystem::ColumnOf(const QV_VarParam* v) const { return m->ColumnOf(v); }
double ResidualSystem::Lower(size_t col) const { return m->lower[col]; }
double ResidualSystem::Upper(size_t col) const { return m->upper[col]; }
// The stored terms are passed to every explicit row's evaluation and to `SolveRowFor`.
void ResidualSystem::SetTime(const TimeTerms& time) { m->time = time; }
const TimeTerms& ResidualSystem::Time() const { return m->time; }
const std::vector<size_t>& ResidualSystem::LinkRows() const { return m->links; }
const std::vector<ResidualSystem::CallRow>& ResidualSystem::CallRows() const { return m->callRows; }

std::vector<double> ResidualSystem::Values() const {
    std::vector<double> x;
    Values(x);
    return x;
}

void ResidualSystem::Values(std::vector<double>& x) const {
    x.resize(Columns());
    // The order of `x` is the column order of the system, the same order `SetValues`, `Clip` and
    // the Jacobian's columns use.
    for (size_t i = 0; i < x.size(); ++i) x[i] = m->sys.cols[i].var->NumericValue();
}

void ResidualSystem::SetValues(const std::vector<double>& x) {
    for (size_t i = 0; i < x.size(); ++i) m->sys.cols[i].var->SetCurrentValue(x[i]);
}

void ResidualSystem::Clip(std::vector<double>& x) const {
    // For example, with bounds 0 and 1, -0.2 becomes 0 and 1.3 becomes 1; an infinite bound leaves
    // that side open.
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::min(std::max(x[i], m->lower[i]), m->upper[i]);
}

bool ResidualSystem::Evaluate(std::vector<double>& r, bool jacobian, std::string& error,
                              const std::vector<char>* rows) {
    Impl& s = *m;
    // Rows outside the mask keep a residual of 0.
    r.assign(Rows(), 0.0);
    double* values = s.jac.valuePtr();
    std::vector<double>& grad = s.grad;
    // `resize` keeps the magnitudes from earlier calls; only rows evaluated with the Jacobian are
    // overwritten.
    if (jacobian) s.magnitude.resize(Rows(), 0.0);
    ProcedureOptions po;
    po.jacobian = jacobian;
    // A mask shorter than the system treats the rows past its end as unwanted.
    auto wanted = [&](size_t row) { return !rows || (row < rows->size() && (*rows)[row]); };
    for (const Impl::Call& c : s.calls) {
        // A call runs only if at least one of its outputs with a row is wanted.
        if (rows && std::none_of(c.rows.begin(), c.rows.end(), [&](size_t row) { return row != SIZE_MAX && wanted(row); }))
            continue;
        ProcedureEvaluation& ev = s.call;
        EvaluateProcedureCall(s.sys.nodes[c.node], c.index, po, ev);
        if (!ev.ok()) {
            const std::string& path = s.sys.nodes[c.node].path;
            // The root's empty path is shown as "(model)".
            error = (path.empty() ? std::string("(model)") : path) + ": " + ev.label + ": " + ev.problem;
            return false;
        }
        // `ev.rows` holds the derivatives of all outputs back to back, in term order. For example,
        // outputs with 3 and 2 terms put the second output's derivatives at `ev.rows[3]` and
        // `ev.rows[4]`. The offset therefore advances for skipped outputs too.
        size_t offset = 0;
        for (size_t k = 0; k < c.rows.size(); ++k) {
            const std::vector<int>& terms = c.terms[k];
            if (c.rows[k] != SIZE_MAX && wanted(c.rows[k])) {
                const size_t row = c.rows[k];
                // If the call returned fewer residuals than it has outputs, the row keeps 0.
                if (k < ev.residuals.size()) r[row] = ev.residuals[k];
                if (jacobian) {
                    const std::vector<int>& cols = s.sys.rows[row].cols;
                    // The row is cleared first because terms accumulate with `+=`: a column named
                    // twice sums its two derivatives.
                    for (size_t j = 0; j < cols.size(); ++j) values[s.entry[row][j]] = 0.0;
                    for (size_t t = 0; t < terms.size() && offset + t < ev.rows.size(); ++t) {
                        // A constant term is skipped but still uses its slot in `ev.rows`.
                        if (terms[t] < 0) continue;
                        const auto at = std::lower_bound(cols.begin(), cols.end(), terms[t]) - cols.begin();
                        values[s.entry[row][static_cast<size_t>(at)]] += ev.rows[offset + t];
                    }
                    // The routine's arithmetic is its own: the row resolves
                    // as far as its operands do, each to its last place.
                    double mag = 0;
                    // The magnitude is the sum of |J| times |x|. For example, entries 2 and -3 at
                    // values 1.5 and 4 give 3 + 12 = 15.
                    for (size_t j = 0; j < cols.size(); ++j)
                        mag += std::fabs(values[s.entry[row][j]]) *
                               std::fabs(s.sys.cols[static_cast<size_t>(cols[j])].var->NumericValue());
                    s.magnitude[row] = mag;
                }
            }
            offset += terms.size();
        }
    }
    for (const Impl::Explicit& e : s.explicitRows) {
        if (!wanted(e.row)) continue;
        const SystemRow& row = s.sys.rows[e.row];
        // The condition is evaluated at the current values on every call, so the active
        // alternative can switch between evaluations.
        const Expression* active = s.Active(e);
        grad.assign(row.cols.size(), 0.0);
        if (!active) {
            // No alternative holds: the row is empty at this point.
            if (jacobian) {
                for (size_t j = 0; j < grad.size(); ++j) values[s.entry[e.row][j]] = 0.0;
                s.magnitude[e.row] = 0;
            }
            continue;
        }
        std::string why;
        // The alternative writes the residual straight into `r`, its derivatives into `grad` in
        // slot order, and its magnitude when a Jacobian is wanted.
        if (!active->Evaluate(r[e.row], jacobian ? grad.data() : nullptr, &why, &s.time,
                              jacobian ? &s.magnitude[e.row] : nullptr)) {
            error = s.sys.RowName(e.row) + ": " + why;
            return false;
        }
        if (jacobian)
            for (size_t j = 0; j < grad.size(); ++j) values[s.entry[e.row][j]] = grad[j];
    }
    // The check covers every row, including unwanted rows, which hold 0.
    for (size_t i = 0; i < r.size(); ++i)
        if (!std::isfinite(r[i])) {
            error = s.sys.RowName(i) + ": non-finite residual";
            return false;
        }
    return true;
}

const Eigen::SparseMatrix<double, 0, int>& ResidualSystem::Jacobian() const { return m->jac; }

const std::vector<double>& ResidualSystem::Magnitudes() const { return m->magnitude; }

// Entries are visited in column-major order, explicit zeros of the pattern included.
void ResidualSystem::ForEachEntry(const std::function<void(size_t, size_t, double)>& f) const {
    for (Eigen::Index c = 0; c < m->jac.outerSize(); ++c)
        for (Matrix::InnerIterator it(m->jac, c); it; ++it)
            f(static_cast<size_t>(it.row()), static_cast<size_t>(c), it.value());
}

// Newton's method on one column of one explicit row, with every other variable fixed. It returns
// false for a procedure row, a column outside the row, or a row with no active alternative.
bool ResidualSystem::SolveRowFor(size_t rowIndex, size_t col) {
    Impl& s = *m;
    if (rowIndex >= s.explicitOf.size() || s.explicitOf[rowIndex] < 0) return false;
    const Impl::Explicit& e = s.explicitRows[static_cast<size_t>(s.explicitOf[rowIndex])];
    const SystemRow& row = s.sys.rows[rowIndex];
    const auto at = std::lower_bound(row.cols.begin(), row.cols.end(), static_cast<int>(col));
    if (at == row.cols.end() || *at != static_cast<int>(col)) return false;
    const size_t slot = static_cast<size_t>(at - row.cols.begin());
    const Expression* active = s.Active(e);
    if (!active) return false;
    QV_VarParam* var = s.sys.cols[col].var;
    const double start = var->NumericValue();
    std::vector<double> grad(row.cols.size());
    // At most 30 steps are taken; a failed evaluation, a zero or non-finite derivative, or a step
    // that lands where it started ends the search early.
    for (int it = 0; it < 30; ++it) {
        double r = 0;
        if (!active->Evaluate(r, grad.data(), nullptr, &s.time)) break;
        const double d = grad[slot];
        const double x = var->NumericValue();
        // The tolerance is relative. For example, at x = 1000 the residual must be at most about
        // 1.0e-9; at x = 0 it must be at most 1e-12.
        if (std::fabs(r) <= 1e-12 * (1 + std::fabs(x))) return true;
        if (d == 0 || !std::isfinite(d)) break;
        double next = x - r / d;
        // The step is clipped to the column's bounds. If clipping pins it to the current value,
        // the test below stops the loop.
        next = std::min(std::max(next, s.lower[col]), s.upper[col]);
        if (next == x) break;
        var->SetCurrentValue(next);
    }
    // On failure the variable gets its starting value back, so a failed solve changes nothing.
    var->SetCurrentValue(start);
    return false;
}

void ResidualSystem::ApplyCalls() {
    ProcedureOptions po;
    po.jacobian = false;
    po.apply = true;
    for (const Impl::Call& c : m->calls) {
        // An output held as a constant of this system (a temperature that a
        // flash computes from the enthalpy, held by its caller) keeps its
        // value: the substitution sets unknowns only.
        std::vector<std::pair<QV_VarParam*, double>> held;
        const Node& n = m->sys.nodes[c.node];
        if (QV_ProcedureType* p = n.model->ProcRecord().Calls()[c.index].procedure)
            for (long long i = 0; i < p->OutputCount(); ++i) {
                QV_VarParam* out = p->OutputVar(static_cast<int>(i));
                if (out && ColumnOf(out) < 0) held.emplace_back(out, out->NumericValue());
            }
        EvaluateProcedureCall(n, c.index, po);
        for (const auto& [v, value] : held)
            if (v->NumericValue() != value) v->SetCurrentValue(value);
    }
}

// One entry for each real variable that `OperandNames` reaches under the root, with its value at
// construction.
KeptValues::KeptValues(QV_ModelType* root) : m_root(root) {
    for (const auto& [operand, name] : OperandNames(root)) {
        (void)name;
        if (auto* v = dynamic_cast<QV_REALVARIABLE*>(const_cast<QV_VarParam*>(operand)))
            m_values.emplace_back(v, v->NumericValue());
    }
}

KeptValues::KeptValues(QV_ModelType* root, const std::function<bool(const QV_REALVARIABLE&)>& keep)
    : KeptValues(root) {
    // Entries the predicate rejects are dropped, so `PutBack` never touches them.
    std::erase_if(m_values, [&](const auto& kept) { return !keep(*kept.first); });
}

bool GivenOrFixed(const QV_REALVARIABLE& v) {
    // A variable counts if the user gave its value or its spec is fixed.
    return v.ValueSlot().Origin() == QV_Origin::User || v.SpecKind() == QV_SPEC_FIXED;
}

KeptValues::~KeptValues() {
    // The values are set back before the residuals are evaluated there: an
    // evaluation that throws leaves them back all the same, and a
    // destructor lets no exception out (it may run during another's
    // unwinding).
    try {
        PutBack();
    } catch (...) {
    }
}

void KeptValues::PutBack() const {
    bool moved = false;
    for (const auto& [v, value] : m_values) {
        const double now = v->NumericValue();
        // NaN compares unequal to itself, so a NaN that stayed NaN is treated as unchanged.
        if (now == value || (std::isnan(now) && std::isnan(value))) continue;
        v->SetCurrentValue(value);
        moved = true;
    }
    // The system is built and evaluated only if some value changed.
    if (!moved) return;
    // A fresh system with no held set. Evaluating it without a Jacobian runs every procedure call
    // again at the restored values. Any error it reports is ignored.
    ResidualSystem sys(m_root);
    std::vector<double> r;
    std::string error;
    sys.Evaluate(r, false, error);
}

JacobianCheck CheckJacobian(ResidualSystem& sys, double tolerance) {
    JacobianCheck out;
    out.columns = sys.Columns();
    std::vector<double> r0, rp, rm;
    // The analytic Jacobian comes first; if that evaluation fails, the result carries only the
    // column count and the error.
    if (!sys.Evaluate(r0, true, out.error)) return out;
    std::vector<std::vector<std::pair<size_t, double>>> byColumn(sys.Columns());
    // Entries are grouped by column so that each perturbation is compared only with the entries
    // stored in its column. Derivatives outside the pattern are never checked.
    sys.ForEachEntry([&](size_t r, size_t c, double v) { byColumn[c].emplace_back(r, v); });
    const std::vector<double> x = sys.Values();
    for (size_t c = 0; c < x.size(); ++c) {
        // The step scales with the value. For example, x = 250 gives h = 2.5e-4, and x = 0.3 gives
        // h = 1e-6.
        const double h = 1e-6 * std::max(1.0, std::fabs(x[c]));
        std::vector<double> xp = x, xm = x;
        xp[c] += h;
        xm[c] -= h;
        std::string why;
        sys.SetValues(xp);
        bool ok = sys.Evaluate(rp, false, why);
        if (ok) {
            sys.SetValues(xm);
            ok = sys.Evaluate(rm, false, why);
        }
        // The values are restored before the failure test, so a skipped column also leaves the
        // point unchanged.
        sys.SetValues(x);
        if (!ok) {
            // No difference across a domain edge: said, not passed over.
            out.skipped.push_back(sys.ColumnName(c) + " (" + why + ")");
            continue;
        }
        for (const auto& [r, value] : byColumn[c]) {
            // A central difference: (r(x+h) - r(x-h)) / 2h.
            const double fd = (rp[r] - rm[r]) / (2 * h);
            // The tolerance is mixed absolute and relative. For example, with tolerance 1e-4 and
            // fd = 100, the analytic value may differ by up to 0.0101.
            if (std::fabs(value - fd) > tolerance * (1 + std::fabs(fd)))
                out.mismatches.push_back({sys.RowName(r), sys.ColumnName(c), value, fd});
        }
    }
    std::string ignored;
    sys.Evaluate(r0, false, ignored);  // leave the calls at the unperturbed point
    return out;
}

JacobianCheck CheckJacobian(QV_ModelType* root, double tolerance) {
    // The system is built with no held variables.
    ResidualSystem sys(root);
    return CheckJacobian(sys, tolerance);
}

}  // namespace kvhost
