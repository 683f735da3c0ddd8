/*
 * Builds the two-phase vapour–liquid flash property model. AssignBody sets defaults: bounds and
 * modes from the flowsheet globals, uniform starting compositions, and per-component EFF and RESID
 * values. Equations always writes the phase-fraction and required-vapour-fraction relations, then
 * branches on FLASHBASIS. Equation bases get EquationBasis, which writes balances and phase-factor
 * relations, followed by either RigorousProperties (property procedures over the component list)
 * or LocalProperties (a local parameter fit whose DSID feeds every local call). Procedure bases
 * hand the flash to a single procedure in ProcedureBasis. POLYMERPROP decides throughout whether
 * the polymer attributes are passed as arguments.
 */
#include "properties/props_flash2.h"

#include "boundary/exports.h"
#include "boundary/helpers.h"
#include "procedures/procedures.h"

#include <initializer_list>
#include <string>

using namespace kv;

namespace {

// The model's own statements, after its globals' defaults.
constexpr Block kBody = Block::After(QV_PROPS_FLASH2::kGlobalStatements, 23);

}  // namespace

void QV_PROPS_FLASH2::AssignBody(Assignments& a) {
    // These defaults copy the flowsheet-wide links, so each model follows the global setting
    // unless it is set locally.
    a.set(kBody[0], PROPMODE, GLOBALPROPMODE.GlobalLink()->v());
    a.set(kBody[1], EFFTYPE, "Vaporization");
    a.set(kBody[2], FLASHBASIS, GLOBALFLASHBASIS.GlobalLink()->v());
    a.set(kBody[3], PROPDAMPING, GLOBALPROPDAMPING.GlobalLink()->v());
    a.set(kBody[4], FLASHSMOOTHTOL, GLOBALFLASHSMOOTHTOL.GlobalLink()->v());
    // Bounds on T and P also come from the global limits T_MIN, T_MAX, P_MIN and P_MAX.
    a.set(kBody[5], T.LOWER(), T_MIN.GlobalLink()->v());
    a.set(kBody[6], T.UPPER(), T_MAX.GlobalLink()->v());
    a.set(kBody[7], P.LOWER(), P_MIN.GlobalLink()->v());
    a.set(kBody[8], P.UPPER(), P_MAX.GlobalLink()->v());
    const SUValue& comps = ComponentSet().v();
    // Each statement over the components runs over all of them before the
    // next one starts.
    props::EachComponent(a, comps, [&](const char* c, int n) { a.set(kBody[9], X.Find(c), 1.0 / n); });
    props::EachComponent(a, comps, [&](const char* c, int n) { a.set(kBody[10], Y.Find(c), 1.0 / n); });
    props::EachComponent(a, comps, [&](const char* c, int n) { a.set(kBody[11], Z.Find(c), 1.0 / n); });
    // VFR may leave [0, 1], because Required_VF adds the phase slacks to VF. For example, VF = 1,
    // VFACTOR = 0 and LFACTOR = 0.2 give VFR = 1.2, which lies inside this bound of 2.
    a.set(kBody[12], VFR.LOWER(), -1);
    a.set(kBody[13], VFR.UPPER(), 2);
    // props::FixEach sets EFF to 1.0 for every component. RESID gets 0.0 the same way at
    // kBody[17].
    props::FixEach(a, comps, kBody[14], EFF, 1.0);
    // YIN is read only by the Murphree forms of the equilibrium calls.
    props::EachComponent(a, comps, [&](const char* c, int n) { a.set(kBody[16], YIN.Find(c), 1.0 / n); });
    props::FixEach(a, comps, kBody[17], RESID, 0.0);
    a.set(kBody[19], POLYMERPROP, "No");
    a.set(kBody[20], *SEGMENTS, kv::Option(ComponentList(), "SEGMENTS").v());
    // VALIDPHASES is passed to the rigorous equilibrium procedures PYKX, PYKX_MURPHREE and PYKXP.
    a.set(kBody[21], *VALIDPHASES, "Vapor-Liquid");
    // LocalProperties passes no polymer attributes. Forcing Rigorous here when POLYMERPROP reads
    // Yes sends polymer cases down the rigorous branch of Equations.
    if (props::Is(a, "Yes", POLYMERPROP)) a.set(kBody[22], PROPMODE, "Rigorous");
}

