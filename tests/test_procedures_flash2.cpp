// The procedures of the two-phase and free-water flash models against their
// stand-in routines: the class table check, and the physics the flash
// models rely on (an enthalpy flash inverts a temperature flash, a vapour
// fraction of 0 or 1 is the bubble or dew point, the free-water classes
// agree with the free-water flash), and the fits' calls around a solver
// pass and their hand-back of inputs.
#include "procedure_fixture.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace kvtest;

namespace {

// A call bound the way a flash model binds it, from a shape: the inputs in
// argument order, '|', the outputs. T temperature, P pressure, H enthalpy, V
// vapour fraction, q another scalar, z a polymer moment, D a free-water fit's
// parameter set, y a composition over the component list, k K-values and e
// efficiencies over it, g segment flows, s the text option RIGOR, i the
// damping flag (an integer constant); outputs: o scalar, y over the list.
// Scalars take their values in order from `scalars`, compositions `comp`.
struct Bound {
    std::vector<QV_REALVARIABLE*> in, out;  // every element, in binding order
    std::vector<char> kind;                 // of each input element
    std::vector<long long> dims;
    int inputWords = 0;
    std::vector<std::string> suffixes;
    std::shared_ptr<int> damping = std::make_shared<int>(1);
    std::function<void(kv::ProcArgs&)> args;
};

const QV_StrSetValue& Segments() {
    static const QV_StrSetValue s(std::vector<std::string>{"S1", "S2"});
    return s;
}

Bound Bind(ProcedureFixture& f, const char* shape, std::vector<double> scalars, std::vector<double> comp) {
    auto b = std::make_shared<Bound>();
    static std::deque<QV_STRINGPARAMETER> texts;
    const SUValue& comps = static_cast<QV_STRINGSET&>(f.list).Value();
    const long long n = comps.SetSize(), m = Segments().SetSize();
    size_t next = 0;
    struct Arg {
        char c;
        std::vector<QV_REALVARIABLE*> v;
        QV_STRINGPARAMETER* text;
    };
    auto args = std::make_shared<std::vector<Arg>>();
    bool output = false;
    int k = 0;
    for (const char* s = shape; *s; ++s) {
        if (*s == '|') {
            output = true;
            continue;
        }
        Arg a{*s, {}, nullptr};
        auto add = [&](double v) {
            a.v.push_back(&f.Var(v));
            (output ? b->out : b->in).push_back(a.v.back());
            if (!output) b->kind.push_back(*s);
        };
        if (output) ++k;
        switch (*s) {
            case 'y':
            case 'k':
            case 'e':
                for (long long i = 0; i < n; ++i)
                    add(*s == 'y' && !output ? comp[static_cast<size_t>(i)] : *s == 'y' ? 0.0 : 1.0 + 0.1 * static_cast<double>(i));
                b->dims.push_back(n);
                if (!output) b->inputWords += static_cast<int>(n);
                for (long long i = 1; output && i <= n; ++i)
                    b->suffixes.push_back(std::string("[").append(std::to_string(k)) + "_" + std::to_string(i) + "]");
                break;
            case 'g':
                for (long long i = 0; i < m; ++i) add(0.1 * static_cast<double>(i + 1));
                b->dims.push_back(m);
                b->inputWords += static_cast<int>(m);
                break;
            case 's':
                texts.emplace_back(true);
                texts.back().AssignFrom(QV_Value("DECANT", 0u, 0u, 0), QV_Origin::User);
                a.text = &texts.back();
                b->inputWords += 5;
                break;
            case 'i': b->inputWords += 1; break;
            default:
                add(output ? 0.0 : next < scalars.size() ? scalars[next++] : 0.5);
                if (output) b->suffixes.push_back(std::string("[").append(std::to_string(k)) + "]");
                else b->inputWords += 1;
        }
        args->push_back(a);
    }
    b->args = [args, damping = b->damping, &comps](kv::ProcArgs& a) {
        for (const Arg& arg : *args) {
            if (arg.c == 'i') a.integer(*damping);
            else if (arg.c == 's') a.var(arg.text);
            else if (arg.c == 'g') a.vector(Segments(), [&](const char* key) { return arg.v[key[1] == '1' ? 0 : 1]; });
            else if (arg.v.size() == 1 && arg.c != 'y' && arg.c != 'k' && arg.c != 'e') a.var(arg.v[0]);
            else
                a.vector(comps, [&](const char* key) {
                    for (int i = 0; i < comps.SetSize(); ++i)
                        if (comps.KeyAt(i) == key) return arg.v[static_cast<size_t>(i)];
                    return static_cast<QV_REALVARIABLE*>(nullptr);
                });
        }
    };
    return *b;
}

// The values the routine computed (the outputs are bound to zeros): minus
// the residuals; empty on failure.
std::vector<double> Computed(QV_ProcedureType& p, const Bound& b, int* status = nullptr) {
    std::vector<double> r(b.out.size() + 1, kSentinel);
    int count = 0;
    const int s = p.EvaluateResiduals(r.data(), &count);
    if (status) *status = s;
    EXPECT_EQ(count, static_cast<int>(b.out.size()));
    EXPECT_EQ(r.back(), kSentinel);
    if (s < 0) return {};
    r.pop_back();
    for (size_t i = 0; i < r.size(); ++i) r[i] = b.out[i]->v() - r[i];
    return r;
}

// The standard feed and state of the table check: a two-phase mixture.
const std::vector<double> kFeed = {0.5, 0.3, 0.2};
double Standard(char c) {
    switch (c) {
        case 'T': return 80.0;
        case 'P': return 2.0;
        case 'H': return -0.23;
        case 'V': return 0.5;
        default: return 0.5;
    }
}

// A free-water fit at T and P over the standard feed; returns its DSID.
double FitFreeWater(ProcedureFixture& f, double t, double p) {
    // The fit is the fixture owner's call: its number names the fit to that
    // model's calls alone.
    Bound b = Bind(f, "TPyyqqkqqqqqqqqqqq|o", {t, p}, kFeed);
    auto* par = f.owner.Emit<QVProc_PFLASH2W_PAR>("Loc_flash2w_par", b.args, &f.list);
    EXPECT_NE(par, nullptr);
    const std::vector<double> v = par ? Computed(*par, b) : std::vector<double>{};
    return v.empty() ? 0.0 : v[0];
}

// The table check of one class: the row's shape is "label:inputs|outputs".
template <class C>
void CheckFlash(ProcedureFixture& f, const ClassRow& row) {
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(C::kName, row.name);
    const char* colon = std::strchr(row.shape, ':');
    const std::string label(row.shape, static_cast<size_t>(colon - row.shape));
    const char* shape = std::strchr(row.shape, ':') + 1;
    std::vector<double> scalars;
    for (const char* s = shape; *s && *s != '|'; ++s)
        if (std::strchr("TPHVqzD", *s)) scalars.push_back(*s == 'D' ? FitFreeWater(f, 80.0, 2.0) : Standard(*s));
    Bound b = Bind(f, shape, scalars, kFeed);
    const auto solverInputs = static_cast<long long>(b.in.size());
    const auto outputs = static_cast<long long>(b.out.size());

    // Registration: words, sizes, one equation per output element named by
    // output and element, each with the output and every input.
    const size_t before = f.owner.model.Record().equations.size();
    C* p = f.owner.Emit<C>(label.c_str(), b.args, &f.list);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->InputWords(), b.inputWords);
    EXPECT_EQ(p->TotalWords(), b.inputWords + outputs);
    std::vector<long long> dims;
    for (int d = 0; d < p->DimCount(); ++d) dims.push_back(p->Dim(d));
    EXPECT_EQ(dims, b.dims);
    const auto& eqs = f.owner.model.Record().equations;
    ASSERT_EQ(eqs.size() - before, b.suffixes.size());
    for (size_t i = 0; i < b.suffixes.size(); ++i) {
        EXPECT_EQ(eqs[before + i].name, label + b.suffixes[i]);
        EXPECT_EQ(eqs[before + i].tokens.size(), b.in.size() + 1);
    }
    EXPECT_EQ(f.owner.Count<C>(b.args, &f.list),
              std::make_pair(static_cast<int>(outputs * (solverInputs + 1)), static_cast<int>(outputs)));

