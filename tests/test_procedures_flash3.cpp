// K-value, phase-equilibrium residual and three-phase flash procedures, and
// the three-phase local fit, against the stand-in routines: the residuals
// vanish at the routines' own flash, routine derivatives match central
// differences, and bad liquid identification or bad input is refused.
#include "procedure_fixture.h"
#include "three_phase.h"

#include <cmath>
#include <deque>
#include <map>
#include <string>
#include <vector>

using namespace kvtest;
namespace ph = qvr::phase;

namespace {

// Order matters: CheckFlash indexes its specs table by static_cast<int>(S), so TP, PH, PV and TV
// must stay rows 0 to 3 of that table.
enum class Spec { TP, PH, PV, TV };

// A three-phase state (T in C, P in bar) and its feed over WATER, ETHANOL,
// METHANE.
constexpr double kT = 60.0, kP = 5.0;
// The mole fractions sum to 1, and CheckFlash balances every phase split against this same vector.
const std::vector<double> kFeed = {0.5, 0.2, 0.3};

// t and p default to kT and kP, so a TP read only overwrites them with the values it was given.
// lf1 is derived rather than stored: vf 0.3 and lf2 0.4 give liquid 1 a fraction of 0.3.
struct Split {
    double t = kT, p = kP, vf = 0, lf2 = 0, hv = 0, hl1 = 0, hl2 = 0;
    std::vector<double> y, x1, x2;
    double lf1() const { return 1 - vf - lf2; }
};

// Builds variables and string parameters for one test, and binds calls.
struct Bench {
    // Held by reference: a Bench must not outlive the fixture whose variables, owner and component
    // list it uses.
    ProcedureFixture& f;
    // A deque, because emplace_back on a deque keeps earlier elements where they are, so the
    // references Text hands out stay valid as more texts are added.
    std::deque<QV_STRINGPARAMETER> texts;
    const SUValue& comps;
    // Cached once from the list at construction, so a component list changed later is not seen by
    // Bind or Components.
    long long n;

    explicit Bench(ProcedureFixture& fx) : f(fx), comps(static_cast<QV_STRINGSET&>(fx.list).Value()), n(comps.SetSize()) {}

    // A null value leaves the parameter unassigned. Keys relies on this for its leading element
    // and for null key names.
    QV_STRINGPARAMETER& Text(const char* v) {
        QV_STRINGPARAMETER& s = texts.emplace_back(true);
        if (v) s.AssignFrom(QV_Value(v, 0u, 0u, 0), QV_Origin::User);
        return s;
    }
    // One fixture variable per value, in the same order.
    std::vector<QV_REALVARIABLE*> Vector(const std::vector<double>& v) {
        std::vector<QV_REALVARIABLE*> out;
        for (double x : v) out.push_back(&f.Var(x));
        return out;
    }
    // Maps each component key to the variable at the key's position in the list, and returns null
    // for a key that is not in it. v needs at least n elements.
    void Bind(kv::ProcArgs& a, const std::vector<QV_REALVARIABLE*>& v) {
        a.vector(comps, [&](const char* k) {
            for (int i = 0; i < n; ++i)
                if (comps.KeyAt(i) == k) return v[static_cast<size_t>(i)];
            return static_cast<QV_REALVARIABLE*>(nullptr);
        });
    }
    // The key-component argument: "0" (never assigned) and the keys; a key
    // given as null stays unassigned too.
    void BindKeys(kv::ProcArgs& a, std::vector<QV_STRINGPARAMETER*>& keys) {
        // The key-set element names: "0", then "K1" up to one less than the number of keys. With
        // three keys this gives {"0", "K1", "K2"}.
        std::vector<std::string> names{"0"};
        for (size_t i = 1; i < keys.size(); ++i) {
            std::string name = "K";
            name += std::to_string(i);
            names.push_back(name);
        }
        const QV_StrSetValue set(names);
        // "0" selects keys[0]; any other name is parsed after its leading 'K', so "K2" gives
        // stoul("2") = 2 and keys[2].
        a.vector(set, [&](const char* k) { return keys[k[0] == '0' ? 0 : std::stoul(k + 1)]; });
    }
    // Element 0 is always the unassigned placeholder, so a list of k names yields k + 1
    // parameters. A null name yields another unassigned element.
    std::vector<QV_STRINGPARAMETER*> Keys(const std::vector<const char*>& names) {
        std::vector<QV_STRINGPARAMETER*> keys{&Text(nullptr)};
        for (const char* k : names) keys.push_back(&Text(k));
        return keys;
    }

    // Output values as the routine computed them: variable minus residual.
    static std::vector<double> Computed(QV_ProcedureType& p, const std::vector<QV_REALVARIABLE*>& outs,
                                        int* status = nullptr) {
        // One slot past the outputs holds kSentinel, to catch a write beyond the count the call
        // reports.
        std::vector<double> r(outs.size() + 1, kSentinel);
        int count = 0;
        const int s = p.EvaluateResiduals(r.data(), &count);
        if (status) *status = s;
        EXPECT_EQ(count, static_cast<int>(outs.size()));
        EXPECT_EQ(r.back(), kSentinel);
        std::vector<double> v;
        // The outputs are bound to zeros, so the computed value is minus the residual. Values are
        // returned whatever the status, so callers check the status themselves.
        for (size_t i = 0; i < outs.size(); ++i) v.push_back(outs[i]->v() - r[i]);
        return v;
    }

