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
//
// With the crossover prevented (LMTDMETHOD) the mean temperature
// difference is positive, so heat runs from the hot side alone: where its
// inlet is colder than the cold one the mean stays at its floor and nothing
// is exchanged, whatever the area. Allowing the crossover, heat runs from
// the warmer inlet, and the limit is as above with the sides' roles
// swapped. A fixed mean temperature difference is held between its value
// where nothing is exchanged, the largest, and 0, which the most the
// inlets allow approaches; the model's own call computes it. At a point of
// an integration each side's inlet is the stream it takes in there. A
// side's pressure drop beyond its inlet (exchanger_drops.cpp) is named
// first and alone.
#include "exchanger_drops.h"

#include "kvhost/evaluate.h"
#include "kvhost/inlets.h"
#include "kvhost/names.h"
#include "kvhost/residuals.h"
#include "kvhost/setup.h"
#include "kvhost/walk.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_set>

namespace kvhost {

namespace {

QV_REALVARIABLE* Var(QV_ModelType* root, const std::string& path) {
    return dynamic_cast<QV_REALVARIABLE*>(FindByPath(root, path));
}

bool Fixed(const QV_REALVARIABLE* v) { return v && v->SpecKind() == QV_SPEC_FIXED; }

std::string Celsius(double t) { return NumberText(t) + " C"; }
std::string Duty(double q) { return NumberText(q) + " GJ/hr"; }
std::string Bar(double p) { return NumberText(p) + " bar"; }
// The same of a limit, printed within it (LimitText): `inside` is a value
// within.
std::string Celsius(double t, double inside) { return LimitText(t, inside) + " C"; }
std::string Duty(double q, double inside) { return LimitText(q, inside) + " GJ/hr"; }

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

// The stream a side takes in at a point of an integration: its inlet's
// flow, temperature, pressure and composition as the model's equations
// give them there (a holdup before the side passes on what it holds, else
// the fixed feed). None where they cannot be computed.
std::optional<InletState> InletAt(QV_ModelType* root, const std::string& side, const Held& held) {
    const std::vector<std::string>& comps = QV_Flowsheet::Get().Components();
    std::vector<std::string> paths;
    for (const char* member : {"F", "T", "P"}) paths.push_back(side + ".IN_F_" + member);
    for (const std::string& c : comps) paths.push_back(side + ".IN_F_Z(" + c + ")");
    const std::optional<std::vector<double>> v = DeterminedValues(root, paths, &held);
    if (!v) return std::nullopt;
    InletState s;
    s.F = (*v)[0];
    s.T = (*v)[1];
    s.P = (*v)[2];
    for (size_t i = 0; i < comps.size(); ++i) s.z[comps[i]] = (*v)[3 + i];
    return s;
}

// One side: its inlet (as fixed, or the one given: the stream it takes in
// at a point of an integration), the pressure its outlet reaches, and the
// duty its stream gives up (hot) or takes up (cold) leaving at a
// temperature.
class Side {
public:
    Side(QV_ModelType* root, const char* port, const char* side, bool hot, const std::optional<InletState>& at)
        : m_root(root), m_port(port), m_side(side), m_hot(hot) {
        QV_REALVARIABLE *f = Var(root, m_port + ".F"), *t = Var(root, m_port + ".T"), *p = Var(root, m_port + ".P");
        m_ok = at || (Fixed(f) && Fixed(t) && Fixed(p));
        // Solids and true components carry heat the property model's
        // enthalpy leaves out.
        for (const char* option : {"SOLIDSPRESENT", "TRUECOMPS"})
            m_ok = m_ok && !OptionIs(root, m_side + "." + option, "Yes");
        if (!m_ok) return;
        if (at) {
            m_state = *at;
        } else {
            m_state.F = f->NumericValue();
            m_state.T = t->NumericValue();
            m_state.P = p->NumericValue();
            for (const std::string& c : QV_Flowsheet::Get().Components()) {
                QV_REALVARIABLE* z = Var(root, m_port + ".Z(" + c + ")");
                if (!Fixed(z)) m_ok = false;
                else m_state.z[c] = z->NumericValue();
            }
        }
        m_out = m_state.P;
    }
    bool Ok() const { return m_ok; }
    const std::string& Name() const { return m_side; }
    double Inlet() const { return m_state.T; }
    double Flow() const { return m_state.F; }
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
// to cold, and where it leaves each outlet: one outlet at the other side's
// inlet (counter-current), both at one temperature (co-current), or both
// inlets at one temperature.
struct Limit {
    enum Where { kHotAtColdInlet, kColdAtHotInlet, kMeet, kEqualInlets };
    double duty = 0, hotOut = 0, coldOut = 0;
    Where where = kMeet;
};

std::optional<Limit> LimitOf(Side& hot, Side& cold, bool counter) {
    const double th = hot.Inlet(), tc = cold.Inlet();
    Limit l;
    if (th == tc && !hot.Drops() && !cold.Drops()) return Limit{0, th, tc, Limit::kEqualInlets};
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
    if (counter) {
        const std::optional<double> byHot = hot.DutyAt(tc), byCold = cold.DutyAt(th);
        if (!byHot || !byCold) return std::nullopt;
        const bool hotLimits = std::fabs(*byHot) <= std::fabs(*byCold);
        l.duty = hotLimits ? *byHot : *byCold;
        const std::optional<double> other = hotLimits ? outletAt(cold, th) : outletAt(hot, tc);
        if (!other) return std::nullopt;
        l.hotOut = hotLimits ? tc : *other;
        l.coldOut = hotLimits ? *other : th;
        l.where = hotLimits ? Limit::kHotAtColdInlet : Limit::kColdAtHotInlet;
        return l;
    }
    // Co-current: the outlets meet where the two sides' duties agree.
    const auto t = Crossing([&](double x) -> std::optional<double> {
        const auto qh = hot.DutyAt(x), qc = cold.DutyAt(x);
        return qh && qc ? std::optional<double>(*qh - *qc) : std::nullopt;
    }, tc, th);
    const std::optional<double> q = t ? hot.DutyAt(*t) : std::nullopt;
    if (!q) return std::nullopt;
    return Limit{*q, *t, *t, Limit::kMeet};
}

// Where the limit leaves the outlets: "where the hot side leaves at the
// cold inlet's 20 C and 0.8 bar". The temperature named is a limit of the
// outlet that leaves there, printed within that outlet's span; where both
// outlets meet, within the span of the outlet of `of` (the side a line
// concerns; none: the nearest text).
std::string WhereText(const Limit& l, const Side& hot, const Side& cold, const Side* of) {
    // " and 0.8 bar" where the side leaves at another pressure than its
    // inlet's.
    auto at = [](const Side& side) { return side.Drops() ? " and " + Bar(side.Outlet()) : std::string(); };
    switch (l.where) {
        case Limit::kHotAtColdInlet:
            return "where the hot side leaves at the cold inlet's " + Celsius(l.hotOut, hot.Inlet()) + at(hot);
        case Limit::kColdAtHotInlet:
            return "where the cold side leaves at the hot inlet's " + Celsius(l.coldOut, cold.Inlet()) + at(cold);
        case Limit::kMeet:
            return "where both outlets reach " + (of ? Celsius(l.hotOut, of->Inlet()) : Celsius(l.hotOut));
        case Limit::kEqualInlets: break;
    }
    return "with both inlets at " + Celsius(hot.Inlet());
}

// Whether a value lies outside [a, b] (either order), with the slack of
// rounding.
bool Outside(double v, double a, double b) {
    const double slack = 1e-6 * std::max(std::fabs(a), std::fabs(b)) + 1e-9;
    return v < std::min(a, b) - slack || v > std::max(a, b) + slack;
}

// Whether a duty lies outside what the inlets allow: 0 to the limit's.
bool Beyond(double q, double limit) { return Outside(q, 0, limit); }

// What a vapour fraction takes, given the temperature `t` at which the
// side's outlet fraction less `vf` changes sign (to a microkelvin): the
// duty there, where the outlet holds that fraction at it; where the stable
// state jumps across it there instead (water and ethanol, from a single
// liquid to a vapour beside a liquid), that no duty gives it.
std::string Reaching(Side& side, double vf, double t) {
    const std::optional<double> at = side.VaporAt(t);
    // A fraction that rises continuously is within this of vf at t.
    constexpr double kReached = 1e-4;
    if (at && std::fabs(*at - vf) <= kReached) {
        const std::optional<double> needs = side.DutyAt(t);
        return needs ? "; " + NumberText(vf) + " needs " + Duty(*needs) + " (at " + Celsius(t) + ")" : "";
    }
    // Either side of the bracket the crossing closed on.
    const std::optional<double> below = side.VaporAt(t - 1e-6), above = side.VaporAt(t + 1e-6);
    const std::string jump = below && above ? " from " + NumberText(*below) + " to " + NumberText(*above) : "";
    return "; the outlet's vapour fraction jumps" + jump + " at " + Celsius(t) + ", where its stable state changes "
           "its phases, so no duty gives " + NumberText(vf);
}

// The mean temperature difference as the model computes it (its own call
// that gives LMTD, with the crossover prevented or allowed as LMTDMETHOD
// says) at the terminal temperatures given. Not known where the model
// makes no one such call (with reverse flow it makes one per arrangement).
class MeanDifference {
public:
    explicit MeanDifference(QV_ModelType* root) : m_node{root, "", 0} {
        m_lmtd = Var(root, "LMTD");
        int found = 0;
        const std::vector<QV_RecProcCall>& calls = root->ProcRecord().Calls();
        for (size_t c = 0; m_lmtd && c < calls.size(); ++c) {
            QV_ProcedureType* p = calls[c].procedure;
            if (p && p->OutputCount() == 1 && p->OutputVar(0) == m_lmtd && p->VariableInputCount() >= 4) {
                m_call = c;
                m_procedure = p;
                ++found;
            }
        }
        if (found != 1) m_procedure = nullptr;
    }
    bool Known() const { return m_procedure; }
    std::string Unit() const { return m_lmtd->Unit(); }
    // The call's inputs: the cold inlet, the hot inlet, the cold outlet and
    // the hot outlet.
    std::optional<double> At(double hotIn, double coldIn, double hotOut, double coldOut) {
        if (!m_procedure) return std::nullopt;
        const std::optional<std::vector<double>> v =
            CallAt(m_node, m_call,
                   {{m_procedure->Element(0), coldIn}, {m_procedure->Element(1), hotIn},
                    {m_procedure->Element(2), coldOut}, {m_procedure->Element(3), hotOut}});
        return v && !v->empty() && std::isfinite(v->front()) ? std::optional(v->front()) : std::nullopt;
    }

private:
    Node m_node;
    QV_REALVARIABLE* m_lmtd = nullptr;
    size_t m_call = 0;
    QV_ProcedureType* m_procedure = nullptr;
};

// The fixed values the inlets cannot give, at the point the tree holds: in
// a steady solve from the fixed inlets (`held` null), at a point of an
// integration from the stream each side takes in there.

// A fixed value the limits concern: a duty, an outlet's temperature or
// vapour fraction, or the mean temperature difference.
struct Given {
    enum Kind { kDuty, kTemperature, kVapour, kMean };
    std::string path;
    double value;
    Kind kind;
    bool hot;     // an outlet's value: whether of the hot side's outlet
    double sign;  // a duty's: -1 for the cold side's
};

// The values fixed among those the limits concern, in the order their
// lines come; the mean temperature difference where the model's own mean
// is known.
std::vector<Given> GivenValues(QV_ModelType* root, const MeanDifference& mean) {
    std::vector<Given> given;
    auto consider = [&](const char* path, Given::Kind kind, bool hot, double sign) {
        if (QV_REALVARIABLE* v = Var(root, path); Fixed(v)) given.push_back({path, v->NumericValue(), kind, hot, sign});
    };
    consider("Q", Given::kDuty, false, 1);
    consider("HOTSIDE.Q", Given::kDuty, false, 1);
    consider("COLDSIDE.Q", Given::kDuty, false, -1);
    for (const char* path : {"HOTSIDE.T", "T_OUT_HOT"}) consider(path, Given::kTemperature, true, 1);
    for (const char* path : {"COLDSIDE.T", "T_OUT_COLD"}) consider(path, Given::kTemperature, false, 1);
    consider("HOTSIDE.VF", Given::kVapour, true, 1);
    consider("COLDSIDE.VF", Given::kVapour, false, 1);
    if (mean.Known()) consider("LMTD", Given::kMean, false, 1);
    return given;
}

// What the inlets allow of a value, as a line says it after "beyond what
// the inlets allow: ", whether the value lies beyond, and whether beyond
// the end where the most is exchanged (`past`: the outlets would cross),
// not the end where nothing is.
struct Allowed {
    bool beyond;
    std::string range;
    bool past;
};

// Said after the range where heat comes from the environment.
constexpr const char* kEnvironmentMovesNoDuty =
    "; heat from the environment (ENVHTTRANS=Yes) moves the end where nothing is exchanged, not the end of the most";

// Whether a value lies outside [near, far] on the side of `far`.
bool Past(double v, double near, double far) { return Outside(v, near, far) && (far >= near ? v > far : v < far); }

// What the inlets allow of each fixed value, and how a line names the
// value: from the two sides at the pressures they reach, the most the
// inlets allow in the flow arrangement and the model's own mean
// temperature difference. Each answer is none where it cannot be computed.
class Allowance {
public:
    Allowance(Side& hot, Side& cold, MeanDifference& mean, bool counter)
        : m_hot(hot), m_cold(cold), m_mean(mean), m_limit(LimitOf(hot, cold, counter)),
          m_arrangement(" (" + std::string(counter ? "counter-current" : "co-current") + ", however large the area)") {}

