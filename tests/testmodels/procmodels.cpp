// Test models that make procedure calls: a vapour property model with its
// rigorous, local and polymer branches, a solid, a call inside a run-time
// conditional, and a model whose two registration passes disagree on
// purpose.
#include "boundary/exports.h"
#include "boundary/helpers.h"
#include "procedures/procedures.h"
#include "runtime/model.h"
#include "types/arrays.h"

using namespace kv;

namespace {

using RealArr = QV_ARRAY_S<QV_REALVARIABLE, QV_REALVARIABLE>;

// Compares the text that r reads from string parameter p with v, ignoring case, and is true only
// when CompareCI returns 0; Equations uses it to pick a branch.
bool Is(const kv::Read& r, QV_STRINGPARAMETER& p, const char* v) { return SUValue::CompareCI(r.text(p), v) == 0; }

}  // namespace

// ---------------------------------------------------------------------------
// A vapour: enthalpy, density and molecular weight from T, P and Y, by the
// branch PROPMODE and POLYMER select.
#define TESTVAP_MEMBERS(M)                                           \
    M(QV_STRINGPARAMETER, PROPMODE, "Property method", 0, ())        \
    M(QV_STRINGPARAMETER, POLYMER, "Polymer attributes", 0, ())      \
    M(QV_REALVARIABLE, T, "Temperature", 0, ())                      \
    M(QV_REALVARIABLE, P, "Pressure", 0, ())                         \
    M(RealArr, Y, "Mole fractions", 0, (ComponentSet()))             \
    M(QV_REALVARIABLE, H, "Molar enthalpy", 0, ())                   \
    M(QV_REALVARIABLE, RHO, "Molar density", 0, ())                  \
    M(QV_REALVARIABLE, MW, "Molecular weight", 0, ())                \
    M(QV_REALVARIABLE, DSID, "Local parameter set", 0, ())           \
    M(QV_STRINGSET, SEGMENTS, nullptr, 0, ())                        \
    M(QV_REALVARIABLE, ZMOMC, "Zeroth moment", 0, ())                \
    M(RealArr, SFLOWC, "Segment flows", 0, (SEGMENTS))               \
    M(QV_REALVARIABLE, SMOMC, "Second moment", 0, ())

// Equations always emits Sum_Y and the molecular weight call; in between it emits exactly one of
// three branches, chosen from PROPMODE and then POLYMER.
class QV_TESTVAP : public Model<QV_TESTVAP, QV_GENERICMODEL> {
    KV_MEMBERS(TESTVAP_MEMBERS)
public:
    static constexpr const char* kDescription = "Model TESTVAP\tV12";
    KV_CONSTRUCTOR(QV_TESTVAP)

    void AssignIndexSets(Assignments& a) { a.set(1, *SEGMENTS, kv::Option(ComponentList(), "SEGMENTS").v()); }

    // The defaults "Rigorous" and "No" make Equations take the rigorous, non-polymer branch unless
    // the user overrides them.
    void AssignBody(Assignments& a) {
        a.set(2, *PROPMODE, "Rigorous");
        a.set(3, *POLYMER, "No");
        a.set(4, *T, 100.0);
        a.set(5, *P, 1.0);
        const SUValue& comps = ComponentSet().v();
        // Each component starts at 1/N, for example 0.25 for four components, so Sum_Y holds from
        // the start; an empty set visits no names, so the division is never reached.
        kv::EachName(a, comps, [&](const char* c) { a.set(6, Y.Find(c), 1.0 / SetElementCount(comps)); });
        a.set(7, (*T).LOWER(), -253.15);
        a.set(8, (*P).LOWER(), 1e-5);
        a.set(9, *ZMOMC, 0.0);
        a.set(10, *SMOMC, 0.0);
    }

