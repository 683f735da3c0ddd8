// The dynamic holdup volume that the exchanger can place at either side's
// inlet or outlet: a lumped, well-mixed volume with component, energy,
// polymer and catalyst attribute and solid-substream holdups, its inlet,
// outlet and decant stream variables, and the nine property sub-models that
// its valid-phases and true-components options switch on. It has no ports:
// the exchanger ties its IN_F_, OUT_P_ and OUT_WD_ members to its streams.
#pragma once
#include "exchanger/common.h"

#include <array>

// The members in declaration order, in sections; each array over an internal
// index set of its own is one PAIR(MEMBER, array, element class) entry.
// clang-format off
// The flowsheet-wide links, whose defaults are statements 1 to 35.
#define KORVELDYNVOL_LINKS(g, x)                                                                                   \
    g(x, CAUSR1COMPS) g(x, CAUSR2COMPS) g(x, CAUSR3COMPS) g(x, CAUSR4COMPS) g(x, CAUSR5COMPS) g(x, CAUSRACOMPS)    \
    g(x, CAUSRATTS) g(x, CAUSRBCOMPS) g(x, CAUSRCCOMPS) g(x, CAUSRDCOMPS) g(x, CAUSRECOMPS) g(x, DISTRIBUTION)     \
    g(x, F_MAX) g(x, F_MIN) g(x, GENANALATTS) g(x, GENANALCOMPS) g(x, GLOBALPDRIVEN) g(x, GLOBALRFLOW)             \
    g(x, GLOBALTIMESCALER) g(x, KTC) g(x, NINTERVALSCI) g(x, NINTERVALSNC) g(x, NPTSMWD) g(x, PROXANALATTS)        \
    g(x, PROXANALCOMPS) g(x, SULFANALATTS) g(x, SULFANALCOMPS) g(x, T_MAX) g(x, T_MIN) g(x, TOL_MCP) g(x, UCF13)   \
    g(x, UCF18) g(x, ULTANALATTS) g(x, ULTANALCOMPS) g(x, UPPER)
// Expands the flowsheet-wide link list through KV_GLOBAL_MEMBERS with MEMBER alone. The PAIR
// argument is not used here, because no link has an internal index set of its own. The links are
// read through GlobalLink(): for example, AssignBody copies GLOBALTIMESCALER and GLOBALPDRIVEN,
// and AssignSolids reads the analysis component and attribute sets.
#define KORVELDYNVOL_GLOBALS(MEMBER, PAIR) KV_GLOBAL_MEMBERS(KORVELDYNVOL_LINKS, MEMBER)