    // A value as the line names it.
    std::string ValueText(const Given& g) const {
        switch (g.kind) {
            case Given::kDuty: return Duty(g.value);
            case Given::kTemperature: return Celsius(g.value);
            case Given::kVapour: return NumberText(g.value);
            case Given::kMean: break;
        }
        return NumberText(g.value) + " " + m_mean.Unit();
    }

    // Whether a value is one that nothing exchanged gives.
    std::optional<bool> AtNoDuty(const Given& g) {
        switch (g.kind) {
            case Given::kDuty: return !Beyond(g.value, 0);
            case Given::kTemperature: {
                const std::optional<double> q = SideOf(g).DutyAt(g.value);
                return q ? std::optional(!Beyond(*q, 0)) : std::nullopt;
            }
            case Given::kVapour: {
                const std::optional<double> t = SideOf(g).Unchanged();
                const std::optional<double> vf = t ? SideOf(g).VaporAt(*t) : std::nullopt;
                return vf ? std::optional(!Outside(g.value, *vf, *vf)) : std::nullopt;
            }
            case Given::kMean: break;
        }
        const std::optional<double> m = MeanAtNoDuty();
        return m ? std::optional(!Outside(g.value, *m, *m)) : std::nullopt;
    }

    // What the inlets allow of a value, and whether it lies beyond.
    std::optional<Allowed> Of(const Given& g) {
        if (!m_limit) return std::nullopt;
        switch (g.kind) {
            case Given::kDuty: return OfDuty(g);
            case Given::kMean: return OfMean(g);
            case Given::kTemperature:
            case Given::kVapour: break;
        }
        return OfOutlet(g);
    }

private:
    Side& SideOf(const Given& g) { return g.hot ? m_hot : m_cold; }