void QV_PROPS_FLASH2::Equations(Eqs& q) {
    // These two relations are written for every basis, before the branch.
    q.equation("Phase_fractions", 21, kv::X(1.0) == ref(VF) + ref(LF));
    // The slacks carry the excess of an absent phase. For example, in an all-vapour state (VF = 1,
    // VFACTOR = 0) a liquid slack of 0.2 reports VFR = 1.2.
    q.equation("Required_VF", 22, ref(VFR) == (ref(VF) - ref(VFACTOR)) + ref(LFACTOR));
    // Equation bases write the flash as explicit balances; any other basis lets one flash
    // procedure in ProcedureBasis solve it.
    if (flash::IsEquationBasis(q, FLASHBASIS)) {
        EquationBasis(q);
        if (props::Is(q, "Rigorous", PROPMODE))
            RigorousProperties(q);
        else
            LocalProperties(q);
    } else {
        ProcedureBasis(q);
    }
}

namespace {

// H = VF HV + LF HL.
Rel EnthalpyBalance(QV_PROPS_FLASH2& m) {
    // Used by EquationBasis and by three of the four procedure bases. The PH basis leaves it out
    // because there H is an input of the flash procedure itself.
    return ref(m.H) == (ref(m.VF) * ref(m.HV)) + (ref(m.LF) * ref(m.HL));
}

}  // namespace

void QV_PROPS_FLASH2::EquationBasis(Eqs& q) {
    const SUValue& comps = q.value(ComponentSet());
    q.equation("Enth_constraint", 23, EnthalpyBalance(*this));
    props::EachComponent(q, comps, [&](const char* c, int) {
        // One component balance per component: Z = VF·Y + LF·X.
        q.equation("Comp_constraint", 23, ref(Z.Find(c)) == (ref(VF) * ref(Y.Find(c))) + (ref(LF) * ref(X.Find(c))));
    });
    // Whichever phase's mole fractions fail to sum to one shows the gap in its slack. For example,
    // ΣY = 1 and ΣX = 0.95 force LFACTOR − VFACTOR = 0.05.
    q.equation("Equilibrium2", 23,
               ref(VFACTOR) + sigma(q, comps, [&](const char* c) { return ref(Y.Find(c)); }) ==
                   ref(LFACTOR) + sigma(q, comps, [&](const char* c) { return ref(X.Find(c)); }));
    // Only the plain "Equation" basis uses the PPHASEFAC procedures. Every other equation basis
    // writes smoothed relations scaled by FLASHSMOOTHTOL.
    if (props::Is(q, "Equation", FLASHBASIS)) {
        // Both phase-factor relations are held at the value 1.
        q.procedure<QVProc_PPHASEFAC>("Equilibrium3", 23, 355512976, [&](ProcArgs& a) {
            a.var(LF);
            a.var(LFACTOR);
            a.var(ZFACTOR);
        });
        q.procedure<QVProc_PPHASEFAC>("Equilibrium4", 23, 355513088, [&](ProcArgs& a) {
            a.var(VF);
            a.var(VFACTOR);
            a.var(ZFACTOR);
        });
        q.equation("Equilibrium5", 23, ref(ZFACTOR) == 1.0);
    } else {
        q.equation("Equilibrium3", 23, flash::SmoothedFactor(LFACTOR, LF, FLASHSMOOTHTOL));
        q.equation("Equilibrium4", 23, flash::SmoothedFactor(VFACTOR, VF, FLASHSMOOTHTOL));
    }
}

