// Damped Newton with a backtracking line search on the residual norm, every
// step clipped to the unknowns' bounds, Eigen's sparse LU for the linear
// systems; convergence only where the Jacobian factorises.
#include "newton.h"

#include "structure.h"

#include <Eigen/LU>
#include <Eigen/SparseCore>
#include <Eigen/SparseLU>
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

// The Jacobian with the row scaling a singularity test needs: each row
// divided by its largest magnitude, so that an equation's units do not
// decide whether a pivot counts as zero.
Matrix RowEquilibrated(const ResidualSystem& sys) {
    std::vector<double> rowMax(sys.Rows(), 0.0);
    std::vector<Eigen::Triplet<double>> t;
    sys.ForEachEntry([&](size_t r, size_t c, double v) {
        rowMax[r] = std::max(rowMax[r], std::fabs(v));
        t.emplace_back(static_cast<int>(r), static_cast<int>(c), v);
    });
    for (auto& e : t) {
        const double m = rowMax[static_cast<size_t>(e.row())];
        e = Eigen::Triplet<double>(e.row(), e.col(), m > 0 ? e.value() / m : e.value());
    }
    Matrix j(static_cast<Eigen::Index>(sys.Rows()), static_cast<Eigen::Index>(sys.Columns()));
    j.setFromTriplets(t.begin(), t.end());
    j.makeCompressed();
    return j;
}

// The sparse LU with the pivots it chose readable: U's diagonal sits in the
// supernodes of L.
class PivotLU : public Eigen::SparseLU<Matrix, Eigen::COLAMDOrdering<int>> {
public:
    // The diagonal of U, in factor order.
    std::vector<double> Pivots() const {
        std::vector<double> d(static_cast<size_t>(cols()), 0.0);
        for (Eigen::Index j = 0; j < cols(); ++j)
            for (SCMatrix::InnerIterator it(m_Lstore, j); it; ++it)
                if (it.index() == j) {
                    d[static_cast<size_t>(j)] = it.value();
                    break;
                }
        return d;
    }
};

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
    const Eigen::MatrixXd j(RowEquilibrated(sys));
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

