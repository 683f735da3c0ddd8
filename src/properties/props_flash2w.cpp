#include "properties/props_flash2w.h"

#include "boundary/exports.h"
#include "procedures/procedures.h"
#include "properties/common.h"

#include <string>
#include <utility>

using namespace kv;

namespace {

// The model's own statements, after its globals' defaults.
constexpr Block kBody = Block::After(QV_PROPS_FLASH2W::kGlobalStatements, 25);

}  // namespace

namespace {

// Argument items of a procedure call besides scalar members: the polymer
// attributes (ZMOMC, the segment flows over SEGMENTS, SMOMC) and the name of
// the current component of a loop.
struct Polymer {};
struct NameOf {
    QV_SetIter* it;
};

// Turns a list of argument items into the argument function of a procedure
// statement, binding them in order: a scalar member or array element as a
// variable, a component array as a vector over the model's component list
// (taken afresh at each binding), a real or an integer as a constant.
class Args {
public:
    explicit Args(QV_PROPS_FLASH2W& m) : m_m(&m) {}

    template <class... A>
    auto operator()(A&&... items) const {
        return [m = m_m, ... xs = item(std::forward<A>(items))](ProcArgs& a) { (put(*m, a, xs), ...); };
    }

private:
    static QV_VarParam* item(QV_VarParam& v) { return &v; }
    static QV_VarParam* item(QV_VarParam* v) { return v; }
    template <class E>
    static const QV_ARRAY_S<E, E>* item(QV_ARRAY_S<E, E>& v) {
        return &v;
    }
    static double item(double v) { return v; }
    static int item(int v) { return v; }
    static Polymer item(Polymer v) { return v; }
    static NameOf item(NameOf v) { return v; }

    static void put(QV_PROPS_FLASH2W&, ProcArgs& a, QV_VarParam* v) { a.var(v); }
    template <class E>
    static void put(QV_PROPS_FLASH2W& m, ProcArgs& a, const QV_ARRAY_S<E, E>* v) {
        a.vector(m.ComponentSet(), [v](const char* c) { return v->Find(c); });
    }
    static void put(QV_PROPS_FLASH2W&, ProcArgs& a, double v) { a.real(v); }
    static void put(QV_PROPS_FLASH2W&, ProcArgs& a, int v) { a.integer(v); }
    static void put(QV_PROPS_FLASH2W& m, ProcArgs& a, Polymer) {
        a.var(m.ZMOMC);
        a.vector(*m.SEGMENTS, [&m](const char* s) { return m.SFLOWC.Find(s); });
        a.var(m.SMOMC);
    }
    static void put(QV_PROPS_FLASH2W&, ProcArgs& a, NameOf n) { a.stringOf(*n.it); }

    QV_PROPS_FLASH2W* m_m;
};

// Every flash statement and property statement lands in this group offset;
// the frame's three statements take 24 to 26.
constexpr int kFlash = 27;

}  // namespace

void QV_PROPS_FLASH2W::AssignBody(Assignments& a) {
    a.set(kBody[0], PROPMODE, GLOBALPROPMODE.GlobalLink()->v());
    a.set(kBody[1], EFFTYPE, "Vaporization");
    a.set(kBody[2], FLASHBASIS, GLOBALFLASHBASIS.GlobalLink()->v());
    a.set(kBody[3], *RIGOR, "DECANT");
    a.set(kBody[4], PROPDAMPING, GLOBALPROPDAMPING.GlobalLink()->v());
    a.set(kBody[5], FLASHSMOOTHTOL, GLOBALFLASHSMOOTHTOL.GlobalLink()->v());
    a.set(kBody[6], T.LOWER(), T_MIN.GlobalLink()->v());
    a.set(kBody[7], T.UPPER(), T_MAX.GlobalLink()->v());
    a.set(kBody[8], P.LOWER(), P_MIN.GlobalLink()->v());
    a.set(kBody[9], P.UPPER(), P_MAX.GlobalLink()->v());
    const SUValue& comps = ComponentSet().v();
    props::EachComponent(a, comps, [&](const char* c, int n) { a.set(kBody[10], X1.Find(c), 1.0 / n); });
    props::EachComponent(a, comps, [&](const char* c, int n) { a.set(kBody[11], X2.Find(c), 1.0 / n); });
    props::EachComponent(a, comps, [&](const char* c, int n) { a.set(kBody[12], Y.Find(c), 1.0 / n); });
    props::EachComponent(a, comps, [&](const char* c, int n) { a.set(kBody[13], Z.Find(c), 1.0 / n); });
    a.set(kBody[14], VFR.LOWER(), -1);
    a.set(kBody[15], VFR.UPPER(), 1001);
    a.set(kBody[16], MWL2, MWW.GlobalLink()->v());
    props::FixEach(a, comps, kBody[17], EFF1, 1.0);
    a.set(kBody[19], EFF2.SPEC(), kv::kSpecFixed);
    a.set(kBody[20], EFF2, 1.0);
    props::FixEach(a, comps, kBody[21], RESID, 0.0);
    a.set(kBody[23], POLYMERPROP, "No");
    if (props::Is(a, "Yes", POLYMERPROP)) a.set(kBody[24], PROPMODE, "Rigorous");
}

