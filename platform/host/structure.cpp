// Maximum matching (Hopcroft–Karp), the Dulmage–Mendelsohn partition and the
// block-triangular order of the square part, all linear or near-linear in
// the size of the pattern and free of recursion.
#include "kvhost/structure.h"
#include "kvhost/walk.h"

#include <algorithm>
#include <limits>

namespace kvhost {

// Each initializer list is one row's columns, added in order through AddRow; the column count is
// fixed here and is not derived from the listed indices.
Incidence::Incidence(size_t columns, std::initializer_list<std::initializer_list<int>> rows) : cols(columns) {
    for (const auto& r : rows) AddRow(r);
}

// The entry list is reserved to the pattern's non-zero count and the row offsets to one per row
// plus the closing offset, since row r's entries run from start[r] to start[r + 1].
Incidence::Incidence(const SystemPattern& s) : cols(s.cols.size()) {
    index.reserve(s.nonZeros);
    start.reserve(s.rows.size() + 1);
    for (const SystemRow& r : s.rows) AddRow(r.cols);
}

namespace {

// Distance of a row outside the current layers; a reached row's distance plus one can never equal
// it, so unreached rows are never stepped onto.
constexpr int kUnreached = std::numeric_limits<int>::max();

// The columns of a pattern with the rows that reach them.
Incidence Transpose(const Incidence& p) {
    // Counting sort over columns: count[c + 1] first holds column c's entry count, and the running
    // sum turns it into column c's start, e.g. counts 2 and 1 give offsets 0, 2, 3. The rows are
    // scattered in ascending order, so each column's rows come out ascending. The offsets are
    // copied into t.start before count is used as the write cursor.
    Incidence t(p.Rows());
    std::vector<size_t> count(p.cols + 1, 0);
    for (int c : p.index) ++count[static_cast<size_t>(c) + 1];
    for (size_t c = 0; c < p.cols; ++c) count[c + 1] += count[c];
    t.start = count;
    t.index.resize(p.index.size());
    for (size_t r = 0; r < p.Rows(); ++r)
        for (size_t k = p.start[r]; k < p.start[r + 1]; ++k)
            t.index[count[static_cast<size_t>(p.index[k])]++] = static_cast<int>(r);
    return t;
}

// Rows are the left side and columns the right; colOfRow and rowOfCol hold -1 for unmatched, and
// m_next and m_dist are per-row state rebuilt by every Layer call.
class HopcroftKarp {
public:
    explicit HopcroftKarp(const Incidence& p) : m_p(p), m_dist(p.Rows()), m_next(p.Rows()) {
        m_m.colOfRow.assign(p.Rows(), -1);
        m_m.rowOfCol.assign(p.cols, -1);
    }