    // Jacobian rows against central differences of the residuals, over the
    // given solver-variable inputs in argument order. Returns the routine
    // calls the Jacobian made.
    long long ExpectJacobianMatches(QV_ProcedureType& p, const std::vector<QV_REALVARIABLE*>& in,
                                    const std::vector<QV_REALVARIABLE*>& outs, double tol) {
        // Brings the residuals up to date at the unperturbed point first. The call count taken
        // next then covers only what the Jacobian itself triggers.
        Computed(p, outs);
        const long long before = p.RoutineCalls();
        // For each output, one leading entry, then one entry per input in order, plus a trailing
        // sentinel slot.
        std::vector<double> rows(outs.size() * (in.size() + 1) + 1, kSentinel);
        int count = 0;
        EXPECT_GE(p.EvaluateJacobian(rows.data(), &count), 0) << p.LastError();
        const long long calls = p.RoutineCalls() - before;
        EXPECT_EQ(count, static_cast<int>(outs.size() * (in.size() + 1)));
        for (size_t j = 0; j < in.size(); ++j) {
            // The step scales with the value and has a floor: x = 60 gives d = 6e-4, and x = 0.3
            // gives d = 1e-5.
            const double x = in[j]->v(), d = 1e-5 * std::max(1.0, std::fabs(x));
            in[j]->SetCurrentValue(x + d);
            const std::vector<double> up = Computed(p, outs);
            in[j]->SetCurrentValue(x - d);
            const std::vector<double> down = Computed(p, outs);
            in[j]->SetCurrentValue(x);
            for (size_t o = 0; o < outs.size(); ++o) {
                // The rows are slopes of the residuals, and a residual is the output variable
                // minus the computed value, so the slope is the negative of the computed value's
                // slope.
                const double central = -(up[o] - down[o]) / (2 * d);
                // The 1 skips the output's leading entry in its row.
                const double got = rows[o * (in.size() + 1) + 1 + j];
                // The tolerance is relative for steep slopes and absolute for slopes below 1.
                EXPECT_NEAR(got, central, tol * std::max(1.0, std::fabs(central))) << "output " << o << " input " << j;
            }
        }
        // Leaves the residuals evaluated at the restored inputs, so a later call sees unchanged
        // inputs.
        Computed(p, outs);
        return calls;
    }

    // A flash of class C: its specified values a and b, the feed, and the
    // liquid identification (or, for the polymer forms, polymer attributes).
    template <class C, Spec S, bool Polymer>
    QV_ProcedureType* Flash(double a, double b, const char* method, std::vector<QV_STRINGPARAMETER*> keys,
                            std::vector<QV_REALVARIABLE*>& outs, std::vector<QV_REALVARIABLE*>& in,
                            const std::vector<double>& feed = kFeed) {
        in = {&f.Var(a, -273.15, 1e6), &f.Var(b, -1e35, 1e35)};
        const std::vector<QV_REALVARIABLE*> z = Vector(feed);
        // The solver-variable inputs are therefore the two specified values followed by the feed,
        // in argument order.
        in.insert(in.end(), z.begin(), z.end());
        QV_STRINGPARAMETER& rigor = Text("FULL");
        QV_STRINGPARAMETER& liq = Text(method);
        QV_REALVARIABLE &zmom = f.Var(0.1), &smom = f.Var(0.3);
        const QV_StrSetValue segments(std::vector<std::string>{"S1", "S2"});
        QV_REALVARIABLE* seg[] = {&f.Var(0.2), &f.Var(0.4)};
        // Fixed, so these never join in. CheckFlash expects the Jacobian to make exactly one
        // routine call per element of in.
        for (QV_REALVARIABLE* v : {&zmom, &smom, seg[0], seg[1]}) ProcedureFixture::Fix(*v);
        // Scalar outputs that come before the compositions: PH returns T and VF, PV returns T, TV
        // returns P, and TP returns none. Read unpacks them in the same order.
        const int scalarsBefore = S == Spec::PH ? 2 : S == Spec::TP ? 0 : 1;
        outs.clear();
        auto scalar = [&] { outs.push_back(&f.Var(0.0)); };
        for (int i = 0; i < scalarsBefore; ++i) scalar();
        // The three compositions are built with three elements each, matching the three-component
        // list the tests use.
        std::vector<QV_REALVARIABLE*> y = Vector({0, 0, 0}), x1 = Vector({0, 0, 0}), x2 = Vector({0, 0, 0});
        for (auto* v : {&y, &x1, &x2}) outs.insert(outs.end(), v->begin(), v->end());
        // After the compositions, TP returns VF, LF2, HV, HL1 and HL2 (five values). The other
        // specifications return the last four.
        for (int i = 0; i < (S == Spec::TP ? 5 : 4); ++i) scalar();
        auto args = [&](kv::ProcArgs& arg) {
            arg.var(in[0]);
            arg.var(in[1]);
            Bind(arg, z);
            if (Polymer) {
                arg.var(zmom);
                // "S1" maps to seg[0] and "S2" to seg[1].
                arg.vector(segments, [&](const char* k) { return seg[k[1] - '1']; });
                arg.var(smom);
            } else {
                arg.var(rigor);
                arg.var(liq);
                BindKeys(arg, keys);
            }
            // o counts output elements. Each composition is bound through Bind, so o is advanced
            // by n for each block so that the trailing scalars line up.
            size_t o = 0;
            for (int i = 0; i < scalarsBefore; ++i) arg.var(outs[o++]);
            for (auto* v : {&y, &x1, &x2}) {
                Bind(arg, *v);
                o += static_cast<size_t>(n);
            }
            for (; o < outs.size(); ++o) arg.var(outs[o]);
        };
        // Every flash class is emitted under the same label, so CheckFlash tells them apart only
        // by the last equation's suffix.
        return f.owner.Emit<C>("Proc_flash", args, &f.list);
    }

