// The liquid and free-water procedures: their rows of the class table, the
// local models against the rigorous ones, and the liquid-water fit's
// pre-call, post-call and write-back.
#include "procedure_fixture.h"

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace kvtest;

namespace {

// d: a liquid parameter set; i: the liquid number; the liquid-water fit's
// ten scalars after its composition are z.
#define ROW(NAME, SHAPE, DERIVS) {"QVProc_" #NAME, SHAPE, DERIVS, &CheckClass<QVProc_##NAME>}
// Each row names a procedure class, its argument shape and whether it gives derivatives, and binds
// CheckClass for that class; the letters before "|" are its arguments in call order, and "o" after
// it is the output. The fit's shape is T, P, y and then ten z scalars, matching what EmitFit
// passes before dsid.
const ClassRow kLiquidRows[] = {
    ROW(PLIQUID_PAR, "TPy|o", false),      ROW(PDENS_MASS_LIQL, "Tdi|o", true),
    ROW(PDENS_MASS_WATL, "Td|o", true),    ROW(PDENS_MOL_LIQ, "TPy|o", true),
    ROW(PDENS_MOL_LIQP, "TPyzgz|o", false), ROW(PDENS_MOL_WAT, "TP|o", true),
    ROW(PENTH_MOL_LIQ, "TPy|o", true),     ROW(PENTH_MOL_LIQL, "Tydi|o", true),
    ROW(PENTH_MOL_LIQP, "TPyzgz|o", false), ROW(PENTH_MOL_WAT, "TP|o", true),
    ROW(PENTH_MOL_WATL, "Td|o", true),     ROW(PKLWVALUEL, "Td|o", true),
    ROW(PKLWVALUES, "TPy|o", false),       ROW(PKLWVALUESP, "TPyzgz|o", false),
    ROW(PLWE_PAR, "TPyzzzzzzzzzz|o", false), ROW(PMOLWEIGHTL, "yd|o", true),
    ROW(PPHASEFAC, "zz|o", true),
};
#undef ROW
// Built at namespace scope, so the rows are registered during static initialisation, before any
// test runs.
const RegisterRows kLiquidClassRows(kLiquidRows);

class LiquidProcedures : public ProcedureFixture {
public:
    void SetUp() override {
        ProcedureFixture::SetUp();
        const SUValue& comps = static_cast<QV_STRINGSET&>(list).Value();
        const double fractions[] = {0.5, 0.3, 0.2};
        // Each component key of the list gets its own variable, with fractions taken in set order;
        // with WATER, ETHANOL and METHANE in that order this gives 0.5, 0.3 and 0.2. The array
        // holds three values, so the list must have at most three components.
        for (int i = 0; i < comps.SetSize(); ++i) x1[comps.KeyAt(i)] = &Var(fractions[i]);
    }

    // The liquid-water fit's inputs, in argument order after X1.
    struct Fit {
        // dsid is passed last, in the output position, so the fit writes its result there.
        QV_REALVARIABLE *t, *p, *lf1, *lf2, *klw, *hl1, *hl2, *rhoml1, *rhoml2, *rhol1, *rhol2, *mwl1, *dsid;
    };
    // Emits the fit at (t, p) with every other scalar at 0.5 and t and p bounded as shown; it
    // returns null if emission fails, which callers check with ASSERT_NE.
    QVProc_PLWE_PAR* EmitFit(double t, double p) {
        f.t = &Var(t, -253.15, 9726.85);
        f.p = &Var(p, 1e-5, 500);
        for (QV_REALVARIABLE** v : {&f.lf1, &f.lf2, &f.klw, &f.hl1, &f.hl2, &f.rhoml1, &f.rhoml2, &f.rhol1, &f.rhol2,
                                    &f.mwl1, &f.dsid})
            *v = &Var(0.5);
        return owner.Emit<QVProc_PLWE_PAR>("Loc_lwe_par", [&](kv::ProcArgs& a) {
            a.var(f.t);
            a.var(f.p);
            // The composition is read through x1, so later SetCurrentValue calls on x1 entries
            // reach the fit.
            a.vector(static_cast<QV_STRINGSET&>(list).Value(), [&](const char* k) { return x1[k]; });
            for (QV_REALVARIABLE* v : {f.lf1, f.lf2, f.klw, f.hl1, f.hl2, f.rhoml1, f.rhoml2, f.rhol1, f.rhol2, f.mwl1, f.dsid})
                a.var(v);
        }, &list);
    }
    // Every input of the fit, in argument order.
    std::vector<QV_REALVARIABLE*> FitInputs() {
        // The order is t, p, the composition in set order, then the ten scalars, which gives 15
        // entries for three components. dsid is left out because it is the output.
        std::vector<QV_REALVARIABLE*> v = {f.t, f.p};
        for (int i = 0; i < static_cast<QV_STRINGSET&>(list).Value().SetSize(); ++i) v.push_back(x1[static_cast<QV_STRINGSET&>(list).Value().KeyAt(i)]);
        for (QV_REALVARIABLE* s : {f.lf1, f.lf2, f.klw, f.hl1, f.hl2, f.rhoml1, f.rhoml2, f.rhol1, f.rhol2, f.mwl1})
            v.push_back(s);
        return v;
    }

