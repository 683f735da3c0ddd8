#include "properties/props_flash3.h"

#include "boundary/exports.h"
#include "procedures/procedures.h"
#include "properties/common.h"

#include <initializer_list>
#include <string>
#include <vector>

using namespace kv;

namespace {

// The model's own statements, after its globals' defaults.
constexpr Block kBody = Block::After(QV_PROPS_FLASH3::kGlobalStatements, 29);

}  // namespace

QV_StrSetValue QV_PROPS_FLASH3::KeySet(const kv::Read& r) {
    QV_StrSetValue keys("0\"");
    const SUValue& given = r.value(*KEYCOMPS);
    kv::EachName(r, given, [&](const char* c) { keys += c; });
    return kv::StrSetCopy(keys);
}

// Run in both passes: before the body on the key components as they were,
// and after it on the ones the body left.
void QV_PROPS_FLASH3::AssignIndexSets(Assignments& a) { a.indexSet(kBody[0], QV_KEYCOMPSA_SET1, KeySet(a)); }

void QV_PROPS_FLASH3::AssignBody(Assignments& a) {
    const SUValue& comps = ComponentSet().v();
    a.set(kBody[1], PROPMODE, GLOBALPROPMODE.GlobalLink()->v());
    a.set(kBody[2], EFFTYPE, "Vaporization");
    a.set(kBody[3], FLASHBASIS, GLOBALFLASHBASIS.GlobalLink()->v());
    a.set(kBody[4], *RIGOR, "FULL");
    a.set(kBody[5], PROPDAMPING, GLOBALPROPDAMPING.GlobalLink()->v());
    a.set(kBody[6], FLASHSMOOTHTOL, GLOBALFLASHSMOOTHTOL.GlobalLink()->v());
    a.set(kBody[7], LLSTABILITYCHECK, GLOBALLLSTABILITYCHECK.GlobalLink()->v());
    a.set(kBody[8], *KEYCOMPS, kv::EmptySet());
    // Each key component's element holds its own name; the element "0" is
    // left to its default.
    const SUValue& keys = (*KEYCOMPS).v();
    kv::EachName(a, keys, [&](const char* c) { a.set(kBody[9], KEYCOMPSA.Find(c), c); });
    a.set(kBody[10], *VALIDPHASES, "Vapor-Liquid-Liquid");
    a.set(kBody[11], T.LOWER(), T_MIN.GlobalLink()->v());
    a.set(kBody[12], T.UPPER(), T_MAX.GlobalLink()->v());
    a.set(kBody[13], P.LOWER(), P_MIN.GlobalLink()->v());
    a.set(kBody[14], P.UPPER(), P_MAX.GlobalLink()->v());
    int stmt = kBody[15];
    for (auto* x : {&X1, &X2, &Y, &Z}) {
        props::EachComponent(a, comps, [&](const char* c, int n) { a.set(stmt, x->Find(c), 1.0 / n); });
        ++stmt;
    }
    a.set(kBody[19], VFR.LOWER(), -1);
    a.set(kBody[20], VFR.UPPER(), 1001);
    // Efficiencies fixed at 1 and residuals fixed at 0: specification, then
    // value, per array.
    props::FixEach(a, comps, kBody[21], EFF1, 1.0);
    props::FixEach(a, comps, kBody[23], EFF2, 1.0);
    props::FixEach(a, comps, kBody[25], RESID, 0.0);
    a.set(kBody[27], POLYMERPROP, "No");
    if (props::Is(a, "Yes", POLYMERPROP)) a.set(kBody[28], PROPMODE, "Rigorous");
}

namespace {

// The statements of one Equations run: the model, the sink, and the sets the
// array arguments run over. The key-component set is built once per run and
// lives through every call that binds KEYCOMPSA.
struct Flash3 {
    QV_PROPS_FLASH3& m;
    Eqs& q;
    const SUValue& comps;
    QV_COMPONENTLISTNAME* list;
    QV_StrSetValue keys;

    // Every statement but the two head equations is in the model's third group.
    static constexpr int kGroup = 30;

