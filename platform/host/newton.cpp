// Damped Newton with a backtracking line search on the residual norm, every
// step clipped to the unknowns' bounds, a sparse LU of the row-scaled
// Jacobian for the linear systems (sparse_lu.h); convergence only where the
// Jacobian factorises.
#include "kvhost/newton.h"

#include "kvhost/freedom.h"
#include "kvhost/names.h"
#include "kvhost/sparse_lu.h"
#include "kvhost/structure.h"

#include <Eigen/LU>
#include <Eigen/SparseCore>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>

namespace kvhost {

namespace {

using Clock = std::chrono::steady_clock;
using Matrix = Eigen::SparseMatrix<double>;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double MaxAbs(const std::vector<double>& v) {
    double m = 0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

// The 2-norm of a step, each entry relative to its unknown's magnitude (at
// least 1).
double ScaledNorm(const std::vector<double>& dx, const std::vector<double>& x) {
    double s = 0;
    for (size_t i = 0; i < dx.size(); ++i) {
        const double d = dx[i] / std::max(1.0, std::fabs(x[i]));
        s += d * d;
    }
    return std::sqrt(s);
}

double Norm2(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x * x;
    return std::sqrt(s);
}

// The `count` largest magnitudes of `values`, with their names.
std::vector<NamedValue> Largest(const std::vector<double>& values, size_t count,
                                const std::function<std::string(size_t)>& name) {
    std::vector<size_t> order(values.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    const size_t n = std::min(count, order.size());
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n), order.end(),
                      [&](size_t a, size_t b) { return std::fabs(values[a]) > std::fabs(values[b]); });
    std::vector<NamedValue> out;
    for (size_t i = 0; i < n; ++i) out.push_back({name(order[i]), values[order[i]]});
    return out;
}

std::string List(const std::vector<std::string>& v) {
    std::string s;
    for (size_t i = 0; i < v.size() && i < 8; ++i) s += (i ? ", " : "") + v[i];
    if (v.size() > 8) s += ", ... (" + std::to_string(v.size()) + " in all)";
    return s;
}

// The unknowns and equations whose Jacobian entries are all zero at the
// point, by name: what makes a matrix singular there.
std::string ZeroLines(const ResidualSystem& sys) {
    std::vector<char> rowUsed(sys.Rows(), 0), colUsed(sys.Columns(), 0);
    sys.ForEachEntry([&](size_t r, size_t c, double v) {
        if (v != 0) rowUsed[r] = colUsed[c] = 1;
    });
    std::vector<std::string> cols, rows;
    for (size_t c = 0; c < colUsed.size(); ++c)
        if (!colUsed[c]) cols.push_back(sys.ColumnName(c));
    for (size_t r = 0; r < rowUsed.size(); ++r)
        if (!rowUsed[r]) rows.push_back(sys.RowName(r));
    std::string out;
    if (!cols.empty()) out += "; unknowns no equation depends on here: " + List(cols);
    if (!rows.empty()) out += "; equations that depend on no unknown here: " + List(rows);
    return out;
}

// The unknowns along which a singular Jacobian (of the last evaluation)
// leaves the equations unchanged: a direction of its null space, by the
// dense LU of the row-equilibrated matrix, its entries of at least 1e-3 of
// its largest, by name. Empty for a system of more than 200 unknowns (a
// dense factorisation there costs more than a solve).
std::string NullDirection(const ResidualSystem& sys) {
    if (sys.Columns() == 0 || sys.Columns() > 200 || sys.Rows() != sys.Columns()) return "";
    Eigen::MatrixXd j = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(sys.Rows()),
                                              static_cast<Eigen::Index>(sys.Columns()));
    sys.ForEachEntry([&](size_t r, size_t c, double v) {
        j(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(c)) = v;
    });
    for (Eigen::Index r = 0; r < j.rows(); ++r)
        if (const double m = j.row(r).cwiseAbs().maxCoeff(); m > 0) j.row(r) /= m;
    Eigen::FullPivLU<Eigen::MatrixXd> lu(j);
    lu.setThreshold(1e-10);
    const Eigen::MatrixXd kernel = lu.kernel();
    if (kernel.cols() == 0 || kernel.norm() == 0) return "";
    const Eigen::VectorXd k = kernel.col(0);
    const double top = k.cwiseAbs().maxCoeff();
    std::vector<std::string> names;
    for (Eigen::Index c = 0; c < k.size(); ++c)
        if (std::fabs(k[c]) >= 1e-3 * top) names.push_back(sys.ColumnName(static_cast<size_t>(c)));
    return "; the equations leave these unknowns undetermined together (a direction of the Jacobian's null space): " +
           List(names);
}

}  // namespace

