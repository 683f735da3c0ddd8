// The holdup volume model of the Korvel library: its members, the sizing of
// its arrays, its numbered assignments under the default options and under
// the options that switch its property sub-models, the inputs it hands those
// sub-models, and its lifecycle through the host.
#include "exchanger_fixture.h"
#include "found.h"
#include "kvhost/structure.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <tuple>

using namespace kvtest;

namespace {

// The members in the order they are declared to the platform.
const std::vector<Member> kMembers = {
    {"CAUSR1COMPS", "QV_Global<QV_STRINGSET>", "Components with CAUSR1 attribute"},
    {"CAUSR2COMPS", "QV_Global<QV_STRINGSET>", "Components with CAUSR2 attribute"},
    {"CAUSR3COMPS", "QV_Global<QV_STRINGSET>", "Components with CAUSR3 attribute"},
    {"CAUSR4COMPS", "QV_Global<QV_STRINGSET>", "Components with CAUSR4 attribute"},
    {"CAUSR5COMPS", "QV_Global<QV_STRINGSET>", "Components with CAUSR5 attribute"},
    {"CAUSRACOMPS", "QV_Global<QV_STRINGSET>", "Components with CAUSRA attribute"},
    {"CAUSRATTS", "QV_Global<QV_STRINGSET>", nullptr},
    {"CAUSRBCOMPS", "QV_Global<QV_STRINGSET>", "Components with CAUSRB attribute"},
    {"CAUSRCCOMPS", "QV_Global<QV_STRINGSET>", "Components with CAUSRC attribute"},
    {"CAUSRDCOMPS", "QV_Global<QV_STRINGSET>", "Components with CAUSRD attribute"},
    {"CAUSRECOMPS", "QV_Global<QV_STRINGSET>", "Components with CAUSRE attribute"},
    {"DISTRIBUTION", "QV_Global<QV_ONOFF>", "Switch for Polymer MWD"},
    {"F_MAX", "QV_Global<QV_REALPARAMETER>", "Flow rate upper limit (kmol/hr)"},
    {"F_MIN", "QV_Global<QV_REALPARAMETER>", nullptr},
    {"GENANALATTS", "QV_Global<QV_STRINGSET>", nullptr},
    {"GENANALCOMPS", "QV_Global<QV_STRINGSET>", "Components with GENANAL attribute"},
    {"GLOBALPDRIVEN", "QV_Global<QV_LOGICALPARAMETER>", "Simulation is pressure driven"},
    {"GLOBALRFLOW", "QV_Global<QV_LOGICALPARAMETER>", "Simulation supports reverse flow"},
    {"GLOBALTIMESCALER", "QV_Global<QV_TIMESCALERPARAMETER>", "Seconds per model time unit"},
    {"KTC", "QV_Global<QV_REALPARAMETER>", "TrueComps tuning parameter for fictitious controller"},
    {"NINTERVALSCI", "QV_Global<QV_INTEGERPARAMETER>", "Number of intervals for CI substreams"},
    {"NINTERVALSNC", "QV_Global<QV_INTEGERPARAMETER>", "Number of intervals for NC substreams"},
    {"NPTSMWD", "QV_Global<QV_INTEGERPARAMETER>", "Number of points sampled in calculation of MWD"},
    {"PROXANALATTS", "QV_Global<QV_STRINGSET>", nullptr},
    {"PROXANALCOMPS", "QV_Global<QV_STRINGSET>", "Components with PROXANAL attribute"},
    {"SULFANALATTS", "QV_Global<QV_STRINGSET>", nullptr},
    {"SULFANALCOMPS", "QV_Global<QV_STRINGSET>", "Components with SULFANAL attribute"},
    {"T_MAX", "QV_Global<QV_REALPARAMETER>", "Temperature upper limit (C)"},
    {"T_MIN", "QV_Global<QV_REALPARAMETER>", "Temperature lower limit (C)"},
    {"TOL_MCP", "QV_Global<QV_REALPARAMETER>", "TrueComps tolerance to prevent singularity when Mcp = 0"},
    {"UCF13", "QV_Global<QV_REALPARAMETER>", nullptr},
    {"UCF18", "QV_Global<QV_REALPARAMETER>", nullptr},
    {"ULTANALATTS", "QV_Global<QV_STRINGSET>", nullptr},
    {"ULTANALCOMPS", "QV_Global<QV_STRINGSET>", "Components with ULTANAL attribute"},
    {"UPPER", "QV_Global<QV_INTEGERPARAMETER>", "Upper limit on distribution"},
    {"TIMESCALER", "QV_TIMESCALERPARAMETER", nullptr},
    {"VALIDPHASES", "QV_VALIDFWPHASETYPE", "Valid phases"},
    {"EQHEATCAP", "QV_YESNO", "Model equipment heat capacity"},
    {"PDRIVEN", "QV_LOGICALPARAMETER", "Simulation is pressure driven"},
    {"DECANT", "QV_LOGICALPARAMETER", nullptr},
    {"FRAC_MIN", "QV_REALPARAMETER", "Minimum liquid/vapor fractions for ramping"},
    {"E", "QV_HOLDUP_HEAT", "Internal energy"},
    {"F_OUTR", "QV_FLOW_MOL_REV", nullptr},
    {"FL1_OUTR", "QV_FLOW_MOL_REV", nullptr},
    {"FL2_OUTR", "QV_FLOW_MOL_REV", nullptr},
    {"FV_OUTR", "QV_FLOW_MOL_VAP_REV", nullptr},
    {"FVL1_OUTR", "QV_FLOW_MOL_REV", nullptr},
    {"FL_OUT", "QV_FLOW_MOL_LIQ_REV", nullptr},
    {"FL1_OUT", "QV_FLOW_MOL_LIQ_REV", nullptr},
    {"FL2_OUT", "QV_FLOW_MOL_LIQ_REV", nullptr},
    {"FV_OUT", "QV_FLOW_MOL_VAP_REV", nullptr},
    {"FVL1_OUT", "QV_FLOW_MOL_REV", nullptr},
    {"H", "QV_ENTH_MOL", "Mixture molar enthalpy"},
    {"HL", "QV_ENTH_MOL_LIQ", "Liquid molar enthalpy"},
    {"HL1", "QV_ENTH_MOL_LIQ", "Liquid 1 molar enthalpy"},
    {"HL2", "QV_ENTH_MOL_LIQ", "Liquid 2 molar enthalpy"},
    {"HV", "QV_ENTH_MOL_VAP", "Vapor molar enthalpy"},
    {"LF", "QV_FRACTION", "Molar liquid fraction"},
    {"LF1", "QV_FRACTION", "Molar liquid 1 fraction"},
    {"LF2", "QV_FRACTION", "Molar liquid 2 fraction"},
    {"M", "QV_HOLDUP_MOL", "Total molar holdup"},
    {"MC", "QV_ARRAY_S<QV_HOLDUP_MOL, QV_HOLDUP_MOL>", "Component molar holdup"},
    {"ML", "QV_HOLDUP_MOL", "Liquid molar holdup"},
    {"ML1", "QV_HOLDUP_MOL", "Liquid 1 molar holdup"},
    {"ML2", "QV_HOLDUP_MOL", "Liquid 2 molar holdup"},
    {"MV", "QV_HOLDUP_MOL", "Vapor molar holdup"},
    {"MWL", "QV_MOLWEIGHT", "Liquid molar weight"},
    {"MWL1", "QV_MOLWEIGHT", "Liquid 1 molar weight"},
    {"MWL2", "QV_MOLWEIGHT", "Liquid 2 molar weight"},
    {"MWV", "QV_MOLWEIGHT", "Vapor molar weight"},
    {"P", "QV_PRESSURE", "Pressure"},
    {"RHO", "QV_DENS_MOL", "Molar density"},
    {"RHOL", "QV_DENS_MOL_LIQ", "Liquid molar density"},
    {"RHOL1", "QV_DENS_MOL_LIQ", "Liquid 1 molar density"},
    {"RHOL2", "QV_DENS_MOL_LIQ", "Liquid 2 molar density"},
    {"RHOV", "QV_DENS_MOL_VAP", "Vapor molar density"},
    {"T", "QV_TEMPERATURE", "Temperature"},
    {"X", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", "Outlet liquid mole fraction"},
    {"X1", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", "Outlet liquid 1 mole fraction"},
    {"X2", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", "Outlet liquid 2 mole fraction"},
    {"Y", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", "Outlet vapor mole fraction"},
    {"V", "QV_VOLUME_HX_KORVELDYNVOL", "Total volume"},
    {"VF", "QV_FRACTION", "Molar vapor fraction"},
    {"VL", "QV_VOLUME", "Liquid volume"},
    {"VL1", "QV_VOLUME", "Liquid 1 volume"},
    {"VL2", "QV_VOLUME", "Liquid 2 volume"},
    {"VL1F", "QV_FRACTION", nullptr},
    {"VOL", "QV_VOLUME", "Volume"},
    {"VV", "QV_VOLUME", "Vapor volume"},
    {"V_GAIN", "QV_POSITIVE", nullptr},
    {"Z", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", "Mixture mole fraction"},
    {"EQUIPMASS", "QV_MASS", "Mass of vessel"},
    {"EQUIPCP", "QV_CP_MASS", "Specific heat capacity of vessel"},
    {"IN_F_F", "QV_FLOW_MOL_REV", nullptr},
    {"IN_F_P", "QV_PRESSURE", nullptr},
    {"IN_F_T", "QV_TEMPERATURE", nullptr},
    {"IN_F_Z", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", nullptr},
    {"IN_F_H", "QV_ENTH_MOL", nullptr},
    {"IN_F_AV", "QV_FRACTION", nullptr},
    {"IN_F_TREV", "QV_TEMPERATURE", nullptr},
    {"IN_F_HREV", "QV_ENTH_MOL", nullptr},
    {"IN_F_ZREV", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", nullptr},
    {"IN_F_AVREV", "QV_FRACTION", nullptr},
    {"OUT_P_F", "QV_FLOW_MOL_REV", nullptr},
    {"OUT_P_P", "QV_PRESSURE", nullptr},
    {"OUT_P_T", "QV_TEMPERATURE", nullptr},
    {"OUT_P_Z", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", nullptr},
    {"OUT_P_H", "QV_ENTH_MOL", nullptr},
    {"OUT_P_AV", "QV_FRACTION", nullptr},
    {"OUT_P_V", "QV_VOL_MOL", nullptr},
    {"OUT_P_TREV", "QV_TEMPERATURE", nullptr},
    {"OUT_P_HREV", "QV_ENTH_MOL", nullptr},
    {"OUT_P_ZREV", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", nullptr},
    {"OUT_P_AVREV", "QV_FRACTION", nullptr},
    {"OUT_WD_F", "QV_FLOW_MOL", nullptr},
    {"OUT_WD_P", "QV_PRESSURE", nullptr},
    {"OUT_WD_T", "QV_TEMPERATURE", nullptr},
    {"OUT_WD_Z", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", nullptr},
    {"OUT_WD_H", "QV_ENTH_MOL", nullptr},
    {"OUT_WD_AV", "QV_FRACTION", nullptr},
    {"OUT_WD_V", "QV_VOL_MOL", nullptr},
    {"SOLIDSPRESENT", "QV_YESNO", "NC or CI solids present?"},
    {"NCSOLID", "QV_INTEGERSET", nullptr},
    {"CISOLID", "QV_INTEGERSET", nullptr},
    {"VSOLID", "QV_VOLUME", "Volume occupied by solids"},
    {"SIGMAFMHM_NC", "QV_ARRAY_I<QV_ENTHFLOW, QV_ENTHFLOW>", nullptr},
    {"SIGMAFH_CI", "QV_ARRAY_I<QV_ENTHFLOW, QV_ENTHFLOW>", nullptr},
    {"OUT_P_FM_NC", "QV_ARRAY_I<QV_FLOW_MASS_REV, QV_FLOW_MASS_REV>", nullptr},
    {"OUT_P_HM_NC", "QV_ARRAY_I<QV_ENTH_MASS, QV_ENTH_MASS>", nullptr},
    {"OUT_P_F_CI", "QV_ARRAY_I<QV_FLOW_MOL_REV, QV_FLOW_MOL_REV>", nullptr},
    {"OUT_P_H_CI", "QV_ARRAY_I<QV_ENTH_MOL, QV_ENTH_MOL>", nullptr},
    {"SUM_NC", "QV_HOLDUP_MASS", "Total NC solids holdup"},
    {"SUM_CI", "QV_HOLDUP_MOL", "Total CI solids holdup"},
    {"CHEMID", "QV_STRINGPARAMETER", nullptr},
    {"F_T", "QV_FLOW_MOL_REV", "True total mole flow"},
    {"GEN", "QV_ARRAY_S<QV_NOTYPE, QV_NOTYPE>", "Electrolyte chemistry component generation rate"},
    {"GLOBALCHEM", "QV_STRINGSET", nullptr},
    {"H_T", "QV_ENTH_MOL", "True stream molar enthalpy"},
    {"MCP", "QV_ARRAY_S<QV_NOTYPE, QV_NOTYPE>", "Component molar holdup"},
    {"SIMAPP", "QV_STRINGSET", "Simulation approach"},
    {"SSIMAPP", "QV_STRINGPARAMETER", nullptr},
    {"TRUECOMPS", "QV_YESNO", "Flash uses True Components"},
    {"Z_T", "QV_ARRAY_S<QV_MOLEFRACTION_WIDE, QV_MOLEFRACTION_WIDE>", "True components molefraction"},
    {"CHEMISTRYNAME", "QV_GLOBALSTRUCTUREREFNAME<QV_CHEMISTRY>", "Name of the Global Structure of Electrolyte Chemistry Information"},
    {"QV_PSOL_SET1", "QV_INTEGERSET", nullptr},
    {"PSOL", "QV_ARRAY_I<QV_PROPS_SOLID, QV_PROPS_SOLID>", nullptr},
    {"QV_PVAP_SET1", "QV_INTEGERSET", nullptr},
    {"PVAP", "QV_ARRAY_I<QV_PROPS_VAPOR, QV_PROPS_VAPOR>", nullptr},
    {"QV_PLIQ_SET1", "QV_INTEGERSET", nullptr},
    {"PLIQ", "QV_ARRAY_I<QV_PROPS_LIQUID, QV_PROPS_LIQUID>", nullptr},
    {"QV_PELIQ_SET1", "QV_INTEGERSET", nullptr},
    {"PELIQ", "QV_ARRAY_I<QV_PROPS_EFLASH, QV_PROPS_EFLASH>", nullptr},
    {"QV_PLIQW_SET1", "QV_INTEGERSET", nullptr},
    {"PLIQW", "QV_ARRAY_I<QV_PROPS_LWE, QV_PROPS_LWE>", nullptr},
    {"QV_PFLASH2_SET1", "QV_INTEGERSET", nullptr},
    {"PFLASH2", "QV_ARRAY_I<QV_PROPS_FLASH2, QV_PROPS_FLASH2>", nullptr},
    {"QV_PEFLASH2_SET1", "QV_INTEGERSET", nullptr},
    {"PEFLASH2", "QV_ARRAY_I<QV_PROPS_EFLASH, QV_PROPS_EFLASH>", nullptr},
    {"QV_PFLASH2W_SET1", "QV_INTEGERSET", nullptr},
    {"PFLASH2W", "QV_ARRAY_I<QV_PROPS_FLASH2W, QV_PROPS_FLASH2W>", nullptr},
    {"QV_PFLASH3_SET1", "QV_INTEGERSET", nullptr},
    {"PFLASH3", "QV_ARRAY_I<QV_PROPS_FLASH3, QV_PROPS_FLASH3>", nullptr},
    {"POLYMER", "QV_STRINGSET", nullptr},
    {"CATALYST", "QV_STRINGSET", nullptr},
    {"SEGMENTS", "QV_STRINGSET", nullptr},
    {"SITES", "QV_INTEGERSET", nullptr},
    {"POLYMERPROP", "QV_LOGICALPARAMETER", nullptr},
    {"CATALYSTPROP", "QV_LOGICALPARAMETER", nullptr},
    {"ATTS", "QV_STRINGSET", nullptr},
    {"SEGATTS", "QV_STRINGSET", nullptr},
    {"SITEATTS", "QV_STRINGSET", nullptr},
    {"SITESEGATTS", "QV_STRINGSET", nullptr},
    {"CATATTS", "QV_STRINGSET", nullptr},
    {"CATSITEATTS", "QV_STRINGSET", nullptr},
    {"POLSCALESET", "QV_STRINGSET", nullptr},
    {"POLSCALES", "QV_ARRAY_S<QV_REALPARAMETER, QV_REALPARAMETER>", nullptr},
    {"MSCALAR", "QV_ARRAY_S<QV_POLATTRIBUTES, QV_POLATTRIBUTES>", nullptr},
    {"MSEG", "QV_ARRAY_SS<QV_POLATTRIBUTES, QV_POLATTRIBUTES>", nullptr},
    {"MSITE", "QV_ARRAY_IS<QV_POLATTRIBUTES, QV_POLATTRIBUTES>", nullptr},
    {"MSITESEG", "QV_ARRAY_SIS<QV_POLATTRIBUTES, QV_POLATTRIBUTES>", nullptr},
    {"MCATSCALAR", "QV_ARRAY_S<QV_POLATTRIBUTES, QV_POLATTRIBUTES>", nullptr},
    {"MCATSITE", "QV_ARRAY_IS<QV_POLATTRIBUTES, QV_POLATTRIBUTES>", nullptr},
    {"ZMOMC", "QV_ZMOM_MASS", nullptr},
    {"SFLOWC", "QV_ARRAY_S<QV_SEG_MASS, QV_SEG_MASS>", nullptr},
    {"SMOMC", "QV_SMOM_MASS", nullptr},
    {"MWS", "QV_ARRAY_S<QV_MOLWEIGHT, QV_MOLWEIGHT>", nullptr},
    {"RSET", "QV_INTEGERSET", nullptr},
    {"ITAU", "QV_REALPARAMETER", nullptr},
    {"IBETA", "QV_REALPARAMETER", nullptr},
    {"IN_F_POLSCALAR", "QV_ARRAY_S<QV_POLATTRIBUTES, QV_POLATTRIBUTES>", nullptr},
    {"IN_F_POLSEG", "QV_ARRAY_SS<QV_POLATTRIBUTES, QV_POLATTRIBUTES>", nullptr},
    {"IN_F_POLSITE", "QV_ARRAY_IS<QV_POLATTRIBUTES, QV_POLATTRIBUTES>", nullptr},
    {"IN_F_POLSITESEG", "QV_ARRAY_SIS<QV_POLATTRIBUTES, QV_POLATTRIBUTES>", nullptr},
    {"IN_F_CATSCALAR", "QV_ARRAY_S<QV_POLATTRIBUTES, QV_POLATTRIBUTES>", nullptr},
    {"IN_F_CATSITE", "QV_ARRAY_IS<QV_POLATTRIBUTES, QV_POLATTRIBUTES>", nullptr},
    {"IN_F_W", "QV_ARRAY_I<QV_POS_LARGE, QV_POS_LARGE>", nullptr},
    {"OUT_P_POLSCALAR", "QV_ARRAY_S<QV_POLATTRIBUTES, QV_POLATTRIBUTES>", nullptr},
    {"OUT_P_POLSEG", "QV_ARRAY_SS<QV_POLATTRIBUTES, QV_POLATTRIBUTES>", nullptr},
    {"OUT_P_POLSITE", "QV_ARRAY_IS<QV_POLATTRIBUTES, QV_POLATTRIBUTES>", nullptr},
    {"OUT_P_POLSITESEG", "QV_ARRAY_SIS<QV_POLATTRIBUTES, QV_POLATTRIBUTES>", nullptr},
    {"OUT_P_CATSCALAR", "QV_ARRAY_S<QV_POLATTRIBUTES, QV_POLATTRIBUTES>", nullptr},
    {"OUT_P_CATSITE", "QV_ARRAY_IS<QV_POLATTRIBUTES, QV_POLATTRIBUTES>", nullptr},
    {"OUT_P_W", "QV_ARRAY_I<QV_POS_LARGE, QV_POS_LARGE>", nullptr},
    {"VCI", "QV_VOLUME", "Volume occupied by CI solids"},
    {"VNC", "QV_VOLUME", "Volume occupied by NC solids"},
    {"PSDCI", "QV_INTEGERPARAMETER", nullptr},
    {"PSDNC", "QV_INTEGERPARAMETER", nullptr},
    {"NCSOLIDS", "QV_COMPONENTLISTNAME", "Componentlist name of NC substream"},
    {"CISOLIDS", "QV_COMPONENTLISTNAME", "Componentlist name of CI substream"},
    {"MW_CI", "QV_ARRAY_I<QV_MOLWEIGHT, QV_MOLWEIGHT>", nullptr},
    {"MWS_CI", "QV_ARRAY_S<QV_MOLWEIGHT, QV_MOLWEIGHT>", nullptr},
    {"RHOM_NC", "QV_POS_SMALL", nullptr},
    {"RHO_CI", "QV_DENS_MOL", nullptr},
    {"M_NC", "QV_ARRAY_S<QV_HOLDUP_MASS, QV_HOLDUP_MASS>", "NC Solid holdup"},
    {"QV_WM_NC_SET1", "QV_INTEGERSET", nullptr},
    {"WM_NC", "QV_ARRAY_I<QV_POS_LARGE, QV_POS_LARGE>", nullptr},
    {"OUT_P_ZM_NC", "QV_ARRAY_S<QV_MASSFRACTION, QV_MASSFRACTION>", nullptr},
    {"QV_OUT_P_PSD_NC_SET1", "QV_INTEGERSET", nullptr},
    {"OUT_P_PSD_NC", "QV_ARRAY_I<QV_MASSFRACTION, QV_MASSFRACTION>", nullptr},
    {"OUT_P_PROXANAL", "QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>", nullptr},
    {"OUT_P_ULTANAL", "QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>", nullptr},
    {"OUT_P_SULFANAL", "QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>", nullptr},
    {"OUT_P_GENANAL", "QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>", nullptr},
    {"SIGMAFMZM_NC", "QV_ARRAY_S<QV_FLOW_MASS, QV_FLOW_MASS>", nullptr},
    {"QV_SIGMAFMPSD_NC_SET1", "QV_INTEGERSET", nullptr},
    {"SIGMAFMPSD_NC", "QV_ARRAY_I<QV_FLOW_MASS, QV_FLOW_MASS>", nullptr},
    {"SIGMAFMZM_NC_PROX", "QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>", nullptr},
    {"SIGMAFMZM_NC_ULT", "QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>", nullptr},
    {"SIGMAFMZM_NC_SULF", "QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>", nullptr},
    {"SIGMAFMZM_NC_GEN", "QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>", nullptr},
    {"MPROX", "QV_ARRAY_SS<QV_HOLDUP_MASS, QV_HOLDUP_MASS>", "Proximate analysis holdup"},
    {"MULT", "QV_ARRAY_SS<QV_HOLDUP_MASS, QV_HOLDUP_MASS>", "Ultimate analysis holdup"},
    {"MSULF", "QV_ARRAY_SS<QV_HOLDUP_MASS, QV_HOLDUP_MASS>", "Sulfur analysis holdup"},
    {"MGEN", "QV_ARRAY_SS<QV_HOLDUP_MASS, QV_HOLDUP_MASS>", "General analysis holdup"},
    {"M_CI", "QV_ARRAY_S<QV_HOLDUP_MOL, QV_HOLDUP_MOL>", "CI Solid holdup"},
    {"QV_WM_CI_SET1", "QV_INTEGERSET", nullptr},
    {"WM_CI", "QV_ARRAY_I<QV_POS_LARGE, QV_POS_LARGE>", nullptr},
    {"OUT_P_Z_CI", "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>", nullptr},
    {"QV_OUT_P_PSD_CI_SET1", "QV_INTEGERSET", nullptr},
    {"OUT_P_PSD_CI", "QV_ARRAY_I<QV_MOLEFRACTION, QV_MOLEFRACTION>", nullptr},
    {"OUT_P_CAUSR1", "QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>", nullptr},
    {"OUT_P_CAUSR2", "QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>", nullptr},
    {"OUT_P_CAUSR3", "QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>", nullptr},
    {"OUT_P_CAUSR4", "QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>", nullptr},
    {"OUT_P_CAUSR5", "QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>", nullptr},
    {"OUT_P_CAUSRA", "QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>", nullptr},
    {"OUT_P_CAUSRB", "QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>", nullptr},
    {"OUT_P_CAUSRC", "QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>", nullptr},
    {"OUT_P_CAUSRD", "QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>", nullptr},
    {"OUT_P_CAUSRE", "QV_ARRAY_SS<QV_COMPONENTATTRIBUTE, QV_COMPONENTATTRIBUTE>", nullptr},
    {"SIGMAFZ_CI", "QV_ARRAY_S<QV_FLOW_MOL, QV_FLOW_MOL>", nullptr},
    {"QV_SIGMAFPSD_CI_SET1", "QV_INTEGERSET", nullptr},
    {"SIGMAFPSD_CI", "QV_ARRAY_I<QV_FLOW_MOL, QV_FLOW_MOL>", nullptr},
    {"SIGMAFZ_CI_CAUSR1", "QV_ARRAY_SS<QV_FLOW_MOL, QV_FLOW_MOL>", nullptr},
    {"SIGMAFZ_CI_CAUSR2", "QV_ARRAY_SS<QV_FLOW_MOL, QV_FLOW_MOL>", nullptr},
    {"SIGMAFZ_CI_CAUSR3", "QV_ARRAY_SS<QV_FLOW_MOL, QV_FLOW_MOL>", nullptr},
    {"SIGMAFZ_CI_CAUSR4", "QV_ARRAY_SS<QV_FLOW_MOL, QV_FLOW_MOL>", nullptr},
    {"SIGMAFZ_CI_CAUSR5", "QV_ARRAY_SS<QV_FLOW_MOL, QV_FLOW_MOL>", nullptr},
    {"SIGMAFZ_CI_CAUSRA", "QV_ARRAY_SS<QV_FLOW_MOL, QV_FLOW_MOL>", nullptr},
    {"SIGMAFZ_CI_CAUSRB", "QV_ARRAY_SS<QV_FLOW_MOL, QV_FLOW_MOL>", nullptr},
    {"SIGMAFZ_CI_CAUSRC", "QV_ARRAY_SS<QV_FLOW_MOL, QV_FLOW_MOL>", nullptr},
    {"SIGMAFZ_CI_CAUSRD", "QV_ARRAY_SS<QV_FLOW_MOL, QV_FLOW_MOL>", nullptr},
    {"SIGMAFZ_CI_CAUSRE", "QV_ARRAY_SS<QV_FLOW_MOL, QV_FLOW_MOL>", nullptr},
    {"MCAUSR1", "QV_ARRAY_SS<QV_HOLDUP_MOL, QV_HOLDUP_MOL>", "User attribute holdup"},
    {"MCAUSR2", "QV_ARRAY_SS<QV_HOLDUP_MOL, QV_HOLDUP_MOL>", "User attribute holdup"},
    {"MCAUSR3", "QV_ARRAY_SS<QV_HOLDUP_MOL, QV_HOLDUP_MOL>", "User attribute holdup"},
    {"MCAUSR4", "QV_ARRAY_SS<QV_HOLDUP_MOL, QV_HOLDUP_MOL>", "User attribute holdup"},
    {"MCAUSR5", "QV_ARRAY_SS<QV_HOLDUP_MOL, QV_HOLDUP_MOL>", "User attribute holdup"},
    {"MCAUSRA", "QV_ARRAY_SS<QV_HOLDUP_MOL, QV_HOLDUP_MOL>", "User attribute holdup"},
    {"MCAUSRB", "QV_ARRAY_SS<QV_HOLDUP_MOL, QV_HOLDUP_MOL>", "User attribute holdup"},
    {"MCAUSRC", "QV_ARRAY_SS<QV_HOLDUP_MOL, QV_HOLDUP_MOL>", "User attribute holdup"},
    {"MCAUSRD", "QV_ARRAY_SS<QV_HOLDUP_MOL, QV_HOLDUP_MOL>", "User attribute holdup"},
    {"MCAUSRE", "QV_ARRAY_SS<QV_HOLDUP_MOL, QV_HOLDUP_MOL>", "User attribute holdup"},
};

// The nine sub-model arrays, in the order of their index sets.
const Names kSubModels = {"PSOL", "PVAP", "PLIQ", "PELIQ", "PLIQW", "PFLASH2", "PEFLASH2", "PFLASH2W", "PFLASH3"};
// The default component list for Make, in index order. Arrays keyed by component follow it, so
// sums such as statement 91's run over WATER, ETHANOL and BENZENE in that order. With three
// components each uniform mole fraction starts at 1/3.
const Names kThree = {"WATER", "ETHANOL", "BENZENE"};
// The ten suffixes of the component-attribute groups, in the order their OUT_P_CAUSR*,
// SIGMAFZ_CI_CAUSR* and MCAUSR* members are declared. The sizing test appends one entry per
// suffix, and statements 264 to 273 go through the same ten groups in this order.
const Names kGroups = {"1", "2", "3", "4", "5", "A", "B", "C", "D", "E"};

// Fixture for the holdup model. It binds the model name and the nine sub-model arrays so that
// every test builds and inspects the model in the same way.
class Holdup : public ExchangerTest {
protected:
    // Builds a KORVELDYNVOL model with the given user options over the given components, three by
    // default. Tests that need no components pass an empty list explicitly.
    ModelPtr Make(const Options& user, const Names& comps = kThree) { return MakeModel("KORVELDYNVOL", user, comps); }
    // Hands the nine sub-model array names to the base fixture's Switched. The tests compare its
    // result with a list that holds exactly one name for each valid option choice.
    Names Switched(QV_ModelType* m) { return ExchangerTest::Switched(m, kSubModels); }
};

// Uses Create rather than Make, so neither user options nor a component list go in. Only the
// member table and the declared defaults are checked.
TEST_F(Holdup, MembersAreDeclaredUnderTheHoldupInTheirOrder) {
    auto m = Create("KORVELDYNVOL");
    ASSERT_TRUE(m);
    // Right after creation the test's pointer holds the only reference.
    EXPECT_EQ(m->RefCount(), 1u);
    // kMembers gives the expected name, type and description in declaration order. Adding or
    // moving a member means changing that table at the same position.
    ExpectMembers(m.get(), kMembers);
    ExpectModelFrame(m.get(), "KORVELDYNVOL");
    // Two calls must give equal descriptions, so the default description has to come out the same
    // on every call.
    EXPECT_EQ(m->QV_DefaultDESCRIPTION(), m->QV_DefaultDESCRIPTION());
    // The holdup must not report that its container derives from the side model named in this
    // string.
    EXPECT_FALSE(m->ContainerDerivesFrom("Model KORVELSIDE\tV12"));
    // The total volume's own type: 1 m3 to start, at least 1e-6, at most what
    // any volume may be.
    EXPECT_EQ(ValueOf(m.get(), "V").Real(), 1.0);
    // The bounds belong to the total volume's own type QV_VOLUME_HX_KORVELDYNVOL, not to the plain
    // QV_VOLUME used by the other volumes.
    EXPECT_EQ(ValueOf(m.get(), "V.LOWER").Real(), 1e-6);
    EXPECT_EQ(ValueOf(m.get(), "V.UPPER").Real(), 1e10);
    // The liquid volume uses the plain volume type and starts at 10. This is ten times the total
    // volume's start of 1.
    EXPECT_EQ(ValueOf(m.get(), "VL").Real(), 10.0);
}

// Every array follows its index sets, in index order: the component list,
// the substreams' component lists, the holdup's own sets, the flowsheet-wide
// sets and the internal index sets that the assignments give.
TEST_F(Holdup, ArraysFollowTheirIndexSets) {
    // The fixed sets of this test. segs is set on the flowsheet and ncs/cis become the substreams'
    // component lists. The other sets reach the holdup through the user options below.
    const Names ncs = {"COAL"}, cis = {"SAND", "LIME"}, segs = {"S1", "S2"}, sites = {"1", "2"};
    const Names rset = {"1", "2", "3"}, atts = {"ZMOM"}, segatts = {"SFLOW", "SZMOM"}, siteatts = {"A"};
    const Names sitesegatts = {"B"}, catatts = {"C1", "C2"}, catsiteatts = {"D"}, scales = {"X1"};
    // The attribute lists of the proximate, ultimate and sulfur analyses. No option sets them, so
    // they must match the defaults of statements 24, 33 and 26.
    const Names prox = {"ASH", "FC", "MOISTURE", "VM"};
    const Names ult = {"ASH", "CARBON", "CHLORINE", "HYDROGEN", "NITROGEN", "OXYGEN", "SULFUR"};
    const Names sulf = {"ORGANIC", "PYRITIC", "SULFATE"};
    // gen and causr come in string order, not numeric order: ELEM10 sorts before ELEM2. This
    // matches the default texts of GENANALATTS (statement 15) and CAUSRATTS (statement 7).
    Names gen, causr, nc10, ci3;
    for (const char* e : {"1", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "2", "20", "3", "4", "5",
                          "6", "7", "8", "9"})
        gen.push_back(std::string("ELEM") + e);
    for (const char* e : {"1", "10", "2", "3", "4", "5", "6", "7", "8", "9"}) causr.push_back(std::string("ELEM") + e);
    // The NC particle-size arrays take 1 to 10 from the default NINTERVALSNC of 10. The CI ones
    // take 1 to 3 because the user options set NINTERVALSCI to 3.
    for (int i = 1; i <= 10; ++i) nc10.push_back(std::to_string(i));
    for (int i = 1; i <= 3; ++i) ci3.push_back(std::to_string(i));
    // SULFANALCOMPS is left out on purpose, so the sulfur-analysis arrays get an empty first
    // dimension. Only groups 1 and B of the component attributes get components; the other eight
    // groups stay empty.
    const Options user = {{"NCSOLID", "{1}"},         {"CISOLID", "{1, 2}"},       {"SITES", "{1, 2}"},
                          {"RSET", "{1, 2, 3}"},      {"ATTS", "{ZMOM}"},          {"SEGATTS", "{SFLOW, SZMOM}"},
                          {"SITEATTS", "{A}"},        {"SITESEGATTS", "{B}"},      {"CATATTS", "{C1, C2}"},
                          {"CATSITEATTS", "{D}"},     {"POLSCALESET", "{X1}"},     {"PROXANALCOMPS", "{COAL}"},
                          {"ULTANALCOMPS", "{COAL}"}, {"GENANALCOMPS", "{COAL}"}, {"CAUSR1COMPS", "{SAND}"},
                          {"CAUSRBCOMPS", "{LIME, SAND}"}, {"NINTERVALSCI", "3"}};
    // A group of arrays that share one index layout: dims holds one element list per dimension.
    struct Sizing {
        Names arrays;
        std::vector<Names> dims;  // the index sets' elements, in index order
    };
    // The expected layout of every array that does not depend on the component list. The eight
    // unselected sub-model arrays have one empty dimension. PFLASH2 has the single element "1"
    // because the default options select it.
    std::vector<Sizing> sizings = {
        {{"SIGMAFMHM_NC", "OUT_P_FM_NC", "OUT_P_HM_NC"}, {{"1"}}},
        {{"SIGMAFH_CI", "OUT_P_F_CI", "OUT_P_H_CI", "MW_CI"}, {{"1", "2"}}},
        {{"PSOL", "PVAP", "PLIQ", "PELIQ", "PLIQW", "PEFLASH2", "PFLASH2W", "PFLASH3"}, {{}}},
        {{"PFLASH2"}, {{"1"}}},
        {{"POLSCALES"}, {scales}},
        {{"MSCALAR", "IN_F_POLSCALAR", "OUT_P_POLSCALAR"}, {atts}},
        {{"MSEG", "IN_F_POLSEG", "OUT_P_POLSEG"}, {segs, segatts}},
        {{"MSITE", "IN_F_POLSITE", "OUT_P_POLSITE"}, {sites, siteatts}},
        {{"MSITESEG", "IN_F_POLSITESEG", "OUT_P_POLSITESEG"}, {segs, sites, sitesegatts}},
        {{"MCATSCALAR", "IN_F_CATSCALAR", "OUT_P_CATSCALAR"}, {catatts}},
        {{"MCATSITE", "IN_F_CATSITE", "OUT_P_CATSITE"}, {sites, catsiteatts}},
        {{"SFLOWC"}, {segs}},
        {{"IN_F_W", "OUT_P_W"}, {rset}},
        {{"MWS_CI", "M_CI", "OUT_P_Z_CI", "SIGMAFZ_CI"}, {cis}},
        {{"M_NC", "OUT_P_ZM_NC", "SIGMAFMZM_NC"}, {ncs}},
        {{"WM_NC", "OUT_P_PSD_NC", "SIGMAFMPSD_NC"}, {nc10}},
        {{"WM_CI", "OUT_P_PSD_CI", "SIGMAFPSD_CI"}, {ci3}},
        {{"OUT_P_PROXANAL", "SIGMAFMZM_NC_PROX", "MPROX"}, {ncs, prox}},
        {{"OUT_P_ULTANAL", "SIGMAFMZM_NC_ULT", "MULT"}, {ncs, ult}},
        {{"OUT_P_SULFANAL", "SIGMAFMZM_NC_SULF", "MSULF"}, {{}, sulf}},
        {{"OUT_P_GENANAL", "SIGMAFMZM_NC_GEN", "MGEN"}, {ncs, gen}},
    };
    // One entry per attribute group. The first dimension is that group's component option, so only
    // MCAUSR1 (SAND) and MCAUSRB (LIME, SAND) get elements. Every group's second dimension is the
    // ten CAUSRATTS elements.
    for (const auto& g : kGroups) {
        // LIME comes before SAND because the first index follows the option text "{LIME, SAND}",
        // not alphabetical order.
        const Names comps = g == "1" ? Names{"SAND"} : g == "B" ? Names{"LIME", "SAND"} : Names{};
        sizings.push_back({{"OUT_P_CAUSR" + g, "SIGMAFZ_CI_CAUSR" + g, "MCAUSR" + g}, {comps, causr}});
    }
    // The same layout is checked over zero, one and three components. Component-indexed arrays
    // must shrink to nothing when the list is empty, and the other arrays must not change.
    for (const Names& comps : {Names{}, Names{"WATER"}, kThree}) {
        // Each iteration starts from a fresh flowsheet so that the options and component lists of
        // the previous model do not carry over. The segments and substream lists are then set
        // again before the model is made.
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetOption("SEGMENTS", segs);
        QV_Flowsheet::Get().SetComponentList("NCSOLIDS", ncs);
        QV_Flowsheet::Get().SetComponentList("CISOLIDS", cis);
        auto m = Make(user, comps);
        ASSERT_TRUE(m);
        SCOPED_TRACE(testing::Message() << comps.size() << " components");
        // A copy per iteration, because the component-indexed group added next depends on comps.
        std::vector<Sizing> all = sizings;
        all.push_back({{"MC", "X", "X1", "X2", "Y", "Z", "IN_F_Z", "IN_F_ZREV", "OUT_P_Z", "OUT_P_ZREV", "OUT_WD_Z",
                        "GEN", "MCP", "Z_T", "MWS"},
                       {comps}});
        // Maps each array name to its dimension lists. Every name appears in only one group, so no
        // entry is overwritten.
        std::map<std::string, std::vector<Names>> want;
        for (const auto& s : all)
            for (const auto& a : s.arrays) want[a] = s.dims;
        // Counts only the properties that are QV_Matrix arrays. Scalars and sub-models that are
        // not arrays are skipped.
        int arrays = 0;
        for (int i = 0; i < m->PropertyCount(); ++i) {
            auto* arr = dynamic_cast<QV_Matrix*>(m->Property(i));
            if (!arr) continue;
            ++arrays;
            auto it = want.find(arr->Name());
            // An array that the table does not list fails here. Any new array member needs an
            // entry above, and the count at the end must be raised with it.
            ASSERT_NE(it, want.end()) << arr->Name();
            // Every combination of index-set elements, the first index
            // varying slowest.
            std::vector<Names> keys = {{}};
            // keys starts as one empty key, and each dimension multiplies it by its elements. For
            // example, MSEG over {S1,S2} × {SFLOW,SZMOM} gives (S1,SFLOW), (S1,SZMOM), (S2,SFLOW),
            // (S2,SZMOM). A dimension with no elements leaves no keys, as for PSOL or
            // OUT_P_SULFANAL.
            for (const Names& d : it->second) {
                std::vector<Names> next;
                for (const auto& k : keys)
                    for (const auto& e : d) {
                        next.push_back(k);
                        next.back().push_back(e);
                    }
                keys = next;
            }
            // The dimension count follows the number of index sets even when a set is empty. An
            // empty array still keeps its declared rank.
            EXPECT_EQ(arr->Dimensions(), static_cast<int>(it->second.size())) << arr->Name();
            ASSERT_EQ(arr->ElementCount(), static_cast<int>(keys.size())) << arr->Name();
            for (int e = 0; e < arr->ElementCount(); ++e) EXPECT_EQ(arr->KeyAt(e), keys[e]) << arr->Name();
        }
        // 108 is every name in the table: 63 in the fixed groups, 30 from the ten attribute groups
        // and 15 indexed by component. The count is the same for every component list.
        EXPECT_EQ(arrays, 108);
        ExpectHealthy(m.get());
    }
}

// The statements that run under the default options, over no, one and three
// components: every value with the number of the statement that gave it.
TEST_F(Holdup, DefaultAssignmentsCarryTheirStatementNumbers) {
    // The expected set texts, in the same string order as the gen and causr lists of the sizing
    // test.
    const std::string causr = "{ELEM1, ELEM10, ELEM2, ELEM3, ELEM4, ELEM5, ELEM6, ELEM7, ELEM8, ELEM9}";
    const std::string gen =
        "{ELEM1, ELEM10, ELEM11, ELEM12, ELEM13, ELEM14, ELEM15, ELEM16, ELEM17, ELEM18, ELEM19, ELEM2, ELEM20, "
        "ELEM3, ELEM4, ELEM5, ELEM6, ELEM7, ELEM8, ELEM9}";
    // Each entry gives a path, the statement that should have given its value, and the value's
    // text. The globals take statements 1 to 35 in their alphabetical declaration order. The
    // numbering then jumps to 51, because 36 to 50 size the index sets, as checked in the next
    // test.
    const std::vector<Want> wants = {
        {"CAUSR1COMPS", 1, "{}"},    {"CAUSR2COMPS", 2, "{}"},     {"CAUSR3COMPS", 3, "{}"},
        {"CAUSR4COMPS", 4, "{}"},    {"CAUSR5COMPS", 5, "{}"},     {"CAUSRACOMPS", 6, "{}"},
        {"CAUSRATTS", 7, causr},     {"CAUSRBCOMPS", 8, "{}"},     {"CAUSRCCOMPS", 9, "{}"},
        {"CAUSRDCOMPS", 10, "{}"},   {"CAUSRECOMPS", 11, "{}"},    {"DISTRIBUTION", 12, "Off"},
        {"F_MAX", 13, "1000000"},    {"F_MIN", 14, "0"},           {"GENANALATTS", 15, gen},
        {"GENANALCOMPS", 16, "{}"},  {"GLOBALPDRIVEN", 17, "False"}, {"GLOBALRFLOW", 18, "False"},
        {"GLOBALTIMESCALER", 19, "3600"}, {"KTC", 20, "100"},      {"NINTERVALSCI", 21, "10"},
        {"NINTERVALSNC", 22, "10"},  {"NPTSMWD", 23, "100"},       {"PROXANALATTS", 24, "{ASH, FC, MOISTURE, VM}"},
        {"PROXANALCOMPS", 25, "{}"}, {"SULFANALATTS", 26, "{ORGANIC, PYRITIC, SULFATE}"},
        {"SULFANALCOMPS", 27, "{}"}, {"T_MAX", 28, "9726.85"},     {"T_MIN", 29, "-253.15"},
        {"TOL_MCP", 30, "1e-10"},    {"UCF13", 31, "0.0001"},      {"UCF18", 32, "1000000"},
        {"ULTANALATTS", 33, "{ASH, CARBON, CHLORINE, HYDROGEN, NITROGEN, OXYGEN, SULFUR}"},
        {"ULTANALCOMPS", 34, "{}"},  {"UPPER", 35, "100000"},
        {"TIMESCALER", 51, "3600"},  {"VALIDPHASES", 52, "Vapor-Liquid"}, {"EQHEATCAP", 53, "No"},
        {"PDRIVEN", 54, "False"},    {"DECANT", 55, "False"},      {"FRAC_MIN", 56, "0.0001"},
        {"E.SPEC", 57, "Initial"},   {"T.UPPER", 59, "9726.85"},   {"T.LOWER", 60, "-253.15"},
        {"V_GAIN", 65, "1"},         {"V_GAIN.SPEC", 66, "Fixed"}, {"IN_F_AV", 71, "1"},
        {"IN_F_AVREV", 75, "1"},     {"OUT_P_AV", 79, "1"},        {"OUT_P_AVREV", 83, "1"},
        {"OUT_WD_AV", 87, "1"},      {"SOLIDSPRESENT", 88, "No"},  {"VSOLID", 89, "0"},
        {"SUM_NC", 90, "0"},         {"SUM_CI", 91, "0"},          {"GLOBALCHEM", 93, "{}"},
        {"SIMAPP", 95, "{}"},        {"TRUECOMPS", 101, "No"},     {"T.SPEC", -1, "Free"},
        {"F_OUTR.LOWER", 197, "0"},  {"FL_OUT.LOWER", 198, "0"},   {"FL1_OUT.LOWER", 199, "0"},
        {"FL2_OUT.LOWER", 200, "0"}, {"FV_OUT.LOWER", 201, "0"},   {"FL1_OUTR.LOWER", -1, "-1e+10"},
        {"FV_OUTR.LOWER", -1, "-1e+10"}, {"POLYMER", 202, "{P1}"}, {"CATALYST", 203, "{}"},
        {"SEGMENTS", 204, "{S1, S2}"}, {"POLYMERPROP", 205, "False"}, {"CATALYSTPROP", 206, "False"},
        {"ITAU", 207, "0.0002"},     {"IBETA", 208, "0.0001"},     {"VCI", 249, "0"},
        {"VNC", 250, "0"},           {"PSDCI", 251, "0"},          {"PSDNC", 252, "0"},
        {"RHOM_NC", 253, "1"},       {"WM_NC(1).LOWER", 254, "-1"}, {"WM_NC(10).LOWER", 254, "-1"},
        {"WM_CI(10).LOWER", 255, "-1"}, {"WM_NC(1).SPEC", -1, "Free"},
    };
    // For each temperature, the upper bound comes from the listed statement and the lower bound
    // from the next one. For example, IN_F_T.UPPER is given by 68 and IN_F_T.LOWER by 69. Both
    // copy T_MAX and T_MIN.
    const std::pair<const char*, int> bounded[] = {
        {"IN_F_T", 68}, {"IN_F_TREV", 72}, {"OUT_P_T", 76}, {"OUT_P_TREV", 80}, {"OUT_WD_T", 84}};
    // The compositions that every statement starts uniform. Each element is set to 1 over the
    // number of components, from one statement per array.
    const std::pair<const char*, int> uniform[] = {{"X", 61},         {"X1", 62},        {"X2", 63},
                                                   {"Y", 64},         {"Z", 67},         {"IN_F_Z", 70},
                                                   {"IN_F_ZREV", 74}, {"OUT_P_Z", 78},   {"OUT_P_ZREV", 82},
                                                   {"OUT_WD_Z", 86}};
    // The default statements are checked over zero, one and three components so that loops over an
    // empty component list still give the same statement numbers everywhere else.
    for (const Names& comps : {Names{}, Names{"WATER"}, kThree}) {
        QV_Flowsheet::Get().Reset();
        // The SEGMENTS and POLYMER options set here come back unchanged from statements 204 and
        // 202.
        QV_Flowsheet::Get().SetOption("SEGMENTS", {"S1", "S2"});
        QV_Flowsheet::Get().SetOption("POLYMER", {"P1"});
        auto m = Make({}, comps);
        ASSERT_TRUE(m);
        SCOPED_TRACE(testing::Message() << comps.size() << " components");
        // Checks each entry of wants against the built model, over the same three component lists.
        for (const auto& w : wants) Expect(m.get(), w);
        ExpectEveryGlobalPinned(m.get(), wants);
        // Integers stay integers, the bounds of -1 among them.
        for (const char* path : {"NINTERVALSCI", "NPTSMWD", "UPPER", "PSDCI", "RHOM_NC", "WM_NC(1).LOWER",
                                 "WM_CI(10).LOWER"})
            EXPECT_EQ(ValueOf(m.get(), path).Kind(), QV_ValueKind::Integer) << path;
        // CHEMID and SSIMAPP are given only from elements of their sets.
        EXPECT_EQ(ValueOf(m.get(), "CHEMID").Statement(), 0);
        // SSIMAPP, like CHEMID, has statement 0 under the default options. Neither has a value
        // given by a numbered statement here.
        EXPECT_EQ(ValueOf(m.get(), "SSIMAPP").Statement(), 0);
        // Checks each pair of temperature bounds: the upper bound at the listed statement and the
        // lower bound at the next statement.
        for (const auto& [var, stmt] : bounded) {
            Expect(m.get(), {std::string(var) + ".UPPER", stmt, "9726.85"});
            Expect(m.get(), {std::string(var) + ".LOWER", stmt + 1, "-253.15"});
        }
        // With no components this loop never runs, so the division by comps.size() below is never
        // by zero. With three components each fraction is 1/3; with one, it is 1.
        for (const auto& c : comps) {
            for (const auto& [array, stmt] : uniform) {
                const std::string path = std::string(array) + "(" + c + ")";
                EXPECT_EQ(ValueOf(m.get(), path).Statement(), stmt) << path;
                EXPECT_EQ(ValueOf(m.get(), path).Real(), 1.0 / comps.size()) << path;
            }
            // Component holdups start as initial values (58). Generation rates are zeroed (92),
            // and true-component holdups are marked initial (94). Each of these is one statement
            // over all components.
            Expect(m.get(), {"MC(" + c + ").SPEC", 58, "Initial"});
            Expect(m.get(), {"GEN(" + c + ")", 92, "0"});
            Expect(m.get(), {"MCP(" + c + ").SPEC", 94, "Initial"});
        }
        // The default options (Vapor-Liquid phases, TRUECOMPS "No") switch on only the plain
        // two-phase flash.
        EXPECT_EQ(Switched(m.get()), Names{"PFLASH2"});
        // Element 0 of the selected array is the sub-model itself. Its first property must name
        // the sub-model as owner, not the holdup.
        auto* flash = dynamic_cast<QV_ModelType*>(FoundAt<QV_Matrix>(m.get(), "PFLASH2").ElementAt(0));
        ASSERT_NE(flash, nullptr);
        EXPECT_EQ(flash->Property(0)->Owner(), flash);
        ExpectHealthy(m.get());
    }
}

// The first call on a new holdup: the index sets follow the options as they
// stand when it begins (true components "Yes" selects the electrolyte
// flash), and again after its statements (statement 101 made it "No"), under
// the same statement numbers; the particle-size sets hold 1 to the numbers of
// intervals.
TEST_F(Holdup, IndexSetsAreSizedBeforeAndAfterTheStatements) {
    // Builds the model by hand, with Create, SetDims and one ExecuteAssignments call, so that the
    // record of that single first call can be read. Make cannot be used because it would run more
    // than this call.
    QV_Flowsheet::Get().SetComponents(kThree);
    auto m = Create("KORVELDYNVOL");
    ASSERT_TRUE(m);
    m->SetDims();
    // The recorded base call must show the first argument one less than given, and the second
    // argument 7 unchanged, as checked below.
    m->ExecuteAssignments(kvhost::FirstWordAt(0), 7);
    const auto& inits = m->Record().indexInits;
    // 30 entries: the same 15 index sets, sized once before the statements run and once after.
    ASSERT_EQ(inits.size(), 30u);
    Names sets;
    // The nine sub-model sets in kSubModels order, then the six particle-size sets. Statements 36
    // to 50 assign them in this order.
    for (const auto& s : kSubModels) sets.push_back("QV_" + s + "_SET1");
    for (const char* s : {"WM_NC", "OUT_P_PSD_NC", "SIGMAFMPSD_NC", "WM_CI", "OUT_P_PSD_CI", "SIGMAFPSD_CI"})
        sets.push_back(std::string("QV_") + s + "_SET1");
    // Reads the 30 entries as two passes of 15: entry pass * 15 + k is set k in pass pass.
    for (int pass = 0; pass < 2; ++pass)
        for (int k = 0; k < 15; ++k) {
            const auto& e = inits[pass * 15 + k];
            EXPECT_EQ(e.set, sets[k]);
            // Both passes use the same statement numbers: set k always comes from statement 36 +
            // k.
            EXPECT_EQ(e.stmt, 36 + k);
            EXPECT_EQ(e.pass, pass);
            // Before the statements, TRUECOMPS still holds "Yes", so the electrolyte flash is
            // sized. Statement 101 sets it to "No", so the second pass sizes the plain flash.
            const std::string on = pass == 0 ? "QV_PEFLASH2_SET1" : "QV_PFLASH2_SET1";
            // The six particle-size sets (k from 9) hold 1 to 10 from the default interval counts.
            // Each sub-model set holds one element when selected, otherwise none. For example,
            // QV_PEFLASH2_SET1 (k = 6) has size 1 in pass 0 and 0 in pass 1.
            EXPECT_EQ(e.size, k >= 9 ? 10 : e.set == on ? 1 : 0) << e.set << " pass " << pass;
        }
    EXPECT_EQ(m->Record().baseAssignFirst, kvhost::FirstWordAt(0) - 1);
    EXPECT_EQ(m->Record().baseAssignSecond, 7);
    // TRUECOMPS's value carries the second argument given to ExecuteAssignments.
    EXPECT_EQ(ValueOf(m.get(), "TRUECOMPS").Second(), 7u);
    // The base assignments ran once for the one ExecuteAssignments call.
    EXPECT_EQ(m->Record().baseAssignCalls, 1);
    // The stale electrolyte flash was not assigned through.
    EXPECT_EQ(QV_Flowsheet::Get().MissingFinds(), 0u);
}

// Which sub-model the options switch on, through the whole lifecycle over no,
// one and three components: exactly one for every valid choice.
TEST_F(Holdup, OptionsSwitchOneSubModel) {
    const std::map<std::string, Names> electrolyte = {{"CHEMISTRY", {"GLOBAL"}}, {"TRUE-COMP", {"Yes"}}};
    // One option choice: the user options, the flowsheet option sets, and the single sub-model
    // expected to be on.
    struct Case {
        Options user;
        std::map<std::string, Names> flowsheet;  // option sets of the component list
        Names want;
    } cases[] = {
        {{}, {}, {"PFLASH2"}},
        {{{"VALIDPHASES", "Solid-Only"}}, {}, {"PSOL"}},
        {{{"VALIDPHASES", "vapor-only"}}, {}, {"PVAP"}},
        {{{"VALIDPHASES", "Liquid-Only"}}, {}, {"PLIQ"}},
        {{{"VALIDPHASES", "Liquid-FreeWater"}}, {}, {"PLIQW"}},
        {{{"VALIDPHASES", "Vapor-Liquid-FreeWater"}}, {}, {"PFLASH2W"}},
        {{{"VALIDPHASES", "VAPOR-LIQUID-LIQUID"}}, {}, {"PFLASH3"}},
        {{{"VALIDPHASES", "Liquid-Only"}}, electrolyte, {"PELIQ"}},
        {{}, electrolyte, {"PEFLASH2"}},
        // The simulation approach is compared ignoring case.
        {{{"VALIDPHASES", "Liquid-Only"}}, {{"CHEMISTRY", {"GLOBAL"}}, {"TRUE-COMP", {"yes"}}}, {"PELIQ"}},
        {{}, {{"CHEMISTRY", {"<none>"}}, {"TRUE-COMP", {"Yes"}}}, {"PFLASH2"}},
        {{}, {{"TRUE-COMP", {"Yes"}}}, {"PFLASH2"}},
        {{}, {{"CHEMISTRY", {"GLOBAL"}}, {"TRUE-COMP", {"No"}}}, {"PFLASH2"}},
        // True components apply to liquid and vapour-liquid holdups only.
        {{{"VALIDPHASES", "Vapor-Liquid-Liquid"}}, electrolyte, {"PFLASH3"}},
        {{{"VALIDPHASES", "Vapor-Liquid-FreeWater"}, {"TRUECOMPS", "Yes"}}, {}, {"PFLASH2W"}},
        // A user's true-components choice stands; the plain flash is then off.
        {{{"TRUECOMPS", "Yes"}}, {}, {"PEFLASH2"}},
    };
    // Each case is built over zero, one and three components. The choice of sub-model must not
    // depend on how many components there are.
    for (const auto& c : cases) {
        for (const Names& comps : {Names{}, Names{"WATER"}, kThree}) {
            QV_Flowsheet::Get().Reset();
            // Flowsheet options go in after the reset and before the model is made, so the first
            // assignments already see them.
            for (const auto& [name, elems] : c.flowsheet) QV_Flowsheet::Get().SetOption(name, elems);
            auto m = Make(c.user, comps);
            ASSERT_TRUE(m);
            std::string trace;
            // The trace lists the user options, then the first element of each flowsheet option,
            // so a failing case can be identified.
            for (const auto& [k, v] : c.user) trace += k + "=" + v + " ";
            for (const auto& [k, v] : c.flowsheet) trace += k + "=" + v.front() + " ";
            SCOPED_TRACE(testing::Message() << trace << comps.size() << " components");
            EXPECT_EQ(Switched(m.get()), c.want);
            ExpectHealthy(m.get());
        }
    }
}

// The state the holdup hands its selected sub-model: its own values as they
// stand, and its mixture composition for every composition of the sub-model.
TEST_F(Holdup, SubModelsTakeTheHoldupsState) {
    // Each value is distinct so that the source of every sub-model input can be told apart.
    // Z(ETHANOL) is 0.4, while Z(WATER) keeps its uniform 1/3. The sub-models' X(WATER) and
    // Y(WATER) come out 1/3, not 0.5 or 0.2, which shows they take the mixture's Z.
    const Options state = {{"T", "80"},     {"P", "2.5"},    {"H", "-0.1"},   {"HL", "-0.2"},   {"HL1", "-0.21"},
                           {"HL2", "-0.22"}, {"HV", "-0.05"}, {"LF", "0.3"},   {"LF1", "0.31"},  {"LF2", "0.32"},
                           {"VF", "0.7"},   {"RHO", "5"},    {"RHOL", "40"},  {"RHOL1", "41"},  {"RHOL2", "42"},
                           {"RHOV", "0.04"}, {"X(WATER)", "0.5"}, {"Y(WATER)", "0.2"}, {"Z(ETHANOL)", "0.4"}};
    // 1/3 as the value text shows it, for Z(WATER) and Z(BENZENE), which keep the uniform start.
    const std::string third = "0.3333333333";
    // The flowsheet options that switch on the electrolyte sub-models. The PELIQ and PEFLASH2
    // cases use them.
    const std::map<std::string, Names> electrolyte = {{"CHEMISTRY", {"GLOBAL"}}, {"TRUE-COMP", {"Yes"}}};
    // One case: the options that select a sub-model, the flowsheet sets that go with them, and the
    // inputs the sub-model should receive.
    struct Case {
        Options options;
        std::map<std::string, Names> flowsheet;
        std::vector<Want> wants;
    };
    // Each case gives the sub-model's inputs with their statement numbers. The density source
    // depends on the phase: RHO for solids, RHOV for vapour, RHOL for liquid. The electrolyte
    // liquid passes VALIDPHASES on as written, lower case included. It also sets CHEMID (97),
    // SSIMAPP (99) and TRUECOMPS (100).
    std::vector<Case> cases = {
        {{{"VALIDPHASES", "Solid-Only"}}, {},
         {{"PSOL(1).T", 102, "80"}, {"PSOL(1).P", 103, "2.5"}, {"PSOL(1).X(ETHANOL)", 104, "0.4"},
          {"PSOL(1).X(WATER)", 104, third}, {"PSOL(1).H", 105, "-0.1"}, {"PSOL(1).RHO", 106, "5"},
          {"PSOL(1).MW", -1, ""}}},
        {{{"VALIDPHASES", "Vapor-Only"}}, {},
         {{"PVAP(1).T", 107, "80"}, {"PVAP(1).P", 108, "2.5"}, {"PVAP(1).Y(ETHANOL)", 109, "0.4"},
          {"PVAP(1).Y(WATER)", 109, third}, {"PVAP(1).H", 110, "-0.1"}, {"PVAP(1).RHO", 111, "0.04"}}},
        {{{"VALIDPHASES", "Liquid-Only"}}, {},
         {{"PLIQ(1).T", 112, "80"}, {"PLIQ(1).P", 113, "2.5"}, {"PLIQ(1).X(ETHANOL)", 114, "0.4"},
          {"PLIQ(1).X(WATER)", 114, third}, {"PLIQ(1).H", 115, "-0.1"}, {"PLIQ(1).RHO", 116, "40"}}},
        {{{"VALIDPHASES", "liquid-only"}}, electrolyte,
         {{"PELIQ(1).VALIDPHASES", 117, "liquid-only"}, {"PELIQ(1).CHEMISTRYNAME", 118, "Chemistry.GLOBAL"},
          {"PELIQ(1).T", 119, "80"}, {"PELIQ(1).P", 120, "2.5"}, {"PELIQ(1).XS(ETHANOL)", 121, "0.4"},
          {"PELIQ(1).HLS", 122, "-0.1"}, {"PELIQ(1).RHOLS", 123, "40"}, {"PELIQ(1).GEN(WATER)", -1, ""},
          {"CHEMID", 97, "Chemistry.GLOBAL"}, {"SSIMAPP", 99, "Yes"}, {"TRUECOMPS", 100, "Yes"}}},
        {{{"VALIDPHASES", "Liquid-FreeWater"}}, {},
         {{"PLIQW(1).T", 124, "80"}, {"PLIQW(1).P", 125, "2.5"}, {"PLIQW(1).Z(ETHANOL)", 126, "0.4"},
          {"PLIQW(1).X1(ETHANOL)", 127, "0.4"}, {"PLIQW(1).X2(ETHANOL)", 128, "0.4"}, {"PLIQW(1).H", 129, "-0.1"},
          {"PLIQW(1).LF1", 130, "0.31"}, {"PLIQW(1).LF2", 131, "0.32"}, {"PLIQW(1).HL1", 132, "-0.21"},
          {"PLIQW(1).HL2", 133, "-0.22"}, {"PLIQW(1).RHOL1", 134, "41"}, {"PLIQW(1).RHOL2", 135, "42"}}},
        // The phase compositions take the mixture's, not the holdup's own
        // phase compositions.
        {{}, {},
         {{"PFLASH2(1).T", 136, "80"}, {"PFLASH2(1).P", 137, "2.5"}, {"PFLASH2(1).Z(ETHANOL)", 138, "0.4"},
          {"PFLASH2(1).Y(WATER)", 139, third}, {"PFLASH2(1).X(WATER)", 140, third}, {"PFLASH2(1).H", 141, "-0.1"},
          {"PFLASH2(1).VF", 142, "0.7"}, {"PFLASH2(1).LF", 143, "0.3"}, {"PFLASH2(1).HV", 144, "-0.05"},
          {"PFLASH2(1).HL", 145, "-0.2"}, {"PFLASH2(1).RHOV", 146, "0.04"}, {"PFLASH2(1).RHOL", 147, "40"}}},
        {{}, electrolyte,
         {{"PEFLASH2(1).VALIDPHASES", 148, "Vapor-Liquid"}, {"PEFLASH2(1).CHEMISTRYNAME", 149, "Chemistry.GLOBAL"},
          {"PEFLASH2(1).T", 150, "80"}, {"PEFLASH2(1).P", 151, "2.5"}, {"PEFLASH2(1).ZT(ETHANOL)", 152, "0.4"},
          {"PEFLASH2(1).Y(WATER)", 153, third}, {"PEFLASH2(1).XS(WATER)", 154, third},
          {"PEFLASH2(1).HT", 155, "-0.1"}, {"PEFLASH2(1).VF", 156, "0.7"}, {"PEFLASH2(1).LSF", 157, "0.3"},
          {"PEFLASH2(1).HV", 158, "-0.05"}, {"PEFLASH2(1).HLS", 159, "-0.2"}, {"PEFLASH2(1).RHOV", 160, "0.04"},
          {"PEFLASH2(1).RHOLS", 161, "40"}}},
    };
    // The two three-phase models take the same inputs in the same order.
    for (const auto& [phases, array, first] : {std::tuple<const char*, const char*, int>{"Vapor-Liquid-FreeWater",
                                                                                         "PFLASH2W", 162},
                                               {"Vapor-Liquid-Liquid", "PFLASH3", 178}}) {
        // The sixteen inputs in statement order. PFLASH2W takes 162 to 177 and PFLASH3 takes 178
        // to 193, and the true-component specifications start right after, at 194. X2(WATER) comes
        // out 1/3 because it also takes Z.
        const std::pair<const char*, const char*> rows[] = {
            {"T", "80"},       {"P", "2.5"},       {"Z(ETHANOL)", "0.4"}, {"X1(ETHANOL)", "0.4"},
            {"X2(WATER)", third.c_str()}, {"Y(ETHANOL)", "0.4"}, {"H", "-0.1"},   {"VF", "0.7"},
            {"LF1", "0.31"},   {"LF2", "0.32"},    {"HV", "-0.05"},       {"HL1", "-0.21"},
            {"HL2", "-0.22"},  {"RHOV", "0.04"},   {"RHOL1", "41"},       {"RHOL2", "42"}};
        // The wanted values for this three-phase model, built from rows.
        std::vector<Want> wants;
        // The first statement number of this model; each later row takes the next number.
        int stmt = first;
        // Numbers the rows one after another from the first statement. For PFLASH3, T is 178, P is
        // 179, and so on up to RHOL2 at 193.
        for (const auto& [member, text] : rows) wants.push_back({std::string(array) + "(1)." + member, stmt++, text});
        // Adds the case with only VALIDPHASES set to this three-phase choice.
        cases.push_back({{{"VALIDPHASES", phases}}, {}, wants});
    }
    // Each case gets a fresh flowsheet and a model over the default three components.
    for (const auto& c : cases) {
        QV_Flowsheet::Get().Reset();
        for (const auto& [name, elems] : c.flowsheet) QV_Flowsheet::Get().SetOption(name, elems);
        // Every case starts from the same state. Each case's options only add keys that the state
        // does not hold.
        Options user = state;
        user.insert(c.options.begin(), c.options.end());
        auto m = Make(user);
        ASSERT_TRUE(m);
        // The first wanted path names the sub-model, which is enough to tell which case failed.
        SCOPED_TRACE(c.wants.front().path);
        for (const auto& w : c.wants) Expect(m.get(), w);
        ExpectHealthy(m.get());
    }
}

// The holdup specifications under true components, the outlet flows' lower
// bounds by flow direction, and the attribute specifications and
// distribution bounds over the holdup's sets.
TEST_F(Holdup, SpecificationsAndBounds) {
    // The flowsheet options for the true-components case.
    const std::map<std::string, Names> electrolyte = {{"CHEMISTRY", {"GLOBAL"}}, {"TRUE-COMP", {"Yes"}}};
    // Small sets for the polymer arrays, so the attribute specifications and integer bounds have a
    // few keys each. For example, OUT_P_POLSEG gets (S1,SFLOW) and (S2,SFLOW) from the flowsheet's
    // segments.
    const Options sets = {{"RSET", "{1, 2}"},  {"ATTS", "{ZMOM}"},    {"SEGATTS", "{SFLOW}"},   {"SITES", "{1}"},
                          {"SITEATTS", "{A}"}, {"SITESEGATTS", "{B}"}, {"CATATTS", "{C}"},      {"CATSITEATTS", "{D}"}};
    // Overwrites the keys it shares with the base options, unlike insert. This lets a case replace
    // VALIDPHASES or RSET.
    auto with = [&](Options o, const Options& more) {
        for (const auto& [k, v] : more) o[k] = v;
        return o;
    };
    // One case: user options, flowsheet sets, and the specifications or bounds expected, with
    // their statements. The first case shows true components making MC and E free (194, 195) and T
    // initial (196). The reverse cases show the outlet lower bounds drop to -1e+10 only when
    // GLOBALRFLOW and PDRIVEN are both true.
    struct Case {
        Options user;
        std::map<std::string, Names> flowsheet;
        std::vector<Want> wants;
    } cases[] = {
        {sets, electrolyte,
         {{"MC(WATER).SPEC", 194, "Free"}, {"MC(BENZENE).SPEC", 194, "Free"}, {"E.SPEC", 195, "Free"},
          {"T.SPEC", 196, "Initial"}, {"MCP(WATER).SPEC", 94, "Initial"}, {"F_OUTR.LOWER", 197, "0"},
          {"IN_F_W(1).LOWER", 209, "-1"}, {"IN_F_W(2).LOWER", 209, "-1"}, {"OUT_P_POLSCALAR(ZMOM).SPEC", 210, "Initial"},
          {"OUT_P_POLSEG(S1, SFLOW).SPEC", 211, "Initial"}, {"OUT_P_POLSEG(S2, SFLOW).SPEC", 211, "Initial"},
          {"OUT_P_POLSITE(1, A).SPEC", 212, "Initial"}, {"OUT_P_POLSITESEG(S2, 1, B).SPEC", 213, "Initial"},
          {"OUT_P_CATSCALAR(C).SPEC", 214, "Initial"}, {"OUT_P_CATSITE(1, D).SPEC", 215, "Initial"},
          {"OUT_P_W(2).LOWER", 216, "-1"}, {"OUT_P_W(2).SPEC", -1, ""}}},
        {{{"TRUECOMPS", "yes"}}, {}, {{"MC(WATER).SPEC", 194, "Free"}, {"E.SPEC", 195, "Free"}}},
        {{{"GLOBALRFLOW", "true"}}, {}, {{"F_OUTR.LOWER", 197, "0"}, {"FV_OUT.LOWER", 201, "0"}}},
        {{{"PDRIVEN", "true"}}, {}, {{"F_OUTR.LOWER", 197, "0"}}},
        {{{"GLOBALRFLOW", "true"}, {"PDRIVEN", "true"}}, {},
         {{"F_OUTR.LOWER", -1, "-1e+10"}, {"FL_OUT.LOWER", -1, ""}, {"FL1_OUT.LOWER", -1, ""},
          {"FL2_OUT.LOWER", -1, ""}, {"FV_OUT.LOWER", -1, ""}, {"E.SPEC", 57, "Initial"}}},
        // With the polymer option on, the selected sub-model takes the
        // polymer values; with the distribution on, the chain lengths start
        // from the most probable distribution.
        {with(sets, {{"POLYMERPROP", "true"}, {"VALIDPHASES", "vapor-liquid-liquid"}, {"ZMOMC", "0.02"},
                     {"SMOMC", "12"}, {"SFLOWC(S2)", "7"}}),
         {},
         {{"PFLASH3(1).POLYMERPROP", 227, "yes"}, {"PFLASH3(1).SEGMENTS", 228, "{S1, S2}"},
          {"PFLASH3(1).ZMOMC", 229, "0.02"}, {"PFLASH3(1).SFLOWC(S2)", 230, "7"},
          {"PFLASH3(1).SFLOWC(S1)", 230, "10"}, {"PFLASH3(1).SMOMC", 231, "12"}, {"OUT_P_W(1).SPEC", -1, ""}}},
        {with(sets, {{"POLYMERPROP", "true"}, {"DISTRIBUTION", "on"}}), {},
         {{"PFLASH2(1).POLYMERPROP", 217, "yes"}, {"PFLASH2(1).SMOMC", 221, "10"}, {"OUT_P_W(1).SPEC", 247, "Initial"},
          {"OUT_P_W(2).SPEC", 247, "Initial"}, {"OUT_P_W(2)", 248, ""}}},
        {{{"POLYMERPROP", "true"}, {"VALIDPHASES", "Vapor-Only"}}, {}, {{"PVAP(1).POLYMERPROP", 232, "yes"}}},
        {{{"POLYMERPROP", "true"}, {"VALIDPHASES", "Liquid-Only"}}, {}, {{"PLIQ(1).SEGMENTS", 238, "{S1, S2}"}}},
        {{{"POLYMERPROP", "true"}, {"VALIDPHASES", "Liquid-FreeWater"}}, {}, {{"PLIQW(1).SMOMC", 246, "10"}}},
        {{{"POLYMERPROP", "true"}, {"VALIDPHASES", "Vapor-Liquid-FreeWater"}}, {},
         {{"PFLASH2W(1).POLYMERPROP", 222, "yes"}}},
        // The plain flash is switched off under true components: nothing to
        // take the polymer values, and nothing looked up.
        {{{"POLYMERPROP", "true"}}, electrolyte, {{"PEFLASH2(1).VALIDPHASES", 148, "Vapor-Liquid"}}},
        {{{"POLYMERPROP", "true"}, {"VALIDPHASES", "Solid-Only"}, {"DISTRIBUTION", "ON"}, {"RSET", "{3}"}}, {},
         {{"OUT_P_W(3).SPEC", 247, "Initial"}}},
        {{{"DISTRIBUTION", "On"}, {"RSET", "{3}"}}, {}, {{"OUT_P_W(3).SPEC", -1, ""}, {"PFLASH2(1).POLYMERPROP", -1, "No"}}},
    };
    // Every case gets segments S1 and S2, so the segment-indexed specifications have keys.
    for (const auto& c : cases) {
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetOption("SEGMENTS", {"S1", "S2"});
        for (const auto& [name, elems] : c.flowsheet) QV_Flowsheet::Get().SetOption(name, elems);
        // The model is built over the default three components with the case's user options.
        auto m = Make(c.user);
        ASSERT_TRUE(m);
        // The trace lists the user options of the case.
        std::string trace;
        for (const auto& [k, v] : c.user) trace += k + "=" + v + " ";
        SCOPED_TRACE(trace);
        for (const auto& w : c.wants) Expect(m.get(), w);
        // The distribution bounds must stay integers wherever they exist. At returns null when
        // RSET does not give that key, and then the path is skipped.
        for (const char* path : {"IN_F_W(1).LOWER", "OUT_P_W(2).LOWER"})
            if (At(m.get(), path)) {
                EXPECT_EQ(ValueOf(m.get(), path).Kind(), QV_ValueKind::Integer) << path;
            }
        ExpectHealthy(m.get());
    }
}

// The most probable distribution of parameter ITAU: the weight of chain
// length i is ITAU^2 * i * exp(-ITAU * i).
TEST_F(Holdup, DistributionStartsMostProbable) {
    // A zero ITAU must make every weight zero, without errors from the exponential.
    for (const char* tau : {"0.0002", "0"}) {
        QV_Flowsheet::Get().Reset();
        // Chain lengths 1, 100 and 5000 cover the rising start of the distribution up to its peak
        // near 1/ITAU = 5000.
        auto m = Make({{"POLYMERPROP", "true"}, {"DISTRIBUTION", "On"}, {"RSET", "{1, 100, 5000}"}, {"ITAU", tau}});
        ASSERT_TRUE(m);
        // The parameter as a number, to evaluate the formula and to detect the zero case.
        const double t = std::atof(tau);
        // Worked values for ITAU 0.0002. For i = 1: 4e-8 × 1 × e^-0.0002 = 3.9992e-8. For i = 100:
        // 4e-6 × e^-0.02 = 3.9208e-6. For i = 5000: 2e-4 × e^-1 = 7.3576e-5.
        for (const auto& [i, want] : {std::pair<int, double>{1, 3.9992e-08}, {100, 3.9208e-06}, {5000, 7.3576e-05}}) {
            const std::string path = "OUT_P_W(" + std::to_string(i) + ")";
            const QV_Value& v = ValueOf(m.get(), path);
            // One statement, 248, gives every point of the distribution.
            EXPECT_EQ(v.Statement(), 248) << path;
            if (t == 0) {
                EXPECT_EQ(v.Real(), 0.0) << path;
            } else {
                // The first check compares with the worked value, within a relative 1e-4.
                EXPECT_NEAR(v.Real(), want, want * 1e-4) << path;
                // The second check asks for exact equality with the formula evaluated here in
                // double precision. The model's computation must therefore use the same operations
                // in the same order.
                EXPECT_EQ(v.Real(), t * t * i * std::exp(-(t * i))) << path;
            }
        }
        ExpectHealthy(m.get());
    }
}

// The solids: volumes and interval bounds always; with solids present, the
// holdups of each substream that exists take their specification, the
// proximate analysis without its ash and the ultimate one without its sulfur.
TEST_F(Holdup, SolidHoldupsFollowTheSubstreams) {
    // Both substreams have a component with attributes, and CI gets two intervals, so WM_CI has
    // elements 1 and 2. Each case then removes a substream or turns the solids off.
    const Options solids = {{"SOLIDSPRESENT", "Yes"}, {"PROXANALCOMPS", "{COAL}"}, {"ULTANALCOMPS", "{COAL}"},
                            {"SULFANALCOMPS", "{COAL}"}, {"GENANALCOMPS", "{COAL}"}, {"CAUSR1COMPS", "{SAND}"},
                            {"CAUSRECOMPS", "{LIME}"}, {"NINTERVALSCI", "2"}};
    // Overwrites shared keys, so a case can switch SOLIDSPRESENT to "No".
    auto with = [&](Options o, const Options& more) {
        for (const auto& [k, v] : more) o[k] = v;
        return o;
    };
    // The NC holdups and their specifications. Proximate analysis leaves ASH unspecified and
    // ultimate analysis leaves SULFUR unspecified: those two are given by other relations, so no
    // specification is expected.
    const std::vector<Want> nc = {
        {"M_NC(COAL).SPEC", 256, "Initial"},          {"WM_NC(1).SPEC", 257, "Initial"},
        {"WM_NC(10).SPEC", 257, "Initial"},           {"MPROX(COAL, FC).SPEC", 258, "Initial"},
        {"MPROX(COAL, VM).SPEC", 258, "Initial"},     {"MPROX(COAL, ASH).SPEC", -1, ""},
        {"MULT(COAL, ASH).SPEC", 259, "Initial"},     {"MULT(COAL, SULFUR).SPEC", -1, ""},
        {"MSULF(COAL, PYRITIC).SPEC", 260, "Initial"}, {"MGEN(COAL, ELEM20).SPEC", 261, "Initial"}};
    // The CI holdups. The attribute groups take statements 264 to 273 in kGroups order, so group 1
    // is 264 and group E is 273.
    const std::vector<Want> ci = {{"M_CI(SAND).SPEC", 262, "Initial"},  {"M_CI(LIME).SPEC", 262, "Initial"},
                                  {"WM_CI(2).SPEC", 263, "Initial"},     {"MCAUSR1(SAND, ELEM1).SPEC", 264, "Initial"},
                                  {"MCAUSR1(SAND, ELEM9).SPEC", 264, "Initial"},
                                  {"MCAUSRE(LIME, ELEM10).SPEC", 273, "Initial"}};
    // Turns a list of expectations into "no statement, no value" entries, for a substream that is
    // absent or off.
    auto none = [](const std::vector<Want>& wants) {
        std::vector<Want> out;
        for (const auto& w : wants) out.push_back({w.path, -1, ""});
        return out;
    };
    // Concatenates two lists of expectations.
    auto join = [](std::vector<Want> a, const std::vector<Want>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Values assigned whatever the solids options are. The case with solids off must still show
    // them.
    const std::vector<Want> always = {{"VCI", 249, "0"},           {"PSDNC", 252, "0"}, {"RHOM_NC", 253, "1"},
                                      {"WM_NC(10).LOWER", 254, "-1"}, {"WM_CI(2).LOWER", 255, "-1"}};
    // One case: user options and the expectations that follow from them.
    struct Case {
        Options user;
        std::vector<Want> wants;
    } cases[] = {
        {with(solids, {{"NCSOLID", "{1}"}, {"CISOLID", "{1}"}}), join(always, join(nc, ci))},
        {with(solids, {{"NCSOLID", "{1}"}}), join(nc, none(ci))},
        {with(solids, {{"CISOLID", "{1}"}}), join(none(nc), ci)},
        {with(solids, {{"SOLIDSPRESENT", "No"}, {"NCSOLID", "{1}"}, {"CISOLID", "{1}"}}),
         join(always, join(none(nc), none(ci)))},
        {with(solids, {{"NCSOLID", "{1}"}, {"NINTERVALSNC", "0"}}),
         {{"M_NC(COAL).SPEC", 256, "Initial"}, {"MPROX(COAL, FC).SPEC", 258, "Initial"}}},
    };
    // The NC and CI component lists are the same for every case. Only the user options change
    // which substreams exist.
    for (const auto& c : cases) {
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponentList("NCSOLIDS", {"COAL"});
        QV_Flowsheet::Get().SetComponentList("CISOLIDS", {"SAND", "LIME"});
        // The model is built with the case's user options over the default three components.
        auto m = Make(c.user);
        ASSERT_TRUE(m);
        // The trace lists the user options of the case.
        std::string trace;
        for (const auto& [k, v] : c.user) trace += k + "=" + v + " ";
        SCOPED_TRACE(trace);
        for (const auto& w : c.wants) Expect(m.get(), w);
        ExpectHealthy(m.get());
    }
}

// ---------------------------------------------------------------------------
// Equations.

// The statement number of an equation's name (QV_Eqn12 or QV_Eqn12[1]).
int Statement(const std::string& name) { return std::atoi(name.c_str() + 6); }

// The group offset of every statement, as the statement index lists them.
int GroupOf(int stmt) {
    // A statement up to 90 has its own group, 219 + stmt; for example, 34 is in group 253. Later
    // statements share groups. Each table entry gives the first statement of a group, and the last
    // entry not above stmt wins. For example, 100 falls in 311 (from 92), 168 in 316, 212 in 326
    // (from 200) and 236 in 327.
    if (stmt <= 90) return 219 + stmt;
    // The first statement and group offset of each shared group, ascending, so the loop below can
    // take the last one that applies.
    const std::pair<int, int> first[] = {{91, 310},  {92, 311},  {101, 312}, {104, 313}, {109, 314}, {110, 315},
                                         {168, 316}, {169, 317}, {170, 318}, {173, 319}, {180, 320}, {181, 321},
                                         {182, 322}, {192, 323}, {195, 324}, {196, 325}, {200, 326}, {235, 327}};
    // Stays 0 only for statements below 91 with no entry, which the branch above already handles.
    int k = 0;
    // The table is ascending, so the last match is the group holding stmt.
    for (const auto& [s, g] : first)
        if (stmt >= s) k = g;
    // The group offset of stmt, to be added to the model's base group.
    return k;
}

// Adds to the holdup fixture the tools to read the recorded equations, set variable values and
// derivatives, and evaluate residuals.
class HoldupEquations : public Holdup {
protected:
    // The group base: the group of the first equation less its offset.
    int Base(QV_ModelType* m) {
        // The equations recorded for the model, in the order emitted.
        const auto& eqs = m->Record().equations;
        // The absolute group of the first equation less its offset from GroupOf, so every expected
        // group can be written as base + offset. With no equations the base is taken as 0.
        return eqs.empty() ? 0 : eqs.front().group - GroupOf(Statement(eqs.front().name));
    }
    // The names of the recorded equations in the order emitted. Repeated statements appear once
    // per instance.
    Names EquationNames(QV_ModelType* m) {
        Names out;
        for (const auto& e : m->Record().equations) out.push_back(e.name);
        return out;
    }
    // Sets the current value of a real variable. The assertion fails the test when the path does
    // not name one.
    void Set(QV_ModelType* m, const std::string& path, double v) {
        auto* var = At<QV_REALVARIABLE>(m, path);
        ASSERT_NE(var, nullptr) << path;
        var->SetCurrentValue(v);
    }
    // Sets the time derivative, the value that the $-marked terms of a stream refer to.
    void SetRate(QV_ModelType* m, const std::string& path, double v) {
        auto* var = At<QV_Variable>(m, path);
        ASSERT_NE(var, nullptr) << path;
        var->SetDerivativeValue(v);
    }
    // Evaluates the nth recorded equation with this name at the current values and derivatives. A
    // missing equation or a failed evaluation records a failure; a missing one returns NaN.
    double Residual(QV_ModelType* m, const std::string& name, int nth = 0) {
        const QV_RecEquation* e = FindEquation(m, name, nth);
        EXPECT_NE(e, nullptr) << name;
        if (!e) return NAN;
        // Evaluates the equation's token stream with the values set through Set and SetRate.
        const auto r = kvhost::Evaluate(e->tokens);
        EXPECT_TRUE(r.ok) << name << ": " << r.error;
        return r.value;
    }
};

// Under the default options the holdup emits, over no, one and three
// components, the flash links, the balances, the vapour-liquid holdups and
// the outlet relations, in statement order and in the groups of the index.
TEST_F(HoldupEquations, DefaultStatementsInOrderAndGroups) {
    // The default statements over zero, one and three components. The number of component-indexed
    // equations must scale with the count.
    for (const Names& comps : {Names{}, Names{"WATER"}, kThree}) {
        QV_Flowsheet::Get().Reset();
        auto m = Make({}, comps);
        ASSERT_TRUE(m);
        SCOPED_TRACE(testing::Message() << comps.size() << " components");
        // The number of components: each per-component statement is expected this many times.
        const int n = static_cast<int>(comps.size());
        Names want;
        // Adds each statement from 'from' to 'to', each repeated 'times' times in a row. With
        // three components, add(36, 38, n) gives 36,36,36,37,37,37,38,38,38.
        auto add = [&](int from, int to, int times = 1) {
            for (int s = from; s <= to; ++s)
                for (int k = 0; k < times; ++k) want.push_back("QV_Eqn" + std::to_string(s));
        };
        // The flash links, then the balances and holdups, in statement order.
        add(34, 35), add(36, 38, n), add(39, 45), add(91, 91), add(100, 100, n), add(103, 103), add(108, 108);
        add(138, 142), add(144, 144), add(147, 149), add(168, 168, n), add(169, 169), add(172, 172);
        // Statement 179 appears only with its bracketed suffix.
        want.push_back("QV_Eqn179[1]");
        // Closes the list with the outlet relations and the last statements, 235 to 237.
        add(180, 181), add(190, 190, n), add(191, 191), add(235, 237);
        EXPECT_EQ(EquationNames(m.get()), want);
        // 30 fixed equations plus 6 per component (statements 36, 37, 38, 100, 168 and 190). That
        // gives 30, 36 and 48 for zero, one and three components.
        EXPECT_EQ(static_cast<int>(want.size()), 30 + 6 * n);
        // The base group of the model, from its first equation.
        const int base = Base(m.get());
        for (const auto& e : m->Record().equations) EXPECT_EQ(e.group, base + GroupOf(Statement(e.name))) << e.name;
        // The first equation is statement 34, whose own group is 219 + 34.
        EXPECT_EQ(m->Record().equations.front().group, base + 253);
        // Without reverse flow there is no run-time conditional.
        EXPECT_TRUE(m->Record().conditionals.empty());
        ExpectHealthy(m.get());
    }
}

// Representative equations of every block against their written form.
TEST_F(HoldupEquations, StreamsFollowTheWrittenEquations) {
    // The flowsheet options for the electrolyte cases.
    const std::map<std::string, Names> electrolyte = {{"CHEMISTRY", {"GLOBAL"}}, {"TRUE-COMP", {"Yes"}}};
    // One set of options that switches on both substreams, their analyses, one attribute group and
    // a CI particle-size distribution over a liquid-only holdup. The solid cases all share it.
    const Options solids = {{"SOLIDSPRESENT", "Yes"},     {"NCSOLID", "{1}"},         {"CISOLID", "{1}"},
                            {"PROXANALCOMPS", "{COAL}"},  {"ULTANALCOMPS", "{COAL}"}, {"SULFANALCOMPS", "{COAL}"},
                            {"GENANALCOMPS", "{COAL}"},   {"CAUSR1COMPS", "{SAND}"},  {"PSDCI", "1"},
                            {"NINTERVALSCI", "2"},        {"VALIDPHASES", "Liquid-Only"}};
    // Reverse flow takes both options, as the specification test shows.
    const Options reverse = {{"GLOBALRFLOW", "true"}, {"PDRIVEN", "true"}};
    // The accumulation factor. In the streams, "$X" is the derivative of X, "i" and "r" mark
    // integer and real literals, and operators come before their operands. For example, "Minus a
    // b" is a - b.
    const std::string acc = "Divide i3600 TIMESCALER";
    // One case: the options, the flowsheet sets, the equation name, which of its same-named
    // instances (nth), and the expected token text.
    struct Case {
        Options user;
        std::map<std::string, Names> flowsheet;
        std::string name;
        int nth;
        std::string stream;
    };
    // For example, statement 100 reads MC' × 3600/TIMESCALER + (OUT_P_F·OUT_P_Z − IN_F_F·IN_F_Z).
    // Statement 172 reads F_OUTR − max(IN_F_F + max(IN_F_F,1)·V_GAIN·(max(V,0) − VOL)/VOL, 0). nth
    // 1 of a per-component statement is ETHANOL, the second component.
    const std::vector<Case> cases = {
        {{}, {}, "QV_Eqn34", 0, "Minus PFLASH2(1).T T"},
        {{}, {}, "QV_Eqn38", 1, "Minus PFLASH2(1).X(ETHANOL) X(ETHANOL)"},
        {{}, {}, "QV_Eqn45", 0, "Minus PFLASH2(1).RHOL RHOL"},
        {{}, electrolyte, "QV_Eqn53", 0, "Minus PEFLASH2(1).LSF LF"},
        {{}, electrolyte, "QV_Eqn58", 2, "Minus PEFLASH2(1).GEN(BENZENE) GEN(BENZENE)"},
        {{{"VALIDPHASES", "Solid-Only"}}, {}, "QV_Eqn5", 0, "Minus PSOL(1).RHO RHO"},
        {{{"VALIDPHASES", "Vapor-Only"}}, {}, "QV_Eqn10", 0, "Minus PVAP(1).RHO RHOV"},
        {{{"VALIDPHASES", "Liquid-Only"}}, electrolyte, "QV_Eqn19", 0, "Minus PELIQ(1).HLS H"},
        {{{"VALIDPHASES", "Liquid-FreeWater"}}, {}, "QV_Eqn26", 0, "Minus PLIQW(1).X2(WATER) X2(WATER)"},
        {{{"VALIDPHASES", "Vapor-Liquid-Liquid"}}, {}, "QV_Eqn90", 0, "Minus PFLASH3(1).RHOL2 RHOL2"},
        {{}, {}, "QV_Eqn91", 0, "Minus M Sigma MC(WATER) MC(ETHANOL) MC(BENZENE) EndList"},
        {{}, {}, "QV_Eqn100", 0,
         "Plus Times $MC(WATER) " + acc + " Minus Times OUT_P_F OUT_P_Z(WATER) Times IN_F_F IN_F_Z(WATER)"},
        {reverse, {}, "QV_Eqn94", 1,
         "Plus Times $MC(ETHANOL) " + acc +
             " Plus Times Min i0 OUT_P_F OUT_P_ZREV(ETHANOL) Minus Times Max i0 OUT_P_F OUT_P_Z(ETHANOL) Plus Times "
             "Max i0 IN_F_F IN_F_Z(ETHANOL) Times Min i0 IN_F_F IN_F_ZREV(ETHANOL)"},
        {{}, electrolyte, "QV_Eqn98", 0,
         "Minus Times $MCP(WATER) " + acc +
             " Plus Minus Times IN_F_F IN_F_Z(WATER) Times OUT_P_F OUT_P_Z(WATER) Times Times KTC M GEN(WATER)"},
        {{}, electrolyte, "QV_Eqn99", 0,
         "Minus MC(WATER) Plus Times MCP(WATER) Plus r1 GEN(WATER) Times TOL_MCP GEN(WATER)"},
        {{}, {}, "QV_Eqn103", 0,
         "Plus Times $E " + acc +
             " Minus Sigma EndList Plus Minus Plus Minus Times IN_F_F IN_F_H Times OUT_P_F OUT_P_H Sigma EndList "
             "Sigma EndList Sigma EndList"},
        {{{"DECANT", "true"}, {"VALIDPHASES", "Vapor-Liquid-FreeWater"}}, {}, "QV_Eqn105", 0, "Minus VL1F Plus LF1 VF"},
        {reverse, {}, "QV_Eqn109", 0, "Minus IN_F_AVREV OUT_P_AVREV"},
        {{{"VALIDPHASES", "Vapor-Only"}}, {}, "QV_Eqn111", 0, "Plus E Minus Times Times UCF13 P V Times M H"},
        {{{"VALIDPHASES", "Vapor-Only"}, {"EQHEATCAP", "Yes"}}, {}, "QV_Eqn112", 0,
         "Minus E Plus Minus Times M H Times Times UCF13 P V Divide Times Times EQUIPMASS EQUIPCP T UCF18"},
        {{{"VALIDPHASES", "Liquid-Only"}, {"EQHEATCAP", "Yes"}}, electrolyte, "QV_Eqn121", 0,
         "Minus E Plus Plus Minus Times Sigma MCP(WATER) MCP(ETHANOL) MCP(BENZENE) EndList H Times Times UCF13 P V "
         "Divide Times Times EQUIPMASS EQUIPCP T UCF18 Plus Times SUM_CI Sigma EndList Times r0.001 Times SUM_NC "
         "Sigma EndList"},
        {{}, {}, "QV_Eqn144", 0,
         "Minus E Plus Plus Minus Plus Times ML HL Times MV HV Times Times UCF13 P V Times SUM_CI Sigma EndList "
         "Times r0.001 Times SUM_NC Sigma EndList"},
        {{}, {}, "QV_Eqn149", 0, "Minus OUT_P_V Plus Divide VF RHOV Divide LF RHOL"},
        {{{"VALIDPHASES", "Vapor-Liquid-Liquid"}}, {}, "QV_Eqn153", 0, "Minus V Plus Plus VL1 VL2 Plus VV VSOLID"},
        {{{"VALIDPHASES", "Vapor-Liquid-Liquid"}, {"DECANT", "true"}}, {}, "QV_Eqn166", 0,
         "Minus Times OUT_P_V Plus VF LF1 Plus Divide VF RHOV Divide LF1 RHOL1"},
        {{}, {}, "QV_Eqn168", 2, "Minus MC(BENZENE) Times M Z(BENZENE)"},
        {{}, {}, "QV_Eqn172", 0,
         "Minus F_OUTR Max Plus IN_F_F Divide Times Times Max IN_F_F i1 V_GAIN Minus Max V i0 VOL VOL i0"},
        {reverse, {}, "QV_Eqn170", 0,
         "Minus OUT_P_F Plus IN_F_F Divide Times Times Max IN_F_F i1 V_GAIN Minus V VOL VOL"},
        {reverse, {}, "QV_Eqn171", 0,
         "Minus IN_F_F Plus OUT_P_F Divide Times Times Min IN_F_F i-1 V_GAIN Minus V VOL VOL"},
        {{{"DECANT", "true"}, {"VALIDPHASES", "Vapor-Liquid-FreeWater"}}, {}, "QV_Eqn184", 0,
         "Minus Times OUT_P_Z(WATER) Plus VF LF1 Plus Times VF Y(WATER) Times LF1 X1(WATER)"},
        {{}, {}, "QV_Eqn235", 0, "UnaryPlus VSOLID"},
        {solids, {}, "QV_Eqn242", 0,
         "Minus OUT_P_FM_NC(1) Divide Times Plus Plus Times OUT_P_F MWL OUT_P_FM_NC(1) Sigma Times OUT_P_F_CI(1) "
         "MW_CI(1) EndList SUM_NC Plus Plus Times M MWL Times SUM_CI Sigma MW_CI(1) EndList SUM_NC"},
        {solids, {}, "QV_Eqn246", 0,
         "Minus OUT_P_ULTANAL(COAL,SULFUR) Sigma OUT_P_SULFANAL(COAL,ORGANIC) OUT_P_SULFANAL(COAL,PYRITIC) "
         "OUT_P_SULFANAL(COAL,SULFATE) EndList"},
        {solids, {}, "QV_Eqn250", 1,
         "Minus Times $MPROX(COAL,VM) " + acc +
             " Times r0.01 Minus SIGMAFMZM_NC_PROX(COAL,VM) Times Times OUT_P_FM_NC(1) OUT_P_ZM_NC(COAL) Times "
             "OUT_P_PROXANAL(COAL,VM) Minus i1 Times r0.01 OUT_P_PROXANAL(COAL,MOISTURE)"},
        {solids, {}, "QV_Eqn262", 0, "Minus VNC Divide Times r0.001 SUM_NC RHOM_NC"},
        {solids, {}, "QV_Eqn266", 0,
         "Minus OUT_P_F_CI(1) Divide Times Plus Plus Times OUT_P_F MWL Sigma OUT_P_FM_NC(1) EndList Times "
         "OUT_P_F_CI(1) MW_CI(1) SUM_CI Plus Plus Times M MWL Times SUM_CI MW_CI(1) SUM_NC"},
        {solids, {}, "QV_Eqn270", 1,
         "Plus Times $WM_CI(2) " + acc +
             " Minus Times Times OUT_P_F_CI(1) MW_CI(1) OUT_P_PSD_CI(2) SIGMAFPSD_CI(2)"},
        {solids, {}, "QV_Eqn271", 1,
         "Plus Times $MCAUSR1(SAND,ELEM10) " + acc +
             " Minus Times Times OUT_P_F_CI(1) OUT_P_Z_CI(SAND) Times MWS_CI(SAND) OUT_P_CAUSR1(SAND,ELEM10) "
             "SIGMAFZ_CI_CAUSR1(SAND,ELEM10)"},
        {solids, {}, "QV_Eqn283", 0, "Minus WM_CI(1) Times Times OUT_P_PSD_CI(1) SUM_CI MW_CI(1)"},
        {solids, {}, "QV_Eqn294", 0, "Minus VCI Divide SUM_CI RHO_CI"},
    };
    // The substream lists are set for every case, because the solid statements need them and the
    // others do not use them.
    for (const Case& c : cases) {
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponentList("NCSOLIDS", {"COAL"});
        QV_Flowsheet::Get().SetComponentList("CISOLIDS", {"SAND", "LIME"});
        for (const auto& [name, elems] : c.flowsheet) QV_Flowsheet::Get().SetOption(name, elems);
        // The model is built with the case's user options.
        auto m = Make(c.user);
        ASSERT_TRUE(m);
        SCOPED_TRACE(c.name);
        // Finds the nth equation with the case's name.
        const QV_RecEquation* e = FindEquation(m.get(), c.name, c.nth);
        ASSERT_NE(e, nullptr);
        // StreamText shows the token stream in the form written in the cases.
        EXPECT_EQ(StreamText(m.get(), e->tokens), c.stream);
        // The equation must also sit in its statement's group, relative to this model's base.
        EXPECT_EQ(e->group, Base(m.get()) + GroupOf(Statement(c.name)));
    }
}

// The polymer attributes of one polymer without sites: the links to the
// liquid model, the attribute balances and closures and the moments, in
// this order.
TEST_F(HoldupEquations, PolymerAttributesInOrder) {
    // Segments A and B, with ETHANOL as the one polymer, so the segment statements 213 and 224
    // appear twice.
    QV_Flowsheet::Get().SetOption("SEGMENTS", {"A", "B"});
    QV_Flowsheet::Get().SetOption("POLYMER", {"ETHANOL"});
    // Both scalar moments and the segment flow have scales, so every moment relation is emitted.
    auto m = Make({{"VALIDPHASES", "Liquid-Only"},
                   {"POLYMERPROP", "true"},
                   {"ATTS", "{ZMOM, SMOM}"},
                   {"SEGATTS", "{SFLOW}"},
                   {"POLSCALESET", "{ZMOM, SFLOW, SMOM}"}});
    ASSERT_TRUE(m);
    Names polymer;
    const int base = Base(m.get());
    // Group 326 covers statements 200 to 234. This picks out the polymer block in emitted order.
    for (const auto& e : m->Record().equations)
        if (e.group == base + 326) polymer.push_back(e.name);
    // Each scalar attribute repeats the balance/closure pair 219 and 220, and 221 and 222. The two
    // segments give two each of 213 and 224.
    const Names want = {"QV_Eqn212", "QV_Eqn213", "QV_Eqn213", "QV_Eqn214", "QV_Eqn219", "QV_Eqn220",
                        "QV_Eqn219", "QV_Eqn220", "QV_Eqn221", "QV_Eqn222", "QV_Eqn221", "QV_Eqn222",
                        "QV_Eqn223", "QV_Eqn224", "QV_Eqn224", "QV_Eqn225"};
    EXPECT_EQ(polymer, want);
    // Instance 1 of 213 links segment B of the liquid model to the holdup.
    EXPECT_EQ(StreamText(m.get(), FoundEquation(m.get(), "QV_Eqn213", 1).tokens), "Minus PLIQ(1).SFLOWC(B) SFLOWC(B)");
    // The second balance is for SMOM over the one polymer, ETHANOL, scaled by its molecular
    // weight.
    EXPECT_EQ(StreamText(m.get(), FoundEquation(m.get(), "QV_Eqn219", 1).tokens),
              "Plus Times $MSCALAR(SMOM) Divide i3600 TIMESCALER Minus Times Times OUT_P_F OUT_P_Z(ETHANOL) Times "
              "MWS(ETHANOL) OUT_P_POLSCALAR(SMOM) Times Times IN_F_F IN_F_Z(ETHANOL) Times MWS(ETHANOL) "
              "IN_F_POLSCALAR(SMOM)");
    // The segment moment relation for B divides by the SFLOW scale, with a 0.001 factor.
    EXPECT_EQ(StreamText(m.get(), FoundEquation(m.get(), "QV_Eqn224", 1).tokens),
              "Minus Divide Times r0.001 SFLOWC(B) POLSCALES(SFLOW) OUT_P_POLSEG(B,SFLOW)");
    // The SMOM moment relation, divided by the SMOM scale.
    EXPECT_EQ(StreamText(m.get(), FoundEquation(m.get(), "QV_Eqn225").tokens),
              "Minus Divide SMOMC POLSCALES(SMOM) OUT_P_POLSCALAR(SMOM)");
    // The molecular weights come from one call over the components.
    Names weights;
    // Collects the names of statement 195.
    for (const auto& name : EquationNames(m.get()))
        if (Statement(name) == 195) weights.push_back(name);
    // One call gives a bracketed equation for each of the three components.
    EXPECT_EQ(weights, (Names{"QV_Eqn195[1_1]", "QV_Eqn195[1_2]", "QV_Eqn195[1_3]"}));
    ExpectHealthy(m.get());

    // A moment whose scale or attribute is not there gets no relation, and
    // nothing is looked up for it; a second moment not carried is zero.
    QV_Flowsheet::Get().Reset();
    // The same segments and polymer, now without the SMOM attribute and without the ZMOM scale.
    QV_Flowsheet::Get().SetOption("SEGMENTS", {"A", "B"});
    QV_Flowsheet::Get().SetOption("POLYMER", {"ETHANOL"});
    m = Make({{"VALIDPHASES", "Liquid-Only"},
              {"POLYMERPROP", "true"},
              {"ATTS", "{ZMOM}"},
              {"SEGATTS", "{SFLOW}"},
              {"POLSCALESET", "{SFLOW}"}});
    ASSERT_TRUE(m);
    // Collects the names of the moment statements 223 to 226.
    Names moments;
    for (const auto& name : EquationNames(m.get()))
        if (Statement(name) >= 223 && Statement(name) <= 226) moments.push_back(name);
    // 223 is left out because ZMOM has no scale, the two 224 stay, and 226 sets SMOMC to zero.
    EXPECT_EQ(moments, (Names{"QV_Eqn224", "QV_Eqn224", "QV_Eqn226"}));
    EXPECT_EQ(StreamText(m.get(), FoundEquation(m.get(), "QV_Eqn226").tokens), "UnaryPlus SMOMC");
    ExpectHealthy(m.get());
    // The relation is left out on the model's own test of the key: nothing
    // is looked up for it. The host names it from what the sets hold, in
    // the report too.
    EXPECT_EQ(MissingInPattern(m.get()), Names{});
    // The one left-out statement is 223.
    EXPECT_EQ(LeftOutStatements(m.get()), Names{"QV_Eqn223"});
    // The report uses the exchanger hooks, so left-out statements are explained from the set
    // contents.
    kvhost::ReportOptions hooked;
    hooked.hooks = &kvhost::ExchangerHooks();
    // A lifecycle result marked settled after one round, so the report is produced for a finished
    // run.
    kvhost::LifecycleResult settled;
    settled.settled = true;
    settled.rounds = 1;
    const std::string text = kvhost::Report(m.get(), "KORVELDYNVOL", settled, hooked);
    // The text report must carry this section exactly, with its count, owner and reason.
    EXPECT_NE(text.find("\nLEFT-OUT STATEMENTS 1\n  (model): QV_Eqn223: POLSCALESET holds no ZMOM\n"),
              std::string::npos);
    // The same report as JSON.
    hooked.json = true;
    const std::string json = kvhost::Report(m.get(), "KORVELDYNVOL", settled, hooked);
    const size_t at = json.find(R"("leftOut": {)");
    ASSERT_NE(at, std::string::npos);
    // Cuts the leftOut object out of the JSON, up to the key "refused" that follows it, so that
    // the checks below look only inside it.
    const std::string key = json.substr(at, json.find(R"("refused")", at) - at);
    // The fields of the left-out entry in the JSON: its count, owner, statement, equation count
    // and reason.
    for (const char* want : {R"("count": 1,)", R"("object": "",)", R"("statement": "QV_Eqn223",)",
                             R"("equations": 1,)", R"("POLSCALESET holds no ZMOM")"})
        EXPECT_NE(key.find(want), std::string::npos) << want << "\n" << key;

    // Without the segment attribute and the second moment's scale, every
    // segment's relation and the second moment's are left out.
    QV_Flowsheet::Get().Reset();
    // The same segments and polymer, now with no segment attributes and without the SMOM scale.
    QV_Flowsheet::Get().SetOption("SEGMENTS", {"A", "B"});
    QV_Flowsheet::Get().SetOption("POLYMER", {"ETHANOL"});
    m = Make({{"VALIDPHASES", "Liquid-Only"},
              {"POLYMERPROP", "true"},
              {"ATTS", "{ZMOM, SMOM}"},
              {"SEGATTS", "{}"},
              {"POLSCALESET", "{ZMOM, SFLOW}"}});
    // Asserts that this third model was built.
    ASSERT_TRUE(m);
    EXPECT_EQ(MissingInPattern(m.get()), Names{});
    // Both segment relations and the second moment's are left out, and nothing was missing in any
    // pattern.
    EXPECT_EQ(LeftOutStatements(m.get()), (Names{"QV_Eqn224", "QV_Eqn224", "QV_Eqn225"}));
    ExpectHealthy(m.get());
}

// While the flow may reverse, the balances carry no decant outflow and no
// limit gives the decant outlet a flow: with a decant outlet, its flow is
// zero. The forward forms keep theirs, and without a decant outlet nothing
// is added.
TEST_F(HoldupEquations, DecantOutletUnderReverseFlowCarriesNothing) {
    // The decant outlet exists only with DECANT on and a free-water phase.
    const Options decant = {{"DECANT", "true"}, {"VALIDPHASES", "Vapor-Liquid-FreeWater"}};
    const Options reverse = {{"GLOBALRFLOW", "true"}, {"PDRIVEN", "true"}};
    // Uses insert, which does not overwrite. The option sets combined here share no keys.
    auto with = [](Options o, const Options& more) {
        o.insert(more.begin(), more.end());
        return o;
    };
    // One case: the options and the equations in which OUT_WD_F must appear.
    const struct {
        Options user;
        Names relating;  // the holdup's equations that hold OUT_WD_F
    } cases[] = {
        {with(decant, reverse), {"No_decant_in_reverse"}},
        {decant, {"QV_Eqn97", "QV_Eqn97", "QV_Eqn97", "QV_Eqn102", "QV_Eqn178[1]"}},
        {reverse, {}},
    };
    // Each case gets a fresh flowsheet.
    for (const auto& c : cases) {
        QV_Flowsheet::Get().Reset();
        auto m = Make(c.user);
        ASSERT_TRUE(m);
        Names relating;
        // Collects every equation whose token text mentions OUT_WD_F.
        for (const auto& e : m->Record().equations) {
            const std::string stream = StreamText(m.get(), e.tokens);
            if (stream.find("OUT_WD_F") != std::string::npos) relating.push_back(e.name);
        }
        EXPECT_EQ(relating, c.relating);
        // Under reverse flow with a decant outlet, a single named relation holds the decant flow
        // at zero.
        if (!c.relating.empty() && c.relating.front() == "No_decant_in_reverse") {
            const QV_RecEquation& e = FoundEquation(m.get(), "No_decant_in_reverse");
            EXPECT_EQ(StreamText(m.get(), e.tokens), "UnaryPlus OUT_WD_F");
            // That relation shares statement 173's group, which is why the ordering test treats it
            // as 173.
            EXPECT_EQ(e.group, FoundEquation(m.get(), "QV_Eqn173").group);
        }
        ExpectHealthy(m.get());
    }
}

// Several polymer and catalyst components share each attribute holdup and
// the distribution: one balance and one closure per holdup (one relation
// per distribution point), their stream terms summed over the components,
// so that in the dynamic view nothing is determined twice.
TEST_F(HoldupEquations, AttributeHoldupsOfSeveralComponents) {
    // WATER is both polymer and catalyst, so its terms appear in both kinds of attribute holdup.
    QV_Flowsheet::Get().SetOption("SEGMENTS", {"A", "B"});
    QV_Flowsheet::Get().SetOption("POLYMER", {"WATER", "ETHANOL"});
    QV_Flowsheet::Get().SetOption("CATALYST", {"WATER", "BENZENE"});
    // The polymer options: liquid only, two scalar attributes, one segment attribute, every scale,
    // and a distribution over two points.
    const Options polymer = {{"VALIDPHASES", "Liquid-Only"}, {"POLYMERPROP", "true"}, {"ATTS", "{ZMOM, SMOM}"},
                             {"SEGATTS", "{SFLOW}"}, {"POLSCALESET", "{ZMOM, SFLOW, SMOM}"},
                             {"DISTRIBUTION", "On"}, {"RSET", "{1, 2}"}};
    // The model is built with these options over the default three components.
    auto m = Make(polymer);
    ASSERT_TRUE(m);
    Names names;
    // Collects every statement from 212 on.
    for (const auto& e : m->Record().equations)
        if (Statement(e.name) >= 212) names.push_back(e.name);
    // Each statement appears as often as with one polymer. Two components add terms, not
    // equations. 218 appears twice, once per distribution point.
    EXPECT_EQ(names, (Names{"QV_Eqn212", "QV_Eqn213", "QV_Eqn213", "QV_Eqn214", "QV_Eqn218", "QV_Eqn218",
                            "QV_Eqn219", "QV_Eqn220", "QV_Eqn219", "QV_Eqn220", "QV_Eqn221", "QV_Eqn222",
                            "QV_Eqn221", "QV_Eqn222", "QV_Eqn223", "QV_Eqn224", "QV_Eqn224", "QV_Eqn225",
                            "QV_Eqn235", "QV_Eqn236", "QV_Eqn237"}));
    // A single ZMOM balance whose stream terms add WATER's and ETHANOL's, each with its own
    // molecular weight.
    EXPECT_EQ(StreamText(m.get(), FoundEquation(m.get(), "QV_Eqn219").tokens),
              "Plus Times $MSCALAR(ZMOM) Divide i3600 TIMESCALER Plus "
              "Minus Times Times OUT_P_F OUT_P_Z(WATER) Times MWS(WATER) OUT_P_POLSCALAR(ZMOM) "
              "Times Times IN_F_F IN_F_Z(WATER) Times MWS(WATER) IN_F_POLSCALAR(ZMOM) "
              "Minus Times Times OUT_P_F OUT_P_Z(ETHANOL) Times MWS(ETHANOL) OUT_P_POLSCALAR(ZMOM) "
              "Times Times IN_F_F IN_F_Z(ETHANOL) Times MWS(ETHANOL) IN_F_POLSCALAR(ZMOM)");
    // The closure sums the attribute times holdup times molecular weight over both polymer
    // components.
    EXPECT_EQ(StreamText(m.get(), FoundEquation(m.get(), "QV_Eqn220").tokens),
              "Minus MSCALAR(ZMOM) Plus Times Times OUT_P_POLSCALAR(ZMOM) MC(WATER) MWS(WATER) "
              "Times Times OUT_P_POLSCALAR(ZMOM) MC(ETHANOL) MWS(ETHANOL)");
    // Each derivative of the distribution's accumulation per hour, like
    // every other holdup's: DERIVATIVE(X) * (3600 / TIMESCALER).
    EXPECT_EQ(StreamText(m.get(), FoundEquation(m.get(), "QV_Eqn218", 1).tokens),
              "Minus Times i1000 Plus "
              "Plus Times Times $OUT_P_W(2) Divide i3600 TIMESCALER MC(WATER) "
              "Times OUT_P_W(2) Times $MC(WATER) Divide i3600 TIMESCALER "
              "Plus Times Times $OUT_P_W(2) Divide i3600 TIMESCALER MC(ETHANOL) "
              "Times OUT_P_W(2) Times $MC(ETHANOL) Divide i3600 TIMESCALER "
              "Times i1000 Plus Minus Times Times IN_F_F IN_F_Z(WATER) IN_F_W(2) "
              "Times Times OUT_P_F OUT_P_Z(WATER) OUT_P_W(2) "
              "Minus Times Times IN_F_F IN_F_Z(ETHANOL) IN_F_W(2) Times Times OUT_P_F OUT_P_Z(ETHANOL) OUT_P_W(2)");
    // The checks that follow need this model to pass the fixture's checks first.
    ExpectHealthy(m.get());
    // In the dynamic view, no overdetermined rows may appear. Equations repeated per component
    // would show up here.
    auto dynamic = kvhost::AnalyseStructure(m.get(), kvhost::TimeView::Dynamic);
    EXPECT_TRUE(dynamic.parts.overRows.empty()) << kvhost::StructureText(dynamic);

    // With sites, the polymer's and the two catalysts' attributes.
    QV_Flowsheet::Get().Reset();
    // The same components, now with sites and catalyst attributes.
    QV_Flowsheet::Get().SetOption("SEGMENTS", {"A", "B"});
    QV_Flowsheet::Get().SetOption("POLYMER", {"WATER", "ETHANOL"});
    QV_Flowsheet::Get().SetOption("CATALYST", {"WATER", "BENZENE"});
    m = Make({{"VALIDPHASES", "Liquid-Only"}, {"POLYMERPROP", "true"}, {"CATALYSTPROP", "true"},
              {"SITES", "{1, 2}"}, {"SITEATTS", "{SZMOM, SSMOM}"}, {"SITESEGATTS", "{SSFLOW}"},
              {"CATSITEATTS", "{D}"}, {"CATATTS", "{C1, C2}"}, {"POLSCALESET", "{SZMOM, SSFLOW, SSMOM}"}});
    ASSERT_TRUE(m);
    // Counts how many equations carry each name.
    std::map<std::string, int> count;
    for (const auto& e : m->Record().equations) ++count[e.name];
    // Site statements 196 to 199 appear once per site, twice. Statements 227 to 230 appear four
    // times.
    for (const auto& [name, n] : std::map<std::string, int>{{"QV_Eqn196", 2}, {"QV_Eqn197", 2}, {"QV_Eqn198", 2},
                                                           {"QV_Eqn199", 2}, {"QV_Eqn227", 4}, {"QV_Eqn228", 4},
                                                           {"QV_Eqn229", 4}, {"QV_Eqn230", 4}})
        EXPECT_EQ(count[name], n) << name;
    // The catalyst-site closure sums over the two catalysts, WATER and BENZENE.
    EXPECT_EQ(StreamText(m.get(), FoundEquation(m.get(), "QV_Eqn197").tokens),
              "Minus MCATSITE(1,D) Plus Times Times OUT_P_CATSITE(1,D) MC(WATER) MWS(WATER) "
              "Times Times OUT_P_CATSITE(1,D) MC(BENZENE) MWS(BENZENE)");
    ExpectHealthy(m.get());
    // The site and catalyst statements must not overdetermine the dynamic view either.
    dynamic = kvhost::AnalyseStructure(m.get(), kvhost::TimeView::Dynamic);
    EXPECT_TRUE(dynamic.parts.overRows.empty()) << kvhost::StructureText(dynamic);
}

// The distribution's accumulation is per hour like every other holdup's:
// the product rule's two derivatives each carry 3600 / TIMESCALER, the rest
// of the statement as it stands, both sides times the integer 1000.
TEST_F(HoldupEquations, DistributionAccumulatesPerHour) {
    // One polymer and one distribution point, so statement 218 appears once.
    QV_Flowsheet::Get().SetOption("POLYMER", {"WATER"});
    // The options for one polymer, one scalar attribute, one segment attribute and a distribution
    // over a single point.
    auto m = Make({{"VALIDPHASES", "Liquid-Only"}, {"POLYMERPROP", "true"}, {"ATTS", "{ZMOM}"},
                   {"SEGATTS", "{SFLOW}"}, {"POLSCALESET", "{ZMOM, SFLOW}"}, {"DISTRIBUTION", "On"}, {"RSET", "{1}"}});
    ASSERT_TRUE(m);
    // The one distribution equation, for point 1.
    const QV_RecEquation* e = FindEquation(m.get(), "QV_Eqn218");
    ASSERT_TRUE(e);
    // The product rule of W·MC: W' × 3600/TIMESCALER × MC + W × MC' × 3600/TIMESCALER. It is
    // multiplied by 1000 and equated with 1000 × (inflow − outflow) of the weighted stream.
    EXPECT_EQ(StreamText(m.get(), e->tokens),
              "Minus Times i1000 Plus Times Times $OUT_P_W(1) Divide i3600 TIMESCALER MC(WATER) "
              "Times OUT_P_W(1) Times $MC(WATER) Divide i3600 TIMESCALER "
              "Times i1000 Minus Times Times IN_F_F IN_F_Z(WATER) IN_F_W(1) Times Times OUT_P_F OUT_P_Z(WATER) OUT_P_W(1)");
    ExpectHealthy(m.get());
}

// A polymer or catalyst name that is not a component takes no part in the
// attribute holdups' balances and closures: the other components keep them
// exactly as they have them alone, and the stray name's look-ups find
// nothing and are counted, whether or not a real component is beside it.
TEST_F(HoldupEquations, StrayAttributeComponentsAreLeftOutOfTheSums) {
    // A way to turn on attribute holdups: a label for the trace, the option set that names the
    // components, and the rest of the options.
    struct Form {
        const char* label;
        const char* set;
        Options user;
    };
    // The polymer without sites, the polymer with sites, and the catalyst with sites.
    const std::vector<Form> forms = {
        {"polymer", "POLYMER",
         {{"POLYMERPROP", "true"}, {"ATTS", "{ZMOM, SMOM}"}, {"SEGATTS", "{SFLOW}"},
          {"POLSCALESET", "{ZMOM, SFLOW, SMOM}"}, {"DISTRIBUTION", "On"}, {"RSET", "{1, 2}"}}},
        {"polymer with sites", "POLYMER",
         {{"POLYMERPROP", "true"}, {"SITES", "{1, 2}"}, {"SITEATTS", "{SZMOM, SSMOM}"}, {"SITESEGATTS", "{SSFLOW}"},
          {"POLSCALESET", "{SZMOM, SSFLOW, SSMOM}"}}},
        {"catalyst", "CATALYST",
         {{"CATALYSTPROP", "true"}, {"SITES", "{1, 2}"}, {"CATSITEATTS", "{D}"}, {"CATATTS", "{C1, C2}"}}},
    };
    // The statements of the attribute holdups: site statements 196–199, balances and closures
    // 218–222, and catalyst statements 227–230.
    auto attribute = [](int s) { return (s >= 196 && s <= 199) || (s >= 218 && s <= 222) || (s >= 227 && s <= 230); };
    // For each form, the equations and missing look-ups of the four component sets are compared
    // afterwards.
    for (const Form& form : forms) {
        std::map<std::string, Names> equations;
        std::map<std::string, std::uint64_t> missing;
        // "BOGUS" is never a component, because the model is made over WATER and ETHANOL only.
        for (const char* comps : {"WATER", "WATER, ETHANOL", "WATER, BOGUS", "BOGUS"}) {
            SCOPED_TRACE(testing::Message() << form.label << " {" << comps << "}");
            QV_Flowsheet::Get().Reset();
            QV_Flowsheet::Get().SetOption("SEGMENTS", {"A", "B"});
            Options user = form.user;
            // The set option's text is built from this iteration's names.
            user[form.set] = std::string("{") + comps + "}";
            auto m = Make(user, {"WATER", "ETHANOL"});
            ASSERT_TRUE(m);
            // The flowsheet's count of failed look-ups while the model was made.
            missing[comps] = QV_Flowsheet::Get().MissingFinds();
            // Stores each attribute equation with its token text, so whole equations can be
            // compared between component sets.
            for (const auto& e : m->Record().equations)
                if (attribute(Statement(e.name)))
                    equations[comps].push_back(e.name + ": " + StreamText(m.get(), e.tokens));
            // Each model in the tree, the sub-models included, must pass the Mirrored check.
            for (const auto& n : kvhost::Walk(m.get())) EXPECT_TRUE(Mirrored(*n.model)) << n.path;
        }
        SCOPED_TRACE(form.label);
        EXPECT_FALSE(equations["WATER"].empty());
        // Adding BOGUS beside WATER must change no attribute equation.
        EXPECT_EQ(equations["WATER, BOGUS"], equations["WATER"]);
        // BOGUS alone gives no attribute equations at all.
        EXPECT_EQ(equations["BOGUS"], Names{});
        // Two real components: as many statements as one, each over both.
        EXPECT_EQ(equations["WATER, ETHANOL"].size(), equations["WATER"].size());
        // Each equation names ETHANOL as well, so both real components are summed into the same
        // statements.
        for (const std::string& e : equations["WATER, ETHANOL"]) EXPECT_NE(e.find("(ETHANOL)"), std::string::npos) << e;
        EXPECT_EQ(missing["WATER"], 0u);
        EXPECT_EQ(missing["WATER, ETHANOL"], 0u);
        // The stray name's failed look-ups are counted.
        EXPECT_GT(missing["BOGUS"], 0u);
        // WATER next to BOGUS adds no failed look-ups of its own.
        EXPECT_EQ(missing["WATER, BOGUS"], missing["BOGUS"]);
    }
}

// Both passes stay in step, every stream is well formed and the statements
// first come in ascending order, over the options that switch the sub-models,
// the flow direction, the decant outlet, the vessel, true components,
// polymer and catalyst attributes and the solids, with 0, 1 and 3
// components.
TEST_F(HoldupEquations, EveryOptionKeepsBothPassesInStep) {
    // The flowsheet options for the electrolyte cases.
    const std::map<std::string, Names> electrolyte = {{"CHEMISTRY", {"GLOBAL"}}, {"TRUE-COMP", {"Yes"}}};
    // The polymer options cover the distribution, scalar, segment, site and site-segment
    // attributes, with every scale present.
    const Options polymer = {{"POLYMERPROP", "true"}, {"DISTRIBUTION", "On"},   {"RSET", "{1, 2}"},
                             {"ATTS", "{ZMOM}"},      {"SEGATTS", "{SFLOW}"},   {"SITEATTS", "{SZMOM, SSMOM}"},
                             {"SITESEGATTS", "{SSFLOW}"}, {"POLSCALESET", "{ZMOM, SFLOW, SMOM, SZMOM, SSFLOW, SSMOM}"}};
    // The catalyst options: two sites, one site attribute and two scalar attributes.
    const Options catalyst = {{"CATALYSTPROP", "true"}, {"SITES", "{1, 2}"}, {"CATSITEATTS", "{D}"},
                              {"CATATTS", "{C1, C2}"}};
    // Both substreams, both particle-size distributions, all four analyses and two attribute
    // groups.
    const Options solids = {{"SOLIDSPRESENT", "Yes"},    {"NCSOLID", "{1}"},          {"CISOLID", "{1}"},
                            {"PSDNC", "1"},              {"PSDCI", "1"},              {"NINTERVALSNC", "2"},
                            {"PROXANALCOMPS", "{COAL}"}, {"ULTANALCOMPS", "{COAL}"},  {"SULFANALCOMPS", "{COAL}"},
                            {"GENANALCOMPS", "{COAL}"},  {"CAUSR1COMPS", "{SAND}"},   {"CAUSRBCOMPS", "{LIME, SAND}"}};
    // Reverse flow needs both options.
    const Options reverse = {{"GLOBALRFLOW", "true"}, {"PDRIVEN", "true"}};
    // Overwrites shared keys.
    auto with = [](Options o, const Options& more) {
        for (const auto& [k, v] : more) o[k] = v;
        return o;
    };
    // One case: the user options, and whether the flowsheet gets the electrolyte options.
    struct Case {
        Options user;
        bool electrolyte;
    };
    // Seven phase choices × seven variants give 49 cases. Two electrolyte phases × four variants
    // give 8 more, and five further combinations follow: 62 in all, each over three component
    // lists.
    std::vector<Case> cases;
    for (const char* phases : {"Vapor-Liquid", "Solid-Only", "Vapor-Only", "Liquid-Only", "Liquid-FreeWater",
                               "Vapor-Liquid-FreeWater", "Vapor-Liquid-Liquid"}) {
        const Options vp = {{"VALIDPHASES", phases}};
        cases.push_back({vp, false});
        cases.push_back({with(vp, {{"DECANT", "true"}, {"EQHEATCAP", "Yes"}}), false});
        cases.push_back({with(vp, reverse), false});
        cases.push_back({with(with(vp, reverse), {{"DECANT", "true"}}), false});
        cases.push_back({with(vp, polymer), false});
        cases.push_back({with(with(vp, polymer), {{"SITES", "{1, 2}"}}), false});
        cases.push_back({with(vp, solids), false});
    }
    // True components only apply to these two phase choices.
    for (const char* phases : {"Liquid-Only", "Vapor-Liquid"}) {
        const Options vp = {{"VALIDPHASES", phases}};
        cases.push_back({vp, true});
        cases.push_back({with(vp, {{"EQHEATCAP", "Yes"}, {"DECANT", "true"}}), true});
        cases.push_back({with(vp, reverse), true});
        cases.push_back({with(vp, polymer), true});
    }
    // The catalyst alone and with the polymer, then the solids with one substream missing, without
    // the NC distribution, and under reverse flow.
    cases.push_back({catalyst, false});
    cases.push_back({with(catalyst, polymer), false});
    cases.push_back({with(solids, {{"NCSOLID", "{}"}}), false});
    cases.push_back({with(solids, {{"CISOLID", "{}"}, {"PSDNC", "0"}}), false});
    cases.push_back({with(solids, reverse), false});
    // Every case is built over zero, one and three components.
    for (const Names& comps : {Names{}, Names{"WATER"}, kThree}) {
        for (const Case& c : cases) {
            // Every model starts from the same substream lists and segments.
            QV_Flowsheet::Get().Reset();
            QV_Flowsheet::Get().SetComponentList("NCSOLIDS", {"COAL"});
            QV_Flowsheet::Get().SetComponentList("CISOLIDS", {"SAND", "LIME"});
            QV_Flowsheet::Get().SetOption("SEGMENTS", {"S1", "S2"});
            // The polymer is the last component and the catalyst the first, so with one component
            // both are WATER. With none, neither option is set.
            if (!comps.empty()) {
                QV_Flowsheet::Get().SetOption("POLYMER", {comps.back()});
                QV_Flowsheet::Get().SetOption("CATALYST", {comps.front()});
            }
            if (c.electrolyte)
                for (const auto& [name, elems] : electrolyte) QV_Flowsheet::Get().SetOption(name, elems);
            // The model is built with the case's user options over this component list.
            auto m = Make(c.user, comps);
            ASSERT_TRUE(m);
            // The trace names the component count, the electrolyte flag and the user options.
            std::string trace = std::to_string(comps.size()) + " components, electrolyte " +
                                std::to_string(c.electrolyte) + ": ";
            for (const auto& [k, v] : c.user) trace += k + "=" + v + " ";
            SCOPED_TRACE(trace);
            ExpectHealthy(m.get());
            // The equations recorded for this model, in the order emitted.
            const auto& eqs = m->Record().equations;
            // The two alternatives of a run-time conditional share one index.
            EXPECT_EQ(m->Record().localEqnCount,
                      static_cast<int>(eqs.size() - m->Record().conditionals.size()));
            // Each statement first appears after every statement numbered
            // before it (loops over attributes repeat a pair of statements).
            // The relation that closes the decant outlet under reverse flow
            // stands with statement 173.
            const int base = Base(m.get());
            // The statements seen so far. A statement seen for the first time must be the largest
            // yet, while repeats of earlier statements may come later.
            std::set<int> seen;
            for (const auto& e : eqs) {
                // The named decant relation has no number after its first six characters, so it is
                // placed with statement 173, whose group it shares.
                const int stmt = e.name == "No_decant_in_reverse" ? 173 : Statement(e.name);
                EXPECT_EQ(e.group, base + GroupOf(stmt)) << e.name;
                // Only first appearances are checked. A new statement that is not the largest seen
                // so far fails the test.
                if (seen.insert(stmt).second) {
                    EXPECT_EQ(*seen.rbegin(), stmt) << e.name;
                }
            }
            // The last statement closes the solids.
            ASSERT_FALSE(eqs.empty());
            // With any solids option, the solid statements come last (at least 240). Otherwise the
            // list ends at 237 or beyond.
            EXPECT_GE(Statement(eqs.back().name), c.user.count("SOLIDSPRESENT") ? 240 : 237);
        }
    }
}

// The balances vanish at a point built here from the relations they stand
// for: the holdup of each component follows its flows, the energy its
// enthalpy flows, and the outflow follows the volume's deviation.
TEST_F(HoldupEquations, BalancesVanishAtAConsistentPoint) {
    // The same balances are checked under forward and reverse flow. Reverse flow changes which
    // compositions the flows carry.
    for (bool rev : {false, true}) {
        QV_Flowsheet::Get().Reset();
        // TIMESCALER 60 makes the accumulation factor 3600/60 = 60. A derivative set to (in −
        // out)/60 then balances the flows exactly.
        Options user = {{"TIMESCALER", "60"}};
        if (rev) user.insert({{"GLOBALRFLOW", "true"}, {"PDRIVEN", "true"}});
        auto m = Make(user);
        ASSERT_TRUE(m);
        QV_ModelType* p = m.get();
        SCOPED_TRACE(rev ? "reverse flow" : "forward flow");
        // Forward, 12 flows in and 10 out. Reverse, both flows are negative, −8 and −7.5. scale is
        // 1/60.
        const double fin = rev ? -8.0 : 12.0, fout = rev ? -7.5 : 10.0, scale = 60.0 / 3600;
        const std::vector<double> zin = {0.5, 0.3, 0.2}, zout = {0.2, 0.5, 0.3}, zrev = {0.1, 0.1, 0.8};
        const double hin = -0.2, hout = -0.25, hrev = -0.3;
        // The holdups sum to 10 = M, so statement 91 holds. Each Z is MC/M, so statement 168
        // holds.
        const std::vector<double> mc = {1.5, 2.5, 6.0};
        Set(p, "IN_F_F", fin);
        Set(p, "OUT_P_F", fout);
        Set(p, "IN_F_H", hin);
        Set(p, "OUT_P_H", hout);
        Set(p, "IN_F_HREV", hrev);
        Set(p, "OUT_P_HREV", hrev);
        // The total holdup, equal to 1.5 + 2.5 + 6.
        Set(p, "M", 10.0);
        // Sets each component's compositions, its holdup and mole fraction, and a rate that
        // balances its flows.
        for (size_t i = 0; i < kThree.size(); ++i) {
            const std::string c = "(" + kThree[i] + ")";
            Set(p, "IN_F_Z" + c, zin[i]);
            Set(p, "OUT_P_Z" + c, zout[i]);
            Set(p, "IN_F_ZREV" + c, zrev[i]);
            Set(p, "OUT_P_ZREV" + c, zrev[i]);
            Set(p, "MC" + c, mc[i]);
            Set(p, "Z" + c, mc[i] / 10.0);
            // Reverse flow takes the reverse compositions for negative flows.
            const double in = rev ? fin * zrev[i] : fin * zin[i];
            const double out = rev ? fout * zrev[i] : fout * zout[i];
            // Forward WATER: in 12×0.5 = 6, out 10×0.2 = 2, rate 4/60. The balance is then 4/60×60
            // + 2 − 6 = 0.
            SetRate(p, "MC" + c, (in - out) * scale);
        }
        // Forward energy: 12×(−0.2) − 10×(−0.25) = 0.1, so the rate is 0.1/60.
        SetRate(p, "E", (rev ? fin * hrev - fout * hrev : fin * hin - fout * hout) * scale);
        // The volume 20 % above its set value.
        Set(p, "V", 6.0);
        // With V 6 and VOL 5, the deviation (V − VOL)/VOL is 0.2.
        Set(p, "VOL", 5.0);
        Set(p, "V_GAIN", 0.5);
        // Forward: max(12 + 12×0.5×0.2, 0) = 13.2. Reverse: max(−8 + 1×0.5×0.2, 0) = 0.
        Set(p, "F_OUTR", std::max(fin + std::max(fin, 1.0) * 0.5 * 0.2, 0.0));
        // The total holdup must equal the sum of the component holdups: 10 − 10 = 0.
        EXPECT_NEAR(Residual(p, "QV_Eqn91"), 0.0, 1e-12);
        // Under reverse flow, statement 94 replaces 100. Its Min/Max terms with ZREV make the
        // WATER residual −0.05 − 7.5×0.1 + 8×0.1 = 0.
        const std::string balance = rev ? "QV_Eqn94" : "QV_Eqn100";
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(Residual(p, balance, i), 0.0, 1e-12) << i;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(Residual(p, "QV_Eqn168", i), 0.0, 1e-12) << i;
        // The energy balance, statement 101 under reverse flow and 103 forward.
        EXPECT_NEAR(Residual(p, rev ? "QV_Eqn101" : "QV_Eqn103"), 0.0, 1e-12);
        // A faster holdup leaves a residual of the excess per hour.
        SetRate(p, "E", (rev ? fin * hrev - fout * hrev : fin * hin - fout * hout) * scale + 1.0);
        EXPECT_NEAR(Residual(p, rev ? "QV_Eqn101" : "QV_Eqn103"), 60.0, 1e-9);
        if (!rev) {
            // Statement 172 holds at the outflow set above.
            EXPECT_NEAR(Residual(p, "QV_Eqn172"), 0.0, 1e-12);
            continue;
        }
        // The inlet flow is negative: the reverse law holds, with the
        // inflow MIN(F, -1) * gain * deviation short of the outflow.
        const auto& rec = p->Record();
        // The one run-time conditional picks between the forward and reverse outflow laws.
        ASSERT_EQ(rec.conditionals.size(), 1u);
        EXPECT_EQ(rec.conditionals[0].name, "QV_If36");
        EXPECT_EQ(StreamText(p, rec.conditionals[0].condition), "GreaterEqual IN_F_F i0");
        const QV_RecEquation* forward = FindEquation(p, "QV_Eqn170");
        const QV_RecEquation* backward = FindEquation(p, "QV_Eqn171");
        ASSERT_TRUE(forward && backward);
        // The two alternatives share one equation index.
        EXPECT_EQ(forward->index, backward->index);
        // −8 − (−8)×0.5×0.2 = −7.2. Statement 171 is then −8 − (−7.2 + (−8)×0.5×0.2) = 0.
        Set(p, "OUT_P_F", fin - std::min(fin, -1.0) * 0.5 * 0.2);
        // IN_F_F is −8, so the condition IN_F_F ≥ 0 fails and only the reverse law is active.
        EXPECT_FALSE(kvhost::IsActive(rec, *forward));
        EXPECT_TRUE(kvhost::IsActive(rec, *backward));
        EXPECT_NEAR(Residual(p, "QV_Eqn171"), 0.0, 1e-12);
        // A zero inlet flow meets the condition, which selects the forward law.
        Set(p, "IN_F_F", 0.0);
        // 0 + max(0,1)×0.5×0.2 = 0.1 makes statement 170 vanish.
        Set(p, "OUT_P_F", 0.5 * 0.2);
        EXPECT_TRUE(kvhost::IsActive(rec, *forward));
        // With three components the reverse-flow model records 55 equations, and both alternatives
        // of the conditional are among them.
        EXPECT_NEAR(Residual(p, "QV_Eqn170"), 0.0, 1e-12);
        // Both alternatives count once.
        EXPECT_EQ(static_cast<int>(rec.equations.size()), 33 + 7 * 3 + 1);
    }
}
}  // namespace