    // Unpacks outputs in the order Flash bound them. The specified values a and b go to whichever
    // fields that specification fixes.
    template <Spec S>
    Split Read(const std::vector<double>& v, double a, double b) const {
        Split s;
        size_t o = 0;
        if (S == Spec::TP) s.t = a, s.p = b;
        if (S == Spec::PH) s.p = a, s.t = v[o++], s.vf = v[o++];
        if (S == Spec::PV) s.p = a, s.vf = b, s.t = v[o++];
        if (S == Spec::TV) s.t = a, s.vf = b, s.p = v[o++];
        for (auto* w : {&s.y, &s.x1, &s.x2}) {
            w->assign(v.begin() + static_cast<long>(o), v.begin() + static_cast<long>(o) + n);
            o += static_cast<size_t>(n);
        }
        // For TP the vapour fraction follows the compositions; for PH it was the second leading
        // output.
        if (S == Spec::TP) s.vf = v[o++];
        // For every specification, the last four outputs are LF2, HV, HL1 and HL2.
        s.lf2 = v[o], s.hv = v[o + 1], s.hl1 = v[o + 2], s.hl2 = v[o + 3];
        return s;
    }

    // The stand-in's own TP flash through QVProc_PFLASH3KC.
    Split TP(double t = kT, double p = kP, const std::vector<const char*>& keys = {"WATER"}) {
        std::vector<QV_REALVARIABLE*> outs, in;
        // Identifies the liquids by key components (WATER unless told otherwise). Every other
        // check measures itself against this split.
        auto* q = Flash<QVProc_PFLASH3KC, Spec::TP, false>(t, p, "Key components", Keys(keys), outs, in);
        EXPECT_NE(q, nullptr);
        int status = 0;
        const std::vector<double> v = Computed(*q, outs, &status);
        EXPECT_EQ(status, QV_PROC_CALLED) << q->LastError();
        return Read<Spec::TP>(v, t, p);
    }

    std::vector<const qvr::Component*> Components() const {
        std::vector<const qvr::Component*> c;
        for (int i = 0; i < n; ++i) c.push_back(qvr::FindComponent(comps.KeyAt(i).c_str()));
        return c;
    }
};

// ---------------------------------------------------------------------------
// The flashes: a three-phase split that holds its balances, its equilibrium
// and, for the other specifications, the TP flash at the point it found.
template <class C, Spec S, bool Polymer>
void CheckFlash(ProcedureFixture& fx, const ClassRow& row) {
    SCOPED_TRACE(row.name);
    Bench b(fx);
    const Split tp = b.TP();
    // One row per Spec. PH takes the TP split's mixture enthalpy (vf·hv + lf1·hl1 + lf2·hl2), and
    // PV and TV take its vapour fraction, so each specification should land back on the same
    // point.
    const double specs[4][2] = {{kT, kP}, {kP, tp.vf * tp.hv + tp.lf1() * tp.hl1 + tp.lf2 * tp.hl2}, {kP, tp.vf}, {kT, tp.vf}};
    const double a = specs[static_cast<int>(S)][0], bb = specs[static_cast<int>(S)][1];
    std::vector<QV_REALVARIABLE*> outs, in;
    // This flash identifies its liquids by density with no keys, unlike the reference. Both are
    // still expected to give the same split.
    QV_ProcedureType* p = b.Flash<C, S, Polymer>(a, bb, "Density", b.Keys({}), outs, in);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Mode(), 100);
    // The suffix counts outputs. TP has 3 compositions + 5 scalars = 8; PH has 2 + 3 + 4 = 9; PV
    // and TV have 1 + 3 + 4 = 8.
    EXPECT_EQ(fx.owner.model.Record().equations.back().name, S == Spec::TP ? "Proc_flash[8]" : S == Spec::PH ? "Proc_flash[9]" : "Proc_flash[8]");
    int status = 0;
    const Split s = b.Read<S>(Bench::Computed(*p, outs, &status), a, bb);
    ASSERT_EQ(status, QV_PROC_CALLED) << p->LastError();
    // The specification reproduces the TP split.
    EXPECT_NEAR(s.t, tp.t, 1e-6);
    EXPECT_NEAR(s.p, tp.p, 1e-6);
    EXPECT_NEAR(s.vf, tp.vf, 1e-8);
    EXPECT_NEAR(s.lf2, tp.lf2, 1e-8);
    // All three phases must be clearly present, or the three-phase equilibrium checks below would
    // be trivial.
    EXPECT_GT(s.vf, 0.01);
    EXPECT_GT(s.lf2, 0.01);
    EXPECT_GT(s.lf1(), 0.01);
    // Balances, and y = K x for both liquids on the liquid model.
    const auto comps = b.Components();
    const ph::KValues k1 = ph::LiquidKValues(comps, s.t, s.p, s.x1.data());
    const ph::KValues k2 = ph::LiquidKValues(comps, s.t, s.p, s.x2.data());
    double sy = 0, s1 = 0, s2 = 0;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(s.vf * s.y[i] + s.lf1() * s.x1[i] + s.lf2 * s.x2[i], kFeed[i], 1e-10);
        // Vapour in equilibrium with both liquids means the liquids are also in equilibrium with
        // each other.
        EXPECT_NEAR(s.y[i], k1.k[i] * s.x1[i], 1e-10);
        EXPECT_NEAR(s.y[i], k2.k[i] * s.x2[i], 1e-10);
        sy += s.y[i], s1 += s.x1[i], s2 += s.x2[i];
    }
    EXPECT_NEAR(sy, 1, 1e-10);
    EXPECT_NEAR(s1, 1, 1e-10);
    EXPECT_NEAR(s2, 1, 1e-10);
    // Index 0 is WATER, so the second liquid must be the water-rich one.
    EXPECT_GT(s.x2[0], 0.9) << "the second liquid is the water-rich one";
    // Forward differences: one flash per solver-variable input.
    std::vector<double> rows(outs.size() * (in.size() + 1), kSentinel);
    int count = 0;
    const long long before = p->RoutineCalls();
    EXPECT_GE(p->EvaluateJacobian(rows.data(), &count), 0);
    EXPECT_EQ(p->RoutineCalls() - before, static_cast<long long>(in.size()));
    // Only finiteness is checked here; the slopes against central differences are checked for the
    // other classes.
    for (double r : rows) EXPECT_TRUE(std::isfinite(r));
}

