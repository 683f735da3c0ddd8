/*
 * Vapour-phase properties. AssignBody hands Y to the shared single-phase helper. Equations chooses
 * one of three sets of enthalpy and density calls, by property mode and then by polymer option:
 * local calls tied by DSID, polymer-aware rigorous calls, or plain rigorous calls. It then always
 * adds molecular weight. Both tests read through q, so the two passes take the same branch.
 */
#include "properties/props_vapor.h"

#include "boundary/exports.h"
#include "boundary/helpers.h"
#include "procedures/procedures.h"
#include "properties/common.h"

using namespace kv;

void QV_PROPS_VAPOR::AssignBody(Assignments& a) {
    props::AssignSinglePhase(a, *this, Y);
}

void QV_PROPS_VAPOR::Equations(Eqs& q) {
    const SUValue& comps = q.value(ComponentSet());
    QV_COMPONENTLISTNAME* list = &ComponentList();
    auto y = [&](const char* c) { return Y.Find(c); };
    // T, P and Y, then what the call adds.
    auto state = [&](auto more) {
        // `more` is copied into the writer, because the writer outlives this call to state.
        return [&, more](ProcArgs& a) {
            a.var(T);
            a.var(P);
            a.vector(comps, y);
            more(a);
        };
    };
    // Any mode other than Rigorous takes the local calls, all under group offset 4.
    if (!props::Is(q, "Rigorous", PROPMODE)) {
        // Here DSID comes after T, P and Y. The next two calls pass it before their outputs.
        q.procedure<QVProc_PVAPOR_PAR>("Loc_vapor_par", 4, 0x0401, list, state([&](ProcArgs& a) { a.var(DSID); }));
        // This call and the next take no component list.
        q.procedure<QVProc_PENTH_MOL_VAPL>("Loc_enth_mol_vap", 4, 0x0402, state([&](ProcArgs& a) {
                                               a.var(DSID);
                                               a.var(H);
                                           }));
        // Density gets no composition: only T, P and DSID before RHO.
        q.procedure<QVProc_PDENS_MOL_VAPL>("Loc_dens_mol_vap", 4, 0x0403, [&](ProcArgs& a) {
            a.var(T);
            a.var(P);
            a.var(DSID);
            a.var(RHO);
        });
    } else if (!props::Is(q, "No", POLYMERPROP)) {
        auto polymer = [&](QV_VarParam& out) {
            return state([&, o = &out](ProcArgs& a) {
                props::PolymerArgs(a, *this);
                a.var(o);
            });
        };
        // These calls are labelled by ordinal through eqn, which gives QV_Eqn3 and QV_Eqn4.
        q.procedure<QVProc_PENTH_MOL_VAPP>(eqn(3), 4, 0x0404, list, polymer(H));
        q.procedure<QVProc_PDENS_MOL_VAPP>(eqn(4), 4, 0x0405, list, polymer(RHO));
    } else {
        q.procedure<QVProc_PENTH_MOL_VAP>("Rig_enth_mol_vap", 4, 0x0406, list,
                                          state([&](ProcArgs& a) { a.var(H); }));
        q.procedure<QVProc_PDENS_MOL_VAP>("Rig_dens_mol_vap", 4, 0x0407, list,
                                          state([&](ProcArgs& a) { a.var(RHO); }));
    }
    // Molecular weight uses group offset 5 in every branch.
    q.procedure<QVProc_PMOLWEIGHT>("Rig_molweight", 5, 0x0408, list, [&](ProcArgs& a) {
        a.vector(comps, y);
        a.var(MW);
    });
}

template class QV_ARRAY_I<QV_PROPS_VAPOR, QV_PROPS_VAPOR>;

KV_EXPORT_MODEL(PROPS_VAPOR, QV_PROPS_VAPOR, QV_GENERICMODEL)
