// The two-stream heat exchanger, the library's main model: 155 links to
// flowsheet-wide parameters, its own options, variables and sets, eight
// stream ports, the hot and cold side models and four arrays of holdup
// volumes (one element each when the holdup's mode is dynamic), and the
// library's script table.
#pragma once
#include "exchanger/main/equations.h"
#include "exchanger/side/korvelside.h"
#include "exchanger/volume/korveldynvol.h"
#include "ports/apport.h"
#include "runtime/model.h"
#include "types/globals.h"

#include <initializer_list>

namespace korvel {
// The holdups' share of a half's attribute sets, and the numbering of a
// side's solid substream (exchanger/main/korvel.cpp).
struct HoldupSets;
// Named here only by const reference, as a parameter of SubstreamVariants, so a declaration
// without a definition is enough for this header; HoldupSets is used the same way by
// AssignHoldupSets.
struct Substream;
}  // namespace korvel

// clang-format off
// The links to the flowsheet-wide parameters: every one of the globals
// table, in its order (their defaults are the first statements: 1 to 157
// for the table's 155 rows, two of which give a specification too).
#define KORVEL_LINKS(M) KV_GLOBAL_MEMBERS(KV_FLOWSHEET_GLOBALS, M)

// The holdup volumes: each array over an internal index set of its own that
// holds 1 or nothing. Built array first, declared index set first.
#define KORVEL_HOLDUPS(S, M) S(M, HOTINVOL) S(M, COLDINVOL) S(M, HOTOUTVOL) S(M, COLDOUTVOL)
// Expands to one member entry for holdup NAME. The array type sits in parentheses so that its
// comma stays inside one macro argument. The entry has no description, 0, and an index set whose
// one member is QV_<NAME>_SET1. For HOTINVOL that is the array HOTINVOL over
// ::kv::IndexSet{QV_HOTINVOL_SET1}.
#define KORVEL_HOLDUP_ARRAY(M, NAME) \
    M((QV_ARRAY_I<QV_KORVELDYNVOL, QV_KORVELDYNVOL>), NAME, nullptr, 0, (::kv::IndexSet{QV_##NAME##_SET1}))
// The holdup's index set as a member of its own, its name token-pasted from the holdup's, so
// HOTINVOL gets QV_HOTINVOL_SET1; unlike the array, it takes an empty index argument.
#define KORVEL_HOLDUP_SET(M, NAME) M(QV_INTEGERSET, QV_##NAME##_SET1, nullptr, 0, ())
// Array, then set. KORVEL_HOLDUPS(KORVEL_HOLDUP_BUILT, M) thus yields eight entries: HOTINVOL,
// QV_HOTINVOL_SET1, COLDINVOL, QV_COLDINVOL_SET1, then the same pair for HOTOUTVOL and for
// COLDOUTVOL.
#define KORVEL_HOLDUP_BUILT(M, NAME) KORVEL_HOLDUP_ARRAY(M, NAME) KORVEL_HOLDUP_SET(M, NAME)
// The same pair with the set placed ahead of the array that names it in its index argument;
// KORVEL_DECLARED uses this one and KORVEL_MEMBERS the other. A new holdup goes into
// KORVEL_HOLDUPS only, so both orders keep the same members.
#define KORVEL_HOLDUP_DECLARED(M, NAME) KORVEL_HOLDUP_SET(M, NAME) KORVEL_HOLDUP_ARRAY(M, NAME)

// Each entry reads M(type, member, description or nullptr, a number, index-set arguments in
// parentheses); only the port entries carry a nonzero number. HOTOUTVALIDPHASE and
// COLDOUTVALIDPHASE are indexed by the connection sets of OUTS_H and OUTS_C, and they come after
// those two ports in both member orders. The hot and cold side models close the list.
#define KORVEL_OPTIONS_PORTS_SIDES(M)                                                                                  \
    M(QV_HXTYPE_KORVEL, CALCTYPE, "Calculation type for heat exchanger", 0, ())                                        \
    M(QV_VALIDFWPHASETYPE, COLDVALIDPHASES, "Cold side valid phases", 0, ())                                           \
    M(QV_YESNO, ENVHTTRANS, "Model heat transfer to environment", 0, ())                                               \
    M(QV_YESNO, EQHEATCAP, "Model equipment heat capacity", 0, ())                                                     \
    M(QV_FLOWTYPE_KORVEL, HTCBASIS, "Flow basis for HTC powerlaw", 0, ())                                              \
    M(QV_FLOWTYPE_KORVEL, HTCBASIS_HOT, "Flow basis for hot HTC powerlaw", 0, ())                                      \
    M(QV_FLOWTYPE_KORVEL, HTCBASIS_COLD, "Flow basis for cold HTC powerlaw", 0, ())                                    \
    M(QV_HTCTYPE_KORVEL, HTCOPT, "Calculation method for overall heat transfer coeff.", 0, ())                         \
    M(QV_VALIDFWPHASETYPE, HOTVALIDPHASES, "Hot side valid phases", 0, ())                                             \
    M(QV_LMTDFLOWDIRTYPE, LMTDFLOWDIR, "Flow direction for LMTD calculation", 0, ())                                   \
    M(QV_COMPONENTS, LMTDMETHOD, "Alternative methods if LMTD fails", 0, ())                                           \
    M(QV_STRINGPARAMETER, COCURRENT, nullptr, 0, ())                                                                   \
    M(QV_STRINGPARAMETER, COUNTERCURRENT, nullptr, 0, ())                                                              \
    M(QV_STRINGPARAMETER, LMTDFLOWDIRX, nullptr, 0, ())                                                                \
    M(QV_MODEVAL, MODE, "Instantaneous or dynamic model", 0, ())                                                       \
    M(QV_MODEVAL, HOTINMODE, "Instantaneous or dynamic model", 0, ())                                                  \
    M(QV_MODEVAL, HOTOUTMODE, "Instantaneous or dynamic model", 0, ())                                                 \
    M(QV_MODEVAL, COLDINMODE, "Instantaneous or dynamic model", 0, ())                                                 \
    M(QV_MODEVAL, COLDOUTMODE, "Instantaneous or dynamic model", 0, ())                                                \
    M(QV_LOGICALPARAMETER, PDRIVEN, "The model is pressure driven", 0, ())                                             \
    M(QV_PRESOPTTYPE, PRESOPTCOLD, "Cold side pressure drop option", 0, ())                                            \
    M(QV_PRESOPTTYPE, PRESOPTHOT, "Hot side pressure drop option", 0, ())                                              \
    M(QV_YESNO, FEEDFLASH, "Forces a feed flash", 0, ())                                                               \
    M(QV_COMPONENTLISTNAME, HOTSIDECOMPLIST, nullptr, 0, ())                                                           \
    M(QV_COMPONENTLISTNAME, COLDSIDECOMPLIST, nullptr, 0, ())                                                          \
    M(QV_AREA, A_EXCH, "Exchanger area", 0, ())                                                                        \
    M(QV_REALVARIABLE, FT, "LMTD correction factor", 0, ())                                                            \
    M(QV_TEMP_DIFF, LMTD, "Log mean temperature difference", 0, ())                                                    \
    M(QV_TEMP_DIFF, LMTD_CORR, "LMTD (Corrected)", 0, ())                                                              \
    M(QV_PRESS_DIFF, PDROPR_COLD, "Specified cold side pressure drop", 0, ())                                          \
    M(QV_PRESS_DIFF, PDROPR_HOT, "Specified hot side pressure drop", 0, ())                                            \
    M(QV_PRESS_DIFF, PDROP_COLD, "Cold side pressure drop", 0, ())                                                     \
    M(QV_PRESS_DIFF, PDROP_HOT, "Hot side pressure drop", 0, ())                                                       \
    M(QV_ENTHFLOW, Q, "Duty", 0, ())                                                                                   \
    M(QV_HEAT_TRANS_COEFF, U, "Overall heat transfer coefficient", 0, ())                                              \
    M(QV_PRESSURE, P_IN_COLD, "Cold side inlet port pressure", 0, ())                                                  \
    M(QV_PRESSURE, P_IN_HOT, "Hot side inlet port pressure", 0, ())                                                    \
    M(QV_PRESSURE, P_OUT_COLD, "Cold side outlet port pressure", 0, ())                                                \
    M(QV_PRESSURE, P_OUT_HOT, "Hot side outlet port pressure", 0, ())                                                  \
    M(QV_TEMPERATURE, T_IN_COLD, "Cold side inlet port temperature", 0, ())                                            \
    M(QV_TEMPERATURE, T_IN_HOT, "Hot side inlet port temperature", 0, ())                                              \
    M(QV_TEMPERATURE, T_OUT_COLD, "Cold side outlet port temperature", 0, ())                                          \
    M(QV_TEMPERATURE, T_OUT_HOT, "Hot side outlet port temperature", 0, ())                                            \
    M(QV_VOLUME_HX_KORVEL, VOLINCOLD, "Cold side outlet Volume", 0, ())                                                \
    M(QV_VOLUME_HX_KORVEL, VOLINHOT, "Hot side inlet Volume", 0, ())                                                   \
    M(QV_VOLUME_HX_KORVEL, VOLOUTCOLD, "Cold side outlet Volume", 0, ())                                               \
    M(QV_VOLUME_HX_KORVEL, VOLOUTHOT, "Hot side outlet Volume", 0, ())                                                 \
    M(QV_CP_MASS, EQUIPCP, "Specific heat capacity of exchanger material", 0, ())                                      \
    M(QV_MASS, MASSINCOLD, "Cold side inlet mass", 0, ())                                                              \
    M(QV_MASS, MASSINHOT, "Hot side inlet mass", 0, ())                                                                \
    M(QV_MASS, MASSOUTHOT, "Hot side outlet mass", 0, ())                                                              \
    M(QV_MASS, MASSOUTCOLD, "Hot side outlet mass", 0, ())                                                             \
    M(QV_AREA, AENVINCOLD, "Area for env. ht. (cold side inlet)", 0, ())                                               \
    M(QV_AREA, AENVINHOT, "Area for env. ht. (hot side inlet)", 0, ())                                                 \
    M(QV_AREA, AENVOUTCOLD, "Area for env. ht. (cold side outlet)", 0, ())                                             \
    M(QV_AREA, AENVOUTHOT, "Area for env. ht. (hot side outlet)", 0, ())                                               \
    M(QV_ENTHFLOW, QENV, "Rate of env. ht.", 0, ())                                                                    \
    M(QV_ENTHFLOW, QENVINCOLD, "Rate of env. ht. (cold side inlet)", 0, ())                                            \
    M(QV_ENTHFLOW, QENVINHOT, "Rate of env. ht. (hot side inlet)", 0, ())                                              \
    M(QV_ENTHFLOW, QENVOUTCOLD, "Rate of env. ht. (cold side outlet)", 0, ())                                          \
    M(QV_ENTHFLOW, QENVOUTHOT, "Rate of env. ht. (hot side outlet)", 0, ())                                            \
    M(QV_HEAT_TRANS_COEFF, UENVINCOLD, "Heat trans. coeff. for env. ht. (cold side inlet)", 0, ())                     \
    M(QV_HEAT_TRANS_COEFF, UENVINHOT, "Heat trans. coeff. for env. ht. (hot side inlet)", 0, ())                       \
    M(QV_HEAT_TRANS_COEFF, UENVOUTCOLD, "Heat trans. coeff. for env. ht. (cold side outlet)", 0, ())                   \
    M(QV_HEAT_TRANS_COEFF, UENVOUTHOT, "Heat trans. coeff. for env. ht. (hot side outlet)", 0, ())                     \
    M(QV_LENGTH, D_I, "Tube inner diameter", 0, ())                                                                    \
    M(QV_LENGTH, D_O, "Tube outer diameter", 0, ())                                                                    \
    M(QV_FLOW_MASS, FM_REF, "Reference mass flow", 0, ())                                                              \
    M(QV_FLOW_MASS, FM_COLD_REF, "Reference cold mass flow", 0, ())                                                    \
    M(QV_FLOW_MASS, FM_HOT_REF, "Reference hot mass flow", 0, ())                                                      \
    M(QV_FLOW_MOL, F_REF, "Reference molar flow", 0, ())                                                               \
    M(QV_FLOW_MOL, F_COLD_REF, "Reference cold molar flow", 0, ())                                                     \
    M(QV_FLOW_MOL, F_HOT_REF, "Reference hot molar flow", 0, ())                                                       \
    M(QV_HEAT_TRANS_COEFF, HTC_COLD, "Cold heat transfer coefficient", 0, ())                                          \
    M(QV_HEAT_TRANS_COEFF, HTC_COLD_REF, "Reference cold heat transfer coefficient", 0, ())                            \
    M(QV_HEAT_TRANS_COEFF, HTC_HOT, "Hot heat transfer coefficient", 0, ())                                            \
    M(QV_HEAT_TRANS_COEFF, HTC_HOT_REF, "Reference hot heat transfer coefficient", 0, ())                              \
    M(QV_CONDUCTIVITY, KW, "Tube thermal conductivity", 0, ())                                                         \
    M(QV_CONSTANT, UEXP, "HTC power-law exponent", 0, ())                                                              \
    M(QV_CONSTANT, UEXP_COLD, "Cold HTC power-law exponent", 0, ())                                                    \
    M(QV_CONSTANT, UEXP_HOT, "Hot HTC power-law exponent", 0, ())                                                      \
    M(QV_HEAT_TRANS_COEFF, U_REF, "Reference overall heat transfer coefficient", 0, ())                                \
    M(QV_APPORT, IN_H, "Hot (Required)", 4, ())                                                                        \
    M(QV_APPORT, OUT_H, "Hot (obsolete in V8)", 8, ())                                                                 \
    M(QV_MATERIALPORTREV, OUT_HWD, "Hot Water Decant For Free Water Only (obsolete in V8)", 8, ())                     \
    M(QV_APPORT, IN_C, "Cold (Required)", 4, ())                                                                       \
    M(QV_APPORT, OUT_C, "Cold (obsolete in V8)", 8, ())                                                                \
    M(QV_MATERIALPORTREV, OUT_CWD, "Cold Water Decant For Free Water Only (obsolete in V8)", 8, ())                    \
    M(QV_QV_MOAPPORT, OUTS_H, "Hot (Required; one or more)", 8, ())                                                    \
    M(QV_QV_MOAPPORT, OUTS_C, "Cold (Required; one or more)", 8, ())                                                   \
    M(QV_INTEGERPARAMETER, NOUTSH, nullptr, 0, ())                                                                     \
    M(QV_INTEGERPARAMETER, NOUTSC, nullptr, 0, ())                                                                     \
    M((QV_ARRAY_S<QV_PHASES, QV_PHASES>), HOTOUTVALIDPHASE,                                                            \
      "Phase of Hot outlet stream", 0, (OUTS_H.ConnectionSet()))                                                     \
    M((QV_ARRAY_S<QV_PHASES, QV_PHASES>), COLDOUTVALIDPHASE,                                                           \
      "Phase of Hot outlet stream", 0, (OUTS_C.ConnectionSet()))                                                     \
    M(QV_YESNO, SOLIDSPRESENT, "NC or CI solids present?", 0, ())                                                      \
    M(QV_INTEGERSET, NCSOLID, nullptr, 0, ())                                                                          \
    M(QV_INTEGERSET, CISOLID, nullptr, 0, ())                                                                          \
    M(QV_YESNO, NC_IN_FEED_HOT, "Yes if feed stream contains any NC solid", 0, ())                                     \
    M(QV_YESNO, CI_IN_FEED_HOT, "Yes if feed stream contains any CI solid", 0, ())                                     \
    M(QV_YESNO, NC_IN_FEED_COLD, "Yes if feed stream contains any NC solid", 0, ())                                    \
    M(QV_YESNO, CI_IN_FEED_COLD, "Yes if feed stream contains any CI solid", 0, ())                                    \
    M(QV_KORVELSIDE, HOTSIDE, nullptr, 0, ())                                                                          \
    M(QV_KORVELSIDE, COLDSIDE, nullptr, 0, ())

// Polymer attribute sets and flags. POLSCALES is the one array here; it is indexed by POLSCALESET,
// which is listed just before it.
#define KORVEL_POLYMER_SETS(M)                                                                                         \
    M(QV_INTEGERPARAMETER, NSITES, nullptr, 0, ())                                                                     \
    M(QV_INTEGERSET, SITES, nullptr, 0, ())                                                                            \
    M(QV_STRINGSET, POLYATTSEL, nullptr, 0, ())                                                                        \
    M(QV_STRINGSET, CATATTSEL, nullptr, 0, ())                                                                         \
    M(QV_STRINGSET, ATTS, nullptr, 0, ())                                                                              \
    M(QV_STRINGSET, SEGATTS, nullptr, 0, ())                                                                           \
    M(QV_STRINGSET, SITEATTS, nullptr, 0, ())                                                                          \
    M(QV_STRINGSET, SITESEGATTS, nullptr, 0, ())                                                                       \
    M(QV_STRINGSET, CATATTS, nullptr, 0, ())                                                                           \
    M(QV_STRINGSET, CATSITEATTS, nullptr, 0, ())                                                                       \
    M(QV_STRINGSET, POLSCALESET, nullptr, 0, ())                                                                       \
    M((QV_ARRAY_S<QV_REALPARAMETER, QV_REALPARAMETER>), POLSCALES, nullptr, 0, (POLSCALESET))                          \
    M(QV_YESNO, POLYMER_IN_HOT, "Yes if hot feed stream contains any polymer", 0, ())                                  \
    M(QV_YESNO, POLYMER_IN_COLD, "Yes if cold feed stream contains any polymer", 0, ())                                \
    M(QV_YESNO, CATALYST_IN_HOT, "Yes if hot feed stream contains any ZN catalyst", 0, ())                             \
    M(QV_YESNO, CATALYST_IN_COLD, "Yes if cold feed stream contains any ZN catalyst", 0, ())                           \
    M(QV_INTEGERSET, RSET, nullptr, 0, ())

// Solid and polymer substream members. Four arrays take their index sets from other members:
// SFLOWC over SEGMENTS, listed above it; MW_CI_HOT and MW_CI_COLD over CISOLID from the options
// block; and MWS_CI over the set that kv::SetOf gives for CISOLIDS, listed earlier in this block.
#define KORVEL_POLYMER_SOLIDS(M)                                                                                       \
    M(QV_STRINGSET, POLYMER, nullptr, 0, ())                                                                           \
    M(QV_STRINGSET, CATALYST, nullptr, 0, ())                                                                          \
    M(QV_STRINGSET, SEGMENTS, nullptr, 0, ())                                                                          \
    M(QV_ZMOM_MASS, ZMOMC, nullptr, 0, ())                                                                             \
    M((QV_ARRAY_S<QV_SEG_MASS, QV_SEG_MASS>), SFLOWC, nullptr, 0, (SEGMENTS))                                          \
    M(QV_SMOM_MASS, SMOMC, nullptr, 0, ())                                                                             \
    M(QV_COMPONENTS, STREAMCLASS, "Local stream class", 0, ())                                                         \
    M(QV_INTEGERPARAMETER, PSDCI, nullptr, 0, ())                                                                      \
    M(QV_INTEGERPARAMETER, PSDNC, nullptr, 0, ())                                                                      \
    M(QV_COMPONENTLISTNAME, NCSOLIDS, "Componentlist name of NC substream", 0, ())                                     \
    M(QV_COMPONENTLISTNAME, CISOLIDS, "Componentlist name of CI substream", 0, ())                                     \
    M(QV_POS_SMALL, RHOM_NC_HOT, nullptr, 0, ())                                                                       \
    M(QV_DENS_MOL, RHO_CI_HOT, nullptr, 0, ())                                                                         \
    M((QV_ARRAY_I<QV_MOLWEIGHT, QV_MOLWEIGHT>), MW_CI_HOT, nullptr, 0, (CISOLID))                                      \
    M(QV_POS_SMALL, RHOM_NC_COLD, nullptr, 0, ())                                                                      \
    M(QV_DENS_MOL, RHO_CI_COLD, nullptr, 0, ())                                                                        \
    M((QV_ARRAY_I<QV_MOLWEIGHT, QV_MOLWEIGHT>), MW_CI_COLD, nullptr, 0, (CISOLID))                                     \
    M(QV_MOLWEIGHT, MWIN_CI_HOT, nullptr, 0, ())                                                                       \
    M(QV_MOLWEIGHT, MWIN_CI_COLD, nullptr, 0, ())                                                                      \
    M((QV_ARRAY_S<QV_MOLWEIGHT, QV_MOLWEIGHT>), MWS_CI, nullptr, 0, (kv::SetOf(CISOLIDS)))

// Integer parameters over a one-member index set of their own, built like a holdup array.
// SamplePoint yields an element only when that set, as read in, holds its index. RsetExpression
// takes the values of elements 1 to n.
#define KORVEL_RARRAY(M) M((QV_ARRAY_I<QV_INTEGERPARAMETER, QV_INTEGERPARAMETER>), RARRAY, nullptr, 0, (::kv::IndexSet{QV_RARRAY_SET1}))
// The index set of RARRAY; in the built order it follows the array, and in the declared order it
// precedes it.
#define KORVEL_RARRAY_SET(M) M(QV_INTEGERSET, QV_RARRAY_SET1, nullptr, 0, ())

// All members in built order: links, options with ports and sides, the holdup pairs with the array
// first, polymer sets, RARRAY then its set, polymer solids.
#define KORVEL_MEMBERS(M)                                                                                              \
    KORVEL_LINKS(M) KORVEL_OPTIONS_PORTS_SIDES(M) KORVEL_HOLDUPS(KORVEL_HOLDUP_BUILT, M)                               \
    KORVEL_POLYMER_SETS(M) KORVEL_RARRAY(M) KORVEL_RARRAY_SET(M) KORVEL_POLYMER_SOLIDS(M)
// Declared order. It differs from KORVEL_MEMBERS only inside the four holdup pairs and the RARRAY
// pair, where each index set comes ahead of its array. Keep both lists naming the same members, in
// the same blocks.
#define KORVEL_DECLARED(M)                                                                                             \
    KORVEL_LINKS(M) KORVEL_OPTIONS_PORTS_SIDES(M) KORVEL_HOLDUPS(KORVEL_HOLDUP_DECLARED, M)                            \
    KORVEL_POLYMER_SETS(M) KORVEL_RARRAY_SET(M) KORVEL_RARRAY(M) KORVEL_POLYMER_SOLIDS(M)
// clang-format on

class QV_KORVEL : public kv::Model<QV_KORVEL, QV_GENERICMODEL> {
    // Gets both member lists, built order first and declared order second.
    KV_MEMBERS_HOSTED(KORVEL_MEMBERS, KORVEL_DECLARED)
    KV_GLOBALS(KV_FLOWSHEET_GLOBALS)
    static constexpr const char* kDescription = "Model KORVEL\tV12";
    KV_CONSTRUCTOR(QV_KORVEL)
    QV_KORVEL* AsBase() { return this; }

    void AssignIndexSets(kv::Assignments& a);
    void AssignBody(kv::Assignments& a);
    // The exchanger's equations, block by block (exchanger/main/equations.h).
    void Equations(kv::Eqs& q) { korvel::WriteEquations(*this, q); }

    // The library's table of stored model-language texts, served for every
    // type of the library; the same answer from any exchanger.
    const unsigned short* Script(const unsigned short* request, int n) override;

    // The set of sample points of the molecular-weight distribution: the
    // values of RARRAY(1) to RARRAY(n), n being NPTSMWD when the distribution
    // is switched on for a polymer feed, else 0. One set shared by every
    // exchanger, rebuilt on every call.
    const QV_SetValue& RsetExpression(kv::Assignments& a);

private:
    using HalfMembers = korvel::HalfMembers;

    // 1 when the distribution is on and either feed carries polymer.
    int DistributionFlag(kv::Assignments& a);
    // The sample points of the distribution: NPTSMWD times that flag, as a size.
    int DistributionPoints(kv::Assignments& a);
    void AssignOptions(kv::Assignments& a);
    void AssignVariables(kv::Assignments& a);
    void AssignPortsAndSides(kv::Assignments& a);
    // The functions of one half take, as `part`, the half's part of their
    // block of statements (HalfMembers::Part).
    void AssignHoldupPhases(kv::Assignments& a, const HalfMembers& s, const kv::Block& part);
    void AssignHeatTransfer(kv::Assignments& a);
    void AssignAttributeSets(kv::Assignments& a);
    // Works on one half, like AssignHoldupPhases: s holds that half's members and part is the
    // half's share of the block.
    void AssignAttributeWiring(kv::Assignments& a, const HalfMembers& s, const kv::Block& part);
    // Unlike the other per-half functions, this one takes a whole group block rather than a half's
    // part. It also takes the holdups' share of the half's attribute sets as a korvel::HoldupSets.
    void AssignHoldupSets(kv::Assignments& a, const HalfMembers& s, const kv::Block& group,
                          const korvel::HoldupSets& sets);
    void CopySet(kv::Assignments& a, int stmt, QV_Container* to, const char* name);
    // False when no solids are present (the solids statements end there).
    bool AssignStreamClass(kv::Assignments& a);
    // Same per-half arguments as AssignHoldupPhases; AssignNcSolids and AssignCiSolids below share
    // this signature.
    void AssignSideSolids(kv::Assignments& a, const HalfMembers& s, const kv::Block& part);
    void AssignNcSolids(kv::Assignments& a, const HalfMembers& s, const kv::Block& part);
    void AssignCiSolids(kv::Assignments& a, const HalfMembers& s, const kv::Block& part);
    // The three callables are template parameters taken by value, so a lambda passes straight in
    // with no wrapper. n supplies the numbering of the half's solid substream, and part is that
    // half's share of the block, as for the other per-half functions.
    template <class SetUp, class Enthalpy, class Sums>
    void SubstreamVariants(kv::Assignments& a, const HalfMembers& s, const korvel::Substream& n,
                           const kv::Block& part, SetUp setUp, Enthalpy enthalpy, Sums sums);
    // Element i of RARRAY when its index set (as read into `held`) holds i,
    // else null.
    QV_INTEGERPARAMETER* SamplePoint(int i, const kv::NameSet& held);
};
