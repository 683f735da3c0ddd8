#include "properties/props_liquid.h"

#include "boundary/exports.h"
#include "procedures/procedures.h"
#include "properties/common.h"

using namespace kv;

void QV_PROPS_LIQUID::AssignBody(Assignments& a) {
    props::AssignSinglePhase(a, *this, X);
}

// Rigorous mode: the procedures give H, RHO and MW and the mass density
// follows; any other mode: the fitted set DSID gives H, RHOM and MW and the
// molar density follows. Everything lies in group offset 6.
void QV_PROPS_LIQUID::Equations(Eqs& q) {
    const SUValue& comps = q.value(ComponentSet());
    QV_COMPONENTLISTNAME* list = &ComponentList();
    auto x = [&](const char* c) { return X.Find(c); };
    const Rel density = ref(RHOM) / ref(MW) == ref(RHO);
    // T, P and X, then what the call adds.
    auto state = [&](auto more) {
        return [&, more](ProcArgs& a) {
            a.var(T);
            a.var(P);
            a.vector(comps, x);
            more(a);
        };
    };
    if (props::Is(q, "Rigorous", PROPMODE)) {
        if (props::Is(q, "No", POLYMERPROP)) {
            q.procedure<QVProc_PENTH_MOL_LIQ>("Rig_enth_mol_liq", 6, 0x0601, list,
                                              state([&](ProcArgs& a) { a.var(H); }));
            q.procedure<QVProc_PDENS_MOL_LIQ>("Rig_dens_mol_liq", 6, 0x0602, list,
                                              state([&](ProcArgs& a) { a.var(RHO); }));
        } else {
            auto polymer = [&](QV_VarParam& out) {
                return state([&, o = &out](ProcArgs& a) {
                    props::PolymerArgs(a, *this);
                    a.var(o);
                });
            };
            q.procedure<QVProc_PENTH_MOL_LIQP>(eqn(3), 6, 0x0603, list, polymer(H));
            q.procedure<QVProc_PDENS_MOL_LIQP>(eqn(4), 6, 0x0604, list, polymer(RHO));
        }
        q.procedure<QVProc_PMOLWEIGHT>("Rig_molweight", 6, 0x0605, list, [&](ProcArgs& a) {
            a.vector(comps, x);
            a.var(MW);
        });
        q.equation("Rig_dens_mass_liq", 6, density);
    } else {
        q.procedure<QVProc_PLIQUID_PAR>("Loc_Params", 6, 0x0607, list, state([&](ProcArgs& a) { a.var(DSID); }));
        // The integer 1 is the number of the liquid.
        q.procedure<QVProc_PENTH_MOL_LIQL>("Loc_enth_mol_liq", 6, 0x0608, [&](ProcArgs& a) {
            a.var(T);
            a.vector(comps, x);
            a.var(DSID);
            a.integer(1);
            a.var(H);
        });
        q.procedure<QVProc_PDENS_MASS_LIQL>("Loc_dens_mass_liq", 6, 0x0609, [&](ProcArgs& a) {
            a.var(T);
            a.var(DSID);
            a.integer(1);
            a.var(RHOM);
        });
        q.procedure<QVProc_PMOLWEIGHTL>("Loc_molweight", 6, 0x060A, [&](ProcArgs& a) {
            a.vector(comps, x);
            a.var(DSID);
            a.var(MW);
        });
        q.equation("Loc_dens_mol_liq", 6, density);
    }
}

template class QV_ARRAY_I<QV_PROPS_LIQUID, QV_PROPS_LIQUID>;

KV_EXPORT_MODEL(PROPS_LIQUID, QV_PROPS_LIQUID, QV_GENERICMODEL)
