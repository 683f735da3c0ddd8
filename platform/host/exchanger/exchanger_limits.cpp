// Fixed values of the exchanger that its inlets cannot give: a duty more
// than the two streams can exchange (or of the wrong sign), an outlet
// temperature or vapour fraction that no such duty reaches. The limit is
// the duty at which the streams meet: in counter-current flow one outlet at
// the other side's inlet temperature (the side whose stream takes up less
// heat over the inlets' span), in co-current flow both outlets at one
// temperature; that is what any area, however large, approaches. Each
// side's outlet at a temperature comes from its own property model at the
// inlet's composition and at the pressure the side reaches: the inlet's
// less the pressure change that the model's own equations give from the
// inlets (specified or from a correlation). The inlet's enthalpy is at the
// inlet's own pressure, as the fixed inlet has it (ExchangerInlet).
#include "kvhost/exchanger.h"

#include "kvhost/inlets.h"
#include "kvhost/names.h"
#include "kvhost/newton.h"
#include "kvhost/residuals.h"
#include "kvhost/start.h"
#include "kvhost/structure.h"
#include "kvhost/walk.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace kvhost {

namespace {

QV_REALVARIABLE* Var(QV_ModelType* root, const std::string& path) {
    return dynamic_cast<QV_REALVARIABLE*>(FindByPath(root, path));
}

bool Fixed(const QV_REALVARIABLE* v) { return v && v->SpecKind() == QV_SPEC_FIXED; }

std::string Celsius(double t) { return NumberText(t) + " C"; }
std::string Duty(double q) { return NumberText(q) + " GJ/hr"; }
std::string Bar(double p) { return NumberText(p) + " bar"; }

// The values the members at `paths` take where the model's own equations
// give them from what is fixed: the blocks of the system's block-triangular
// order that they read, solved in that order from the solve's own start. A
// fixed member as it is. None where the system is singular or such a block
// does not converge. The tree's values are left where the solves took them.
std::optional<std::vector<double>> Determined(QV_ModelType* root, const std::vector<std::string>& paths) {
    ResidualSystem sys(root);
    std::vector<int> wanted;
    std::vector<double> out;
    for (const std::string& path : paths) {
        QV_REALVARIABLE* v = Var(root, path);
        if (!v) return std::nullopt;
        wanted.push_back(sys.ColumnOf(v));
        out.push_back(v->NumericValue());
    }
    const Decomposition d = Decompose(Incidence(sys.System()), true);
    if (!d.NonSingular()) return std::nullopt;
    std::vector<int> blockOf(sys.Columns(), -1);
    for (size_t b = 0; b < d.blocks.size(); ++b)
        for (int c : d.blocks[b].cols) blockOf[static_cast<size_t>(c)] = static_cast<int>(b);
    // The blocks the wanted columns read, through every row of each.
    std::vector<char> needed(d.blocks.size(), 0);
    std::vector<int> open;
    for (int c : wanted)
        if (c >= 0) open.push_back(blockOf[static_cast<size_t>(c)]);
    while (!open.empty()) {
        const int b = open.back();
        open.pop_back();
        if (b < 0 || needed[static_cast<size_t>(b)]) continue;
        needed[static_cast<size_t>(b)] = 1;
        for (int r : d.blocks[static_cast<size_t>(b)].rows)
            for (int c : sys.System().rows[static_cast<size_t>(r)].cols) open.push_back(blockOf[static_cast<size_t>(c)]);
    }
    StartPass pass(sys);
    pass.Propagate();
    StartExchanger(pass);
    pass.Propagate();
    pass.Sweep();
    NewtonOptions o;
    o.maxIterations = 50;
    for (size_t b = 0; b < d.blocks.size(); ++b)
        if (needed[b] && !SolveBlock(sys, d.blocks[b].rows, d.blocks[b].cols, o).converged) return std::nullopt;
    for (size_t i = 0; i < paths.size(); ++i)
        if (wanted[i] >= 0) out[i] = sys.System().cols[static_cast<size_t>(wanted[i])].var->NumericValue();
    return out;
}

// The temperature between a and b where f changes sign (f(a), f(b) of
// opposite signs), to a microkelvin; none where f cannot be evaluated.
template <class F>
std::optional<double> Crossing(F f, double a, double b) {
    std::optional<double> fa = f(a);
    if (!fa) return std::nullopt;
    for (int i = 0; i < 60 && std::fabs(b - a) > 1e-6; ++i) {
        const double m = 0.5 * (a + b);
        const std::optional<double> fm = f(m);
        if (!fm) return std::nullopt;
        if ((*fm > 0) == (*fa > 0)) {
            a = m;
            fa = fm;
        } else {
            b = m;
        }
    }
    return 0.5 * (a + b);
}

// Where f changes sign, searched out from x on both sides in steps that
// double up to `reach` kelvin; none where it does not within that.
template <class F>
std::optional<double> Around(F f, double x, double reach) {
    const std::optional<double> fx = f(x);
    if (!fx) return std::nullopt;
    if (*fx == 0) return x;
    double below = x, above = x;
    for (double step = 0.25; step <= reach; step *= 2) {
        for (double* at : {&below, &above}) {
            const double next = at == &below ? x - step : x + step;
            const std::optional<double> fn = f(next);
            if (!fn) continue;
            if ((*fn > 0) != (*fx > 0) || *fn == 0) return Crossing(f, *at, next);
            *at = next;
        }
    }
    return std::nullopt;
}

// One side: its inlet as fixed, the pressure its outlet reaches, and the
// duty its stream gives up (hot) or takes up (cold) leaving at a
// temperature.
class Side {
public:
    Side(QV_ModelType* root, const char* port, const char* side, bool hot)
        : m_root(root), m_port(port), m_side(side), m_hot(hot) {
        QV_REALVARIABLE *f = Var(root, m_port + ".F"), *t = Var(root, m_port + ".T"), *p = Var(root, m_port + ".P");
        m_ok = Fixed(f) && Fixed(t) && Fixed(p);
        // Solids and true components carry heat the property model's
        // enthalpy leaves out.
        for (const char* option : {"SOLIDSPRESENT", "TRUECOMPS"}) {
            auto* o = dynamic_cast<QV_STRINGPARAMETER*>(FindByPath(root, m_side + "." + option));
            m_ok = m_ok && !(o && o->v() && std::string(o->v()) == "Yes");
        }
        if (!m_ok) return;
        m_state.F = f->NumericValue();
        m_state.T = t->NumericValue();
        m_state.P = p->NumericValue();
        for (const std::string& c : QV_Flowsheet::Get().Components()) {
            QV_REALVARIABLE* z = Var(root, m_port + ".Z(" + c + ")");
            if (!Fixed(z)) m_ok = false;
            else m_state.z[c] = z->NumericValue();
        }
        m_out = m_state.P;
    }
    bool Ok() const { return m_ok; }
    const std::string& Name() const { return m_side; }
    double Inlet() const { return m_state.T; }
    // The pressure the outlet reaches, and whether it is another than the
    // inlet's.
    void Reaches(double p) { m_out = p; }
    double Outlet() const { return m_out; }
    bool Drops() const { return m_out != m_state.P; }
    // The duty at an outlet temperature, with the sign of the heat from
    // hot to cold; none where the property model cannot compute the state.
    std::optional<double> DutyAt(double t) {
        if (!m_in) m_in = At(m_state.T, m_state.P);
        const std::optional<State> out = At(t, m_out);
        if (!*m_in || !out) return std::nullopt;
        return m_state.F * (m_hot ? (*m_in)->h - out->h : out->h - (*m_in)->h);
    }
    // The outlet's vapour fraction at a temperature; none where the
    // property model has none or cannot compute the state.
    std::optional<double> VaporAt(double t) {
        const std::optional<State> out = At(t, m_out);
        return out && out->vf ? out->vf : std::nullopt;
    }
    // The outlet temperature at which nothing is exchanged: the inlet's,
    // or where a pressure change moves it, the one at which the outlet
    // holds the inlet's enthalpy.
    std::optional<double> Unchanged() {
        if (!Drops()) return m_state.T;
        return Around([&](double t) { return DutyAt(t); }, m_state.T, 256);
    }

private:
    struct State {
        double h = 0;
        std::optional<double> vf;
    };
    std::optional<State> At(double t, double p) {
        const std::pair<double, double> key{t, p};
        if (const auto known = m_at.find(key); known != m_at.end()) return known->second;
        InletState s = m_state;
        s.T = t;
        s.P = p;
        const InletValues v = ExchangerOutlet(m_root, m_port, s);
        std::optional<State> state;
        if (v.error.empty())
            for (const NamedValue& nv : v.values) {
                if (!std::isfinite(nv.value)) return m_at[key] = std::nullopt;
                if (nv.name == "H") state = State{nv.value, state ? state->vf : std::nullopt};
                if (nv.name == "VF" && state) state->vf = nv.value;
            }
        return m_at[key] = state;
    }