    // The mean difference where nothing is exchanged.
    std::optional<double> MeanAtNoDuty() {
        const std::optional<double> h = m_hot.Unchanged(), c = m_cold.Unchanged();
        return h && c ? m_mean.At(m_hot.Inlet(), m_cold.Inlet(), *h, *c) : std::nullopt;
    }

    Allowed OfDuty(const Given& g) const {
        const double q = g.sign * g.value;
        return Allowed{Beyond(q, m_limit->duty),
                       "from 0 to " + Duty(g.sign * m_limit->duty, 0) + ", the most " +
                           WhereText(*m_limit, m_hot, m_cold, nullptr) + m_arrangement,
                       Past(q, 0, m_limit->duty)};
    }

    // The mean falls from where nothing is exchanged (both ends there at
    // their largest) to the model's mean at the outlets of the most duty.
    // With the crossover prevented that is above 0 (the model's floor of a
    // terminal difference), and reached at a finite area; a mean of 0 takes
    // an infinite area.
    std::optional<Allowed> OfMean(const Given& g) {
        const std::optional<double> m = MeanAtNoDuty();
        const std::optional<double> least =
            m_mean.At(m_hot.Inlet(), m_cold.Inlet(), m_limit->hotOut, m_limit->coldOut);
        if (!m || !least) return std::nullopt;
        const std::string unit = " " + m_mean.Unit();
        return Allowed{Outside(g.value, *least, *m) || (*least == 0 && g.value == 0),
                       "from " + LimitText(*least, *m) + " to " + LimitText(*m, *least) + unit + ": " +
                           LimitText(*m, *least) + unit + " where nothing is exchanged, " + LimitText(*least, *m) +
                           unit + " at the most the inlets allow, " + Duty(m_limit->duty, 0) + ", " +
                           WhereText(*m_limit, m_hot, m_cold, nullptr) + m_arrangement,
                       Past(g.value, *m, *least) || (*least == 0 && g.value == 0)};
    }