    // One bracketed call of the right type, then none at unchanged inputs.
    const auto bracket = QV_GetPropertiesCallStats();
    int status = 0;
    const std::vector<double> values = Computed(*p, b, &status);
    ASSERT_EQ(status, QV_PROC_CALLED) << p->LastError();
    for (double v : values) EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(p->LastCallType(), row.routineDerivatives ? QV_CALL_DERIVATIVES : QV_CALL_VALUES);
    EXPECT_EQ(QV_GetPropertiesCallStats().begins - bracket.begins, C::kHasList ? 1 : 0);
    EXPECT_EQ(QV_GetPropertiesCallStats().depth, 0);
    EXPECT_EQ(Computed(*p, b, &status), values);
    EXPECT_EQ(status, 0) << "unchanged inputs make no call";

    // Jacobian rows: from the routine or one perturbation per input, equal
    // to central differences of the residuals (to the error of a forward
    // difference where a flash's outputs curve steeply in its inputs).
    const long long calls = p->RoutineCalls();
    std::vector<double> rows(static_cast<size_t>(outputs * (solverInputs + 1)) + 1, kSentinel);
    int count = 0;
    EXPECT_GE(p->EvaluateJacobian(rows.data(), &count), 0);
    ASSERT_EQ(count, outputs * (solverInputs + 1));
    EXPECT_EQ(rows.back(), kSentinel);
    EXPECT_EQ(p->RoutineCalls() - calls, row.routineDerivatives ? 0 : solverInputs);
    for (size_t j = 0; j < b.in.size(); ++j) {
        if (b.kind[j] == 'D') {
            for (size_t i = 0; i < values.size(); ++i)
                EXPECT_EQ(rows[i * (b.in.size() + 1) + j + 1], 0.0) << "a parameter set's number has no slope";
            continue;
        }
        const double x = b.in[j]->v(), d = 1e-5 * std::max(1.0, std::fabs(x));
        b.in[j]->SetCurrentValue(x + d);
        const std::vector<double> up = Computed(*p, b);
        b.in[j]->SetCurrentValue(x - d);
        const std::vector<double> down = Computed(*p, b);
        b.in[j]->SetCurrentValue(x);
        ASSERT_EQ(up.size(), values.size());
        ASSERT_EQ(down.size(), values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            const size_t at = i * (b.in.size() + 1);
            EXPECT_EQ(rows[at], 1.0);
            const double central = -(up[i] - down[i]) / (2 * d);
            EXPECT_NEAR(rows[at + j + 1], central, 1e-3 * std::max(1e-6, std::fabs(central)))
                << "output element " << i << ", input " << j << " (" << b.kind[j] << ")";
        }
    }
}