    // The routine's value of one call of class C: its residual at output 0.
    template <class C, class A>
    double Value(A args, int* status = nullptr) {
        // A fresh output held at 0 makes the negated residual equal to the routine's value.
        QV_REALVARIABLE& out = Var(0.0);
        C* p = owner.Emit<C>("V", [&](kv::ProcArgs& a) {
            args(a);
            a.var(out);
        }, &list);
        EXPECT_NE(p, nullptr);
        // Returns NaN when emission failed, so a bad case still shows up in the comparisons after
        // the EXPECT_NE failure.
        return p ? -Residual(*p, status) : std::nan("");
    }
    auto X1() {
        // Captures this rather than copying the map, so each lookup sees the current pointers.
        return [this](const char* k) { return x1[k]; };
    }

    Fit f{};
    std::map<std::string, QV_REALVARIABLE*> x1;
};

TEST_F(LiquidProcedures, LocalModelsReproduceTheRigorousLiquidAtTheFitPoint) {
    const double t0 = 80.0, p0 = 1.5;
    auto* fit = EmitFit(t0, p0);
    ASSERT_NE(fit, nullptr);
    // Moves dsid by the fit's residual so the output equals what the fit computed at (80, 1.5);
    // the local models below then read their parameters from dsid.
    f.dsid->SetCurrentValue(f.dsid->v() - Residual(*fit));
    QV_REALVARIABLE &t = Var(t0), &p = Var(p0);
    const SUValue& comps = static_cast<QV_STRINGSET&>(list).Value();
    auto tp = [&](kv::ProcArgs& a) {
        a.var(t);
        a.var(p);
    };
    auto tpx = [&](kv::ProcArgs& a) {
        tp(a);
        a.vector(comps, X1());
    };
    auto td = [&](kv::ProcArgs& a) {
        a.var(t);
        a.var(f.dsid);
    };
    auto liquid = [&](int number) {
        // number is captured by value because the returned lambda outlives the call to liquid.
        return [&, number](kv::ProcArgs& a) {
            td(a);
            a.integer(number);
        };
    };
    const double mw = Value<QVProc_PMOLWEIGHTL>([&](kv::ProcArgs& a) {
        a.vector(comps, X1());
        a.var(f.dsid);
    });
    // Worked: 0.5·18.015 + 0.3·46.069 + 0.2·16.043 = 9.0075 + 13.8207 + 3.2086 = 26.0368.
    EXPECT_NEAR(mw, 0.5 * 18.015 + 0.3 * 46.069 + 0.2 * 16.043, 1e-9);

    struct Case {
        const char* what;
        std::function<double()> local, rigorous;
    } cases[] = {
        {"liquid enthalpy",
         [&] {
             return Value<QVProc_PENTH_MOL_LIQL>([&](kv::ProcArgs& a) {
                 a.var(t);
                 a.vector(comps, X1());
                 a.var(f.dsid);
                 a.integer(1);
             });
         },
         [&] { return Value<QVProc_PENTH_MOL_LIQ>(tpx); }},
        {"liquid mass density", [&] { return Value<QVProc_PDENS_MASS_LIQL>(liquid(1)); },
         [&] { return mw * Value<QVProc_PDENS_MOL_LIQ>(tpx); }},
        {"liquid 2 is the free water", [&] { return Value<QVProc_PDENS_MASS_LIQL>(liquid(2)); },
         [&] { return 18.015 * Value<QVProc_PDENS_MOL_WAT>(tp); }},
        {"free-water mass density", [&] { return Value<QVProc_PDENS_MASS_WATL>(td); },
         [&] { return 18.015 * Value<QVProc_PDENS_MOL_WAT>(tp); }},
        {"free-water enthalpy", [&] { return Value<QVProc_PENTH_MOL_WATL>(td); },
         [&] { return Value<QVProc_PENTH_MOL_WAT>(tp); }},
        {"KLW", [&] { return Value<QVProc_PKLWVALUEL>(td); }, [&] { return Value<QVProc_PKLWVALUES>(tpx); }},
    };
    // At the fit point they agree; 2 K away the linear models stay close.
    for (double dt : {0.0, 2.0}) {
        // Only t moves while dsid stays fitted at t0, so at dt = 2 the local models are evaluated
        // 2 K from where they were fitted.
        t.SetCurrentValue(t0 + dt);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " at T0 + " << dt);
            const double local = c.local(), rigorous = c.rigorous();
            EXPECT_TRUE(std::isfinite(rigorous));
            // The tolerance is relative to |rigorous|, tight at the fit point and 1e-3 off it.
            EXPECT_NEAR(local, rigorous, (dt == 0 ? 1e-12 : 1e-3) * std::fabs(rigorous));
        }
    }
}

