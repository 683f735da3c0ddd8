// Test models of the type library: typed members, arrays over the component
// list and over a flowsheet-wide set, global links shared by an owner and its
// sub-model, and an external link.
#include "boundary/exports.h"
#include "runtime/model.h"
#include "types/links.h"

using namespace kv;

// A sub-model that links the same globals as its owner and assigns them
// values of its own (outranked by the owner's).
#define TESTGLOBSUB_MEMBERS(M)                                 \
    M(QV_Global<QV_PROPERTYMODE>, GLOBALPROPMODE, nullptr, 0, ()) \
    M(QV_Global<QV_REALPARAMETER>, P_MAX, nullptr, 0, ())

class QV_TESTGLOBSUB : public Model<QV_TESTGLOBSUB, QV_GENERICMODEL> {
    KV_MEMBERS(TESTGLOBSUB_MEMBERS)
public:
    static constexpr const char* kDescription = "Model TESTGLOBSUB\tV12";
    KV_CONSTRUCTOR(QV_TESTGLOBSUB)
    void AssignBody(Assignments& a) {
        a.set(1, *GLOBALPROPMODE.GlobalLink(), "Local");
        a.set(2, *P_MAX.GlobalLink(), 100.0);
    }
};

#define TESTTYPES_MEMBERS(M)                                                                         \
    M(QV_TEMPERATURE, T, "Temperature", 0, ())                                                       \
    M(QV_FLOW_MOL_LIQ_REV, F, "Liquid flow", 0, ())                                                  \
    M(QV_YESNO, SWITCH, "Switch", 0, ())                                                             \
    M(QV_YESNO, CHOICE, "Choice", 0, ())                                                             \
    M(QV_TIMESCALERPARAMETER, TS, nullptr, 0, ())                                                    \
    M((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), Z, "Mole fractions", 0, (ComponentSet()))      \
    M(QV_Global<QV_PROPERTYMODE>, GLOBALPROPMODE, nullptr, 0, ())                                    \
    M(QV_Global<QV_REALPARAMETER>, P_MAX, nullptr, 0, ())                                            \
    M(QV_Global<QV_TEMPERATURE>, TAMB, nullptr, 0, ())                                               \
    M(QV_Global<QV_STRINGSET>, ATTSET, nullptr, 0, ())                                               \
    M((QV_ARRAY_SS<QV_POLATTRIBUTES, QV_POLATTRIBUTES>), ATT, nullptr, 0, (ComponentSet(), ATTSET))  \
    M(QV_External<QV_YESNO>, FEEDFLASH, nullptr, 0, ())                                              \
    M(QV_STRINGPARAMETER, FEEDTEXT, nullptr, 0, ())                                                  \
    M(QV_TESTGLOBSUB, SUB, nullptr, 0, ())

class QV_TESTTYPES : public Model<QV_TESTTYPES, QV_GENERICMODEL> {
    KV_MEMBERS(TESTTYPES_MEMBERS)
public:
    static constexpr const char* kDescription = "Model TESTTYPES\tV12";
    KV_CONSTRUCTOR(QV_TESTTYPES)
    void AssignBody(Assignments& a) {
        a.set(1, *GLOBALPROPMODE.GlobalLink(), "Rigorous");
        a.set(2, *P_MAX.GlobalLink(), 500.0);
        a.set(3, TAMB.GlobalLink()->SPEC(), kv::kSpecFixed);
        a.set(4, SWITCH, "Maybe");  // not one of the valid values: refused
        a.set(5, *FEEDTEXT, FEEDFLASH.ExternalLink()->v());
        a.set(6, F.LOWER(), -5.0);
        a.set(7, CHOICE, "Perhaps");  // refused, then replaced by the next statement
        a.set(8, CHOICE, "No");
    }
};

KV_EXPORT_MODEL(TESTTYPES, QV_TESTTYPES, QV_GENERICMODEL)
