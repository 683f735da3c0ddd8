// Entropy, electrolyte, utility, solids and log-mean temperature difference
// procedures against their stand-in routines; the matrix-argument (kind-4)
// call; the log-mean temperature difference in detail.
#include "procedure_fixture.h"

#include "databank.h"

#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace kvtest;

namespace {

// Checks a family of procedure classes (entropies, reaction residuals, divide/limit/ramp
// utilities, solid densities and enthalpies, molecular weights, log-mean temperature difference)
// by emitting each call through an Owner, evaluating residuals and Jacobians, and comparing them
// with values worked out here. Each kRows entry pairs a class with whether its routine supplies
// derivatives and with a check function. Most checks build inputs (Tpx, NcInputs, LmtdCall) and
// hand a binding lambda to CheckScalarCall. The output variable starts at 0, so a computed value
// is read as minus the residual and its Jacobian entry is 1.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Read by list position in Tpx, so the fixture's list must hold at most three keys; the three sum
// to 1 and also feed the expected values below.
const double kFractions[] = {0.5, 0.3, 0.2};  // over WATER, ETHANOL, METHANE

// A deque keeps earlier elements at their addresses when one is appended, which the binding
// lambdas rely on when they return &types[i].
QV_STRINGPARAMETER& Text(std::deque<QV_STRINGPARAMETER>& store, const char* v) {
    QV_STRINGPARAMETER& s = store.emplace_back(true);
    s.AssignFrom(QV_Value(v, 0u, 0u, 0), QV_Origin::User);
    return s;
}

// What one call of a class with one scalar output must show: one equation
// "L[1]" over the output and the solver inputs, the same count in set-up,
// the expected value (unless NaN), no call at unchanged inputs, and Jacobian
// entries (from the routine or by differences, as the row says) that agree
// with central differences of the residual. The output variable is 0.
template <class C, class A>
C* CheckScalarCall(const ClassRow& row, A args, QV_COMPONENTLISTNAME* list, const std::vector<QV_REALVARIABLE*>& solver,
                   double expected, double tol, bool smooth = true) {
    Owner o;
    C* p = o.Emit<C>("L", args, list);
    if (!p) {
        ADD_FAILURE() << "no call registered";
        return nullptr;
    }
    // The equation just emitted is the last one in the record.
    const QV_RecEquation& eq = o.model.Record().equations.back();
    EXPECT_EQ(eq.name, "L[1]");
    // One token for the output plus one per solver input, e.g. 6 for the five Tpx inputs.
    EXPECT_EQ(eq.tokens.size(), solver.size() + 1);
    // The set-up pass must report the same shape as the record: (inputs + 1, one equation).
    EXPECT_EQ(o.Count<C>(args, list), std::make_pair(static_cast<int>(solver.size()) + 1, 1));

    int status = 0;
    // The output variable is 0, so the residual is minus the routine's value.
    const double value = -ProcedureFixture::Residual(*p, &status);
    EXPECT_EQ(status, QV_PROC_CALLED) << p->LastError();
    if (!std::isnan(expected)) {
        EXPECT_NEAR(value, expected, tol);
    }
    // A second evaluation at the same point must give the same value from the cache with status 0,
    // not QV_PROC_CALLED.
    EXPECT_EQ(-ProcedureFixture::Residual(*p, &status), value);
    EXPECT_EQ(status, 0) << "unchanged inputs make no call";

    // Counting calls across the Jacobian tells routine derivatives (no further call) from
    // differences (one call per solver input, e.g. five for a Tpx call).
    const long long before = p->RoutineCalls();
    const std::vector<double> rows = ProcedureFixture::Jacobian(*p, &status);
    EXPECT_GE(status, 0);
    EXPECT_EQ(p->RoutineCalls() - before, row.routineDerivatives ? 0 : static_cast<long long>(solver.size()));
    EXPECT_EQ(p->LastCallType(), row.routineDerivatives ? QV_CALL_DERIVATIVES : QV_CALL_VALUES);
    // Without a full row the column loop below would read past its end.
    if (rows.size() != solver.size() + 1) {
        ADD_FAILURE() << "row of " << rows.size();
        return p;
    }
    // The output's own entry: the residual moves one for one with the output.
    EXPECT_EQ(rows[0], 1.0);
    // Rows marked not smooth sit on a kink or a very steep slope where differences cannot agree,
    // so only the structural checks run.
    for (size_t j = 0; smooth && j < solver.size(); ++j) {
        QV_REALVARIABLE& x = *solver[j];
        // Step relative to the value with a floor of 1: T = 120 gives d = 1.2e-3, a fraction of
        // 0.3 gives d = 1e-5.
        const double x0 = x.v(), d = 1e-5 * std::max(1.0, std::fabs(x0));
        x.SetCurrentValue(x0 + d);
        const double up = ProcedureFixture::Residual(*p);
        x.SetCurrentValue(x0 - d);
        const double down = ProcedureFixture::Residual(*p);
        // Restoring x0 keeps the next column and the caller at the original point.
        x.SetCurrentValue(x0);
        const double central = (up - down) / (2 * d);
        EXPECT_NEAR(rows[j + 1], central, 1e-5 * std::max(1.0, std::fabs(central))) << "input " << j;
    }
    return p;
}

// T, P and a composition over the fixture's list: the first three inputs of
// most classes here.
struct Tpx {
    QV_REALVARIABLE *t, *p;
    std::vector<QV_REALVARIABLE*> x;
    Tpx(ProcedureFixture& f, double tc, double pbar, const double* fractions = kFractions) {
        t = &f.Var(tc, -253.15, 9726.85);
        p = &f.Var(pbar, 1e-5, 500);
        // One composition variable per list entry, filled from fractions in list order.
        for (int i = 0; i < static_cast<QV_STRINGSET&>(f.list).Value().SetSize(); ++i) x.push_back(&f.Var(fractions[i]));
    }
    void Bind(kv::ProcArgs& a, ProcedureFixture& f) const {
        a.var(t);
        a.var(p);
        const SUValue& comps = static_cast<QV_STRINGSET&>(f.list).Value();
        // The binding asks by key, so the lookup returns the variable at that key's position; an
        // unknown key gets nullptr.
        a.vector(comps, [&](const char* k) {
            for (int i = 0; i < comps.SetSize(); ++i)
                if (comps.KeyAt(i) == k) return x[static_cast<size_t>(i)];
            return static_cast<QV_REALVARIABLE*>(nullptr);
        });
    }
    // Order T, P, then fractions, which is the order of Jacobian columns 1 onward.
    std::vector<QV_REALVARIABLE*> Solver() const {
        std::vector<QV_REALVARIABLE*> s = {t, p};
        s.insert(s.end(), x.begin(), x.end());
        return s;
    }
};

// ---------------------------------------------------------------------------
// Row checks.

template <class C>
void CheckEntropy(ProcedureFixture& f, const ClassRow& row) {
    SCOPED_TRACE(row.name);
    const Tpx in(f, 120.0, 2.0);
    QV_REALVARIABLE& out = f.Var(0);
    // Expected is NaN, so only structure, caching and derivatives are checked here; values are
    // tested in EntropiesFollowThePhysics.
    CheckScalarCall<C>(row, [&](kv::ProcArgs& a) { in.Bind(a, f); a.var(out); }, &f.list, in.Solver(), kNaN, 0);
}

// Reaction residual: sum nu ln x over the non-salts, van 't Hoff from the
// formation enthalpies, plus the slack of a salt reaction.
template <class C, bool SALT>
void CheckReaction(ProcedureFixture& f, const ClassRow& row) {
    SCOPED_TRACE(row.name);
    const Tpx in(f, 120.0, 2.0);
    std::deque<QV_STRINGPARAMETER> types;
    std::deque<QV_REALPARAMETER> stoic;
    // Per list position: WATER as VLE, ETHANOL as ion, METHANE as Salt; only the salt's ln x term
    // is left out of the expected sum.
    const char* kinds[] = {"VLE", "ion", "Salt"};
    const double nu[] = {1, -2, 1};
    for (int i = 0; i < 3; ++i) {
        Text(types, kinds[i]);
        stoic.emplace_back(true).AssignFrom(QV_Value(nu[i], 0u), QV_Origin::User);
    }
    QV_REALVARIABLE &slack = f.Var(0.25), &out = f.Var(0);
    const SUValue& comps = static_cast<QV_STRINGSET&>(f.list).Value();
    // An unknown key falls back to position 0 rather than failing.
    auto index = [&](const char* k) {
        for (int i = 0; i < comps.SetSize(); ++i)
            if (comps.KeyAt(i) == k) return static_cast<size_t>(i);
        return size_t{0};
    };
    auto args = [&](kv::ProcArgs& a) {
        in.Bind(a, f);
        a.vector(comps, [&](const char* k) { return &types[index(k)]; });
        a.vector(comps, [&](const char* k) { return &stoic[index(k)]; });
        // Only the salt class takes the slack, which is then also a solver input.
        if (SALT) a.var(slack);
        a.var(out);
    };
    double dh = 0;
    const char* names[] = {"WATER", "ETHANOL", "METHANE"};
    // Reaction enthalpy as the nu-weighted sum of formation enthalpies, scaled by 1e6 before
    // division by 8314.462618.
    for (int i = 0; i < 3; ++i) dh += nu[i] * qvr::FindComponent(names[i])->hf * 1e6;
    // ln 0.5 − 2 ln 0.3 from the two non-salts, then the van 't Hoff term between 393.15 K (the
    // 120 C input) and 298.15 K, then the slack for the salt class.
    const double expected = std::log(0.5) - 2 * std::log(0.3) + dh / 8314.462618 * (1 / 393.15 - 1 / 298.15) +
                            (SALT ? 0.25 : 0.0);
    std::vector<QV_REALVARIABLE*> solver = in.Solver();
    if (SALT) solver.push_back(&slack);
    CheckScalarCall<C>(row, args, &f.list, solver, expected, 1e-9);
}

// Two-input classes leave in[2] at 0 from aggregate initialisation; C::kIn decides how many
// entries are bound.
struct UtilityCase {
    const char* cls;
    double in[3];
    double out;    // NaN: the routine refuses the input
    bool smooth;   // differentiable here (not on a limit's corner)
};
// A class may have any number of rows here; each is run as a separate call in CheckUtility.
const UtilityCase kUtilityCases[] = {
    {"QVProc_PDIVIDE", {3, 4}, 0.75, true},
    {"QVProc_PDIVIDE", {1, -2}, -0.5, true},
    {"QVProc_PDIVIDE", {2, 1e-12}, 2e12, false},  // steeper than the differences' step
    {"QVProc_PDIVIDE", {1, 0}, 0, false},         // the guard: no division by zero
    {"QVProc_PDIVIDE", {0, 0}, 0, true},
    {"QVProc_PDIVIDE", {kNaN, 1}, kNaN, true},
    {"QVProc_PLIMIT", {5, 0, 10}, 5, true},
    {"QVProc_PLIMIT", {-1, 0, 10}, 0, true},
    {"QVProc_PLIMIT", {11, 0, 10}, 10, true},
    {"QVProc_PLIMIT", {0, 0, 10}, 0, false},
    {"QVProc_PLIMIT", {5, 10, 0}, kNaN, true},  // bounds the wrong way round
    {"QVProc_PMINRAMP", {2, 1, 0.1}, 2, true},
    {"QVProc_PMINRAMP", {2, 0.15, 0.1}, 1, true},
    {"QVProc_PMINRAMP", {2, 0.125, 0.1}, 2 * 0.15625, true},
    {"QVProc_PMINRAMP", {2, 0.1, 0.1}, 0, false},
    {"QVProc_PMINRAMP", {2, 0.05, 0.1}, 0, true},
    {"QVProc_PMINRAMP", {3, 5e-11, 0}, 1.5, false},
    {"QVProc_PMINRAMP", {2, -2.5, -5}, 1, true},
    {"QVProc_PMINRAMP", {2, kNaN, 0.1}, kNaN, true},
};

template <class C>
void CheckUtility(ProcedureFixture& f, const ClassRow& row) {
    // Counts matching rows so a class with no entry in the table fails rather than passing empty.
    int cases = 0;
    for (const UtilityCase& c : kUtilityCases) {
        if (std::string(c.cls) != row.name) continue;
        ++cases;
        SCOPED_TRACE(testing::Message() << row.name << "(" << c.in[0] << ", " << c.in[1] << ", " << c.in[2] << ")");
        std::vector<QV_REALVARIABLE*> in;
        // The utility classes take no component list, so every input is a solver input.
        for (int i = 0; i < C::kIn; ++i) in.push_back(&f.Var(c.in[i]));
        QV_REALVARIABLE& out = f.Var(0);
        auto args = [&](kv::ProcArgs& a) {
            for (QV_REALVARIABLE* v : in) a.var(v);
            a.var(out);
        };
        // A refused input must leave the residual slot at the sentinel and report the routine's
        // failure.
        if (std::isnan(c.out)) {
            Owner o;
            C* p = o.Emit<C>("L", args);
            ASSERT_NE(p, nullptr);
            int status = 0;
            EXPECT_EQ(ProcedureFixture::Residual(*p, &status), kSentinel);
            EXPECT_EQ(status, QV_PROC_ROUTINE_FAILED);
            continue;
        }
        // Tolerance relative to the expected size with a floor of 1e-12, e.g. 2 for the 2e12
        // quotient.
        CheckScalarCall<C>(row, args, nullptr, in, c.out, 1e-12 * std::max(1.0, std::fabs(c.out)), c.smooth);
    }
    EXPECT_GT(cases, 0);
}

// Non-conventional solids: two components, attribute matrices whose values
// tell component from attribute, so that only the component-fastest layout
// gives the expected ash fractions.
struct NcInputs {
    // T, P and composition reuse Tpx; the matrices below are fixed, so only these are solver
    // inputs.
    Tpx tpz;
    std::vector<std::vector<QV_REALVARIABLE*>> matrix;  // per analysis, component-fastest
    // These component keys are local to the matrices and independent of the fixture's list; Bind
    // reads their second character as the index.
    QV_StrSetValue comps{std::vector<std::string>{"C1", "C2", "C3"}};
    // Attribute sets of sizes 4, 2, 0 and 1, so one matrix argument has no elements at all.
    QV_StrSetValue atts[4] = {QV_StrSetValue(std::vector<std::string>{"MOISTURE", "FC", "VM", "ASH"}),
                              QV_StrSetValue(std::vector<std::string>{"CARBON", "ASH"}), QV_StrSetValue(),
                              QV_StrSetValue(std::vector<std::string>{"G1"})};
    NcInputs(ProcedureFixture& f) : tpz(f, 80.0, 3.0, kFractions) {
        for (int k = 0; k < 4; ++k) {
            matrix.emplace_back();
            for (int a = 0; a < atts[k].SetSize(); ++a)
                for (int c = 0; c < comps.SetSize(); ++c) {
                    // Analysis 0 gets 10·a + c so a value names both its attribute and its
                    // component; the others get 1 + a + c.
                    QV_REALVARIABLE& v = f.Var(k == 0 ? 10.0 * a + c : 1.0 + a + c);  // ash % = 30 + c
                    // Fixed so the matrix elements stay out of the solver inputs and the
                    // derivative columns checked.
                    ProcedureFixture::Fix(v);
                    matrix.back().push_back(&v);
                }
        }
    }
    void Bind(kv::ProcArgs& a, ProcedureFixture& f) const {
        tpz.Bind(a, f);
        for (int k = 0; k < 4; ++k) {
            a.matrix(comps, atts[k], [&, k](const char* c, const char* at) {
                // "C1".."C3" map to 0..2 through the character after the 'C'.
                const long long ci = c[1] - '1';
                long long ai = 0;
                while (atts[k].KeyAt(static_cast<int>(ai)) != at) ++ai;
                // Component-fastest: element (c, a) sits at c + 3·a, e.g. ASH of C2 at 1 + 3·3 =
                // 10.
                return matrix[static_cast<size_t>(k)][static_cast<size_t>(ci + comps.SetSize() * ai)];
            });
        }
    }
    // Specific volume (m3/kg) and heat capacity (MJ/kg/K) of component i.
    double Volume(int i, double t, double p) const {
        // Component i's ash fraction follows the analysis values: 0.30, 0.31, 0.32.
        const double ash = (30.0 + i) / 100;
        // Linear corrections in T − 25 and P − 1 on a two-part mass-weighted specific volume.
        return ((1 - ash) / 1300 + ash / 2900) * (1 + 1.5e-4 * (t - 25)) * (1 - 1e-5 * (p - 1));
    }
    double Cp(int i) const {
        const double ash = (30.0 + i) / 100;
        return (1 - ash) * 1.3e-3 + ash * 0.8e-3;
    }
};

template <class C, bool DENSITY>
void CheckNcSolid(ProcedureFixture& f, const ClassRow& row) {
    SCOPED_TRACE(row.name);
    const NcInputs in(f);
    QV_REALVARIABLE& out = f.Var(0);
    double v = 0, h = 0;
    // Mass-weighted over kFractions at 80 C and 3 bar; 55 and 2 are the T − 25 and P − 1 offsets
    // used in Volume.
    for (int i = 0; i < 3; ++i) {
        v += kFractions[i] * in.Volume(i, 80, 3);
        h += kFractions[i] * (in.Cp(i) * 55 + in.Volume(i, 80, 3) * 2 * 0.1);
    }
    // The density in g/cm3: the model's specific volume 0.001 / density is v.
    const double expected = DENSITY ? 1e-3 / v : h;
    // Tolerance 1e-12 relative to the expected value, which has no floor since densities and
    // enthalpies here are nonzero.
    CheckScalarCall<C>(row, [&](kv::ProcArgs& a) { in.Bind(a, f); a.var(out); }, &f.list, in.tpz.Solver(), expected,
                       1e-12 * std::fabs(expected));
}

template <class C, bool DENSITY>
void CheckCiSolid(ProcedureFixture& f, const ClassRow& row) {
    SCOPED_TRACE(row.name);
    const Tpx in(f, 60.0, 5.0);
    QV_REALVARIABLE& out = f.Var(0);
    const char* names[] = {"WATER", "ETHANOL", "METHANE"};
    double v = 0, h = 0;
    // Each component's solid volume from its databank molar mass and solid density, with 35 = 60 −
    // 25 and 4 = 5 − 1 as the T and P offsets at the inputs used.
    for (int i = 0; i < 3; ++i) {
        const qvr::Component& c = *qvr::FindComponent(names[i]);
        const double vi = c.mw / c.solidRho * (1 + 1.5e-4 * 35);
        v += kFractions[i] * vi * (1 - 4e-5);
        h += kFractions[i] * ((c.hf - c.hsub) * 1e-3 + c.solidCp * 35 * 1e-6 + vi * 4 * 1e-4);
    }
    // The density expected is the reciprocal of the mixed molar volume.
    const double expected = DENSITY ? 1 / v : h;
    CheckScalarCall<C>(row, [&](kv::ProcArgs& a) { in.Bind(a, f); a.var(out); }, &f.list, in.Solver(), expected,
                       1e-12 * std::fabs(expected));
}

// One equation per component, each of the output element alone; the
// routine runs at every evaluation, having no inputs to compare.
void CheckMolWeights(ProcedureFixture& f, const ClassRow& row) {
    SCOPED_TRACE(row.name);
    std::vector<QV_REALVARIABLE*> mw;
    for (int i = 0; i < 3; ++i) mw.push_back(&f.Var(0));
    auto args = [&](kv::ProcArgs& a) {
        // Read at binding time so the empty-list case below binds nothing.
        const SUValue& comps = static_cast<QV_STRINGSET&>(f.list).Value();  // as the list is now
        a.vector(comps, [&](const char* k) {
            for (int i = 0; i < comps.SetSize(); ++i)
                if (comps.KeyAt(i) == k) return mw[static_cast<size_t>(i)];
            return static_cast<QV_REALVARIABLE*>(nullptr);
        });
    };
    Owner o;
    auto* p = o.Emit<QVProc_PMOLWEIGHTS>("L", args, &f.list);
    ASSERT_NE(p, nullptr);
    std::vector<std::string> names;
    for (const QV_RecEquation& e : o.model.Record().equations) {
        names.push_back(e.name);
        EXPECT_EQ(e.tokens.size(), 1u);
    }
    // One equation per list entry, numbered within the call, and each holds only its output
    // element.
    EXPECT_EQ(names, (std::vector<std::string>{"L[1_1]", "L[1_2]", "L[1_3]"}));
    EXPECT_EQ(o.Count<QVProc_PMOLWEIGHTS>(args, &f.list), std::make_pair(3, 3));
    // No inputs are hashed, so nothing can tell the routine that a repeat is unchanged.
    EXPECT_EQ(p->InputWords(), 0);
    for (int pass = 0; pass < 2; ++pass) {
        // Four slots for three equations: the last must keep the sentinel, proving exactly three
        // are written.
        std::vector<double> r(4, kSentinel);
        int count = 0;
        EXPECT_EQ(p->EvaluateResiduals(r.data(), &count), QV_PROC_CALLED);
        // Outputs are 0, so each residual is minus the databank molecular weight.
        EXPECT_EQ(r, (std::vector<double>{-18.015, -46.069, -16.043, kSentinel}));
    }
    EXPECT_EQ(p->RoutineCalls(), 2);
    // Each equation depends only on its own output, with entry 1; the request makes one more call.
    EXPECT_EQ(ProcedureFixture::Jacobian(*p), (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(p->RoutineCalls(), 3);

    // An empty list: no equation, and the call registered without an object.
    QV_Flowsheet::Get().SetComponents({});
    Owner empty;
    EXPECT_EQ(empty.Emit<QVProc_PMOLWEIGHTS>("L", args, &f.list), nullptr);
    EXPECT_EQ(empty.model.ProcRecord().Calls().size(), 1u);
    EXPECT_TRUE(empty.model.Record().equations.empty());
    QV_Flowsheet::Get().SetComponents({"WATER", "ETHANOL", "METHANE"});
}

// ---------------------------------------------------------------------------
// The log-mean temperature difference as the exchanger binds it.
struct LmtdCall {
    QV_REALVARIABLE *coldIn, *hotIn, *coldOut, *hotOut, *out;
    // The direction is a string parameter, so it is hashed as an input but takes no Jacobian
    // column.
    QV_STRINGPARAMETER direction{true};
    Owner owner;
    QVProc_PLMTD* p = nullptr;

    LmtdCall(ProcedureFixture& f, const double (&t)[4], const char* dir) {
        coldIn = &f.Var(t[0], -253.15, 9726.85);
        hotIn = &f.Var(t[1], -253.15, 9726.85);
        coldOut = &f.Var(t[2], -253.15, 9726.85);
        hotOut = &f.Var(t[3], -253.15, 9726.85);
        out = &f.Var(0);
        Direction(dir);
        // Emitted at construction; p stays nullptr if the call is not registered, which callers
        // assert against.
        p = owner.Emit<QVProc_PLMTD>("L", Args());
    }
    std::function<void(kv::ProcArgs&)> Args() {
        return [this](kv::ProcArgs& a) {
            for (QV_REALVARIABLE* t : Temperatures()) a.var(t);
            a.var(direction);
            a.var(out);
        };
    }
    std::vector<QV_REALVARIABLE*> Temperatures() const { return {coldIn, hotIn, coldOut, hotOut}; }
    void Direction(const char* d) { direction.AssignFrom(QV_Value(d, 0u, 0u, 0), QV_Origin::User); }
    // Minus the residual, as the output variable is 0.
    double Value(int* status = nullptr) { return -ProcedureFixture::Residual(*p, status); }
};

void CheckLmtd(ProcedureFixture& f, const ClassRow& row) {
    SCOPED_TRACE(row.name);
    // Counter-current ends are 150 − 80 = 70 and 60 − 20 = 40, so the log mean is 30 / ln(70/40),
    // about 53.6.
    LmtdCall c(f, {20, 150, 80, 60}, "Countercurrent");
    ASSERT_NE(c.p, nullptr);
    // Four temperatures plus the output: the direction string adds no token.
    EXPECT_EQ(c.owner.model.Record().equations.back().tokens.size(), 5u) << "the direction takes no column";
    EXPECT_EQ(c.owner.Count<QVProc_PLMTD>(c.Args()), std::make_pair(5, 1));
    std::vector<QV_REALVARIABLE*> temps = c.Temperatures();
    QV_STRINGPARAMETER& dir = c.direction;
    CheckScalarCall<QVProc_PLMTD>(
        row,
        [&](kv::ProcArgs& a) {
            for (QV_REALVARIABLE* t : temps) a.var(t);
            a.var(dir);
            a.var(c.out);
        },
        nullptr, temps, 30 / std::log(70.0 / 40), 1e-12);
}

// Expands to the class name with the prefix, an empty second field, the derivative flag and the
// check's address.
#define ROW(NAME, DERIVS, CHECK) {"QVProc_" #NAME, "", DERIVS, &CHECK}
const ClassRow kRows[] = {
    ROW(PENTR_MOL_LIQ, true, CheckEntropy<QVProc_PENTR_MOL_LIQ>),
    ROW(PENTR_MOL_SOL, false, CheckEntropy<QVProc_PENTR_MOL_SOL>),
    ROW(PENTR_MOL_VAP, true, CheckEntropy<QVProc_PENTR_MOL_VAP>),
    ROW(PEQRESID, false, (CheckReaction<QVProc_PEQRESID, false>)),
    ROW(PSALTRESID, false, (CheckReaction<QVProc_PSALTRESID, true>)),
    ROW(PDIVIDE, true, CheckUtility<QVProc_PDIVIDE>),
    ROW(PLIMIT, true, CheckUtility<QVProc_PLIMIT>),
    ROW(PMINRAMP, true, CheckUtility<QVProc_PMINRAMP>),
    ROW(PDENS_MASS_NCSOLID, false, (CheckNcSolid<QVProc_PDENS_MASS_NCSOLID, true>)),
    ROW(PDENS_MOL_CISOL, false, (CheckCiSolid<QVProc_PDENS_MOL_CISOL, true>)),
    ROW(PMOLWEIGHTS, false, CheckMolWeights),
    ROW(PENTH_MASS_NCSOLID, false, (CheckNcSolid<QVProc_PENTH_MASS_NCSOLID, false>)),
    ROW(PENTH_MOL_CISOL, false, (CheckCiSolid<QVProc_PENTH_MOL_CISOL, false>)),
    ROW(PLMTD, true, CheckLmtd),
};
#undef ROW
// Registered at static initialisation, so each row runs through the shared row-driven tests.
const RegisterRows kUtilitySolidRows(kRows);

class UtilitySolids : public ProcedureFixture {};

// ---------------------------------------------------------------------------
// The log mean, computed here from its definition (ln(a / b) as log1p where
// a and b are close), exact at a = b.
double LogMean(double a, double b) {
    // At a = b the mean equals a, avoiding 0/0.
    if (a == b) return a;
    // Close ends use log1p for accuracy, e.g. a = 90, b = 70: 20 < 35, so log1p(20/70) is used.
    return (a - b) / (std::fabs(a - b) < 0.5 * b ? std::log1p((a - b) / b) : std::log(a / b));
}
// A plain direction keeps each difference positive below 1 mK.
double Kept(double d) { return d >= 1e-3 ? d : 1e-3 * std::exp(d / 1e-3 - 1); }

TEST_F(UtilitySolids, LogMeanTemperatureDifferenceAndItsDerivatives) {
    struct Case {
        const char* what;
        double t[4];  // cold in, hot in, cold out, hot out
        const char* direction;
        // Of the end differences and the sign of hot in - cold in.
        std::function<double(double a, double b, double direction)> expected;
    };
    // Without the crossover suffix both ends are held positive before the log mean is taken.
    const auto plain = [](double a, double b, double) { return LogMean(Kept(a), Kept(b)); };
    // When hot and cold are swapped both ends are negative and the mean keeps the negative sign.
    const auto exact = [](double a, double b, double) { return a < 0 ? -LogMean(-a, -b) : LogMean(a, b); };
    // Ends of opposite signs: the end whose sign is not the heat's has
    // crossed, and the mean takes its sign, e |f| / (|e| + |f|); with equal
    // inlets -a b (a + b) / (a^2 + b^2).
    const auto crossed = [](double a, double b, double direction) {
        // Equal inlets give no heat direction, so the symmetric form is used.
        if (direction == 0) return -a * b * (a + b) / (a * a + b * b);
        // Example "crossover allowed": a = 100 − 100.05 = −0.05 opposes the +1 direction, so e =
        // −0.05, f = 30 and the mean is −0.05·30/30.05, about −0.0499.
        const double e = a * direction < 0 ? a : b, f = a * direction < 0 ? b : a;
        return e * std::fabs(f) / (std::fabs(e) + std::fabs(f));
    };
    // Directions mix letter case, so the routine must ignore case; the X suffix selects the
    // crossed treatment.
    const Case cases[] = {
        {"counter-current", {20, 150, 80, 60}, "Countercurrent", exact},
        {"co-current", {20, 150, 60, 90}, "Cocurrent", exact},
        {"equal end differences", {20, 100, 60, 60}, "Countercurrent", exact},
        {"end differences 1e-9 apart", {20, 100, 60, 60 + 1e-9}, "Countercurrent", exact},
        {"end differences 1e-9 apart, co-current", {20, 100, 40, 120 + 1e-9}, "cocurrentX", exact},
        {"just inside the series' range", {20, 100.4, 60, 60}, "COUNTERCURRENT", exact},
        {"just outside the series' range", {20, 100.41, 60, 60}, "Countercurrent", exact},
        {"crossover prevented", {20, 100, 100.05, 50}, "Countercurrent", plain},
        {"crossover allowed", {20, 100, 100.05, 50}, "CountercurrentX", crossed},
        {"co-current crossover prevented", {20, 100, 60, 59.98}, "Cocurrent", plain},
        {"co-current crossover allowed", {20, 100, 60, 59.98}, "CocurrentX", crossed},
        {"hot and cold reversed, crossover allowed", {100, 20, 80, 50}, "CountercurrentX", exact},
        {"hot and cold reversed, crossed", {100, 20, 10, 50}, "CountercurrentX", crossed},
        {"co-current, hot and cold reversed, crossed", {100, 20, 40, 50}, "CocurrentX", crossed},
        {"all four equal, prevented", {50, 50, 50, 50}, "Countercurrent", plain},
        {"a difference just under 1 mK", {20, 100, 99.9995, 50}, "Countercurrent", plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LmtdCall call(*this, c.t, c.direction);
        ASSERT_NE(call.p, nullptr);
        // "Countercurrent" has 'o','u' at positions 1 and 2, "Cocurrent" 'o','c'; case is folded
        // to match the mixed spellings.
        const bool counter = std::tolower(c.direction[1]) == 'o' && std::tolower(c.direction[2]) == 'u';
        // Counter-current pairs hot in with cold out and hot out with cold in; co-current pairs
        // the two inlets and the two outlets.
        const double a = counter ? c.t[1] - c.t[2] : c.t[1] - c.t[0];
        const double b = counter ? c.t[3] - c.t[0] : c.t[3] - c.t[2];
        // Direction is the sign of hot in − cold in, 0 when they are equal.
        const double want = c.expected(a, b, c.t[1] > c.t[0] ? 1 : c.t[1] < c.t[0] ? -1 : 0);
        int status = 0;
        const double value = call.Value(&status);
        EXPECT_EQ(status, QV_PROC_CALLED) << call.p->LastError();
        EXPECT_NEAR(value, want, 1e-13 * std::max(1.0, std::fabs(want)));

        // Derivatives against forward differences of the value.
        const std::vector<double> rows = Jacobian(*call.p);
        ASSERT_EQ(rows.size(), 5u);
        std::vector<QV_REALVARIABLE*> temps = call.Temperatures();
        for (size_t j = 0; j < 4; ++j) {
            // A one-sided step of 1e-7 for each temperature, restored afterwards; the loose
            // tolerance absorbs its truncation error.
            const double x = temps[j]->v(), h = 1e-7;
            temps[j]->SetCurrentValue(x + h);
            const double forward = (call.Value() - value) / h;
            temps[j]->SetCurrentValue(x);
            EXPECT_NEAR(-rows[j + 1], forward, 1e-5 + 5e-4 * std::fabs(forward)) << "temperature " << j;
        }
    }
}

TEST_F(UtilitySolids, LogMeanRefusesWhatItCannotRead) {
    struct Case {
        double t[4];
        const char* direction;
    } cases[] = {
        {{20, 150, 80, 60}, "Parallel"},
        {{20, 150, 80, 60}, ""},
        {{20, kNaN, 80, 60}, "Countercurrent"},
        {{-300, 150, 80, 60}, "Countercurrent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        LmtdCall call(*this, c.t, c.direction);
        ASSERT_NE(call.p, nullptr);
        int status = 0;
        // The residual slot keeps the sentinel, so the routine wrote nothing.
        EXPECT_EQ(-call.Value(&status), kSentinel) << "no value written";
        EXPECT_EQ(status, QV_PROC_ROUTINE_FAILED);
    }
}

TEST_F(UtilitySolids, ADirectionChangeAloneCallsTheRoutineAgain) {
    // Counter-current ends are 150 − 60 = 90 and 90 − 20 = 70; co-current ends are 130 and 30.
    LmtdCall call(*this, {20, 150, 60, 90}, "Countercurrent");
    ASSERT_NE(call.p, nullptr);
    const double counter = call.Value();
    EXPECT_EQ(call.p->RoutineCalls(), 1);
    call.Value();
    // Same point: the cached result serves the second request.
    EXPECT_EQ(call.p->RoutineCalls(), 1);
    // Only the string parameter changes; the temperatures stay put.
    call.Direction("Cocurrent");
    int status = 0;
    const double co = call.Value(&status);
    EXPECT_EQ(status, QV_PROC_CALLED);
    EXPECT_EQ(call.p->RoutineCalls(), 2);
    EXPECT_NEAR(counter, LogMean(90, 70), 1e-12);
    EXPECT_NEAR(co, LogMean(130, 30), 1e-12);
    // A Jacobian request at the same point is served from that call.
    Jacobian(*call.p);
    // The PLMTD row takes derivatives from the routine, so the last call's results cover the
    // Jacobian.
    EXPECT_EQ(call.p->RoutineCalls(), 2);
}

// ---------------------------------------------------------------------------
// The matrix-argument call: what the 16-argument routine receives.
struct Seen16 {
    // Filled by Spy16 on each call so the test can inspect the last call's arguments.
    int calls = 0;
    long long type = -1, derivatives = -1;
    std::vector<long long> dims, offsets, rows, cols;
    // Only the first call stores this pointer; later calls compare against it.
    const long long* rowArray = nullptr;  // of the first call
    std::vector<double> words;
};
// Global because the routine is registered as a plain function pointer with no context argument.
Seen16 g16;

void Spy16(long long* type, double* in, long long* inDims, double* out, long long* outDims, long long* inOff,
           long long* outOff, long long*, double*, long long*, long long* nDeriv, long long* rows, long long* cols,
           long long*, double*, long long* ifail) {
    ++g16.calls;
    g16.type = *type;
    g16.derivatives = *nDeriv;
    // Nine dimensions are read; the output's dimension is expected right after them in the same
    // array.
    g16.dims.assign(inDims, inDims + 9);
    // Offsets are shifted so the first input sits at 0, whatever base the caller uses.
    const long long base = inOff[0];
    g16.offsets.assign(inOff, inOff + 8);
    for (long long& o : g16.offsets) o -= base;
    // Output dimensions and offsets must continue the input arrays, not be separate buffers.
    EXPECT_EQ(outDims, inDims + 9);
    EXPECT_EQ(outOff, inOff + 7);
    g16.rows.assign(rows, rows + *nDeriv);
    g16.cols.assign(cols, cols + *nDeriv);
    if (!g16.rowArray) g16.rowArray = rows;
    EXPECT_EQ(rows, g16.rowArray) << "built once";
    // All input words up to the output's offset are copied for inspection.
    g16.words.assign(in, in + (outOff[0] - base));
    // Writes the single output and clears ifail so the call counts as a success.
    out[outOff[0] - base] = 1.0;
    *ifail = 0;
}

TEST_F(UtilitySolids, MatrixArgumentsReachTheRoutineComponentFastest) {
    g16 = Seen16{};
    // The spy replaces the routine under that library name until it is unregistered below.
    QV_RegisterRoutine("vrel", "EQS13_gpdens_mass_ncsolid", reinterpret_cast<void*>(&Spy16));
    const NcInputs in(*this);
    QV_REALVARIABLE& out = Var(0);
    Owner o;
    auto* p = o.Emit<QVProc_PDENS_MASS_NCSOLID>("L", [&](kv::ProcArgs& a) { in.Bind(a, *this); a.var(out); }, &list);
    ASSERT_NE(p, nullptr);
    Residual(*p);
    // Changing T makes the second evaluation a real call rather than a cached one.
    in.tpz.t->SetCurrentValue(81);
    Residual(*p);
    QV_UnregisterRoutines("vrel");

    EXPECT_EQ(g16.calls, 2);
    EXPECT_EQ(g16.type, QV_CALL_VALUES);
    // Fractions over 3 components, then the 3×4, 3×2, 3×0 and 3×1 matrices, then the single
    // output.
    EXPECT_EQ(g16.dims, (std::vector<long long>{3, 3, 4, 3, 2, 3, 0, 3, 1}));
    // T, P, 3 fractions, 3 x 4, 3 x 2, nothing, 3 x 1, then the output.
    EXPECT_EQ(g16.offsets, (std::vector<long long>{0, 1, 2, 5, 17, 23, 23, 26}));
    ASSERT_EQ(g16.words.size(), 26u);
    for (int a = 0; a < 4; ++a)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(g16.words[static_cast<size_t>(5 + c + 3 * a)], 10.0 * a + c);
    // Every input element of the one output, counted from 1, built once.
    const long long inputs = 26;
    // Both calls were value calls, yet the derivative pattern is still passed: one entry per input
    // word.
    EXPECT_EQ(g16.derivatives, inputs);
    std::vector<long long> ones(inputs, 1), columns;
    for (long long k = 1; k <= inputs; ++k) columns.push_back(k);
    EXPECT_EQ(g16.rows, ones);
    EXPECT_EQ(g16.cols, columns);
}

// ---------------------------------------------------------------------------
template <class C>
double Entropy(ProcedureFixture& f, double t, double p, const double* x) {
    // Each call builds its own variables, so cases cannot disturb each other's inputs.
    const Tpx in(f, t, p, x);
    QV_REALVARIABLE& out = f.Var(0);
    Owner o;
    C* proc = o.Emit<C>("S", [&](kv::ProcArgs& a) { in.Bind(a, f); a.var(out); }, &f.list);
    // NaN marks a call that could not be emitted, which then fails the comparison.
    return proc ? -ProcedureFixture::Residual(*proc) : kNaN;
}

TEST_F(UtilitySolids, EntropiesFollowThePhysics) {
    const double pureWater[] = {1, 0, 0}, pureMethane[] = {0, 0, 1};
    struct Case {
        const char* what;
        std::function<double()> value;
        double want, tol;
    };
    using Liq = QVProc_PENTR_MOL_LIQ;
    using Vap = QVProc_PENTR_MOL_VAP;
    using Sol = QVProc_PENTR_MOL_SOL;
    ProcedureFixture& f = *this;
    // Tolerances span from loose (the boiling entropy within 5) to exact (the sublimation term).
    const Case cases[] = {
        {"ideal-gas reference at 25 C and 1 bar", [&] { return Entropy<Vap>(f, 25, 1, pureMethane); }, 0, 0.1},
        {"tenfold pressure costs R ln 10",
         [&] { return Entropy<Vap>(f, 200, 1, pureMethane) - Entropy<Vap>(f, 200, 10, pureMethane); },
         8.314462618 * std::log(10.0), 0.2},
        {"water boils with about 109 kJ/kmol/K",
         [&] { return Entropy<Vap>(f, 100, 1.01325, pureWater) - Entropy<Liq>(f, 100, 1.01325, pureWater); }, 109, 5},
        {"ice at 25 C: the sublimation entropy below the gas", [&] { return Entropy<Sol>(f, 25, 1, pureWater); },
         -51.1e3 / 298.15, 1e-9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(c.value(), c.want, c.tol);
    }
}

TEST_F(UtilitySolids, ReactionResidualNeedsATypeForEveryComponent) {
    const Tpx in(*this, 50, 1);
    std::deque<QV_STRINGPARAMETER> types;
    std::deque<QV_REALPARAMETER> stoic;
    // All stoichiometric coefficients are 1, so each non-salt contributes ln x.
    for (int i = 0; i < 3; ++i) stoic.emplace_back(true).AssignFrom(QV_Value(1.0, 0u), QV_Origin::User);
    // A two-key set gives the type vector a length different from the three components.
    const QV_StrSetValue two(std::vector<std::string>{"A", "B"});
    const SUValue& comps = static_cast<QV_STRINGSET&>(list).Value();
    QV_REALVARIABLE& out = Var(0);
    struct Case {
        const char* what;
        std::vector<const char*> types;
        int status;
    } cases[] = {
        {"one type per component", {"Ion", "Ion", "Salt"}, QV_PROC_CALLED},
        {"a chemistry of another length", {"Ion", "Ion"}, QV_PROC_ROUTINE_FAILED},
        {"a type that is none of the four", {"Ion", "Gas", "Salt"}, QV_PROC_ROUTINE_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        types.clear();
        for (const char* t : c.types) Text(types, t);
        // The three-type case binds against the component list itself; the others against the
        // two-key set.
        const SUValue& typeSet = c.types.size() == 3 ? comps : static_cast<const SUValue&>(two);
        int k = 0;
        Owner o;
        auto* p = o.Emit<QVProc_PEQRESID>("R", [&](kv::ProcArgs& a) {
            in.Bind(a, *this);
            k = 0;
            // The counter is reset before each vector because the lambda is called once per key,
            // in order.
            a.vector(typeSet, [&](const char*) { return &types[static_cast<size_t>(k++)]; });
            k = 0;
            a.vector(comps, [&](const char*) { return &stoic[static_cast<size_t>(k++)]; });
            a.var(out);
        }, &list);
        ASSERT_NE(p, nullptr);
        // The type argument's dimension follows the set bound, so the routine sees the mismatch.
        EXPECT_EQ(p->Dim(1), static_cast<long long>(c.types.size()));
        int status = 0;
        Residual(*p, &status);
        EXPECT_EQ(status, c.status);
        if (c.status < 0) continue;
        // A changed type alone calls again and moves the residual.
        const double before = -Residual(*p);
        // ETHANOL becomes a salt, so its ln 0.3 term leaves the sum and the value rises by −ln
        // 0.3, about 1.204.
        types[1].AssignFrom(QV_Value("Salt", 0u, 0u, 0), QV_Origin::User);
        EXPECT_NEAR(-Residual(*p, &status) - before, -std::log(0.3), 1e-12);
        EXPECT_EQ(status, QV_PROC_CALLED);
    }
}

}  // namespace