QV_StrSetValue QV_PROPS_FLASH2W::WaterSet(const kv::Read& r) {
    // Only a component of the list can be the water component: a water name
    // outside the list gives the water equations no element (rather than an
    // equation over elements that do not exist).
    const char* id = r.text(*WATERID.GlobalLink());
    const SUValue& comps = r.value(ComponentSet());
    QV_StrSetValue water;
    kv::EachName(r, comps, [&](const char* c) {
        if (SUValue::CompareCI(c, id) == 0) water += c;
    });
    return kv::StrSetCopy(water);
}

void QV_PROPS_FLASH2W::WaterEquilibrium(Eqs& q, const kv::Name& name, bool murphree) {
    const QV_StrSetValue water = WaterSet(q);
    kv::EachName(q, water, [&](const char* w) {
        q.equation(name, kFlash,
                   murphree ? flash::Murphree(Y.Find(w), YIN.Find(w), &EFF2, &K2W, X2.Find(w))
                            : ref(EFF2) * ref(K2W) * ref(X2.Find(w)) == ref(Y.Find(w)));
    });
}

Rel QV_PROPS_FLASH2W::EnthalpyBalance() {
    return ref(H) == ref(VF) * ref(HV) + ref(LF1) * ref(HL1) + ref(LF2) * ref(HL2);
}

void QV_PROPS_FLASH2W::PhaseFactors(Eqs& q, int liquid1Id, int liquid2Id, int vapourId) {
    const Args args(*this);
    q.procedure<QVProc_PPHASEFAC>("Equilibrium5", kFlash, liquid1Id, args(LF1, L1FACTOR, ZFACTOR));
    q.procedure<QVProc_PPHASEFAC>("Equilibrium6", kFlash, liquid2Id, args(LF2, L2FACTOR, ZFACTOR));
    q.procedure<QVProc_PPHASEFAC>("Equilibrium7", kFlash, vapourId, args(VF, VFACTOR, ZFACTOR));
    q.equation("Equilibrium8", kFlash, ref(ZFACTOR) == X(1.0));
}