namespace {

// "; equations that over-determine ...: ...; unknowns ... under-determined:
// ... (the structural analysis ...)", or "" when there are none.
std::string StructuralParts(const SystemPattern& s) {
    const Decomposition d = Decompose(Incidence(s), false);
    if (d.NonSingular()) return "";
    std::vector<std::string> rows, cols;
    for (int r : d.overRows) rows.push_back(s.RowName(static_cast<size_t>(r)));
    for (int c : d.underCols) cols.push_back(s.cols[static_cast<size_t>(c)].name);
    std::string out;
    if (!rows.empty()) out += "; equations that over-determine their unknowns: " + List(rows);
    if (!cols.empty()) out += "; unknowns the equations leave under-determined: " + List(cols);
    return out + " (the structural analysis, --structure, shows the parts)";
}

}  // namespace

std::string StructuralSingularity(const SystemPattern& s) {
    const std::string parts = StructuralParts(s);
    return parts.empty() ? "" : "the system is structurally singular" + parts;
}

namespace {

// The rows and columns an iteration works on: the whole system, or a
// square block of it with every other unknown held where it is.
struct Part {
    bool whole = true;
    std::vector<size_t> rows, cols;  // in the system's numbering
    std::vector<char> rowFlags;      // per system row: in the part (a block only)
    std::vector<int> localRow;       // per system row: its place in rows, -1 outside
};

Part Whole(const ResidualSystem& sys) {
    Part p;
    for (size_t i = 0; i < sys.Rows(); ++i) p.rows.push_back(i);
    for (size_t i = 0; i < sys.Columns(); ++i) p.cols.push_back(i);
    return p;
}

Part BlockOf(const ResidualSystem& sys, const std::vector<int>& rows, const std::vector<int>& cols) {
    Part p;
    p.whole = false;
    p.rowFlags.assign(sys.Rows(), 0);
    p.localRow.assign(sys.Rows(), -1);
    for (int r : rows) {
        p.rowFlags[static_cast<size_t>(r)] = 1;
        p.localRow[static_cast<size_t>(r)] = static_cast<int>(p.rows.size());
        p.rows.push_back(static_cast<size_t>(r));
    }
    for (int c : cols) p.cols.push_back(static_cast<size_t>(c));
    return p;
}

// The entries of v at the places `at`, into out (whose storage is kept).
void Gather(const std::vector<double>& v, const std::vector<size_t>& at, std::vector<double>& out) {
    out.resize(at.size());
    for (size_t i = 0; i < at.size(); ++i) out[i] = v[at[i]];
}

// A block's Jacobian: the system's entries in its rows and columns, the
// same pattern at every evaluation.
Matrix BlockJacobian(const ResidualSystem& sys, const Part& p) {
    const Matrix& jac = sys.Jacobian();
    std::vector<Eigen::Triplet<double>> t;
    for (size_t k = 0; k < p.cols.size(); ++k)
        for (Matrix::InnerIterator it(jac, static_cast<Eigen::Index>(p.cols[k])); it; ++it) {
            const int row = p.localRow[static_cast<size_t>(it.row())];
            if (row >= 0) t.emplace_back(row, static_cast<int>(k), it.value());
        }
    Matrix j(static_cast<Eigen::Index>(p.rows.size()), static_cast<Eigen::Index>(p.cols.size()));
    j.setFromTriplets(t.begin(), t.end());
    j.makeCompressed();
    return j;
}

// Units of the rounding (the machine epsilon) a residual may keep beyond
// its tolerance: the floor of an evaluation is a bound, not a certainty,
// and the last step moves each unknown by up to a unit of its last place.
constexpr double kFloorUnits = 4;

// Each residual's floor: what the rounding of its own terms leaves
// (kFloorUnits units of the rounding of its magnitude); none where the
// magnitude overflowed, which bounds nothing.
double Floor(double magnitude) {
    return std::isfinite(magnitude) ? kFloorUnits * std::numeric_limits<double>::epsilon() * magnitude : 0.0;
}

// Whether every residual is resolved: within the tolerance, or within the
// floor of its own evaluation, which for an equation of large terms (a
// difference quotient over a short step, a balance scaled up on both
// sides, a mean temperature difference whose ends all but meet) lies
// above any fixed tolerance.
bool Resolved(const std::vector<double>& r, const std::vector<double>& magnitude, double tolerance) {
    for (size_t i = 0; i < r.size(); ++i)
        if (std::fabs(r[i]) > tolerance && std::fabs(r[i]) > Floor(magnitude[i])) return false;
    return true;
}

// The residuals above the tolerance (each within its floor, at a
// converged point), the largest first.
std::vector<ResolvedResidual> AboveTolerance(const std::vector<double>& r, const std::vector<double>& magnitude,
                                             double tolerance, size_t named, size_t& count,
                                             const std::function<std::string(size_t)>& name) {
    std::vector<size_t> rows;
    for (size_t i = 0; i < r.size(); ++i)
        if (std::fabs(r[i]) > tolerance) rows.push_back(i);
    count = rows.size();
    const size_t n = std::min(named, rows.size());
    std::partial_sort(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(n), rows.end(),
                      [&](size_t a, size_t b) { return std::fabs(r[a]) > std::fabs(r[b]); });
    std::vector<ResolvedResidual> out;
    for (size_t k = 0; k < n; ++k) out.push_back({name(rows[k]), r[rows[k]], Floor(magnitude[rows[k]])});
    return out;
}

}  // namespace