// Options, energy holdup, outlet flows, phase properties, holdups and compositions. Each entry is
// MEMBER(type, name, description or nullptr, 0, (index-set arguments)), with the type in
// parentheses whenever it holds a comma. AssignSubModelInputs copies T, P, H, VF, LF, LF1, LF2,
// HV, HL, HL1, HL2 and the RHO values from here into the selected sub-model. AssignBody starts X,
// X1, X2, Y and Z uniform over ComponentSet().
#define KORVELDYNVOL_STATE(MEMBER, PAIR)                                                                             \
    MEMBER(QV_TIMESCALERPARAMETER, TIMESCALER, nullptr, 0, ())                                                       \
    MEMBER(QV_VALIDFWPHASETYPE, VALIDPHASES, "Valid phases", 0, ())                                                  \
    MEMBER(QV_YESNO, EQHEATCAP, "Model equipment heat capacity", 0, ())                                              \
    MEMBER(QV_LOGICALPARAMETER, PDRIVEN, "Simulation is pressure driven", 0, ())                                     \
    MEMBER(QV_LOGICALPARAMETER, DECANT, nullptr, 0, ())                                                              \
    MEMBER(QV_REALPARAMETER, FRAC_MIN, "Minimum liquid/vapor fractions for ramping", 0, ())                          \
    MEMBER(QV_HOLDUP_HEAT, E, "Internal energy", 0, ())                                                              \
    MEMBER(QV_FLOW_MOL_REV, F_OUTR, nullptr, 0, ())                                                                  \
    MEMBER(QV_FLOW_MOL_REV, FL1_OUTR, nullptr, 0, ())                                                                \
    MEMBER(QV_FLOW_MOL_REV, FL2_OUTR, nullptr, 0, ())                                                                \
    MEMBER(QV_FLOW_MOL_VAP_REV, FV_OUTR, nullptr, 0, ())                                                             \
    MEMBER(QV_FLOW_MOL_REV, FVL1_OUTR, nullptr, 0, ())                                                               \
    MEMBER(QV_FLOW_MOL_LIQ_REV, FL_OUT, nullptr, 0, ())                                                              \
    MEMBER(QV_FLOW_MOL_LIQ_REV, FL1_OUT, nullptr, 0, ())                                                             \
    MEMBER(QV_FLOW_MOL_LIQ_REV, FL2_OUT, nullptr, 0, ())                                                             \
    MEMBER(QV_FLOW_MOL_VAP_REV, FV_OUT, nullptr, 0, ())                                                              \
    MEMBER(QV_FLOW_MOL_REV, FVL1_OUT, nullptr, 0, ())                                                                \
    MEMBER(QV_ENTH_MOL, H, "Mixture molar enthalpy", 0, ())                                                          \
    MEMBER(QV_ENTH_MOL_LIQ, HL, "Liquid molar enthalpy", 0, ())                                                      \
    MEMBER(QV_ENTH_MOL_LIQ, HL1, "Liquid 1 molar enthalpy", 0, ())                                                   \
    MEMBER(QV_ENTH_MOL_LIQ, HL2, "Liquid 2 molar enthalpy", 0, ())                                                   \
    MEMBER(QV_ENTH_MOL_VAP, HV, "Vapor molar enthalpy", 0, ())                                                       \
    MEMBER(QV_FRACTION, LF, "Molar liquid fraction", 0, ())                                                          \
    MEMBER(QV_FRACTION, LF1, "Molar liquid 1 fraction", 0, ())                                                       \
    MEMBER(QV_FRACTION, LF2, "Molar liquid 2 fraction", 0, ())                                                       \
    MEMBER(QV_HOLDUP_MOL, M, "Total molar holdup", 0, ())                                                            \
    MEMBER((QV_ARRAY_S<QV_HOLDUP_MOL, QV_HOLDUP_MOL>), MC, "Component molar holdup", 0, (ComponentSet()))            \
    MEMBER(QV_HOLDUP_MOL, ML, "Liquid molar holdup", 0, ())                                                          \
    MEMBER(QV_HOLDUP_MOL, ML1, "Liquid 1 molar holdup", 0, ())                                                       \
    MEMBER(QV_HOLDUP_MOL, ML2, "Liquid 2 molar holdup", 0, ())                                                       \
    MEMBER(QV_HOLDUP_MOL, MV, "Vapor molar holdup", 0, ())                                                           \
    MEMBER(QV_MOLWEIGHT, MWL, "Liquid molar weight", 0, ())                                                          \
    MEMBER(QV_MOLWEIGHT, MWL1, "Liquid 1 molar weight", 0, ())                                                       \
    MEMBER(QV_MOLWEIGHT, MWL2, "Liquid 2 molar weight", 0, ())                                                       \
    MEMBER(QV_MOLWEIGHT, MWV, "Vapor molar weight", 0, ())                                                           \
    MEMBER(QV_PRESSURE, P, "Pressure", 0, ())                                                                        \
    MEMBER(QV_DENS_MOL, RHO, "Molar density", 0, ())                                                                 \
    MEMBER(QV_DENS_MOL_LIQ, RHOL, "Liquid molar density", 0, ())                                                     \
    MEMBER(QV_DENS_MOL_LIQ, RHOL1, "Liquid 1 molar density", 0, ())                                                  \
    MEMBER(QV_DENS_MOL_LIQ, RHOL2, "Liquid 2 molar density", 0, ())                                                  \
    MEMBER(QV_DENS_MOL_VAP, RHOV, "Vapor molar density", 0, ())                                                      \
    MEMBER(QV_TEMPERATURE, T, "Temperature", 0, ())                                                                  \
    MEMBER((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), X, "Outlet liquid mole fraction", 0, (ComponentSet()))    \
    MEMBER((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), X1, "Outlet liquid 1 mole fraction", 0, (ComponentSet())) \
    MEMBER((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), X2, "Outlet liquid 2 mole fraction", 0, (ComponentSet())) \
    MEMBER((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), Y, "Outlet vapor mole fraction", 0, (ComponentSet()))     \
    MEMBER(QV_VOLUME_HX_KORVELDYNVOL, V, "Total volume", 0, ())                                                      \
    MEMBER(QV_FRACTION, VF, "Molar vapor fraction", 0, ())                                                           \
    MEMBER(QV_VOLUME, VL, "Liquid volume", 0, ())                                                                    \
    MEMBER(QV_VOLUME, VL1, "Liquid 1 volume", 0, ())                                                                 \
    MEMBER(QV_VOLUME, VL2, "Liquid 2 volume", 0, ())                                                                 \
    MEMBER(QV_FRACTION, VL1F, nullptr, 0, ())                                                                        \
    MEMBER(QV_VOLUME, VOL, "Volume", 0, ())                                                                          \
    MEMBER(QV_VOLUME, VV, "Vapor volume", 0, ())                                                                     \
    MEMBER(QV_POSITIVE, V_GAIN, nullptr, 0, ())                                                                      \
    MEMBER((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), Z, "Mixture mole fraction", 0, (ComponentSet()))          \
    MEMBER(QV_MASS, EQUIPMASS, "Mass of vessel", 0, ())                                                              \
    MEMBER(QV_CP_MASS, EQUIPCP, "Specific heat capacity of vessel", 0, ())