#define ROW(NAME, SHAPE, DERIVS) {"QVProc_" #NAME, SHAPE, DERIVS, &CheckFlash<QVProc_##NAME>}
const ClassRow kFlashRows[] = {
    ROW(PFLASH2W_PAR, "Loc_flash2w_par:TPyyqqkqqqqqqqqqqq|o", false),
    ROW(PFLASH3, "Proc_flash:TPys|yyyooooo", false),
    ROW(PFLASH3PH, "Proc_flashPH:PHys|ooyyyoooo", false),
    ROW(PFLASH3PV, "Proc_flashPV:PVys|oyyyoooo", false),
    ROW(PFLASH3TV, "Proc_flashTV:TVys|oyyyoooo", false),
    ROW(PKVALUES_WAT, "Rig_kvalues2:TPyy|oo", false),
    ROW(PKVALUESP_WAT, "QV_Eqn35:TPyzgzy|oo", false),
    ROW(PKVALUES_WATL, "Loc_kvalues2:TPD|o", true),
    ROW(PYKX_WAT, "Rig_Equilibrium1a:yyeTP|y", false),
    ROW(PYKX_MURPHREE_WAT, "Rig_Equilibrium1b:yyeyTP|y", false),
    ROW(PFLASH2_PAR, "Loc_flash2_par:TPyyqkqqqqqqi|o", false),
    ROW(PFLASH, "Proc_flash:TPy|yyooo", false),
    ROW(PFLASHP_MOL, "Proc_flashPol:TPyzgz|yyooo", false),
    ROW(PFLASHPH, "Proc_flashPH:PHy|ooyyoo", false),
    ROW(PFLASHPHP, "Proc_flashPHPol:PHyzgz|ooyyoo", false),
    ROW(PFLASHPV, "Proc_flashPV:PVy|oyyoo", false),
    ROW(PFLASHPVP, "Proc_flashPVOL:PVyzgz|oyyoo", false),
    ROW(PFLASHTV, "Proc_flashTV:TVy|oyyoo", false),
    ROW(PFLASHTVP, "Proc_flashTVOL:TVyzgz|oyyoo", false),
};
#undef ROW
const RegisterRows kFlash2Rows(kFlashRows);