// Kept from one solve of a system to the next: whether it is square and
// structurally non-singular (said once), the factorisation with its column
// order, and every vector an iteration works in.
struct NewtonWorkspace::Impl {
    const ResidualSystem* system = nullptr;  // the system the verdict and the part are of
    std::string refused;                     // why the system cannot be solved ("": it can)
    Part whole;
    SparseLU lu;
    std::vector<double> x, all, r, magnitude, scale, dx, xp, trial, bar, rhs;
};

NewtonWorkspace::NewtonWorkspace() : m(std::make_unique<Impl>()) {}
NewtonWorkspace::~NewtonWorkspace() = default;

namespace {

// Factorises the part's Jacobian, each row scaled by its largest entry so
// that an equation's units decide neither the pivots nor whether one
// counts as zero; its column order is chosen at the first factorisation of
// an iteration, or kept from the solve before for the whole system.
bool Factorise(NewtonWorkspace::Impl& ws, const Matrix& jac, bool keepOrder, bool bridgeZeroPivots) {
    ws.scale.assign(static_cast<size_t>(jac.rows()), 0.0);
    for (Eigen::Index c = 0; c < jac.outerSize(); ++c)
        for (Matrix::InnerIterator it(jac, c); it; ++it) {
            double& m = ws.scale[static_cast<size_t>(it.row())];
            m = std::max(m, std::fabs(it.value()));
        }
    for (double& m : ws.scale) m = m > 0 ? 1 / m : 1.0;
    const CompressedColumns a{static_cast<int>(jac.cols()), jac.outerIndexPtr(), jac.innerIndexPtr(), jac.valuePtr()};
    if (!keepOrder || !ws.lu.AnalysedFor(a)) ws.lu.Analyse(a);
    return ws.lu.Factorise(a, ws.scale.data(), bridgeZeroPivots);
}

// "" when the factorisation of the whole Jacobian has no pivot that
// vanishes to rounding against the largest entry of its column (both row
// scaled): else the unknowns that the others determine only up to
// rounding, by name.
std::string WeakPivots(const ResidualSystem& sys, const SparseLU& lu) {
    std::vector<std::string> weak;
    for (size_t c = 0; c < sys.Columns(); ++c)
        if (std::fabs(lu.Pivot(c)) <= 1e-12 * lu.ColumnMax(c)) weak.push_back(sys.ColumnName(c));
    if (weak.empty()) return "";
    return "the Jacobian is numerically singular at the solution: a pivot vanishes to rounding at " + List(weak);
}

// A damped Newton solve of a part, from the values the system holds: the
// steps each iteration takes, and what they share.
class NewtonSolve {
public:
    NewtonSolve(ResidualSystem& sys, const Part& part, const NewtonOptions& opt, NewtonWorkspace::Impl& ws)
        : m_sys(sys), m_part(part), m_opt(opt), m_ws(ws), m_x(ws.x), m_r(ws.r), m_dx(ws.dx), m_xp(ws.xp) {
        m_res.rows = part.rows.size();
        m_res.columns = part.cols.size();
        m_res.tolerance = opt.tolerance;
    }