// The phase fractions sum to 1; VFR follows the vapour fraction and phase
// factors; liquid 2 has the molecular weight of water. Then either the
// equation bases (balances, complementarity, free-water purity and the
// phase properties) or one flash routine with the properties it leaves open.
void QV_PROPS_FLASH2W::Equations(Eqs& q) {
    QV_REALPARAMETER& mww = *MWW.GlobalLink();
    q.equation("Phase_fractions", 24, X(1.0) == ref(VF) + ref(LF1) + ref(LF2));
    q.equation("Required_VF", 25,
               ref(VFR) == (ref(VF) - ref(VFACTOR)) + X(1000) * (ref(L1FACTOR) * ref(L2FACTOR)));
    q.equation(eqn(3), 26, ref(mww) == ref(MWL2));
    if (!props::Is(q, "Equation", FLASHBASIS) && !props::Is(q, "SmoothEquation", FLASHBASIS)) {
        ProcedureFlash(q);
        return;
    }

    const SUValue& comps = q.value(ComponentSet());
    q.equation("Enth_constraint", kFlash, EnthalpyBalance());
    kv::EachName(q, comps, [&](const char* c) {
        q.equation("Mole_fractions", kFlash,
                   ref(Z.Find(c)) ==
                       ref(VF) * ref(Y.Find(c)) + ref(LF1) * ref(X1.Find(c)) + ref(LF2) * ref(X2.Find(c)));
    });
    auto sum = [&](auto& array) { return sigma(q, comps, [&](const char* c) { return ref(array.Find(c)); }); };
    q.equation("Equilibrium3", kFlash, ref(VFACTOR) + sum(Y) == ref(L1FACTOR) + sum(X1));
    q.equation("Equilibrium4", kFlash, ref(VFACTOR) + sum(Y) == ref(L2FACTOR) + sum(X2));

    // Each phase fraction and its phase factor are complementary: through
    // the phase-factor procedure, or by a smoothed max(factor - fraction, 0).
    if (props::Is(q, "Equation", FLASHBASIS)) {
        PhaseFactors(q, 357764192, 357769120, 357763968);
    } else {
        q.equation("Equilibrium5", kFlash, flash::SmoothedFactor(L1FACTOR, LF1, FLASHSMOOTHTOL));
        q.equation("Equilibrium6", kFlash, flash::SmoothedFactor(L2FACTOR, LF2, FLASHSMOOTHTOL));
        q.equation("Equilibrium7", kFlash, flash::SmoothedFactor(VFACTOR, VF, FLASHSMOOTHTOL));
    }

    // Free water holds no component but water.
    QV_StrSetValue others(comps);
    others -= q.text(*WATERID.GlobalLink());
    kv::EachName(q, others, [&](const char* c) { q.equation("FW_Constraint", kFlash, ref(X2.Find(c)) == X(0.0)); });

    if (props::Is(q, "Rigorous", PROPMODE))
        RigorousProperties(q);
    else
        LocalProperties(q);
}