class FlashProcedures : public ProcedureFixture {
public:
    // Binds and emits class C; the outputs it computes.
    template <class C>
    std::vector<double> Run(const char* shape, std::vector<double> scalars, const std::vector<double>& feed,
                            int* status = nullptr) {
        Bound b = Bind(*this, shape, std::move(scalars), feed);
        C* p = owner.Emit<C>("L", b.args, &list);
        EXPECT_NE(p, nullptr);
        return p ? Computed(*p, b, status) : std::vector<double>{};
    }
};

TEST_F(FlashProcedures, AnEnthalpyFlashInvertsATemperatureFlash) {
    const size_t n = 3;
    struct Case {
        const char* what;
        std::function<std::vector<double>(FlashProcedures&, double, double)> tp;
        std::function<std::vector<double>(FlashProcedures&, double, double)> ph;
        bool freeWater;
    } cases[] = {
        {"two-phase",
         [](FlashProcedures& f, double t, double p) { return f.Run<QVProc_PFLASH>("TPy|yyooo", {t, p}, kFeed); },
         [](FlashProcedures& f, double p, double h) { return f.Run<QVProc_PFLASHPH>("PHy|ooyyoo", {p, h}, kFeed); }, false},
        {"polymer",
         [](FlashProcedures& f, double t, double p) { return f.Run<QVProc_PFLASHP_MOL>("TPyzgz|yyooo", {t, p, 0.5, 0.5}, kFeed); },
         [](FlashProcedures& f, double p, double h) { return f.Run<QVProc_PFLASHPHP>("PHyzgz|ooyyoo", {p, h, 0.5, 0.5}, kFeed); }, false},
        {"free water",
         [](FlashProcedures& f, double t, double p) { return f.Run<QVProc_PFLASH3>("TPys|yyyooooo", {t, p}, kFeed); },
         [](FlashProcedures& f, double p, double h) { return f.Run<QVProc_PFLASH3PH>("PHys|ooyyyoooo", {p, h}, kFeed); }, true},
    };
    // Two-phase, all liquid, all vapour.
    const double points[][2] = {{80, 2}, {20, 5}, {160, 1}};
    for (const Case& c : cases) {
        for (const auto& pt : points) {
            SCOPED_TRACE(testing::Message() << c.what << " at " << pt[0] << " C, " << pt[1] << " bar");
            const std::vector<double> a = c.tp(*this, pt[0], pt[1]);
            ASSERT_FALSE(a.empty());
            // TP outputs: Y, X(1), [X2], VF, [LF2], HV, HL(1), [HL2].
            const size_t k = c.freeWater ? 3 : 2;
            const double vf = a[k * n], lf2 = c.freeWater ? a[k * n + 1] : 0.0;
            const size_t hv = k * n + (c.freeWater ? 2 : 1);
            const double h = vf * a[hv] + (1 - vf - lf2) * a[hv + 1] + (c.freeWater ? lf2 * a[hv + 2] : 0.0);
            const std::vector<double> b = c.ph(*this, pt[1], h);
            ASSERT_EQ(b.size(), a.size() + 1);
            EXPECT_NEAR(b[0], pt[0], 1e-7) << "temperature";
            EXPECT_NEAR(b[1], vf, 1e-9) << "vapour fraction";
            // PH outputs: T, VF, Y, X(1), [X2, LF2], HV, HL(1), [HL2].
            for (size_t i = 0; i < k * n; ++i) EXPECT_NEAR(b[2 + i], a[i], 1e-8) << "composition " << i;
            if (c.freeWater) {
                EXPECT_NEAR(b[2 + k * n], lf2, 1e-9) << "free water";
            }
        }
    }
}

