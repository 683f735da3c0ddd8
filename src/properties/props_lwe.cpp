/*
 * Models a liquid mixture that splits into two liquids, with liquid 2 held to the water component
 * named by WATERID. AssignBody sets defaults after the globals' statements: the property mode,
 * flash basis and smoothing tolerance come from the globals, all three compositions start uniform,
 * MWL2 takes the water molecular weight, EFF is fixed at 1 and POLYMERPROP is off. Equations then
 * writes the balances, the water partition through KLW and EFF, and the complementarity of each
 * liquid's fraction with its phase factor. It ends with property procedures chosen by PROPMODE and
 * POLYMERPROP.
 */
#include "properties/props_lwe.h"

#include "boundary/exports.h"
#include "procedures/procedures.h"
#include "properties/common.h"

#include <initializer_list>

using namespace kv;

namespace {

// The model's own statements, after its globals' defaults.
constexpr Block kBody = Block::After(QV_PROPS_LWE::kGlobalStatements, 15);

}  // namespace

void QV_PROPS_LWE::AssignBody(Assignments& a) {
    // These three defaults copy the current values of their global links.
    a.set(kBody[0], PROPMODE, GLOBALPROPMODE.GlobalLink()->v());
    a.set(kBody[1], FLASHBASIS, GLOBALFLASHBASIS.GlobalLink()->v());
    a.set(kBody[2], FLASHSMOOTHTOL, GLOBALFLASHSMOOTHTOL.GlobalLink()->v());
    props::AssignBounds(a, *this, kBody[3]);
    const SUValue& comps = ComponentSet().v();
    // Each component gets 1/n, where n is the number of components. With three components, X1, X2
    // and Z each start at 0.333 per component, summing to 1.
    props::EachComponent(a, comps, [&](const char* c, int n) { a.set(kBody[7], X1.Find(c), 1.0 / n); });
    props::EachComponent(a, comps, [&](const char* c, int n) { a.set(kBody[8], X2.Find(c), 1.0 / n); });
    props::EachComponent(a, comps, [&](const char* c, int n) { a.set(kBody[9], Z.Find(c), 1.0 / n); });
    // This matches eqn(1) in Equations, which ties MWL2 to the same water molecular weight.
    a.set(kBody[10], MWL2, MWW.GlobalLink()->v());
    // With EFF fixed at 1, Equilibrium1 reads x2(water) = KLW·x1(water).
    a.set(kBody[11], EFF.SPEC(), kv::kSpecFixed);
    a.set(kBody[12], EFF, 1.0);
    a.set(kBody[13], POLYMERPROP, "No");
    // Polymer procedures exist only in the rigorous branch of Equations, so a polymer case forces
    // that mode.
    if (props::Is(a, "Yes", POLYMERPROP)) a.set(kBody[14], PROPMODE, "Rigorous");
}