    // An outlet's temperature or vapour fraction, over the outlet's span:
    // from where nothing is exchanged to where the most is, each at the
    // pressure the side reaches, each end printed within it.
    std::optional<Allowed> OfOutlet(const Given& g) {
        Side& side = SideOf(g);
        const double far = g.hot ? m_limit->hotOut : m_limit->coldOut;
        const std::optional<double> near = side.Unchanged();
        if (!near) return std::nullopt;
        const std::string leaves = "the " + std::string(g.hot ? "hot" : "cold") + " side leaves" +
                                   (side.Drops() ? " at " + Bar(side.Outlet()) : "");
        const std::string ends = std::string(": at ") + (side.Drops() ? "" : "its inlet's ") + Celsius(*near, far) +
                                 " nothing is exchanged, at " + Celsius(far, *near) + " the most the inlets allow, " +
                                 Duty(m_limit->duty, 0) + ", " + WhereText(*m_limit, m_hot, m_cold, &side) +
                                 m_arrangement;
        const double low = std::min(far, *near), high = std::max(far, *near);
        if (g.kind == Given::kTemperature) {
            const std::optional<double> q = side.DutyAt(g.value);
            if (!q) return std::nullopt;
            return Allowed{Beyond(*q, m_limit->duty),
                           leaves + " from " + Celsius(low, high) + " to " + Celsius(high, low) + ends,
                           Past(*q, 0, m_limit->duty)};
        }
        // A vapour fraction: the outlet's over the same span, which rises
        // with its temperature.
        const std::optional<double> least = side.VaporAt(low), most = side.VaporAt(high);
        if (!least || !most) return std::nullopt;
        const bool farLow = far <= *near;
        Allowed a{Outside(g.value, *least, *most),
                  leaves + " with a vapour fraction from " + LimitText(*least, *most) + " to " +
                      LimitText(*most, *least) + ends,
                  farLow ? Past(g.value, *most, *least) : Past(g.value, *least, *most)};
        if (!a.beyond) return a;
        // What it would take, where the side reaches that fraction at all.
        const std::optional<double> t = Around(
            [&](double x) -> std::optional<double> {
                const std::optional<double> vf = side.VaporAt(x);
                return vf ? std::optional<double>(*vf - g.value) : std::nullopt;
            },
            g.value > std::max(*least, *most) ? high : low, 1024);
        a.range += t ? Reaching(side, g.value, *t) : std::string();
        return a;
    }