    bool polymer() const { return !props::Is(q, "No", m.POLYMERPROP); }
    bool vaporization() const { return props::Is(q, "Vaporization", m.EFFTYPE); }

    // Array arguments.
    template <class A>
    void vec(ProcArgs& a, A& array) {
        a.vector(comps, [&](const char* c) { return array.Find(c); });
    }
    void keyComponents(ProcArgs& a) {
        a.vector(keys, [&](const char* k) { return m.KEYCOMPSA.Find(k); });
    }
    // The polymer inputs that follow the mole fractions.
    void polymerInputs(ProcArgs& a) {
        a.var(m.ZMOMC);
        a.vector(*m.SEGMENTS, [&](const char* s) { return m.SFLOWC.Find(s); });
        a.var(m.SMOMC);
    }

    template <class A>
    X sum(A& array) {
        return sigma(q, comps, [&](const char* c) { return ref(array.Find(c)); });
    }

    // The feed's enthalpy is the fraction-weighted sum of the phases'.
    void enthalpyBalance() {
        q.equation("Enth_constraint", kGroup,
                   ref(m.H) == ref(m.VF) * ref(m.HV) + ref(m.LF1) * ref(m.HL1) + ref(m.LF2) * ref(m.HL2));
    }
    // A liquid's molar density is its mass density over its molecular
    // weight, both sides scaled by 0.05.
    void molarDensity(const char* name, QV_VarParam& rhom, QV_VarParam& mw, QV_VarParam& rho) {
        q.equation(name, kGroup, X(0.05) * ref(rhom) / ref(mw) == X(0.05) * ref(rho));
    }

    // The phase-factor relations as calls of the phase-factor routine, one
    // per phase, all into ZFACTOR, which Equilibrium8 holds at 1.
    void phaseFactorCalls(int liquid1, int liquid2, int vapour) {
        auto call = [&](const char* label, int id, QV_VarParam& fraction, QV_VarParam& factor) {
            q.procedure<QVProc_PPHASEFAC>(label, kGroup, id, [&](ProcArgs& a) {
                a.var(fraction);
                a.var(factor);
                a.var(m.ZFACTOR);
            });
        };
        call("Equilibrium5", liquid1, m.LF1, m.L1FACTOR);
        call("Equilibrium6", liquid2, m.LF2, m.L2FACTOR);
        call("Equilibrium7", vapour, m.VF, m.VFACTOR);
        q.equation("Equilibrium8", kGroup, ref(m.ZFACTOR) == 1.0);
    }

    // The same relations smoothed: F = 0.5 ((F - L) + sqrt((F - L)^2 + tol)),
    // F and L complementary up to the tolerance.
    void smoothedPhaseFactor(const char* name, QV_VarParam& factor, QV_VarParam& fraction) {
        const X gap = ref(factor) - ref(fraction);
        q.equation(name, kGroup, ref(factor) == X(0.5) * (gap + sqrt(sqr(gap) + ref(m.FLASHSMOOTHTOL))));
    }

    // The fit of the local property parameters: DSID and the two locks.
    void localFit(int id, int damping) {
        q.procedure<QVProc_PFLASH3KC_PAR>("Loc_flash3_par", kGroup, id, list, [&](ProcArgs& a) {
            a.var(m.T);
            a.var(m.P);
            vec(a, m.X1);
            vec(a, m.X2);
            vec(a, m.Y);
            a.var(m.LF1);
            a.var(m.LF2);
            vec(a, m.K1);
            vec(a, m.K2);
            for (QV_VarParam* v : std::initializer_list<QV_VarParam*>{&m.HL1, &m.HL2, &m.HV, &m.RHOML1, &m.RHOML2,
                                                                      &m.RHOL1, &m.RHOL2, &m.RHOV, &m.MWL1, &m.MWL2,
                                                                      &m.MWV})
                a.var(v);
            a.integer(damping);
            a.var(m.LIQIDMETHOD);
            keyComponents(a);
            a.var(m.DSID);
            a.var(m.LOCK1);
            a.var(m.LOCK2);
        });
    }

