// The electrolyte chemistry of a flowsheet: a structure holding the reaction
// data (reactions, reactants, products, stoichiometry, component and
// reaction types, status, tolerances) and the species sets derived from it,
// and the reference through which models reach a chemistry by name.
#pragma once
#include "duviza/structure.h"
#include "runtime/model.h"
#include "types/links.h"

// clang-format off
#define CHEMISTRY_MEMBERS(M)                                                                                    \
    M(QV_INTEGERSET, NRXN, "Total number of reactions", 0, ())                                                 \
    M(QV_INTEGERSET, NSRXN, "Number of salt reactions", 0, ())                                                 \
    M(QV_COMPONENTS, METHOD, "Log-transformed formulation option", 0, ())                                      \
    M(QV_STATUSTYPE_CHEMISTRY, STATUS, "Reaction Status", 0, ())                                               \
    M((QV_ARRAY_S<QV_CTYPETYPE, QV_CTYPETYPE>), CTYPE, "Component types", 0, (ComponentSet()))                 \
    M((QV_ARRAY_S<QV_INTEGERPARAMETER, QV_INTEGERPARAMETER>), CSALT,                                            \
      "Index of corresponding salt reaction number by component", 0, (ComponentSet()))                          \
    M((QV_ARRAY_I<QV_STATUSTYPE, QV_STATUSTYPE>), RXN_STATUS, "Reaction status", 0, (NRXN))                    \
    M((QV_ARRAY_I<QV_RXN_TYPETYPE, QV_RXN_TYPETYPE>), RXN_TYPE, "Reaction type", 0, (NRXN))                    \
    M((QV_ARRAY_I<QV_RXN_FORMTYPE, QV_RXN_FORMTYPE>), RXN_FORM, "Reaction form", 0, (NRXN))                    \
    M((QV_ARRAY_IS<QV_REALPARAMETER, QV_REALPARAMETER>), STOIC, "Reaction stoichiomerty", 0,                   \
      (NRXN, ComponentSet()))                                                                                   \
    M((QV_ARRAY_I<QV_STRINGSET, QV_STRINGSET>), REAC, "List of reactants", 0, (NRXN))                          \
    M((QV_ARRAY_I<QV_STRINGSET, QV_STRINGSET>), PROD, "List of products", 0, (NRXN))                           \
    M(QV_REALPARAMETER, ESCALE, "Equation Scale Factor", 0, ())                                                \
    M(QV_REALPARAMETER, XTOL, "Composition smoothing tolerance", 0, ())                                        \
    M(QV_REALPARAMETER, XTOL2, "Composition smoothing tolerance squared", 0, ())                               \
    M(QV_REALPARAMETER, STOL, "Salt smoothing tolerance", 0, ())                                               \
    M(QV_REALPARAMETER, ALOG, "Log of composition smoothing tolerance", 0, ())                                 \
    M(QV_REALPARAMETER, DLOG, "Inverse of Composition smoothing tolerance", 0, ())                             \
    M((QV_ARRAY_IS<QV_STRINGPARAMETER, QV_STRINGPARAMETER>), R1ARRAY, nullptr, 0, (NRXN, ComponentSet()))      \
    M((QV_ARRAY_IS<QV_STRINGPARAMETER, QV_STRINGPARAMETER>), R2ARRAY, nullptr, 0, (NRXN, ComponentSet()))      \
    M((QV_ARRAY_IS<QV_STRINGPARAMETER, QV_STRINGPARAMETER>), P1ARRAY, nullptr, 0, (NRXN, ComponentSet()))      \
    M((QV_ARRAY_IS<QV_STRINGPARAMETER, QV_STRINGPARAMETER>), P2ARRAY, nullptr, 0, (NRXN, ComponentSet()))      \
    M((QV_ARRAY_I<QV_STRINGSET, QV_STRINGSET>), R1, nullptr, 0, (NRXN))                                        \
    M((QV_ARRAY_I<QV_STRINGSET, QV_STRINGSET>), R2, nullptr, 0, (NRXN))                                        \
    M((QV_ARRAY_I<QV_STRINGSET, QV_STRINGSET>), P1, nullptr, 0, (NRXN))                                        \
    M((QV_ARRAY_I<QV_STRINGSET, QV_STRINGSET>), P2, nullptr, 0, (NRXN))                                        \
    M((QV_ARRAY_IS<QV_INTEGERPARAMETER, QV_INTEGERPARAMETER>), GENARRAY, nullptr, 0, (NRXN, ComponentSet()))   \
    M((QV_ARRAY_S<QV_INTEGERSET, QV_INTEGERSET>), RXNSET, nullptr, 0, (ComponentSet()))
// clang-format on

class QV_CHEMISTRY : public kv::Model<QV_CHEMISTRY, QV_GENERICSTRUCTURE> {
    KV_MEMBERS(CHEMISTRY_MEMBERS)
public:
    static constexpr const char* kDescription = "Structure CHEMISTRY\tV12";
    KV_CONSTRUCTOR(QV_CHEMISTRY)

    void AssignBody(kv::Assignments& a);

private:
    // Statements 15 to 26 for one side of reaction i: the species of
    // `species` whose coefficient has magnitude 1 or 2 go to the working
    // tables `one` and `two` (statements first..first+3), then the sets
    // `set1` and `set2` (statements first+4, first+5) take their values.
    void DeriveSide(kv::Assignments& a, int i, int first, const SUValue& species,
                    QV_ARRAY_IS<QV_STRINGPARAMETER, QV_STRINGPARAMETER>& one,
                    QV_ARRAY_IS<QV_STRINGPARAMETER, QV_STRINGPARAMETER>& two,
                    QV_ARRAY_I<QV_STRINGSET, QV_STRINGSET>& set1, QV_ARRAY_I<QV_STRINGSET, QV_STRINGSET>& set2);
};

// A reference to a structure of type S by name: a string parameter whose
// value names the structure. The owning model declares it like any member.
template <class S>
class QV_GLOBALSTRUCTUREREFNAME : public QV_GlobalStructureRefBase {
public:
    QV_GLOBALSTRUCTUREREFNAME() : QV_GlobalStructureRefBase(nullptr) {}
    ~QV_GLOBALSTRUCTUREREFNAME() override = default;
    QV_PtrVectorObject* DestroyAndFree(unsigned flags) override {
        this->~QV_GLOBALSTRUCTUREREFNAME();
        if (flags & 1u) ::operator delete(static_cast<void*>(this));
        return this;
    }
    QV_ModelType* Dereference() { return QV_GlobalStructureRefBase::Dereference(); }
    // The designated structure as S (the platform hands out only structures
    // that IsStructureOfType accepted), or null.
    S* Structure() { return static_cast<S*>(Dereference()); }
    QV_ModelType* CreateStructure() override { return ::kv::allocate<S>(true, nullptr); }
    bool IsStructureOfType(QV_ModelType* s) override { return s && s->ContainerDerivesFrom(S::kDescription); }
};

namespace chem {
// An empty integer set: what arrays over a chemistry's reaction sets are
// sized over when no chemistry can be reached.
QV_Set& NoReactions();
// The text of a string parameter that may be missing ("" then), read
// through the operation's reader.
inline const char* Text(const kv::Read& r, QV_STRINGPARAMETER* p) { return p ? r.text(*p) : ""; }
}  // namespace chem