// Variables of the inlet (IN_F_), the outlet (OUT_P_) and the decant outlet (OUT_WD_). Each group
// has a flow, P, T, an enthalpy, an AV fraction and a composition over ComponentSet(). IN_F_ and
// OUT_P_ also carry REV copies of T, H, Z and AV. OUT_P_ and OUT_WD_ add a molar volume V.
// OUT_WD_F is the one flow here of type QV_FLOW_MOL rather than QV_FLOW_MOL_REV.
#define KORVELDYNVOL_STREAMS(MEMBER, PAIR)                                                           \
    MEMBER(QV_FLOW_MOL_REV, IN_F_F, nullptr, 0, ())                                                  \
    MEMBER(QV_PRESSURE, IN_F_P, nullptr, 0, ())                                                      \
    MEMBER(QV_TEMPERATURE, IN_F_T, nullptr, 0, ())                                                   \
    MEMBER((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), IN_F_Z, nullptr, 0, (ComponentSet()))     \
    MEMBER(QV_ENTH_MOL, IN_F_H, nullptr, 0, ())                                                      \
    MEMBER(QV_FRACTION, IN_F_AV, nullptr, 0, ())                                                     \
    MEMBER(QV_TEMPERATURE, IN_F_TREV, nullptr, 0, ())                                                \
    MEMBER(QV_ENTH_MOL, IN_F_HREV, nullptr, 0, ())                                                   \
    MEMBER((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), IN_F_ZREV, nullptr, 0, (ComponentSet()))  \
    MEMBER(QV_FRACTION, IN_F_AVREV, nullptr, 0, ())                                                  \
    MEMBER(QV_FLOW_MOL_REV, OUT_P_F, nullptr, 0, ())                                                 \
    MEMBER(QV_PRESSURE, OUT_P_P, nullptr, 0, ())                                                     \
    MEMBER(QV_TEMPERATURE, OUT_P_T, nullptr, 0, ())                                                  \
    MEMBER((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), OUT_P_Z, nullptr, 0, (ComponentSet()))    \
    MEMBER(QV_ENTH_MOL, OUT_P_H, nullptr, 0, ())                                                     \
    MEMBER(QV_FRACTION, OUT_P_AV, nullptr, 0, ())                                                    \
    MEMBER(QV_VOL_MOL, OUT_P_V, nullptr, 0, ())                                                      \
    MEMBER(QV_TEMPERATURE, OUT_P_TREV, nullptr, 0, ())                                               \
    MEMBER(QV_ENTH_MOL, OUT_P_HREV, nullptr, 0, ())                                                  \
    MEMBER((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), OUT_P_ZREV, nullptr, 0, (ComponentSet())) \
    MEMBER(QV_FRACTION, OUT_P_AVREV, nullptr, 0, ())                                                 \
    MEMBER(QV_FLOW_MOL, OUT_WD_F, nullptr, 0, ())                                                    \
    MEMBER(QV_PRESSURE, OUT_WD_P, nullptr, 0, ())                                                    \
    MEMBER(QV_TEMPERATURE, OUT_WD_T, nullptr, 0, ())                                                 \
    MEMBER((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), OUT_WD_Z, nullptr, 0, (ComponentSet()))   \
    MEMBER(QV_ENTH_MOL, OUT_WD_H, nullptr, 0, ())                                                    \
    MEMBER(QV_FRACTION, OUT_WD_AV, nullptr, 0, ())                                                   \
    MEMBER(QV_VOL_MOL, OUT_WD_V, nullptr, 0, ())

// NCSOLID and CISOLID are the integer sets over which the per-substream totals below are indexed.
// AssignSolids treats a set of size 0 as "no such substream" and then skips that substream's
// specifications. It checks SOLIDSPRESENT for "Yes" before either test. AssignBody starts
// SOLIDSPRESENT at "No" and VSOLID, SUM_NC and SUM_CI at 0.
#define KORVELDYNVOL_SOLIDS_TOTALS(MEMBER, PAIR)                                                 \
    MEMBER(QV_YESNO, SOLIDSPRESENT, "NC or CI solids present?", 0, ())                           \
    MEMBER(QV_INTEGERSET, NCSOLID, nullptr, 0, ())                                               \
    MEMBER(QV_INTEGERSET, CISOLID, nullptr, 0, ())                                               \
    MEMBER(QV_VOLUME, VSOLID, "Volume occupied by solids", 0, ())                                \
    MEMBER((QV_ARRAY_I<QV_ENTHFLOW, QV_ENTHFLOW>), SIGMAFMHM_NC, nullptr, 0, (NCSOLID))          \
    MEMBER((QV_ARRAY_I<QV_ENTHFLOW, QV_ENTHFLOW>), SIGMAFH_CI, nullptr, 0, (CISOLID))            \
    MEMBER((QV_ARRAY_I<QV_FLOW_MASS_REV, QV_FLOW_MASS_REV>), OUT_P_FM_NC, nullptr, 0, (NCSOLID)) \
    MEMBER((QV_ARRAY_I<QV_ENTH_MASS, QV_ENTH_MASS>), OUT_P_HM_NC, nullptr, 0, (NCSOLID))         \
    MEMBER((QV_ARRAY_I<QV_FLOW_MOL_REV, QV_FLOW_MOL_REV>), OUT_P_F_CI, nullptr, 0, (CISOLID))    \
    MEMBER((QV_ARRAY_I<QV_ENTH_MOL, QV_ENTH_MOL>), OUT_P_H_CI, nullptr, 0, (CISOLID))            \
    MEMBER(QV_HOLDUP_MASS, SUM_NC, "Total NC solids holdup", 0, ())                              \
    MEMBER(QV_HOLDUP_MOL, SUM_CI, "Total CI solids holdup", 0, ())