    // After a greedy start, each phase lays out layers and then tries one augmenting path from
    // every still-unmatched row; the loop ends when no unmatched column is reachable, which leaves
    // the matching maximum.
    Matching Run() {
        Greedy();
        while (Layer())
            for (size_t r = 0; r < m_p.Rows(); ++r)
                if (m_m.colOfRow[r] < 0 && Augment(static_cast<int>(r))) ++m_m.size;
        // The matching is moved out, so Run yields its result only once per object.
        return std::move(m_m);
    }

private:
    // Each row takes the first unmatched column in its listed order. For example, rows {0, 1} and
    // {0} give row 0 column 0 and leave row 1 for the phases, which move row 0 to column 1.
    void Greedy() {
        for (size_t r = 0; r < m_p.Rows(); ++r)
            for (size_t k = m_p.start[r]; k < m_p.start[r + 1]; ++k) {
                const int c = m_p.index[k];
                if (m_m.rowOfCol[static_cast<size_t>(c)] < 0) {
                    Match(static_cast<int>(r), c);
                    ++m_m.size;
                    break;
                }
            }
    }
    // Only the new pair is written; on an augmenting path the row's old column is taken by the row
    // before it, so both directions stay consistent.
    void Match(int r, int c) {
        m_m.colOfRow[static_cast<size_t>(r)] = c;
        m_m.rowOfCol[static_cast<size_t>(c)] = r;
    }
    // Breadth-first layers of rows from the unmatched ones along alternating
    // paths; true when an unmatched column can be reached.
    bool Layer() {
        std::vector<int> queue;
        for (size_t r = 0; r < m_p.Rows(); ++r) {
            // Cursors restart at each row's first entry, since Augment only moves them forward
            // within a phase.
            m_next[r] = m_p.start[r];
            if (m_m.colOfRow[r] < 0) {
                m_dist[r] = 0;
                queue.push_back(static_cast<int>(r));
            } else {
                m_dist[r] = kUnreached;
            }
        }
        bool found = false;
        for (size_t head = 0; head < queue.size(); ++head) {
            const size_t u = static_cast<size_t>(queue[head]);
            for (size_t k = m_p.start[u]; k < m_p.start[u + 1]; ++k) {
                // An alternating path goes from a row to a column and back along the matching to
                // that column's row.
                const int w = m_m.rowOfCol[static_cast<size_t>(m_p.index[k])];
                // The search goes on after a free column is found, so every reachable row gets its
                // layer.
                if (w < 0) {
                    found = true;
                } else if (m_dist[static_cast<size_t>(w)] == kUnreached) {
                    m_dist[static_cast<size_t>(w)] = m_dist[u] + 1;
                    queue.push_back(w);
                }
            }
        }
        return found;
    }
    // A shortest augmenting path from an unmatched row along the layers,
    // searched depth first with an explicit stack; each row's edge cursor
    // only moves forward within a phase, and a row that leads nowhere
    // leaves the layers.
    bool Augment(int root) {
        // The member stack is reused across calls to avoid reallocating per root.
        std::vector<int>& stack = m_stack;
        stack.assign(1, root);
        while (!stack.empty()) {
            const size_t u = static_cast<size_t>(stack.back());
            // A row whose edges are exhausted is dropped from the layers for the rest of the
            // phase, and the parent's cursor skips the edge that led to it.
            if (m_next[u] == m_p.start[u + 1]) {
                m_dist[u] = kUnreached;
                stack.pop_back();
                if (!stack.empty()) ++m_next[static_cast<size_t>(stack.back())];
                continue;
            }
            const int w = m_m.rowOfCol[static_cast<size_t>(m_p.index[m_next[u]])];
            if (w < 0) {
                // Each row on the path takes the column its cursor is at.
                for (int r : stack) Match(r, m_p.index[m_next[static_cast<size_t>(r)]]);
                return true;
            }
            // Only rows exactly one layer deeper are followed, which keeps the path shortest and
            // rules out repeating a row on the stack.
            if (m_dist[static_cast<size_t>(w)] == m_dist[u] + 1)
                stack.push_back(w);
            else
                ++m_next[u];
        }
        return false;
    }

