// The solids-carrying port and the multi-stream port over it.
//
// APPORT is a MATERIALPORTRPREV with two solid substreams, each a list of
// solids numbered by an integer set: non-conventional solids (NC) on a mass
// basis and conventional inert solids (CI) on a mole basis, each with an
// optional particle-size distribution and component-attribute arrays. The
// sets those arrays run over are flowsheet-wide globals, to which the port
// assigns defaults.
#pragma once
#include "ports/material_ports.h"

// The flowsheet-wide links, in alphabetical order (their defaults are
// statements 1 to 21).
#define KV_APPORT_GLOBALS(g, x)                                                                                        \
    g(x, CAUSR1COMPS) g(x, CAUSR2COMPS) g(x, CAUSR3COMPS) g(x, CAUSR4COMPS) g(x, CAUSR5COMPS) g(x, CAUSRACOMPS)        \
    g(x, CAUSRATTS) g(x, CAUSRBCOMPS) g(x, CAUSRCCOMPS) g(x, CAUSRDCOMPS) g(x, CAUSRECOMPS) g(x, GENANALATTS)          \
    g(x, GENANALCOMPS) g(x, NINTERVALSCI) g(x, NINTERVALSNC) g(x, PROXANALATTS) g(x, PROXANALCOMPS)                    \
    g(x, SULFANALATTS) g(x, SULFANALCOMPS) g(x, ULTANALATTS) g(x, ULTANALCOMPS)

using QV_TemperatureI = QV_ARRAY_I<QV_TEMPERATURE, QV_TEMPERATURE>;
using QV_FlowMassI = QV_ARRAY_I<QV_FLOW_MASS, QV_FLOW_MASS>;
using QV_FlowMolI = QV_ARRAY_I<QV_FLOW_MOL, QV_FLOW_MOL>;
using QV_MassFractionIS = QV_ARRAY_IS<QV_MASSFRACTION, QV_MASSFRACTION>;
using QV_MoleFractionIS = QV_ARRAY_IS<QV_MOLEFRACTION, QV_MOLEFRACTION>;
using QV_MassFractionII = QV_ARRAY_II<QV_MASSFRACTION, QV_MASSFRACTION>;
using QV_VolMassI = QV_ARRAY_I<QV_VOL_MASS, QV_VOL_MASS>;
using QV_VolMolI = QV_ARRAY_I<QV_VOL_MOL, QV_VOL_MOL>;
using QV_EnthMassI = QV_ARRAY_I<QV_ENTH_MASS, QV_ENTH_MASS>;
using QV_EnthMolI = QV_ARRAY_I<QV_ENTH_MOL, QV_ENTH_MOL>;
using QV_ComponentAttributeISS = QV_ARRAY_ISS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>;

