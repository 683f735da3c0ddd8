// Left-looking sparse LU with partial pivoting (Gilbert and Peierls): for
// each column in the analysed order, the rows it reaches through the
// columns of L already computed (a depth-first search in topological
// order), a sparse triangular solve over them, then the largest remaining
// entry as the pivot.
#include "kvhost/sparse_lu.h"

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCore>
#include <algorithm>
#include <cmath>
#include <limits>

namespace kvhost {

namespace {

// A bridged pivot against the largest entry of its column.
constexpr double kBridge = 1e-14;

}  // namespace

void SparseLU::Analyse(const Matrix& a) {
    const int n = a.n;
    m_n = n;
    m_pattern = a.rows;
    m_nonZeros = a.NonZeros();
    Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int> perm;
    Eigen::COLAMDOrdering<int> colamd;
    colamd(Eigen::Map<const Eigen::SparseMatrix<double, 0, int>>(n, n, m_nonZeros, a.start, a.rows, a.values), perm);
    // The ordering maps column j to its place; the steps need the inverse.
    m_order.assign(static_cast<size_t>(n), 0);
    for (int j = 0; j < n; ++j) m_order[static_cast<size_t>(perm.indices()(j))] = j;
    const size_t un = static_cast<size_t>(n);
    m_lp.assign(un + 1, 0);
    m_up.assign(un + 1, 0);
    m_pinv.assign(un, -1);
    m_scale.assign(un, 1.0);
    m_pivot.assign(un, 0.0);
    m_colMax.assign(un, 0.0);
    m_x.assign(un, 0.0);
    m_xi.assign(un, 0);
    m_stack.assign(un, 0);
    m_pos.assign(un, 0);
    m_mark.assign(un, 0);
    m_stamp = 0;
    m_li.clear();
    m_lx.clear();
    m_ui.clear();
    m_ux.clear();
    // A first guess of the fill: the pattern's entries, twice over.
    m_li.reserve(static_cast<size_t>(2 * m_nonZeros));
    m_lx.reserve(static_cast<size_t>(2 * m_nonZeros));
    m_ui.reserve(static_cast<size_t>(2 * m_nonZeros));
    m_ux.reserve(static_cast<size_t>(2 * m_nonZeros));
}

bool SparseLU::AnalysedFor(const Matrix& a) const {
    return m_n == a.n && m_pattern == a.rows && m_nonZeros == a.NonZeros();
}

// The rows that column `col` of a reaches through L, in topological order,
// in m_xi[top..n); returns top.
int SparseLU::Reach(const Matrix& a, int col, int stamp) {
    int top = m_n;
    const int* ai = a.rows;
    const int* ap = a.start;
    for (int p = ap[col]; p < ap[col + 1]; ++p) {
        const int start = ai[p];
        if (m_mark[static_cast<size_t>(start)] == stamp) continue;
        int head = 0;
        m_stack[0] = start;
        while (head >= 0) {
            const int j = m_stack[static_cast<size_t>(head)];
            const int jnew = m_pinv[static_cast<size_t>(j)];
            if (m_mark[static_cast<size_t>(j)] != stamp) {
                m_mark[static_cast<size_t>(j)] = stamp;
                m_pos[static_cast<size_t>(head)] = jnew < 0 ? 0 : m_lp[static_cast<size_t>(jnew)] + 1;
            }
            bool done = true;
            const int end = jnew < 0 ? 0 : m_lp[static_cast<size_t>(jnew) + 1];
            for (int q = m_pos[static_cast<size_t>(head)]; q < end; ++q) {
                const int i = m_li[static_cast<size_t>(q)];
                if (m_mark[static_cast<size_t>(i)] == stamp) continue;
                m_pos[static_cast<size_t>(head)] = q + 1;
                m_stack[static_cast<size_t>(++head)] = i;
                done = false;
                break;
            }
            if (done) {
                --head;
                m_xi[static_cast<size_t>(--top)] = j;
            }
        }
    }
    return top;
}

bool SparseLU::Factorise(const Matrix& a, const double* scale, bool bridgeZeroPivots) {
    const int n = m_n;
    const size_t un = static_cast<size_t>(n);
    m_failed = -1;
    m_bridged = 0;
    for (size_t i = 0; i < un; ++i) m_scale[i] = scale ? scale[i] : 1.0;
    std::fill(m_pinv.begin(), m_pinv.end(), -1);
    m_li.clear();
    m_lx.clear();
    m_ui.clear();
    m_ux.clear();
    // A fresh mark for every column of this factorisation.
    if (m_stamp > std::numeric_limits<int>::max() - n - 1) {
        std::fill(m_mark.begin(), m_mark.end(), 0);
        m_stamp = 0;
    }
    const int* ai = a.rows;
    const int* ap = a.start;
    const double* ax = a.values;
    for (int k = 0; k < n; ++k) {
        const size_t uk = static_cast<size_t>(k);
        m_lp[uk] = static_cast<int>(m_li.size());
        m_up[uk] = static_cast<int>(m_ui.size());
        const int col = m_order[uk];
        const int top = Reach(a, col, ++m_stamp);
        for (int p = top; p < n; ++p) m_x[static_cast<size_t>(m_xi[static_cast<size_t>(p)])] = 0;
        double colMax = 0;
        for (int p = ap[col]; p < ap[col + 1]; ++p) {
            const size_t i = static_cast<size_t>(ai[p]);
            m_x[i] = ax[p] * m_scale[i];
            colMax = std::max(colMax, std::fabs(m_x[i]));
        }
        m_colMax[static_cast<size_t>(col)] = colMax;
        // x = L \ x over the reach; the rows not yet pivotal are the
        // candidates.
        int pivotRow = -1;
        double largest = -1;
        for (int p = top; p < n; ++p) {
            const int j = m_xi[static_cast<size_t>(p)];
            const int jnew = m_pinv[static_cast<size_t>(j)];
            const double xj = m_x[static_cast<size_t>(j)];
            if (jnew < 0) {
                if (std::fabs(xj) > largest) {
                    largest = std::fabs(xj);
                    pivotRow = j;
                }
                continue;
            }
            m_ui.push_back(jnew);
            m_ux.push_back(xj);
            for (int q = m_lp[static_cast<size_t>(jnew)] + 1; q < m_lp[static_cast<size_t>(jnew) + 1]; ++q)
                m_x[static_cast<size_t>(m_li[static_cast<size_t>(q)])] -= m_lx[static_cast<size_t>(q)] * xj;
        }
        if (pivotRow < 0 || !std::isfinite(largest) || (!(largest > 0) && !bridgeZeroPivots)) {
            m_failed = col;
            return false;
        }
        // A column whose remaining entries all cancelled to zero: a pivot
        // of a rounding's size against the column in its place.
        if (!(largest > 0)) {
            m_x[static_cast<size_t>(pivotRow)] = kBridge * (colMax > 0 ? colMax : 1.0);
            ++m_bridged;
        }
        const double pivot = m_x[static_cast<size_t>(pivotRow)];
        m_pivot[static_cast<size_t>(col)] = pivot;
        m_ui.push_back(k);
        m_ux.push_back(pivot);
        m_pinv[static_cast<size_t>(pivotRow)] = k;
        m_li.push_back(pivotRow);
        m_lx.push_back(1.0);
        for (int p = top; p < n; ++p) {
            const int i = m_xi[static_cast<size_t>(p)];
            if (m_pinv[static_cast<size_t>(i)] < 0) {
                m_li.push_back(i);
                m_lx.push_back(m_x[static_cast<size_t>(i)] / pivot);
            }
            m_x[static_cast<size_t>(i)] = 0;
        }
    }
    m_lp[un] = static_cast<int>(m_li.size());
    m_up[un] = static_cast<int>(m_ui.size());
    // L's rows in pivot order, for the solves.
    for (int& i : m_li) i = m_pinv[static_cast<size_t>(i)];
    return true;
}

void SparseLU::Solve(double* b) {
    const size_t n = static_cast<size_t>(m_n);
    // y = P D b, then L y' = y, U z = y', and x = Q z.
    for (size_t i = 0; i < n; ++i) m_x[static_cast<size_t>(m_pinv[i])] = b[i] * m_scale[i];
    for (size_t k = 0; k < n; ++k) {
        const double yk = m_x[k];
        if (yk == 0) continue;
        for (int q = m_lp[k] + 1; q < m_lp[k + 1]; ++q)
            m_x[static_cast<size_t>(m_li[static_cast<size_t>(q)])] -= m_lx[static_cast<size_t>(q)] * yk;
    }
    for (size_t k = n; k-- > 0;) {
        const int diag = m_up[k + 1] - 1;
        const double zk = m_x[k] / m_ux[static_cast<size_t>(diag)];
        m_x[k] = zk;
        if (zk == 0) continue;
        for (int q = m_up[k]; q < diag; ++q)
            m_x[static_cast<size_t>(m_ui[static_cast<size_t>(q)])] -= m_ux[static_cast<size_t>(q)] * zk;
    }
    for (size_t k = 0; k < n; ++k) {
        b[static_cast<size_t>(m_order[k])] = m_x[k];
        m_x[k] = 0;
    }
}

}  // namespace kvhost
