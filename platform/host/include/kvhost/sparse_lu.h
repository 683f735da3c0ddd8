// A sparse LU factorisation for a sequence of square matrices of one
// sparsity pattern, as a Newton iteration or an integration factorises its
// Jacobian again and again: the column order is chosen once (COLAMD), and
// each factorisation is left-looking with partial pivoting (a sparse
// triangular solve per column, its pattern found by a depth-first search),
// on the matrix with each row scaled as the caller asks. The factors'
// storage grows to the largest fill needed and is kept, and so is every
// work array: after the first factorisation of a pattern nothing is
// allocated as long as the fill does not grow.
#pragma once
#include <cstddef>
#include <vector>

namespace kvhost {

// A square sparse matrix in compressed columns: column j's entries are
// rows[start[j]] .. rows[start[j + 1] - 1], with their values.
struct CompressedColumns {
    int n = 0;
    const int* start = nullptr;  // n + 1
    const int* rows = nullptr;
    const double* values = nullptr;
    int NonZeros() const { return start ? start[n] : 0; }
};

class SparseLU {
public:
    using Matrix = CompressedColumns;

    // The column order for matrices of a's pattern.
    void Analyse(const Matrix& a);
    // Whether a matrix has the pattern analysed last (its size and the
    // storage of its pattern).
    bool AnalysedFor(const Matrix& a) const;

    // Factorises diag(scale) a (scale: one factor per row; null: none).
    // False when a column has no nonzero pivot left: the matrix is
    // singular, and FailedColumn names the column. With bridgeZeroPivots, a
    // column whose remaining entries cancel to exactly zero takes a pivot
    // of 1e-14 times its largest entry in their place (Bridged counts
    // them): the factors are then those of a matrix a rounding's width
    // from the singular one, whose solves give a step along its null
    // space, as a factorisation whose rounding left such a pivot would. A
    // column with no entry left at all still fails.
    bool Factorise(const Matrix& a, const double* scale = nullptr, bool bridgeZeroPivots = false);
    int FailedColumn() const { return m_failed; }
    int Bridged() const { return m_bridged; }

    // Solves a x = b in place (b in, x out), with the last factorisation.
    void Solve(double* b);

    // Each column's pivot in the scaled matrix, and the largest magnitude
    // of the column there (by the column's number in a).
    double Pivot(size_t col) const { return m_pivot[col]; }
    double ColumnMax(size_t col) const { return m_colMax[col]; }

private:
    int Reach(const Matrix& a, int col, int stamp);

    int m_n = -1;
    const void* m_pattern = nullptr;  // the analysed pattern's storage
    int m_nonZeros = 0;
    std::vector<int> m_order;  // the original column eliminated at each step
    // L (unit lower, its diagonal first in each column) and U (its diagonal
    // last), column by column; L's rows in pivot order once factorised.
    std::vector<int> m_lp, m_li, m_up, m_ui;
    std::vector<double> m_lx, m_ux;
    std::vector<int> m_pinv;  // original row -> the step it is the pivot of
    std::vector<double> m_scale, m_pivot, m_colMax;
    // Work arrays: the dense column, the reach (a stack and its output),
    // the search's positions, the marks of the search.
    std::vector<double> m_x;
    std::vector<int> m_xi, m_stack, m_pos, m_mark;
    int m_stamp = 0;
    int m_failed = -1;
    int m_bridged = 0;
};

}  // namespace kvhost