    // The second argument of each equation and procedure is its group, 4 for Sum_Y and 5 for every
    // call here; the hexadecimal argument differs on each call.
    void Equations(Eqs& q) {
        const SUValue& comps = q.value(ComponentSet());
        // Maps a component name to its Y element; every component vector in this model goes
        // through this lambda.
        auto y = [&](const char* c) { return Y.Find(c); };
        q.equation("Sum_Y", 4, sigma(q, comps, [&](const char* c) { return ref(Y.Find(c)); }) == 1);
        // Any PROPMODE other than "Rigorous", compared without case, selects the local branch, so
        // "rigorous" still counts as rigorous; the choice is made while the equations are built.
        if (!Is(q, *PROPMODE, "Rigorous")) {
            // In the local branch, this call takes T, P, Y and DSID, and DSID is then passed to
            // the enthalpy and density calls below.
            q.procedure<QVProc_PVAPOR_PAR>("Loc_vapor_par", 5, 0x4b01, &ComponentList(), [&](ProcArgs& a) {
                a.var(*T);
                a.var(*P);
                a.vector(comps, y);
                a.var(*DSID);
            });
            q.procedure<QVProc_PENTH_MOL_VAPL>(eqn(3), 5, 0x4b02, [&](ProcArgs& a) {
                a.var(*T);
                a.var(*P);
                a.vector(comps, y);
                a.var(*DSID);
                a.var(*H);
            });
            // Unlike the other calls in this branch, the density call passes no component vector
            // and no ComponentList.
            q.procedure<QVProc_PDENS_MOL_VAPL>(eqn(4), 5, 0x4b03, [&](ProcArgs& a) {
                a.var(*T);
                a.var(*P);
                a.var(*DSID);
                a.var(*RHO);
            });
        } else if (Is(q, *POLYMER, "Yes")) {
            // Builds one argument list for both polymer calls; only the last operand changes. The
            // output is copied into the closure as a pointer, so the closure does not refer to the
            // factory's parameter after the factory returns.
            auto polymer = [&](QV_VarParam& out) {
                return [&, o = &out](ProcArgs& a) {
                    a.var(*T);
                    a.var(*P);
                    a.vector(comps, y);
                    a.var(*ZMOMC);
                    // Segment flows are listed over SEGMENTS, not over the component set, so this
                    // vector's length follows the SEGMENTS index set.
                    a.vector(SEGMENTS, [&](const char* s) { return SFLOWC.Find(s); });
                    a.var(*SMOMC);
                    a.var(o);
                };
            };
            q.procedure<QVProc_PENTH_MOL_VAPP>(eqn(5), 5, 0x4b04, &ComponentList(), polymer(*H));
            q.procedure<QVProc_PDENS_MOL_VAPP>(eqn(6), 5, 0x4b05, &ComponentList(), polymer(*RHO));
        } else {
            // Same pattern as the polymer factory but without moments or segments: T, P, Y, then
            // the output.
            auto rigorous = [&](QV_VarParam& out) {
                return [&, o = &out](ProcArgs& a) {
                    a.var(*T);
                    a.var(*P);
                    a.vector(comps, y);
                    a.var(o);
                };
            };
            q.procedure<QVProc_PENTH_MOL_VAP>("Rig_enthalpy", 5, 0x4b06, &ComponentList(), rigorous(*H));
            q.procedure<QVProc_PDENS_MOL_VAP>(eqn(8), 5, 0x4b07, &ComponentList(), rigorous(*RHO));
        }
        // Emitted after the if/else, so molecular weight is computed in every branch from Y alone.
        q.procedure<QVProc_PMOLWEIGHT>("Rig_molweight", 5, 0x4b08, &ComponentList(), [&](ProcArgs& a) {
            a.vector(comps, y);
            a.var(*MW);
        });
    }
};

// ---------------------------------------------------------------------------
// A solid phase.
#define TESTSOL_MEMBERS(M)                               \
    M(QV_REALVARIABLE, T, "Temperature", 0, ())          \
    M(QV_REALVARIABLE, P, "Pressure", 0, ())             \
    M(RealArr, X, "Mole fractions", 0, (ComponentSet())) \
    M(QV_REALVARIABLE, H, "Molar enthalpy", 0, ())       \
    M(QV_REALVARIABLE, RHO, "Molar density", 0, ())      \
    M(QV_REALVARIABLE, MW, "Molecular weight", 0, ())

// Unlike TESTVAP, each of the three calls is in its own group, 1, 2 and 3, and there is no branch.
class QV_TESTSOL : public Model<QV_TESTSOL, QV_GENERICMODEL> {
    KV_MEMBERS(TESTSOL_MEMBERS)
public:
    static constexpr const char* kDescription = "Model TESTSOL\tV12";
    KV_CONSTRUCTOR(QV_TESTSOL)

    void AssignBody(Assignments& a) {
        a.set(1, *T, 25.0);
        a.set(2, *P, 1.0);
        const SUValue& comps = ComponentSet().v();
        kv::EachName(a, comps, [&](const char* c) { a.set(3, X.Find(c), 1.0 / SetElementCount(comps)); });
    }

    void Equations(Eqs& q) {
        const SUValue& comps = q.value(ComponentSet());
        // Factory shared by the enthalpy and density calls; it lists T, P, X and then the output
        // held as a pointer.
        auto solid = [&](QV_VarParam& out) {
            return [&, o = &out](ProcArgs& a) {
                a.var(*T);
                a.var(*P);
                a.vector(comps, [&](const char* c) { return X.Find(c); });
                a.var(o);
            };
        };
        q.procedure<QVProc_PENTH_MOL_SOL_PK>(eqn(1), 1, 0x4b11, &ComponentList(), solid(*H));
        q.procedure<QVProc_PDENS_MOL_SOL_PK>(eqn(2), 2, 0x4b12, &ComponentList(), solid(*RHO));
        q.procedure<QVProc_PMOLWEIGHT>(eqn(3), 3, 0x4b13, &ComponentList(), [&](ProcArgs& a) {
            a.vector(comps, [&](const char* c) { return X.Find(c); });
            a.var(*MW);
        });
    }
};

