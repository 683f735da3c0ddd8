// The equation system of a model tree in evaluable form: the residual of
// every row (each equation, a run-time conditional by its active
// alternative, each procedure-call output) and the exact Jacobian over the
// columns of BuildSystem(root, TimeView::Steady), where a time derivative
// stands for its variable. How a derivative term reads is set by TimeTerms:
// zero at a steady state, the difference quotient of an implicit Euler step
// otherwise, on the same rows, columns and sparsity.
//
// Nothing here knows a model: a solver (newton.h), a start (start.h) and a
// check of the Jacobian work on it alike.
#pragma once
#include "kvhost/evaluate.h"
#include "kvhost/system.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Eigen {
template <typename Scalar, int Options, typename StorageIndex>
class SparseMatrix;
}

namespace kvhost {

// A value by name; the unit where the caller knows it ("" where it has none
// or does not say).
struct NamedValue {
    NamedValue(std::string n = {}, double v = 0, std::string u = {})
        : name(std::move(n)), value(v), unit(std::move(u)) {}
    std::string name;
    double value = 0;
    std::string unit;
    // A followed value that no equation of the solved system reads: what
    // its origin gave it, no result.
    bool inSystem = true;
    // One that only procedure calls of the system read, as an input: those
    // calls (CallName). It is in the system.
    std::vector<std::string> inputOf;
};

class ResidualSystem {
public:
    // The system of the tree below root; variables in `held` are constants
    // of it (BuildSystem).
    explicit ResidualSystem(QV_ModelType* root, const std::unordered_set<const QV_VarParam*>* held = nullptr);
    ~ResidualSystem();
    ResidualSystem(const ResidualSystem&) = delete;
    ResidualSystem& operator=(const ResidualSystem&) = delete;

    QV_ModelType* Root() const;
    const SystemPattern& System() const;
    size_t Rows() const;
    size_t Columns() const;
    std::string RowName(size_t row) const { return System().RowName(row); }
    const std::string& ColumnName(size_t col) const { return System().cols[col].name; }
    // The column of an operand (a derivative's is its variable's), -1 for a
    // constant.
    int ColumnOf(const QV_VarParam* v) const;

    // The unknowns' current values, in column order, and setting them.
    std::vector<double> Values() const;
    void Values(std::vector<double>& x) const;  // the same into x, its storage kept
    void SetValues(const std::vector<double>& x);
    // Each unknown's LOWER and UPPER (+-infinity where it has none), and a
    // point clipped into them.
    double Lower(size_t col) const;
    double Upper(size_t col) const;
    void Clip(std::vector<double>& x) const;

    // How time derivatives read from now on (steady: TimeTerms{}).
    void SetTime(const TimeTerms& time);
    const TimeTerms& Time() const;

    // The residuals at the current values and, with `jacobian`, the
    // Jacobian's values. The procedure calls run first: a routine may write
    // back into its inputs (a normalised composition), which the explicit
    // rows then see. False with `error` when an equation cannot be
    // evaluated there or a procedure call fails. With `rows` (a flag per
    // row) only the rows flagged are evaluated, and the calls that have an
    // output among them; the other residuals read 0 and their Jacobian
    // entries keep what they held.
    bool Evaluate(std::vector<double>& r, bool jacobian, std::string& error, const std::vector<char>* rows = nullptr);
    // The Jacobian of the last evaluation with `jacobian`, entry by entry
    // over the system's incidence (zeros included), column by column.
    void ForEachEntry(const std::function<void(size_t row, size_t col, double value)>& f) const;
    // The same as a sparse matrix (column-major), for a caller that
    // includes Eigen; its pattern never changes.
    const Eigen::SparseMatrix<double, 0, int>& Jacobian() const;
    // Per row, the rounding magnitude of its residual at the last evaluation
    // with `jacobian` (Expression::Evaluate): an explicit row's from its own
    // operations and unknowns, a procedure row's from its unknowns, each to
    // its last place (the sum of |dr/dx| |x| over the row). No change of the
    // unknowns brings a residual reliably closer to zero than a few units of
    // the rounding times this.
    const std::vector<double>& Magnitudes() const;

    // Parts a start pass reads (start.h).
    // Rows that are a single equation "a - b" of two operands.
    const std::vector<size_t>& LinkRows() const;
    // Newton steps in one unknown on one explicit row, the others held:
    // true when the residual vanishes (to 1e-12 relative), the unknown then
    // keeping its value; else it is put back. False for a procedure row.
    bool SolveRowFor(size_t row, size_t col);
    // The procedure calls: each output row's output column and the columns
    // of its solver inputs (-1 for a fixed one).
    struct CallRow {
        size_t row = 0;
        int output = -1;
        std::vector<int> inputs;
    };
    const std::vector<CallRow>& CallRows() const;
    // Every call evaluated once in walk order with each output set to the
    // routine's value (a substitution step).
    void ApplyCalls();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// The values of a tree's real variables as they stand, to be put back
// after solves in place: each value that moved is put back, and where one
// did the residuals are evaluated there once more. So a report reads the
// state a solve (or a point of an integration) left as it left it, and a
// fixed inlet leaves what the model holds as it was: a value nothing moved
// keeps the kind it was given (a model's integer stays one), and each
// procedure call was last made at that state, not at one of the solves on
// the way.
// They are put back when the KeptValues goes out of scope, however its
// scope is left (an exception too); PutBack puts them back on the way, for
// a caller that solves again from the values it kept.
class KeptValues {
public:
    explicit KeptValues(QV_ModelType* root);
    // Only the values for which `keep` holds (GivenOrFixed): the others
    // stay where the solves in place leave them.
    KeptValues(QV_ModelType* root, const std::function<bool(const QV_REALVARIABLE&)>& keep);
    ~KeptValues();
    KeptValues(const KeptValues&) = delete;
    KeptValues& operator=(const KeptValues&) = delete;
    void PutBack() const;

private:
    QV_ModelType* m_root;
    std::vector<std::pair<QV_REALVARIABLE*, double>> m_values;
};

// A value the user gave (with --set: its origin is the user's) or one that
// is fixed: what a solve in place of a part of the model must not move.
bool GivenOrFixed(const QV_REALVARIABLE& v);

// The Jacobian at the current values against central differences of the
// residuals: the entries that differ by more than tolerance (1 + |difference|),
// by equation and unknown. A wrong sign, unit factor or derivative column of
// an equation or a procedure call shows here. A column whose perturbed
// residuals cannot be evaluated (a domain edge) is not compared: it is named
// in `skipped`. `error` is set when the residuals cannot be evaluated at the
// point itself.
struct JacobianMismatch {
    std::string equation, unknown;
    double jacobian = 0, difference = 0;
};
struct JacobianCheck {
    std::string error;
    std::vector<JacobianMismatch> mismatches;
    std::vector<std::string> skipped;  // "HOTSIDE.T (why)"
    size_t columns = 0;
    bool ok() const { return error.empty() && mismatches.empty() && skipped.empty(); }
};
JacobianCheck CheckJacobian(ResidualSystem& sys, double tolerance = 1e-4);
JacobianCheck CheckJacobian(QV_ModelType* root, double tolerance = 1e-4);

}  // namespace kvhost