// K-values: the liquid model's, with derivatives from the routine where it
// gives them; the local form reproduces them at its fit point.
template <class C>
void CheckKValues(ProcedureFixture& fx, const ClassRow& row);

// Equilibrium residuals, plain and Murphree, rigorous and local.
template <class C, bool Murphree>
void CheckEquilibrium(ProcedureFixture& fx, const ClassRow& row);
template <class C, bool Murphree>
void CheckLocalEquilibrium(ProcedureFixture& fx, const ClassRow& row);
void CheckFit(ProcedureFixture& fx, const ClassRow& row);

// The fit at a flash result; returns DSID, LOCK1, LOCK2.
std::vector<double> Fit(Bench& b, const Split& s, const char* method, std::vector<QV_STRINGPARAMETER*> keys,
                        QV_ProcedureType** object = nullptr, int* status = nullptr) {
    QV_REALVARIABLE &t = b.f.Var(s.t), &p = b.f.Var(s.p);
    const auto x1 = b.Vector(s.x1), x2 = b.Vector(s.x2), y = b.Vector(s.y);
    const auto comps = b.Components();
    const ph::KValues k1v = ph::LiquidKValues(comps, s.t, s.p, s.x1.data());
    const ph::KValues k2v = ph::LiquidKValues(comps, s.t, s.p, s.x2.data());
    const auto k1 = b.Vector(k1v.k), k2 = b.Vector(k2v.k);
    const double props[] = {s.hl1, s.hl2, s.hv, 900, 950, 20, 50, 0.2, 30, 18, 25};
    std::vector<QV_REALVARIABLE*> rest;
    for (double v : props) rest.push_back(&b.f.Var(v));
    QV_REALVARIABLE &lf1 = b.f.Var(s.lf1()), &lf2 = b.f.Var(s.lf2);
    QV_STRINGPARAMETER& liq = b.Text(method);
    std::vector<QV_REALVARIABLE*> outs = {&b.f.Var(0), &b.f.Var(0), &b.f.Var(0)};
    auto* fit = b.f.owner.Emit<QVProc_PFLASH3KC_PAR>(
        "Loc_flash3_par",
        [&](kv::ProcArgs& a) {
            a.var(t);
            a.var(p);
            b.Bind(a, x1);
            b.Bind(a, x2);
            b.Bind(a, y);
            a.var(lf1);
            a.var(lf2);
            b.Bind(a, k1);
            b.Bind(a, k2);
            for (auto* v : rest) a.var(v);
            a.integer(1);
            a.var(liq);
            b.BindKeys(a, keys);
            for (auto* o : outs) a.var(o);
        },
        &b.f.list);
    EXPECT_NE(fit, nullptr);
    if (object) *object = fit;
    return Bench::Computed(*fit, outs, status);
}