void QV_PROPS_FLASH2::RigorousProperties(Eqs& q) {
    const SUValue& comps = q.value(ComponentSet());
    QV_COMPONENTLISTNAME* list = &ComponentList();
    auto x = [&](const char* c) { return X.Find(c); };
    auto y = [&](const char* c) { return Y.Find(c); };
    // T, P and a composition, then what the call adds.
    auto state = [&](auto composition, auto more) {
        // composition and more are copied into the closure because they are parameters of state
        // and end when state returns, while the returned closure is used afterwards.
        return [&, composition, more](ProcArgs& a) {
            a.var(T);
            a.var(P);
            a.vector(comps, composition);
            more(a);
        };
    };
    // The closure keeps the variable's address, so the argument refers to the member itself.
    auto out = [](QV_VarParam& v) { return [o = &v](ProcArgs& a) { a.var(o); }; };
    // The polymer attributes, then the output.
    auto polymer = [&](QV_VarParam& v) {
        return [&, o = &v](ProcArgs& a) {
            flash::PolymerArgs(a, *this);
            a.var(o);
        };
    };
    // The equilibrium residuals: Y, X, EFF and the constant 0.0 first.
    auto equilibrium = [&](auto more) {
        return [&, more](ProcArgs& a) {
            a.vector(comps, y);
            a.vector(comps, x);
            a.vector(comps, [&](const char* c) { return EFF.Find(c); });
            a.real(0.0);
            more(a);
            a.vector(comps, [&](const char* c) { return RESID.Find(c); });
        };
    };

    q.procedure<QVProc_PENTH_MOL_VAP>("Rig_enth_mol_vap", 23, 355510512, list, state(y, out(HV)));
    q.procedure<QVProc_PDENS_MOL_VAP>("Rig_dens_mol_vap", 23, 355514096, list, state(y, out(RHOV)));
    // RHOL is tied to RHOML and MWL by an equation rather than a procedure.
    q.equation("Rig_mole_dens_liq", 23, flash::MolarDensity(RHOML, MWL, RHOL));
    q.procedure<QVProc_PMOLWEIGHT>("Rig_MW_liq", 23, 355512304, list, [&](ProcArgs& a) {
        a.vector(comps, x);
        a.var(MWL);
    });
    q.procedure<QVProc_PMOLWEIGHT>("Rig_MW_vap", 23, 355513648, list, [&](ProcArgs& a) {
        a.vector(comps, y);
        a.var(MWV);
    });
    // Vaporization efficiency uses the PYKX forms. Any other EFFTYPE switches to the Murphree
    // forms, which also take the inlet vapour YIN.
    const bool vaporization = props::Is(q, "Vaporization", EFFTYPE);
    if (props::Is(q, "No", POLYMERPROP)) {
        q.procedure<QVProc_PENTH_MOL_LIQ>("Rig_enth_mol_liq", 23, 355513312, list, state(x, out(HL)));
        q.procedure<QVProc_PDENS_MOL_LIQ>("Rig_dens_mol_liq", 23, 355513760, list, state(x, out(RHOL)));
        if (vaporization) {
            q.procedure<QVProc_PYKX>("Rig_Equilibrium1a", 23, 355514208, list, equilibrium([&](ProcArgs& a) {
                                         a.var(T);
                                         a.var(P);
                                         a.var(*VALIDPHASES);
                                     }));
        } else {
            q.procedure<QVProc_PYKX_MURPHREE>("Rig_Equilibrium1b", 23, 355515440, list,
                                              equilibrium([&](ProcArgs& a) {
                                                  a.vector(comps, [&](const char* c) { return YIN.Find(c); });
                                                  a.var(T);
                                                  a.var(P);
                                                  a.var(*VALIDPHASES);
                                              }));
        }
        // The early return keeps the polymer calls below from being added as well.
        return;
    }
    q.procedure<QVProc_PENTH_MOL_LIQP>(eqn(20), 23, 355514320, list, state(x, polymer(HL)));
    q.procedure<QVProc_PDENS_MOL_LIQP>(eqn(21), 23, 355514656, list, state(x, polymer(RHOL)));
    // The K-values produced here are what the per-component Murphree equations below read when
    // EFFTYPE is not Vaporization.
    q.procedure<QVProc_PKVALUESP_MOL>(eqn(22), 23, 355514768, list, state(x, [&](ProcArgs& a) {
                                          flash::PolymerArgs(a, *this);
                                          a.vector(comps, y);
                                          a.vector(comps, [&](const char* c) { return K.Find(c); });
                                      }));
    if (vaporization) {
        q.procedure<QVProc_PYKXP>("Rig_Equilibrium1a", 23, 355508720, list, equilibrium([&](ProcArgs& a) {
                                      a.var(T);
                                      a.var(P);
                                      flash::PolymerArgs(a, *this);
                                      a.var(*VALIDPHASES);
                                  }));
    } else {
        // With polymer the Murphree relation is written out per component,
        // with the K-values of the polymer call.
        props::EachComponent(q, comps, [&](const char* c, int) {
            q.equation("Rig_Equilibrium1b", 23,
                       flash::Murphree(Y.Find(c), YIN.Find(c), EFF.Find(c), K.Find(c), X.Find(c)));
        });
    }
}