// "" when the Jacobian of the last evaluation factorises with no pivot
// that vanishes against its column; else what is singular, by name.
std::string NumericalSingularity(const ResidualSystem& sys) {
    if (sys.Rows() == 0) return "";
    const Matrix j = RowEquilibrated(sys);
    PivotLU lu;
    lu.compute(j);
    if (lu.info() != Eigen::Success)
        return "the Jacobian is singular at the solution (" + lu.lastErrorMessage() + ")" + ZeroLines(sys) +
               NullDirection(sys);
    // A pivot that is zero to rounding against the largest entry of its
    // column: that unknown is determined by the others only up to rounding.
    std::vector<double> colMax(sys.Columns(), 0.0);
    for (Eigen::Index c = 0; c < j.outerSize(); ++c)
        for (Matrix::InnerIterator it(j, c); it; ++it)
            colMax[static_cast<size_t>(c)] = std::max(colMax[static_cast<size_t>(c)], std::fabs(it.value()));
    const std::vector<double> pivots = lu.Pivots();
    const auto& perm = lu.colsPermutation().indices();
    std::vector<size_t> original(pivots.size());
    for (Eigen::Index c = 0; c < perm.size(); ++c) original[static_cast<size_t>(perm[c])] = static_cast<size_t>(c);
    std::vector<std::string> weak;
    for (size_t k = 0; k < pivots.size(); ++k) {
        const size_t c = original[k];
        if (std::fabs(pivots[k]) <= 1e-12 * colMax[c]) weak.push_back(sys.ColumnName(c));
    }
    if (weak.empty()) return "";
    return "the Jacobian is numerically singular at the solution: a pivot vanishes to rounding at " + List(weak);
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

std::vector<double> Gather(const std::vector<double>& v, const std::vector<size_t>& at) {
    std::vector<double> out(at.size());
    for (size_t i = 0; i < at.size(); ++i) out[i] = v[at[i]];
    return out;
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

// Whether a Newton step is below the rounding of the unknowns: no entry
// larger than four units of the last place of its unknown.
bool BelowRounding(const std::vector<double>& dx, const std::vector<double>& x) {
    for (size_t i = 0; i < dx.size(); ++i)
        if (std::fabs(dx[i]) > 4 * std::numeric_limits<double>::epsilon() * std::fabs(x[i])) return false;
    return true;
}

// Whether every residual is within the tolerance or within what the
// rounding of its unknowns can resolve: a row whose unknowns move it by
// |J_ij| per unit cannot be brought closer to zero than the spacing of
// representable values of x_j allows (four units of the last place, summed
// over the row). Where the mean temperature difference is steep, at ends
// that all but meet, that floor lies above the tolerance.
bool WithinRounding(const Matrix& j, const std::vector<double>& r, const std::vector<double>& x, double tolerance) {
    std::vector<double> floor(r.size(), 0.0);
    for (Eigen::Index c = 0; c < j.outerSize(); ++c)
        for (Matrix::InnerIterator it(j, c); it; ++it)
            floor[static_cast<size_t>(it.row())] += std::fabs(it.value()) * std::fabs(x[static_cast<size_t>(c)]);
    for (size_t i = 0; i < r.size(); ++i)
        if (std::fabs(r[i]) > tolerance && std::fabs(r[i]) > 4 * std::numeric_limits<double>::epsilon() * floor[i])
            return false;
    return true;
}

NewtonResult Iterate(ResidualSystem& sys, const Part& part, const NewtonOptions& opt) {
    NewtonResult res;
    res.rows = part.rows.size();
    res.columns = part.cols.size();
    auto rowName = [&](size_t i) { return sys.RowName(part.rows[i]); };
    auto colName = [&](size_t i) { return sys.ColumnName(part.cols[i]); };

    std::vector<double> x = sys.Values();
    sys.Clip(x);
    sys.SetValues(x);
    std::vector<double> all, r;  // the system's residuals, and the part's
    std::string error;
    bool current = false;  // r holds the residuals at the current values
    auto residuals = [&](bool jacobian) {
        const auto t0 = Clock::now();
        current = sys.Evaluate(all, jacobian, error, part.whole ? nullptr : &part.rowFlags);
        r = part.whole ? all : Gather(all, part.rows);
        (jacobian ? res.jacobianSeconds : res.residualSeconds) += Seconds(t0);
        ++(jacobian ? res.jacobianEvaluations : res.residualEvaluations);
        return current;
    };
    auto finish = [&](const std::string& why) {
        res.error = why;
        if (current) res.largestResiduals = Largest(r, opt.named, rowName);
        return res;
    };
    if (!residuals(false)) return finish("the residuals cannot be evaluated at the start: " + error);
    res.history.push_back(MaxAbs(r));

    Eigen::SparseLU<Matrix, Eigen::COLAMDOrdering<int>> lu;
    bool analysed = false;
    Matrix block;
    const Matrix& jac = part.whole ? sys.Jacobian() : block;
    std::vector<double> dx(part.cols.size()), xp;
    Eigen::VectorXd rhs(static_cast<Eigen::Index>(part.rows.size()));
    for (;;) {
        x = sys.Values();  // a routine may have written back into its inputs
        if (!residuals(true))
            return finish(std::string("the Jacobian cannot be evaluated") +
                          (res.history.back() <= opt.tolerance ? " at the solution: " : ": ") + error);
        if (!part.whole) block = BlockJacobian(sys, part);
        xp = Gather(x, part.cols);
        // Small residuals at a singular point are no solution of a square
        // system: the Jacobian must factorise there.
        auto converged = [&] {
            if (part.whole)
                if (std::string s = NumericalSingularity(sys); !s.empty()) return finish(s);
            res.converged = true;
            res.largestResiduals = Largest(r, opt.named, rowName);
            return res;
        };
        if (MaxAbs(r) <= opt.tolerance) return converged();
        if (res.iterations >= opt.maxIterations)
            return finish("not converged in " + std::to_string(opt.maxIterations) + " iterations");
        ++res.iterations;
        const double norm = Norm2(r);

        const auto t0 = Clock::now();
        if (!analysed) {
            lu.analyzePattern(jac);
            analysed = true;
        }
        lu.factorize(jac);
        if (lu.info() != Eigen::Success) {
            res.linearSeconds += Seconds(t0);
            return finish("the Jacobian is singular (" + lu.lastErrorMessage() + ")" +
                          (part.whole ? ZeroLines(sys) + NullDirection(sys) : std::string()));
        }
        for (size_t i = 0; i < r.size(); ++i) rhs[static_cast<Eigen::Index>(i)] = -r[i];
        const Eigen::VectorXd step = lu.solve(rhs);
        res.linearSeconds += Seconds(t0);
        ++res.linearSolves;
        for (size_t i = 0; i < dx.size(); ++i) dx[i] = step[static_cast<Eigen::Index>(i)];
        res.largestSteps = Largest(dx, opt.named, colName);
        if (lu.info() != Eigen::Success || !std::isfinite(MaxAbs(dx))) return finish("the Newton step is not finite");
        // Where the step no longer moves any unknown, residuals the rounding
        // of the unknowns cannot resolve further are as small as they get.
        if (BelowRounding(dx, xp) && WithinRounding(jac, r, xp, opt.tolerance)) {
            --res.iterations;
            return converged();
        }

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
        std::vector<double> trial = x, bar(dx.size());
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
            const auto t1 = Clock::now();
            for (size_t i = 0; i < r.size(); ++i) rhs[static_cast<Eigen::Index>(i)] = -r[i];
            const Eigen::VectorXd simplified = lu.solve(rhs);
            res.linearSeconds += Seconds(t1);
            for (size_t i = 0; i < bar.size(); ++i) bar[i] = simplified[static_cast<Eigen::Index>(i)];
            if (ScaledNorm(bar, xp) <= (1 - lambda / 4) * size) {
                accepted = true;
                break;
            }
        }
        if (!accepted) {
            sys.SetValues(x);
            residuals(false);
            // No step decreases residuals that the rounding of their
            // unknowns cannot resolve further: as small as they get.
            if (WithinRounding(jac, r, xp, opt.tolerance)) return converged();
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

}  // namespace

NewtonResult SolveNewton(ResidualSystem& sys, const NewtonOptions& opt) {
    NewtonResult res;
    res.rows = sys.Rows();
    res.columns = sys.Columns();
    if (sys.Rows() != sys.Columns()) {
        const long long dof = static_cast<long long>(sys.Columns()) - static_cast<long long>(sys.Rows());
        res.error = "the system is not square: " + std::to_string(sys.Rows()) + " equations, " +
                    std::to_string(sys.Columns()) + " unknowns (" + std::to_string(dof) +
                    " degrees of freedom; fix the inlets and the design variables)" +
                    StructuralParts(sys.System());
        return res;
    }
    if (std::string s = StructuralSingularity(sys.System()); !s.empty()) {
        res.error = s;
        return res;
    }
    return Iterate(sys, Whole(sys), opt);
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
    return Iterate(sys, BlockOf(sys, rows, cols), opt);
}

}  // namespace kvhost