// Members of electrolyte chemistry and the true-components option. When TRUECOMPS is "YES",
// AssignSpecifications frees the MC and E specifications and makes T initial, and Selected also
// reads TRUECOMPS. AssignBody zeroes GEN for each component, gives every MCP element an initial
// specification, and takes GLOBALCHEM from the component list's "CHEMISTRY" option. The
// electrolyte sub-models receive CHEMISTRYNAME as text.
#define KORVELDYNVOL_CHEMISTRY(MEMBER, PAIR)                                                                                                   \
    MEMBER(QV_STRINGPARAMETER, CHEMID, nullptr, 0, ())                                                                                         \
    MEMBER(QV_FLOW_MOL_REV, F_T, "True total mole flow", 0, ())                                                                                \
    MEMBER((QV_ARRAY_S<QV_NOTYPE, QV_NOTYPE>), GEN, "Electrolyte chemistry component generation rate", 0, (ComponentSet()))                    \
    MEMBER(QV_STRINGSET, GLOBALCHEM, nullptr, 0, ())                                                                                           \
    MEMBER(QV_ENTH_MOL, H_T, "True stream molar enthalpy", 0, ())                                                                              \
    MEMBER((QV_ARRAY_S<QV_NOTYPE, QV_NOTYPE>), MCP, "Component molar holdup", 0, (ComponentSet()))                                             \
    MEMBER(QV_STRINGSET, SIMAPP, "Simulation approach", 0, ())                                                                                 \
    MEMBER(QV_STRINGPARAMETER, SSIMAPP, nullptr, 0, ())                                                                                        \
    MEMBER(QV_YESNO, TRUECOMPS, "Flash uses True Components", 0, ())                                                                           \
    MEMBER((QV_ARRAY_S<QV_MOLEFRACTION_WIDE, QV_MOLEFRACTION_WIDE>), Z_T, "True components molefraction", 0, (ComponentSet()))                 \
    MEMBER(QV_GLOBALSTRUCTUREREFNAME<QV_CHEMISTRY>, CHEMISTRYNAME, "Name of the Global Structure of Electrolyte Chemistry Information", 0, ())

// The sub-model members come from KV_PHASE_SUBMODELS, which takes PAIR first and MEMBER second,
// the reverse of the other sections. The sub-model arrays that IfSelected reaches (PSOL to
// PFLASH3) are each used with an internal set named <array>_SET1. AssignIndexSets sizes each of
// these sets to 1 or 0 through Selected.
#define KORVELDYNVOL_SUBMODELS(MEMBER, PAIR) \
    KV_PHASE_SUBMODELS(PAIR, MEMBER, )

// AssignSpecifications fills POLYMER, CATALYST and SEGMENTS from the component list's options of
// the same names, and starts ITAU at 0.0002 and IBETA at 0.0001. The parenthesized index sets of
// each attribute array give the order of the keys that Find takes. For example, OUT_P_POLSITESEG
// over (SEGMENTS, SITES, SITESEGATTS) is read as Find(segment, site, attribute). RSET indexes both
// IN_F_W and OUT_P_W.
#define KORVELDYNVOL_POLYMER(MEMBER, PAIR)                                                                                   \
    MEMBER(QV_STRINGSET, POLYMER, nullptr, 0, ())                                                                            \
    MEMBER(QV_STRINGSET, CATALYST, nullptr, 0, ())                                                                           \
    MEMBER(QV_STRINGSET, SEGMENTS, nullptr, 0, ())                                                                           \
    MEMBER(QV_INTEGERSET, SITES, nullptr, 0, ())                                                                             \
    MEMBER(QV_LOGICALPARAMETER, POLYMERPROP, nullptr, 0, ())                                                                 \
    MEMBER(QV_LOGICALPARAMETER, CATALYSTPROP, nullptr, 0, ())                                                                \
    MEMBER(QV_STRINGSET, ATTS, nullptr, 0, ())                                                                               \
    MEMBER(QV_STRINGSET, SEGATTS, nullptr, 0, ())                                                                            \
    MEMBER(QV_STRINGSET, SITEATTS, nullptr, 0, ())                                                                           \
    MEMBER(QV_STRINGSET, SITESEGATTS, nullptr, 0, ())                                                                        \
    MEMBER(QV_STRINGSET, CATATTS, nullptr, 0, ())                                                                            \
    MEMBER(QV_STRINGSET, CATSITEATTS, nullptr, 0, ())                                                                        \
    MEMBER(QV_STRINGSET, POLSCALESET, nullptr, 0, ())                                                                        \
    MEMBER((QV_ARRAY_S<QV_REALPARAMETER, QV_REALPARAMETER>), POLSCALES, nullptr, 0, (POLSCALESET))                           \
    MEMBER((QV_ARRAY_S<QV_POLATTRIBUTES, QV_POLATTRIBUTES>), MSCALAR, nullptr, 0, (ATTS))                                    \
    MEMBER((QV_ARRAY_SS<QV_POLATTRIBUTES, QV_POLATTRIBUTES>), MSEG, nullptr, 0, (SEGMENTS, SEGATTS))                         \
    MEMBER((QV_ARRAY_IS<QV_POLATTRIBUTES, QV_POLATTRIBUTES>), MSITE, nullptr, 0, (SITES, SITEATTS))                          \
    MEMBER((QV_ARRAY_SIS<QV_POLATTRIBUTES, QV_POLATTRIBUTES>), MSITESEG, nullptr, 0, (SEGMENTS, SITES, SITESEGATTS))         \
    MEMBER((QV_ARRAY_S<QV_POLATTRIBUTES, QV_POLATTRIBUTES>), MCATSCALAR, nullptr, 0, (CATATTS))                              \
    MEMBER((QV_ARRAY_IS<QV_POLATTRIBUTES, QV_POLATTRIBUTES>), MCATSITE, nullptr, 0, (SITES, CATSITEATTS))                    \
    MEMBER(QV_ZMOM_MASS, ZMOMC, nullptr, 0, ())                                                                              \
    MEMBER((QV_ARRAY_S<QV_SEG_MASS, QV_SEG_MASS>), SFLOWC, nullptr, 0, (SEGMENTS))                                           \
    MEMBER(QV_SMOM_MASS, SMOMC, nullptr, 0, ())                                                                              \
    MEMBER((QV_ARRAY_S<QV_MOLWEIGHT, QV_MOLWEIGHT>), MWS, nullptr, 0, (ComponentSet()))                                      \
    MEMBER(QV_INTEGERSET, RSET, nullptr, 0, ())                                                                              \
    MEMBER(QV_REALPARAMETER, ITAU, nullptr, 0, ())                                                                           \
    MEMBER(QV_REALPARAMETER, IBETA, nullptr, 0, ())                                                                          \
    MEMBER((QV_ARRAY_S<QV_POLATTRIBUTES, QV_POLATTRIBUTES>), IN_F_POLSCALAR, nullptr, 0, (ATTS))                             \
    MEMBER((QV_ARRAY_SS<QV_POLATTRIBUTES, QV_POLATTRIBUTES>), IN_F_POLSEG, nullptr, 0, (SEGMENTS, SEGATTS))                  \
    MEMBER((QV_ARRAY_IS<QV_POLATTRIBUTES, QV_POLATTRIBUTES>), IN_F_POLSITE, nullptr, 0, (SITES, SITEATTS))                   \
    MEMBER((QV_ARRAY_SIS<QV_POLATTRIBUTES, QV_POLATTRIBUTES>), IN_F_POLSITESEG, nullptr, 0, (SEGMENTS, SITES, SITESEGATTS))  \
    MEMBER((QV_ARRAY_S<QV_POLATTRIBUTES, QV_POLATTRIBUTES>), IN_F_CATSCALAR, nullptr, 0, (CATATTS))                          \
    MEMBER((QV_ARRAY_IS<QV_POLATTRIBUTES, QV_POLATTRIBUTES>), IN_F_CATSITE, nullptr, 0, (SITES, CATSITEATTS))                \
    MEMBER((QV_ARRAY_I<QV_POS_LARGE, QV_POS_LARGE>), IN_F_W, nullptr, 0, (RSET))                                             \
    MEMBER((QV_ARRAY_S<QV_POLATTRIBUTES, QV_POLATTRIBUTES>), OUT_P_POLSCALAR, nullptr, 0, (ATTS))                            \
    MEMBER((QV_ARRAY_SS<QV_POLATTRIBUTES, QV_POLATTRIBUTES>), OUT_P_POLSEG, nullptr, 0, (SEGMENTS, SEGATTS))                 \
    MEMBER((QV_ARRAY_IS<QV_POLATTRIBUTES, QV_POLATTRIBUTES>), OUT_P_POLSITE, nullptr, 0, (SITES, SITEATTS))                  \
    MEMBER((QV_ARRAY_SIS<QV_POLATTRIBUTES, QV_POLATTRIBUTES>), OUT_P_POLSITESEG, nullptr, 0, (SEGMENTS, SITES, SITESEGATTS)) \
    MEMBER((QV_ARRAY_S<QV_POLATTRIBUTES, QV_POLATTRIBUTES>), OUT_P_CATSCALAR, nullptr, 0, (CATATTS))                         \
    MEMBER((QV_ARRAY_IS<QV_POLATTRIBUTES, QV_POLATTRIBUTES>), OUT_P_CATSITE, nullptr, 0, (SITES, CATSITEATTS))               \
    MEMBER((QV_ARRAY_I<QV_POS_LARGE, QV_POS_LARGE>), OUT_P_W, nullptr, 0, (RSET))