TEST_F(LiquidProcedures, LiquidPhysicsIsPlausible) {
    // Pure water at its normal boiling point: the heat of vaporisation is
    // the vapour's enthalpy less the free water's (40.7 kJ/mol measured).
    x1["WATER"]->SetCurrentValue(1.0);
    x1["ETHANOL"]->SetCurrentValue(0.0);
    x1["METHANE"]->SetCurrentValue(0.0);
    QV_REALVARIABLE &t = Var(100.0), &p = Var(1.01325);
    const SUValue& comps = static_cast<QV_STRINGSET&>(list).Value();
    auto tpx = [&](kv::ProcArgs& a) {
        a.var(t);
        a.var(p);
        a.vector(comps, X1());
    };
    const double hv = Value<QVProc_PENTH_MOL_VAP>(tpx) - Value<QVProc_PENTH_MOL_WAT>([&](kv::ProcArgs& a) {
                          a.var(t);
                          a.var(p);
                      });
    // Enthalpies here are in MJ/mol, so 40.7 kJ/mol is 0.0407; the tolerance allows 3 kJ/mol
    // either way.
    EXPECT_NEAR(hv, 0.0407, 0.003);
    // Water hardly dissolves in an organic liquid: free water holds tens of
    // times more of it (KLW is free water's water fraction over liquid 1's);
    // a liquid saturated with it stands in equilibrium with pure free water,
    // and a liquid of water alone is free water.
    x1["WATER"]->SetCurrentValue(0.0);
    x1["ETHANOL"]->SetCurrentValue(0.0);
    x1["METHANE"]->SetCurrentValue(1.0);
    // Pure methane, so liquid 1 holds no water and this is the limiting ratio.
    const double klw = Value<QVProc_PKLWVALUES>(tpx);
    EXPECT_GT(klw, 20.0);
    EXPECT_LT(klw, 100.0);
    x1["WATER"]->SetCurrentValue(0.02);
    x1["METHANE"]->SetCurrentValue(0.98);
    // Same t and p as before; only 2% water replaces methane.
    EXPECT_LT(Value<QVProc_PKLWVALUES>(tpx), klw) << "water held back less as it fills the liquid";
    x1["WATER"]->SetCurrentValue(1.0);
    x1["METHANE"]->SetCurrentValue(0.0);
    // Compared exactly: a liquid of water alone has to give exactly 1.
    EXPECT_EQ(Value<QVProc_PKLWVALUES>(tpx), 1.0);
}