void QV_PROPS_FLASH2::LocalProperties(Eqs& q) {
    const SUValue& comps = q.value(ComponentSet());
    QV_COMPONENTLISTNAME* list = &ComponentList();
    auto x = [&](const char* c) { return X.Find(c); };
    auto y = [&](const char* c) { return Y.Find(c); };

    // The fit of the local parameters to the current state; the damping
    // option decides its last input.
    const bool damped = !props::Is(q, "Off", PROPDAMPING);
    // DSID is the last argument of this fit and of every local call below, which links each of
    // them to the parameters fitted here.
    q.procedure<QVProc_PFLASH2_PAR>("Loc_flash2_par", 23, damped ? 355516896 : 355509616, list, [&](ProcArgs& a) {
        a.var(T);
        a.var(P);
        a.vector(comps, x);
        a.vector(comps, y);
        a.var(LF);
        a.vector(comps, [&](const char* c) { return K.Find(c); });
        for (QV_VarParam* v : std::initializer_list<QV_VarParam*>{&HL, &HV, &RHOML, &RHOV, &MWL, &MWV}) a.var(v);
        a.integer(damped ? 1 : 0);
        a.var(DSID);
    });

    // One equilibrium call per component, each with the component's name.
    const bool vaporization = props::Is(q, "Vaporization", EFFTYPE);
    // One call is added per component. The name is copied into c so the Find lookups inside args
    // use a stable string while the iterator is in use.
    for (QV_StringSetIter it(comps); it.Next();) {
        const std::string c = it.String();
        auto args = [&](ProcArgs& a) {
            a.var(Y.Find(c.c_str()));
            a.var(X.Find(c.c_str()));
            a.var(EFF.Find(c.c_str()));
            a.real(0.0);
            // Only the Murphree form takes YIN, placed between the constant 0.0 and T.
            if (!vaporization) a.var(YIN.Find(c.c_str()));
            a.var(T);
            a.var(P);
            // The component's own name is passed, so each call evaluates only that component.
            a.stringOf(it);
            a.var(DSID);
            a.integer(1);
            a.var(RESID.Find(c.c_str()));
        };
        if (vaporization)
            q.procedure<QVProc_PYKXL>("Loc_Equilibrium1a", 23, 355520928, list, args);
        else
            q.procedure<QVProc_PYKX_MURPHREEL>("Loc_Equilibrium1b", 23, 355520368, list, args);
    }

    q.procedure<QVProc_PENTH_MOL_VAPL>("Loc_enth_mol_vap", 23, 355521600, [&](ProcArgs& a) {
        a.var(T);
        a.var(P);
        a.vector(comps, y);
        a.var(DSID);
        a.var(HV);
    });
    // Unlike the vapour enthalpy call, the local vapour density takes no composition, only T, P
    // and DSID.
    q.procedure<QVProc_PDENS_MOL_VAPL>("Loc_dens_mol_vap", 23, 355522832, [&](ProcArgs& a) {
        a.var(T);
        a.var(P);
        a.var(DSID);
        a.var(RHOV);
    });
    q.procedure<QVProc_PENTH_MOL_LIQL>("Loc_enth_mol_liq", 23, 355521040, [&](ProcArgs& a) {
        a.var(T);
        a.vector(comps, x);
        a.var(DSID);
        a.integer(1);
        a.var(HL);
    });
    q.procedure<QVProc_PDENS_MASS_LIQL>("Loc_dens_mass_liq", 23, 355522608, [&](ProcArgs& a) {
        a.var(T);
        a.var(DSID);
        a.integer(1);
        a.var(RHOML);
    });
    q.procedure<QVProc_PMOLWEIGHTL>("Loc_MW_liq1", 23, 355517792, [&](ProcArgs& a) {
        a.vector(comps, x);
        a.var(DSID);
        a.var(MWL);
    });
    // As in the rigorous branch, RHOL comes from RHOML and MWL by equation.
    q.equation("Loc_mole_dens_liq", 23, flash::MolarDensity(RHOML, MWL, RHOL));
    q.procedure<QVProc_PMOLWEIGHTL>("Loc_MW_vap", 23, 355516672, [&](ProcArgs& a) {
        a.vector(comps, y);
        a.var(DSID);
        a.var(MWV);
    });
    q.procedure<QVProc_PKVALUESL>("Loc_kvalues1", 23, 355521152, [&](ProcArgs& a) {
        a.var(T);
        a.var(P);
        a.var(DSID);
        a.integer(1);
        a.vector(comps, [&](const char* c) { return K.Find(c); });
    });
}

