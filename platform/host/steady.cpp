// The steady-state solve: residuals and an exact Jacobian over the rows and
// columns of the tree's equation system, damped Newton with a backtracking
// line search on the residual norm and every step clipped to the unknowns'
// bounds, Eigen's sparse LU for the linear systems.
#include "steady.h"

#include "exchanger.h"

#include <Eigen/SparseCore>
#include <Eigen/SparseLU>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <unordered_map>

namespace kvhost {

namespace {

using Clock = std::chrono::steady_clock;
using Matrix = Eigen::SparseMatrix<double>;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::string Num(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

double MaxAbs(const std::vector<double>& v) {
    double m = 0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

double Norm2(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x * x;
    return std::sqrt(s);
}

// A bound of a variable, or +-infinity where it has none.
double Bound(const QV_Attribute& a, double none) {
    if (!a.Slot().HasValue()) return none;
    const double b = a.Slot().Value().Real();
    return std::isfinite(b) ? b : none;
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

// The unknowns and equations whose Jacobian entries are all zero at the
// point, by name (a few of each): what makes a matrix singular there.
std::string ZeroLines(const Matrix& j, const SystemPattern& sys) {
    std::vector<char> rowUsed(static_cast<size_t>(j.rows()), 0);
    std::vector<std::string> cols, rows;
    for (Eigen::Index c = 0; c < j.outerSize(); ++c) {
        bool any = false;
        for (Matrix::InnerIterator it(j, c); it; ++it)
            if (it.value() != 0) {
                any = true;
                rowUsed[static_cast<size_t>(it.row())] = 1;
            }
        if (!any) cols.push_back(sys.cols[static_cast<size_t>(c)].name);
    }
    for (size_t r = 0; r < rowUsed.size(); ++r)
        if (!rowUsed[r]) rows.push_back(sys.RowName(r));
    auto list = [](const std::vector<std::string>& v) {
        std::string s;
        for (size_t i = 0; i < v.size() && i < 8; ++i) s += (i ? ", " : "") + v[i];
        if (v.size() > 8) s += ", ... (" + std::to_string(v.size()) + " in all)";
        return s;
    };
    std::string out;
    if (!cols.empty()) out += "; unknowns no equation depends on here: " + list(cols);
    if (!rows.empty()) out += "; equations that depend on no unknown here: " + list(rows);
    return out;
}

// ---------------------------------------------------------------------------
// The system in evaluable form: each explicit row with its parsed
// alternatives, each procedure call with the rows of its outputs, and the
// Jacobian's sparsity fixed to the system's incidence.
class Problem {
public:
    explicit Problem(QV_ModelType* root) : m_sys(BuildSystem(root, TimeView::Steady)) {
        const size_t nr = m_sys.rows.size();
        m_rowOf.resize(m_sys.nodes.size());
        for (size_t r = 0; r < nr; ++r) {
            const SystemRow& row = m_sys.rows[r];
            m_rowOf[row.node][row.equations.front()] = r;
            if (row.procedure) continue;
            Explicit e;
            e.row = r;
            const QV_Record& rec = m_sys.nodes[row.node].model->Record();
            for (size_t pos : row.equations) {
                const QV_RecEquation& eq = rec.equations[pos];
                e.alternatives.emplace_back(eq.tokens, [&](const QV_VarParam* v) { return Slot(row, v); },
                                            static_cast<int>(row.cols.size()));
                e.number.push_back(eq.alternative);
                if (eq.conditional >= 0 && static_cast<size_t>(eq.conditional) < rec.conditionals.size() &&
                    !e.conditional) {
                    e.condition = Expression(rec.conditionals[static_cast<size_t>(eq.conditional)].condition, nullptr, 0);
                    e.conditional = true;
                }
            }
            m_explicit.push_back(std::move(e));
            const std::vector<QV_Token>& t = rec.equations[row.equations.front()].tokens;
            if (row.equations.size() == 1 && t.size() == 3 && t[0].kind == QV_Token::Op &&
                t[0].op == static_cast<int>(EOp::Minus) && t[1].kind == QV_Token::Var &&
                t[2].kind == QV_Token::Var && t[1].var && t[2].var)
                m_links.push_back(r);
        }
        for (size_t ni = 0; ni < m_sys.nodes.size(); ++ni) {
            const QV_ProcRecord& procs = m_sys.nodes[ni].model->ProcRecord();
            const QV_Record& rec = m_sys.nodes[ni].model->Record();
            for (size_t c = 0; c < procs.Calls().size(); ++c) {
                const QV_RecProcCall& call = procs.Calls()[c];
                if (!call.procedure) continue;
                Call pc;
                pc.node = ni;
                pc.index = c;
                for (int pos : call.equations) {
                    auto it = m_rowOf[ni].find(static_cast<size_t>(pos));
                    pc.rows.push_back(it == m_rowOf[ni].end() ? SIZE_MAX : it->second);
                    std::vector<int> terms;
                    for (const QV_Token& t : rec.equations[static_cast<size_t>(pos)].tokens)
                        if (t.kind == QV_Token::Var) terms.push_back(ColumnOf(t.var));
                    pc.terms.push_back(std::move(terms));
                }
                m_calls.push_back(std::move(pc));
            }
        }
        // The Jacobian's pattern: every incidence entry, kept even where
        // its value is zero, so that the LU's analysis holds throughout.
        std::vector<Eigen::Triplet<double>> entries;
        entries.reserve(m_sys.nonZeros);
        for (size_t r = 0; r < nr; ++r)
            for (int c : m_sys.rows[r].cols) entries.emplace_back(static_cast<int>(r), c, 0.0);
        m_jac.resize(static_cast<Eigen::Index>(nr), static_cast<Eigen::Index>(m_sys.cols.size()));
        m_jac.setFromTriplets(entries.begin(), entries.end());
        m_jac.makeCompressed();
        m_entry.resize(nr);
        for (size_t r = 0; r < nr; ++r) m_entry[r].assign(m_sys.rows[r].cols.size(), -1);
        for (Eigen::Index c = 0; c < m_jac.outerSize(); ++c)
            for (Eigen::Index k = m_jac.outerIndexPtr()[c]; k < m_jac.outerIndexPtr()[c + 1]; ++k) {
                const size_t r = static_cast<size_t>(m_jac.innerIndexPtr()[k]);
                const std::vector<int>& cols = m_sys.rows[r].cols;
                const auto at = std::lower_bound(cols.begin(), cols.end(), static_cast<int>(c)) - cols.begin();
                m_entry[r][static_cast<size_t>(at)] = k;
            }
        for (const SystemColumn& col : m_sys.cols) {
            auto* v = dynamic_cast<QV_REALVARIABLE*>(col.var);
            m_lower.push_back(v ? Bound(v->LOWER(), -std::numeric_limits<double>::infinity())
                                : -std::numeric_limits<double>::infinity());
            m_upper.push_back(v ? Bound(v->UPPER(), std::numeric_limits<double>::infinity())
                                : std::numeric_limits<double>::infinity());
        }
    }

    const SystemPattern& System() const { return m_sys; }
    size_t Rows() const { return m_sys.rows.size(); }
    size_t Columns() const { return m_sys.cols.size(); }
    Matrix& Jacobian() { return m_jac; }

    std::vector<double> Values() const {
        std::vector<double> x;
        x.reserve(m_sys.cols.size());
        for (const SystemColumn& c : m_sys.cols) x.push_back(c.var->NumericValue());
        return x;
    }
    void SetValues(const std::vector<double>& x) {
        for (size_t i = 0; i < x.size(); ++i) m_sys.cols[i].var->SetCurrentValue(x[i]);
    }
    // x clipped into the unknowns' bounds.
    void Clip(std::vector<double>& x) const {
        for (size_t i = 0; i < x.size(); ++i) x[i] = std::min(std::max(x[i], m_lower[i]), m_upper[i]);
    }

    // The residuals at the model's current values and, with `jacobian`, the
    // Jacobian's values. False with `error` when an equation cannot be
    // evaluated there or a procedure call fails.
    bool Evaluate(std::vector<double>& r, bool jacobian, std::string& error) {
        r.assign(Rows(), 0.0);
        double* values = m_jac.valuePtr();
        std::vector<double> grad;
        // The calls first: a routine may write back into its inputs (a
        // normalised composition), which the explicit rows then see.
        ProcedureOptions po;
        po.jacobian = jacobian;
        for (const Call& c : m_calls) {
            const ProcedureEvaluation ev = EvaluateProcedureCall(m_sys.nodes[c.node], c.index, po);
            if (!ev.ok()) {
                const std::string& path = m_sys.nodes[c.node].path;
                error = (path.empty() ? std::string("(model)") : path) + ": " + ev.label + ": " + ev.problem;
                return false;
            }
            size_t offset = 0;
            for (size_t k = 0; k < c.rows.size(); ++k) {
                const std::vector<int>& terms = c.terms[k];
                if (c.rows[k] != SIZE_MAX) {
                    const size_t row = c.rows[k];
                    if (k < ev.residuals.size()) r[row] = ev.residuals[k];
                    if (jacobian) {
                        const std::vector<int>& cols = m_sys.rows[row].cols;
                        for (size_t j = 0; j < cols.size(); ++j) values[m_entry[row][j]] = 0.0;
                        for (size_t t = 0; t < terms.size() && offset + t < ev.rows.size(); ++t) {
                            if (terms[t] < 0) continue;
                            const auto at = std::lower_bound(cols.begin(), cols.end(), terms[t]) - cols.begin();
                            values[m_entry[row][static_cast<size_t>(at)]] += ev.rows[offset + t];
                        }
                    }
                }
                offset += terms.size();
            }
        }
        for (const Explicit& e : m_explicit) {
            const SystemRow& row = m_sys.rows[e.row];
            const Expression* active = Active(e);
            grad.assign(row.cols.size(), 0.0);
            if (!active) {
                // No alternative holds: the row is empty at this point.
                if (jacobian)
                    for (size_t j = 0; j < grad.size(); ++j) values[m_entry[e.row][j]] = 0.0;
                continue;
            }
            std::string why;
            if (!active->Evaluate(r[e.row], jacobian ? grad.data() : nullptr, &why)) {
                error = m_sys.RowName(e.row) + ": " + why;
                return false;
            }
            if (jacobian)
                for (size_t j = 0; j < grad.size(); ++j) values[m_entry[e.row][j]] = grad[j];
        }
        for (size_t i = 0; i < r.size(); ++i)
            if (!std::isfinite(r[i])) {
                error = m_sys.RowName(i) + ": non-finite residual";
                return false;
            }
        return true;
    }


    // The initialisation pass, for a start the Newton iteration can work
    // from. A value counts as known when it is not an unknown (fixed, a
    // parameter) or this pass set it; the pass never overwrites what it set.
    //  1. Values copied along the links (single equations "a - b").
    //  2. Each side's outlet state at its inlet's: T from TIN, P from P_IN,
    //     H from H_IN, F from IN_F_F, Z(c) from Z_IN(c) of the same object.
    //  3. Each two-phase flash (an object with VFACTOR and LFACTOR) split at
    //     its T, P and Z with ideal K-values: VF, LF, X, Y and the slack
    //     factors of the absent phase.
    //  4. Sweeps of substitution: procedure outputs from their routines,
    //     and each equation with one unknown left solved for it (a few
    //     Newton steps in that unknown), until nothing moves.
    void Initialise(QV_ModelType* root) {
        m_known.assign(Columns(), 0);
        Propagate();
        static const std::pair<const char*, const char*> kOutletFromInlet[] = {
            {"T", "TIN"}, {"P", "P_IN"}, {"H", "H_IN"}, {"F", "IN_F_F"}, {"Z(", "Z_IN("}};
        for (size_t i = 0; i < Columns(); ++i) {
            const SystemColumn& col = m_sys.cols[i];
            const auto [prefix, member] = SplitName(col.name);
            for (const auto& [to, from] : kOutletFromInlet) {
                const std::string t = to;
                const bool element = t.back() == '(';
                if (element ? member.rfind(t, 0) != 0 : member != t) continue;
                const std::string source = prefix + from + (element ? member.substr(t.size()) : "");
                if (auto* f = dynamic_cast<QV_VarParam*>(FindByPath(root, source))) Take(col.var, f->NumericValue(), f);
            }
        }
        Propagate();
        for (const Node& n : m_sys.nodes) InitialiseFlash(n.model);
        Propagate();
        ProcedureOptions po;
        po.jacobian = false;
        po.apply = true;
        for (int sweep = 0; sweep < 50; ++sweep) {
            bool moved = false;
            for (const Call& c : m_calls) {
                EvaluateProcedureCall(m_sys.nodes[c.node], c.index, po);
                // An output is known once every input of its row is.
                for (size_t k = 0; k < c.rows.size(); ++k) {
                    const std::vector<int>& t = c.terms[k];
                    if (t.empty() || t[0] < 0 || m_known[static_cast<size_t>(t[0])]) continue;
                    bool inputs = true;
                    for (size_t j = 1; j < t.size(); ++j) inputs = inputs && (t[j] < 0 || m_known[static_cast<size_t>(t[j])]);
                    if (inputs) {
                        m_known[static_cast<size_t>(t[0])] = 1;
                        moved = true;
                    }
                }
            }
            for (const Explicit& e : m_explicit) moved = SolveForLast(e) || moved;
            moved = Propagate() || moved;
            if (!moved) break;
        }
        EvaluateProcedures(root, po);
    }

private:
    struct Explicit {
        size_t row = 0;
        std::vector<Expression> alternatives;
        std::vector<int> number;  // each alternative's number (1 or 2; 0 outside a conditional)
        bool conditional = false;
        Expression condition;
    };
    struct Call {
        size_t node = 0, index = 0;
        std::vector<size_t> rows;            // the row of each output (SIZE_MAX: none)
        std::vector<std::vector<int>> terms;  // per output: the column of each registered term (-1: constant)
    };

    int ColumnOf(const QV_VarParam* v) const {
        auto it = m_sys.column.find(v);
        return it == m_sys.column.end() ? -1 : it->second;
    }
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
        double c = 1;
        const bool ok = e.condition.Evaluate(c, nullptr);
        const int active = (!ok || c != 0) ? 1 : 2;
        for (size_t i = 0; i < e.alternatives.size(); ++i)
            if (e.number[i] == active) return &e.alternatives[i];
        return nullptr;
    }


    // "HOTSIDE.PLIQ(1).T" -> {"HOTSIDE.PLIQ(1).", "T"}: the last member.
    static std::pair<std::string, std::string> SplitName(const std::string& name) {
        size_t dot = std::string::npos;
        int depth = 0;
        for (size_t i = 0; i < name.size(); ++i) {
            const char ch = name[i];
            depth += ch == '(' ? 1 : ch == ')' ? -1 : 0;
            if (ch == '.' && depth == 0) dot = i;
        }
        if (dot == std::string::npos) return {"", name};
        return {name.substr(0, dot + 1), name.substr(dot + 1)};
    }
    bool Known(const QV_VarParam* v) const {
        const int c = ColumnOf(v);
        return c < 0 || m_known[static_cast<size_t>(c)];
    }
    // Sets an unknown that is not known yet to a value (from a known `from`).
    bool Take(QV_VarParam* to, double value, const QV_VarParam* from = nullptr) {
        const int c = ColumnOf(to);
        if (c < 0 || m_known[static_cast<size_t>(c)] || (from && !Known(from)) || !std::isfinite(value)) return false;
        if (dynamic_cast<const QV_Derivative*>(to) || (from && dynamic_cast<const QV_Derivative*>(from))) return false;
        value = std::min(std::max(value, m_lower[static_cast<size_t>(c)]), m_upper[static_cast<size_t>(c)]);
        m_sys.cols[static_cast<size_t>(c)].var->SetCurrentValue(value);
        m_known[static_cast<size_t>(c)] = 1;
        return true;
    }
    bool Propagate() {
        bool any = false;
        for (bool moved = true; moved;) {
            moved = false;
            for (size_t r : m_links) {
                const std::vector<QV_Token>& t = m_sys.Equation(r).tokens;
                moved = Take(t[1].var, t[2].var->NumericValue(), t[2].var) ||
                        Take(t[2].var, t[1].var->NumericValue(), t[1].var) || moved;
            }
            any = any || moved;
        }
        return any;
    }
    // An equation with one unknown left that is not known: a few Newton
    // steps in that unknown; known when the residual vanishes.
    bool SolveForLast(const Explicit& e) {
        const SystemRow& row = m_sys.rows[e.row];
        int slot = -1;
        for (size_t j = 0; j < row.cols.size(); ++j)
            if (!m_known[static_cast<size_t>(row.cols[j])]) {
                if (slot >= 0) return false;
                slot = static_cast<int>(j);
            }
        if (slot < 0) return false;
        const Expression* active = Active(e);
        if (!active) return false;
        const size_t col = static_cast<size_t>(row.cols[static_cast<size_t>(slot)]);
        QV_VarParam* var = m_sys.cols[col].var;
        const double start = var->NumericValue();
        std::vector<double> grad(row.cols.size());
        for (int it = 0; it < 30; ++it) {
            double r = 0;
            if (!active->Evaluate(r, grad.data())) break;
            const double d = grad[static_cast<size_t>(slot)];
            const double x = var->NumericValue();
            if (std::fabs(r) <= 1e-12 * (1 + std::fabs(x))) return Take(var, x);
            if (d == 0 || !std::isfinite(d)) break;
            double next = x - r / d;
            next = std::min(std::max(next, m_lower[col]), m_upper[col]);
            if (next == x) break;
            var->SetCurrentValue(next);
        }
        var->SetCurrentValue(start);
        return false;
    }
    // A flash object: a two-phase one (VF, LF, X, Y; VFACTOR, LFACTOR) or
    // one with free water (VF, LF1, LF2, Y, X1, X2; VFACTOR, L1FACTOR,
    // L2FACTOR), split at its T, P and Z. An absent phase takes its
    // incipient composition (not normalised), and each slack factor what
    // its phase's fractions lack of the common sum that the equilibrium
    // equations state (factor + sum of the phase's fractions).
    void InitialiseFlash(QV_ModelType* m) {
        auto var = [&](const std::string& path) { return dynamic_cast<QV_VarParam*>(FindByPath(m, path)); };
        QV_VarParam *vf = var("VF"), *vfac = var("VFACTOR"), *t = var("T"), *pr = var("P");
        const bool water = var("LF2") && var("L2FACTOR");
        const std::string one = water ? "1" : "";
        QV_VarParam *lf1 = var("LF" + one), *l1fac = var("L" + one + "FACTOR");
        if (!vf || !vfac || !t || !pr || !lf1 || !l1fac || !Known(t) || !Known(pr)) return;
        const std::vector<std::string>& comps = QV_Flowsheet::Get().Components();
        const std::string x1 = water ? "X1(" : "X(";
        std::vector<double> z;
        for (const std::string& c : comps) {
            QV_VarParam* zc = var("Z(" + c + ")");
            if (!zc || !Known(zc) || !var(x1 + c + ")") || !var("Y(" + c + ")")) return;
            if (water && !var("X2(" + c + ")")) return;
            z.push_back(zc->NumericValue());
        }
        const IdealSplit s = SplitIdeal(comps, z, t->NumericValue(), pr->NumericValue(), water);
        if (!s.ok) return;
        const double v = s.vapourFraction, l2 = s.liquid2Fraction, l1 = 1 - v - l2;
        const size_t n = comps.size();
        std::vector<double> y(n), x(n), w(n);
        double sy = 0, sx = 0, sw = 0;
        for (size_t i = 0; i < n; ++i) {
            y[i] = v > 0 ? s.y[i] : s.k[i] * s.x[i];
            x[i] = l1 > 0 ? s.x[i] : s.y[i] / s.k[i];
            // Free water: pure water where it forms, else the water its
            // K-value puts in equilibrium with the vapour.
            w[i] = l2 > 0 || s.k2w <= 0 ? s.x2[i] : s.x2[i] * y[i] / s.k2w;
            sy += y[i];
            sx += x[i];
            sw += w[i];
        }
        for (size_t i = 0; i < n; ++i) {
            Take(var("Y(" + comps[i] + ")"), y[i]);
            Take(var(x1 + comps[i] + ")"), x[i]);
            if (water) Take(var("X2(" + comps[i] + ")"), w[i]);
        }
        const double common = v > 0 ? sy : l1 > 0 ? sx : sw;
        Take(vf, v);
        Take(lf1, l1);
        Take(vfac, common - sy);
        Take(l1fac, common - sx);
        if (water) {
            Take(var("LF2"), l2);
            Take(var("L2FACTOR"), common - sw);
        }
    }
    SystemPattern m_sys;
    std::vector<std::unordered_map<size_t, size_t>> m_rowOf;  // per node: equation position -> row
    std::vector<Explicit> m_explicit;
    std::vector<Call> m_calls;
    Matrix m_jac;
    std::vector<std::vector<Eigen::Index>> m_entry;  // per row, per column of the row: its place in m_jac
    std::vector<double> m_lower, m_upper;
    std::vector<size_t> m_links;  // rows that are single equations "a - b"
    std::vector<char> m_known;     // per column: set by the initialisation pass
};

}  // namespace

// ---------------------------------------------------------------------------
SteadyResult SolveSteady(QV_ModelType* root, const SteadyOptions& opt) {
    SteadyResult res;
    Problem p(root);
    res.rows = p.Rows();
    res.columns = p.Columns();
    const SystemPattern& sys = p.System();
    auto rowName = [&](size_t i) { return sys.RowName(i); };
    auto colName = [&](size_t i) { return sys.cols[i].name; };
    if (p.Rows() != p.Columns()) {
        const long long dof = static_cast<long long>(p.Columns()) - static_cast<long long>(p.Rows());
        res.error = "the system is not square: " + std::to_string(p.Rows()) + " equations, " +
                    std::to_string(p.Columns()) + " unknowns (" + std::to_string(dof) +
                    " degrees of freedom; fix the inlets and the design variables: the structural analysis names them)";
        return res;
    }
    if (opt.initialise) p.Initialise(root);

    std::vector<double> x = p.Values();
    p.Clip(x);
    p.SetValues(x);
    std::vector<double> r;
    std::string error;
    auto residuals = [&](bool jacobian) {
        const auto t0 = Clock::now();
        const bool ok = p.Evaluate(r, jacobian, error);
        (jacobian ? res.jacobianSeconds : res.residualSeconds) += Seconds(t0);
        ++(jacobian ? res.jacobianEvaluations : res.residualEvaluations);
        return ok;
    };
    auto values = [&] {
        for (size_t i = 0; i < sys.cols.size(); ++i) res.values.push_back({sys.cols[i].name, sys.cols[i].var->NumericValue()});
    };
    auto finish = [&](const std::string& why) {
        res.error = why;
        if (!r.empty()) res.largestResiduals = Largest(r, opt.named, rowName);
        values();
        return res;
    };
    if (!residuals(false)) return finish("the residuals cannot be evaluated at the start: " + error);
    res.history.push_back(MaxAbs(r));

    Eigen::SparseLU<Matrix, Eigen::COLAMDOrdering<int>> lu;
    bool analysed = false;
    std::vector<double> dx(p.Columns());
    for (;;) {
        if (res.history.back() <= opt.tolerance) {
            res.converged = true;
            res.largestResiduals = Largest(r, opt.named, rowName);
            values();
            return res;
        }
        if (res.iterations >= opt.maxIterations)
            return finish("not converged in " + std::to_string(opt.maxIterations) + " iterations");
        ++res.iterations;

        x = p.Values();  // a routine may have written back into its inputs
        if (!residuals(true)) return finish("the Jacobian cannot be evaluated: " + error);
        const double norm = Norm2(r);

        const auto t0 = Clock::now();
        if (!analysed) {
            lu.analyzePattern(p.Jacobian());
            analysed = true;
        }
        lu.factorize(p.Jacobian());
        if (lu.info() != Eigen::Success) {
            res.linearSeconds += Seconds(t0);
            return finish("the Jacobian is singular (" + lu.lastErrorMessage() + ")" + ZeroLines(p.Jacobian(), sys));
        }
        Eigen::VectorXd rhs(static_cast<Eigen::Index>(r.size()));
        for (size_t i = 0; i < r.size(); ++i) rhs[static_cast<Eigen::Index>(i)] = -r[i];
        const Eigen::VectorXd step = lu.solve(rhs);
        res.linearSeconds += Seconds(t0);
        ++res.linearSolves;
        for (size_t i = 0; i < dx.size(); ++i) dx[i] = step[static_cast<Eigen::Index>(i)];
        res.largestSteps = Largest(dx, opt.named, colName);
        if (lu.info() != Eigen::Success || MaxAbs(dx) != MaxAbs(dx) || !std::isfinite(MaxAbs(dx)))
            return finish("the Newton step is not finite");

        // Backtracking on the residual's 2-norm, every trial point clipped
        // into the bounds.
        double lambda = 1;
        bool accepted = false;
        std::string trialError;
        std::vector<double> trial(x.size());
        for (int h = 0; h <= opt.maxHalvings; ++h, lambda *= 0.5) {
            for (size_t i = 0; i < x.size(); ++i) trial[i] = x[i] + lambda * dx[i];
            p.Clip(trial);
            p.SetValues(trial);
            if (!residuals(false)) {
                trialError = error;
                continue;
            }
            if (Norm2(r) <= (1 - 1e-4 * lambda) * norm) {
                accepted = true;
                break;
            }
        }
        if (!accepted) {
            p.SetValues(x);
            residuals(false);
            std::string why = "the line search found no decrease of the residual norm after " +
                              std::to_string(opt.maxHalvings) + " halvings of the step";
            if (!trialError.empty()) why += " (last failed evaluation: " + trialError + ")";
            return finish(why);
        }
        res.damping.push_back(lambda);
        res.history.push_back(MaxAbs(r));
    }
}

std::vector<JacobianMismatch> CheckJacobian(QV_ModelType* root, double tolerance, std::string* error) {
    std::vector<JacobianMismatch> out;
    Problem p(root);
    const SystemPattern& sys = p.System();
    std::vector<double> r0, rp, rm;
    std::string why;
    if (!p.Evaluate(r0, true, why)) {
        if (error) *error = why;
        return out;
    }
    const Matrix j = p.Jacobian();
    const std::vector<double> x = p.Values();
    for (Eigen::Index c = 0; c < j.outerSize(); ++c) {
        const size_t ci = static_cast<size_t>(c);
        const double h = 1e-6 * std::max(1.0, std::fabs(x[ci]));
        std::vector<double> xp = x, xm = x;
        xp[ci] += h;
        xm[ci] -= h;
        p.SetValues(xp);
        const bool okp = p.Evaluate(rp, false, why);
        p.SetValues(xm);
        const bool okm = p.Evaluate(rm, false, why);
        p.SetValues(x);
        if (!okp || !okm) continue;  // no difference at a domain edge
        for (Matrix::InnerIterator it(j, c); it; ++it) {
            const size_t ri = static_cast<size_t>(it.row());
            const double fd = (rp[ri] - rm[ri]) / (2 * h);
            if (std::fabs(it.value() - fd) > tolerance * (1 + std::fabs(fd)))
                out.push_back({sys.RowName(ri), sys.cols[ci].name, it.value(), fd});
        }
    }
    p.Evaluate(r0, false, why);  // leave the calls at the unperturbed point
    return out;
}

std::string SteadyReport(const SteadyResult& r) {
    std::string s = r.converged ? "converged" : "NOT CONVERGED";
    s += " after " + std::to_string(r.iterations) + " iteration(s); " + std::to_string(r.rows) + " equations, " +
         std::to_string(r.columns) + " unknowns\n";
    if (!r.error.empty()) s += "  " + r.error + "\n";
    if (r.history.empty()) return s;
    s += "  largest residual by iteration:";
    for (size_t i = 0; i < r.history.size(); ++i) {
        s += ' ';
        s += Num(r.history[i]);
        if (i > 0 && i - 1 < r.damping.size() && r.damping[i - 1] != 1) {
            s += " (step ";
            s += Num(r.damping[i - 1]);
            s += ')';
        }
    }
    s += "\n  final residual norm " + Num(r.FinalNorm()) + "\n";
    if (!r.converged) {
        s += "  largest residuals:\n";
        for (const NamedValue& v : r.largestResiduals) s += "    " + v.name + " = " + Num(v.value) + "\n";
        s += "  largest entries of the last Newton step:\n";
        for (const NamedValue& v : r.largestSteps) s += "    " + v.name + " " + Num(v.value) + "\n";
    }
    return s;
}

std::string SolveText(QV_ModelType* root, const SteadyResult& r) {
    std::string s = "SOLVE\n";
    for (const NamedValue& v : SteadyHeadline(root)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.10g", v.value);
        s += "  " + v.name + " = " + buf + "\n";
    }
    return s + "  " + SteadyReport(r);
}

}  // namespace kvhost