template <class C>
void CheckKValues(ProcedureFixture& fx, const ClassRow& row) {
    SCOPED_TRACE(row.name);
    Bench b(fx);
    const Split s = b.TP();
    const auto comps = b.Components();
    // The local and polymer forms are told apart by the row's name; they take different arguments
    // and get different checks.
    const bool local = std::string(row.name) == "QVProc_PKVALUESL";
    const bool polymer = std::string(row.name) == "QVProc_PKVALUESP_MOL";
    // Only the local form takes a parameter set, so it gets a fit at the TP split. The others bind
    // 0, which they never read.
    const double dsid = local ? Fit(b, s, "Density", b.Keys({}))[0] : 0.0;
    for (int liquid = 1; liquid <= 2; ++liquid) {
        SCOPED_TRACE(liquid);
        const std::vector<double>& xv = liquid == 1 ? s.x1 : s.x2;
        // T and P are shifted off the split (+5 C, ×1.1, so 65 C and 5.5 bar from 60 C and 5 bar).
        // This makes the derivatives be checked away from the fit point.
        QV_REALVARIABLE &t = fx.Var(s.t + 5), &p = fx.Var(s.p * 1.1), &d = fx.Var(dsid);
        ProcedureFixture::Fix(d);  // a set number has no slope to perturb
        const auto x = b.Vector(xv), y = b.Vector(s.y), k = b.Vector({0, 0, 0});
        QV_REALVARIABLE &zmom = fx.Var(0.1), &smom = fx.Var(0.2);
        const QV_StrSetValue segments(std::vector<std::string>{"S1"});
        QV_REALVARIABLE& seg = fx.Var(0.5);
        // Local form: T, P, set number, liquid index. Rigorous form: T, P, x, the polymer
        // attributes for the polymer form, then y. Both end with the K outputs.
        auto args = [&](kv::ProcArgs& a) {
            a.var(t);
            a.var(p);
            if (local) {
                a.var(d);
                a.integer(liquid);
            } else {
                b.Bind(a, x);
                if (polymer) {
                    a.var(zmom);
                    a.vector(segments, [&](const char*) { return &seg; });
                    a.var(smom);
                }
                b.Bind(a, y);
            }
            b.Bind(a, k);
        };
        C* p0 = fx.owner.Emit<C>("K", args, &fx.list);
        ASSERT_NE(p0, nullptr);
        // A single vector output over three components, so its last equation is output 1, element
        // 3.
        EXPECT_EQ(fx.owner.model.Record().equations.back().name, "K[1_3]");
        int status = 0;
        const std::vector<double> got = Bench::Computed(*p0, k, &status);
        ASSERT_EQ(status, QV_PROC_CALLED) << p0->LastError();
        // Away from the fit point the local form extrapolates; at the shifted
        // point it is checked through its derivatives, at the fit point for
        // its values.
        const ph::KValues want = ph::LiquidKValues(comps, t.v(), p.v(), xv.data());
        if (!local) {
            // The rigorous forms must match the liquid model at the shifted point itself.
            for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want.k[i], 1e-12 * want.k[i]);
        }
        std::vector<QV_REALVARIABLE*> in{&t, &p};
        if (!local) in.insert(in.end(), x.begin(), x.end());
        // The polymer form is left out of the Jacobian check below; only its values are checked.
        if (polymer) in = {&t, &p};  // its other inputs are checked for shape only
        if (!polymer) {
            if (!local) in.insert(in.end(), y.begin(), y.end());
            // Zero routine calls means the slopes came back with the values rather than from
            // perturbations.
            EXPECT_EQ(b.ExpectJacobianMatches(*p0, in, k, 1e-6), 0) << "the routine gives the derivatives";
        }
        if (local) {
            // Back at the fit point, the local form must reproduce the rigorous K-values of the
            // liquid it was fitted for.
            t.SetCurrentValue(s.t);
            p.SetCurrentValue(s.p);
            const std::vector<double> atFit = Bench::Computed(*p0, k);
            const ph::KValues rig = ph::LiquidKValues(comps, s.t, s.p, xv.data());
            for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(atFit[i], rig.k[i], 1e-12 * rig.k[i]);
        }
    }
}

// Binds an equilibrium residual call over the whole component list.
template <class C, bool Murphree>
C* EquilibriumCall(Bench& b, std::vector<QV_REALVARIABLE*>& y, std::vector<QV_REALVARIABLE*>& x,
                   std::vector<QV_REALVARIABLE*>& eff, std::vector<QV_REALVARIABLE*>& yin, QV_REALVARIABLE& t,
                   QV_REALVARIABLE& p, std::vector<QV_REALVARIABLE*>& resid, bool polymer) {
    QV_STRINGPARAMETER& phases = b.Text("Vapor-Liquid-Liquid");
    QV_REALVARIABLE &zmom = b.f.Var(0.1), &smom = b.f.Var(0.2), &seg = b.f.Var(0.5);
    for (QV_REALVARIABLE* v : {&zmom, &smom, &seg}) ProcedureFixture::Fix(*v);
    const QV_StrSetValue segments(std::vector<std::string>{"S1"});
    return b.f.owner.Emit<C>(
        "Rig_Equilibrium1a",
        [&](kv::ProcArgs& a) {
            b.Bind(a, y);
            b.Bind(a, x);
            b.Bind(a, eff);
            // A constant rather than a variable, so it never appears among the inputs the Jacobian
            // checks perturb.
            a.real(0.0);
            // The entering vapour composition is bound only for the Murphree forms.
            if (Murphree) b.Bind(a, yin);
            a.var(t);
            a.var(p);
            if (polymer) {
                a.var(zmom);
                a.vector(segments, [&](const char*) { return &seg; });
                a.var(smom);
            }
            a.var(phases);
            b.Bind(a, resid);
        },
        &b.f.list);
}

class ThreePhaseProcedures : public ProcedureFixture {};

