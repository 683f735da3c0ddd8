/*
 * Solid-phase properties. AssignBody sets the mode, the bounds and an even starting composition.
 * Equations registers three rigorous procedure calls for molar enthalpy, molar density and
 * molecular weight, each with its own group offset (1 to 3) and statement constant. Equations has
 * no branches, so SetUpEquations and JacPattern see the same three calls whatever the property
 * mode.
 */
#include "properties/props_solid.h"

#include "boundary/exports.h"
#include "procedures/procedures.h"
#include "properties/common.h"

using namespace kv;

void QV_PROPS_SOLID::AssignBody(Assignments& a) {
    // The mode and the bounds, then the mole fractions.
    const Block body = Block::After(kGlobalStatements, 6);
    // The mode and bounds helper starts at the block's first statement, so the block's other
    // places stay free for this class.
    props::AssignModeAndBounds(a, *this, body.first);
    // Each component starts at 1/n; with four components every X element gets 0.25. A component
    // that X.Find does not find is skipped and counted by Assignments.
    props::EachComponent(a, ComponentSet().v(), [&](const char* c, int n) { a.set(body[5], X.Find(c), 1.0 / n); });
}

// Three rigorous calls, whatever the property mode.
void QV_PROPS_SOLID::Equations(Eqs& q) {
    // The component set is read through q, so each pass reads it with its own accessors.
    const SUValue& comps = q.value(ComponentSet());
    // The procedures keep a pointer to this member itself, so it must be the model's own list and
    // not a copy.
    QV_COMPONENTLISTNAME* list = &ComponentList();
    // A component with no X element yields null, which makes ProcArgs mark the whole call as
    // skipped in both passes.
    auto x = [&](const char* c) { return X.Find(c); };
    auto state = [&](QV_VarParam& out) {
        // The output is held as a pointer, so the writer does not keep a reference to state's
        // parameter. The order (T, P, composition, then output) follows the routine's rule of
        // inputs first.
        return [&, o = &out](ProcArgs& a) {
            a.var(T);
            a.var(P);
            a.vector(comps, x);
            a.var(o);
        };
    };
    q.procedure<QVProc_PENTH_MOL_SOL_PK>("Rig_enth_mol_sol", 1, 0x0101, list, state(H));
    q.procedure<QVProc_PDENS_MOL_SOL_PK>("Rig_dens_mol_sol", 2, 0x0102, list, state(RHO));
    // Molecular weight depends on composition alone, so T and P are not passed.
    q.procedure<QVProc_PMOLWEIGHT>("Rig_molweight", 3, 0x0103, list, [&](ProcArgs& a) {
        a.vector(comps, x);
        a.var(MW);
    });
}

// The array type is instantiated explicitly for this model.
template class QV_ARRAY_I<QV_PROPS_SOLID, QV_PROPS_SOLID>;

KV_EXPORT_MODEL(PROPS_SOLID, QV_PROPS_SOLID, QV_GENERICMODEL)