TEST_F(FlashProcedures, VapourFractionsZeroAndOneGiveTheBubbleAndDewPoints) {
    const size_t n = 3;
    // The TP flash's vapour fraction at T and P.
    auto vf2 = [&](double t, double p) { return Run<QVProc_PFLASH>("TPy|yyooo", {t, p}, kFeed).at(2 * n); };
    auto vf3 = [&](double t, double p) { return Run<QVProc_PFLASH3>("TPys|yyyooooo", {t, p}, kFeed).at(3 * n); };
    struct Case {
        const char* what;
        bool byPressure, freeWater;
    } cases[] = {{"two-phase, P given", false, false}, {"two-phase, T given", true, false},
                 {"free water, P given", false, true}, {"free water, T given", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto vf = [&](double t, double p) { return c.freeWater ? vf3(t, p) : vf2(t, p); };
        double found[2];
        for (int spec = 0; spec <= 1; ++spec) {
            std::vector<double> r;
            if (c.byPressure)
                r = c.freeWater ? Run<QVProc_PFLASH3TV>("TVys|oyyyoooo", {80, double(spec)}, kFeed)
                                : Run<QVProc_PFLASHTV>("TVy|oyyoo", {80, double(spec)}, kFeed);
            else
                r = c.freeWater ? Run<QVProc_PFLASH3PV>("PVys|oyyyoooo", {2, double(spec)}, kFeed)
                                : Run<QVProc_PFLASHPV>("PVy|oyyoo", {2, double(spec)}, kFeed);
            ASSERT_FALSE(r.empty());
            found[spec] = r[0];
            // Just inside the two-phase region (a higher temperature or a
            // lower pressure from the bubble point, the other way from the
            // dew point) the vapour fraction moves off the specified one;
            // just outside it stays.
            const double enter = (c.byPressure ? -1e-6 * r[0] : 1e-6) * (spec == 0 ? 1 : -1);
            auto at = [&](double step) { return c.byPressure ? vf(80, r[0] + step) : vf(r[0] + step, 2); };
            const double inside = at(enter), out = at(-enter);
            EXPECT_EQ(out, double(spec)) << "outside";
            EXPECT_NE(inside, double(spec)) << "inside";
            EXPECT_NEAR(inside, double(spec), 1e-3) << "inside";
            if (!c.freeWater) {
                // The phase that is all there is has the feed's composition.
                for (size_t i = 0; i < n; ++i) EXPECT_NEAR(r[1 + (spec == 0 ? n : 0) + i], kFeed[i], 1e-12);
            }
        }
        if (c.byPressure) EXPECT_GT(found[0], found[1]) << "bubble pressure above dew pressure";
        else EXPECT_LT(found[0], found[1]) << "bubble temperature below dew temperature";
    }
}

TEST_F(FlashProcedures, FreeWaterClassesAgreeWithTheFreeWaterFlash) {
    QV_Flowsheet::Get().SetComponents({"WATER", "TOLUENE", "N-BUTANE"});
    ASSERT_EQ(static_cast<QV_STRINGSET&>(list).Value().SetSize(), 3);
    const size_t n = 3;
    struct Case {
        const char* what;
        double t, p;
        std::vector<double> feed;
        bool freeWater;
    } cases[] = {{"free water forms", 60, 2, {0.5, 0.3, 0.2}, true},
                 {"water stays dissolved", 150, 8, {0.01, 0.6, 0.39}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Y, X1, X2, VF, LF2, HV, HL1, HL2.
        const std::vector<double> f = Run<QVProc_PFLASH3>("TPys|yyyooooo", {c.t, c.p}, c.feed);
        ASSERT_EQ(f.size(), 3 * n + 5);
        const std::vector<double> y(f.begin(), f.begin() + n), x1(f.begin() + n, f.begin() + 2 * n);
        const double lf2 = f[3 * n + 1];
        EXPECT_EQ(lf2 > 0, c.freeWater);
        EXPECT_EQ(f[2 * n], 1.0) << "free water is pure";
        // Component balance over the three phases.
        for (size_t i = 0; i < n; ++i)
            EXPECT_NEAR(f[3 * n] * y[i] + (1 - f[3 * n] - lf2) * x1[i] + lf2 * f[2 * n + i], c.feed[i], 1e-12);
        const std::vector<double> k = Run<QVProc_PKVALUES_WAT>("TPyy|oo", {c.t, c.p}, x1);
        ASSERT_EQ(k.size(), 2u);
        EXPECT_NEAR(k[0] * x1[0], y[0], 1e-12) << "water between vapour and liquid 1";
        if (c.freeWater) EXPECT_NEAR(k[1], y[0], 1e-12) << "water between vapour and free water";
        else EXPECT_LT(y[0], k[1]) << "the vapour is not saturated with water";
        // The equilibrium residuals vanish at the flash's phases, with either
        // efficiency at 1 (Murphree: whatever the entering vapour).
        Bound b = Bind(*this, "yyeTP|y", {c.t, c.p}, y);
        for (size_t i = 0; i < n; ++i) {
            b.in[n + i]->SetCurrentValue(x1[i]);
            b.in[2 * n + i]->SetCurrentValue(1.0);
        }
        auto* yx = owner.Emit<QVProc_PYKX_WAT>("Rig_Equilibrium1a", b.args, &list);
        ASSERT_NE(yx, nullptr);
        for (double r : Computed(*yx, b)) EXPECT_NEAR(r, 0.0, 1e-12);
        Bound m = Bind(*this, "yyeyTP|y", {c.t, c.p}, y);
        for (size_t i = 0; i < n; ++i) {
            m.in[n + i]->SetCurrentValue(x1[i]);
            m.in[2 * n + i]->SetCurrentValue(1.0);
            m.in[3 * n + i]->SetCurrentValue(0.3);
        }
        auto* my = owner.Emit<QVProc_PYKX_MURPHREE_WAT>("Rig_Equilibrium1b", m.args, &list);
        ASSERT_NE(my, nullptr);
        for (double r : Computed(*my, m)) EXPECT_NEAR(r, 0.0, 1e-12);
        // The K-value routine of liquid 1 holds every component where the
        // flash put it, water at K1W; with free water, water's distribution
        // to it (KLW) makes it pure.
        const std::vector<double> kx = Run<QVProc_PKVALUES>("TPyy|y", {c.t, c.p}, x1);
        ASSERT_EQ(kx.size(), n);
        for (size_t i = 0; i < n; ++i) EXPECT_NEAR(kx[i] * x1[i], y[i], 1e-12) << i;
        EXPECT_NEAR(kx[0], k[0], 1e-12 * k[0]);
        const double klw = Run<QVProc_PKLWVALUES>("TPy|o", {c.t, c.p}, x1).at(0);
        EXPECT_NEAR(klw, k[0] / k[1], 1e-12 * klw);
        if (c.freeWater) {
            EXPECT_NEAR(klw * x1[0], 1.0, 1e-12);
        }
        // The local water K-value from a fit at the same point, and the
        // local K-values of liquid 1 at the fit's liquid: the rigorous ones.
        const double dsid = FitFreeWater(*this, c.t, c.p);
        const std::vector<double> local = Run<QVProc_PKVALUES_WATL>("TPD|o", {c.t, c.p, dsid}, {});
        ASSERT_EQ(local.size(), 1u);
        EXPECT_NEAR(local[0], k[1], 1e-12 * k[1]);
        const std::vector<double> fitted = Run<QVProc_PKVALUES>("TPyy|y", {c.t, c.p}, kFeed);
        const std::vector<double> local1 = Run<QVProc_PKVALUESL>("TPDi|y", {c.t, c.p, dsid}, {});
        ASSERT_EQ(local1.size(), n);
        for (size_t i = 0; i < n; ++i) EXPECT_NEAR(local1[i], fitted[i], 1e-12 * fitted[i]) << i;
    }
}

TEST_F(FlashProcedures, FailuresAreReportedAndWriteNothing) {
    struct Case {
        const char* what;
        std::function<std::vector<double>(FlashProcedures&, int*)> run;
    } cases[] = {
        {"temperature below absolute zero", [](FlashProcedures& f, int* s) { return f.Run<QVProc_PFLASH>("TPy|yyooo", {-300, 2}, kFeed, s); }},
        {"pressure zero", [](FlashProcedures& f, int* s) { return f.Run<QVProc_PFLASH3>("TPys|yyyooooo", {80, 0}, kFeed, s); }},
        {"a negative mole fraction", [](FlashProcedures& f, int* s) { return f.Run<QVProc_PFLASH>("TPy|yyooo", {80, 2}, {0.5, 0.6, -0.1}, s); }},
        {"a vapour fraction above 1", [](FlashProcedures& f, int* s) { return f.Run<QVProc_PFLASHPV>("PVy|oyyoo", {2, 1.5}, kFeed, s); }},
        {"an enthalpy beyond every temperature", [](FlashProcedures& f, int* s) { return f.Run<QVProc_PFLASHPH>("PHy|ooyyoo", {2, 100}, kFeed, s); }},
        {"a negative polymer moment", [](FlashProcedures& f, int* s) { return f.Run<QVProc_PFLASHP_MOL>("TPyzgz|yyooo", {80, 2, -1, 0.5}, kFeed, s); }},
        {"no water among the components", [](FlashProcedures& f, int* s) {
             QV_Flowsheet::Get().SetComponents({"ETHANOL", "METHANE", "BENZENE"});
             auto r = f.Run<QVProc_PKVALUES_WAT>("TPyy|oo", {80, 2}, kFeed, s);
             QV_Flowsheet::Get().SetComponents({"WATER", "ETHANOL", "METHANE"});
             return r;
         }},
        {"a parameter set of another fit", [](FlashProcedures& f, int* s) { return f.Run<QVProc_PKVALUES_WATL>("TPD|o", {80, 2, 1}, {}, s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int status = 0;
        EXPECT_TRUE(c.run(*this, &status).empty());
        EXPECT_EQ(status, QV_PROC_ROUTINE_FAILED);
    }
}

// The fits: Precall and Postcall reach the routine with call types 1 and 2
// unless the same request was the last call; after a residual call the
// compositions the fit normalised come back into the solver variables (not
// into a fixed one, not after Precall, Postcall, a failure or a perturbed
// call of the forward differences), those of the phases present: an absent
// phase's incipient composition stays as it is.
TEST_F(FlashProcedures, FitsCallAroundASolverPassAndHandBackWhatTheyFitted) {
    struct Case {
        const char* what;
        const char* shape;
        std::function<QV_ProcedureType*(Owner&, const Bound&, QV_COMPONENTLISTNAME*)> emit;
        long long dampingWord;  // -1: none
        std::vector<double> scalars;  // T, P, the liquid fractions (a vapour present)
        double allLiquid;             // liquid 1's fraction that leaves no vapour
    } cases[] = {
        {"free water", "TPyyqqkqqqqqqqqqqq|o",
         [](Owner& o, const Bound& b, QV_COMPONENTLISTNAME* l) { return o.Emit<QVProc_PFLASH2W_PAR>("Loc_flash2w_par", b.args, l); }, -1,
         {80, 2, 0.5, 0.4}, 0.6},
        {"two-phase", "TPyyqkqqqqqqi|o",
         [](Owner& o, const Bound& b, QV_COMPONENTLISTNAME* l) { return o.Emit<QVProc_PFLASH2_PAR>("Loc_flash2_par", b.args, l); }, 18,
         {80, 2, 0.5}, 1.0},
    };
    const size_t n = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bound b = Bind(*this, c.shape, c.scalars, {1.0, 0.6, 0.4});  // X sums to 2
        for (size_t i = 0; i < n; ++i) b.in[2 + n + i]->SetCurrentValue(kFeed[i]);  // Y sums to 1
        QV_REALVARIABLE* fixed = b.in[2 + 2];
        Fix(*fixed);
        *b.damping = 2;
        Owner o, fresh;
        QV_ProcedureType* p = c.emit(o, b, &list);
        ASSERT_NE(p, nullptr);
        if (c.dampingWord >= 0) {
            EXPECT_EQ(p->Precall(true), QV_PROC_ROUTINE_FAILED) << "a damping flag other than 0 or 1";
            EXPECT_EQ(p->ArgumentWords()[c.dampingWord], 2);
            *b.damping = 1;
            p = c.emit(fresh, b, &list);
            ASSERT_NE(p, nullptr);
        }
        WatchUpdates watch;
        p->SetUpdateController(&watch);

        EXPECT_EQ(p->Postcall(true), 0) << "no call holds yet";
        EXPECT_EQ(p->Precall(true), QV_PROC_CALLED);
        EXPECT_EQ(p->LastCallType(), QV_CALL_PRECALL);
        EXPECT_EQ(p->Precall(true), 0);
        EXPECT_EQ(p->Postcall(true), QV_PROC_CALLED);
        EXPECT_EQ(p->Postcall(true), 0);
        EXPECT_EQ(p->RoutineCalls(), 2);
        EXPECT_EQ(b.in[2]->v(), 1.0) << "nothing handed back after Precall or Postcall";
        EXPECT_TRUE(watch.changed.empty());

        const std::vector<double> dsid = Computed(*p, b);
        ASSERT_EQ(dsid.size(), 1u);
        EXPECT_GE(dsid[0], 200001.0);
        EXPECT_EQ(b.in[2]->v(), 0.5);
        EXPECT_EQ(b.in[3]->v(), 0.3);
        EXPECT_EQ(fixed->v(), 0.4) << "a fixed variable keeps its value";
        EXPECT_EQ(watch.changed, (std::vector<QV_VarParam*>{b.in[2], b.in[3]}));
        EXPECT_EQ(p->Precall(true), QV_PROC_CALLED) << "after a residual call";

        // Forward differences: every perturbation refits and normalises, and
        // none of it reaches the variables; the residual stays current.
        b.in[2]->SetCurrentValue(0.5);  // with the fixed 0.4, X sums to 1
        b.in[3]->SetCurrentValue(0.1);
        for (size_t i = 0; i < n; ++i) b.in[2 + n + i]->SetCurrentValue(2 * kFeed[i]);
        EXPECT_EQ(Computed(*p, b), dsid) << "a refit keeps the set's number";
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(b.in[2 + n + i]->v(), kFeed[i]);
        watch.changed.clear();
        std::vector<double> rows(b.in.size() + 2, kSentinel);
        int count = 0;
        EXPECT_GE(p->EvaluateJacobian(rows.data(), &count), 0);
        EXPECT_EQ(count, static_cast<int>(b.in.size()));
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(b.in[2 + n + i]->v(), kFeed[i]);
        EXPECT_TRUE(watch.changed.empty());
        int status = 0;
        EXPECT_EQ(Computed(*p, b, &status), dsid);
        EXPECT_EQ(status, 0) << "the perturbations left nothing to recompute";

        // All liquid: the vapour's composition is its incipient one, whose
        // sum its phase factor reads, and comes back as it is.
        const size_t liquid1 = 2 + 2 * n;
        b.in[liquid1]->SetCurrentValue(c.allLiquid);
        b.in[2]->SetCurrentValue(1.0);  // X sums to 2 again
        b.in[3]->SetCurrentValue(0.6);
        for (size_t i = 0; i < n; ++i) b.in[2 + n + i]->SetCurrentValue(2 * kFeed[i]);
        EXPECT_EQ(Computed(*p, b), dsid);
        EXPECT_EQ(b.in[2]->v(), 0.5);
        EXPECT_EQ(b.in[3]->v(), 0.3);
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(b.in[2 + n + i]->v(), 2 * kFeed[i]);
        b.in[liquid1]->SetCurrentValue(c.scalars[2]);

        // A failed call hands nothing back.
        b.in[2]->SetCurrentValue(3.0);
        b.in[0]->SetCurrentValue(-300);
        EXPECT_TRUE(Computed(*p, b, &status).empty());
        EXPECT_EQ(status, QV_PROC_ROUTINE_FAILED);
        EXPECT_EQ(b.in[2]->v(), 3.0);
        p->SetUpdateController(nullptr);
    }
}

}  // namespace