// The balances and the equilibrium of the two liquids (offsets 12 to 18),
// the rule that liquid 2 is water only (19), and the properties of both
// liquids from rigorous, polymer or local-parameter procedures (20).
void QV_PROPS_LWE::Equations(Eqs& q) {
    const SUValue& comps = q.value(ComponentSet());
    QV_COMPONENTLISTNAME* list = &ComponentList();
    QV_REALPARAMETER& mww = *MWW.GlobalLink();
    auto x1 = [&](const char* c) { return X1.Find(c); };

    q.equation(eqn(1), 12, ref(mww) == ref(MWL2));
    kv::EachName(q, comps, [&](const char* c) {
        // This is the mole balance per component. For example, LF1 = 0.7, X1 = 0.1, LF2 = 0.3 and
        // X2 = 0 give Z = 0.07.
        q.equation("Comp_constraint", 13, ref(Z.Find(c)) == ref(LF1) * ref(X1.Find(c)) + ref(LF2) * ref(X2.Find(c)));
    });
    q.equation("Enth_constraint", 14, ref(H) == ref(LF1) * ref(HL1) + ref(LF2) * ref(HL2));
    q.equation("Phase_fractions", 15, X(1.0) == ref(LF1) + ref(LF2));
    // The water component named by WATERID: a name outside the component
    // list finds no element, and the statement is skipped in both passes.
    const char* water = q.text(*WATERID.GlobalLink());
    q.equation("Equilibrium1", 16, ref(X2.Find(water)) == ref(KLW) * ref(EFF) * ref(X1.Find(water)));
    // When both phase factors are 0, the two liquids' mole fractions must have equal sums.
    q.equation("Equilibrium2", 17,
               ref(L1FACTOR) + sigma(q, comps, [&](const char* c) { return ref(X1.Find(c)); }) ==
                   ref(L2FACTOR) + sigma(q, comps, [&](const char* c) { return ref(X2.Find(c)); }));

    // Each liquid's fraction and phase factor are complementary: a smoothed
    // expression, or the phase-factor procedure with its output held at 1.
    if (props::Is(q, "SmoothEquation", FLASHBASIS)) {
        auto smooth = [&](QV_VarParam& factor, QV_VarParam& fraction) {
            // With tolerance 0 this is a complementarity condition. If the fraction is 0.6 and the
            // factor is 0, then d = −0.6 and the right side is 0.5(−0.6 + 0.6) = 0, so it holds. A
            // present liquid therefore has a zero factor, while a positive factor forces the
            // fraction to 0.
            return ref(factor) ==
                   X(0.5) * ((ref(factor) - ref(fraction)) +
                             sqrt(sqr(ref(factor) - ref(fraction)) + ref(FLASHSMOOTHTOL)));
        };
        q.equation("Equilibrium3", 18, smooth(L1FACTOR, LF1));
        q.equation("Equilibrium4", 18, smooth(L2FACTOR, LF2));
    } else {
        // The procedure variant shares ZFACTOR across both liquids, and Equilibrium5 pins it at 1.
        q.procedure<QVProc_PPHASEFAC>("Equilibrium3", 18, 0x1209, [&](ProcArgs& a) {
            a.var(LF1);
            a.var(L1FACTOR);
            a.var(ZFACTOR);
        });
        q.procedure<QVProc_PPHASEFAC>("Equilibrium4", 18, 0x120A, [&](ProcArgs& a) {
            a.var(LF2);
            a.var(L2FACTOR);
            a.var(ZFACTOR);
        });
        q.equation("Equilibrium5", 18, ref(ZFACTOR) == X(1.0));
    }

    // Every component but the water component, in set order.
    kv::EachName(q, comps, [&](const char* c) {
        // Names are compared case-insensitively, and every other component is held at zero in
        // liquid 2.
        if (SUValue::CompareCI(c, water) != 0) q.equation("FW_constraint", 19, ref(X2.Find(c)) == X(0.0));
    });

    // The 0.05 appears on both sides. Mass density over molecular weight gives molar density, for
    // example 1000/18 = 55.6.
    const Rel density1 = X(0.05) * ref(RHOML1) / ref(MWL1) == X(0.05) * ref(RHOL1);
    // Liquid 2 divides by the water molecular weight, which eqn(1) makes equal to MWL2.
    const Rel density2 = X(0.05) * ref(RHOML2) / ref(mww) == X(0.05) * ref(RHOL2);
    // Argument list of T, P, then one output. This form is used for the water procedures, which
    // take no composition.
    auto tp = [&](QV_VarParam& out) {
        return [&, o = &out](ProcArgs& a) {
            a.var(T);
            a.var(P);
            a.var(o);
        };
    };
    // T, P and X1, then what the call adds.
    auto state = [&](auto more) {
        return [&, more](ProcArgs& a) {
            a.var(T);
            a.var(P);
            a.vector(comps, x1);
            more(a);
        };
    };
    // Passes a single output; used as the extra argument of state.
    auto out = [](QV_VarParam& v) { return [o = &v](ProcArgs& a) { a.var(o); }; };
    if (props::Is(q, "Rigorous", PROPMODE)) {
        q.procedure<QVProc_PENTH_MOL_WAT>("Rig_enth_mol_liq2", 20, 0x120D, list, tp(HL2));
        q.procedure<QVProc_PDENS_MOL_WAT>("Rig_dens_mol_liq2", 20, 0x120E, list, tp(RHOL2));
        q.procedure<QVProc_PMOLWEIGHT>("Rig_molweight1", 20, 0x120F, list, [&](ProcArgs& a) {
            a.vector(comps, x1);
            a.var(MWL1);
        });
        q.equation("Rig_mole_dens_liq1", 20, density1);
        q.equation("Rig_mole_dens_liq2", 20, density2);
        if (props::Is(q, "No", POLYMERPROP)) {
            q.procedure<QVProc_PENTH_MOL_LIQ>("Rig_enth_mol_liq1", 20, 0x1212, list, state(out(HL1)));
            q.procedure<QVProc_PDENS_MOL_LIQ>("Rig_dens_mol_liq1", 20, 0x1213, list, state(out(RHOL1)));
            // KLW is computed from liquid 1's composition only.
            q.procedure<QVProc_PKLWVALUES>("Rig_klwvalues", 20, 0x1214, list, state(out(KLW)));
        } else {
            // The polymer variants add ZMOMC, the segment flows SFLOWC over SEGMENTS, and SMOMC
            // before the output.
            auto polymer = [&](QV_VarParam& o) {
                return state([&, o = &o](ProcArgs& a) {
                    a.var(ZMOMC);
                    a.vector(*SEGMENTS, [&](const char* s) { return SFLOWC.Find(s); });
                    a.var(SMOMC);
                    a.var(o);
                });
            };
            q.procedure<QVProc_PENTH_MOL_LIQP>(eqn(21), 20, 0x1215, list, polymer(HL1));
            q.procedure<QVProc_PDENS_MOL_LIQP>(eqn(22), 20, 0x1216, list, polymer(RHOL1));
            q.procedure<QVProc_PKLWVALUESP>(eqn(23), 20, 0x1217, list, polymer(KLW));
        }
    } else {
        // The fit takes the current properties of both liquids.
        q.procedure<QVProc_PLWE_PAR>("Loc_lwe_par", 20, 0x1218, list, state([&](ProcArgs& a) {
                                         // DSID comes last in this list and is the parameter set
                                         // that the local procedures below read.
                                         for (QV_VarParam* v : std::initializer_list<QV_VarParam*>{
                                                  &LF1, &LF2, &KLW, &HL1, &HL2, &RHOML1, &RHOML2, &RHOL1, &RHOL2, &MWL1, &DSID})
                                             a.var(v);
                                     }));
        // The integer 1 is the number of the liquid.
        q.procedure<QVProc_PENTH_MOL_LIQL>("Loc_enth_mol_liq1", 20, 0x1219, [&](ProcArgs& a) {
            a.var(T);
            a.vector(comps, x1);
            a.var(DSID);
            a.integer(1);
            a.var(HL1);
        });
        q.procedure<QVProc_PDENS_MASS_LIQL>("Loc_dens_mass_liq1", 20, 0x121A, [&](ProcArgs& a) {
            a.var(T);
            a.var(DSID);
            a.integer(1);
            a.var(RHOML1);
        });
        q.procedure<QVProc_PMOLWEIGHTL>("Loc_molewt_liq1", 20, 0x121B, [&](ProcArgs& a) {
            a.vector(comps, x1);
            a.var(DSID);
            a.var(MWL1);
        });
        q.equation("Loc_mole_dens_liq1", 20, density1);
        // Liquid 2's properties and KLW come from T and DSID alone, with no composition or liquid
        // number.
        auto td = [&](QV_VarParam& o) {
            return [&, o = &o](ProcArgs& a) {
                a.var(T);
                a.var(DSID);
                a.var(o);
            };
        };
        q.procedure<QVProc_PENTH_MOL_WATL>("Loc_enth_mol_liq2", 20, 0x121D, td(HL2));
        q.procedure<QVProc_PDENS_MASS_WATL>("Loc_dens_mass_liq2", 20, 0x121E, td(RHOML2));
        q.equation("Loc_mole_dens_liq2", 20, density2);
        q.procedure<QVProc_PKLWVALUEL>("Loc_klwvalues", 20, 0x1220, td(KLW));
    }
}

template class QV_ARRAY_I<QV_PROPS_LWE, QV_PROPS_LWE>;

KV_EXPORT_MODEL(PROPS_LWE, QV_PROPS_LWE, QV_GENERICMODEL)