    NewtonResult Run() {
        if (!Start()) return Finish("the residuals cannot be evaluated at the start: " + m_error);
        m_res.history.push_back(MaxAbs(m_r));
        for (;;) {
            if (!Linearise())
                return Finish(std::string("the Jacobian cannot be evaluated") +
                              (m_res.history.back() <= m_opt.tolerance ? " at the solution: " : ": ") + m_error);
            const std::vector<double>& magnitude = RowMagnitudes();
            // Small residuals at a singular point are no solution of a
            // square system: the Jacobian must factorise there, with no
            // pivot that vanishes to rounding.
            if (Resolved(m_r, magnitude, m_opt.tolerance)) return Converged(magnitude);
            if (m_res.iterations >= m_opt.maxIterations)
                return Finish("not converged in " + std::to_string(m_opt.maxIterations) + " iterations");
            ++m_res.iterations;
            const double norm = Norm2(m_r);
            if (!FactoriseJacobian()) return Finish(Singular(""));
            if (!NewtonStep()) return Finish("the Newton step is not finite");
            const Search search = LineSearch(norm);
            if (!search.accepted) return Finish(StepBack(search));
            m_res.damping.push_back(search.lambda);
            m_res.history.push_back(MaxAbs(m_r));
        }
    }

private:
    // What the line search found: a damping of the Newton step taken, or
    // none, with the last evaluation that failed on the way.
    struct Search {
        bool accepted = false;
        double lambda = 1;
        std::string trialError;
    };

    // The starting values clipped into the bounds, and their residuals.
    bool Start() {
        m_sys.Values(m_x);
        m_sys.Clip(m_x);
        m_sys.SetValues(m_x);
        m_dx.assign(m_part.cols.size(), 0.0);
        return Residuals(false);
    }

    // The residuals (and, when asked, the Jacobian) at the values the
    // system holds: the part's into m_r. False (m_error says why) when
    // they cannot be evaluated.
    bool Residuals(bool jacobian) {
        const auto t0 = Clock::now();
        m_current = m_sys.Evaluate(m_ws.all, jacobian, m_error, m_part.whole ? nullptr : &m_part.rowFlags);
        if (m_part.whole) m_r = m_ws.all;
        else Gather(m_ws.all, m_part.rows, m_r);
        (jacobian ? m_res.jacobianSeconds : m_res.residualSeconds) += Seconds(t0);
        ++(jacobian ? m_res.jacobianEvaluations : m_res.residualEvaluations);
        return m_current;
    }

    // The residuals and the Jacobian at the iteration's point (read anew: a
    // routine may have written back into its inputs), the part's block of
    // the Jacobian, and the part's unknowns into m_xp.
    bool Linearise() {
        m_sys.Values(m_x);
        if (!Residuals(true)) return false;
        if (!m_part.whole) m_block = BlockJacobian(m_sys, m_part);
        Gather(m_x, m_part.cols, m_xp);
        return true;
    }

    // The part's Jacobian and the magnitudes of its rows' terms.
    const Matrix& Jacobian() const { return m_part.whole ? m_sys.Jacobian() : m_block; }
    const std::vector<double>& RowMagnitudes() {
        if (m_part.whole) return m_sys.Magnitudes();
        Gather(m_sys.Magnitudes(), m_part.rows, m_ws.magnitude);
        return m_ws.magnitude;
    }

    bool FactoriseJacobian() {
        const auto t0 = Clock::now();
        const bool ok = Factorise(m_ws, Jacobian(), m_analysed || m_part.whole, true);
        m_analysed = true;
        m_res.linearSeconds += Seconds(t0);
        return ok;
    }

    // The Newton step for residuals `at` (-J^-1 at) into `into`.
    void Solve(const std::vector<double>& at, std::vector<double>& into) {
        const auto t0 = Clock::now();
        std::vector<double>& rhs = m_ws.rhs;
        rhs.resize(at.size());
        for (size_t i = 0; i < at.size(); ++i) rhs[i] = -at[i];
        m_ws.lu.Solve(rhs.data());
        into.assign(rhs.begin(), rhs.end());
        m_res.linearSeconds += Seconds(t0);
    }

    // The Newton step at the iteration's point into m_dx; false where it is
    // not finite.
    bool NewtonStep() {
        Solve(m_r, m_dx);
        m_stepped = true;
        ++m_res.linearSolves;
        return std::isfinite(MaxAbs(m_dx));
    }

