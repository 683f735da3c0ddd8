// Damped Newton with a backtracking line search on the residual norm, every
// step clipped to the unknowns' bounds, a sparse LU of the row-scaled
// Jacobian for the linear systems (sparse_lu.h); convergence only where the
// Jacobian factorises.
#include "newton.h"

#include "freedom.h"
#include "sparse_lu.h"
#include "structure.h"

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

NewtonResult Iterate(ResidualSystem& sys, const Part& part, const NewtonOptions& opt, NewtonWorkspace::Impl& ws) {
    NewtonResult res;
    res.rows = part.rows.size();
    res.columns = part.cols.size();
    res.tolerance = opt.tolerance;
    auto rowName = [&](size_t i) { return sys.RowName(part.rows[i]); };
    auto colName = [&](size_t i) { return sys.ColumnName(part.cols[i]); };

    std::vector<double>& x = ws.x;
    sys.Values(x);
    sys.Clip(x);
    sys.SetValues(x);
    std::vector<double>&all = ws.all, &r = ws.r;  // the system's residuals, and the part's
    std::string error;
    bool current = false;  // r holds the residuals at the current values
    auto residuals = [&](bool jacobian) {
        const auto t0 = Clock::now();
        current = sys.Evaluate(all, jacobian, error, part.whole ? nullptr : &part.rowFlags);
        if (part.whole) r = all;
        else Gather(all, part.rows, r);
        (jacobian ? res.jacobianSeconds : res.residualSeconds) += Seconds(t0);
        ++(jacobian ? res.jacobianEvaluations : res.residualEvaluations);
        return current;
    };
    std::vector<double>& dx = ws.dx;
    dx.assign(part.cols.size(), 0.0);
    bool stepped = false;  // dx holds a Newton step
    auto finish = [&](const std::string& why) {
        res.error = why;
        if (current) res.largestResiduals = Largest(r, opt.named, rowName);
        if (stepped) res.largestSteps = Largest(dx, opt.named, colName);
        return res;
    };
    if (!residuals(false)) return finish("the residuals cannot be evaluated at the start: " + error);
    res.history.push_back(MaxAbs(r));

    bool analysed = false;  // the factorisation's column order is this part's
    Matrix block;
    const Matrix& jac = part.whole ? sys.Jacobian() : block;
    std::vector<double>&xp = ws.xp, &rhs = ws.rhs, &trial = ws.trial, &bar = ws.bar;
    auto factorise = [&] {
        const auto t0 = Clock::now();
        const bool ok = Factorise(ws, jac, analysed || part.whole, true);
        analysed = true;
        res.linearSeconds += Seconds(t0);
        return ok;
    };
    // The Newton step for residuals `at` (-J^-1 at) into `into`.
    auto solve = [&](const std::vector<double>& at, std::vector<double>& into) {
        const auto t0 = Clock::now();
        rhs.resize(at.size());
        for (size_t i = 0; i < at.size(); ++i) rhs[i] = -at[i];
        ws.lu.Solve(rhs.data());
        into.assign(rhs.begin(), rhs.end());
        res.linearSeconds += Seconds(t0);
    };
    auto singular = [&](const char* where) {
        return std::string("the Jacobian is singular") + where + " (no pivot left for " +
               (ws.lu.FailedColumn() >= 0 ? colName(static_cast<size_t>(ws.lu.FailedColumn())) : std::string("?")) +
               ")" + (part.whole ? ZeroLines(sys) + NullDirection(sys) : std::string());
    };
    for (;;) {
        sys.Values(x);  // a routine may have written back into its inputs
        if (!residuals(true))
            return finish(std::string("the Jacobian cannot be evaluated") +
                          (res.history.back() <= opt.tolerance ? " at the solution: " : ": ") + error);
        if (!part.whole) block = BlockJacobian(sys, part);
        Gather(x, part.cols, xp);
        const std::vector<double>* magnitude = &sys.Magnitudes();
        if (!part.whole) {
            Gather(sys.Magnitudes(), part.rows, ws.magnitude);
            magnitude = &ws.magnitude;
        }
        // Small residuals at a singular point are no solution of a square
        // system: the Jacobian must factorise there, with no pivot that
        // vanishes to rounding.
        if (Resolved(r, *magnitude, opt.tolerance)) {
            if (part.whole) {
                // Not a linear solve: the time of one stays the steps'.
                if (!Factorise(ws, jac, true, false)) return finish(singular(" at the solution"));
                if (std::string weak = WeakPivots(sys, ws.lu); !weak.empty()) return finish(weak);
            }
            res.converged = true;
            res.largestResiduals = Largest(r, opt.named, rowName);
            if (stepped) res.largestSteps = Largest(dx, opt.named, colName);
            res.aboveTolerance =
                AboveTolerance(r, *magnitude, opt.tolerance, opt.named, res.aboveToleranceCount, rowName);
            return res;
        }
        if (res.iterations >= opt.maxIterations)
            return finish("not converged in " + std::to_string(opt.maxIterations) + " iterations");
        ++res.iterations;
        const double norm = Norm2(r);

        if (!factorise()) return finish(singular(""));
        solve(r, dx);
        stepped = true;
        ++res.linearSolves;
        if (!std::isfinite(MaxAbs(dx))) return finish("the Newton step is not finite");

        // Backtracking, every trial point clipped into the bounds. A trial
        // is taken when the residual's 2-norm falls, or when the Newton step
        // that the same Jacobian gives from there (the simplified step) is
        // shorter than the step taken, in the unknowns' own scale: the
        // second test does not depend on the equations' units, the first
        // alone halves sound steps of a badly scaled system.
        const double size = ScaledNorm(dx, xp);
        double lambda = 1;
        bool accepted = false;
        std::string trialError;
        trial = x;
        for (int h = 0; h <= opt.maxHalvings; ++h, lambda *= 0.5) {
            for (size_t i = 0; i < dx.size(); ++i) trial[part.cols[i]] = xp[i] + lambda * dx[i];
            sys.Clip(trial);
            sys.SetValues(trial);
            if (!residuals(false)) {
                trialError = error;
                continue;
            }
            if (Norm2(r) <= (1 - 1e-4 * lambda) * norm || MaxAbs(r) <= opt.tolerance) {
                accepted = true;
                break;
            }
            solve(r, bar);
            if (ScaledNorm(bar, xp) <= (1 - lambda / 4) * size) {
                accepted = true;
                break;
            }
        }
        if (!accepted) {
            sys.SetValues(x);
            residuals(false);
            std::string why = "the line search found no decrease of the residual norm after " +
                              std::to_string(opt.maxHalvings) + " halvings of the step";
            if (!trialError.empty()) why += " (last failed evaluation: " + trialError + ")";
            // A step cut short by the bounds may be what stops it: the
            // solution may lie outside them.
            std::vector<std::string> clipped;
            for (size_t i = 0; i < dx.size(); ++i) {
                const size_t c = part.cols[i];
                const double full = xp[i] + dx[i];
                if (full < sys.Lower(c))
                    clipped.push_back(sys.ColumnName(c) + " below its lower bound " + NumberText(sys.Lower(c)));
                if (full > sys.Upper(c))
                    clipped.push_back(sys.ColumnName(c) + " above its upper bound " + NumberText(sys.Upper(c)));
            }
            if (!clipped.empty()) why += "; the full step would take " + List(clipped);
            return finish(why);
        }
        res.damping.push_back(lambda);
        res.history.push_back(MaxAbs(r));
    }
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