// The six PAIR entries (WM_NC, OUT_P_PSD_NC, SIGMAFMPSD_NC, WM_CI, OUT_P_PSD_CI, SIGMAFPSD_CI) are
// the arrays whose own sets AssignIndexSets sizes from NINTERVALSNC or NINTERVALSCI. Arrays over
// kv::SetOf(NCSOLIDS) or kv::SetOf(CISOLIDS) range over the components of the named component
// list. The three CAUSR expansions at the end add ten members each, thirty in all.
#define KORVELDYNVOL_SUBSTREAMS(MEMBER, PAIR)                                                                                         \
    MEMBER(QV_VOLUME, VCI, "Volume occupied by CI solids", 0, ())                                                                     \
    MEMBER(QV_VOLUME, VNC, "Volume occupied by NC solids", 0, ())                                                                     \
    MEMBER(QV_INTEGERPARAMETER, PSDCI, nullptr, 0, ())                                                                                \
    MEMBER(QV_INTEGERPARAMETER, PSDNC, nullptr, 0, ())                                                                                \
    MEMBER(QV_COMPONENTLISTNAME, NCSOLIDS, "Componentlist name of NC substream", 0, ())                                               \
    MEMBER(QV_COMPONENTLISTNAME, CISOLIDS, "Componentlist name of CI substream", 0, ())                                               \
    MEMBER((QV_ARRAY_I<QV_MOLWEIGHT, QV_MOLWEIGHT>), MW_CI, nullptr, 0, (CISOLID))                                                    \
    MEMBER((QV_ARRAY_S<QV_MOLWEIGHT, QV_MOLWEIGHT>), MWS_CI, nullptr, 0, (kv::SetOf(CISOLIDS)))                                      \
    MEMBER(QV_POS_SMALL, RHOM_NC, nullptr, 0, ())                                                                                     \
    MEMBER(QV_DENS_MOL, RHO_CI, nullptr, 0, ())                                                                                       \
    MEMBER((QV_ARRAY_S<QV_HOLDUP_MASS, QV_HOLDUP_MASS>), M_NC, "NC Solid holdup", 0, (kv::SetOf(NCSOLIDS)))                          \
    PAIR(MEMBER, WM_NC, QV_POS_LARGE)                                                                                                 \
    MEMBER((QV_ARRAY_S<QV_MASSFRACTION, QV_MASSFRACTION>), OUT_P_ZM_NC, nullptr, 0, (kv::SetOf(NCSOLIDS)))                           \
    PAIR(MEMBER, OUT_P_PSD_NC, QV_MASSFRACTION)                                                                                       \
    MEMBER((QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>), OUT_P_PROXANAL, nullptr, 0, (PROXANALCOMPS, PROXANALATTS))    \
    MEMBER((QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>), OUT_P_ULTANAL, nullptr, 0, (ULTANALCOMPS, ULTANALATTS))       \
    MEMBER((QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>), OUT_P_SULFANAL, nullptr, 0, (SULFANALCOMPS, SULFANALATTS))    \
    MEMBER((QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>), OUT_P_GENANAL, nullptr, 0, (GENANALCOMPS, GENANALATTS))       \
    MEMBER((QV_ARRAY_S<QV_FLOW_MASS, QV_FLOW_MASS>), SIGMAFMZM_NC, nullptr, 0, (kv::SetOf(NCSOLIDS)))                                \
    PAIR(MEMBER, SIGMAFMPSD_NC, QV_FLOW_MASS)                                                                                         \
    MEMBER((QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>), SIGMAFMZM_NC_PROX, nullptr, 0, (PROXANALCOMPS, PROXANALATTS)) \
    MEMBER((QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>), SIGMAFMZM_NC_ULT, nullptr, 0, (ULTANALCOMPS, ULTANALATTS))    \
    MEMBER((QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>), SIGMAFMZM_NC_SULF, nullptr, 0, (SULFANALCOMPS, SULFANALATTS)) \
    MEMBER((QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>), SIGMAFMZM_NC_GEN, nullptr, 0, (GENANALCOMPS, GENANALATTS))    \
    MEMBER((QV_ARRAY_SS<QV_HOLDUP_MASS, QV_HOLDUP_MASS>), MPROX, "Proximate analysis holdup", 0, (PROXANALCOMPS, PROXANALATTS))       \
    MEMBER((QV_ARRAY_SS<QV_HOLDUP_MASS, QV_HOLDUP_MASS>), MULT, "Ultimate analysis holdup", 0, (ULTANALCOMPS, ULTANALATTS))           \
    MEMBER((QV_ARRAY_SS<QV_HOLDUP_MASS, QV_HOLDUP_MASS>), MSULF, "Sulfur analysis holdup", 0, (SULFANALCOMPS, SULFANALATTS))          \
    MEMBER((QV_ARRAY_SS<QV_HOLDUP_MASS, QV_HOLDUP_MASS>), MGEN, "General analysis holdup", 0, (GENANALCOMPS, GENANALATTS))            \
    MEMBER((QV_ARRAY_S<QV_HOLDUP_MOL, QV_HOLDUP_MOL>), M_CI, "CI Solid holdup", 0, (kv::SetOf(CISOLIDS)))                            \
    PAIR(MEMBER, WM_CI, QV_POS_LARGE)                                                                                                 \
    MEMBER((QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>), OUT_P_Z_CI, nullptr, 0, (kv::SetOf(CISOLIDS)))                            \
    PAIR(MEMBER, OUT_P_PSD_CI, QV_MOLEFRACTION)                                                                                       \
    KORVELDYNVOL_CAUSR(KORVELDYNVOL_OUT_P_CAUSR, MEMBER)                                                                              \
    MEMBER((QV_ARRAY_S<QV_FLOW_MOL, QV_FLOW_MOL>), SIGMAFZ_CI, nullptr, 0, (kv::SetOf(CISOLIDS)))                                    \
    PAIR(MEMBER, SIGMAFPSD_CI, QV_FLOW_MOL)                                                                                           \
    KORVELDYNVOL_CAUSR(KORVELDYNVOL_SIGMAFZ_CI_CAUSR, MEMBER)                                                                         \
    KORVELDYNVOL_CAUSR(KORVELDYNVOL_MCAUSR, MEMBER)