// Rigorous property procedures; the equilibrium by vaporisation or Murphree
// efficiencies, of liquid 1 per component and of free water for water. The
// polymer procedures replace the liquid-1 and water K-value calls, and
// their liquid-1 equilibrium is written out per component.
void QV_PROPS_FLASH2W::RigorousProperties(Eqs& q) {
    const Args args(*this);
    QV_COMPONENTLISTNAME* list = &ComponentList();
    QV_REALPARAMETER& mww = *MWW.GlobalLink();
    const bool vaporization = props::Is(q, "Vaporization", EFFTYPE);

    q.procedure<QVProc_PDENS_MOL_VAP>("Rig_dens_mol_vap", kFlash, 357765648, list, args(T, P, Y, RHOV));
    q.equation("Rig_mole_dens_liq1", kFlash, flash::MolarDensity(RHOML1, MWL1, RHOL1));
    q.equation("Rig_mole_dens_liq2", kFlash, flash::MolarDensity(RHOML2, mww, RHOL2));
    q.procedure<QVProc_PMOLWEIGHT>("Rig_MW_liq1", kFlash, 357763408, list, args(X1, MWL1));
    q.procedure<QVProc_PMOLWEIGHT>("Rig_MW_vap", kFlash, 357768560, list, args(Y, MWV));
    q.procedure<QVProc_PENTH_MOL_VAP>("Rig_enth_mol_vap", kFlash, 357767776, list, args(T, P, Y, HV));
    q.procedure<QVProc_PDENS_MOL_WAT>("Rig_dens_mol_liq2", kFlash, 357768784, list, args(T, P, RHOL2));
    q.procedure<QVProc_PENTH_MOL_WAT>("Rig_enth_mol_liq2", kFlash, 357764864, list, args(T, P, HL2));

    if (props::Is(q, "No", POLYMERPROP)) {
        q.procedure<QVProc_PDENS_MOL_LIQ>("Rig_dens_mol_liq1", kFlash, 357766992, list, args(T, P, X1, RHOL1));
        q.procedure<QVProc_PENTH_MOL_LIQ>("Rig_enth_mol_liq1", kFlash, 357763744, list, args(T, P, X1, HL1));
        q.procedure<QVProc_PKVALUES>("Rig_kvalues1", kFlash, 357767888, list, args(T, P, X1, Y, K1));
        q.procedure<QVProc_PKVALUES_WAT>("Rig_kvalues2", kFlash, 357764304, list, args(T, P, X1, Y, K1W, K2W));
        if (vaporization) {
            q.procedure<QVProc_PYKX_WAT>("Rig_Equilibrium1a", kFlash, 357767328, list, args(Y, X1, EFF1, T, P, RESID));
            WaterEquilibrium(q, "Rig_Equilibrium2a", false);
        } else {
            q.procedure<QVProc_PYKX_MURPHREE_WAT>("Rig_Equilibrium1b", kFlash, 357767104, list,
                                                  args(Y, X1, EFF1, YIN, T, P, RESID));
            WaterEquilibrium(q, "Rig_Equilibrium2b", true);
        }
        return;
    }

    const SUValue& comps = q.value(ComponentSet());
    q.procedure<QVProc_PDENS_MOL_LIQP>(eqn(32), kFlash, 357768000, list, args(T, P, X1, Polymer{}, RHOL1));
    q.procedure<QVProc_PENTH_MOL_LIQP>(eqn(33), kFlash, 357764416, list, args(T, P, X1, Polymer{}, HL1));
    q.procedure<QVProc_PKVALUESP_MOL>(eqn(34), kFlash, 357767216, list, args(T, P, X1, Polymer{}, Y, K1));
    q.procedure<QVProc_PKVALUESP_WAT>(eqn(35), kFlash, 357768672, list, args(T, P, X1, Polymer{}, Y, K1W, K2W));
    if (vaporization) {
        kv::EachName(q, comps, [&](const char* c) {
            q.equation(eqn(36), kFlash, ref(Y.Find(c)) == ref(EFF1.Find(c)) * ref(K1.Find(c)) * ref(X1.Find(c)));
        });
        const QV_StrSetValue water = WaterSet(q);
        kv::EachName(q, water, [&](const char* w) {
            q.equation(eqn(37), kFlash, ref(Y.Find(w)) == ref(EFF2) * ref(K2W) * ref(X2.Find(w)));
        });
    } else {
        kv::EachName(q, comps, [&](const char* c) {
            q.equation(eqn(38), kFlash, flash::Murphree(Y.Find(c), YIN.Find(c), EFF1.Find(c), K1.Find(c), X1.Find(c)));
        });
        WaterEquilibrium(q, eqn(39), true);
    }
}