    Side &m_hot, &m_cold;
    MeanDifference& m_mean;
    const std::optional<Limit> m_limit;  // the most the inlets allow
    const std::string m_arrangement;     // " (counter-current, however large the area)"
};

// Where nothing can be exchanged whatever else is fixed, why: a hot inlet
// colder than the cold one with the crossover prevented (`reversed`: the
// mean difference, positive, would have heat run against the inlets, and
// stays at its floor), or no area and no heat from the environment. ""
// where something can be exchanged.
std::string NothingExchanged(QV_ModelType* root, const Side& hot, const Side& cold, bool reversed) {
    if (reversed)
        return ReversedInletsText(hot.Inlet(), cold.Inlet()) + ": no duty but 0 is possible, whatever the area";
    if (QV_REALVARIABLE* area = Var(root, "A_EXCH"); Fixed(area) && area->NumericValue() == 0)
        return "A_EXCH = 0 " + area->Unit() + " exchanges nothing, and no heat comes from the environment: no duty "
               "but 0 is possible";
    return "";
}

// At a point of an integration, the stream a side takes in from a holdup
// before it, where it is not the feed's: what the limit is of, said after
// each line. "" in a steady solve.
std::string FromHoldups(QV_ModelType* root, const Side& hot, const Side& cold, const Held* held) {
    std::string out;
    for (const auto& [side, port, name] : {std::tuple{&hot, "IN_H", "hot"}, std::tuple{&cold, "IN_C", "cold"}}) {
        const QV_REALVARIABLE *f = Var(root, std::string(port) + ".F"), *t = Var(root, std::string(port) + ".T");
        auto same = [](const QV_REALVARIABLE* v, double x) {
            return v && std::fabs(v->NumericValue() - x) <= 1e-9 * std::max(1.0, std::fabs(x));
        };
        if (!held || (same(f, side->Flow()) && same(t, side->Inlet()))) continue;
        out += "; the " + std::string(name) + " side takes in " + NumberText(side->Flow()) + " kmol/hr at " +
               Celsius(side->Inlet()) + " there, from the holdup before it";
    }
    return out;
}

// A line for each fixed value beyond what the inlets allow, followed by
// `fromHoldups`. Where nothing can be exchanged (`nothing` says why), the
// cause first, for each value that takes a duty; with the inlets reversed,
// what allowing the crossover would allow. With heat from the environment
// (`environment`) only a value past the end of the most duty, where the
// outlets would cross, is one.
std::vector<std::string> LimitLines(const std::vector<Given>& given, Allowance& allowance, const std::string& nothing,
                                    bool reversed, bool environment, const std::string& fromHoldups) {
    std::vector<std::string> out;
    for (const Given& g : given) {
        if (nothing.empty() || environment) {
            const std::optional<Allowed> a = allowance.Of(g);
            if (a && (environment ? a->past : a->beyond))
                out.push_back(g.path + " = " + allowance.ValueText(g) + " is beyond what the inlets allow: " +
                              a->range + (environment ? kEnvironmentMovesNoDuty : "") + fromHoldups);
            continue;
        }
        const std::optional<bool> none = allowance.AtNoDuty(g);
        if (!none || *none) continue;
        std::string line = nothing + ", and " + g.path + " = " + allowance.ValueText(g) + " is beyond that";
        if (reversed && g.kind != Given::kMean)
            if (const std::optional<Allowed> a = allowance.Of(g))
                line += "; LMTDMETHOD=AllowT-Crossover lets heat run from the cold side to the hot: " + a->range;
        out.push_back(line + fromHoldups);
    }
    return out;
}

// The fixed values other than a pressure drop that the inlets cannot give,
// at the point the tree holds: in a steady solve from the fixed inlets
// (`held` null), at a point of an integration from the stream each side
// takes in there.
std::vector<std::string> FixedValueLimits(QV_ModelType* root, const Held* held) {
    // With heat from the environment the duty is what the area exchanges
    // plus QENV (from the ambient temperature and the streams'), which the
    // sides pass between them: it can lie below 0, but past the most the
    // inlets allow the outlets cross all the same.
    const bool environment = OptionIs(root, "ENVHTTRANS", "Yes");
    MeanDifference mean(root);
    // Nothing to compute without a fixed value the limits concern.
    const std::vector<Given> given = GivenValues(root, mean);
    if (given.empty()) return {};
    // The system and the property models are solved in place on the way,
    // and every value put back after; also before the sides' outlets are
    // computed, which start where the tree stands.
    const KeptValues values(root);
    std::optional<InletState> hotAt, coldAt;
    if (held) {
        hotAt = InletAt(root, "HOTSIDE", *held);
        coldAt = InletAt(root, "COLDSIDE", *held);
        values.PutBack();
        if (!hotAt || !coldAt) return {};
    }
    Side hot(root, "IN_H", "HOTSIDE", true, hotAt), cold(root, "IN_C", "COLDSIDE", false, coldAt);
    if (!hot.Ok() || !cold.Ok()) return {};
    const bool counter = OptionIs(root, "LMTDFLOWDIR", "Countercurrent");
    // The pressures the sides reach; a limit at any other would not be one.
    const std::optional<std::vector<double>> reached = DeterminedValues(root, {"HOTSIDE.P", "COLDSIDE.P"}, held);
    values.PutBack();
    if (!reached) return {};
    hot.Reaches((*reached)[0]);
    cold.Reaches((*reached)[1]);
    Allowance allowance(hot, cold, mean, counter);
    const bool reversed = !OptionIs(root, "LMTDMETHOD", "AllowT-Crossover") && hot.Inlet() < cold.Inlet();
    const std::string nothing = NothingExchanged(root, hot, cold, reversed);
    return LimitLines(given, allowance, nothing, reversed, environment, FromHoldups(root, hot, cold, held));
}

// The fixed values the inlets cannot give, at the point the tree holds.
std::vector<std::string> LimitsAt(QV_ModelType* root, const Held* held) {
    if (!root) return {};
    // An outlet held at the floor of its pressure is the cause to name
    // first: every other limit holds at the pressure an outlet reaches.
    if (std::vector<std::string> drops = ExchangerDropLimits(root); !drops.empty()) return drops;
    return FixedValueLimits(root, held);
}

}  // namespace

std::vector<std::string> ExchangerLimits(QV_ModelType* root) { return LimitsAt(root, nullptr); }

std::vector<std::string> ExchangerLimitsOverTime(QV_ModelType* root, const std::unordered_set<const QV_VarParam*>& held) {
    return LimitsAt(root, &held);
}

std::vector<std::string> ExchangerPointLimits(QV_ModelType* root, const std::unordered_set<const QV_VarParam*>& held) {
    // A drop beyond the inlet is among the point's findings, read from the
    // values it holds; every other limit holds at the pressure an outlet
    // reaches.
    if (!root || !DropsBeyondTheInletsCheck(root)().empty()) return {};
    return FixedValueLimits(root, &held);
}

}  // namespace kvhost