// Unlike EquationBasis, every procedure basis holds both phase factors through PPHASEFAC with
// ZFACTOR = 1, and never uses the smoothed form.
void QV_PROPS_FLASH2::ProcedureBasis(Eqs& q) {
    const SUValue& comps = q.value(ComponentSet());
    QV_COMPONENTLISTNAME* list = &ComponentList();
    auto x = [&](const char* c) { return X.Find(c); };
    auto y = [&](const char* c) { return Y.Find(c); };
    const bool plain = props::Is(q, "No", POLYMERPROP);

    q.procedure<QVProc_PPHASEFAC>("Equilibrium3", 23, 355520144, [&](ProcArgs& a) {
        a.var(LF);
        a.var(LFACTOR);
        a.var(ZFACTOR);
    });
    q.procedure<QVProc_PPHASEFAC>("Equilibrium4", 23, 355517680, [&](ProcArgs& a) {
        a.var(VF);
        a.var(VFACTOR);
        a.var(ZFACTOR);
    });
    q.equation("Equilibrium5", 23, ref(ZFACTOR) == 1.0);

    // The flash inputs: two given scalars, the feed and, in the polymer
    // forms, the polymer attributes.
    auto feed = [&](ProcArgs& a, QV_VarParam& first, QV_VarParam& second) {
        a.var(first);
        a.var(second);
        a.vector(comps, [&](const char* c) { return Z.Find(c); });
        if (!plain) flash::PolymerArgs(a, *this);
    };
    // The outputs every flash returns after its first: Y, X, (VF,) HV, HL.
    auto phases = [&](ProcArgs& a) {
        a.vector(comps, y);
        a.vector(comps, x);
    };
    auto enthalpies = [&](ProcArgs& a) {
        a.var(HV);
        a.var(HL);
    };
    // Given T and VF, or P and VF: the other of T and P, then the phases.
    auto atFraction = [&](QV_VarParam& given, QV_VarParam& found) {
        // given and found are kept by address so the returned closure reads the members
        // themselves. For example, atFraction(P, T) passes P, VF, Z, [polymer], T, Y, X, HV, HL.
        return [&, g = &given, f = &found](ProcArgs& a) {
            feed(a, *g, VF);
            a.var(f);
            phases(a);
            enthalpies(a);
        };
    };
    // With P and H given, the flash returns T and VF. No enthalpy balance is written here, since H
    // is already a flash input.
    if (props::Is(q, "ProcedurePH", FLASHBASIS)) {
        auto args = [&](ProcArgs& a) {
            feed(a, P, H);
            a.var(T);
            a.var(VF);
            phases(a);
            enthalpies(a);
        };
        if (plain)
            q.procedure<QVProc_PFLASHPH>("Proc_flashPH", 23, 355517008, list, args);
        else
            q.procedure<QVProc_PFLASHPHP>("Proc_flashPHPol", 23, 355522720, list, args);
    } else if (props::Is(q, "ProcedurePV", FLASHBASIS)) {
        q.equation("Enth_constraint", 23, EnthalpyBalance(*this));
        if (plain)
            q.procedure<QVProc_PFLASHPV>("Proc_flashPV", 23, 355522160, list, atFraction(P, T));
        else
            q.procedure<QVProc_PFLASHPVP>("Proc_flashPVOL", 23, 355522048, list, atFraction(P, T));
    } else if (props::Is(q, "ProcedureTV", FLASHBASIS)) {
        q.equation("Enth_constraint", 23, EnthalpyBalance(*this));
        if (plain)
            q.procedure<QVProc_PFLASHTV>("Proc_flashTV", 23, 355516336, list, atFraction(T, P));
        else
            q.procedure<QVProc_PFLASHTVP>("Proc_flashTVOL", 23, 355516448, list, atFraction(T, P));
    } else if (props::Is(q, "Procedure", FLASHBASIS)) {
        q.equation("Enth_constraint", 23, EnthalpyBalance(*this));
        auto args = [&](ProcArgs& a) {
            feed(a, T, P);
            phases(a);
            a.var(VF);
            enthalpies(a);
        };
        if (plain)
            q.procedure<QVProc_PFLASH>("Proc_flash", 23, 355517904, list, args);
        else
            q.procedure<QVProc_PFLASHP_MOL>("Proc_flashPol", 23, 355516560, list, args);
    }

    // The properties the flash does not return.
    auto liquid = [&](ProcArgs& a) {
        a.var(T);
        a.var(P);
        a.vector(comps, x);
        if (!plain) flash::PolymerArgs(a, *this);
    };
    if (plain) {
        q.procedure<QVProc_PDENS_MOL_LIQ>("Proc_dens_mol_liq", 23, 355520704, list, [&](ProcArgs& a) {
            liquid(a);
            a.var(RHOL);
        });
        q.procedure<QVProc_PKVALUES>("Proc_kvalues", 23, 355518016, list, [&](ProcArgs& a) {
            liquid(a);
            a.vector(comps, y);
            a.vector(comps, [&](const char* c) { return K.Find(c); });
        });
    } else {
        q.procedure<QVProc_PDENS_MOL_LIQP>("Proc_dens_mol_liqPol", 23, 355518464, list, [&](ProcArgs& a) {
            liquid(a);
            a.var(RHOL);
        });
        q.procedure<QVProc_PKVALUESP_MOL>("Proc_kvaluesPol", 23, 355521376, list, [&](ProcArgs& a) {
            liquid(a);
            a.vector(comps, y);
            a.vector(comps, [&](const char* c) { return K.Find(c); });
        });
    }
    // The vapour density uses the same call with or without polymer, so it stays outside the
    // branch.
    q.procedure<QVProc_PDENS_MOL_VAP>("Proc_dens_mol_vap", 23, 355516784, list, [&](ProcArgs& a) {
        a.var(T);
        a.var(P);
        a.vector(comps, y);
        a.var(RHOV);
    });
    q.equation("Proc_mole_dens_liq", 23, flash::MolarDensity(RHOML, MWL, RHOL));
    q.procedure<QVProc_PMOLWEIGHT>("Proc_MW_liq", 23, 355517344, list, [&](ProcArgs& a) {
        a.vector(comps, x);
        a.var(MWL);
    });
    q.procedure<QVProc_PMOLWEIGHT>("Proc_MW_vap", 23, 355521488, list, [&](ProcArgs& a) {
        a.vector(comps, y);
        a.var(MWV);
    });
}

// Explicitly instantiates the array template for this model type in this file.
template class QV_ARRAY_I<QV_PROPS_FLASH2, QV_PROPS_FLASH2>;

// Registers the model under the name PROPS_FLASH2, with QV_GENERICMODEL as its base.
KV_EXPORT_MODEL(PROPS_FLASH2, QV_PROPS_FLASH2, QV_GENERICMODEL)