// ---------------------------------------------------------------------------
// A procedure call as one alternative of a run-time conditional, an explicit
// equation as the other; and a call with an operand that does not exist,
// which both passes skip.
#define TESTSWITCH_MEMBERS(M)                            \
    M(QV_REALVARIABLE, T, "Temperature", 0, ())          \
    M(QV_REALVARIABLE, P, "Pressure", 0, ())             \
    M(RealArr, Y, "Mole fractions", 0, (ComponentSet())) \
    M(QV_REALVARIABLE, H, "Molar enthalpy", 0, ())       \
    M(QV_REALVARIABLE, MW, "Molecular weight", 0, ())

// H is defined on either side of the run-time conditional, while molecular weight has two calls in
// group 2, one of which names operands that do not exist.
class QV_TESTSWITCH : public Model<QV_TESTSWITCH, QV_GENERICMODEL> {
    KV_MEMBERS(TESTSWITCH_MEMBERS)
public:
    static constexpr const char* kDescription = "Model TESTSWITCH\tV12";
    KV_CONSTRUCTOR(QV_TESTSWITCH)

    void AssignBody(Assignments& a) {
        a.set(1, *T, 50.0);
        a.set(2, *P, 2.0);
        const SUValue& comps = ComponentSet().v();
        kv::EachName(a, comps, [&](const char* c) { a.set(3, Y.Find(c), 1.0 / SetElementCount(comps)); });
    }

    void Equations(Eqs& q) {
        const SUValue& comps = q.value(ComponentSet());
        auto y = [&](const char* c) { return Y.Find(c); };
        // T > 0 is tested at run time, so both alternatives are built. The true side computes H by
        // the enthalpy procedure, and the false side fixes H at 0, so H always has one defining
        // relation.
        q.runtimeIf(
            "QV_If1", ref(*T) > 0,
            [&] {
                q.procedure<QVProc_PENTH_MOL_VAP>(eqn(1), 1, 0x4b21, &ComponentList(), [&](ProcArgs& a) {
                    a.var(*T);
                    a.var(*P);
                    a.vector(comps, y);
                    a.var(*H);
                });
            },
            [&] { q.equation(eqn(2), 1, ref(*H) == 0); });
        q.procedure<QVProc_PMOLWEIGHT>(eqn(3), 2, 0x4b22, &ComponentList(), [&](ProcArgs& a) {
            // Each lookup appends "_MISSING" to the component name, so it asks Y for an element it
            // does not have. The temporary string lives until the end of the full expression, so
            // c_str() stays valid for the Find call.
            a.vector(comps, [&](const char* c) { return Y.Find(std::string(c + std::string("_MISSING")).c_str()); });
            a.var(*MW);
        });
        // The working molecular weight call, with the same operands as TESTVAP's.
        q.procedure<QVProc_PMOLWEIGHT>(eqn(4), 2, 0x4b23, &ComponentList(), [&](ProcArgs& a) {
            a.vector(comps, y);
            a.var(*MW);
        });
    }
};

// ---------------------------------------------------------------------------
// Counts a procedure call in another group than it emits it.
#define BROKENPROC_MEMBERS(M)                            \
    M(RealArr, Y, "Mole fractions", 0, (ComponentSet())) \
    M(QV_REALVARIABLE, MW, "Molecular weight", 0, ())

// The group of its only call depends on the pass, so the counting pass and the emitting pass
// disagree.
class QV_BROKENPROC : public Model<QV_BROKENPROC, QV_GENERICMODEL> {
    KV_MEMBERS(BROKENPROC_MEMBERS)
public:
    static constexpr const char* kDescription = "Model BROKENPROC\tV12";
    KV_CONSTRUCTOR(QV_BROKENPROC)

    void Equations(Eqs& q) {
        const SUValue& comps = q.value(ComponentSet());
        // The group is 1 when mode() is SetUp and 2 in every other pass, so the call is counted in
        // one group and emitted in the other.
        q.procedure<QVProc_PMOLWEIGHT>(eqn(1), q.mode() == Eqs::SetUp ? 1 : 2, 0x4b31, &ComponentList(),
                                       [&](ProcArgs& a) {
                                           a.vector(comps, [&](const char* c) { return Y.Find(c); });
                                           a.var(*MW);
                                       });
    }
};

// Exports each model under its short name, all with QV_GENERICMODEL as the base.
KV_EXPORT_MODEL(TESTVAP, QV_TESTVAP, QV_GENERICMODEL)
KV_EXPORT_MODEL(TESTSOL, QV_TESTSOL, QV_GENERICMODEL)
KV_EXPORT_MODEL(TESTSWITCH, QV_TESTSWITCH, QV_GENERICMODEL)
KV_EXPORT_MODEL(BROKENPROC, QV_BROKENPROC, QV_GENERICMODEL)
