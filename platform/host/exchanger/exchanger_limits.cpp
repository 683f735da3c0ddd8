// Fixed values of the exchanger that its inlets cannot give: a duty more
// than the two streams can exchange (or of the wrong sign), an outlet
// temperature that no such duty reaches. The limit is the duty at which
// the streams meet: in counter-current flow one outlet at the other side's
// inlet temperature (the side whose stream takes up less heat over the
// inlets' span), in co-current flow both outlets at one temperature; that
// is what any area, however large, approaches. Each side's duty at an
// outlet temperature comes from its own property model at the inlet's
// pressure and composition, as the inlet's enthalpy does (ExchangerInlet).
#include "kvhost/exchanger.h"

#include "kvhost/inlets.h"
#include "kvhost/names.h"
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

// One side: its inlet as fixed, and the duty its stream gives up (hot) or
// takes up (cold) leaving at a temperature.
class Side {
public:
    Side(QV_ModelType* root, const char* port, const char* side, bool hot) : m_root(root), m_port(port), m_hot(hot) {
        QV_REALVARIABLE *f = Var(root, m_port + ".F"), *t = Var(root, m_port + ".T"), *p = Var(root, m_port + ".P");
        m_ok = Fixed(f) && Fixed(t) && Fixed(p);
        // Solids and true components carry heat the property model's
        // enthalpy leaves out.
        for (const char* option : {"SOLIDSPRESENT", "TRUECOMPS"}) {
            auto* o = dynamic_cast<QV_STRINGPARAMETER*>(FindByPath(root, std::string(side) + "." + option));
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
    }
    bool Ok() const { return m_ok; }
    double Inlet() const { return m_state.T; }
    // The duty at an outlet temperature, with the sign of the heat from
    // hot to cold; none where the property model cannot compute the state.
    std::optional<double> DutyAt(double t) {
        const std::optional<double> in = Enthalpy(m_state.T), out = Enthalpy(t);
        if (!in || !out) return std::nullopt;
        return m_state.F * (m_hot ? *in - *out : *out - *in);
    }

private:
    std::optional<double> Enthalpy(double t) {
        if (const auto known = m_h.find(t); known != m_h.end()) return known->second;
        InletState s = m_state;
        s.T = t;
        const InletValues v = ExchangerInlet(m_root, m_port, s);
        std::optional<double> h;
        for (const NamedValue& nv : v.values)
            if (v.error.empty() && nv.name == "H" && std::isfinite(nv.value)) h = nv.value;
        return m_h[t] = h;
    }

    QV_ModelType* m_root;
    std::string m_port;
    bool m_hot, m_ok = false;
    InletState m_state;
    std::map<double, std::optional<double>> m_h;
};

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

// The most the inlets allow: the duty, with the sign of the heat from hot
// to cold, and where it leaves each outlet.
struct Limit {
    double duty = 0, hotOut = 0, coldOut = 0;
    std::string where;  // "where the hot side leaves at the cold inlet's 20 C"
};

std::optional<Limit> LimitOf(Side& hot, Side& cold, bool counter) {
    const double th = hot.Inlet(), tc = cold.Inlet();
    Limit l;
    if (th == tc) return Limit{0, th, tc, "with both inlets at " + Celsius(th)};
    // Where a side's duty reaches the limit, between its inlet and the
    // other side's.
    auto outletAt = [&l](Side& side, double from, double to) {
        return Crossing([&](double x) -> std::optional<double> {
            const std::optional<double> q = side.DutyAt(x);
            return q ? std::optional<double>(*q - l.duty) : std::nullopt;
        }, from, to);
    };
    if (counter) {
        const std::optional<double> byHot = hot.DutyAt(tc), byCold = cold.DutyAt(th);
        if (!byHot || !byCold) return std::nullopt;
        const bool hotLimits = std::fabs(*byHot) <= std::fabs(*byCold);
        l.duty = hotLimits ? *byHot : *byCold;
        const std::optional<double> other = hotLimits ? outletAt(cold, tc, th) : outletAt(hot, th, tc);
        if (!other) return std::nullopt;
        l.hotOut = hotLimits ? tc : *other;
        l.coldOut = hotLimits ? *other : th;
        l.where = hotLimits ? "where the hot side leaves at the cold inlet's " + Celsius(tc)
                            : "where the cold side leaves at the hot inlet's " + Celsius(th);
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

// Whether a duty lies outside what the inlets allow: 0 to the limit's.
bool Beyond(double q, double limit) {
    const double slack = 1e-6 * std::fabs(limit) + 1e-9;
    return limit >= 0 ? (q < -slack || q > limit + slack) : (q > slack || q < limit - slack);
}

}  // namespace

std::vector<std::string> ExchangerLimits(QV_ModelType* root) {
    std::vector<std::string> out;
    if (!root) return out;
    Side hot(root, "IN_H", "HOTSIDE", true), cold(root, "IN_C", "COLDSIDE", false);
    if (!hot.Ok() || !cold.Ok()) return out;
    // The fixed values the limit concerns; nothing to compute without one.
    struct Given {
        std::string path;
        double value;
        int kind;  // 0 a duty (-1 times it for the cold side's), 1 the hot outlet, 2 the cold outlet
        double sign;
    };
    std::vector<Given> given;
    auto consider = [&](const char* path, int kind, double sign) {
        if (QV_REALVARIABLE* v = Var(root, path); Fixed(v)) given.push_back({path, v->NumericValue(), kind, sign});
    };
    consider("Q", 0, 1);
    consider("HOTSIDE.Q", 0, 1);
    consider("COLDSIDE.Q", 0, -1);
    for (const char* path : {"HOTSIDE.T", "T_OUT_HOT"}) consider(path, 1, 1);
    for (const char* path : {"COLDSIDE.T", "T_OUT_COLD"}) consider(path, 2, 1);
    if (given.empty()) return out;
    auto* dir = dynamic_cast<QV_STRINGPARAMETER*>(FindByPath(root, "LMTDFLOWDIR"));
    const bool counter = !(dir && dir->v() && std::string(dir->v()) == "Cocurrent");

    // The property models are solved in place on the way: every value is
    // put back after.
    std::vector<std::pair<QV_REALVARIABLE*, double>> values;
    for (const auto& [operand, name] : OperandNames(root)) {
        (void)name;
        if (auto* v = dynamic_cast<QV_REALVARIABLE*>(const_cast<QV_VarParam*>(operand)))
            values.emplace_back(v, v->NumericValue());
    }
    const std::optional<Limit> limit = LimitOf(hot, cold, counter);
    const std::string arrangement = counter ? "counter-current" : "co-current";
    for (const Given& g : given) {
        if (!limit) break;
        const std::string what = g.path + " = " + (g.kind == 0 ? Duty(g.value) : Celsius(g.value));
        if (g.kind == 0) {
            const double q = g.sign * g.value;
            if (!Beyond(q, limit->duty)) continue;
            out.push_back(what + " is beyond what the inlets allow: from 0 to " + Duty(g.sign * limit->duty) +
                          ", the most " + limit->where + " (" + arrangement + ", however large the area)");
            continue;
        }
        Side& side = g.kind == 1 ? hot : cold;
        const std::optional<double> q = side.DutyAt(g.value);
        if (!q || !Beyond(*q, limit->duty)) continue;
        const double far = g.kind == 1 ? limit->hotOut : limit->coldOut, in = side.Inlet();
        out.push_back(what + " is beyond what the inlets allow: the " + (g.kind == 1 ? "hot" : "cold") +
                      " side leaves from " + Celsius(std::min(far, in)) + " to " + Celsius(std::max(far, in)) +
                      ": at its inlet's " + Celsius(in) + " nothing is exchanged, at " + Celsius(far) +
                      " the most the inlets allow, " + Duty(limit->duty) + ", " + limit->where + " (" + arrangement +
                      ", however large the area)");
    }
    for (const auto& [v, value] : values) v->SetCurrentValue(value);
    return out;
}

}  // namespace kvhost