    // Backtracking, every trial point clipped into the bounds. A trial is
    // taken when the residual's 2-norm falls below `norm`, the iteration
    // point's, or when the Newton step that the same Jacobian gives from
    // there (the simplified step) is shorter than the step taken, in the
    // unknowns' own scale: the second test does not depend on the
    // equations' units, the first alone halves sound steps of a badly
    // scaled system. The system is left at the last trial point.
    Search LineSearch(double norm) {
        std::vector<double>& trial = m_ws.trial;
        const double size = ScaledNorm(m_dx, m_xp);
        Search s;
        trial = m_x;
        for (int h = 0; h <= m_opt.maxHalvings; ++h, s.lambda *= 0.5) {
            for (size_t i = 0; i < m_dx.size(); ++i) trial[m_part.cols[i]] = m_xp[i] + s.lambda * m_dx[i];
            m_sys.Clip(trial);
            m_sys.SetValues(trial);
            if (!Residuals(false)) {
                s.trialError = m_error;
                continue;
            }
            if (Norm2(m_r) <= (1 - 1e-4 * s.lambda) * norm || MaxAbs(m_r) <= m_opt.tolerance) {
                s.accepted = true;
                break;
            }
            Solve(m_r, m_ws.bar);
            if (ScaledNorm(m_ws.bar, m_xp) <= (1 - s.lambda / 4) * size) {
                s.accepted = true;
                break;
            }
        }
        return s;
    }

    // After a search that found no decrease: the iteration's point put
    // back, and why the iteration stops there.
    std::string StepBack(const Search& s) {
        m_sys.SetValues(m_x);
        Residuals(false);
        std::string why = "the line search found no decrease of the residual norm after " +
                          std::to_string(m_opt.maxHalvings) + " halvings of the step";
        if (!s.trialError.empty()) why += " (last failed evaluation: " + s.trialError + ")";
        // A step cut short by the bounds may be what stops it: the solution
        // may lie outside them.
        std::vector<std::string> clipped;
        for (size_t i = 0; i < m_dx.size(); ++i) {
            const size_t c = m_part.cols[i];
            const double full = m_xp[i] + m_dx[i];
            if (full < m_sys.Lower(c))
                clipped.push_back(m_sys.ColumnName(c) + " below its lower bound " + LimitText(m_sys.Lower(c), HUGE_VAL));
            if (full > m_sys.Upper(c))
                clipped.push_back(m_sys.ColumnName(c) + " above its upper bound " + LimitText(m_sys.Upper(c), -HUGE_VAL));
        }
        if (!clipped.empty()) why += "; the full step would take " + List(clipped);
        return why;
    }

    std::string RowName(size_t i) const { return m_sys.RowName(m_part.rows[i]); }
    std::string ColumnName(size_t i) const { return m_sys.ColumnName(m_part.cols[i]); }
    auto RowNames() const {
        return [this](size_t i) { return RowName(i); };
    }
    auto ColumnNames() const {
        return [this](size_t i) { return ColumnName(i); };
    }

    std::string Singular(const char* where) const {
        const int failed = m_ws.lu.FailedColumn();
        return std::string("the Jacobian is singular") + where + " (no pivot left for " +
               (failed >= 0 ? ColumnName(static_cast<size_t>(failed)) : std::string("?")) + ")" +
               (m_part.whole ? ZeroLines(m_sys) + NullDirection(m_sys) : std::string());
    }

    // The result at resolved residuals: converged where the whole system's
    // Jacobian factorises there without a pivot that vanishes to rounding
    // (not a linear solve: the time of one stays the steps'), else why not.
    NewtonResult Converged(const std::vector<double>& magnitude) {
        if (m_part.whole) {
            if (!Factorise(m_ws, Jacobian(), true, false)) return Finish(Singular(" at the solution"));
            if (std::string weak = WeakPivots(m_sys, m_ws.lu); !weak.empty()) return Finish(weak);
        }
        m_res.converged = true;
        m_res.largestResiduals = Largest(m_r, m_opt.named, RowNames());
        if (m_stepped) m_res.largestSteps = Largest(m_dx, m_opt.named, ColumnNames());
        m_res.aboveTolerance =
            AboveTolerance(m_r, magnitude, m_opt.tolerance, m_opt.named, m_res.aboveToleranceCount, RowNames());
        return std::move(m_res);
    }

    // The result where the iteration stops unconverged, for the reason `why`.
    NewtonResult Finish(const std::string& why) {
        m_res.error = why;
        if (m_current) m_res.largestResiduals = Largest(m_r, m_opt.named, RowNames());
        if (m_stepped) m_res.largestSteps = Largest(m_dx, m_opt.named, ColumnNames());
        return std::move(m_res);
    }