    const Incidence& m_p;
    Matching m_m;
    std::vector<int> m_dist;
    std::vector<size_t> m_next;
    std::vector<int> m_stack;
};

// Marks what alternating paths reach from the unmatched vertices of one
// side: `from` lists each such vertex's neighbours on the other side, and
// `mate` leads back from the other side along the matching.
void Alternate(const Incidence& from, const std::vector<int>& mateOfFrom, const std::vector<int>& mateOfTo,
               std::vector<char>& seenFrom, std::vector<char>& seenTo) {
    std::vector<int> queue;
    for (size_t v = 0; v < from.Rows(); ++v)
        if (mateOfFrom[v] < 0) {
            seenFrom[v] = 1;
            queue.push_back(static_cast<int>(v));
        }
    for (size_t head = 0; head < queue.size(); ++head) {
        const size_t v = static_cast<size_t>(queue[head]);
        for (size_t k = from.start[v]; k < from.start[v + 1]; ++k) {
            const size_t t = static_cast<size_t>(from.index[k]);
            if (seenTo[t]) continue;
            seenTo[t] = 1;
            const int back = mateOfTo[t];
            if (back >= 0 && !seenFrom[static_cast<size_t>(back)]) {
                seenFrom[static_cast<size_t>(back)] = 1;
                queue.push_back(back);
            }
        }
    }
}

// Tarjan's strongly connected components of the square part, without
// recursion. A row depends on the row matched to each square column it
// reaches; a component is closed once everything it depends on is, so the
// components come out in an order in which they can be solved.
std::vector<Decomposition::Block> Blocks(const Incidence& p, const Matching& m, const std::vector<char>& square) {
    // Rows outside the square part are never opened and keep order -1.
    const size_t n = p.Rows();
    // order is the discovery number (-1 unvisited) and low the smallest discovery number reachable
    // within the open components.
    std::vector<int> order(n, -1), low(n, 0);
    std::vector<size_t> next(n, 0);
    std::vector<char> onStack(n, 0);
    // stack holds rows of components not yet closed; path stands in for the call stack of a
    // recursive search.
    std::vector<int> stack, path;
    std::vector<Decomposition::Block> blocks;
    int counter = 0;
    auto open = [&](size_t r) {
        order[r] = low[r] = counter++;
        next[r] = p.start[r];
        stack.push_back(static_cast<int>(r));
        onStack[r] = 1;
        path.push_back(static_cast<int>(r));
    };
    for (size_t root = 0; root < n; ++root) {
        // Roots are square rows not already visited by an earlier tree.
        if (!square[root] || order[root] >= 0) continue;
        open(root);
        while (!path.empty()) {
            const size_t u = static_cast<size_t>(path.back());
            if (next[u] < p.start[u + 1]) {
                const size_t c = static_cast<size_t>(p.index[next[u]++]);
                const int w = m.rowOfCol[c];
                // Edges are skipped for unmatched columns, for the row's own matched column, and
                // for columns matched to rows outside the square part, so the search stays inside
                // the square part.
                if (w < 0 || static_cast<size_t>(w) == u || !square[static_cast<size_t>(w)]) continue;
                const size_t v = static_cast<size_t>(w);
                if (order[v] < 0)
                    open(v);
                else if (onStack[v])
                    low[u] = std::min(low[u], order[v]);
                continue;
            }
            // All of u's edges are done; its low value passes to the row that opened it.
            path.pop_back();
            if (!path.empty()) {
                const size_t parent = static_cast<size_t>(path.back());
                low[parent] = std::min(low[parent], low[u]);
            }
            // u is the first row of its component exactly when nothing reached from it leads to an
            // earlier open row; the component is then everything above u on the stack.
            if (low[u] != order[u]) continue;
            Decomposition::Block b;
            for (;;) {
                const int r = stack.back();
                stack.pop_back();
                onStack[static_cast<size_t>(r)] = 0;
                b.rows.push_back(r);
                if (static_cast<size_t>(r) == u) break;
            }
            // Rows are sorted ascending and cols follows them, so b.cols[i] is the column matched
            // to b.rows[i].
            std::sort(b.rows.begin(), b.rows.end());
            for (int r : b.rows) b.cols.push_back(m.colOfRow[static_cast<size_t>(r)]);
            blocks.push_back(std::move(b));
        }
    }
    return blocks;
}

// Indices whose flag equals value, in ascending order.
std::vector<int> Where(const std::vector<char>& flags, char value) {
    std::vector<int> out;
    for (size_t i = 0; i < flags.size(); ++i)
        if (flags[i] == value) out.push_back(static_cast<int>(i));
    return out;
}

}  // namespace

Matching MaximumMatching(const Incidence& p) { return HopcroftKarp(p).Run(); }

// Zero when there are no blocks, as when Decompose ran without the fine order.
size_t Decomposition::LargestBlock() const {
    size_t n = 0;
    for (const Block& b : blocks) n = std::max(n, b.rows.size());
    return n;
}

Decomposition Decompose(const Incidence& p, bool fine) {
    Decomposition d;
    d.rows = p.Rows();
    d.cols = p.cols;
    // m refers into d, so it stays valid as d is filled.
    d.matching = MaximumMatching(p);
    const Matching& m = d.matching;

    // Part of each row and column: 0 square, 1 over-, 2 under-constrained.
    // The two searches cannot meet (a vertex reached by both would close an
    // augmenting path).
    std::vector<char> overRow(p.Rows(), 0), overCol(p.cols, 0), underRow(p.Rows(), 0), underCol(p.cols, 0);
    // The over-constrained search starts at unmatched rows, goes to their columns, and comes back
    // along the matching.
    Alternate(p, m.colOfRow, m.rowOfCol, overRow, overCol);
    // The under-constrained search runs the same walk from unmatched columns over the transposed
    // pattern, so the column flags come first in its arguments.
    Alternate(Transpose(p), m.rowOfCol, m.colOfRow, underCol, underRow);
    std::vector<char> rowPart(p.Rows(), 0), colPart(p.cols, 0);
    // A row reached by neither search is square.
    for (size_t r = 0; r < p.Rows(); ++r) rowPart[r] = overRow[r] ? 1 : underRow[r] ? 2 : 0;
    for (size_t c = 0; c < p.cols; ++c) colPart[c] = overCol[c] ? 1 : underCol[c] ? 2 : 0;
    d.overRows = Where(rowPart, 1);
    d.overCols = Where(colPart, 1);
    d.underRows = Where(rowPart, 2);
    d.underCols = Where(colPart, 2);
    d.squareRows = Where(rowPart, 0);
    d.squareCols = Where(colPart, 0);
    // Blocks are built only on request; otherwise d.blocks stays empty.
    if (fine) {
        std::vector<char> square(p.Rows());
        for (size_t r = 0; r < p.Rows(); ++r) square[r] = rowPart[r] == 0;
        d.blocks = Blocks(p, m, square);
    }
    return d;
}

const char* ViewName(TimeView view) { return view == TimeView::Steady ? "steady" : "dynamic"; }

// Scans every equation of every node of the tree and stops at the first derivative token; a null
// root gives false.
bool HasDerivatives(QV_ModelType* root) {
    if (!root) return false;
    for (const Node& n : Walk(root))
        for (const QV_RecEquation& eq : n.model->Record().equations)
            for (const QV_Token& t : eq.tokens)
                if (t.kind == QV_Token::Var && dynamic_cast<const QV_Derivative*>(t.var)) return true;
    return false;
}

// Each row's procedure flag adds one.
size_t StructureAnalysis::ProcedureRows() const {
    size_t n = 0;
    for (const SystemRow& r : system.rows) n += r.procedure;
    return n;
}

// In the steady view a derivative operand is mapped to its variable's column, so it counts here as
// long as that variable is an unknown.
bool StructureAnalysis::HasDerivatives() const {
    if (!system.states.empty()) return true;
    for (const auto& [operand, col] : system.column)
        if (col >= 0 && dynamic_cast<const QV_Derivative*>(operand)) return true;
    return false;
}

std::vector<std::string> StructureAnalysis::RowNames(const std::vector<int>& rows) const {
    std::vector<std::string> out;
    for (int r : rows) out.push_back(system.RowName(static_cast<size_t>(r)));
    return out;
}

std::vector<std::string> StructureAnalysis::ColNames(const std::vector<int>& cols) const {
    std::vector<std::string> out;
    for (int c : cols) out.push_back(system.cols[static_cast<size_t>(c)].name);
    return out;
}

// The row's name followed by its equation index after " #".
std::string StructureAnalysis::RowLabel(int row) const {
    return system.RowName(static_cast<size_t>(row)) + " #" +
           std::to_string(system.rows[static_cast<size_t>(row)].index);
}

// The over-constrained rows that the maximum matching left unmatched; which rows these are depends
// on the matching found, hence one choice among several.
std::vector<int> StructureAnalysis::SurplusRows() const {
    std::vector<int> out;
    for (int r : parts.overRows)
        if (parts.matching.colOfRow[static_cast<size_t>(r)] < 0) out.push_back(r);
    return out;
}

// The under-constrained columns left unmatched by the matching, chosen the same way as
// SurplusRows.
std::vector<int> StructureAnalysis::FreeCols() const {
    std::vector<int> out;
    for (int c : parts.underCols)
        if (parts.matching.rowOfCol[static_cast<size_t>(c)] < 0) out.push_back(c);
    return out;
}

StructureAnalysis AnalyseStructure(SystemPattern s) {
    StructureAnalysis a;
    // The pattern is read to build the incidence before it is moved into the result, so this order
    // must be kept.
    a.parts = Decompose(Incidence(s));
    a.system = std::move(s);
    return a;
}

StructureAnalysis AnalyseStructure(QV_ModelType* root, TimeView view) {
    return AnalyseStructure(BuildSystem(root, view));
}

// Results come steady first: the steady view for any choice but Dynamic, and the dynamic view for
// Dynamic, or for Auto when the tree reads a derivative.
std::vector<StructureAnalysis> AnalyseViews(QV_ModelType* root, StructureViews which) {
    std::vector<StructureAnalysis> out;
    if (!root || which == StructureViews::None) return out;
    if (which != StructureViews::Dynamic) out.push_back(AnalyseStructure(root, TimeView::Steady));
    if (which == StructureViews::Dynamic || (which == StructureViews::Auto && HasDerivatives(root)))
        out.push_back(AnalyseStructure(root, TimeView::Dynamic));
    return out;
}

std::string StructureText(const StructureAnalysis& a) {
    const Decomposition& d = a.parts;
    const SystemPattern& s = a.system;
    std::string o = std::string("  ") + ViewName(a.View()) + " view (" +
                    (a.View() == TimeView::Steady ? "a derivative stands for its variable"
                                                  : "a variable whose derivative occurs is a known state") +
                    ")\n";
    // Summary lines are indented four spaces and the listed names six.
    auto line = [&](const std::string& text) { o += "    " + text + "\n"; };
    line("rows " + std::to_string(s.rows.size()) + " (" + std::to_string(a.ProcedureRows()) +
         " procedure outputs), columns " + std::to_string(s.cols.size()) + ", non-zeros " + std::to_string(s.nonZeros) +
         ", matched " + std::to_string(d.matching.size));
    line("degrees of freedom " + std::to_string(d.DegreesOfFreedom()) + " (columns - rows)");
    line("over-constrained: " + std::to_string(d.overRows.size()) + " equations in " +
         std::to_string(d.overCols.size()) + " variables");
    line("under-constrained: " + std::to_string(d.underRows.size()) + " equations in " +
         std::to_string(d.underCols.size()) + " variables");
    line("square: " + std::to_string(d.squareRows.size()) + " equations in " + std::to_string(d.blocks.size()) +
         " blocks, the largest of " + std::to_string(d.LargestBlock()));
    line(std::string("structurally non-singular: ") + (d.NonSingular() ? "yes" : "no"));
    auto rows = [&](const char* title, const std::vector<int>& list) {
        // Empty lists print neither the title nor any names.
        if (list.empty()) return;
        line(title);
        for (int r : list) o += "      " + a.RowLabel(r) + "\n";
    };
    auto cols = [&](const char* title, const std::vector<int>& list) {
        if (list.empty()) return;
        line(title);
        for (int c : list) o += "      " + s.cols[static_cast<size_t>(c)].name + "\n";
    };
    rows("over-constrained equations:", d.overRows);
    cols("over-constrained variables:", d.overCols);
    rows("equations to drop to leave the over-constrained part square (one choice):", a.SurplusRows());
    rows("under-constrained equations:", d.underRows);
    cols("under-constrained variables:", d.underCols);
    cols("variables to give to leave the under-constrained part square (one choice):", a.FreeCols());
    return o;
}

}  // namespace kvhost