template <class C, bool Murphree>
void CheckEquilibrium(ProcedureFixture& fx, const ClassRow& row) {
    SCOPED_TRACE(row.name);
    Bench b(fx);
    const Split s = b.TP();
    // Among these rows only the polymer form lacks routine derivatives, so the flag decides both
    // the polymer arguments and how the Jacobian is checked.
    const bool polymer = !row.routineDerivatives;
    for (int liquid = 1; liquid <= 2; ++liquid) {
        SCOPED_TRACE(liquid);
        auto y = b.Vector(s.y), x = b.Vector(liquid == 1 ? s.x1 : s.x2), eff = b.Vector({1, 1, 1});
        auto yin = b.Vector({0.3, 0.3, 0.4}), resid = b.Vector({0, 0, 0});
        QV_REALVARIABLE &t = fx.Var(s.t), &p = fx.Var(s.p);
        C* q = EquilibriumCall<C, Murphree>(b, y, x, eff, yin, t, p, resid, polymer);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(fx.owner.model.Record().equations.back().name, "Rig_Equilibrium1a[1_3]");
        int status = 0;
        for (double r : Bench::Computed(*q, resid, &status)) EXPECT_NEAR(r, 0.0, 1e-10) << "y = Kx at the flash";
        EXPECT_EQ(status, QV_PROC_CALLED) << q->LastError();
        // Away from equilibrium with efficiencies: y - E K x, or for Murphree
        // y - yin - E (K x - yin).
        const auto comps = b.Components();
        for (size_t i = 0; i < 3; ++i) {
            // Moves y off equilibrium by 0%, 10% and 20% for the three components, and sets the
            // efficiencies to 0.6, 0.7 and 0.8.
            y[i]->SetCurrentValue(s.y[i] * (1 + 0.1 * static_cast<double>(i)));
            eff[i]->SetCurrentValue(0.6 + 0.1 * static_cast<double>(i));
        }
        std::vector<double> xv;
        for (auto* v : x) xv.push_back(v->v());
        // K is taken from the liquid's own composition at the flash T and P, as the routine must
        // compute it.
        const ph::KValues k = ph::LiquidKValues(comps, s.t, s.p, xv.data());
        const std::vector<double> r = Bench::Computed(*q, resid);
        for (size_t i = 0; i < 3; ++i) {
            const double kx = k.k[i] * xv[i], e = eff[i]->v(), yi = y[i]->v(), in = yin[i]->v();
            EXPECT_NEAR(r[i], Murphree ? yi - in - e * (kx - in) : yi - e * kx, 1e-12);
        }
        std::vector<QV_REALVARIABLE*> in;
        for (auto* v : {&y, &x, &eff}) in.insert(in.end(), v->begin(), v->end());
        if (Murphree) in.insert(in.end(), yin.begin(), yin.end());
        in.push_back(&t);
        in.push_back(&p);
        // The polymer form is checked against forward differences, so it gets a looser tolerance
        // and makes one call per input: 3 + 3 + 3 + 2 = 11 for the plain residual.
        const long long calls = b.ExpectJacobianMatches(*q, in, resid, polymer ? 1e-4 : 1e-6);
        EXPECT_EQ(calls, polymer ? static_cast<long long>(in.size()) : 0);
    }
}

// With every efficiency at 1, y − yin − (Kx − yin) reduces to y − Kx, so the entering vapour must
// cancel exactly.
TEST_F(ThreePhaseProcedures, AMurphreeResidualWithEfficiencyOneIsThePlainOne) {
    Bench b(*this);
    const Split s = b.TP();
    std::vector<double> plain, murphree;
    for (bool m : {false, true}) {
        std::vector<double> yv = s.y;
        yv[1] *= 1.3;  // off equilibrium
        auto y = b.Vector(yv), x = b.Vector(s.x1), eff = b.Vector({1, 1, 1}), yin = b.Vector({0.2, 0.5, 0.3});
        auto resid = b.Vector({0, 0, 0});
        QV_REALVARIABLE &t = Var(s.t), &p = Var(s.p);
        // The cast gives both branches of the conditional the same pointer type.
        QV_ProcedureType* q = m ? static_cast<QV_ProcedureType*>(
                                      EquilibriumCall<QVProc_PYKX_MURPHREE, true>(b, y, x, eff, yin, t, p, resid, false))
                                : EquilibriumCall<QVProc_PYKX, false>(b, y, x, eff, yin, t, p, resid, false);
        ASSERT_NE(q, nullptr);
        (m ? murphree : plain) = Bench::Computed(*q, resid);
    }
    // Ensures the comparison below is made on a nonzero residual, not on two zeros.
    EXPECT_GT(std::fabs(plain[1]), 1e-3);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(murphree[i], plain[i], 1e-15);
}