    QV_ModelType* m_root;
    std::string m_port, m_side;
    bool m_hot, m_ok = false;
    InletState m_state;
    double m_out = 0;
    std::optional<std::optional<State>> m_in;
    std::map<std::pair<double, double>, std::optional<State>> m_at;
};

// The most the inlets allow: the duty, with the sign of the heat from hot
// to cold, and where it leaves each outlet.
struct Limit {
    double duty = 0, hotOut = 0, coldOut = 0;
    std::string where;  // "where the hot side leaves at the cold inlet's 20 C"
};

std::optional<Limit> LimitOf(Side& hot, Side& cold, bool counter) {
    const double th = hot.Inlet(), tc = cold.Inlet();
    Limit l;
    if (th == tc && !hot.Drops() && !cold.Drops()) return Limit{0, th, tc, "with both inlets at " + Celsius(th)};
    // Where a side's duty reaches the limit, between where it exchanges
    // nothing and the other side's inlet.
    auto outletAt = [&l](Side& side, double to) -> std::optional<double> {
        const std::optional<double> from = side.Unchanged();
        if (!from) return std::nullopt;
        return Crossing([&](double x) -> std::optional<double> {
            const std::optional<double> q = side.DutyAt(x);
            return q ? std::optional<double>(*q - l.duty) : std::nullopt;
        }, *from, to);
    };
    // ", at 0.8 bar" where the side leaves at another pressure than its
    // inlet's.
    auto at = [](const Side& side) { return side.Drops() ? " and " + Bar(side.Outlet()) : std::string(); };
    if (counter) {
        const std::optional<double> byHot = hot.DutyAt(tc), byCold = cold.DutyAt(th);
        if (!byHot || !byCold) return std::nullopt;
        const bool hotLimits = std::fabs(*byHot) <= std::fabs(*byCold);
        l.duty = hotLimits ? *byHot : *byCold;
        const std::optional<double> other = hotLimits ? outletAt(cold, th) : outletAt(hot, tc);
        if (!other) return std::nullopt;
        l.hotOut = hotLimits ? tc : *other;
        l.coldOut = hotLimits ? *other : th;
        l.where = hotLimits ? "where the hot side leaves at the cold inlet's " + Celsius(tc) + at(hot)
                            : "where the cold side leaves at the hot inlet's " + Celsius(th) + at(cold);
        return l;
    }
    // Co-current: the outlets meet where the two sides' duties agree.
    const auto t = Crossing([&](double x) -> std::optional<double> {
        const auto qh = hot.DutyAt(x), qc = cold.DutyAt(x);
        return qh && qc ? std::optional<double>(*qh - *qc) : std::nullopt;
    }, tc, th);
    const std::optional<double> q = t ? hot.DutyAt(*t) : std::nullopt;
    if (!q) return std::nullopt;
    return Limit{*q, *t, *t, "where both outlets reach " + Celsius(*t)};
}

// Whether a value lies outside [a, b] (either order), with the slack of
// rounding.
bool Outside(double v, double a, double b) {
    const double slack = 1e-6 * std::max(std::fabs(a), std::fabs(b)) + 1e-9;
    return v < std::min(a, b) - slack || v > std::max(a, b) + slack;
}

// Whether a duty lies outside what the inlets allow: 0 to the limit's.
bool Beyond(double q, double limit) { return Outside(q, 0, limit); }

}  // namespace