// Local property procedures: one fit of the local parameter set DSID to the
// model's state, every other property from DSID. The liquid-1 equilibrium
// is one local call per component (water included), the free-water
// equilibrium and the water K-value of liquid 1 are written out for water.
void QV_PROPS_FLASH2W::LocalProperties(Eqs& q) {
    const Args args(*this);
    QV_COMPONENTLISTNAME* list = &ComponentList();
    QV_REALPARAMETER& mww = *MWW.GlobalLink();
    const QV_SetValue& comps = q.value(ComponentSet());

    if (props::Is(q, "Vaporization", EFFTYPE)) {
        for (QV_StringSetIter it(comps); it.Next();) {
            const std::string c = it.String();
            q.procedure<QVProc_PYKXL>("Loc_Equilibrium1a", kFlash, 357764528, list,
                                      args(Y.Find(c.c_str()), X1.Find(c.c_str()), EFF1.Find(c.c_str()), 0.0, T, P,
                                           NameOf{&it}, DSID, 1, RESID.Find(c.c_str())));
        }
        WaterEquilibrium(q, "Loc_Equilibrium2a", false);
    } else {
        for (QV_StringSetIter it(comps); it.Next();) {
            const std::string c = it.String();
            q.procedure<QVProc_PYKX_MURPHREEL>("Loc_Equilibrium1b", kFlash, 357763184, list,
                                               args(Y.Find(c.c_str()), X1.Find(c.c_str()), EFF1.Find(c.c_str()), 0.0,
                                                    YIN.Find(c.c_str()), T, P, NameOf{&it}, DSID, 1,
                                                    RESID.Find(c.c_str())));
        }
        WaterEquilibrium(q, "Loc_Equilibrium2b", true);
    }

    q.procedure<QVProc_PFLASH2W_PAR>("Loc_flash2w_par", kFlash, 357768224, list,
                                     args(T, P, X1, Y, LF1, LF2, K1, K2W, HL1, HL2, HV, RHOML1, RHOML2, RHOL1, RHOL2,
                                          RHOV, MWL1, MWV, DSID));
    q.procedure<QVProc_PENTH_MOL_VAPL>("Loc_enth_mol_vap", kFlash, 357768896, args(T, P, Y, DSID, HV));
    q.procedure<QVProc_PDENS_MOL_VAPL>("Loc_dens_mol_vap", kFlash, 357769232, args(T, P, DSID, RHOV));
    q.procedure<QVProc_PENTH_MOL_LIQL>("Loc_enth_mol_liq1", kFlash, 357764640, args(T, X1, DSID, 1, HL1));
    q.procedure<QVProc_PDENS_MASS_LIQL>("Loc_dens_mass_liq1", kFlash, 357769456, args(T, DSID, 1, RHOML1));
    q.procedure<QVProc_PMOLWEIGHTL>("Loc_molewt_liq1", kFlash, 357769568, args(X1, DSID, MWL1));
    q.equation("Loc_mole_dens_liq1", kFlash, flash::MolarDensity(RHOML1, MWL1, RHOL1));
    q.procedure<QVProc_PENTH_MOL_WATL>("Loc_enth_mol_liq2", kFlash, 357769680, args(T, DSID, HL2));
    q.procedure<QVProc_PDENS_MASS_WATL>("Loc_dens_mass_liq2", kFlash, 357765536, args(T, DSID, RHOML2));
    q.equation("Loc_mole_dens_liq2", kFlash, flash::MolarDensity(RHOML2, mww, RHOL2));
    q.procedure<QVProc_PMOLWEIGHTL>("Loc_molewt_vap", kFlash, 357769792, args(Y, DSID, MWV));
    q.procedure<QVProc_PKVALUESL>("Loc_kvalues1", kFlash, 357769904, args(T, P, DSID, 1, K1));
    const QV_StrSetValue water = WaterSet(q);
    kv::EachName(q, water, [&](const char* w) { q.equation("Loc_K1W", kFlash, ref(K1W) == ref(K1.Find(w))); });
    q.procedure<QVProc_PKVALUES_WATL>("Loc_kvalues2", kFlash, 357764752, args(T, P, DSID, K2W));
}