template <class C, bool Murphree>
void CheckLocalEquilibrium(ProcedureFixture& fx, const ClassRow& row) {
    SCOPED_TRACE(row.name);
    Bench b(fx);
    const Split s = b.TP();
    // The local forms need a fit's set number; this one is fitted with WATER as the key component.
    const double dsid = Fit(b, s, "Key components", b.Keys({"WATER"}))[0];
    QV_SetIter it(b.comps);
    // c follows the iterator, so it indexes each composition in list order.
    for (int c = 0; it.Next(); ++c) {
        for (int liquid = 1; liquid <= 2; ++liquid) {
            SCOPED_TRACE(std::string(it.String()) + " liquid " + std::to_string(liquid));
            const size_t i = static_cast<size_t>(c);
            // One scalar residual per component and liquid, read from that liquid's composition in
            // the split.
            QV_REALVARIABLE &y = fx.Var(s.y[i]), &x = fx.Var(liquid == 1 ? s.x1[i] : s.x2[i]), &eff = fx.Var(1.0);
            QV_REALVARIABLE &yin = fx.Var(0.25), &t = fx.Var(s.t), &p = fx.Var(s.p), &d = fx.Var(dsid), &r = fx.Var(0);
            ProcedureFixture::Fix(d);
            C* q = fx.owner.Emit<C>(
                "Loc_Equilibrium1a",
                [&](kv::ProcArgs& a) {
                    a.var(y);
                    a.var(x);
                    a.var(eff);
                    a.real(0.0);
                    if (Murphree) a.var(yin);
                    a.var(t);
                    a.var(p);
                    a.stringOf(it);
                    a.var(d);
                    a.integer(liquid);
                    a.var(r);
                },
                &fx.list);
            ASSERT_NE(q, nullptr);
            // The single scalar output gives the suffix [1].
            EXPECT_EQ(fx.owner.model.Record().equations.back().name, "Loc_Equilibrium1a[1]");
            int status = 0;
            EXPECT_NEAR(Bench::Computed(*q, {&r}, &status)[0], 0.0, 1e-10);
            EXPECT_EQ(status, QV_PROC_CALLED) << q->LastError();
            // The efficiency and temperature are moved off the fit point, so the slopes are
            // checked where they are nonzero.
            eff.SetCurrentValue(0.7);
            t.SetCurrentValue(s.t + 3);
            std::vector<QV_REALVARIABLE*> in{&y, &x, &eff};
            if (Murphree) in.push_back(&yin);
            in.insert(in.end(), {&t, &p});
            // The local forms are expected to give their own derivatives, with no routine calls.
            EXPECT_EQ(b.ExpectJacobianMatches(*q, in, {&r}, 1e-6), 0);
        }
    }
}

void CheckFit(ProcedureFixture& fx, const ClassRow& row) {
    SCOPED_TRACE(row.name);
    Bench b(fx);
    const Split s = b.TP();
    // The second liquid by its keys: WATER marks X2, ETHANOL marks X1.
    struct Case {
        const char* method;
        std::vector<const char*> keys;
        double lock1, lock2;
    } cases[] = {{"Density", {}, 0, 1}, {"Key components", {"water"}, 0, 1}, {"Key components", {"ETHANOL"}, 1, 0}};
    for (const Case& c : cases) {
        QV_ProcedureType* fit = nullptr;
        int status = 0;
        const std::vector<double> v = Fit(b, s, c.method, b.Keys(c.keys), &fit, &status);
        ASSERT_EQ(status, QV_PROC_CALLED) << fit->LastError();
        EXPECT_EQ(fit->Mode(), 25);
        // Set numbers from this fit are expected to start at 1000001.
        EXPECT_GE(v[0], 1000001.0);
        EXPECT_EQ(v[1], c.lock1);
        EXPECT_EQ(v[2], c.lock2);
        // The platform's pre- and post-calls refit the same set.
        EXPECT_EQ(fit->Precall(true), QV_PROC_CALLED);
        EXPECT_EQ(fit->Postcall(true), QV_PROC_CALLED);
        EXPECT_EQ(fit->LastCallType(), QV_CALL_POSTCALL);
    }
}

// This CheckFlash reads no shape, so flash rows carry a descriptive one, with routine derivatives
// false.
#define FLASH_ROW(NAME, S, POLY) {"QVProc_" #NAME, "T P z | y x1 x2 ...", false, &CheckFlash<QVProc_##NAME, Spec::S, POLY>}
const ClassRow kThreePhaseRows[] = {
    {"QVProc_PKVALUES", "TPxy|k", true, &CheckKValues<QVProc_PKVALUES>},
    {"QVProc_PKVALUESL", "TPDl|k", true, &CheckKValues<QVProc_PKVALUESL>},
    {"QVProc_PKVALUESP_MOL", "TPxzgzy|k", false, &CheckKValues<QVProc_PKVALUESP_MOL>},
    {"QVProc_PYKX", "yxe0TPv|r", true, &CheckEquilibrium<QVProc_PYKX, false>},
    {"QVProc_PYKXP", "yxe0TPzgzv|r", false, &CheckEquilibrium<QVProc_PYKXP, false>},
    {"QVProc_PYKX_MURPHREE", "yxe0yTPv|r", true, &CheckEquilibrium<QVProc_PYKX_MURPHREE, true>},
    {"QVProc_PYKXL", "yxe0TPnDl|r", true, &CheckLocalEquilibrium<QVProc_PYKXL, false>},
    {"QVProc_PYKX_MURPHREEL", "yxe0yTPnDl|r", true, &CheckLocalEquilibrium<QVProc_PYKX_MURPHREEL, true>},
    FLASH_ROW(PFLASH3KC, TP, false),
    FLASH_ROW(PFLASH3PHKC, PH, false),
    FLASH_ROW(PFLASH3PVKC, PV, false),
    FLASH_ROW(PFLASH3TVKC, TV, false),
    FLASH_ROW(PFLASH3P_MOL, TP, true),
    FLASH_ROW(PFLASH3PHP, PH, true),
    FLASH_ROW(PFLASH3PVP, PV, true),
    FLASH_ROW(PFLASH3TVP, TV, true),
    {"QVProc_PFLASH3KC_PAR", "TPxxyffkk...|Dll", false, &CheckFit},
};
#undef FLASH_ROW
// Registered during static initialisation, like the two-phase table.
const RegisterRows kThreePhaseRegistration(kThreePhaseRows);