// An NC analysis over the solids, its component set and its element set.
#define KV_APPORT_ANALYSIS(M, X) M(QV_ComponentAttributeISS, X, #X, 0, (NCSOLID, X##COMPS, X##ATTS))
// A CI attribute group: all ten share one element set.
#define KV_APPORT_CAUSR(M, X) \
    M(QV_ComponentAttributeISS, CAUSR##X, "CAUSR" #X " attributes", 0, (CISOLID, CAUSR##X##COMPS, CAUSRATTS))

// The members after the links, in four runs around the two distribution
// arrays and their interval sets (declared in the other order, below).
#define KV_APPORT_SOLIDS(M)                                                                \
    M(QV_COMPONENTLISTNAME, NCSOLIDS, nullptr, 0, ())                                      \
    M(QV_COMPONENTLISTNAME, CISOLIDS, nullptr, 0, ())                                      \
    M(QV_INTEGERSET, NCSOLID, nullptr, 0, ())                                              \
    M(QV_INTEGERSET, CISOLID, nullptr, 0, ())                                              \
    M(QV_INTEGERPARAMETER, PSDCI, nullptr, 0, ())                                          \
    M(QV_INTEGERPARAMETER, PSDNC, nullptr, 0, ())                                          \
    M(QV_TemperatureI, T_NC, "Temperature", 0, (NCSOLID))                                  \
    M(QV_FlowMassI, FM_NC, "Mass flow rate", 0, (NCSOLID))                                 \
    M(QV_MassFractionIS, ZM_NC, "Mass fractions", 0, (NCSOLID, kv::SetOf(NCSOLIDS)))      \
    M(QV_VolMassI, VM_NC, "Mass specific volume", 0, (NCSOLID))                            \
    M(QV_EnthMassI, HM_NC, "Mass specific enthalpy", 0, (NCSOLID))
#define KV_APPORT_PSD_NC(M) M(QV_MassFractionII, PSD_NC, "PSD weight fractions", 0, (NCSOLID, ::kv::IndexSet{QV_PSD_NC_SET2}))
#define KV_APPORT_PSD_NC_SET(M) M(QV_INTEGERSET, QV_PSD_NC_SET2, nullptr, 0, ())
#define KV_APPORT_NC_ANALYSES_CI(M)                                                        \
    KV_APPORT_ANALYSIS(M, PROXANAL)                                                        \
    KV_APPORT_ANALYSIS(M, ULTANAL)                                                         \
    KV_APPORT_ANALYSIS(M, SULFANAL)                                                        \
    KV_APPORT_ANALYSIS(M, GENANAL)                                                         \
    M(QV_TemperatureI, T_CI, "Temperature", 0, (CISOLID))                                  \
    M(QV_FlowMolI, F_CI, "Molar flow rate", 0, (CISOLID))                                  \
    M(QV_MoleFractionIS, Z_CI, "Mole fractions", 0, (CISOLID, kv::SetOf(CISOLIDS)))       \
    M(QV_VolMolI, V_CI, "Molar volume", 0, (CISOLID))                                      \
    M(QV_EnthMolI, H_CI, "Molar enthalpy", 0, (CISOLID))
#define KV_APPORT_PSD_CI(M) M(QV_MassFractionII, PSD_CI, "PSD weight fractions", 0, (CISOLID, ::kv::IndexSet{QV_PSD_CI_SET2}))
#define KV_APPORT_PSD_CI_SET(M) M(QV_INTEGERSET, QV_PSD_CI_SET2, nullptr, 0, ())
#define KV_APPORT_CAUSRS(M)                                                                \
    KV_APPORT_CAUSR(M, 1) KV_APPORT_CAUSR(M, 2) KV_APPORT_CAUSR(M, 3) KV_APPORT_CAUSR(M, 4) \
    KV_APPORT_CAUSR(M, 5) KV_APPORT_CAUSR(M, A) KV_APPORT_CAUSR(M, B) KV_APPORT_CAUSR(M, C) \
    KV_APPORT_CAUSR(M, D) KV_APPORT_CAUSR(M, E)

#define KV_APPORT_MEMBERS(M)                                                               \
    KV_GLOBAL_MEMBERS(KV_APPORT_GLOBALS, M)                                                \
    KV_APPORT_SOLIDS(M)                                                                    \
    KV_APPORT_PSD_NC(M) KV_APPORT_PSD_NC_SET(M)                                            \
    KV_APPORT_NC_ANALYSES_CI(M)                                                            \
    KV_APPORT_PSD_CI(M) KV_APPORT_PSD_CI_SET(M)                                            \
    KV_APPORT_CAUSRS(M)
// Each interval set is declared before the distribution indexed by it.
#define KV_APPORT_DECLARATIONS(M)                                                          \
    KV_GLOBAL_MEMBERS(KV_APPORT_GLOBALS, M)                                                \
    KV_APPORT_SOLIDS(M)                                                                    \
    KV_APPORT_PSD_NC_SET(M) KV_APPORT_PSD_NC(M)                                            \
    KV_APPORT_NC_ANALYSES_CI(M)                                                            \
    KV_APPORT_PSD_CI_SET(M) KV_APPORT_PSD_CI(M)                                            \
    KV_APPORT_CAUSRS(M)

class QV_APPORT : public kv::Model<QV_APPORT, QV_MATERIALPORTRPREV> {
    KV_MEMBERS_DECLARED(KV_APPORT_MEMBERS, KV_APPORT_DECLARATIONS)
    KV_GLOBALS(KV_APPORT_GLOBALS)
    static constexpr const char* kDescription = "Port APPORT\tV12";
    KV_CONSTRUCTOR(QV_APPORT)
    void AssignIndexSets(kv::Assignments& a);
    void AssignBody(kv::Assignments& a);
    // Its sizes, and each distribution's switch times the intervals.
    bool SizesInRange(const kv::Read& r);
};

// ---------------------------------------------------------------------------
// Any number of streams of port type P under one port name: CONNECTION has
// one P for each name in the base's set of connection names, and the
// platform adds connections by name.
template <class P>
class QV_MULTIPORT : public QV_MULTIPORT_BaseType {
public:
    QV_ARRAY_S<P, P> CONNECTION;

    // No declare flag: the array is always declared and dimensioned.
    QV_MULTIPORT() {
        kv::declare(CONNECTION, this, "CONNECTION", "Active Multiport connections", 0);
        CONNECTION.AsBase()->SetDim(ConnectionSet());
    }
    ~QV_MULTIPORT() override = default;

    QV_PtrVectorObject* DestroyAndFree(unsigned flags) override {
        this->~QV_MULTIPORT();
        if (flags & 1u) ::operator delete(static_cast<void*>(this));
        return this;
    }

    const char* DumpStructure() override { return QV_PortType::DumpStructure(); }

    // Port 0 is the multi-stream port itself, port k + 1 the k-th connection.
    int PortCount(bool) override { return CONNECTION.PortCount(false) + 1; }
    QV_Containable* GetPort(int& k, bool) override {
        if (--k < 0) return this;
        return CONNECTION.GetPort(k, false);
    }

    // A new connection takes the multi-stream port's direction and export
    // setting; its name joins the set, and the platform makes its port.
    QV_PortType* CreateConnectionPort(const char* name, unsigned tag) override {
        CONNECTION.SetDirection(Direction());
        if (IsToBeExported())
            CONNECTION.HostPortType(QV_PortType::HostPortType());
        else
            CONNECTION.UnsetIsToBeExported();
        QV_StrSetValue names(ConnectionSet().v());
        names += name;
        QV_Value value(names, tag);
        static_cast<QV_VarParamProp&>(ConnectionSet()).Assign(&value);
        return CONNECTION.Find(name);
    }

    QV_Type* FindConnectionPort(const char* name) override { return CONNECTION.Find(name); }
};

// The multi-stream port type that models declare.
class QV_QV_MOAPPORT : public QV_MULTIPORT<QV_APPORT> {
public:
    QV_PtrVectorObject* DestroyAndFree(unsigned flags) override {
        this->~QV_QV_MOAPPORT();
        if (flags & 1u) ::operator delete(static_cast<void*>(this));
        return this;
    }
};

extern template class QV_MULTIPORT<QV_APPORT>;