    // A call of T, P and one phase's mole fractions (then what `more` adds)
    // into one output.
    template <class Proc, class A, class More>
    void stateCall(const Name& label, int id, A& fractions, QV_VarParam& out, More more) {
        q.procedure<Proc>(label, kGroup, id, list, [&](ProcArgs& a) {
            a.var(m.T);
            a.var(m.P);
            vec(a, fractions);
            more(a);
            a.var(out);
        });
    }
    template <class Proc, class A>
    void stateCall(const Name& label, int id, A& fractions, QV_VarParam& out) {
        stateCall<Proc>(label, id, fractions, out, [](ProcArgs&) {});
    }
    // The K-values of one liquid against the vapour.
    template <class A, class K>
    void kValues(const Name& label, int id, A& fractions, K& k) {
        q.procedure<QVProc_PKVALUES>(label, kGroup, id, list, [&](ProcArgs& a) {
            a.var(m.T);
            a.var(m.P);
            vec(a, fractions);
            vec(a, m.Y);
            vec(a, k);
        });
    }
    template <class A, class K>
    void polymerKValues(const Name& label, int id, A& fractions, K& k) {
        q.procedure<QVProc_PKVALUESP_MOL>(label, kGroup, id, list, [&](ProcArgs& a) {
            a.var(m.T);
            a.var(m.P);
            vec(a, fractions);
            polymerInputs(a);
            vec(a, m.Y);
            vec(a, k);
        });
    }
    template <class A>
    void molecularWeight(const char* label, int id, A& fractions, QV_VarParam& mw) {
        q.procedure<QVProc_PMOLWEIGHT>(label, kGroup, id, list, [&](ProcArgs& a) {
            vec(a, fractions);
            a.var(mw);
        });
    }

    // One liquid's equilibrium with the vapour through its efficiencies,
    // into RESID: the Murphree form takes the entering vapour after the
    // lock, the polymer form the polymer inputs after T and P.
    enum class Form { Vaporization, Murphree, Polymer };
    template <class Proc, class A, class E>
    void equilibrium(const char* label, int id, A& fractions, E& eff, QV_VarParam& lock, Form form) {
        q.procedure<Proc>(label, kGroup, id, list, [&](ProcArgs& a) {
            vec(a, m.Y);
            vec(a, fractions);
            vec(a, eff);
            a.var(lock);
            if (form == Form::Murphree) vec(a, m.YIN);
            a.var(m.T);
            a.var(m.P);
            if (form == Form::Polymer) polymerInputs(a);
            a.var(*m.VALIDPHASES);
            vec(a, m.RESID);
        });
    }
    // The same for component c alone, through the local parameter set; the
    // routine takes c's name from the component loop's iterator.
    template <class Proc, class A, class E>
    void localEquilibrium(const char* label, int id, QV_SetIter& it, A& fractions, E& eff, QV_VarParam& lock,
                          int liquid, bool murphree) {
        const std::string name = it.String();
        const char* c = name.c_str();
        q.procedure<Proc>(label, kGroup, id, list, [&](ProcArgs& a) {
            a.var(m.Y.Find(c));
            a.var(fractions.Find(c));
            a.var(eff.Find(c));
            a.var(lock);
            if (murphree) a.var(m.YIN.Find(c));
            a.var(m.T);
            a.var(m.P);
            a.stringOf(it);
            a.var(m.DSID);
            a.integer(liquid);
            a.var(m.RESID.Find(c));
        });
    }
    // A local-model call: `in` binds the inputs, then the output.
    template <class Proc, class In>
    void local(const char* label, int id, QV_VarParam& out, In in) {
        q.procedure<Proc>(label, kGroup, id, [&](ProcArgs& a) {
            in(a);
            a.var(out);
        });
    }

