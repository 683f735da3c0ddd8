// The heat exchanger, the Korvel library's main model: its members and
// ports, its numbered assignments under the default options and under
// options that switch them, the library's script table, and its lifecycle
// through the host.
#include "duviza/script.h"
#include "exchanger_fixture.h"
#include "found.h"
#include "procedures/procedures.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace kvtest;

namespace {

// The members in the order they are declared to the platform: each internal
// index set just before the array over it.
const std::vector<Member> kMembers = {
    {"QV_TIMEUNIT", "QV_Global<QV_STRINGPARAMETER>", "The time unit the model uses, do not change", 0},
    {"ADVERSION", "QV_Global<QV_STRINGPARAMETER>", nullptr, 0},
    {"QV_RUNMODE", "QV_Global<QV_STRINGPARAMETER>", nullptr, 0},
    {"ASEFLOW_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"ASSFLOW_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"ASSMOM_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"ASTMOM_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"ATTSET", "QV_Global<QV_STRINGSET>", nullptr, 0},
    {"BAR_TO_N_M2", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"BARM3_TO_GJ", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"C_TO_K", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"CATATTSET", "QV_Global<QV_STRINGSET>", nullptr, 0},
    {"CATSITEATTSET", "QV_Global<QV_STRINGSET>", nullptr, 0},
    {"CAUSR1COMPS", "QV_Global<QV_STRINGSET>", "Components with CAUSR1 attribute", 0},
    {"CAUSR2COMPS", "QV_Global<QV_STRINGSET>", "Components with CAUSR2 attribute", 0},
    {"CAUSR3COMPS", "QV_Global<QV_STRINGSET>", "Components with CAUSR3 attribute", 0},
    {"CAUSR4COMPS", "QV_Global<QV_STRINGSET>", "Components with CAUSR4 attribute", 0},
    {"CAUSR5COMPS", "QV_Global<QV_STRINGSET>", "Components with CAUSR5 attribute", 0},
    {"CAUSRACOMPS", "QV_Global<QV_STRINGSET>", "Components with CAUSRA attribute", 0},
    {"CAUSRATTS", "QV_Global<QV_STRINGSET>", nullptr, 0},
    {"CAUSRBCOMPS", "QV_Global<QV_STRINGSET>", "Components with CAUSRB attribute", 0},
    {"CAUSRCCOMPS", "QV_Global<QV_STRINGSET>", "Components with CAUSRC attribute", 0},
    {"CAUSRDCOMPS", "QV_Global<QV_STRINGSET>", "Components with CAUSRD attribute", 0},
    {"CAUSRECOMPS", "QV_Global<QV_STRINGSET>", "Components with CAUSRE attribute", 0},
    {"CDSFLOW_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"CIONFLOW_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"CIS_FLOW_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"CISFLOW_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"CPSFLOW_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"CPW", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"CVSFLOW_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"DEL_FL", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"DEL_FU", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"DEL_PL", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"DEL_PU", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"DEL_VL", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"DEL_VU", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"DELTA_T", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"DISTRIBUTION", "QV_Global<QV_ONOFF>", "Switch for Polymer MWD", 0},
    {"DISTTYPE", "QV_Global<QV_DISTTYPES>", "Distribution plot style: MWD or CLD", 0},
    {"DPMAX", "QV_Global<QV_REALPARAMETER>", "Pressure drop upper limit (bar)", 0},
    {"DPMIN", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"DSEFLOW_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"DSSFLOW_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"DSSMOM_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"DSTMOM_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"EPS", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"F_MAX", "QV_Global<QV_REALPARAMETER>", "Flow rate upper limit (kmol/hr)", 0},
    {"F_MIN", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"FRAGFLOW_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"G", "QV_Global<QV_REALPARAMETER>", "Acceleration due to gravity (m/s2)", 0},
    {"GENANALATTS", "QV_Global<QV_STRINGSET>", nullptr, 0},
    {"GENANALCOMPS", "QV_Global<QV_STRINGSET>", "Components with GENANAL attribute", 0},
    {"GJ_S_TO_KW", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"GJ_TO_BARM3", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"GJ_TO_KJ", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"GLOBALFLASHBASIS", "QV_Global<QV_FLASHMODE>", "Global flash calculation method", 0},
    {"GLOBALFLASHSMOOTHTOL", "QV_Global<QV_FLASHSMOOTHTOL>", "Global tolerance for SmoothEquation flash", 0},
    {"GLOBALLIQHEAD", "QV_Global<QV_YESNO>", "Liquid outlet pressure includes hydrostatic head", 0},
    {"GLOBALLLSTABILITYCHECK", "QV_Global<QV_ONOFF>", "Check for liquid-liquid stability - requires tearing = Update",
     0},
    {"GLOBALMAX_SITES", "QV_Global<QV_NOTYPE>", nullptr, 0},
    {"GLOBALPDEREVERSE", "QV_Global<QV_YESNO>", "Reverse PDE differencing on reverse flow?", 0},
    {"GLOBALPDRIVEN", "QV_Global<QV_LOGICALPARAMETER>", "Simulation is pressure driven", 0},
    {"GLOBALPOLMETHOD", "QV_Global<QV_POLKINETICSMETHOD>", "ZN/FR only: Equation or Procedure", 0},
    {"GLOBALPROPDAMPING", "QV_Global<QV_ONOFF>", "Flag for damping local property coefficients", 0},
    {"GLOBALPROPMODE", "QV_Global<QV_PROPERTYMODE>", "Global property mode", 0},
    {"GLOBALRFLOW", "QV_Global<QV_LOGICALPARAMETER>", "Simulation supports reverse flow", 0},
    {"GLOBALRFLOWCOL", "QV_Global<QV_LOGICALPARAMETER>", "Columns support vapor reverse flow", 0},
    {"GLOBALSTREAMCLASS", "QV_Global<QV_COMPONENTS>", "Global Stream Class", 0},
    {"GLOBALTIMESCALER", "QV_Global<QV_TIMESCALERPARAMETER>", "Seconds per model time unit", 0},
    {"GPC", "QV_Global<QV_ONOFF>", "GPC distribution calculation mode", 0},
    {"HR_TO_S", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"HTHFLOW_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"J_TO_GJ", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"KG_TO_N", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"KMOLE_TO_MOLE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"KTC", "QV_Global<QV_REALPARAMETER>", "TrueComps tuning parameter for fictitious controller", 0},
    {"KW_TO_GJ_HR", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"KW_TO_W", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"LARGE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"LCB_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"LEFLOW_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"LSFLOW_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"LSMOM_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"LSTMOM_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"M_TO_MM", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"MMH2O_TO_N_M2", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"MWW", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"N_M2_TO_BAR", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"NINTERVALSCI", "QV_Global<QV_INTEGERPARAMETER>", "Number of intervals for CI substreams", 0},
    {"NINTERVALSNC", "QV_Global<QV_INTEGERPARAMETER>", "Number of intervals for NC substreams", 0},
    {"NPTSMWD", "QV_Global<QV_INTEGERPARAMETER>", "Number of points sampled in calculation of MWD", 0},
    {"ONE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"P0FLOW_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"P_MAX", "QV_Global<QV_REALPARAMETER>", "Pressure upper limit (bar)", 0},
    {"P_MIN", "QV_Global<QV_REALPARAMETER>", "Pressure lower limit (bar)", 0},
    {"P_STD", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"PI", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"POLYMERSTREAMATTS", "QV_Global<QV_YESNO>", nullptr, 0},
    {"PROPFILTER", "QV_Global<QV_REALPARAMETER>", "Time constant (hours) to be used in property filters", 0},
    {"PROXANALATTS", "QV_Global<QV_STRINGSET>", nullptr, 0},
    {"PROXANALCOMPS", "QV_Global<QV_STRINGSET>", "Components with PROXANAL attribute", 0},
    {"PT0FLOW_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"R", "QV_Global<QV_REALPARAMETER>", "Ideal gas constant (kJ/kmol/k)", 0},
    {"SATFLOW_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"SCB_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"SEGATTSET", "QV_Global<QV_STRINGSET>", nullptr, 0},
    {"SFLOW_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"SITEATTSET", "QV_Global<QV_STRINGSET>", nullptr, 0},
    {"SITESEGATTSET", "QV_Global<QV_STRINGSET>", nullptr, 0},
    {"SMOM_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"STRAVAIL", "QV_Global<QV_STRINGSET>", nullptr, 0},
    {"STREAMCLASSSET", "QV_Global<QV_STRINGSET>", nullptr, 0},
    {"SULFANALATTS", "QV_Global<QV_STRINGSET>", nullptr, 0},
    {"SULFANALCOMPS", "QV_Global<QV_STRINGSET>", "Components with SULFANAL attribute", 0},
    {"T_MAX", "QV_Global<QV_REALPARAMETER>", "Temperature upper limit (C)", 0},
    {"T_MIN", "QV_Global<QV_REALPARAMETER>", "Temperature lower limit (C)", 0},
    {"T_STD", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"TAMB", "QV_Global<QV_TEMPERATURE>", "Ambient Temperature", 0},
    {"TDBFLOW_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"TMOM_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"TOL_MCP", "QV_Global<QV_REALPARAMETER>", "TrueComps tolerance to prevent singularity when Mcp = 0", 0},
    {"TRANSFLO_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"UCF1", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"UCF2", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"UCF3", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"UCF4", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"UCF5", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"UCF6", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"UCF7", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"UCF8", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"UCF9", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"UCF12", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"UCF13", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"UCF15", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"UCF16", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"UCF18", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"UEC1", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"UEC3", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"UEC4", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"UEC5", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"UEC6", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"UEC7", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"ULTANALATTS", "QV_Global<QV_STRINGSET>", nullptr, 0},
    {"ULTANALCOMPS", "QV_Global<QV_STRINGSET>", "Components with ULTANAL attribute", 0},
    {"UPDATEVERSION", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"UPPER", "QV_Global<QV_INTEGERPARAMETER>", "Upper limit on distribution", 0},
    {"V_HEEL", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"VCONST", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"VCONST2", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"VCONST5", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"WATERID", "QV_Global<QV_STRINGPARAMETER>", "Water component ID", 0},
    {"XFLOW_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"ZERO", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"ZMOM_SCALE", "QV_Global<QV_REALPARAMETER>", nullptr, 0},
    {"CALCTYPE", "QV_HXTYPE_KORVEL", "Calculation type for heat exchanger", 0},
    {"COLDVALIDPHASES", "QV_VALIDFWPHASETYPE", "Cold side valid phases", 0},
    {"ENVHTTRANS", "QV_YESNO", "Model heat transfer to environment", 0},
    {"EQHEATCAP", "QV_YESNO", "Model equipment heat capacity", 0},
    {"HTCBASIS", "QV_FLOWTYPE_KORVEL", "Flow basis for HTC powerlaw", 0},
    {"HTCBASIS_HOT", "QV_FLOWTYPE_KORVEL", "Flow basis for hot HTC powerlaw", 0},
    {"HTCBASIS_COLD", "QV_FLOWTYPE_KORVEL", "Flow basis for cold HTC powerlaw", 0},
    {"HTCOPT", "QV_HTCTYPE_KORVEL", "Calculation method for overall heat transfer coeff.", 0},
    {"HOTVALIDPHASES", "QV_VALIDFWPHASETYPE", "Hot side valid phases", 0},
    {"LMTDFLOWDIR", "QV_LMTDFLOWDIRTYPE", "Flow direction for LMTD calculation", 0},
    {"LMTDMETHOD", "QV_COMPONENTS", "Alternative methods if LMTD fails", 0},
    {"COCURRENT", "QV_STRINGPARAMETER", nullptr, 0},
    {"COUNTERCURRENT", "QV_STRINGPARAMETER", nullptr, 0},
    {"LMTDFLOWDIRX", "QV_STRINGPARAMETER", nullptr, 0},
    {"MODE", "QV_MODEVAL", "Instantaneous or dynamic model", 0},
    {"HOTINMODE", "QV_MODEVAL", "Instantaneous or dynamic model", 0},
    {"HOTOUTMODE", "QV_MODEVAL", "Instantaneous or dynamic model", 0},
    {"COLDINMODE", "QV_MODEVAL", "Instantaneous or dynamic model", 0},
    {"COLDOUTMODE", "QV_MODEVAL", "Instantaneous or dynamic model", 0},
    {"PDRIVEN", "QV_LOGICALPARAMETER", "The model is pressure driven", 0},
    {"PRESOPTCOLD", "QV_PRESOPTTYPE", "Cold side pressure drop option", 0},
    {"PRESOPTHOT", "QV_PRESOPTTYPE", "Hot side pressure drop option", 0},
    {"FEEDFLASH", "QV_YESNO", "Forces a feed flash", 0},
    {"HOTSIDECOMPLIST", "QV_COMPONENTLISTNAME", nullptr, 0},
    {"COLDSIDECOMPLIST", "QV_COMPONENTLISTNAME", nullptr, 0},
    {"A_EXCH", "QV_AREA", "Exchanger area", 0},
    {"FT", "QV_REALVARIABLE", "LMTD correction factor", 0},
    {"LMTD", "QV_TEMP_DIFF", "Log mean temperature difference", 0},
    {"LMTD_CORR", "QV_TEMP_DIFF", "LMTD (Corrected)", 0},
    {"PDROPR_COLD", "QV_PRESS_DIFF", "Specified cold side pressure drop", 0},
    {"PDROPR_HOT", "QV_PRESS_DIFF", "Specified hot side pressure drop", 0},
    {"PDROP_COLD", "QV_PRESS_DIFF", "Cold side pressure drop", 0},
    {"PDROP_HOT", "QV_PRESS_DIFF", "Hot side pressure drop", 0},
    {"Q", "QV_ENTHFLOW", "Duty", 0},
    {"U", "QV_HEAT_TRANS_COEFF", "Overall heat transfer coefficient", 0},
    {"P_IN_COLD", "QV_PRESSURE", "Cold side inlet port pressure", 0},
    {"P_IN_HOT", "QV_PRESSURE", "Hot side inlet port pressure", 0},
    {"P_OUT_COLD", "QV_PRESSURE", "Cold side outlet port pressure", 0},
    {"P_OUT_HOT", "QV_PRESSURE", "Hot side outlet port pressure", 0},
    {"T_IN_COLD", "QV_TEMPERATURE", "Cold side inlet port temperature", 0},
    {"T_IN_HOT", "QV_TEMPERATURE", "Hot side inlet port temperature", 0},
    {"T_OUT_COLD", "QV_TEMPERATURE", "Cold side outlet port temperature", 0},
    {"T_OUT_HOT", "QV_TEMPERATURE", "Hot side outlet port temperature", 0},
    {"VOLINCOLD", "QV_VOLUME_HX_KORVEL", "Cold side outlet Volume", 0},
    {"VOLINHOT", "QV_VOLUME_HX_KORVEL", "Hot side inlet Volume", 0},
    {"VOLOUTCOLD", "QV_VOLUME_HX_KORVEL", "Cold side outlet Volume", 0},
    {"VOLOUTHOT", "QV_VOLUME_HX_KORVEL", "Hot side outlet Volume", 0},
    {"EQUIPCP", "QV_CP_MASS", "Specific heat capacity of exchanger material", 0},
    {"MASSINCOLD", "QV_MASS", "Cold side inlet mass", 0},
    {"MASSINHOT", "QV_MASS", "Hot side inlet mass", 0},
    {"MASSOUTHOT", "QV_MASS", "Hot side outlet mass", 0},
    {"MASSOUTCOLD", "QV_MASS", "Hot side outlet mass", 0},
    {"AENVINCOLD", "QV_AREA", "Area for env. ht. (cold side inlet)", 0},
    {"AENVINHOT", "QV_AREA", "Area for env. ht. (hot side inlet)", 0},
    {"AENVOUTCOLD", "QV_AREA", "Area for env. ht. (cold side outlet)", 0},
    {"AENVOUTHOT", "QV_AREA", "Area for env. ht. (hot side outlet)", 0},
    {"QENV", "QV_ENTHFLOW", "Rate of env. ht.", 0},
    {"QENVINCOLD", "QV_ENTHFLOW", "Rate of env. ht. (cold side inlet)", 0},
    {"QENVINHOT", "QV_ENTHFLOW", "Rate of env. ht. (hot side inlet)", 0},
    {"QENVOUTCOLD", "QV_ENTHFLOW", "Rate of env. ht. (cold side outlet)", 0},
    {"QENVOUTHOT", "QV_ENTHFLOW", "Rate of env. ht. (hot side outlet)", 0},
    {"UENVINCOLD", "QV_HEAT_TRANS_COEFF", "Heat trans. coeff. for env. ht. (cold side inlet)", 0},
    {"UENVINHOT", "QV_HEAT_TRANS_COEFF", "Heat trans. coeff. for env. ht. (hot side inlet)", 0},
    {"UENVOUTCOLD", "QV_HEAT_TRANS_COEFF", "Heat trans. coeff. for env. ht. (cold side outlet)", 0},
    {"UENVOUTHOT", "QV_HEAT_TRANS_COEFF", "Heat trans. coeff. for env. ht. (hot side outlet)", 0},
    {"D_I", "QV_LENGTH", "Tube inner diameter", 0},
    {"D_O", "QV_LENGTH", "Tube outer diameter", 0},
    {"FM_REF", "QV_FLOW_MASS", "Reference mass flow", 0},
    {"FM_COLD_REF", "QV_FLOW_MASS", "Reference cold mass flow", 0},
    {"FM_HOT_REF", "QV_FLOW_MASS", "Reference hot mass flow", 0},
    {"F_REF", "QV_FLOW_MOL", "Reference molar flow", 0},
    {"F_COLD_REF", "QV_FLOW_MOL", "Reference cold molar flow", 0},
    {"F_HOT_REF", "QV_FLOW_MOL", "Reference hot molar flow", 0},
    {"HTC_COLD", "QV_HEAT_TRANS_COEFF", "Cold heat transfer coefficient", 0},
    {"HTC_COLD_REF", "QV_HEAT_TRANS_COEFF", "Reference cold heat transfer coefficient", 0},
    {"HTC_HOT", "QV_HEAT_TRANS_COEFF", "Hot heat transfer coefficient", 0},
    {"HTC_HOT_REF", "QV_HEAT_TRANS_COEFF", "Reference hot heat transfer coefficient", 0},
    {"KW", "QV_CONDUCTIVITY", "Tube thermal conductivity", 0},
    {"UEXP", "QV_CONSTANT", "HTC power-law exponent", 0},
    {"UEXP_COLD", "QV_CONSTANT", "Cold HTC power-law exponent", 0},
    {"UEXP_HOT", "QV_CONSTANT", "Hot HTC power-law exponent", 0},
    {"U_REF", "QV_HEAT_TRANS_COEFF", "Reference overall heat transfer coefficient", 0},
    {"IN_H", "QV_APPORT", "Hot (Required)", 4},
    {"OUT_H", "QV_APPORT", "Hot (obsolete in V8)", 8},
    {"OUT_HWD", "QV_MATERIALPORTREV", "Hot Water Decant For Free Water Only (obsolete in V8)", 8},
    {"IN_C", "QV_APPORT", "Cold (Required)", 4},
    {"OUT_C", "QV_APPORT", "Cold (obsolete in V8)", 8},
    {"OUT_CWD", "QV_MATERIALPORTREV", "Cold Water Decant For Free Water Only (obsolete in V8)", 8},
    {"OUTS_H", "QV_QV_MOAPPORT", "Hot (Required; one or more)", 8},
    {"OUTS_C", "QV_QV_MOAPPORT", "Cold (Required; one or more)", 8},
    {"NOUTSH", "QV_INTEGERPARAMETER", nullptr, 0},
    {"NOUTSC", "QV_INTEGERPARAMETER", nullptr, 0},
    {"HOTOUTVALIDPHASE", "QV_ARRAY_S<QV_PHASES, QV_PHASES>", "Phase of Hot outlet stream", 0},
    {"COLDOUTVALIDPHASE", "QV_ARRAY_S<QV_PHASES, QV_PHASES>", "Phase of Hot outlet stream", 0},
    {"SOLIDSPRESENT", "QV_YESNO", "NC or CI solids present?", 0},
    {"NCSOLID", "QV_INTEGERSET", nullptr, 0},
    {"CISOLID", "QV_INTEGERSET", nullptr, 0},
    {"NC_IN_FEED_HOT", "QV_YESNO", "Yes if feed stream contains any NC solid", 0},
    {"CI_IN_FEED_HOT", "QV_YESNO", "Yes if feed stream contains any CI solid", 0},
    {"NC_IN_FEED_COLD", "QV_YESNO", "Yes if feed stream contains any NC solid", 0},
    {"CI_IN_FEED_COLD", "QV_YESNO", "Yes if feed stream contains any CI solid", 0},
    {"HOTSIDE", "QV_KORVELSIDE", nullptr, 0},
    {"COLDSIDE", "QV_KORVELSIDE", nullptr, 0},
    {"QV_HOTINVOL_SET1", "QV_INTEGERSET", nullptr, 0},
    {"HOTINVOL", "QV_ARRAY_I<QV_KORVELDYNVOL, QV_KORVELDYNVOL>", nullptr, 0},
    {"QV_COLDINVOL_SET1", "QV_INTEGERSET", nullptr, 0},
    {"COLDINVOL", "QV_ARRAY_I<QV_KORVELDYNVOL, QV_KORVELDYNVOL>", nullptr, 0},
    {"QV_HOTOUTVOL_SET1", "QV_INTEGERSET", nullptr, 0},
    {"HOTOUTVOL", "QV_ARRAY_I<QV_KORVELDYNVOL, QV_KORVELDYNVOL>", nullptr, 0},
    {"QV_COLDOUTVOL_SET1", "QV_INTEGERSET", nullptr, 0},
    {"COLDOUTVOL", "QV_ARRAY_I<QV_KORVELDYNVOL, QV_KORVELDYNVOL>", nullptr, 0},
    {"NSITES", "QV_INTEGERPARAMETER", nullptr, 0},
    {"SITES", "QV_INTEGERSET", nullptr, 0},
    {"POLYATTSEL", "QV_STRINGSET", nullptr, 0},
    {"CATATTSEL", "QV_STRINGSET", nullptr, 0},
    {"ATTS", "QV_STRINGSET", nullptr, 0},
    {"SEGATTS", "QV_STRINGSET", nullptr, 0},
    {"SITEATTS", "QV_STRINGSET", nullptr, 0},
    {"SITESEGATTS", "QV_STRINGSET", nullptr, 0},
    {"CATATTS", "QV_STRINGSET", nullptr, 0},
    {"CATSITEATTS", "QV_STRINGSET", nullptr, 0},
    {"POLSCALESET", "QV_STRINGSET", nullptr, 0},
    {"POLSCALES", "QV_ARRAY_S<QV_REALPARAMETER, QV_REALPARAMETER>", nullptr, 0},
    {"POLYMER_IN_HOT", "QV_YESNO", "Yes if hot feed stream contains any polymer", 0},
    {"POLYMER_IN_COLD", "QV_YESNO", "Yes if cold feed stream contains any polymer", 0},
    {"CATALYST_IN_HOT", "QV_YESNO", "Yes if hot feed stream contains any ZN catalyst", 0},
    {"CATALYST_IN_COLD", "QV_YESNO", "Yes if cold feed stream contains any ZN catalyst", 0},
    {"RSET", "QV_INTEGERSET", nullptr, 0},
    {"QV_RARRAY_SET1", "QV_INTEGERSET", nullptr, 0},
    {"RARRAY", "QV_ARRAY_I<QV_INTEGERPARAMETER, QV_INTEGERPARAMETER>", nullptr, 0},
    {"POLYMER", "QV_STRINGSET", nullptr, 0},
    {"CATALYST", "QV_STRINGSET", nullptr, 0},
    {"SEGMENTS", "QV_STRINGSET", nullptr, 0},
    {"ZMOMC", "QV_ZMOM_MASS", nullptr, 0},
    {"SFLOWC", "QV_ARRAY_S<QV_SEG_MASS, QV_SEG_MASS>", nullptr, 0},
    {"SMOMC", "QV_SMOM_MASS", nullptr, 0},
    {"STREAMCLASS", "QV_COMPONENTS", "Local stream class", 0},
    {"PSDCI", "QV_INTEGERPARAMETER", nullptr, 0},
    {"PSDNC", "QV_INTEGERPARAMETER", nullptr, 0},
    {"NCSOLIDS", "QV_COMPONENTLISTNAME", "Componentlist name of NC substream", 0},
    {"CISOLIDS", "QV_COMPONENTLISTNAME", "Componentlist name of CI substream", 0},
    {"RHOM_NC_HOT", "QV_POS_SMALL", nullptr, 0},
    {"RHO_CI_HOT", "QV_DENS_MOL", nullptr, 0},
    {"MW_CI_HOT", "QV_ARRAY_I<QV_MOLWEIGHT, QV_MOLWEIGHT>", nullptr, 0},
    {"RHOM_NC_COLD", "QV_POS_SMALL", nullptr, 0},
    {"RHO_CI_COLD", "QV_DENS_MOL", nullptr, 0},
    {"MW_CI_COLD", "QV_ARRAY_I<QV_MOLWEIGHT, QV_MOLWEIGHT>", nullptr, 0},
    {"MWIN_CI_HOT", "QV_MOLWEIGHT", nullptr, 0},
    {"MWIN_CI_COLD", "QV_MOLWEIGHT", nullptr, 0},
    {"MWS_CI", "QV_ARRAY_S<QV_MOLWEIGHT, QV_MOLWEIGHT>", nullptr, 0},
};

// Statements 1 to 157: the defaults of the flowsheet-wide parameters.
const std::vector<Want> kGlobals = {
    {"QV_TIMEUNIT", 1, "Hours"},
    {"ADVERSION", 2, "10.2"},
    {"QV_RUNMODE", 3, "Steady State"},
    {"ASEFLOW_SCALE", 4, "1e-09"},
    {"ASSFLOW_SCALE", 5, "1e-06"},
    {"ASSMOM_SCALE", 6, "0.001"},
    {"ASTMOM_SCALE", 7, "1000"},
    {"ATTSET", 8, "{FRAGFLOW, HTHFLOW, LCB, LSMOM, SCB, SMOM, TMOM, ZMOM}"},
    {"BAR_TO_N_M2", 9, "100000"},
    {"BARM3_TO_GJ", 10, "0.0001"},
    {"C_TO_K", 11, "273.15"},
    {"CATATTSET", 12, "{CDSFLOW, CPSFLOW}"},
    {"CATSITEATTSET", 13, "{CIONFLOW, CISFLOW, CVSFLOW, P0FLOW, PT0FLOW}"},
    {"CAUSR1COMPS", 14, "{}"},
    {"CAUSR2COMPS", 15, "{}"},
    {"CAUSR3COMPS", 16, "{}"},
    {"CAUSR4COMPS", 17, "{}"},
    {"CAUSR5COMPS", 18, "{}"},
    {"CAUSRACOMPS", 19, "{}"},
    {"CAUSRATTS", 20, "{ELEM1, ELEM10, ELEM2, ELEM3, ELEM4, ELEM5, ELEM6, ELEM7, ELEM8, ELEM9}"},
    {"CAUSRBCOMPS", 21, "{}"},
    {"CAUSRCCOMPS", 22, "{}"},
    {"CAUSRDCOMPS", 23, "{}"},
    {"CAUSRECOMPS", 24, "{}"},
    {"CDSFLOW_SCALE", 25, "1e-06"},
    {"CIONFLOW_SCALE", 26, "1e-09"},
    {"CIS_FLOW_SCALE", 27, "0.001"},
    {"CISFLOW_SCALE", 28, "1e-06"},
    {"CPSFLOW_SCALE", 29, "1e-06"},
    {"CPW", 30, "75.4425"},
    {"CVSFLOW_SCALE", 31, "1e-06"},
    {"DEL_FL", 32, "-0.005"},
    {"DEL_FU", 33, "-0.005"},
    {"DEL_PL", 34, "0.0001"},
    {"DEL_PU", 35, "5"},
    {"DEL_VL", 36, "-0.005"},
    {"DEL_VU", 37, "-0.005"},
    {"DELTA_T", 38, "5"},
    {"DISTRIBUTION", 39, "Off"},
    {"DISTTYPE", 40, "MWD"},
    {"DPMAX", 41, "5000"},
    {"DPMIN", 42, "0"},
    {"DSEFLOW_SCALE", 43, "1e-09"},
    {"DSSFLOW_SCALE", 44, "1e-06"},
    {"DSSMOM_SCALE", 45, "0.001"},
    {"DSTMOM_SCALE", 46, "1000"},
    {"EPS", 47, "1e-05"},
    {"F_MAX", 48, "1000000"},
    {"F_MIN", 49, "0"},
    {"FRAGFLOW_SCALE", 50, "1e-06"},
    {"G", 51, "9.80665"},
    {"GENANALATTS", 52,
     "{ELEM1, ELEM10, ELEM11, ELEM12, ELEM13, ELEM14, ELEM15, ELEM16, ELEM17, ELEM18, ELEM19, ELEM2, ELEM20, ELEM3, "
     "ELEM4, ELEM5, ELEM6, ELEM7, ELEM8, ELEM9}"},
    {"GENANALCOMPS", 53, "{}"},
    {"GJ_S_TO_KW", 54, "1000000"},
    {"GJ_TO_BARM3", 55, "10000"},
    {"GJ_TO_KJ", 56, "1000000"},
    {"GLOBALFLASHBASIS", 57, "Equation"},
    {"GLOBALFLASHSMOOTHTOL", 58, "1e-06"},
    {"GLOBALLIQHEAD", 59, "No"},
    {"GLOBALLLSTABILITYCHECK", 60, "On"},
    {"GLOBALMAX_SITES", 61, "1"},
    {"GLOBALMAX_SITES.SPEC", 62, "Free"},
    {"GLOBALPDEREVERSE", 63, "Yes"},
    {"GLOBALPDRIVEN", 64, "False"},
    {"GLOBALPOLMETHOD", 65, "Procedure"},
    {"GLOBALPROPDAMPING", 66, "Off"},
    {"GLOBALPROPMODE", 67, "Rigorous"},
    {"GLOBALRFLOW", 68, "False"},
    {"GLOBALRFLOWCOL", 69, "False"},
    {"GLOBALSTREAMCLASS", 70, "CONVEN"},
    {"GLOBALTIMESCALER", 71, "3600"},
    {"GPC", 72, "On"},
    {"HR_TO_S", 73, "3600"},
    {"HTHFLOW_SCALE", 74, "0.001"},
    {"J_TO_GJ", 75, "1e-09"},
    {"KG_TO_N", 76, "9.80665"},
    {"KMOLE_TO_MOLE", 77, "1000"},
    {"KTC", 78, "100"},
    {"KW_TO_GJ_HR", 79, "0.0036"},
    {"KW_TO_W", 80, "1000"},
    {"LARGE", 81, "1e+30"},
    {"LCB_SCALE", 82, "0.001"},
    {"LEFLOW_SCALE", 83, "1e-06"},
    {"LSFLOW_SCALE", 84, "1e-06"},
    {"LSMOM_SCALE", 85, "0.001"},
    {"LSTMOM_SCALE", 86, "1000"},
    {"M_TO_MM", 87, "1000"},
    {"MMH2O_TO_N_M2", 88, "9.80665"},
    {"MWW", 89, "18.01528"},
    {"N_M2_TO_BAR", 90, "1e-05"},
    {"NINTERVALSCI", 91, "10"},
    {"NINTERVALSNC", 92, "10"},
    {"NPTSMWD", 93, "100"},
    {"ONE", 94, "1"},
    {"P0FLOW_SCALE", 95, "1e-09"},
    {"P_MAX", 96, "500"},
    {"P_MIN", 97, "1e-05"},
    {"P_STD", 98, "1.01325"},
    {"PI", 99, "3.141593"},
    {"POLYMERSTREAMATTS", 100, "No"},
    {"PROPFILTER", 101, "0.0001"},
    {"PROXANALATTS", 102, "{ASH, FC, MOISTURE, VM}"},
    {"PROXANALCOMPS", 103, "{}"},
    {"PT0FLOW_SCALE", 104, "1e-09"},
    {"R", 105, "8.31433"},
    {"SATFLOW_SCALE", 106, "0.001"},
    {"SCB_SCALE", 107, "0.001"},
    {"SEGATTSET", 108, "{CIS-FLOW, LEFLOW, LSFLOW, SFLOW, TDBFLOW, TRANSFLO, XFLOW}"},
    {"SFLOW_SCALE", 109, "0.001"},
    {"SITEATTSET", 110, "{ASSMOM, ASTMOM, DSSMOM, DSTMOM, LSSMOM, LSTMOM, SATFLOW, SLCB, SSCB, SSMOM, STMOM, SZMOM}"},
    {"SITESEGATTSET", 111, "{ASEFLOW, ASSFLOW, DSEFLOW, DSSFLOW, LSEFLOW, LSSFLOW, SSFLOW}"},
    {"SMOM_SCALE", 112, "1"},
    {"STRAVAIL", 113, "{Liquid, Solid, Vapor}"},
    {"STREAMCLASSSET", 114, "{CONVEN, MCINCPSD, MIXCINC, MIXCIPSD, MIXCISLD, MIXNC, MIXNCPSD}"},
    {"SULFANALATTS", 115, "{ORGANIC, PYRITIC, SULFATE}"},
    {"SULFANALCOMPS", 116, "{}"},
    {"T_MAX", 117, "9726.85"},
    {"T_MIN", 118, "-253.15"},
    {"T_STD", 119, "15.55561"},
    {"TAMB", 120, "10"},
    {"TAMB.SPEC", 121, "Fixed"},
    {"TDBFLOW_SCALE", 122, "0.001"},
    {"TMOM_SCALE", 123, "1000"},
    {"TOL_MCP", 124, "1e-10"},
    {"TRANSFLO_SCALE", 125, "0.001"},
    {"UCF1", 126, "3600"},
    {"UCF2", 127, "1000"},
    {"UCF3", 128, "100000"},
    {"UCF4", 129, "10000"},
    {"UCF5", 130, "1e-09"},
    {"UCF6", 131, "0.0036"},
    {"UCF7", 132, "9.80665"},
    {"UCF8", 133, "1e-05"},
    {"UCF9", 134, "9.80665"},
    {"UCF12", 135, "273.15"},
    {"UCF13", 136, "0.0001"},
    {"UCF15", 137, "1000"},
    {"UCF16", 138, "1000000"},
    {"UCF18", 139, "1000000"},
    {"UEC1", 140, "9.80665"},
    {"UEC3", 141, "0.50031"},
    {"UEC4", 142, "8.31433"},
    {"UEC5", 143, "0.555"},
    {"UEC6", 144, "1.2747e-08"},
    {"UEC7", 145, "0.2104"},
    {"ULTANALATTS", 146, "{ASH, CARBON, CHLORINE, HYDROGEN, NITROGEN, OXYGEN, SULFUR}"},
    {"ULTANALCOMPS", 147, "{}"},
    {"UPDATEVERSION", 148, "13.2"},
    {"UPPER", 149, "100000"},
    {"V_HEEL", 150, "-0.001"},
    {"VCONST", 151, "27.3"},
    {"VCONST2", 152, "0.00214"},
    {"VCONST5", 153, "0.00241"},
    {"WATERID", 154, "Water"},
    {"XFLOW_SCALE", 155, "0.001"},
    {"ZERO", 156, "0"},
    {"ZMOM_SCALE", 157, "0.001"},
};

// Statements 163 to 259 that run under the default options (170 to 173 do
// not: the crossover is not allowed).
const std::vector<Want> kOwnDefaults = {
    {"COLDVALIDPHASES", 163, "Vapor-Liquid"},
    {"ENVHTTRANS", 164, "No"},
    {"EQHEATCAP", 165, "No"},
    {"HOTVALIDPHASES", 166, "Vapor-Liquid"},
    {"LMTDFLOWDIR", 167, "Countercurrent"},
    {"LMTDMETHOD.VALID", 168, "{AllowT-Crossover, PreventT-Crossover}"},
    {"LMTDMETHOD", 169, "PreventT-Crossover"},
    {"COUNTERCURRENT", 174, "Countercurrent"},
    {"COCURRENT", 175, "Cocurrent"},
    {"LMTDFLOWDIRX", 176, "Countercurrent"},
    {"MODE", 177, "Instantaneous"},
    {"HOTINMODE", 178, "Instantaneous"},
    {"HOTOUTMODE", 179, "Instantaneous"},
    {"COLDINMODE", 180, "Instantaneous"},
    {"COLDOUTMODE", 181, "Instantaneous"},
    {"PDRIVEN", 182, "False"},
    {"PRESOPTCOLD", 183, "Fixed"},
    {"PRESOPTHOT", 184, "Fixed"},
    {"FEEDFLASH", 185, "Yes"},
    {"A_EXCH.SPEC", 188, "Fixed"},
    {"FT.SPEC", 189, "Fixed"},
    {"FT", 190, "1"},
    {"FT.LOWER", 191, "0"},
    {"FT.UPPER", 192, "10"},
    {"PDROPR_COLD.SPEC", 193, "Fixed"},
    {"PDROPR_COLD", 194, "0"},
    {"PDROPR_HOT.SPEC", 195, "Fixed"},
    {"PDROPR_HOT", 196, "0"},
    {"U", 197, "0.85"},
    {"U.LOWER", 198, "1e-05"},
    {"T_IN_COLD.UPPER", 199, "9726.85"},
    {"T_IN_COLD.LOWER", 200, "-253.15"},
    {"T_IN_HOT.UPPER", 201, "9726.85"},
    {"T_IN_HOT.LOWER", 202, "-253.15"},
    {"T_OUT_COLD.UPPER", 203, "9726.85"},
    {"T_OUT_COLD.LOWER", 204, "-253.15"},
    {"T_OUT_HOT.UPPER", 205, "9726.85"},
    {"T_OUT_HOT.LOWER", 206, "-253.15"},
    {"VOLINCOLD.SPEC", 207, "Fixed"},
    {"VOLINHOT.SPEC", 208, "Fixed"},
    {"VOLOUTCOLD.SPEC", 209, "Fixed"},
    {"VOLOUTHOT.SPEC", 210, "Fixed"},
    {"EQUIPCP.SPEC", 211, "Fixed"},
    {"EQUIPCP", 212, "0.5"},
    {"MASSINCOLD.SPEC", 213, "Fixed"},
    {"MASSINCOLD", 214, "0"},
    {"MASSINHOT.SPEC", 215, "Fixed"},
    {"MASSINHOT", 216, "0"},
    {"MASSOUTHOT.SPEC", 217, "Fixed"},
    {"MASSOUTHOT", 218, "0"},
    {"MASSOUTCOLD.SPEC", 219, "Fixed"},
    {"MASSOUTCOLD", 220, "0"},
    {"AENVINCOLD.SPEC", 221, "Fixed"},
    {"AENVINHOT.SPEC", 222, "Fixed"},
    {"AENVOUTCOLD.SPEC", 223, "Fixed"},
    {"AENVOUTHOT.SPEC", 224, "Fixed"},
    {"QENV", 225, "0"},
    {"QENVINCOLD", 226, "0"},
    {"QENVINHOT", 227, "0"},
    {"QENVOUTCOLD", 228, "0"},
    {"QENVOUTHOT", 229, "0"},
    {"UENVINCOLD.SPEC", 230, "Fixed"},
    {"UENVINCOLD", 231, "0.0005"},
    {"UENVINHOT.SPEC", 232, "Fixed"},
    {"UENVINHOT", 233, "0.0005"},
    {"UENVOUTCOLD.SPEC", 234, "Fixed"},
    {"UENVOUTCOLD", 235, "0.0005"},
    {"UENVOUTHOT.SPEC", 236, "Fixed"},
    {"UENVOUTHOT", 237, "0.0005"},
    {"D_I.SPEC", 238, "Fixed"},
    {"D_I", 239, "0.018823"},
    {"D_O.SPEC", 240, "Fixed"},
    {"D_O", 241, "0.022225"},
    {"FM_REF.SPEC", 242, "Fixed"},
    {"FM_COLD_REF.SPEC", 243, "Fixed"},
    {"FM_HOT_REF.SPEC", 244, "Fixed"},
    {"F_REF.SPEC", 245, "Fixed"},
    {"F_COLD_REF.SPEC", 246, "Fixed"},
    {"F_HOT_REF.SPEC", 247, "Fixed"},
    {"HTC_COLD_REF.SPEC", 248, "Fixed"},
    {"HTC_HOT_REF.SPEC", 249, "Fixed"},
    {"KW.SPEC", 250, "Fixed"},
    {"KW", 251, "45"},
    {"UEXP.SPEC", 252, "Fixed"},
    {"UEXP", 253, "1"},
    {"UEXP_COLD.SPEC", 254, "Fixed"},
    {"UEXP_COLD", 255, "1"},
    {"UEXP_HOT.SPEC", 256, "Fixed"},
    {"UEXP_HOT", 257, "1"},
    {"U_REF.SPEC", 258, "Fixed"},
    {"U_REF", 259, "0.85"},
    {"NOUTSH", 268, "0"},
    {"NOUTSC", 269, "0"},
    {"SOLIDSPRESENT", 272, "No"},
    {"NC_IN_FEED_HOT", 273, "No"},
    {"CI_IN_FEED_HOT", 274, "No"},
    {"NC_IN_FEED_COLD", 275, "No"},
    {"CI_IN_FEED_COLD", 276, "No"},
    {"HOTSIDE.VALIDPHASES", 278, "Vapor-Liquid"},
    {"HOTSIDE.PRESOPT", 279, "Fixed"},
    {"HOTSIDE.MAINMODEL", 280, "Korvel"},
    {"COLDSIDE.VALIDPHASES", 282, "Vapor-Liquid"},
    {"COLDSIDE.PRESOPT", 283, "Fixed"},
    {"COLDSIDE.MAINMODEL", 284, "Korvel"},
    {"IN_H.F.LOWER", 297, "0"},
    {"IN_C.F.LOWER", 298, "0"},
    {"OUT_H.F.LOWER", 299, "0"},
    {"OUT_C.F.LOWER", 300, "0"},
    {"U.SPEC", 351, "Fixed"},
    {"NSITES", 373, "0"},
    {"SITES", 374, "{}"},
    {"POLYATTSEL", 375, "{}"},
    {"CATATTSEL", 376, "{}"},
    {"ATTS", 377, "{}"},
    {"SEGATTS", 378, "{}"},
    {"SITEATTS", 379, "{}"},
    {"SITESEGATTS", 380, "{}"},
    {"CATATTS", 381, "{}"},
    {"CATSITEATTS", 382, "{}"},
    {"POLSCALESET", 383, "{}"},
    {"POLYMER_IN_HOT", 390, "No"},
    {"POLYMER_IN_COLD", 391, "No"},
    {"CATALYST_IN_HOT", 392, "No"},
    {"CATALYST_IN_COLD", 393, "No"},
    {"RSET", 396, "{}"},
    {"POLYMER", 397, "{}"},
    {"CATALYST", 398, "{}"},
    {"SEGMENTS", 399, "{}"},
    {"IN_H.ATTS", -1, ""},
    {"IN_C.SITES", -1, ""},
};

// The default component set of Make; checks that count a list's members expect 3 wherever the
// exchanger's own list is kept, and the default-assignment test runs it beside no components and
// WATER alone.
const Names kThree = {"WATER", "ETHANOL", "METHANE"};
// The five index sets in the order they are sized: the sizing test expects entry k at statement
// 158 + k, just after the 157 flowsheet-wide statements, and IndexSizes returns sizes in this
// order, which matches the arrays HOTINVOL, COLDINVOL, HOTOUTVOL, COLDOUTVOL and RARRAY.
const Names kIndexSets = {"QV_HOTINVOL_SET1", "QV_COLDINVOL_SET1", "QV_HOTOUTVOL_SET1", "QV_COLDOUTVOL_SET1",
                          "QV_RARRAY_SET1"};

// Helpers shared by the exchanger tests; each test resets the singleton flowsheet itself, then
// sets component lists or options on it before building, since the model Make returns reflects
// them.
class Exchanger : public ExchangerTest {
protected:
    // Builds a "KORVEL" exchanger through MakeModel from the user's option texts; most tests pass
    // options only and so get the three components of kThree.
    ModelPtr Make(const Options& user, const Names& comps = kThree) { return MakeModel("KORVEL", user, comps); }
    // The cases of one substream: for each set of hot holdup modes, the side
    // statement, the values of the case, and the inflows (`sums` from the
    // statement m of the enthalpy) of the inlet holdup when it is dynamic
    // (m = both with the outlet one dynamic too, else in), else of the
    // outlet one (m = out).
    struct SolidsCase {
        // Keys for the hot holdup modes. ExpectSubstream looks only at whether HOTINMODE or
        // HOTOUTMODE is present, not at its value, so an empty map means no holdup's inflows are
        // checked.
        Options modes;
        // Statements to check in this case, besides the side statement and the inflows.
        std::vector<Want> wants;
    };
    // sums(prefix, base) returns the inflow wants of the holdup at prefix, with statements counted
    // from base; both, in and out are the three bases. For the NC substream (bases 681, 710, 698)
    // the coal inflow lands at base + 1: 711 with only the inlet holdup dynamic, 682 with both
    // dynamic, and 699 with only the outlet one.
    template <class Sums>
    void ExpectSubstream(const Options& inlet, const std::vector<SolidsCase>& cases, const Want& side, Sums sums,
                         int both, int in, int out) {
        for (const auto& c : cases) {
            QV_Flowsheet& fs = QV_Flowsheet::Get();
            // Reset precedes the list definitions so each case starts from the same two
            // one-component lists, NC1 with COAL and CI1 with SAND, whose members become each
            // substream's index set {1}.
            fs.Reset();
            fs.SetComponentList("NC1", {"COAL"});
            fs.SetComponentList("CI1", {"SAND"});
            // The substream's inlet options; the case's holdup modes are added to them.
            Options user = inlet;
            user.insert(c.modes.begin(), c.modes.end());
            auto m = Make(user);
            // ASSERT inside this void helper returns from it, so a failed build also skips every
            // later case.
            ASSERT_TRUE(m);
            // SCOPED_TRACE labels every failure below with the modes of the case, e.g.
            // "HOTINMODE=Dynamic ".
            std::string trace;
            for (const auto& [k, v] : c.modes) trace += k + "=" + v + " ";
            SCOPED_TRACE(trace);
            // The side statement holds in every case, including the one with no dynamic holdup.
            Expect(m.get(), side);
            for (const auto& w : c.wants) Expect(m.get(), w);
            // This inlet is a flag that shadows the options parameter of the same name for the
            // rest of the loop body.
            const bool inlet = c.modes.count("HOTINMODE") > 0, outlet = c.modes.count("HOTOUTMODE") > 0;
            // Picks the holdup whose inflows are checked: with HOTINMODE present, HOTINVOL(1) at
            // base both when HOTOUTMODE is present too, otherwise at base in; with HOTOUTMODE
            // alone, HOTOUTVOL(1) at base out.
            if (inlet || outlet) {
                for (const auto& w : inlet ? sums("HOTINVOL(1)", outlet ? both : in) : sums("HOTOUTVOL(1)", out))
                    Expect(m.get(), w);
            }
            ExpectHealthy(m.get());
        }
    }
    // The statement that gave a component-list name its value (0: none).
    int ListStatement(QV_ModelType* m, const std::string& owner) {
        // An empty owner means the exchanger itself; otherwise the path is resolved below it, e.g.
        // "OUTS_H.CONNECTION(A)".
        auto* o = owner.empty() ? m : At<QV_ModelType>(m, owner);
        // EXPECT rather than ASSERT lets the caller go on; a missing owner then yields -1, kept
        // apart from the 0 of a list that no statement named.
        EXPECT_NE(o, nullptr) << owner;
        // The statement number is read from the value held in the slot of the object's
        // component-list name.
        return o ? (*o->ComponentList()).Slot().Value().Statement() : -1;
    }
    // Each Want names a path, the statement expected to have given its value and the value's text;
    // the tables use statement -1 for a value no statement gave, as with the paths left
    // unswitched.
    void ExpectStatements(QV_ModelType* m, const std::vector<Want>& wants) {
        for (const auto& w : wants) Expect(m, w);
    }
    // The sizes the index sets received in one pass of the last call, in
    // statement order.
    std::vector<int> IndexSizes(QV_ModelType* m, int pass) {
        // indexInits grows across calls; the last ten records are the five sets sized twice by the
        // latest call, pass 0 before its statements and pass 1 after them.
        const auto& inits = m->Record().indexInits;
        std::vector<int> sizes;
        // Fewer than ten records means no complete call has run; the empty result then fails any
        // comparison with a five-element vector.
        if (inits.size() < 10) return sizes;
        // Filtering the last ten by pass keeps the kIndexSets order, e.g. {0, 0, 1, 0, 0} when
        // only HOTOUTMODE is dynamic.
        for (size_t i = inits.size() - 10; i < inits.size(); ++i)
            if (inits[i].pass == pass) sizes.push_back(inits[i].size);
        return sizes;
    }
};

// Checks the declared members against kMembers, then the per-member rules: ports exported,
// matrices empty, two inlets and six outlets by direction, and sub-objects owning their own
// members.
TEST_F(Exchanger, MembersAreDeclaredUnderTheExchangerInTheirOrder) {
    // Create builds the exchanger from its type alone, so no assignment has sized any array when
    // the members are inspected.
    auto m = Create("KORVEL");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->RefCount(), 1u);
    // ExpectMembers compares names, types, descriptions and directions in kMembers order.
    ExpectMembers(m.get(), kMembers);
    int inlets = 0, outlets = 0;
    // Bounded by both counts so a count mismatch, which ExpectMembers reports, cannot index past
    // either list.
    for (size_t i = 0; i < kMembers.size() && i < static_cast<size_t>(m->PropertyCount()); ++i) {
        const QV_Containable* p = m->Property(static_cast<int>(i));
        const Member& w = kMembers[i];
        // Direction 4 marks the two inlets (IN_H, IN_C) and 8 the six outlets (OUT_H, OUT_HWD,
        // OUT_C, OUT_CWD, OUTS_H, OUTS_C), the totals checked after the loop; each bool adds 0 or
        // 1.
        inlets += w.direction == 4;
        outlets += w.direction == 8;
        // Every port learns whether it takes one stream or several.
        if (auto* port = dynamic_cast<const QV_PortType*>(p)) {
            // The host port kind must follow IsAMultiport for each port, whichever ports those
            // are.
            EXPECT_EQ(port->HostPortKind(), port->IsAMultiport() ? QV_HOSTPORT_MULTI : QV_HOSTPORT_SINGLE) << w.name;
            EXPECT_TRUE(port->IsToBeExported()) << w.name;
        }
        // Arrays are empty until sized.
        if (auto* a = dynamic_cast<const QV_Matrix*>(p)) {
            // Matrices such as HOTINVOL, RARRAY and POLSCALES report no elements before any
            // assignment run sizes them.
            EXPECT_EQ(a->ElementCount(), 0) << w.name;
        }
    }
    EXPECT_EQ(inlets, 2);
    EXPECT_EQ(outlets, 6);
    // Ports and sides declare their own members under themselves.
    for (const char* sub : {"IN_H", "OUT_CWD", "HOTSIDE", "COLDSIDE"}) {
        auto* s = At<QV_Container>(m.get(), sub);
        ASSERT_NE(s, nullptr) << sub;
        ASSERT_GT(s->PropertyCount(), 0) << sub;
        // The first member's owner is the sub-object, not the exchanger, which shows its members
        // were declared under it.
        EXPECT_EQ(s->Property(0)->Owner(), s) << sub;
    }
    ExpectModelFrame(m.get(), "KORVEL");
    // The exchanger's frame must not claim derivation from the side model type, whose objects it
    // only contains as HOTSIDE and COLDSIDE.
    EXPECT_FALSE(m->ContainerDerivesFrom("Model KORVELSIDE\tV12"));
}

// Under the default options, over no, one and three components: every
// value with the number of the statement that gave it, at the exchanger's
// own level (the flowsheet-wide ones too, which its sides and ports also
// assign at their lower level).
TEST_F(Exchanger, DefaultAssignmentsCarryTheirStatementNumbers) {
    // Zero, one and three components, so that sizes and sets that could depend on the count are
    // tried at each; every expectation below must hold for all three.
    for (const Names& comps : {Names{}, Names{"WATER"}, kThree}) {
        // Reset before each Make so the previous pass's components and settings do not carry over.
        QV_Flowsheet::Get().Reset();
        auto m = Make({}, comps);
        ASSERT_TRUE(m);
        SCOPED_TRACE(testing::Message() << comps.size() << " components");
        // kGlobals checks statements 1 to 157 at the exchanger's own level.
        ExpectStatements(m.get(), kGlobals);
        ExpectEveryGlobalPinned(m.get(), kGlobals);
        // kOwnDefaults also holds entries with statement -1, such as IN_H.ATTS, which stay
        // unassigned without polymer options.
        ExpectStatements(m.get(), kOwnDefaults);
        // No holdup volume, no distribution points.
        for (int pass : {0, 1}) EXPECT_EQ(IndexSizes(m.get(), pass), (std::vector<int>{0, 0, 0, 0, 0}));
        // RARRAY stays empty because DISTRIBUTION defaults to Off; MW_CI_HOT and MWS_CI stay empty
        // because SOLIDSPRESENT defaults to No.
        EXPECT_EQ(FoundAt<QV_Matrix>(m.get(), "RARRAY").ElementCount(), 0);
        EXPECT_EQ(FoundAt<QV_Matrix>(m.get(), "MW_CI_HOT").ElementCount(), 0);
        EXPECT_EQ(FoundAt<QV_Matrix>(m.get(), "MWS_CI").ElementCount(), 0);
        ExpectHealthy(m.get());
    }
}

// One call: the index sets run before the statements (pass 0, on the options
// as they stand) and after them (pass 1), with the same numbers; the base
// call receives the first word less one.
TEST_F(Exchanger, IndexSetsAreSizedBeforeAndAfterTheStatements) {
    // Components go on the flowsheet directly because Create, unlike Make, takes none.
    QV_Flowsheet::Get().SetComponents(kThree);
    auto m = Create("KORVEL");
    ASSERT_TRUE(m);
    // Set by hand before the run; the lower-case "dynamic" still counts, so the hot outlet set
    // gets size 1 already in pass 0.
    ASSERT_EQ(kvhost::SetUserText(FoundAt(m.get(), "HOTOUTMODE"), "dynamic"), QV_ASSIGN_OK);
    // SetDims runs before the single assignment call.
    m->SetDims();
    // One call only, with the first word kvhost::FirstWordAt(0) gives.
    m->ExecuteAssignments(kvhost::FirstWordAt(0), 0);
    const auto& inits = m->Record().indexInits;
    // Exactly ten records: five sets, each sized once in each pass of this single call.
    ASSERT_EQ(inits.size(), 10u);
    for (int pass = 0; pass < 2; ++pass)
        for (int k = 0; k < 5; ++k) {
            // Record index pass × 5 + k: pass 0 fills 0 to 4, pass 1 fills 5 to 9, e.g. pass 1
            // with k = 2 is record 7.
            const auto& e = inits[static_cast<size_t>(pass * 5 + k)];
            EXPECT_EQ(e.set, kIndexSets[static_cast<size_t>(k)]);
            // Both passes report the same statement numbers, 158 to 162.
            EXPECT_EQ(e.stmt, 158 + k);
            EXPECT_EQ(e.pass, pass);
            // k = 2 is QV_HOTOUTVOL_SET1, the one set with a dynamic holdup here; both passes
            // agree on every size.
            EXPECT_EQ(e.size, k == 2 ? 1 : 0) << e.set;
        }
}

// Options that switch statements: the flow-direction texts, the holdup
// modes, the distribution points; user values stand against the model's.
TEST_F(Exchanger, OptionsSwitchTheirStatements) {
    // Read together: allowing the crossover moves the flow-direction texts from statements 174 to
    // 176 to 170 to 173 with "X" texts, LMTDFLOWDIRX at 172 for countercurrent and 173 for
    // cocurrent, and lower-case option text matches too. MODE Dynamic copies into every holdup
    // mode, {1, 1, 1, 1, 0}, unless one is given, as COLDINMODE gives {1, 0, 1, 1, 0}. RARRAY gets
    // NPTSMWD elements only with DISTRIBUTION on, some polymer feed and a non-zero count.
    struct Case {
        Options user;
        std::vector<Want> wants;
        // Pass-1 sizes in kIndexSets order; the array check below reuses them as element counts.
        std::vector<int> sizes;  // of the index sets after the statements
    } cases[] = {
        {{{"LMTDMETHOD", "AllowT-Crossover"}, {"LMTDFLOWDIR", "Cocurrent"}},
         {{"COUNTERCURRENT", 170, "CountercurrentX"},
          {"COCURRENT", 171, "CocurrentX"},
          {"LMTDFLOWDIRX", 173, "CocurrentX"}},
         {0, 0, 0, 0, 0}},
        {{{"LMTDMETHOD", "allowt-crossover"}},
         {{"COUNTERCURRENT", 170, "CountercurrentX"},
          {"COCURRENT", 171, "CocurrentX"},
          {"LMTDFLOWDIRX", 172, "CountercurrentX"}},
         {0, 0, 0, 0, 0}},
        {{{"LMTDFLOWDIR", "Cocurrent"}},
         {{"COUNTERCURRENT", 174, "Countercurrent"},
          {"COCURRENT", 175, "Cocurrent"},
          {"LMTDFLOWDIRX", 176, "Cocurrent"}},
         {0, 0, 0, 0, 0}},
        // The whole exchanger dynamic: every holdup mode copies it.
        {{{"MODE", "Dynamic"}}, {{"HOTINMODE", 178, "Dynamic"}, {"COLDOUTMODE", 181, "Dynamic"}}, {1, 1, 1, 1, 0}},
        {{{"MODE", "Dynamic"}, {"COLDINMODE", "Instantaneous"}}, {{"HOTOUTMODE", 179, "Dynamic"}}, {1, 0, 1, 1, 0}},
        {{{"HOTINMODE", "dynamic"}}, {}, {1, 0, 0, 0, 0}},
        {{{"GLOBALPDRIVEN", "true"}}, {{"PDRIVEN", 182, "True"}}, {0, 0, 0, 0, 0}},
        // The distribution points exist for a polymer feed when the
        // distribution is on.
        {{{"DISTRIBUTION", "On"}, {"POLYMER_IN_HOT", "No"}, {"POLYMER_IN_COLD", "yes"}, {"NPTSMWD", "5"}},
         {},
         {0, 0, 0, 0, 5}},
        {{{"DISTRIBUTION", "on"}, {"POLYMER_IN_HOT", "Yes"}, {"POLYMER_IN_COLD", "No"}, {"NPTSMWD", "0"}},
         {},
         {0, 0, 0, 0, 0}},
        {{{"DISTRIBUTION", "Off"}, {"POLYMER_IN_HOT", "Yes"}, {"NPTSMWD", "5"}}, {}, {0, 0, 0, 0, 0}},
        {{{"DISTRIBUTION", "On"}, {"POLYMER_IN_HOT", "No"}, {"POLYMER_IN_COLD", "No"}, {"NPTSMWD", "5"}},
         {},
         {0, 0, 0, 0, 0}},
    };
    // Every case starts from a reset flowsheet and the default three components.
    for (const auto& c : cases) {
        QV_Flowsheet::Get().Reset();
        auto m = Make(c.user);
        ASSERT_TRUE(m);
        std::string trace;
        for (const auto& [k, v] : c.user) trace += k + "=" + v + " ";
        SCOPED_TRACE(trace);
        // Cases with no statement to check pass an empty list and rely on the sizes alone.
        ExpectStatements(m.get(), c.wants);
        // The last call's second run sizes the sets from the options as the
        // statements left them.
        EXPECT_EQ(IndexSizes(m.get(), 1), c.sizes);
        // The arrays follow: a holdup volume, when it exists, is element 1
        // and declares its members under itself.
        const Names arrays = {"HOTINVOL", "COLDINVOL", "HOTOUTVOL", "COLDOUTVOL", "RARRAY"};
        // The arrays in the same order as c.sizes; ASSERT stops the test at the first wrong count.
        for (size_t k = 0; k < arrays.size(); ++k) {
            ASSERT_EQ(FoundAt<QV_Matrix>(m.get(), arrays[k]).ElementCount(), c.sizes[k]) << arrays[k];
            // Only the four holdup arrays hold models; RARRAY (k = 4) is skipped because its
            // elements are integer parameters.
            if (k < 4 && c.sizes[k]) {
                auto* v = At<QV_ModelType>(m.get(), arrays[k] + "(1)");
                ASSERT_NE(v, nullptr) << arrays[k];
                // The holdup's first member must be owned by the holdup, not by the exchanger.
                EXPECT_EQ(v->Property(0)->Owner(), v);
            }
        }
        ExpectHealthy(m.get());
    }
}

// The component lists reach the ports, the multiport connections and the
// sides: the exchanger's own list unless the user names another one for a
// side.
TEST_F(Exchanger, SidesAndPortsFollowTheSideComponentLists) {
    // HOTLIST holds WATER alone, so the hot owners report one member where the exchanger's own
    // list gives three.
    QV_Flowsheet::Get().SetComponentList("HOTLIST", {"WATER"});
    // A dynamic hot inlet creates HOTINVOL(1), whose list the table below expects from statement
    // 285.
    auto m = Make({{"HOTSIDECOMPLIST", "HOTLIST"}, {"HOTINMODE", "Dynamic"}});
    ASSERT_TRUE(m);
    // Two connections on OUTS_H before the run; both get their list from the same statement 266,
    // and NOUTSH counts them as 2.
    auto* outs = dynamic_cast<QV_MULTIPORT_BaseType*>(At(m.get(), "OUTS_H"));
    ASSERT_NE(outs, nullptr);
    ASSERT_NE(outs->Connect("A"), nullptr);
    ASSERT_NE(outs->Connect("B"), nullptr);
    // One lifecycle run settles every statement checked below; it must report settled.
    ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
    // The user names no cold list, yet statement 187 still assigns COLDSIDECOMPLIST.
    EXPECT_EQ(FoundAt<QV_COMPONENTLISTNAME>(m.get(), "COLDSIDECOMPLIST").Slot().Value().Statement(), 187);
    // Each owner with the statement that names its list; the two connections share 266, as one
    // statement covers every connection.
    const std::pair<const char*, int> lists[] = {{"IN_H", 260},
                                                 {"OUT_H", 261},
                                                 {"OUT_HWD", 262},
                                                 {"IN_C", 263},
                                                 {"OUT_C", 264},
                                                 {"OUT_CWD", 265},
                                                 {"OUTS_H.CONNECTION(A)", 266},
                                                 {"OUTS_H.CONNECTION(B)", 266},
                                                 {"HOTSIDE", 277},
                                                 {"COLDSIDE", 281},
                                                 {"HOTINVOL(1)", 285}};
    for (const auto& [owner, stmt] : lists) {
        EXPECT_EQ(ListStatement(m.get(), owner), stmt) << owner;
        // A hot owner is one whose path contains 'H': IN_H, OUT_H, OUT_HWD, both OUTS_H
        // connections, HOTSIDE and HOTINVOL(1); the cold paths IN_C, OUT_C, OUT_CWD and COLDSIDE
        // contain none.
        const bool hot = std::string(owner).find('H') != std::string::npos && std::string(owner) != "OUT_CWD";
        QV_COMPONENTLISTNAME& list = *FoundAt<QV_ModelType>(m.get(), owner).ComponentList();
        // The kept list's size: 1 through HOTLIST, 3 through the exchanger's kThree list.
        const int n = static_cast<QV_STRINGSET&>(list).Value().SetSize();
        EXPECT_EQ(n, hot ? 1 : 3) << owner;
    }
    // Statement 270 gives each connection's outlet phase "Mixed"; the holdup takes the side's
    // default valid phases at 286.
    ExpectStatements(m.get(), {{"NOUTSH", 268, "2"},
                               {"NOUTSC", 269, "0"},
                               {"HOTOUTVALIDPHASE(A)", 270, "Mixed"},
                               {"HOTOUTVALIDPHASE(B)", 270, "Mixed"},
                               {"HOTINVOL(1).VALIDPHASES", 286, "Vapor-Liquid"},
                               {"HOTINVOL(1).EQHEATCAP", 287, "No"}});
    // No cold holdup mode is dynamic, so COLDOUTVOL stays empty.
    EXPECT_EQ(FoundAt<QV_Matrix>(m.get(), "COLDOUTVOL").ElementCount(), 0);
    ExpectHealthy(m.get());
}

// The port flows stay non-negative unless a pressure-driven exchanger may
// reverse them; a connected inlet's matched reverse-flow state is fixed.
TEST_F(Exchanger, ReverseFlowStateOfConnectedInlets) {
    // Across these cases, the flow lower bound of 0 (297, 300) is dropped only where GLOBALRFLOW
    // and PDRIVEN are both true, and the reverse-flow state is fixed (IN_C.TREV at 305,
    // IN_C.ZREV(WATER) at 308) only for a connected port's matched variables, and not when both
    // options are true. IN_H.TREV stays unfixed though matched, IN_C.HREV and ZREV(ETHANOL) though
    // connected.
    struct Case {
        Options user;
        std::vector<Want> wants;
    } cases[] = {
        {{{"GLOBALRFLOW", "true"}},
         {{"IN_H.F.LOWER", 297, "0"},
          {"IN_C.TREV.SPEC", 305, "Fixed"},
          {"IN_C.ZREV(WATER).SPEC", 308, "Fixed"},
          {"IN_H.TREV.SPEC", -1, ""},
          {"IN_C.HREV.SPEC", -1, ""},
          {"IN_C.ZREV(ETHANOL).SPEC", -1, ""}}},
        {{{"GLOBALRFLOW", "true"}, {"PDRIVEN", "true"}},
         {{"IN_H.F.LOWER", -1, ""}, {"OUT_C.F.LOWER", -1, ""}, {"IN_C.TREV.SPEC", -1, ""}}},
        {{{"PDRIVEN", "true"}}, {{"OUT_C.F.LOWER", 300, "0"}, {"IN_C.TREV.SPEC", 305, "Fixed"}}},
    };
    for (const auto& c : cases) {
        QV_Flowsheet::Get().Reset();
        auto m = Make(c.user);
        ASSERT_TRUE(m);
        // IN_C is connected with its temperature and one mole fraction
        // matched; IN_H is not connected, though its temperature is matched.
        FoundAt<QV_PortType>(m.get(), "IN_C").SetConnected(true);
        for (const char* v : {"IN_C.TREV", "IN_C.ZREV(WATER)", "IN_H.TREV"})
            FoundAt<QV_Variable>(m.get(), v).SetMatched(true);
        // One lifecycle run after every setting; it must report settled.
        ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
        for (const auto& w : c.wants) Expect(m.get(), w);
        ExpectHealthy(m.get());
    }
}

// A dynamic inlet holdup hands its side the inlet state, phase by phase as
// the side's valid phases hold them; each side on its own, the cold one 21
// statements after the hot one.
TEST_F(Exchanger, InletHoldupStateGoesToTheSide) {
    // The side's inlet member of each statement, hot numbering.
    const std::pair<int, const char*> members[] = {{309, "TIN"},           {310, "RHOL_IN"},        {311, "HL_IN"},
                                                   {312, "X_IN(ETHANOL)"}, {313, "LF_IN"},          {314, "RHOL1_IN"},
                                                   {315, "HL1_IN"},        {316, "X1_IN(ETHANOL)"}, {317, "RHOL2_IN"},
                                                   {318, "HL2_IN"},        {319, "X2_IN(ETHANOL)"}, {320, "LF1_IN"},
                                                   {321, "LF2_IN"},        {322, "RHOV_IN"},        {323, "HV_IN"},
                                                   {324, "Y_IN(ETHANOL)"}, {325, "VF_IN"}};
    // The cases, in hot numbering: TIN (309) is handed over in every case with a dynamic inlet
    // that hands anything; Liquid-Only adds only RHOL_IN, Vapor-Only only RHOV_IN, the default
    // Vapor-Liquid the liquid block 310 to 313 and the vapor block 322 to 325, Liquid-FreeWater
    // the two-liquid block 314 to 321, and Vapor-Liquid-Liquid both the two-liquid and the vapor
    // blocks. The last two cases hand over nothing.
    struct Case {
        Options user;  // with {side} for HOT or COLD
        // Hot statement numbers of the members expected to be handed over, in the order of
        // members.
        std::vector<int> made;
    } cases[] = {
        {{{"{side}INMODE", "Dynamic"}, {"FEEDFLASH", "yes"}, {"{side}VALIDPHASES", "Solid-Only"}}, {309}},
        {{{"{side}INMODE", "Dynamic"}, {"FEEDFLASH", "Yes"}, {"{side}VALIDPHASES", "Liquid-Only"}}, {309, 310}},
        {{{"{side}INMODE", "Dynamic"}, {"FEEDFLASH", "Yes"}, {"{side}VALIDPHASES", "Vapor-Only"}}, {309, 322}},
        {{{"{side}INMODE", "Dynamic"}, {"FEEDFLASH", "Yes"}}, {309, 310, 311, 312, 313, 322, 323, 324, 325}},
        {{{"{side}INMODE", "Dynamic"}, {"FEEDFLASH", "Yes"}, {"{side}VALIDPHASES", "Liquid-FreeWater"}},
         {309, 314, 315, 316, 317, 318, 319, 320, 321}},
        {{{"{side}INMODE", "dynamic"},
          {"GLOBALRFLOW", "true"},
          {"PDRIVEN", "true"},
          {"FEEDFLASH", "No"},
          {"{side}VALIDPHASES", "Vapor-Liquid-Liquid"}},
         {309, 314, 315, 316, 317, 318, 319, 320, 321, 322, 323, 324, 325}},
        // Neither a flashed feed nor reversible flows; no dynamic holdup.
        {{{"{side}INMODE", "Dynamic"}, {"GLOBALRFLOW", "true"}, {"FEEDFLASH", "No"}}, {}},
        {{{"FEEDFLASH", "Yes"}}, {}},
    };
    // Each case runs for both sides with the same expectations, the cold statements shifted by 21.
    for (const std::string side : {"HOT", "COLD"}) {
        const int shift = side == "HOT" ? 0 : 21;
        for (const auto& c : cases) {
            QV_Flowsheet::Get().Reset();
            Options user;
            // A key beginning with "{side}" has those six characters replaced by the side, e.g.
            // "{side}INMODE" becomes "HOTINMODE" or "COLDINMODE"; other keys pass through
            // unchanged.
            for (const auto& [key, v] : c.user) user[key.rfind("{side}", 0) == 0 ? side + key.substr(6) : key] = v;
            auto m = Make(user);
            ASSERT_TRUE(m);
            std::string trace = side;
            for (const auto& [k, v] : user) trace += " " + k + "=" + v;
            SCOPED_TRACE(trace);
            std::vector<int> made;
            for (const auto& [stmt, member] : members) {
                // Each side member is read by its full path, e.g. "COLDSIDE.TIN".
                const QV_Value& v = ValueOf(m.get(), side + "SIDE." + member);
                // A member counts only when its statement (hot number plus shift, e.g. 309 + 21 =
                // 330 for COLDSIDE.TIN) and its first word both match, so a value from another
                // statement does not count; made keeps hot numbers for both sides.
                if (v.Statement() == stmt + shift && v.First() == static_cast<unsigned>(kvhost::FirstWordAt(0)))
                    made.push_back(stmt);
            }
            EXPECT_EQ(made, c.made);
            if (!made.empty()) {
                // The handed-over temperature equals the inlet holdup's T, e.g. HOTSIDE.TIN
                // against HOTINVOL(1).T.
                EXPECT_EQ(ValueOf(m.get(), side + "SIDE.TIN").Real(), ValueOf(m.get(), side + "INVOL(1).T").Real());
            }
            ExpectHealthy(m.get());
        }
    }
}

// Each side's "FEEDFLASH" stands for an option that lives outside the side:
// the exchanger's own "Forces a feed flash", "Yes" unless given otherwise.
// A value given to the sides' link itself stays. With a calculated pressure
// drop and "BLOCKVERSION" 20, "Yes" gives each side an inlet property model
// whose densities the pressure drop reads, and "No" the inlet's molar
// volume instead; an empty link (neither) left the pressure drop reading
// inlet densities that nothing computes.
TEST_F(Exchanger, SidesReadTheExchangersFeedFlash) {
    // Settings every case shares: calculated pressure drop on both sides, liquid-only phases and
    // each side's BLOCKVERSION at 20, the conditions under which FEEDFLASH chooses between the two
    // inlet density paths.
    const Options calculated = {{"PRESOPTHOT", "Calculated"},
                                {"PRESOPTCOLD", "Calculated"},
                                {"HOTVALIDPHASES", "Liquid-Only"},
                                {"COLDVALIDPHASES", "Liquid-Only"},
                                {"HOTSIDE.BLOCKVERSION", "20"},
                                {"COLDSIDE.BLOCKVERSION", "20"}};
    // With nothing given, both sides read the exchanger's "Yes"; an exchanger "No" reaches both; a
    // value given to HOTSIDE.FEEDFLASH is read by both sides, even over the exchanger's "No", and
    // keeps its text as given, so "no" stays lower case.
    const struct {
        Options user;
        const char* reads;
    } cases[] = {
        {{}, "Yes"},
        {{{"FEEDFLASH", "No"}}, "No"},
        {{{"FEEDFLASH", "No"}, {"HOTSIDE.FEEDFLASH", "Yes"}}, "Yes"},
        {{{"HOTSIDE.FEEDFLASH", "no"}}, "no"},
    };
    for (const auto& c : cases) {
        QV_Flowsheet::Get().Reset();
        Options user = calculated;
        user.insert(c.user.begin(), c.user.end());
        // One component, WATER, keeps each side's equation list small.
        auto m = Make(user, {"WATER"});
        ASSERT_TRUE(m);
        SCOPED_TRACE(c.reads);
        // Only the exact text "Yes" counts as flashed; the lower-case "no" of the last case counts
        // as not flashed.
        const bool flashed = std::string(c.reads) == "Yes";
        for (const std::string side : {"HOTSIDE", "COLDSIDE"}) {
            EXPECT_EQ(ValueOf(m.get(), side + ".FEEDFLASH").Text(), c.reads) << side;
            // A flashed side switches PLIQ_IN once, an unflashed one not at all.
            EXPECT_EQ(Switched(m.get(), {side + ".PLIQ_IN"}).size(), flashed ? 1u : 0u) << side;
            bool volume = false;
            // The side's equations are searched by name for QV_Eqn251, the inlet molar-volume
            // path; it must be present exactly when the feed is not flashed.
            for (const auto& eq : FoundAt<QV_ModelType>(m.get(), side).Record().equations)
                volume = volume || eq.name == "QV_Eqn251";
            EXPECT_EQ(volume, !flashed) << side;
        }
        ExpectHealthy(m.get());
    }
}

// The decant is switched on by a connected decant port or a free-water
// outlet: in the outlet holdup when it is dynamic, else in the side.
TEST_F(Exchanger, DecantPortsAndFreeWaterOutletsSwitchTheDecant) {
    // The cases in hot numbering: a dynamic outlet holdup gets DECANT at 327 from a connected
    // decant port or from free-water outlets alone, and the side then gets none; without a dynamic
    // outlet holdup, a connected decant port gives the side DECANT at 329.
    struct Case {
        bool dynamic;
        bool decantPort;
        // Paths begin with the six characters "{side}" and statements use hot numbers; the loop
        // adapts both per side.
        std::vector<Want> wants;  // hot numbering
    } cases[] = {
        {true, true, {{"{side}OUTVOL(1).DECANT", 327, "True"}, {"{side}SIDE.DECANT", -1, ""}}},
        {true, false, {{"{side}OUTVOL(1).DECANT", 327, "True"}}},
        {false, true, {{"{side}SIDE.DECANT", 329, "True"}}},
    };
    for (const std::string side : {"HOT", "COLD"}) {
        // Cold statements are 21 above the hot ones, e.g. 327 becomes 348.
        const int shift = side == "HOT" ? 0 : 21;
        // The side's first letter names its ports: OUTS_H and OUT_HWD, or OUTS_C and OUT_CWD.
        const std::string letter = side.substr(0, 1);
        for (const auto& c : cases) {
            QV_Flowsheet::Get().Reset();
            auto m = Make(c.dynamic ? Options{{side + "OUTMODE", "Dynamic"}} : Options{});
            ASSERT_TRUE(m);
            SCOPED_TRACE(testing::Message() << side << " dynamic " << c.dynamic << " port " << c.decantPort);
            auto* outs = dynamic_cast<QV_MULTIPORT_BaseType*>(At(m.get(), "OUTS_" + letter));
            // Three connections, A, B and C; A and C become free-water outlets below, B keeps its
            // phase.
            for (const char* name : {"A", "B", "C"}) ASSERT_NE(outs->Connect(name), nullptr);
            // Set before the first run, connected or not as the case says.
            FoundAt<QV_PortType>(m.get(), "OUT_" + letter + "WD").SetConnected(c.decantPort);
            // The first run comes before the outlet phases are set and the second after, so the
            // DECANT statements see the free-water phases.
            ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
            // The lower-case "free water" is accepted as a phase text.
            for (const char* name : {"A", "C"})
                ASSERT_EQ(kvhost::SetUserText(FoundAt(m.get(), side + "OUTVALIDPHASE(" + name + ")"), "free water"),
                          QV_ASSIGN_OK);
            ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
            for (Want w : c.wants) {
                // Replaces "{side}" with HOT or COLD, e.g. "{side}OUTVOL(1).DECANT" becomes
                // "COLDOUTVOL(1).DECANT"; w is a copy, so the table stays as written for the next
                // side.
                w.path.replace(0, 6, side);
                // Statement -1 stays -1 for both sides.
                if (w.stmt > 0) w.stmt += shift;
                Expect(m.get(), w);
            }
            ExpectHealthy(m.get());
        }
    }
    // Without a decant port and free-water outlet nothing is switched on.
    QV_Flowsheet::Get().Reset();
    auto m = Make({{"HOTOUTMODE", "Dynamic"}});
    ASSERT_TRUE(m);
    Expect(m.get(), {"HOTOUTVOL(1).DECANT", -1, ""});
    Expect(m.get(), {"HOTSIDE.DECANT", -1, ""});
}

// The heat-transfer coefficient: fixed, or free with the current state as
// the reference point of its power law or film relations. The hot inlet
// flows -10 kmol/hr (reversed), the cold one 4; both sides' molar weight is 18.
TEST_F(Exchanger, HeatTransferCoefficientOptions) {
    // Worked reference flows: FM_REF = |-10| × 18 = 180 for the hot side and 4 × 18 = 72 for the
    // cold; on a mole basis they are 10 and 4, so the reversed hot flow enters by its size.
    const Options flows = {{"IN_H.F", "-10"}, {"IN_C.F", "4"}, {"HOTSIDE.MW", "18"}, {"COLDSIDE.MW", "18"}};
    // Each power-law option frees U at its own statement with U_REF taken from U's 0.85, then sets
    // one reference flow per side it covers, molar with HTCBASIS "Mole" (matched in any case) and
    // mass otherwise. The film option with the default calculation type keeps U fixed and leaves
    // U_REF at its default statement 259; "Hot Tube" frees U, and both calculation types take each
    // side's basis from HTCBASIS_HOT and HTCBASIS_COLD.
    struct Case {
        Options user;
        std::vector<Want> wants;
    } cases[] = {
        {{{"HTCOPT", "power-law hot"}},
         {{"U.SPEC", 352, "Free"}, {"U_REF", 353, "0.85"}, {"FM_REF", 355, "180"}, {"F_REF", -1, ""}}},
        {{{"HTCOPT", "Power-Law Hot"}, {"HTCBASIS", "Mole"}}, {{"F_REF", 354, "10"}, {"FM_REF", -1, ""}}},
        {{{"HTCOPT", "Power-Law Cold"}}, {{"U.SPEC", 356, "Free"}, {"U_REF", 357, "0.85"}, {"FM_REF", 359, "72"}}},
        {{{"HTCOPT", "Power-Law Cold"}, {"HTCBASIS", "MOLE"}}, {{"F_REF", 358, "4"}}},
        {{{"HTCOPT", "Power-Law Hot-Cold"}, {"HTCBASIS", "Mole"}},
         {{"U.SPEC", 360, "Free"},
          {"U_REF", 361, "0.85"},
          {"F_HOT_REF", 362, "10"},
          {"F_COLD_REF", 363, "4"},
          {"F_REF", -1, ""},
          {"FM_REF", -1, ""},
          {"FM_HOT_REF", -1, ""}}},
        {{{"HTCOPT", "Power-Law Hot-Cold"}}, {{"FM_HOT_REF", 364, "180"}, {"FM_COLD_REF", 365, "72"}}},
        {{{"HTCOPT", "Film Coefficient"}}, {{"U.SPEC", 366, "Fixed"}, {"U_REF", 259, "0.85"}}},
        {{{"HTCOPT", "Film Coefficient"},
          {"CALCTYPE", "Hot Tube"},
          {"HTCBASIS_HOT", "Mole"},
          {"HTCBASIS_COLD", "Mass"}},
         {{"U.SPEC", 367, "Free"},
          {"U_REF", 368, "0.85"},
          {"F_HOT_REF", 369, "10"},
          {"FM_COLD_REF", 372, "72"},
          {"FM_HOT_REF", -1, ""},
          {"F_COLD_REF", -1, ""}}},
        {{{"HTCOPT", "Film Coefficient"}, {"CALCTYPE", "Hot Shell"}, {"HTCBASIS_COLD", "Mole"}},
         {{"FM_HOT_REF", 370, "180"}, {"F_COLD_REF", 371, "4"}}},
    };
    for (const auto& c : cases) {
        QV_Flowsheet::Get().Reset();
        // The flows first, then the case's options added to them.
        Options user = flows;
        user.insert(c.user.begin(), c.user.end());
        auto m = Make(user);
        ASSERT_TRUE(m);
        // The trace names the case by the value of its first option.
        SCOPED_TRACE(c.user.begin()->second);
        for (const auto& w : c.wants) Expect(m.get(), w);
    }
}

// The sites and attribute selections of the component list, sorted into the
// flowsheet's families, with their scale factors; the distribution's sample
// points; the sets of the inlet ports whose feed carries polymer or catalyst.
TEST_F(Exchanger, PolymerAndCatalystAttributeSets) {
    // Options go on the flowsheet before Make, and the exchanger sorts them into its own sets.
    QV_Flowsheet& fs = QV_Flowsheet::Get();
    // Three sites become NSITES 3 and SITES {1, 2, 3}.
    fs.SetOption("SITES", {"3"});
    // Sorted by the families of kGlobals: ZMOM and LCB are in ATTSET, SFLOW in SEGATTSET, SSMOM in
    // SITEATTSET, giving ATTS {ZMOM, LCB}, SEGATTS {SFLOW}, SITEATTS {SSMOM} and an empty
    // SITESEGATTS.
    fs.SetOption("POLY-ATT", {"ZMOM", "SFLOW", "LCB", "SSMOM"});
    // CPSFLOW is in CATATTSET and P0FLOW in CATSITEATTSET, so CATATTS and CATSITEATTS each get one
    // member.
    fs.SetOption("CATA-ATT", {"CPSFLOW", "P0FLOW"});
    fs.SetOption("POLYMER", {"PE"});
    fs.SetOption("SEGMENTS", {"S1", "S2"});
    // Polymer in the hot feed, catalyst in the cold one; with UPPER 1000 and NPTSMWD 3 the points
    // are 1000^(1/3) = 10, 1000^(2/3) = 100 and 1000, all from statement 395, and RSET holds them.
    auto m = Make({{"POLYMER_IN_HOT", "Yes"},
                   {"CATALYST_IN_COLD", "yes"},
                   {"DISTRIBUTION", "On"},
                   {"UPPER", "1000"},
                   {"NPTSMWD", "3"}});
    ASSERT_TRUE(m);
    // IN_H, fed polymer, takes the polymer sets (400 to 406) but not CATATTS; IN_C, fed catalyst,
    // takes SITES and the catalyst sets (417 to 419) but not ATTS. POLSCALESET holds SFLOW, SSMOM
    // and ZMOM but not LCB, and ZMOM's 0.001 matches ZMOM_SCALE.
    ExpectStatements(m.get(), {{"NSITES", 373, "3"},
                               {"SITES", 374, "{1, 2, 3}"},
                               {"ATTS", 377, "{ZMOM, LCB}"},
                               {"SEGATTS", 378, "{SFLOW}"},
                               {"SITEATTS", 379, "{SSMOM}"},
                               {"SITESEGATTS", 380, "{}"},
                               {"CATATTS", 381, "{CPSFLOW}"},
                               {"CATSITEATTS", 382, "{P0FLOW}"},
                               {"POLSCALESET", 383, "{SFLOW, SSMOM, ZMOM}"},
                               {"POLSCALES(ZMOM)", 384, "0.001"},
                               {"POLSCALES(SFLOW)", 385, "0.001"},
                               {"POLSCALES(SSMOM)", 389, "1"},
                               {"RARRAY(1)", 395, "10"},
                               {"RARRAY(2)", 395, "100"},
                               {"RARRAY(3)", 395, "1000"},
                               {"RSET", 396, "{10, 100, 1000}"},
                               {"POLYMER", 397, "{PE}"},
                               {"SEGMENTS", 399, "{S1, S2}"},
                               {"IN_H.SEGMENTS", 400, "{S1, S2}"},
                               {"IN_H.RSET", 401, "{10, 100, 1000}"},
                               {"IN_H.SITES", 402, "{1, 2, 3}"},
                               {"IN_H.ATTS", 403, "{ZMOM, LCB}"},
                               {"IN_H.SITESEGATTS", 406, "{}"},
                               {"IN_H.CATATTS", -1, ""},
                               {"IN_C.ATTS", -1, ""},
                               {"IN_C.SITES", 417, "{1, 2, 3}"},
                               {"IN_C.CATATTS", 418, "{CPSFLOW}"},
                               {"IN_C.CATSITEATTS", 419, "{P0FLOW}"}});
    // POLSCALES is sized to POLSCALESET's three members.
    EXPECT_EQ(FoundAt<QV_Matrix>(m.get(), "POLSCALES").ElementCount(), 3);
    ExpectHealthy(m.get());
}

// UPPER to the power i / NPTSMWD, truncated: with the defaults the points
// rise from 1 to 100000 and 89 of the 100 are distinct.
TEST_F(Exchanger, DistributionSamplePoints) {
    // The default UPPER 100000 and NPTSMWD 100, with a polymer feed so that the points exist.
    auto m = Make({{"DISTRIBUTION", "On"}, {"POLYMER_IN_COLD", "Yes"}});
    ASSERT_TRUE(m);
    ASSERT_EQ(FoundAt<QV_Matrix>(m.get(), "RARRAY").ElementCount(), 100);
    // Worked points, trunc(100000^(i/100)) = trunc(10^(i/20)): i = 6 gives 10^0.3 ≈ 1.995, so 1; i
    // = 7 gives 10^0.35 ≈ 2.24, so 2; i = 20 gives 10 and i = 60 gives 1000.
    const std::pair<int, int> points[] = {{1, 1},   {6, 1},    {7, 2},     {9, 2},
                                          {20, 10}, {40, 100}, {60, 1000}, {100, 100000}};
    for (const auto& [i, v] : points) Expect(m.get(), {"RARRAY(" + std::to_string(i) + ")", 395, std::to_string(v)});
    // RSET keeps only distinct points, 89 of the 100, because the low points repeat (1 for every i
    // from 1 to 6).
    EXPECT_EQ(ValueOf(m.get(), "RSET").Set().SetSize(), 89);
    EXPECT_EQ(ValueOf(m.get(), "RSET").Statement(), 396);
    // Switched off, the set is empty again.
    QV_Flowsheet::Get().Reset();
    auto off = Make({{"DISTRIBUTION", "Off"}, {"POLYMER_IN_COLD", "Yes"}});
    // Statement 396 still runs with the distribution off, giving an empty set.
    Expect(off.get(), {"RSET", 396, "{}"});
    EXPECT_EQ(FoundAt<QV_Matrix>(off.get(), "RARRAY").ElementCount(), 0);
}

// The attribute sets go downstream of each inlet: the catalyst ones alone
// for a feed flagged free of polymer that carries catalyst, all of them
// otherwise; a free-water outlet takes none, and the holdup volumes take
// theirs by which of them are dynamic and whether there are sites.
TEST_F(Exchanger, AttributeSetsReachOutletsSidesAndHoldups) {
    // Three cases: a catalyst-only hot feed with an inlet holdup, a polymer hot feed with both
    // holdups and the distribution, and a polymer feed without sites and with an outlet holdup
    // only. With NPTSMWD 2 and the default UPPER 100000 the points are trunc(100000^(1/2)) = 316
    // and 100000, the RSET of OUT_H and both hot holdups.
    struct Case {
        Options user;
        // The flowsheet's SITES option; empty in the last case.
        Names sites;
        // Whether OUT_H is connected; in these cases only a connected OUT_H receives attribute
        // sets.
        bool outConnected;
        // Per the table, the polymer-fed side passes even the catalyst set CATSITEATTS to OUT_H,
        // the free-water connection C2 gets none, and with sites a holdup gets SITEATTS but no
        // ATTS.
        std::vector<Want> wants;
    } cases[] = {
        // Hot catalyst only, inlet holdup; cold: neither polymer nor catalyst.
        {{{"POLYMER_IN_HOT", "no"},
          {"CATALYST_IN_HOT", "Yes"},
          {"HOTINMODE", "Dynamic"},
          {"CATALYST_IN_COLD", "No"},
          {"POLYMER_IN_COLD", "No"}},
         {"2"},
         false,
         {{"OUTS_H.CONNECTION(C1).CATATTS", 423, "{CPSFLOW}"},
          {"OUTS_H.CONNECTION(C1).SITES", 424, "{1, 2}"},
          {"OUTS_H.CONNECTION(C1).CATSITEATTS", 425, "{P0FLOW}"},
          {"OUTS_H.CONNECTION(C2).CATATTS", -1, ""},
          {"OUT_H.CATATTS", -1, ""},
          {"HOTINVOL(1).CATALYSTPROP", 426, "True"},
          {"HOTINVOL(1).SITES", 427, "{1, 2}"},
          {"HOTINVOL(1).CATATTS", 428, "{CPSFLOW}"},
          {"HOTINVOL(1).CATSITEATTS", 429, "{P0FLOW}"},
          {"HOTSIDE.POLYMERPROP", -1, ""},
          {"COLDSIDE.POLYMERPROP", -1, ""},
          {"OUT_C.SITES", -1, ""}}},
        // Hot polymer with sites and both holdups; cold catalyst only with
        // its outlet holdup.
        {{{"POLYMER_IN_HOT", "Yes"},
          {"HOTINMODE", "Dynamic"},
          {"HOTOUTMODE", "Dynamic"},
          {"DISTRIBUTION", "On"},
          {"NPTSMWD", "2"},
          {"POLYMER_IN_COLD", "NO"},
          {"CATALYST_IN_COLD", "yes"},
          {"COLDOUTMODE", "Dynamic"}},
         {"2"},
         true,
         {{"OUT_H.SEGMENTS", 442, "{S1}"},
          {"OUT_H.RSET", 443, "{316, 100000}"},
          {"OUT_H.CATSITEATTS", 450, "{P0FLOW}"},
          {"OUTS_H.CONNECTION(C1).ATTS", 454, "{ZMOM}"},
          {"OUTS_H.CONNECTION(C2).ATTS", -1, ""},
          {"HOTSIDE.POLYMERPROP", 460, "True"},
          {"HOTSIDE.SEGMENTS", 461, "{S1}"},
          {"HOTINVOL(1).RSET", 464, "{316, 100000}"},
          {"HOTOUTVOL(1).RSET", 465, "{316, 100000}"},
          {"HOTINVOL(1).POLYMERPROP", 504, "True"},
          {"HOTOUTVOL(1).POLYMERPROP", 505, "True"},
          {"HOTINVOL(1).CATALYSTPROP", 506, "True"},
          {"HOTOUTVOL(1).CATALYSTPROP", 507, "True"},
          {"HOTINVOL(1).SITES", 508, "{1, 2}"},
          {"HOTINVOL(1).SITEATTS", 509, "{SSMOM}"},
          {"HOTINVOL(1).POLSCALESET", 513, "{SSMOM, ZMOM}"},
          {"HOTINVOL(1).POLSCALES(ZMOM)", 514, "0.001"},
          {"HOTINVOL(1).POLSCALES(SSMOM)", 514, "1"},
          {"HOTOUTVOL(1).SITES", 515, "{1, 2}"},
          {"HOTOUTVOL(1).POLSCALES(ZMOM)", 521, "0.001"},
          {"HOTINVOL(1).ATTS", -1, ""},
          {"COLDOUTVOL(1).CATALYSTPROP", 532, "True"},
          {"COLDOUTVOL(1).SITES", 533, "{1, 2}"},
          {"COLDOUTVOL(1).CATSITEATTS", 535, "{P0FLOW}"},
          {"COLDSIDE.POLYMERPROP", -1, ""}}},
        // Hot polymer without sites, outlet holdup only, no distribution.
        {{{"POLYMER_IN_HOT", "Yes"}, {"HOTOUTMODE", "Dynamic"}},
         {},
         false,
         {{"HOTOUTVOL(1).POLYMERPROP", 471, "True"},
          {"HOTOUTVOL(1).ATTS", 472, "{ZMOM}"},
          {"HOTOUTVOL(1).SEGATTS", 473, "{}"},
          {"HOTOUTVOL(1).POLSCALESET", 474, "{SSMOM, ZMOM}"},
          {"HOTOUTVOL(1).POLSCALES(ZMOM)", 475, "0.001"},
          {"HOTOUTVOL(1).RSET", -1, ""},
          {"HOTOUTVOL(1).CATALYSTPROP", -1, ""},
          {"HOTSIDE.POLYMERPROP", 460, "True"}}},
    };
    for (const auto& c : cases) {
        QV_Flowsheet& fs = QV_Flowsheet::Get();
        fs.Reset();
        // The sites differ per case; attributes and segments are the same for all: ZMOM and SSMOM,
        // CPSFLOW and P0FLOW, and segment S1.
        fs.SetOption("SITES", c.sites);
        fs.SetOption("POLY-ATT", {"ZMOM", "SSMOM"});
        fs.SetOption("CATA-ATT", {"CPSFLOW", "P0FLOW"});
        fs.SetOption("SEGMENTS", {"S1"});
        auto m = Make(c.user);
        ASSERT_TRUE(m);
        std::string trace;
        for (const auto& [k, v] : c.user) trace += k + "=" + v + " ";
        SCOPED_TRACE(trace);
        auto* outs = dynamic_cast<QV_MULTIPORT_BaseType*>(At(m.get(), "OUTS_H"));
        // Two connections on OUTS_H: C1 keeps its phase, C2 becomes free water below.
        for (const char* name : {"C1", "C2"}) ASSERT_NE(outs->Connect(name), nullptr);
        FoundAt<QV_PortType>(m.get(), "OUT_H").SetConnected(c.outConnected);
        // SetDims sizes the connection-indexed arrays before the C2 element is set.
        m->SetDims();
        ASSERT_EQ(kvhost::SetUserText(FoundAt(m.get(), "HOTOUTVALIDPHASE(C2)"), "Free Water"), QV_ASSIGN_OK);
        // One lifecycle run after all settings; it must report settled.
        ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
        for (const auto& w : c.wants) Expect(m.get(), w);
        ExpectHealthy(m.get());
    }
}

// With solids present the stream class decides which substreams exist and
// which carry a size distribution; a side whose feed carries solids hands
// the settings to its ports, but for free-water outlets.
TEST_F(Exchanger, StreamClassSetsUpTheSolidSubstreams) {
    // By stream class: which substreams exist and which carry a size distribution, per the table;
    // the lower-case "mcincpsd" matches too. A distribution flag of 0 keeps its default statement
    // (626 for PSDCI, 627 for PSDNC); a set flag comes from 634 and 635 under MCINCPSD and from
    // 636 or 637 under the single-distribution classes.
    struct Case {
        const char* streamClass;
        bool nc, ci;
        int psdci, psdnc;
    } cases[] = {{"mcincpsd", true, true, 1, 1},  {"MIXCINC", true, true, 0, 0},   {"MIXNC", true, false, 0, 0},
                 {"MIXNCPSD", true, false, 0, 1}, {"MIXCISLD", false, true, 0, 0}, {"MIXCIPSD", false, true, 1, 0},
                 {"CONVEN", false, false, 0, 0}};
    for (const auto& c : cases) {
        QV_Flowsheet& fs = QV_Flowsheet::Get();
        fs.Reset();
        // NC1 and CI1 each hold one component, so each existing substream's index set is {1}.
        fs.SetComponentList("NC1", {"COAL"});
        fs.SetComponentList("CI1", {"SAND"});
        auto m = Make({{"SOLIDSPRESENT", "yes"}, {"STREAMCLASS", c.streamClass}});
        ASSERT_TRUE(m);
        SCOPED_TRACE(c.streamClass);
        auto listStatement = [&](const char* path) {
            return FoundAt<QV_COMPONENTLISTNAME>(m.get(), path).Slot().Value().Statement();
        };
        // Statement 0 means no statement named the list; 630 names NCSOLIDS and 632 CISOLIDS.
        EXPECT_EQ(listStatement("NCSOLIDS"), c.nc ? 630 : 0);
        EXPECT_EQ(listStatement("CISOLIDS"), c.ci ? 632 : 0);
        // An absent substream's index set is unassigned and empty.
        Expect(m.get(), c.nc ? Want{"NCSOLID", 631, "{1}"} : Want{"NCSOLID", -1, "{}"});
        Expect(m.get(), c.ci ? Want{"CISOLID", 633, "{1}"} : Want{"CISOLID", -1, "{}"});
        const bool mcincpsd = std::string(c.streamClass) == "mcincpsd";
        // Only the mcincpsd case sets both flags, so it alone takes statements 634 and 635.
        Expect(m.get(), {"PSDCI", c.psdci ? (mcincpsd ? 634 : 636) : 626, std::to_string(c.psdci)});
        Expect(m.get(), {"PSDNC", c.psdnc ? (mcincpsd ? 635 : 637) : 627, std::to_string(c.psdnc)});
        // One molecular-weight entry per CI component when the CI substream exists, none
        // otherwise.
        EXPECT_EQ(FoundAt<QV_Matrix>(m.get(), "MW_CI_HOT").ElementCount(), c.ci ? 1 : 0);
        EXPECT_EQ(FoundAt<QV_Matrix>(m.get(), "MWS_CI").ElementCount(), c.ci ? 1 : 0);
    }
    // An empty NC list: the list is named, its index set stays empty.
    QV_Flowsheet::Get().Reset();
    auto empty = Make({{"SOLIDSPRESENT", "Yes"}, {"STREAMCLASS", "MIXNC"}});
    EXPECT_EQ(FoundAt<QV_COMPONENTLISTNAME>(empty.get(), "NCSOLIDS").Slot().Value().Statement(), 630);
    Expect(empty.get(), {"NCSOLID", -1, "{}"});

    QV_Flowsheet::Get().Reset();
    QV_Flowsheet::Get().SetComponentList("NC1", {"COAL"});
    QV_Flowsheet::Get().SetComponentList("CI1", {"SAND"});
    // CI_IN_FEED_HOT alone: the hot side gets solids (638 "Yes"), the cold side not (639 "No").
    auto m = Make({{"SOLIDSPRESENT", "Yes"}, {"STREAMCLASS", "MIXCINC"}, {"CI_IN_FEED_HOT", "Yes"}});
    ASSERT_TRUE(m);
    auto* outs = dynamic_cast<QV_MULTIPORT_BaseType*>(At(m.get(), "OUTS_H"));
    // Connection A becomes a free-water outlet below, B keeps its phase.
    for (const char* name : {"A", "B"}) ASSERT_NE(outs->Connect(name), nullptr);
    m->SetDims();
    ASSERT_EQ(kvhost::SetUserText(FoundAt(m.get(), "HOTOUTVALIDPHASE(A)"), "Free Water"), QV_ASSIGN_OK);
    ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
    // IN_H takes both substreams (641 to 645), NC included though only CI is flagged; connection B
    // takes CISOLID at 656 and PSDCI at 657, while A, a free-water outlet, and OUT_H take no
    // NCSOLID.
    ExpectStatements(m.get(), {{"HOTSIDE.SOLIDSPRESENT", 638, "Yes"},
                               {"COLDSIDE.SOLIDSPRESENT", 639, "No"},
                               {"IN_H.NCSOLID", 641, "{1}"},
                               {"IN_H.PSDNC", 642, "0"},
                               {"IN_H.CISOLID", 644, "{1}"},
                               {"IN_H.PSDCI", 645, "0"},
                               {"OUTS_H.CONNECTION(B).CISOLID", 656, "{1}"},
                               {"OUTS_H.CONNECTION(B).PSDCI", 657, "0"}});
    for (const char* path : {"OUT_H.NCSOLID", "OUTS_H.CONNECTION(A).NCSOLID"})
        Expect(m.get(), {path, -1, ""});
    // The inlet's substream list names come from 640 and 643.
    EXPECT_EQ(FoundAt<QV_COMPONENTLISTNAME>(m.get(), "IN_H.NCSOLIDS").Slot().Value().Statement(), 640);
    EXPECT_EQ(FoundAt<QV_COMPONENTLISTNAME>(m.get(), "IN_H.CISOLIDS").Slot().Value().Statement(), 643);
}

// With solids present but no feed carrying any, neither side nor holdup is
// set up for solids, whichever holdups are dynamic: the equations and the
// solids settings are those of a run whose sides are told "No" from the
// start.
TEST_F(Exchanger, SidesWithoutSolidFeedsAreNotSetUpForSolids) {
    // Solids present with a class that has both substreams and their distributions, and three
    // dynamic holdups (all but the cold inlet), but no NC_IN_FEED or CI_IN_FEED flag, so no feed
    // carries solids.
    const Options solids = {{"SOLIDSPRESENT", "Yes"}, {"STREAMCLASS", "MCINCPSD"}, {"HOTINMODE", "Dynamic"},
                            {"HOTOUTMODE", "Dynamic"}, {"COLDOUTMODE", "Dynamic"}};
    // Every object's equations, by path, name and stream.
    auto equations = [](QV_ModelType* m) {
        // One line per equation, joining path, name and stream text, so two runs compare as plain
        // string lists.
        std::vector<std::string> out;
        for (const auto& n : kvhost::Walk(m))
            for (const auto& e : n.model->Record().equations)
                out.push_back(n.path + ": " + e.name + ": " + StreamText(m, e.tokens));
        return out;
    };
    // Repeated at zero, one and three components.
    for (const Names& comps : {Names{}, Names{"WATER"}, kThree}) {
        SCOPED_TRACE(comps.size());
        // runs[0] without the sides told, runs[1] with them told, indexed by the bool.
        std::vector<std::string> runs[2];
        for (const bool told : {false, true}) {
            QV_Flowsheet& fs = QV_Flowsheet::Get();
            fs.Reset();
            fs.SetComponentList("NC1", {"COAL"});
            fs.SetComponentList("CI1", {"SAND"});
            Options user = solids;
            // The told run gives both sides "No" directly; the untold run must reach the same
            // equations on its own.
            if (told) user.insert({{"HOTSIDE.SOLIDSPRESENT", "No"}, {"COLDSIDE.SOLIDSPRESENT", "No"}});
            auto m = Make(user, comps);
            ASSERT_TRUE(m);
            for (const char* side : {"HOTSIDE", "COLDSIDE"}) {
                // Both sides hold "No" in either run.
                EXPECT_EQ(ValueOf(m.get(), std::string(side) + ".SOLIDSPRESENT").Text(), "No") << side;
                for (const char* set : {".NCSOLID", ".CISOLID"})
                    Expect(m.get(), {std::string(side) + set, -1, "{}"});
            }
            for (const char* holdup : {"HOTINVOL(1)", "HOTOUTVOL(1)", "COLDOUTVOL(1)"}) {
                // Each dynamic holdup holds "No" that no statement gave, and empty substream sets.
                Expect(m.get(), {std::string(holdup) + ".SOLIDSPRESENT", -1, "No"});
                for (const char* set : {".NCSOLID", ".CISOLID"})
                    Expect(m.get(), {std::string(holdup) + set, -1, "{}"});
            }
            runs[told] = equations(m.get());
            ExpectHealthy(m.get());
        }
        // Guards against two empty lists comparing equal.
        EXPECT_FALSE(runs[0].empty());
        EXPECT_EQ(runs[0], runs[1]);
    }
}

// The NC substream of a side with solids: the dynamic holdups learn it, and
// the inlet one (the outlet one when it alone is dynamic) starts from the
// inlet's inflows: 1000 kg/hr at -2 MJ/kg, 0.5 % coal with 20 % moisture,
// 50 % fixed carbon and 70 % carbon on a dry basis, 30 % in the first size
// interval.
TEST_F(Exchanger, HotNcSolidsReachTheHoldups) {
    // Worked inflows: coal 1000 × 0.005 = 5; first size interval 1000 × 0.3 = 300; moisture 5 × 20
    // = 100; fixed carbon on a dry basis 5 × (1 − 20/100) × 50 = 200; carbon likewise 5 × 0.8 × 70
    // = 280. The enthalpy inflow is expected as −2, the product 1000 × −2 scaled by 1/1000.
    const Options inlet = {{"SOLIDSPRESENT", "Yes"},
                           {"STREAMCLASS", "MIXNCPSD"},
                           {"NC_IN_FEED_HOT", "Yes"},
                           {"PROXANALCOMPS", "{COAL}"},
                           {"ULTANALCOMPS", "{COAL}"},
                           {"NINTERVALSNC", "2"},
                           {"IN_H.FM_NC(1)", "1000"},
                           {"IN_H.HM_NC(1)", "-2"},
                           {"IN_H.ZM_NC(1,COAL)", "0.005"},
                           {"IN_H.PSD_NC(1,1)", "0.3"},
                           {"IN_H.PROXANAL(1,COAL,MOISTURE)", "20"},
                           {"IN_H.PROXANAL(1,COAL,FC)", "50"},
                           {"IN_H.ULTANAL(1,COAL,CARBON)", "70"},
                           {"IN_H.ULTANAL(1,COAL,SULFUR)", "3"}};
    // The inflows with their statements in the inlet-only variant.
    auto sums = [](const std::string& v, int m) {
        // Statements run from base + 1 to base + 5; ASH and SULFUR carry statement -1.
        return std::vector<Want>{{v + ".SIGMAFMZM_NC(COAL)", m + 1, "5"},
                                 {v + ".SIGMAFMPSD_NC(1)", m + 2, "300"},
                                 {v + ".SIGMAFMZM_NC_PROX(COAL,MOISTURE)", m + 3, "100"},
                                 {v + ".SIGMAFMZM_NC_PROX(COAL,FC)", m + 4, "200"},
                                 {v + ".SIGMAFMZM_NC_PROX(COAL,ASH)", -1, ""},
                                 {v + ".SIGMAFMZM_NC_ULT(COAL,CARBON)", m + 5, "280"},
                                 {v + ".SIGMAFMZM_NC_ULT(COAL,SULFUR)", -1, ""}};
    };
    // Cases: inlet holdup alone (706 to 710), both holdups (inlet 677 to 681, outlet 689 to 692,
    // the outlet with no enthalpy inflow), outlet holdup alone (693 on), and neither. Bases 681,
    // 710 and 698 put the coal inflow at 682, 711 or 699.
    ExpectSubstream(inlet,
                    {
                        {{{"HOTINMODE", "Dynamic"}},
                         {{"HOTINVOL(1).SOLIDSPRESENT", 706, "Yes"},
                          {"HOTINVOL(1).NCSOLID", 707, "{1}"},
                          {"HOTINVOL(1).PSDNC", 709, "1"},
                          {"HOTINVOL(1).SIGMAFMHM_NC(1)", 710, "-2"}}},
                        {{{"HOTINMODE", "dynamic"}, {"HOTOUTMODE", "DYNAMIC"}},
                         {{"HOTINVOL(1).SOLIDSPRESENT", 677, "Yes"},
                          {"HOTINVOL(1).SIGMAFMHM_NC(1)", 681, "-2"},
                          {"HOTOUTVOL(1).SOLIDSPRESENT", 689, "Yes"},
                          {"HOTOUTVOL(1).PSDNC", 692, "1"},
                          {"HOTOUTVOL(1).SIGMAFMHM_NC(1)", -1, ""}}},
                        {{{"HOTOUTMODE", "Dynamic"}},
                         {{"HOTOUTVOL(1).SOLIDSPRESENT", 693, "Yes"}, {"HOTOUTVOL(1).SIGMAFMHM_NC(1)", -1, ""}}},
                        {{}, {{"HOTSIDE.NCSOLID", 676, "{1}"}}},
                    },
                    {"HOTSIDE.NCSOLID", 676, "{1}"}, sums, 681, 710, 698);
    // Only the outlet holdup dynamic: its enthalpy inflow takes the single
    // outlet's enthalpy.
    QV_Flowsheet::Get().Reset();
    // Only NC1 is needed here: MIXNCPSD has no CI substream.
    QV_Flowsheet::Get().SetComponentList("NC1", {"COAL"});
    Options user = inlet;
    user["HOTOUTMODE"] = "Dynamic";
    auto m = Make(user);
    ASSERT_TRUE(m);
    // OUT_H is connected so the outlet holdup can take the single outlet's enthalpy.
    FoundAt<QV_PortType>(m.get(), "OUT_H").SetConnected(true);
    ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
    // The outlet enthalpy is set after a first run and read by a second; the holdup then carries
    // −4 from 697, the outlet's value rather than the inlet's −2.
    ASSERT_EQ(kvhost::SetUserText(FoundAt(m.get(), "OUT_H.HM_NC(1)"), "-4"), QV_ASSIGN_OK);
    ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
    Expect(m.get(), {"HOTOUTVOL(1).SIGMAFMHM_NC(1)", 697, "-4"});
    Expect(m.get(), {"OUT_H.NCSOLID", 647, "{1}"});
}

// The CI substream likewise, on a mole basis: 10 kmol/hr at -0.5 GJ/kmol,
// half of it sand of molecular weight 100 (the inlet's CI solids 50) with the
// attribute ELEM1 0.2 (the others keep their default, 1e35), 30 % in the
// second size interval.
TEST_F(Exchanger, HotCiSolidsReachTheHoldups) {
    // Worked inflows: sand 10 × 0.5 = 5; second size interval on a mass basis with the inlet's CI
    // molecular weight, 10 × 50 × 0.3 = 150; ELEM1 on the sand's mass with its own weight, 5 × 100
    // × 0.2 = 100; ELEM2 at the default, 5 × 100 × 1e35 = 5e37; enthalpy 10 × −0.5 = −5.
    const Options inlet = {
        {"SOLIDSPRESENT", "Yes"},     {"STREAMCLASS", "MIXCIPSD"}, {"CI_IN_FEED_HOT", "Yes"},
        {"CAUSR1COMPS", "{SAND}"},    {"NINTERVALSCI", "2"},       {"MWIN_CI_HOT", "50"},
        {"MWS_CI(SAND)", "100"},      {"IN_H.F_CI(1)", "10"},      {"IN_H.H_CI(1)", "-0.5"},
        {"IN_H.Z_CI(1,SAND)", "0.5"}, {"IN_H.PSD_CI(1,2)", "0.3"}, {"IN_H.CAUSR1(1,SAND,ELEM1)", "0.2"}};
    // Both CAUSR1 elements share statement base + 3.
    auto sums = [](const std::string& v, int m) {
        return std::vector<Want>{{v + ".SIGMAFZ_CI(SAND)", m + 1, "5"},
                                 {v + ".SIGMAFPSD_CI(2)", m + 2, "150"},
                                 {v + ".SIGMAFZ_CI_CAUSR1(SAND,ELEM1)", m + 3, "100"},
                                 {v + ".SIGMAFZ_CI_CAUSR1(SAND,ELEM2)", m + 3, "5e+37"}};
    };
    // Bases 723, 762 and 745 put the sand inflow at 724, 763 or 746; the side's CISOLID comes from
    // 718.
    ExpectSubstream(inlet,
                    {
                        {{{"HOTINMODE", "Dynamic"}},
                         {{"HOTINVOL(1).SOLIDSPRESENT", 758, "Yes"},
                          {"HOTINVOL(1).CISOLID", 759, "{1}"},
                          {"HOTINVOL(1).PSDCI", 761, "1"},
                          {"HOTINVOL(1).SIGMAFH_CI(1)", 762, "-5"}}},
                        {{{"HOTINMODE", "Dynamic"}, {"HOTOUTMODE", "Dynamic"}},
                         {{"HOTINVOL(1).SIGMAFH_CI(1)", 723, "-5"},
                          {"HOTOUTVOL(1).SOLIDSPRESENT", 736, "Yes"},
                          {"HOTOUTVOL(1).PSDCI", 739, "1"},
                          {"HOTOUTVOL(1).SIGMAFH_CI(1)", -1, ""}}},
                        {{{"HOTOUTMODE", "Dynamic"}},
                         {{"HOTOUTVOL(1).SOLIDSPRESENT", 740, "Yes"}, {"HOTOUTVOL(1).SIGMAFH_CI(1)", -1, ""}}},
                    },
                    {"HOTSIDE.CISOLID", 718, "{1}"}, sums, 723, 762, 745);
}

// The cold side's solids are the hot side's, 99 statements on, from the cold
// inlet.
TEST_F(Exchanger, ColdSolidsMirrorTheHotOnes) {
    // The shift of 99 worked: COLDSIDE.NCSOLID 775 = 676 + 99, the both-holdup inflows 780 and 781
    // from the hot 681 and 682, COLDOUTVOL's 788 from 689; for CI, 817 = 718 + 99, and the
    // inlet-only 857, 861 and 862 from 758, 762 and 763.
    struct Case {
        Options user;
        std::vector<Want> wants;
    } cases[] = {
        {{{"STREAMCLASS", "MIXNC"},
          {"NC_IN_FEED_COLD", "Yes"},
          {"COLDINMODE", "Dynamic"},
          {"COLDOUTMODE", "Dynamic"},
          {"IN_C.FM_NC(1)", "1000"},
          {"IN_C.HM_NC(1)", "-2"},
          {"IN_C.ZM_NC(1,COAL)", "0.005"}},
         {{"COLDSIDE.NCSOLID", 775, "{1}"},
          {"COLDINVOL(1).SOLIDSPRESENT", 776, "Yes"},
          {"COLDINVOL(1).SIGMAFMHM_NC(1)", 780, "-2"},
          {"COLDINVOL(1).SIGMAFMZM_NC(COAL)", 781, "5"},
          {"COLDOUTVOL(1).SOLIDSPRESENT", 788, "Yes"}}},
        {{{"STREAMCLASS", "MIXCISLD"},
          {"CI_IN_FEED_COLD", "Yes"},
          {"COLDINMODE", "Dynamic"},
          {"IN_C.F_CI(1)", "10"},
          {"IN_C.H_CI(1)", "-0.5"},
          {"IN_C.Z_CI(1,SAND)", "0.5"}},
         {{"COLDSIDE.CISOLID", 817, "{1}"},
          {"COLDINVOL(1).SOLIDSPRESENT", 857, "Yes"},
          {"COLDINVOL(1).SIGMAFH_CI(1)", 861, "-5"},
          {"COLDINVOL(1).SIGMAFZ_CI(SAND)", 862, "5"}}},
    };
    for (const auto& c : cases) {
        QV_Flowsheet& fs = QV_Flowsheet::Get();
        fs.Reset();
        fs.SetComponentList("NC1", {"COAL"});
        fs.SetComponentList("CI1", {"SAND"});
        Options user = c.user;
        // Every case adds SOLIDSPRESENT "Yes" to its own options.
        user["SOLIDSPRESENT"] = "Yes";
        auto m = Make(user);
        ASSERT_TRUE(m);
        SCOPED_TRACE(c.user.begin()->second);
        for (const auto& w : c.wants) Expect(m.get(), w);
        ExpectHealthy(m.get());
    }
}

// The entries of the script table, in table order.
const Names kScriptEntries = {
    "Components",
    "YesNo",
    "LMTDFlowDirType",
    "TimeScalerParameter",
    "PropertyMode",
    "FlashSmoothTol",
    "FlashMode",
    "LiqIDMethodParam",
    "OnOff",
    "EfficType",
    "DistTypes",
    "ValidPhaseType",
    "ValidFWPhaseType",
    "PresOptType",
    "ModeVal",
    "PolKineticsMethod",
    "area",
    "conductivity",
    "constant",
    "cp_mass",
    "dens_mass_sol",
    "dens_mass_liq",
    "dens_mol",
    "dens_mol_sol",
    "dens_mol_liq",
    "dens_mol_vap",
    "enthflow",
    "enth_mass",
    "enth_mol",
    "enth_mol_sol",
    "enth_mol_liq",
    "enth_mol_vap",
    "entr_mol",
    "entr_mol_sol",
    "entr_mol_liq",
    "entr_mol_vap",
    "fraction",
    "liqfraction",
    "massfraction",
    "molefraction",
    "molefraction_wide",
    "vapfraction",
    "vapfraction_wide",
    "flow_mass",
    "flow_mass_rev",
    "flow_mol",
    "flow_mol_rev",
    "flow_mol_vap_rev",
    "flow_mol_liq_rev",
    "heat_trans_coeff",
    "holdup_heat",
    "holdup_mass",
    "holdup_mol",
    "k_value",
    "length",
    "mass",
    "molweight",
    "notype",
    "phasefactor",
    "positive",
    "pos_small",
    "pos_large",
    "pressure",
    "press_diff",
    "press_drop_coeff2",
    "vol_mol",
    "vol_mass",
    "temperature",
    "temp_diff",
    "volume",
    "PolAttributes",
    "seg_mass",
    "smom_mass",
    "zmom_mass",
    "ComponentAttribute",
    "pDens_Mol_Sol_Pk",
    "pEnth_Mol_Sol_Pk",
    "pEntr_Mol_Sol",
    "pEqResid",
    "pSaltResid",
    "pFlash",
    "pFlash3",
    "pFlash3kc",
    "pFlash3PH",
    "pFlash3PHKC",
    "pFlash3PV",
    "pFlash3PVKC",
    "pFlash3TV",
    "pFlash3TVKC",
    "pFlashPH",
    "pFlashPV",
    "pFlashTV",
    "pKlwValues",
    "pKValues_Wat",
    "pMolWeight",
    "pMolWeights",
    "pKValuesp_mol",
    "pKValuesp_Wat",
    "pKlwValuesp",
    "pEnth_Mol_Liqp",
    "pDens_Mol_Liqp",
    "pEnth_Mol_VapP",
    "pDens_Mol_VapP",
    "pFlashp_mol",
    "pFlashTVp",
    "pFlashPVp",
    "pFlashPHp",
    "pFlash3p_mol",
    "pFlash3PVp",
    "pFlash3TVp",
    "pFlash3PHp",
    "pEnth_Mass_NCSolid",
    "pDens_Mass_NCSolid",
    "pDens_Mol_CISol",
    "pEnth_Mol_CISol",
    "pEnth_Mol_Vap",
    "pEnth_Mol_Liq",
    "pEnth_Mol_Wat",
    "pEntr_Mol_Vap",
    "pEntr_Mol_Liq",
    "pDens_Mol_Vap",
    "pDens_Mol_Liq",
    "pDens_Mol_Wat",
    "pKValues",
    "pDivide",
    "pLimit",
    "pLMTD",
    "pMinRamp",
    "pPhaseFac",
    "pyKx",
    "pyKxp",
    "pyKx_wat",
    "pyKx_murphree",
    "pyKx_murphree_wat",
    "pyKxl",
    "pyKx_murphreel",
    "pFlash2_par",
    "pFlash3kc_par",
    "pFlash2w_par",
    "pLiquid_par",
    "pLWE_par",
    "pVapor_par",
    "pKValuesl",
    "pKValues_Watl",
    "pEnth_Mol_Vapl",
    "pEnth_Mol_Liql",
    "pDens_Mass_Liql",
    "pDens_Mol_Vapl",
    "pEnth_Mol_Watl",
    "pDens_Mass_Watl",
    "pKlwValuel",
    "pMolweightl",
    "MainPort",
    "MoleFractionPort",
    "MaterialPort",
    "MaterialPortR",
    "MaterialPortRP",
    "MaterialPortRev",
    "MaterialPortRPRev",
    "APPort",
    "Chemistry",
    "Props_solid",
    "Props_liquid",
    "Props_vapor",
    "Props_flash2",
    "Props_flash3",
    "Props_flash2w",
    "Props_lwe",
    "props_eflash",
    "KorvelDynVol",
    "KorvelSide",
    "Korvel",
};

// Widens each byte to one 16-bit unit and appends a zero terminator; the names passed are ASCII.
std::vector<unsigned short> Utf16(const std::string& s) {
    std::vector<unsigned short> out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

// The script table: built on the first call, then served unchanged by any
// exchanger; each entry's text is stored in pieces of 256 base-64
// characters, the last one shorter.
TEST_F(Exchanger, ScriptTableCoversEveryTypeOfTheLibrary) {
    // Two exchangers show that the table is shared: built by a's call, then served unchanged to
    // b's.
    auto a = Create("KORVEL");
    auto b = Create("KORVEL");
    ASSERT_TRUE(a && b);
    // A lower-case request; the entry "Korvel" answers it, matched ignoring case, as checked at
    // the end.
    const auto request = Utf16("korvel");
    const unsigned short* answer = a->Script(request.data(), 7);
    // The caller's pointer itself is recorded, so the comparison is by address.
    EXPECT_EQ(QV_Script::LastRequest(), request.data());
    EXPECT_EQ(QV_Script::LastNumber(), 7);
    const QV_Script* table = QV_Script::LastTable();
    ASSERT_NE(table, nullptr);
    const int built = QV_Script::Constructed();
    // At least 174 objects: entry 0, the 172 type entries and the terminator at index 173.
    EXPECT_GE(built, 174);
    const auto other = Utf16("NoSuchType");
    // An unknown name answers null; no table is built again, and the request and number are still
    // recorded.
    EXPECT_EQ(b->Script(other.data(), -3), nullptr);
    EXPECT_EQ(QV_Script::Constructed(), built);
    EXPECT_EQ(QV_Script::LastTable(), table);
    EXPECT_EQ(QV_Script::LastRequest(), other.data());
    EXPECT_EQ(QV_Script::LastNumber(), -3);

    // Entry 0 is a header: start 0, length -1 and no pieces.
    EXPECT_EQ(table[0].Start(), 0);
    EXPECT_EQ(table[0].Length(), -1);
    EXPECT_STREQ(table[0].Name(), "StandardKit.eqsl");
    EXPECT_EQ(table[0].PieceCount(), 0);
    // Type name to {pieces, length} for the largest entries; the pieces are the length over 256
    // rounded up, e.g. 411200 / 256 = 1606.25, so 1607.
    const std::map<std::string, std::pair<int, int>> largest = {
        {"Korvel", {1607, 411200}},    {"KorvelDynVol", {267, 68248}}, {"KorvelSide", {147, 37504}},
        {"props_eflash", {89, 22668}}, {"Props_flash3", {73, 18488}},  {"Props_flash2w", {63, 16056}},
        {"Props_flash2", {48, 12108}}};
    // slot is where the next entry must start: entry 1 at 2, and each entry takes its pieces plus
    // two slots.
    int slot = 2, pieces = 0, multi = 0, shortest = 1 << 30, longest = 0;
    Names entries;
    size_t k = 1;
    // Entries run until a negative start, the terminator.
    for (; table[k].Start() >= 0; ++k) {
        const QV_Script& e = table[k];
        entries.push_back(e.TypeName());
        const std::string name = e.Name();
        // The part after the first space must be a number in plain form; with no space, npos + 1
        // wraps to 0, the whole name is taken, and stoi throws, failing the test.
        const std::string number = name.substr(name.find(' ') + 1);
        EXPECT_EQ(number, std::to_string(std::stoi(number))) << name;
        EXPECT_EQ(e.Start(), slot) << name;
        const std::string text = e.Text();
        EXPECT_EQ(e.Length(), static_cast<int>(text.size())) << name;
        // A length that is a multiple of 4, written only in the base-64 alphabet and '='.
        EXPECT_EQ(text.size() % 4, 0u) << name;
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos)
            << name;
        const int n = e.PieceCount();
        // Every piece but the last holds exactly 256 characters, the last 1 to 256.
        for (int p = 0; p < n; ++p) {
            const size_t len = std::string(e.Piece(p)).size();
            if (p + 1 < n) {
                EXPECT_EQ(len, 256u) << name << " piece " << p;
            } else {
                EXPECT_TRUE(len > 0 && len <= 256) << name;
            }
        }
        if (auto it = largest.find(e.TypeName()); it != largest.end()) {
            EXPECT_EQ(n, it->second.first) << name;
            EXPECT_EQ(e.Length(), it->second.second) << name;
        }
        // E.g. Korvel's 1607 pieces move slot on by 1609.
        slot += n + 2;
        pieces += n;
        multi += n > 1;
        shortest = std::min(shortest, e.Length());
        longest = std::max(longest, e.Length());
    }
    // The entries in table order; a difference names the entries added or
    // dropped.
    std::string added, dropped;
    for (const std::string& n : entries)
        if (std::find(kScriptEntries.begin(), kScriptEntries.end(), n) == kScriptEntries.end()) added += " " + n;
    for (const std::string& n : kScriptEntries)
        if (std::find(entries.begin(), entries.end(), n) == entries.end()) dropped += " " + n;
    EXPECT_TRUE(entries == kScriptEntries) << "entries added:" << added << "; dropped:" << dropped
                                           << (added.empty() && dropped.empty() ? "; the order differs" : "");
    // The terminator sits at index 173 with length 0.
    EXPECT_EQ(k, 173u);
    EXPECT_EQ(table[k].Length(), 0);
    // 2 + 2773 + 2 × 172 = 3119: every piece plus two slots per entry, counted from 2.
    EXPECT_EQ(slot, 3119);
    EXPECT_EQ(pieces, 2773);
    EXPECT_EQ(multi, 97);
    // The shortest entry is 76 characters; the longest is Korvel's 411200.
    EXPECT_EQ(shortest, 76);
    EXPECT_EQ(longest, 411200);
    // The answer for an entry is its stored text, found ignoring case.
    ASSERT_NE(answer, nullptr);
    std::string korvel;
    for (size_t e = 1; table[e].Start() >= 0; ++e)
        if (table[e].TypeName() == "Korvel") korvel = table[e].Text();
    std::string got;
    // Each UTF-16 unit is narrowed to a char up to the terminator; the entry texts are base-64, so
    // every unit fits.
    for (const unsigned short* c = answer; *c; ++c) got += static_cast<char>(*c);
    EXPECT_TRUE(got == korvel) << "the answer, " << got.size() << " characters, is not the entry Korvel's text of "
                               << korvel.size();
}

// The platform asks the script table for every type the library declares,
// its procedure classes among them: each class of the class tables has its
// entry, by its name (ignoring case).
TEST_F(Exchanger, ScriptTableHasAnEntryForEveryProcedureClass) {
// X-macro: KV_PROCEDURES applies KV_CLASS_NAME to each procedure class, and # turns its first
// argument into a string literal followed by a comma, filling the array.
#define KV_CLASS_NAME(NAME, ...) #NAME,
    const char* const classes[] = {KV_PROCEDURES(KV_CLASS_NAME)};
#undef KV_CLASS_NAME
    auto m = Create("KORVEL");
    ASSERT_TRUE(m);
    const auto request = Utf16("korvel");
    // The call builds or serves the table; its answer is not needed here.
    m->Script(request.data(), 7);
    const QV_Script* table = QV_Script::LastTable();
    ASSERT_NE(table, nullptr);
    auto folded = [](std::string s) {
        // The cast to unsigned char keeps tolower defined for bytes above 127.
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    std::set<std::string> entries;
    // Names are folded on both sides, so entries and classes that differ only in case still meet.
    for (size_t k = 1; table[k].Start() >= 0; ++k) entries.insert(folded(table[k].TypeName()));
    for (const char* name : classes)
        EXPECT_TRUE(entries.count(folded(name)))
            << "the procedure class QVProc_" << name << " has no entry \"" << name
            << "\" (any case) in the script table, src/exchanger/main/script.cpp";
}

}  // namespace