// The phase factor is 1, the value the models hold it at, exactly where the
// fraction and the factor are complementary, and off 1 everywhere else.
TEST_F(LiquidProcedures, PhaseFactorIsOneExactlyWhereFractionAndFactorAreComplementary) {
    // Worked for both positive: 1 + (0.3 + 0.4) − 0.5 = 1.2.
    struct Point {
        double fraction, factor, value;
    } points[] = {
        {0.4, 0.0, 1.0},  // present
        {0.0, 0.3, 1.0},  // absent
        {0.0, 0.0, 1.0},
        {0.3, 0.4, 1.2},  // both positive: 1 + 0.7 - 0.5
        {-0.3, 0.0, 0.4},
        {0.0, -0.3, 0.4},
    };
    for (const Point& pt : points) {
        QV_REALVARIABLE &a = Var(pt.fraction), &b = Var(pt.factor);
        int status = 0;
        EXPECT_NEAR(Value<QVProc_PPHASEFAC>([&](kv::ProcArgs& args) {
                        args.var(a);
                        args.var(b);
                    }, &status),
                    pt.value, 1e-15)
            << pt.fraction << " " << pt.factor;
        // Values off 1 are still a normal call, not a failure.
        EXPECT_EQ(status, QV_PROC_CALLED);
    }
}