    // The three-phase flash of a procedure basis: two state inputs and the
    // feed, then the key-component inputs (or the polymer inputs), then the
    // outputs.
    template <class Proc, class Outputs>
    void flash(const char* label, int id, QV_VarParam& first, QV_VarParam& second, bool withPolymer,
               Outputs outputs) {
        q.procedure<Proc>(label, kGroup, id, list, [&](ProcArgs& a) {
            a.var(first);
            a.var(second);
            vec(a, m.Z);
            if (withPolymer) {
                polymerInputs(a);
            } else {
                a.var(*m.RIGOR);
                a.var(m.LIQIDMETHOD);
                keyComponents(a);
            }
            outputs(a);
        });
    }
    void compositions(ProcArgs& a) {
        vec(a, m.Y);
        vec(a, m.X1);
        vec(a, m.X2);
    }
    void phaseProperties(ProcArgs& a) {
        a.var(m.LF2);
        a.var(m.HV);
        a.var(m.HL1);
        a.var(m.HL2);
    }

    void head();
    void equationFlash();
    void rigorous();
    void localProperties();
    void procedureFlash();
};

// The phase fractions add up to 1, and VFR carries the vapour fraction
// beyond its bounds: below 0 by the vapour factor, above 1 by 1000 times the
// product of the liquid factors.
void Flash3::head() {
    q.equation("Phase_fractions", 28, X(1.0) == ref(m.VF) + ref(m.LF1) + ref(m.LF2));
    q.equation("Required_VF", 29,
               ref(m.VFR) == ref(m.VF) - ref(m.VFACTOR) + X(1000) * (ref(m.L1FACTOR) * ref(m.L2FACTOR)));
}

// The flash as equations: enthalpy and component balances, summations
// relaxed by the phase factors, and the phase factors either through the
// routine or smoothed.
void Flash3::equationFlash() {
    enthalpyBalance();
    props::EachComponent(q, comps, [&](const char* c, int) {
        q.equation("Comp_constraint", kGroup,
                   ref(m.Z.Find(c)) == ref(m.VF) * ref(m.Y.Find(c)) + ref(m.LF1) * ref(m.X1.Find(c)) +
                                           ref(m.LF2) * ref(m.X2.Find(c)));
    });
    q.equation("Equilibrium3", kGroup, ref(m.VFACTOR) + sum(m.Y) == ref(m.L1FACTOR) + sum(m.X1));
    q.equation("Equilibrium4", kGroup, ref(m.VFACTOR) + sum(m.Y) == ref(m.L2FACTOR) + sum(m.X2));
    if (props::Is(q, "Equation", m.FLASHBASIS)) {
        phaseFactorCalls(357725440, 357723648, 357721856);
    } else {
        smoothedPhaseFactor("Equilibrium5", m.L1FACTOR, m.LF1);
        smoothedPhaseFactor("Equilibrium6", m.L2FACTOR, m.LF2);
        smoothedPhaseFactor("Equilibrium7", m.VFACTOR, m.VF);
    }
}

// Rigorous phase properties and the equilibrium of each liquid with the
// vapour; the locks come from the stability fit or are held at 0.
void Flash3::rigorous() {
    if (!polymer() && props::Is(q, "On", m.LLSTABILITYCHECK)) {
        if (props::Is(q, "Off", m.PROPDAMPING))
            localFit(357724432, 0);
        else
            localFit(357722416, 1);
    } else {
        q.equation(eqn(16), kGroup, ref(m.LOCK1) == 0);
        q.equation(eqn(17), kGroup, ref(m.LOCK2) == 0);
    }
    stateCall<QVProc_PENTH_MOL_VAP>("Rig_enth_mol_vap", 357724544, m.Y, m.HV);
    stateCall<QVProc_PDENS_MOL_VAP>("Rig_dens_mol_vap", 357723760, m.Y, m.RHOV);
    molarDensity("Rig_mole_dens_liq1", m.RHOML1, m.MWL1, m.RHOL1);
    molarDensity("Rig_mole_dens_liq2", m.RHOML2, m.MWL2, m.RHOL2);
    molecularWeight("Rig_MW_liq1", 357725664, m.X1, m.MWL1);
    molecularWeight("Rig_MW_liq2", 357727120, m.X2, m.MWL2);
    molecularWeight("Rig_MW_vap", 357726448, m.Y, m.MWV);
    if (!polymer()) {
        stateCall<QVProc_PENTH_MOL_LIQ>("Rig_enth_mol_liq1", 357720848, m.X1, m.HL1);
        stateCall<QVProc_PDENS_MOL_LIQ>("Rig_dens_mol_liq1", 357725888, m.X1, m.RHOL1);
        stateCall<QVProc_PENTH_MOL_LIQ>("Rig_enth_mol_liq2", 357726784, m.X2, m.HL2);
        stateCall<QVProc_PDENS_MOL_LIQ>("Rig_dens_mol_liq2", 357722528, m.X2, m.RHOL2);
        kValues("Rig_kvalues1", 357726000, m.X1, m.K1);
        kValues("Rig_kvalues2", 357726896, m.X2, m.K2);
        if (vaporization()) {
            equilibrium<QVProc_PYKX>("Rig_Equilibrium1a", 357722864, m.X1, m.EFF1, m.LOCK1, Form::Vaporization);
            equilibrium<QVProc_PYKX>("Rig_Equilibrium2a", 357723984, m.X2, m.EFF2, m.LOCK2, Form::Vaporization);
        } else {
            equilibrium<QVProc_PYKX_MURPHREE>("Rig_Equilibrium1b", 357720960, m.X1, m.EFF1, m.LOCK1, Form::Murphree);
            equilibrium<QVProc_PYKX_MURPHREE>("Rig_Equilibrium2b", 357721408, m.X2, m.EFF2, m.LOCK2, Form::Murphree);
        }
        return;
    }
    auto polymerIn = [&](ProcArgs& a) { polymerInputs(a); };
    stateCall<QVProc_PENTH_MOL_LIQP>(eqn(35), 357725216, m.X1, m.HL1, polymerIn);
    stateCall<QVProc_PDENS_MOL_LIQP>(eqn(36), 357722976, m.X1, m.RHOL1, polymerIn);
    stateCall<QVProc_PENTH_MOL_LIQP>(eqn(37), 357727008, m.X2, m.HL2, polymerIn);
    stateCall<QVProc_PDENS_MOL_LIQP>(eqn(38), 357721520, m.X2, m.RHOL2, polymerIn);
    polymerKValues(eqn(39), 357724880, m.X1, m.K1);
    polymerKValues(eqn(40), 357722640, m.X2, m.K2);
    if (vaporization()) {
        equilibrium<QVProc_PYKXP>("Rig_Equilibrium1a", 357720176, m.X1, m.EFF1, m.LOCK1, Form::Polymer);
        equilibrium<QVProc_PYKXP>("Rig_Equilibrium2a", 357721968, m.X2, m.EFF2, m.LOCK2, Form::Polymer);
        return;
    }
    // Murphree efficiencies with polymer data: the vapour leaving is the
    // vapour entering plus the efficiency times its distance to equilibrium,
    // each liquid's K-value raised by its lock.
    auto murphree = [&](const Name& name, auto& x, auto& eff, QV_VarParam& lock, auto& k) {
        props::EachComponent(q, comps, [&](const char* c, int) {
            const X yin = ref(m.YIN.Find(c));
            q.equation(name, kGroup,
                       ref(m.Y.Find(c)) ==
                           yin + ref(eff.Find(c)) * ((X(1) + ref(lock)) * ref(k.Find(c)) * ref(x.Find(c)) - yin));
        });
    };
    murphree(eqn(43), m.X1, m.EFF1, m.LOCK1, m.K1);
    murphree(eqn(44), m.X2, m.EFF2, m.LOCK2, m.K2);
}

// Phase properties from the local parameter set that the fit produces.
void Flash3::localProperties() {
    if (props::Is(q, "Off", m.PROPDAMPING))
        localFit(357723312, 0);
    else
        localFit(357723872, 1);
    const bool murphree = !vaporization();
    QV_StringSetIter it(comps);
    while (it.Next()) {
        if (murphree) {
            localEquilibrium<QVProc_PYKX_MURPHREEL>("Loc_Equilibrium1b", 357722192, it, m.X1, m.EFF1, m.LOCK1, 1, true);
            localEquilibrium<QVProc_PYKX_MURPHREEL>("Loc_Equilibrium2b", 357728688, it, m.X2, m.EFF2, m.LOCK2, 2, true);
        } else {
            localEquilibrium<QVProc_PYKXL>("Loc_Equilibrium1a", 357726224, it, m.X1, m.EFF1, m.LOCK1, 1, false);
            localEquilibrium<QVProc_PYKXL>("Loc_Equilibrium2a", 357725104, it, m.X2, m.EFF2, m.LOCK2, 2, false);
        }
    }
    local<QVProc_PENTH_MOL_VAPL>("Loc_enth_mol_vap", 357733168, m.HV, [&](ProcArgs& a) {
        a.var(m.T);
        a.var(m.P);
        vec(a, m.Y);
        a.var(m.DSID);
    });
    local<QVProc_PDENS_MOL_VAPL>("Loc_dens_mol_vap", 357732496, m.RHOV, [&](ProcArgs& a) {
        a.var(m.T);
        a.var(m.P);
        a.var(m.DSID);
    });
    // Enthalpy, mass density and molecular weight of liquid 1 or 2, then its
    // molar density from them.
    auto liquid = [&](int n, auto& x, QV_VarParam& h, QV_VarParam& rhom, QV_VarParam& mw, QV_VarParam& rho,
                      const char* const labels[4], const int ids[3]) {
        local<QVProc_PENTH_MOL_LIQL>(labels[0], ids[0], h, [&](ProcArgs& a) {
            a.var(m.T);
            vec(a, x);
            a.var(m.DSID);
            a.integer(n);
        });
        local<QVProc_PDENS_MASS_LIQL>(labels[1], ids[1], rhom, [&](ProcArgs& a) {
            a.var(m.T);
            a.var(m.DSID);
            a.integer(n);
        });
        local<QVProc_PMOLWEIGHTL>(labels[2], ids[2], mw, [&](ProcArgs& a) {
            vec(a, x);
            a.var(m.DSID);
        });
        molarDensity(labels[3], rhom, mw, rho);
    };
    static const char* const liquid1[4] = {"Loc_enth_mol_liq1", "Loc_dens_mass_liq1", "Loc_MW_liq1",
                                           "Loc_mole_dens_liq1"};
    static const char* const liquid2[4] = {"Loc_enth_mol_liq2", "Loc_dens_mass_liq2", "Loc_MW_liq2",
                                           "Loc_mole_dens_liq2"};
    static const int ids1[3] = {357731264, 357729920, 357728464};
    static const int ids2[3] = {357730592, 357732608, 357730032};
    liquid(1, m.X1, m.HL1, m.RHOML1, m.MWL1, m.RHOL1, liquid1, ids1);
    liquid(2, m.X2, m.HL2, m.RHOML2, m.MWL2, m.RHOL2, liquid2, ids2);
    local<QVProc_PMOLWEIGHTL>("Loc_MW_vap", 357733280, m.MWV, [&](ProcArgs& a) {
        vec(a, m.Y);
        a.var(m.DSID);
    });
    auto kValuesLocal = [&](const char* label, int id, int n, auto& k) {
        q.procedure<QVProc_PKVALUESL>(label, kGroup, id, [&](ProcArgs& a) {
            a.var(m.T);
            a.var(m.P);
            a.var(m.DSID);
            a.integer(n);
            vec(a, k);
        });
    };
    kValuesLocal("Loc_kvalues1", 357730144, 1, m.K1);
    kValuesLocal("Loc_kvalues2", 357731376, 2, m.K2);
}

// One flash routine gives the phase split; the model adds the phase-factor
// relations, the enthalpy balance where the flash does not take H, and the
// phase properties.
void Flash3::procedureFlash() {
    phaseFactorCalls(357731488, 357731600, 357731712);
    if (props::Is(q, "ProcedurePH", m.FLASHBASIS)) {
        auto outs = [&](ProcArgs& a) {
            a.var(m.T);
            a.var(m.VF);
            compositions(a);
            phaseProperties(a);
        };
        if (polymer())
            flash<QVProc_PFLASH3PHP>("Proc_flashPHPol", 357732720, m.P, m.H, true, outs);
        else
            flash<QVProc_PFLASH3PHKC>("Proc_flashPHKC", 357732272, m.P, m.H, false, outs);
    } else if (props::Is(q, "ProcedurePV", m.FLASHBASIS)) {
        enthalpyBalance();
        auto outs = [&](ProcArgs& a) {
            a.var(m.T);
            compositions(a);
            phaseProperties(a);
        };
        if (polymer())
            flash<QVProc_PFLASH3PVP>("Proc_flashPVPol", 357729472, m.P, m.VF, true, outs);
        else
            flash<QVProc_PFLASH3PVKC>("Proc_flashPVKC", 357730256, m.P, m.VF, false, outs);
    } else if (props::Is(q, "ProcedureTV", m.FLASHBASIS)) {
        enthalpyBalance();
        auto outs = [&](ProcArgs& a) {
            a.var(m.P);
            compositions(a);
            phaseProperties(a);
        };
        if (polymer())
            flash<QVProc_PFLASH3TVP>("Proc_flashTVPol", 357731824, m.T, m.VF, true, outs);
        else
            flash<QVProc_PFLASH3TVKC>("Proc_flashTVKC", 357729248, m.T, m.VF, false, outs);
    } else if (props::Is(q, "Procedure", m.FLASHBASIS)) {
        enthalpyBalance();
        auto outs = [&](ProcArgs& a) {
            compositions(a);
            a.var(m.VF);
            phaseProperties(a);
        };
        if (polymer())
            flash<QVProc_PFLASH3P_MOL>("Proc_flashPol", 357729584, m.T, m.P, true, outs);
        else
            flash<QVProc_PFLASH3KC>("Proc_flashKC", 357730368, m.T, m.P, false, outs);
    }
    if (polymer()) {
        auto polymerIn = [&](ProcArgs& a) { polymerInputs(a); };
        stateCall<QVProc_PDENS_MOL_LIQP>(eqn(83), 357732048, m.X1, m.RHOL1, polymerIn);
        polymerKValues(eqn(84), 357730928, m.X1, m.K1);
        stateCall<QVProc_PDENS_MOL_LIQP>(eqn(85), 357733504, m.X2, m.RHOL2, polymerIn);
        polymerKValues(eqn(86), 357731040, m.X2, m.K2);
    } else {
        stateCall<QVProc_PDENS_MOL_LIQ>("Proc_dens_mol_liq1", 357730704, m.X1, m.RHOL1);
        kValues("Proc_kvalues1", 357730816, m.X1, m.K1);
        stateCall<QVProc_PDENS_MOL_LIQ>("Proc_dens_mol_liq2", 357733056, m.X2, m.RHOL2);
        kValues("Proc_kvalues2", 357731936, m.X2, m.K2);
    }
    stateCall<QVProc_PDENS_MOL_VAP>("Proc_dens_mol_vap", 357733840, m.Y, m.RHOV);
    molarDensity("Proc_mole_dens_liq1", m.RHOML1, m.MWL1, m.RHOL1);
    molarDensity("Proc_mole_dens_liq2", m.RHOML2, m.MWL2, m.RHOL2);
    molecularWeight("Proc_MW_liq1", 357732944, m.X1, m.MWL1);
    molecularWeight("Proc_MW_liq2", 357732832, m.X2, m.MWL2);
    molecularWeight("Proc_MW_vap", 357732160, m.Y, m.MWV);
}

}  // namespace

void QV_PROPS_FLASH3::Equations(Eqs& q) {
    Flash3 s{*this, q, q.value(ComponentSet()), &ComponentList(), KeySet(q)};
    s.head();
    if (props::Is(q, "Equation", FLASHBASIS) || props::Is(q, "SmoothEquation", FLASHBASIS)) {
        s.equationFlash();
        if (props::Is(q, "Rigorous", PROPMODE))
            s.rigorous();
        else
            s.localProperties();
    } else {
        s.procedureFlash();
    }
}

template class QV_ARRAY_I<QV_PROPS_FLASH3, QV_PROPS_FLASH3>;

KV_EXPORT_MODEL(PROPS_FLASH3, QV_PROPS_FLASH3, QV_GENERICMODEL)