std::vector<std::string> ExchangerLimits(QV_ModelType* root) {
    std::vector<std::string> out;
    if (!root) return out;
    Side hot(root, "IN_H", "HOTSIDE", true), cold(root, "IN_C", "COLDSIDE", false);
    if (!hot.Ok() || !cold.Ok()) return out;
    // The fixed values the limit concerns; nothing to compute without one.
    enum Kind { kDuty, kTemperature, kVapour };
    struct Given {
        std::string path;
        double value;
        Kind kind;
        Side* side;   // the side of an outlet's value
        double sign;  // a duty's: -1 for the cold side's
    };
    std::vector<Given> given;
    auto consider = [&](const char* path, Kind kind, Side* side, double sign) {
        if (QV_REALVARIABLE* v = Var(root, path); Fixed(v)) given.push_back({path, v->NumericValue(), kind, side, sign});
    };
    consider("Q", kDuty, nullptr, 1);
    consider("HOTSIDE.Q", kDuty, nullptr, 1);
    consider("COLDSIDE.Q", kDuty, nullptr, -1);
    for (const char* path : {"HOTSIDE.T", "T_OUT_HOT"}) consider(path, kTemperature, &hot, 1);
    for (const char* path : {"COLDSIDE.T", "T_OUT_COLD"}) consider(path, kTemperature, &cold, 1);
    consider("HOTSIDE.VF", kVapour, &hot, 1);
    consider("COLDSIDE.VF", kVapour, &cold, 1);
    if (given.empty()) return out;
    auto* dir = dynamic_cast<QV_STRINGPARAMETER*>(FindByPath(root, "LMTDFLOWDIR"));
    const bool counter = !(dir && dir->v() && std::string(dir->v()) == "Cocurrent");

    // The system and the property models are solved in place on the way:
    // every value is put back after.
    std::vector<std::pair<QV_REALVARIABLE*, double>> values;
    for (const auto& [operand, name] : OperandNames(root)) {
        (void)name;
        if (auto* v = dynamic_cast<QV_REALVARIABLE*>(const_cast<QV_VarParam*>(operand)))
            values.emplace_back(v, v->NumericValue());
    }
    auto putBack = [&] {
        for (const auto& [v, value] : values) v->SetCurrentValue(value);
    };
    // The pressures the sides reach; a limit at any other would not be one.
    const std::optional<std::vector<double>> reached = Determined(root, {"HOTSIDE.P", "COLDSIDE.P"});
    putBack();
    if (!reached) return out;
    hot.Reaches((*reached)[0]);
    cold.Reaches((*reached)[1]);
    const std::optional<Limit> limit = LimitOf(hot, cold, counter);
    const std::string arrangement = " (" + std::string(counter ? "counter-current" : "co-current") + ", however large the area)";
    for (const Given& g : given) {
        if (!limit) break;
        if (g.kind == kDuty) {
            const double q = g.sign * g.value;
            if (!Beyond(q, limit->duty)) continue;
            out.push_back(g.path + " = " + Duty(g.value) + " is beyond what the inlets allow: from 0 to " +
                          Duty(g.sign * limit->duty) + ", the most " + limit->where + arrangement);
            continue;
        }
        Side& side = *g.side;
        const bool isHot = &side == &hot;
        const double far = isHot ? limit->hotOut : limit->coldOut;
        const std::optional<double> near = side.Unchanged();
        if (!near) continue;
        // The outlet's span: from where nothing is exchanged to where the
        // most is, each at the pressure the side reaches.
        const std::string leaves = "the " + std::string(isHot ? "hot" : "cold") + " side leaves" +
                                   (side.Drops() ? " at " + Bar(side.Outlet()) : "");
        const std::string ends = std::string(": at ") + (side.Drops() ? "" : "its inlet's ") + Celsius(*near) +
                                 " nothing is exchanged, at " + Celsius(far) + " the most the inlets allow, " +
                                 Duty(limit->duty) + ", " + limit->where + arrangement;
        if (g.kind == kTemperature) {
            const std::optional<double> q = side.DutyAt(g.value);
            if (!q || !Beyond(*q, limit->duty)) continue;
            out.push_back(g.path + " = " + Celsius(g.value) + " is beyond what the inlets allow: " + leaves + " from " +
                          Celsius(std::min(far, *near)) + " to " + Celsius(std::max(far, *near)) + ends);
            continue;
        }
        // A vapour fraction: the outlet's over the same span, which rises
        // with its temperature.
        const std::optional<double> least = side.VaporAt(std::min(far, *near)), most = side.VaporAt(std::max(far, *near));
        if (!least || !most || !Outside(g.value, *least, *most)) continue;
        std::string line = g.path + " = " + NumberText(g.value) + " is beyond what the inlets allow: " + leaves +
                           " with a vapour fraction from " + NumberText(*least) + " to " + NumberText(*most) + ends;
        // What it would take, where the side reaches that fraction at all.
        const std::optional<double> t = Around(
            [&](double x) -> std::optional<double> {
                const std::optional<double> vf = side.VaporAt(x);
                return vf ? std::optional<double>(*vf - g.value) : std::nullopt;
            },
            g.value > std::max(*least, *most) ? std::max(far, *near) : std::min(far, *near), 1024);
        const std::optional<double> needs = t ? side.DutyAt(*t) : std::nullopt;
        if (needs) line += "; " + NumberText(g.value) + " needs " + Duty(*needs) + " (at " + Celsius(*t) + ")";
        out.push_back(line);
    }
    putBack();
    return out;
}

}  // namespace kvhost