TEST_F(LiquidProcedures, BadInputsSetTheFailureFlag) {
    auto* fit = EmitFit(60.0, 1.0);
    ASSERT_NE(fit, nullptr);
    f.dsid->SetCurrentValue(f.dsid->v() - Residual(*fit));
    const SUValue& comps = static_cast<QV_STRINGSET&>(list).Value();
    // vapourSet holds 1.0 as a plain variable, not a liquid parameter set, and is passed where a
    // liquid set is expected.
    QV_REALVARIABLE &t = Var(60.0), &p = Var(1.0), &vapourSet = Var(1.0);
    struct Case {
        const char* what;
        std::function<int()> status;
    } cases[] = {
        {"a temperature below absolute zero",
         [&] {
             int s = 0;
             t.SetCurrentValue(-300);
             Value<QVProc_PDENS_MOL_WAT>([&](kv::ProcArgs& a) { a.var(t); a.var(p); }, &s);
             // Each case puts back what it changed so the later cases run on valid inputs.
             t.SetCurrentValue(60);
             return s;
         }},
        {"a fraction that is not a number",
         [&] {
             int s = 0;
             x1["ETHANOL"]->SetCurrentValue(std::nan(""));
             Value<QVProc_PENTH_MOL_LIQ>([&](kv::ProcArgs& a) { a.var(t); a.var(p); a.vector(comps, X1()); }, &s);
             x1["ETHANOL"]->SetCurrentValue(0.3);
             return s;
         }},
        {"a liquid number other than 1 or 2",
         [&] {
             int s = 0;
             Value<QVProc_PDENS_MASS_LIQL>([&](kv::ProcArgs& a) { a.var(t); a.var(f.dsid); a.integer(3); }, &s);
             return s;
         }},
        {"the number of a vapour set",
         [&] {
             int s = 0;
             Value<QVProc_PKLWVALUEL>([&](kv::ProcArgs& a) { a.var(t); a.var(vapourSet); }, &s);
             return s;
         }},
        {"a negative polymer moment",
         [&] {
             int s = 0;
             QV_REALVARIABLE &zmom = Var(-1), &smom = Var(1);
             // An empty component set for the polymer segments, so the only bad input is zmom =
             // −1.
             const QV_StrSetValue none;
             Value<QVProc_PKLWVALUESP>([&](kv::ProcArgs& a) {
                 a.var(t);
                 a.var(p);
                 a.vector(comps, X1());
                 a.var(zmom);
                 a.vector(none, [&](const char*) { return &smom; });
                 a.var(smom);
             }, &s);
             return s;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.status(), QV_PROC_ROUTINE_FAILED);
    }
}

// ---------------------------------------------------------------------------
// The liquid-water fit against a routine that shows what it receives.
struct Spy {
    // The call type of each routine call, in order.
    std::vector<long long> types;
    std::vector<int> bracket;  // components of the open bracket, per call
    // The default leaves the call untouched; tests replace it to change the inputs the routine
    // hands back.
    std::function<void(qvr::Call&)> edit = [](qvr::Call&) {};
};
// A global because SpyFit is a free function registered by address and cannot take captures.
Spy g_spy;

bool SpyFit(qvr::Call& c) {
    g_spy.types.push_back(c.Type());
    g_spy.bracket.push_back(QV_PropertiesCallComponentCount());
    g_spy.edit(c);
    // Always reports 7.0 at output 0 and success, so only call types, brackets and edited inputs
    // vary.
    c.SetOut(0, 7.0);
    return true;
}

class LiquidWaterFit : public LiquidProcedures {
public:
    void SetUp() override {
        LiquidProcedures::SetUp();
        // Reset for every test so one test's records and edit cannot leak into the next.
        g_spy = Spy{};
        // In-process routines come first once the loaded ones are let go.
        QV_UnregisterRoutines("RURoveRuv");
        // After this, the fit's calls reach SpyFit through the qvr::Entry wrapper.
        QV_RegisterRoutine("RURoveRuv", "ZU55ZI_gpllwe", reinterpret_cast<void*>(&qvr::Entry<13, SpyFit>));
    }
    void TearDown() override {
        // Unregistered again so later fixtures do not reach the spy.
        QV_UnregisterRoutines("RURoveRuv");
        LiquidProcedures::TearDown();
    }
};

// Call types seen: 1 for a pre-call, 2 for a post-call, 0 for a residual. A repeated pre-call or
// post-call returns 0 without reaching the routine, and any routine call in between lets the next
// one through again even at unchanged inputs.
TEST_F(LiquidWaterFit, PrecallAndPostcallReachTheRoutineWithTheirCallTypes) {
    auto* p = EmitFit(60.0, 1.0);
    ASSERT_NE(p, nullptr);
    struct Step {
        const char* what;
        std::function<int()> run;
        int result;
        std::vector<long long> types;  // what the routine saw
    } steps[] = {
        {"a pre-call", [&] { return p->Precall(true); }, QV_PROC_CALLED, {1}},
        {"a pre-call right after it", [&] { return p->Precall(true); }, 0, {}},
        {"a residual", [&] { int s = 0; Residual(*p, &s); return s; }, QV_PROC_CALLED, {0}},
        {"a pre-call at unchanged inputs", [&] { return p->Precall(true); }, QV_PROC_CALLED, {1}},
        {"a post-call", [&] { return p->Postcall(true); }, QV_PROC_CALLED, {2}},
        {"a post-call right after it", [&] { return p->Postcall(true); }, 0, {}},
        {"a residual at unchanged inputs", [&] { int s = 0; Residual(*p, &s); return s; }, QV_PROC_CALLED, {0}},
        {"the same residual again", [&] { int s = 0; Residual(*p, &s); return s; }, 0, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        g_spy.types.clear();
        g_spy.bracket.clear();
        EXPECT_EQ(s.run(), s.result);
        EXPECT_EQ(g_spy.types, s.types);
        // 3 is the list's component count, so every call ran inside the list's open bracket.
        for (int n : g_spy.bracket) EXPECT_EQ(n, 3) << "inside the list's bracket";
    }
    // Depth 0 means every bracket opened for these calls was closed again.
    EXPECT_EQ(QV_GetPropertiesCallStats().depth, 0);
}

TEST_F(LiquidWaterFit, WriteBackTouchesOnlyChangedSolverVariables) {
    auto* p = EmitFit(60.0, 1.0);
    ASSERT_NE(p, nullptr);
    // Fixing ethanol takes it off the solver variables, so the routine's change to it must not be
    // written back.
    Fix(*x1["ETHANOL"]);
    f.hl2->SetCurrentValue(0.5);
    // Origin Model turns HL2 from a default into an assignment, so both kinds are covered.
    f.hl2->AssignFrom(QV_Value(0.5, 0u, 1000u, 1), QV_Origin::Model);  // an assigned value, not a default
    WatchUpdates watch;
    p->SetUpdateController(&watch);

    // The routine changes HL1 (a default), HL2 (assigned) and the fixed
    // ethanol fraction, and hands back KLW as it came.
    g_spy.edit = [](qvr::Call& c) {
        // Indices follow argument order: 0 t, 1 p, 2 composition, 3 LF1, 4 LF2, 5 KLW, 6 HL1, 7
        // HL2. SetIn(2, 0.9, 1) is element 1 of the composition, ETHANOL.
        c.SetIn(6, -0.25);
        c.SetIn(7, -0.125);
        c.SetIn(2, 0.9, 1);
        // Writing KLW back unchanged checks that an equal value is not reported as a change.
        c.SetIn(5, c.In(5));
    };
    EXPECT_EQ(p->Precall(true), QV_PROC_CALLED);
    EXPECT_EQ(f.hl1->v(), 0.5) << "no write-back after a pre-call";
    EXPECT_TRUE(watch.changed.empty());

    Residual(*p);
    EXPECT_EQ(f.hl1->v(), -0.25);
    EXPECT_FALSE(f.hl1->IsDefaultAssignment()) << "the default became an assignment";
    EXPECT_EQ(f.hl2->v(), -0.125);
    EXPECT_EQ(x1["ETHANOL"]->v(), 0.3) << "not a solver variable";
    // Only the two changed, unfixed variables are reported, in argument order.
    EXPECT_EQ(watch.changed, (std::vector<QV_VarParam*>{f.hl1, f.hl2}));

    // A routine that changes nothing writes nothing.
    watch.changed.clear();
    g_spy.edit = [](qvr::Call&) {};
    // Changing t keeps the next residual from reusing the kept output, so the routine really runs.
    f.t->SetCurrentValue(61.0);
    Residual(*p);
    EXPECT_TRUE(watch.changed.empty());
    // p holds the controller's address and watch is destroyed when the test ends.
    p->SetUpdateController(nullptr);
}

// The stand-in fit hands back a normalised composition and liquid fractions
// inside [0, 1]; inside a Jacobian evaluation, where it runs at perturbed
// points, nothing it hands back may reach the model.
TEST_F(LiquidProcedures, FitWritesBackAtTheModelsPointOnly) {
    auto* p = EmitFit(60.0, 1.0);
    ASSERT_NE(p, nullptr);
    // The fractions sum to 2.0; normalised they become 0.5, 0.3 and 0.2, as checked below.
    x1["WATER"]->SetCurrentValue(1.0);
    x1["ETHANOL"]->SetCurrentValue(0.6);
    x1["METHANE"]->SetCurrentValue(0.4);
    f.lf1->SetCurrentValue(1.25);
    int status = 0;
    const double r = Residual(*p, &status);
    EXPECT_EQ(status, QV_PROC_CALLED);
    EXPECT_DOUBLE_EQ(x1["WATER"]->v(), 0.5);
    EXPECT_DOUBLE_EQ(x1["ETHANOL"]->v(), 0.3);
    EXPECT_DOUBLE_EQ(x1["METHANE"]->v(), 0.2);
    // LF1 = 1.25 comes back clamped to 1.0.
    EXPECT_EQ(f.lf1->v(), 1.0);

    std::vector<double> before;
    const std::vector<QV_REALVARIABLE*> inputs = FitInputs();
    for (QV_REALVARIABLE* v : inputs) before.push_back(v->v());
    WatchUpdates watch;
    p->SetUpdateController(&watch);
    // Counting routine calls across the Jacobian shows whether perturbed points reach the routine:
    // 15 inputs should give 15 calls.
    const long long calls = p->RoutineCalls();
    const std::vector<double> rows = Jacobian(*p, &status);
    EXPECT_GE(status, 0);
    EXPECT_EQ(p->RoutineCalls() - calls, static_cast<long long>(inputs.size())) << "one call per perturbation";
    // One more entry than there are inputs; the checks use entries 1 onward, one per input.
    ASSERT_EQ(rows.size(), inputs.size() + 1);
    for (size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(inputs[i]->v(), before[i]) << "input " << i;
        // Every slope is zero because the output, dsid, is a parameter set's number.
        EXPECT_EQ(rows[i + 1], 0.0) << "a parameter set's number has no slope";
    }
    EXPECT_TRUE(watch.changed.empty());
    // Status 0 means no new call, and the equal value means the perturbed calls did not overwrite
    // the output kept for the model's point.
    EXPECT_EQ(Residual(*p, &status), r);
    EXPECT_EQ(status, 0) << "the kept output is the model's point's";
    p->SetUpdateController(nullptr);
}

}  // namespace