// The user-attribute families of the CI substream, one member per attribute
// group 1 to 5 and A to E, each over that group's components and the
// attribute names all groups share.
#define KORVELDYNVOL_CAUSR(F, MEMBER) \
    F(MEMBER, 1) F(MEMBER, 2) F(MEMBER, 3) F(MEMBER, 4) F(MEMBER, 5) F(MEMBER, A) F(MEMBER, B) F(MEMBER, C) F(MEMBER, D) F(MEMBER, E)
// The CAUSR helpers only expand at the point of use, so they can follow KORVELDYNVOL_SUBSTREAMS.
// They must, however, be defined before KV_MEMBERS_DECLARED expands the lists inside the class. G
// is pasted into both the member name and its component set: G = A gives OUT_P_CAUSRA over
// (CAUSRACOMPS, CAUSRATTS).
#define KORVELDYNVOL_OUT_P_CAUSR(MEMBER, G) \
    MEMBER((QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>), OUT_P_CAUSR##G, nullptr, 0, (CAUSR##G##COMPS, CAUSRATTS))
// The inflow family of each group, pasted the same way: G = 3 gives SIGMAFZ_CI_CAUSR3 over
// (CAUSR3COMPS, CAUSRATTS).
#define KORVELDYNVOL_SIGMAFZ_CI_CAUSR(MEMBER, G) \
    MEMBER((QV_ARRAY_SS<QV_FLOW_MOL, QV_FLOW_MOL>), SIGMAFZ_CI_CAUSR##G, nullptr, 0, (CAUSR##G##COMPS, CAUSRATTS))
// The holdup family of each group. When solids are present and the CI set is non-empty,
// AssignSolids gives each of its elements an initial specification over the group's components
// crossed with CAUSRATTS.
#define KORVELDYNVOL_MCAUSR(MEMBER, G) \
    MEMBER((QV_ARRAY_SS<QV_HOLDUP_MOL, QV_HOLDUP_MOL>), MCAUSR##G, "User attribute holdup", 0, (CAUSR##G##COMPS, CAUSRATTS))

// Concatenates the eight sections in a fixed order, and that order is the member order. The
// globals come first, and each section passes its MEMBER and PAIR arguments through unchanged.
#define KORVELDYNVOL_ALL(MEMBER, PAIR)                                                                            \
    KORVELDYNVOL_GLOBALS(MEMBER, PAIR) KORVELDYNVOL_STATE(MEMBER, PAIR) KORVELDYNVOL_STREAMS(MEMBER, PAIR)        \
    KORVELDYNVOL_SOLIDS_TOTALS(MEMBER, PAIR) KORVELDYNVOL_CHEMISTRY(MEMBER, PAIR)                                 \
    KORVELDYNVOL_SUBMODELS(MEMBER, PAIR) KORVELDYNVOL_POLYMER(MEMBER, PAIR) KORVELDYNVOL_SUBSTREAMS(MEMBER, PAIR)
// Built (and laid out) with each internal index set after its array; declared
// with it before.
#define KORVELDYNVOL_MEMBERS(MEMBER) KORVELDYNVOL_ALL(MEMBER, KV_INTERNAL_BUILT)
// The two lists differ only in the PAIR binding: KV_INTERNAL_BUILT for the built form and
// KV_INTERNAL_DECLARED for the declared form. A member therefore needs adding only once, in its
// section, to appear in both.
#define KORVELDYNVOL_DECLARED(MEMBER) KORVELDYNVOL_ALL(MEMBER, KV_INTERNAL_DECLARED)
// clang-format on

class QV_KORVELDYNVOL : public kv::Model<QV_KORVELDYNVOL, QV_GENERICMODEL> {
    // Receives both the built and the declared form of the full member list. A new PAIR entry thus
    // gets its internal set in both orders without any separate edit here.
    KV_MEMBERS_DECLARED(KORVELDYNVOL_MEMBERS, KORVELDYNVOL_DECLARED)
    KV_GLOBALS(KORVELDYNVOL_LINKS)
    static constexpr const char* kDescription = "Model KORVELDYNVOL\tV12";
    KV_CONSTRUCTOR(QV_KORVELDYNVOL)
    QV_KORVELDYNVOL* AsBase() { return this; }

    // Sizes the nine sub-model sets to 1 when Selected holds for their slot and to 0 otherwise. It
    // then sizes the six interval sets to kv::intervalsOf of NINTERVALSNC (three sets) or
    // NINTERVALSCI (three sets). Because the sets follow the options only on a later pass,
    // AssignSubModelInputs skips any sub-model whose set is still empty.
    void AssignIndexSets(kv::Assignments& a);
    // Assigns the options, state, connection defaults, solids and chemistry defaults, and
    // simulation approach. It then calls the four private steps in this order: sub-model inputs,
    // specifications, polymer, solids. Each statement number comes from a Block of consecutive
    // numbers, and one number can cover a whole loop, as kState[0] does for every component of MC.
    // The polymer step runs after the specifications step, and it reads POLYMERPROP, SEGMENTS and
    // ITAU, which the specifications step assigns.
    void AssignBody(kv::Assignments& a);
    void Equations(kv::Eqs& q);

    // The sub-model of slot k (0 to 8, the order of the index sets) is the
    // one the valid-phases and true-components options select (read through
    // the operation's reader).
    bool Selected(const kv::Read& r, int k);

private:
    // For each slot that is selected and whose element exists, copies the holdup's T and P and its
    // phase properties into element 1. Compositions go through exchanger::AssignShared, which
    // covers only the components that the element's list and the holdup's list share. The
    // electrolyte models also take VALIDPHASES and the chemistry name, and map H, LF, HL and RHOL
    // onto HT, LSF, HLS and RHOLS. The two three-phase models share one lambda of 16 statements.
    void AssignSubModelInputs(kv::Assignments& a);
    // When TRUECOMPS is "YES", frees the MC and E specifications and makes T initial. When
    // ReverseFlow is false, bounds the five outlet flows at 0, using statements kSpecifications[3]
    // to [7]. It then gives attribute specifications over each product of sets. An empty set skips
    // its loop, and 2 segments × 3 sites × 4 site-segment attributes give 24 elements, all under
    // kSpecifications[19]. RSET's IN_F_W and OUT_P_W elements get a lower bound of -1.
    void AssignSpecifications(kv::Assignments& a);
    // Returns at once unless POLYMERPROP is true, and otherwise writes row k of five statements
    // from kPolymerRows[5*k]. When the DISTRIBUTION global is "On", each OUT_P_W[r] becomes
    // ITAU²·r·exp(-ITAU·r), which peaks at r = 1/ITAU. With ITAU = 0.0002, r = 1 gives about
    // 4.0e-8, and r = 5000 gives 4e-8·5000·e^-1 ≈ 7.36e-5.
    void AssignPolymer(kv::Assignments& a);
    // Zeroes VCI, VNC, PSDCI and PSDNC, sets RHOM_NC to 1, and bounds each WM_NC and WM_CI
    // interval 1 to n at -1. With SOLIDSPRESENT "Yes" and a non-empty NCSOLID, it gives initial
    // specifications to M_NC, WM_NC and the four analysis holdups; the proximate holdup leaves out
    // ASH and the ultimate holdup leaves out SULFUR. A non-empty CISOLID adds M_CI, WM_CI and the
    // ten user-attribute holdups at kSolids[15] to [24].
    void AssignSolids(kv::Assignments& a);

    void SubModelLinks(kv::Eqs& q);
    void Balances(kv::Eqs& q);
    void PhaseHoldups(kv::Eqs& q);
    void OutletStreams(kv::Eqs& q);
    void PolymerAttributes(kv::Eqs& q);
    void NcSolids(kv::Eqs& q);
    void CiSolids(kv::Eqs& q);

    // body(element 1) of the sub-model array of a slot, when the options
    // select the slot and the element exists.
    template <class E, class F>
    void IfSelected(const kv::Read& r, int slot, QV_ARRAY_I<E, E>& array, QV_Set& set, F body) {
        // The options are checked before the element lookup. A deselected slot therefore never
        // reaches body, even if its set still holds an element from an earlier pass.
        if (!Selected(r, slot)) return;
        // A null element means the slot's set is still empty, and body is skipped. E is deduced
        // from the array, so body's parameter must name that element type, for example
        // QV_PROPS_FLASH2&.
        if (E* e = exchanger::Element(r, array, set)) body(*e);
    }

    // f(k, element 1) of the sub-model that carries the polymer attributes,
    // chosen by the valid phases alone: k is 0 to 5 for "Vapor-Liquid",
    // "Vapor-Liquid-FreeWater", "Vapor-Liquid-Liquid", "Vapor-Only",
    // "Liquid-Only" and "Liquid-FreeWater". A sub-model that is switched off
    // (the plain flash or liquid under true components) is skipped.
    template <class F>
    void WithPolymerSubModel(const kv::Read& r, F f) {
        // The parameter array is auto& so that each branch can pass a sub-model array of a
        // different type. For the same reason, f must accept any element type, as the generic
        // lambda in AssignPolymer does.
        auto with = [&](int k, auto& array, QV_Set& set) {
            // An element that is missing, for example under true components where the plain flash
            // or liquid is switched off, leaves f uncalled. AssignPolymer then writes no polymer
            // row.
            if (auto* e = exchanger::Element(r, array, set)) f(k, *e);
        };
        // The first valid-phases value that matches decides the sub-model. A value that matches
        // none of the six selects nothing. The k passed on is the row number in kPolymerRows, so
        // "Vapor-Liquid-Liquid" uses statements kPolymerRows[10] to [14].
        if (props::Is(r, "Vapor-Liquid", VALIDPHASES))
            with(0, PFLASH2, QV_PFLASH2_SET1);
        else if (props::Is(r, "Vapor-Liquid-FreeWater", VALIDPHASES))
            with(1, PFLASH2W, QV_PFLASH2W_SET1);
        else if (props::Is(r, "Vapor-Liquid-Liquid", VALIDPHASES))
            with(2, PFLASH3, QV_PFLASH3_SET1);
        else if (props::Is(r, "Vapor-Only", VALIDPHASES))
            with(3, PVAP, QV_PVAP_SET1);
        else if (props::Is(r, "Liquid-Only", VALIDPHASES))
            with(4, PLIQ, QV_PLIQ_SET1);
        else if (props::Is(r, "Liquid-FreeWater", VALIDPHASES))
            with(5, PLIQW, QV_PLIQW_SET1);
    }

    // The ten user-attribute families of the CI substream, 1 to 5 and A to
    // E: the holdup, the outlet values, the inflow and the components that
    // carry the attribute.
    struct UserAttribute {
        // The holdup array, MCAUSR<G>. AssignSolids gives each of its elements, over comps ×
        // CAUSRATTS, an initial specification.
        QV_ARRAY_SS<QV_HOLDUP_MOL, QV_HOLDUP_MOL>& holdup;
        // The outlet values of the group, OUT_P_CAUSR<G>.
        QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>& out;
        // The inflow of the group, SIGMAFZ_CI_CAUSR<G>.
        QV_ARRAY_SS<QV_FLOW_MOL, QV_FLOW_MOL>& in;
        // The global link of the group's components, CAUSR<G>COMPS. AssignSolids reads it through
        // GlobalLink() each time a group's loop starts. All four fields are references into the
        // model, so a UserAttribute is only valid while its model lives.
        QV_Global<QV_STRINGSET>& comps;
    };
// Builds one brace initializer per group and pastes G into the four member names. The MEMBER
// parameter is unused and exists only to fit KORVELDYNVOL_CAUSR's F(MEMBER, G) shape, so the macro
// is invoked with an empty argument. Its trailing comma is allowed inside the braced list.
#define KORVELDYNVOL_USER_ATTRIBUTE(MEMBER, G) UserAttribute{MCAUSR##G, OUT_P_CAUSR##G, SIGMAFZ_CI_CAUSR##G, CAUSR##G##COMPS},
    // Returns the ten groups in the order 1 to 5, then A to E. AssignSolids gives the j-th group
    // statement kSolids[15 + j], so reordering the groups reorders those statements.
    std::array<UserAttribute, 10> UserAttributes() { return {KORVELDYNVOL_CAUSR(KORVELDYNVOL_USER_ATTRIBUTE, )}; }
#undef KORVELDYNVOL_USER_ATTRIBUTE
};