// One three-phase flash routine at the basis's given pair (P and H, P and
// VF, T and VF, or T and P), with the free-water option RIGOR or, for
// polymers, the polymer attributes; H by the enthalpy balance where it is
// not a flash input. Then the properties the flash leaves open, from
// rigorous procedures whatever the property mode.
void QV_PROPS_FLASH2W::ProcedureFlash(Eqs& q) {
    const Args args(*this);
    QV_COMPONENTLISTNAME* list = &ComponentList();
    QV_REALPARAMETER& mww = *MWW.GlobalLink();
    const bool plain = props::Is(q, "No", POLYMERPROP);

    PhaseFactors(q, 357765760, 357763856, 357770016);
    if (props::Is(q, "ProcedurePH", FLASHBASIS)) {
        if (plain)
            q.procedure<QVProc_PFLASH3PH>("Proc_flashPH", kFlash, 357763296, list,
                                          args(P, H, Z, *RIGOR, T, VF, Y, X1, X2, LF2, HV, HL1, HL2));
        else
            q.procedure<QVProc_PFLASH3PHP>("Proc_flashPHPol", kFlash, 357764976, list,
                                           args(P, H, Z, Polymer{}, T, VF, Y, X1, X2, LF2, HV, HL1, HL2));
    } else if (props::Is(q, "ProcedurePV", FLASHBASIS)) {
        q.equation("Enth_constraint", kFlash, EnthalpyBalance());
        if (plain)
            q.procedure<QVProc_PFLASH3PV>("Proc_flashPV", kFlash, 357765088, list,
                                          args(P, VF, Z, *RIGOR, T, Y, X1, X2, LF2, HV, HL1, HL2));
        else
            q.procedure<QVProc_PFLASH3PVP>("Proc_flashPVPol", kFlash, 357766432, list,
                                           args(P, VF, Z, Polymer{}, T, Y, X1, X2, LF2, HV, HL1, HL2));
    } else if (props::Is(q, "ProcedureTV", FLASHBASIS)) {
        q.equation("Enth_constraint", kFlash, EnthalpyBalance());
        if (plain)
            q.procedure<QVProc_PFLASH3TV>("Proc_flashTV", kFlash, 357766096, list,
                                          args(T, VF, Z, *RIGOR, P, Y, X1, X2, LF2, HV, HL1, HL2));
        else
            q.procedure<QVProc_PFLASH3TVP>("Proc_flashTVPol", kFlash, 357766208, list,
                                           args(T, VF, Z, Polymer{}, P, Y, X1, X2, LF2, HV, HL1, HL2));
    } else if (props::Is(q, "Procedure", FLASHBASIS)) {
        q.equation("Enth_constraint", kFlash, EnthalpyBalance());
        if (plain)
            q.procedure<QVProc_PFLASH3>("Proc_flash", kFlash, 357766656, list,
                                        args(T, P, Z, *RIGOR, Y, X1, X2, VF, LF2, HV, HL1, HL2));
        else
            q.procedure<QVProc_PFLASH3P_MOL>("Proc_flashPol", kFlash, 357772144, list,
                                             args(T, P, Z, Polymer{}, Y, X1, X2, VF, LF2, HV, HL1, HL2));
    }

    q.procedure<QVProc_PDENS_MOL_VAP>("Proc_dens_mol_vap", kFlash, 357776736, list, args(T, P, Y, RHOV));
    q.procedure<QVProc_PDENS_MOL_WAT>("Proc_dens_mol_liq2", kFlash, 357774944, list, args(T, P, RHOL2));
    q.equation("Proc_mole_dens_liq1", kFlash, flash::MolarDensity(RHOML1, MWL1, RHOL1));
    q.equation("Proc_mole_dens_liq2", kFlash, flash::MolarDensity(RHOML2, mww, RHOL2));
    q.procedure<QVProc_PMOLWEIGHT>("Proc_MW_liq1", kFlash, 357776848, list, args(X1, MWL1));
    q.procedure<QVProc_PMOLWEIGHT>("Proc_MW_vap", kFlash, 357771024, list, args(Y, MWV));
    if (plain) {
        q.procedure<QVProc_PDENS_MOL_LIQ>("Proc_dens_mol_liq1", kFlash, 357770912, list, args(T, P, X1, RHOL1));
        q.procedure<QVProc_PKVALUES>("Proc_kvalues1", kFlash, 357771920, list, args(T, P, X1, Y, K1));
        q.procedure<QVProc_PKVALUES_WAT>("Proc_kvalues2", kFlash, 357773376, list, args(T, P, X1, Y, K1W, K2W));
    } else {
        q.procedure<QVProc_PDENS_MOL_LIQP>(eqn(82), kFlash, 357770352, list, args(T, P, X1, Polymer{}, RHOL1));
        q.procedure<QVProc_PKVALUESP_MOL>(eqn(83), kFlash, 357771808, list, args(T, P, X1, Polymer{}, Y, K1));
        q.procedure<QVProc_PKVALUESP_WAT>(eqn(84), kFlash, 357775952, list, args(T, P, X1, Polymer{}, Y, K1W, K2W));
    }
}

template class QV_ARRAY_I<QV_PROPS_FLASH2W, QV_PROPS_FLASH2W>;

KV_EXPORT_MODEL(PROPS_FLASH2W, QV_PROPS_FLASH2W, QV_GENERICMODEL)