// ---------------------------------------------------------------------------
TEST_F(ThreePhaseProcedures, KeyComponentsChooseTheSecondLiquidOrAreRefused) {
    Bench b(*this);
    struct Case {
        const char* what;
        const char* method;
        std::vector<const char*> keys;  // null: an element never assigned
        int status;
        bool waterIsSecond;
    } cases[] = {
        {"density, no keys", "density", {}, QV_PROC_CALLED, true},
        {"water as key", "Key components", {"WATER"}, QV_PROC_CALLED, true},
        {"ethanol as key", "KEY COMPONENTS", {"ETHANOL"}, QV_PROC_CALLED, false},
        {"key method without keys", "Key components", {}, QV_PROC_ROUTINE_FAILED, false},
        {"a key not in the component list", "Key components", {"WATER", "NITROGEN"}, QV_PROC_ROUTINE_FAILED, false},
        {"a key no component is called", "Density", {"NO-SUCH"}, QV_PROC_ROUTINE_FAILED, false},
        {"an unassigned key element", "Key components", {"WATER", nullptr}, QV_PROC_ROUTINE_FAILED, false},
        {"an unknown method", "Sideways", {"WATER"}, QV_PROC_ROUTINE_FAILED, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<QV_REALVARIABLE*> outs, in;
        auto* p = b.Flash<QVProc_PFLASH3KC, Spec::TP, false>(kT, kP, c.method, b.Keys(c.keys), outs, in);
        ASSERT_NE(p, nullptr);
        // No sentinel slot is needed: only r[0] is inspected, to show that a refusal writes
        // nothing.
        std::vector<double> r(outs.size(), kSentinel);
        int count = 0;
        EXPECT_EQ(p->EvaluateResiduals(r.data(), &count), c.status);
        EXPECT_EQ(count, static_cast<int>(outs.size()));
        if (c.status != QV_PROC_CALLED) {
            EXPECT_EQ(r[0], kSentinel) << "no residual is written";
            EXPECT_FALSE(p->LastError().empty());
            continue;
        }
        const Split s = b.Read<Spec::TP>(Bench::Computed(*p, outs), kT, kP);
        // The second liquid is the one richer in WATER (index 0) exactly when the keys or density
        // choose water.
        EXPECT_EQ(s.x2[0] > s.x1[0], c.waterIsSecond);
    }
    // The fit refuses the same way.
    int status = 0;
    QV_ProcedureType* fit = nullptr;
    // The fit is given ETHANOL and then an unassigned element.
    Fit(b, b.TP(), "Key components", b.Keys({"ETHANOL", nullptr}), &fit, &status);
    EXPECT_EQ(status, QV_PROC_ROUTINE_FAILED);
}

TEST_F(ThreePhaseProcedures, ThreePhaseRoutinesRefuseBadInput) {
    Bench b(*this);
    struct Case {
        const char* what;
        double t, p;
        std::vector<double> feed;
    } cases[] = {
        {"pressure not positive", kT, 0.0, kFeed},
        {"temperature below absolute zero", -300.0, kP, kFeed},
        {"temperature not a number", std::nan(""), kP, kFeed},
        {"a negative feed fraction", kT, kP, {0.5, -0.2, 0.7}},
        {"no water: one liquid only", kT, kP, {0.0, 0.6, 0.4}},
        {"all vapour", 700.0, 0.01, kFeed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<QV_REALVARIABLE*> outs, in;
        auto* p = b.Flash<QVProc_PFLASH3KC, Spec::TP, false>(c.t, c.p, "Density", b.Keys({}), outs, in, c.feed);
        ASSERT_NE(p, nullptr);
        std::vector<double> r(outs.size(), kSentinel);
        int count = 0;
        EXPECT_EQ(p->EvaluateResiduals(r.data(), &count), QV_PROC_ROUTINE_FAILED);
        EXPECT_EQ(r[0], kSentinel);
    }
    // A residual call with a local set number that no fit made.
    QV_REALVARIABLE &y = Var(0.5), &x = Var(0.5), &e = Var(1), &t = Var(kT), &p = Var(kP), &d = Var(1000001 + 1e6), &r = Var(0);
    QV_SetIter it(b.comps);
    // Positions the iterator on the first component, WATER.
    it.Next();
    auto* q = owner.Emit<QVProc_PYKXL>("L", [&](kv::ProcArgs& a) {
        for (QV_REALVARIABLE* v : {&y, &x, &e}) a.var(v);
        a.real(0.0);
        a.var(t);
        a.var(p);
        a.stringOf(it);
        a.var(d);
        a.integer(1);
        a.var(r);
    }, &list);
    ASSERT_NE(q, nullptr);
    int status = 0;
    // Only the status is used; the residual values are not checked.
    Residual(*q, &status);
    EXPECT_EQ(status, QV_PROC_ROUTINE_FAILED);
}

}  // namespace
