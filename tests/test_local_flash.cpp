// The flash models in the local property mode, end to end: at a state, the
// flash fit's parameter number serves every local call after it (vapour,
// liquids, free water, K-values, equilibrium), every call succeeds, and the
// local properties are the rigorous ones at the fit point. The phase-factor
// calls hold at 1 where each phase fraction and its factor are
// complementary. A number that names no local model with the content a
// routine needs still fails and writes nothing.
#include "found.h"
#include "kvhost/evaluate.h"
#include "kvhost/procedure_calls.h"
#include "procedure_fixture.h"

#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace kvtest;

namespace {

using Names = std::vector<std::string>;
using Options = std::map<std::string, std::string>;
using Values = std::map<std::string, double>;

const Names kComps = {"WATER", "ETHANOL", "METHANE"};

// A composition over kComps: "X(WATER)" and so on.
void Composition(Values& v, const char* array, std::vector<double> x) {
    for (size_t i = 0; i < kComps.size(); ++i) v[std::string(array) + "(" + kComps[i] + ")"] = x[i];
}

// One local property against the rigorous one: the local member (over the
// local member `per` when given: a mass density over a molecular weight is a
// molar density) and the rigorous member, within a relative tolerance.
struct Same {
    std::string local, per, rigorous;
    double tolerance = 1e-9;
};
std::vector<Same> Alike(const Names& members) {
    std::vector<Same> s;
    for (const std::string& m : members) s.push_back({m, "", m});
    return s;
}
std::vector<Same> operator+(std::vector<Same> a, const std::vector<Same>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Case {
    const char* type;
    const char* fit;  // the label of the local model's fit
    Options options;  // besides PROPMODE
    Values state;     // every member the calls read
    std::vector<Same> same;
    std::vector<std::pair<const char*, const char*>> equilibria;  // local label, rigorous label
};

// The flash models, each at a state with its phases present (or, where a
// factor is given, absent) away from equilibrium, and the properties its
// local block computes.
std::vector<Case> Cases() {
    Values flash2{{"T", 60}, {"P", 5}, {"VF", 0.4}, {"LF", 0.6}, {"VFACTOR", 0}, {"LFACTOR", 0}, {"ZFACTOR", 1}};
    Composition(flash2, "X", {0.5, 0.3, 0.2});
    Composition(flash2, "Y", {0.2, 0.1, 0.7});
    Composition(flash2, "YIN", {0.3, 0.2, 0.5});
    Composition(flash2, "EFF", {0.8, 0.9, 0.7});
    const std::vector<Same> flash2Same =
        Alike({"HV", "RHOV", "HL", "MWL", "MWV"}) + std::vector<Same>{{"RHOML", "MWL", "RHOL"}};

    // Liquid 1 organic with a trace of water, liquid 2 the free water.
    Values flash2w{{"T", 60},      {"P", 1.5},      {"VF", 0.4},     {"LF1", 0.4},   {"LF2", 0.2},
                   {"VFACTOR", 0}, {"L1FACTOR", 0}, {"L2FACTOR", 0}, {"ZFACTOR", 1}, {"EFF2", 1}};
    Composition(flash2w, "X1", {0.002, 0.6, 0.398});
    Composition(flash2w, "X2", {1, 0, 0});
    Composition(flash2w, "Y", {0.3, 0.2, 0.5});
    Composition(flash2w, "YIN", {0.3, 0.3, 0.4});
    Composition(flash2w, "EFF1", {0.8, 0.9, 0.7});
    // The free-water model's K-values: water in liquid 1 held back by its
    // solubility (the rigorous K1W), the others ideal, which the rigorous
    // K1 call's liquid model differs from by the activity of the trace of
    // water; the free water's molar density divides by MWW, not by the
    // databank's weight of water.
    const std::vector<Same> flash2wSame = Alike({"HV", "RHOV", "HL1", "HL2", "MWL1", "MWV", "K2W"}) +
                                          std::vector<Same>{{"K1(WATER)", "", "K1W"},
                                                            {"RHOML1", "MWL1", "RHOL1"},
                                                            {"RHOML2", "MWL2", "RHOL2", 1e-4},
                                                            {"K1(ETHANOL)", "", "K1(ETHANOL)", 1e-4},
                                                            {"K1(METHANE)", "", "K1(METHANE)", 1e-4}};

    Values flash3{{"T", 60},      {"P", 5},        {"VF", 0.4},     {"LF1", 0.4},  {"LF2", 0.2},
                  {"VFACTOR", 0}, {"L1FACTOR", 0}, {"L2FACTOR", 0}, {"ZFACTOR", 1}};
    Composition(flash3, "X1", {0.02, 0.7, 0.28});
    Composition(flash3, "X2", {0.95, 0.04, 0.01});
    Composition(flash3, "Y", {0.3, 0.2, 0.5});
    Composition(flash3, "YIN", {0.3, 0.3, 0.4});
    Composition(flash3, "EFF1", {0.8, 0.9, 0.7});
    Composition(flash3, "EFF2", {0.9, 0.6, 0.8});
    // No vapour: its fraction 0, its factor positive.
    Values flash3NoVapour = flash3;
    for (const auto& [path, v] : Values{{"VF", 0}, {"VFACTOR", 0.2}, {"LF1", 0.6}, {"LF2", 0.4}})
        flash3NoVapour[path] = v;
    Names flash3Alike = {"HV", "RHOV", "HL1", "HL2", "MWL1", "MWL2", "MWV"};
    for (const char* k : {"K1", "K2"})
        for (const std::string& c : kComps) flash3Alike.push_back(std::string(k) + "(" + c + ")");
    const std::vector<Same> flash3Same =
        Alike(flash3Alike) + std::vector<Same>{{"RHOML1", "MWL1", "RHOL1"}, {"RHOML2", "MWL2", "RHOL2"}};

    const std::pair<const char*, const char*> vaporization1{"Loc_Equilibrium1a", "Rig_Equilibrium1a"},
        vaporization2{"Loc_Equilibrium2a", "Rig_Equilibrium2a"}, murphree1{"Loc_Equilibrium1b", "Rig_Equilibrium1b"},
        murphree2{"Loc_Equilibrium2b", "Rig_Equilibrium2b"};
    const Options undamped = {{"PROPDAMPING", "Off"}}, damped = {{"PROPDAMPING", "On"}, {"EFFTYPE", "Murphree"}};
    return {
        {"PROPS_FLASH2", "Loc_flash2_par", undamped, flash2, flash2Same, {vaporization1}},
        {"PROPS_FLASH2", "Loc_flash2_par", damped, flash2, flash2Same, {murphree1}},
        {"PROPS_FLASH2W", "Loc_flash2w_par", {}, flash2w, flash2wSame, {vaporization1}},
        {"PROPS_FLASH2W", "Loc_flash2w_par", {{"EFFTYPE", "Murphree"}}, flash2w, flash2wSame, {murphree1}},
        {"PROPS_FLASH3", "Loc_flash3_par", undamped, flash3, flash3Same, {vaporization1, vaporization2}},
        {"PROPS_FLASH3", "Loc_flash3_par", damped, flash3NoVapour, flash3Same, {murphree1, murphree2}},
    };
}

class LocalFlash : public KorvelTest {
protected:
    // The model of `type` in property mode `mode` at `state`, its calls
    // evaluated with their outputs substituted (twice over: a call before
    // the fit sees the fit's number on the second pass); the members of
    // `read` afterwards, and the residuals of every call by label (calls of
    // one label one after another).
    struct Result {
        Values values;
        std::map<std::string, std::vector<double>> residuals;
    };
    Result Evaluate(const Case& c, const char* mode, const std::vector<std::string>& read) {
        Result r;
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponents(kComps);
        ModelPtr m = Create(c.type);
        if (!m) return r;
        Options options = c.options;
        options["PROPMODE"] = mode;
        for (const auto& [path, text] : options)
            EXPECT_EQ(kvhost::SetUserText(FoundAt(m.get(), path), text), QV_ASSIGN_OK) << path;
        EXPECT_TRUE(kvhost::RunLifecycle(m.get()).settled);
        for (const auto& [path, v] : c.state) {
            auto* var = At<QV_REALVARIABLE>(m.get(), path);
            EXPECT_NE(var, nullptr) << path;
            if (var) var->SetCurrentValue(v);
        }
        kvhost::ProcedureOptions apply;
        apply.apply = true;
        kvhost::EvaluateProcedures(m.get(), apply);
        const auto second = kvhost::EvaluateProcedures(m.get(), apply);
        EXPECT_EQ(second.size(), m->ProcRecord().Calls().size());
        for (const auto& e : second) EXPECT_TRUE(e.ok()) << mode << " " << e.label << ": " << e.problem;
        for (const auto& e : kvhost::EvaluateProcedures(m.get())) {
            EXPECT_TRUE(e.ok()) << mode << " " << e.label << ": " << e.problem;
            auto& all = r.residuals[e.label];
            all.insert(all.end(), e.residuals.begin(), e.residuals.end());
        }
        for (const std::string& path : read) {
            auto* var = At<QV_REALVARIABLE>(m.get(), path);
            EXPECT_NE(var, nullptr) << path;
            r.values[path] = var ? var->v() : std::nan("");
        }
        // ZFACTOR is held at 1, and so is every phase-factor relation at
        // this state.
        const bool twoPhase = std::string(c.type) == "PROPS_FLASH2";
        const QV_RecEquation* pin = nullptr;
        for (const QV_RecEquation& e : m->Record().equations)
            if (e.name == (twoPhase ? "Equilibrium5" : "Equilibrium8")) pin = &e;
        EXPECT_NE(pin, nullptr);
        if (pin) {
            EXPECT_EQ(kvhost::Evaluate(pin->tokens).value, 0.0);
        }
        const Names factors =
            twoPhase ? Names{"Equilibrium3", "Equilibrium4"} : Names{"Equilibrium5", "Equilibrium6", "Equilibrium7"};
        for (const std::string& label : factors) {
            const auto& f = r.residuals[label];
            EXPECT_EQ(f.size(), 1u) << label;
            for (double v : f) EXPECT_NEAR(v, 0.0, 1e-15) << mode << " " << label;
        }
        return r;
    }
};

TEST_F(LocalFlash, EveryLocalCallReadsTheFitAndMatchesTheRigorousModelAtTheFitPoint) {
    for (const Case& c : Cases()) {
        std::string trace = c.type;
        for (const auto& [k, v] : c.options) trace += " " + k + "=" + v;
        SCOPED_TRACE(trace);
        std::vector<std::string> localRead = {"DSID"}, rigorousRead;
        for (const Same& s : c.same) {
            localRead.push_back(s.local);
            if (!s.per.empty()) localRead.push_back(s.per);
            rigorousRead.push_back(s.rigorous);
        }
        const Result rigorous = Evaluate(c, "Rigorous", rigorousRead);
        const Result local = Evaluate(c, "Local", localRead);
        // The fit ran and handed its number on.
        ASSERT_EQ(local.residuals.count(c.fit), 1u);
        EXPECT_GT(local.values.at("DSID"), 1.0);
        for (const Same& s : c.same) {
            const double l = local.values.at(s.local) / (s.per.empty() ? 1.0 : local.values.at(s.per));
            const double r = rigorous.values.at(s.rigorous);
            EXPECT_NEAR(l, r, s.tolerance * std::fabs(r)) << s.local;
        }
        // The equilibrium residuals, one local call per component against
        // the rigorous call over all of them; away from equilibrium.
        for (const auto& [loc, rig] : c.equilibria) {
            const auto& l = local.residuals.at(loc);
            const auto& r = rigorous.residuals.at(rig);
            ASSERT_EQ(l.size(), kComps.size()) << loc;
            ASSERT_EQ(r.size(), kComps.size()) << rig;
            for (size_t i = 0; i < l.size(); ++i) {
                EXPECT_GT(std::fabs(r[i]), 1e-6) << rig << " " << kComps[i];
                EXPECT_NEAR(l[i], r[i], 1e-9 * (1 + std::fabs(r[i]))) << loc << " " << kComps[i];
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Numbers that name no local model with what a routine needs fail, and the
// routine writes nothing.
class LocalNumbers : public ProcedureFixture {
protected:
    const SUValue& Comps() { return static_cast<QV_STRINGSET&>(list).Value(); }
    // A vector argument over the components, one new variable per element.
    auto Vector(double v) {
        std::map<std::string, QV_REALVARIABLE*> e;
        for (int i = 0; i < Comps().SetSize(); ++i) e[Comps().KeyAt(i)] = &Var(v);
        return [this, e](kv::ProcArgs& a) { a.vector(Comps(), [&](const char* k) { return e.at(k); }); };
    }
    // The number a fit of class C hands out at 60 C and 5 bar; `more` binds
    // the inputs after T and P.
    template <class C, class More>
    double FitNumber(More more) {
        QV_REALVARIABLE &t = Var(60), &p = Var(5), &dsid = Var(0);
        auto args = [&](kv::ProcArgs& a) {
            a.var(t);
            a.var(p);
            more(a);
            a.var(dsid);
        };
        C* fit = owner.Emit<C>("Fit", args, &list);
        EXPECT_NE(fit, nullptr);
        int status = 0;
        const double number = fit ? dsid.v() - Residual(*fit, &status) : std::nan("");
        EXPECT_EQ(status, QV_PROC_CALLED);
        return number;
    }
    // Evaluates one call of C into a buffer of sentinels: its status, and
    // whether it left the buffer as it was. The inputs by `shape`: T, P, the
    // number D, the liquid number 1, the scalars y, x, e, the constant 0 and
    // the name n of water; then `outputs` output elements.
    template <class C>
    std::pair<int, bool> Run(const char* shape, int outputs) {
        std::vector<QV_REALVARIABLE*> out;
        for (int i = 0; i < outputs; ++i) out.push_back(&Var(0));
        QV_SetIter water(Comps());
        water.Next();
        auto args = [&](kv::ProcArgs& a) {
            for (const char* c = shape; *c; ++c) {
                switch (*c) {
                    case 'T': a.var(t); break;
                    case 'P': a.var(p); break;
                    case 'D': a.var(dsid); break;
                    case '1': a.integer(1); break;
                    case 'y': a.var(y); break;
                    case 'x': a.var(x); break;
                    case 'e': a.var(eff); break;
                    case '0': a.real(0.0); break;
                    case 'n': a.stringOf(water); break;
                }
            }
            if (outputs == 1)
                a.var(out[0]);
            else
                a.vector(Comps(), [&, i = size_t{0}](const char*) mutable { return out[i++]; });
        };
        C* p = owner.Emit<C>("L", args, &list);
        if (!p) return {1, false};
        std::vector<double> r(static_cast<size_t>(outputs), kSentinel);
        int count = 0;
        const int status = p->EvaluateResiduals(r.data(), &count);
        return {status, r == std::vector<double>(static_cast<size_t>(outputs), kSentinel)};
    }
    QV_REALVARIABLE &t = Var(65), &p = Var(4), &dsid = Var(0), &y = Var(0.4), &x = Var(0.3), &eff = Var(1);
};

TEST_F(LocalNumbers, ANumberWithoutWhatTheRoutineNeedsFailsAndWritesNothing) {
    const int n = Comps().SetSize();
    // The local routines, each with the number in `dsid`.
    struct Reader {
        const char* what;
        std::function<std::pair<int, bool>()> run;
    };
    const Reader readers[] = {
        {"vapour density", [&] { return Run<QVProc_PDENS_MOL_VAPL>("TPD", 1); }},
        {"liquid density", [&] { return Run<QVProc_PDENS_MASS_LIQL>("TD1", 1); }},
        {"free-water enthalpy", [&] { return Run<QVProc_PENTH_MOL_WATL>("TD", 1); }},
        {"K-values", [&] { return Run<QVProc_PKVALUESL>("TPD1", n); }},
        {"equilibrium", [&] { return Run<QVProc_PYKXL>("yxe0TPnD1", 1); }},
        {"water over free water", [&] { return Run<QVProc_PKVALUES_WATL>("TPD", 1); }},
    };

    const double flash = FitNumber<QVProc_PFLASH2_PAR>([&](kv::ProcArgs& a) {
        Vector(0.3)(a);   // X
        Vector(0.3)(a);   // Y
        a.var(Var(0.5));  // LF
        Vector(1.0)(a);   // K
        for (int i = 0; i < 6; ++i) a.var(Var(1.0));
        a.integer(0);
    });
    const double liquid = FitNumber<QVProc_PLIQUID_PAR>([&](kv::ProcArgs& a) { Vector(0.3)(a); });
    const double vapour = FitNumber<QVProc_PVAPOR_PAR>([&](kv::ProcArgs& a) { Vector(0.3)(a); });
    // Which readers succeed, in the order above.
    struct Number {
        const char* what;
        double number;
        const char* succeeds;
    } numbers[] = {
        {"a flash fit's", flash, "VLWKE2"},
        {"a single-phase liquid fit's", liquid, "-LW---"},
        {"a vapour fit's", vapour, "V-----"},
        {"none made", 99999, "------"},
        {"zero", 0, "------"},
        {"negative", -flash, "------"},
        {"not whole", flash + 0.5, "------"},
        {"huge", 1e300, "------"},
        {"not a number", std::nan(""), "------"},
    };
    for (const Number& num : numbers) {
        dsid.SetCurrentValue(num.number);
        for (size_t i = 0; i < std::size(readers); ++i) {
            SCOPED_TRACE(std::string(num.what) + " number, " + readers[i].what);
            const auto [status, untouched] = readers[i].run();
            if (num.succeeds[i] != '-') {
                EXPECT_EQ(status, QV_PROC_CALLED);
                EXPECT_FALSE(untouched);
            } else {
                EXPECT_EQ(status, QV_PROC_ROUTINE_FAILED);
                EXPECT_TRUE(untouched);
            }
        }
    }
}

}  // namespace