    ResidualSystem& m_sys;
    const Part& m_part;
    const NewtonOptions& m_opt;
    NewtonWorkspace::Impl& m_ws;
    // The system's unknowns, the part's residuals, its Newton step and its
    // unknowns at the iteration's point (the workspace's storage).
    std::vector<double>& m_x;
    std::vector<double>& m_r;
    std::vector<double>& m_dx;
    std::vector<double>& m_xp;
    NewtonResult m_res;
    std::string m_error;      // why the last evaluation failed
    bool m_current = false;   // m_r holds the residuals at the current values
    bool m_stepped = false;   // m_dx holds a Newton step
    bool m_analysed = false;  // the factorisation's column order is this part's
    Matrix m_block;           // a block's Jacobian
};

NewtonResult Iterate(ResidualSystem& sys, const Part& part, const NewtonOptions& opt, NewtonWorkspace::Impl& ws) {
    return NewtonSolve(sys, part, opt, ws).Run();
}

// "" when the system can be solved by Newton: square and structurally
// non-singular; else why not, in the model's terms (freedom.h).
std::string Refusal(const ResidualSystem& sys) { return StructuralRefusal(sys.System(), sys.Root()); }

}  // namespace

NewtonResult SolveNewton(ResidualSystem& sys, const NewtonOptions& opt) {
    NewtonWorkspace ws;
    return SolveNewton(sys, opt, ws);
}

NewtonResult SolveNewton(ResidualSystem& sys, const NewtonOptions& opt, NewtonWorkspace& workspace) {
    NewtonWorkspace::Impl& ws = *workspace.m;
    if (ws.system != &sys) {
        ws.system = &sys;
        ws.refused = Refusal(sys);
        ws.whole = Whole(sys);
    }
    NewtonResult res;
    res.rows = sys.Rows();
    res.columns = sys.Columns();
    if (!ws.refused.empty()) {
        res.error = ws.refused;
        return res;
    }
    return Iterate(sys, ws.whole, opt, ws);
}

namespace {

// Where a full Newton step on a part leads from the current values: the
// system's unknowns with the part's moved, not clipped.
bool PointOf(ResidualSystem& sys, const Part& part, NewtonWorkspace::Impl& ws, std::vector<double>& point,
             std::string& why) {
    if (part.rows.size() != part.cols.size()) {
        why = "the system is not square";
        return false;
    }
    if (!sys.Evaluate(ws.all, true, why, part.whole ? nullptr : &part.rowFlags)) return false;
    Matrix block;
    if (!part.whole) block = BlockJacobian(sys, part);
    if (!Factorise(ws, part.whole ? sys.Jacobian() : block, part.whole, true)) {
        why = "the Jacobian is singular";
        return false;
    }
    ws.rhs.resize(part.rows.size());
    for (size_t i = 0; i < part.rows.size(); ++i) ws.rhs[i] = -ws.all[part.rows[i]];
    ws.lu.Solve(ws.rhs.data());
    if (!std::isfinite(MaxAbs(ws.rhs))) {
        why = "the Newton step is not finite";
        return false;
    }
    sys.Values(point);
    for (size_t i = 0; i < part.cols.size(); ++i) point[part.cols[i]] += ws.rhs[i];
    return true;
}

}  // namespace

bool NewtonPoint(ResidualSystem& sys, NewtonWorkspace& workspace, std::vector<double>& point, std::string& why) {
    return PointOf(sys, Whole(sys), *workspace.m, point, why);
}

bool NewtonPoint(ResidualSystem& sys, const std::vector<int>& rows, const std::vector<int>& cols,
                 std::vector<double>& point, std::string& why) {
    NewtonWorkspace ws;
    return PointOf(sys, BlockOf(sys, rows, cols), *ws.m, point, why);
}

NewtonResult SolveBlock(ResidualSystem& sys, const std::vector<int>& rows, const std::vector<int>& cols,
                        const NewtonOptions& opt) {
    NewtonResult res;
    res.rows = rows.size();
    res.columns = cols.size();
    if (rows.size() != cols.size()) {
        res.error = "the block is not square";
        return res;
    }
    NewtonWorkspace ws;
    return Iterate(sys, BlockOf(sys, rows, cols), opt, *ws.m);
}

}  // namespace kvhost
