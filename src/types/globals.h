// The flowsheet-wide parameters (globals) the library's models link to.
//
// KV_FLOWSHEET_GLOBALS defines each of them once, one row each:
//   g(x, NAME, TYPE, DESCRIPTION, DEFAULT[, SPEC])
// TYPE is the class of the flowsheet's object (a model's link to it is a
// QV_Global<TYPE> member named NAME), DESCRIPTION the text the link is
// declared with (or nullptr), DEFAULT the value a model's statement assigns
// to it and SPEC, where given, the specification the next statement gives it.
//
// A model selects the globals it links to with a list of its own, in its
// member order, each row naming one global:
//   #define MY_GLOBALS(g, x) g(x, T_MAX) g(x, T_MIN)
// KV_GLOBAL_MEMBERS(MY_GLOBALS, M) gives the member rows of those links
// inside the model's member list, and KV_GLOBALS(MY_GLOBALS) in the class
// body its AssignGlobals: the defaults of the globals in the list's order,
// numbered from 1, one statement each (two where a SPEC follows), and
// kGlobalStatements, their number. The class's own statements are numbered
// after them, in blocks from kv::Block::After(kGlobalStatements, ...), so a
// global added to the list moves them. It checks at compile time that the
// class has no QV_Global member besides those of the list, so every link a
// class declares comes with its default. (The lists take their parameters
// in lower case because the globals' names are upper case: the globals G
// and R stay names.)
//
// The table is itself such a list: the exchanger (KORVEL) links to every
// global, in the table's order, so a new row is a new member of KORVEL at
// that place, and moves the numbers of the exchanger's later statements.
#pragma once
#include "runtime/assign.h"
#include "types/links.h"

// clang-format off
#define KV_FLOWSHEET_GLOBALS(g, x)                                                                                     \
    g(x, QV_TIMEUNIT,            QV_STRINGPARAMETER,     "The time unit the model uses, do not change", "Hours")          \
    g(x, ADVERSION,              QV_STRINGPARAMETER,     nullptr, "10.2")                                                 \
    g(x, QV_RUNMODE,             QV_STRINGPARAMETER,     nullptr, "Steady State")                                         \
    g(x, ASEFLOW_SCALE,          QV_REALPARAMETER,       nullptr, 1e-9)                                                   \
    g(x, ASSFLOW_SCALE,          QV_REALPARAMETER,       nullptr, 1e-6)                                                   \
    g(x, ASSMOM_SCALE,           QV_REALPARAMETER,       nullptr, 0.001)                                                  \
    g(x, ASTMOM_SCALE,           QV_REALPARAMETER,       nullptr, 1000.0)                                                 \
    g(x, ATTSET,                 QV_STRINGSET,           nullptr,                                                         \
      QV_StrSetValue("FRAGFLOW\"HTHFLOW\"LCB\"LSMOM\"SCB\"SMOM\"TMOM\"ZMOM\""))                                           \
    g(x, BAR_TO_N_M2,            QV_REALPARAMETER,       nullptr, 100000.0)                                               \
    g(x, BARM3_TO_GJ,            QV_REALPARAMETER,       nullptr, 0.0001)                                                 \
    g(x, C_TO_K,                 QV_REALPARAMETER,       nullptr, 273.15)                                                 \
    g(x, CATATTSET,              QV_STRINGSET,           nullptr, QV_StrSetValue("CDSFLOW\"CPSFLOW\""))                   \
    g(x, CATSITEATTSET,          QV_STRINGSET,           nullptr,                                                         \
      QV_StrSetValue("CIONFLOW\"CISFLOW\"CVSFLOW\"P0FLOW\"PT0FLOW\""))                                                    \
    g(x, CAUSR1COMPS,            QV_STRINGSET,           "Components with CAUSR1 attribute", QV_StrSetValue(nullptr))     \
    g(x, CAUSR2COMPS,            QV_STRINGSET,           "Components with CAUSR2 attribute", QV_StrSetValue(nullptr))     \
    g(x, CAUSR3COMPS,            QV_STRINGSET,           "Components with CAUSR3 attribute", QV_StrSetValue(nullptr))     \
    g(x, CAUSR4COMPS,            QV_STRINGSET,           "Components with CAUSR4 attribute", QV_StrSetValue(nullptr))     \
    g(x, CAUSR5COMPS,            QV_STRINGSET,           "Components with CAUSR5 attribute", QV_StrSetValue(nullptr))     \
    g(x, CAUSRACOMPS,            QV_STRINGSET,           "Components with CAUSRA attribute", QV_StrSetValue(nullptr))     \
    g(x, CAUSRATTS,              QV_STRINGSET,           nullptr,                                                         \
      QV_StrSetValue("ELEM1\"ELEM10\"ELEM2\"ELEM3\"ELEM4\"ELEM5\"ELEM6\"ELEM7\"ELEM8\"ELEM9\""))                          \
    g(x, CAUSRBCOMPS,            QV_STRINGSET,           "Components with CAUSRB attribute", QV_StrSetValue(nullptr))     \
    g(x, CAUSRCCOMPS,            QV_STRINGSET,           "Components with CAUSRC attribute", QV_StrSetValue(nullptr))     \
    g(x, CAUSRDCOMPS,            QV_STRINGSET,           "Components with CAUSRD attribute", QV_StrSetValue(nullptr))     \
    g(x, CAUSRECOMPS,            QV_STRINGSET,           "Components with CAUSRE attribute", QV_StrSetValue(nullptr))     \
    g(x, CDSFLOW_SCALE,          QV_REALPARAMETER,       nullptr, 1e-6)                                                   \
    g(x, CIONFLOW_SCALE,         QV_REALPARAMETER,       nullptr, 1e-9)                                                   \
    g(x, CIS_FLOW_SCALE,         QV_REALPARAMETER,       nullptr, 0.001)                                                  \
    g(x, CISFLOW_SCALE,          QV_REALPARAMETER,       nullptr, 1e-6)                                                   \
    g(x, CPSFLOW_SCALE,          QV_REALPARAMETER,       nullptr, 1e-6)                                                   \
    g(x, CPW,                    QV_REALPARAMETER,       nullptr, 75.4425)                                                \
    g(x, CVSFLOW_SCALE,          QV_REALPARAMETER,       nullptr, 1e-6)                                                   \
    g(x, DEL_FL,                 QV_REALPARAMETER,       nullptr, -0.005)                                                 \
    g(x, DEL_FU,                 QV_REALPARAMETER,       nullptr, -0.005)                                                 \
    g(x, DEL_PL,                 QV_REALPARAMETER,       nullptr, 0.0001)                                                 \
    g(x, DEL_PU,                 QV_REALPARAMETER,       nullptr, 5.0)                                                    \
    g(x, DEL_VL,                 QV_REALPARAMETER,       nullptr, -0.005)                                                 \
    g(x, DEL_VU,                 QV_REALPARAMETER,       nullptr, -0.005)                                                 \
    g(x, DELTA_T,                QV_REALPARAMETER,       nullptr, 5.0)                                                    \
    g(x, DISTRIBUTION,           QV_ONOFF,               "Switch for Polymer MWD", "Off")                                 \
    g(x, DISTTYPE,               QV_DISTTYPES,           "Distribution plot style: MWD or CLD", "MWD")                    \
    g(x, DPMAX,                  QV_REALPARAMETER,       "Pressure drop upper limit (bar)", 5000.0)                       \
    g(x, DPMIN,                  QV_REALPARAMETER,       nullptr, 0.0)                                                    \
    g(x, DSEFLOW_SCALE,          QV_REALPARAMETER,       nullptr, 1e-9)                                                   \
    g(x, DSSFLOW_SCALE,          QV_REALPARAMETER,       nullptr, 1e-6)                                                   \
    g(x, DSSMOM_SCALE,           QV_REALPARAMETER,       nullptr, 0.001)                                                  \
    g(x, DSTMOM_SCALE,           QV_REALPARAMETER,       nullptr, 1000.0)                                                 \
    g(x, EPS,                    QV_REALPARAMETER,       nullptr, 1e-5)                                                   \
    g(x, F_MAX,                  QV_REALPARAMETER,       "Flow rate upper limit (kmol/hr)", 1000000.0)                    \
    g(x, F_MIN,                  QV_REALPARAMETER,       nullptr, 0.0)                                                    \
    g(x, FRAGFLOW_SCALE,         QV_REALPARAMETER,       nullptr, 1e-6)                                                   \
    g(x, G,                      QV_REALPARAMETER,       "Acceleration due to gravity (m/s2)", 9.80665)                   \
    g(x, GENANALATTS,            QV_STRINGSET,           nullptr,                                                         \
      QV_StrSetValue("ELEM1\"ELEM10\"ELEM11\"ELEM12\"ELEM13\"ELEM14\"ELEM15\"ELEM16\"ELEM17\"ELEM18\"ELEM19\"ELEM2\""     \
                     "ELEM20\"ELEM3\"ELEM4\"ELEM5\"ELEM6\"ELEM7\"ELEM8\"ELEM9\""))                                        \
    g(x, GENANALCOMPS,           QV_STRINGSET,           "Components with GENANAL attribute", QV_StrSetValue(nullptr))    \
    g(x, GJ_S_TO_KW,             QV_REALPARAMETER,       nullptr, 1000000.0)                                              \
    g(x, GJ_TO_BARM3,            QV_REALPARAMETER,       nullptr, 10000.0)                                                \
    g(x, GJ_TO_KJ,               QV_REALPARAMETER,       nullptr, 1000000.0)                                              \
    g(x, GLOBALFLASHBASIS,       QV_FLASHMODE,           "Global flash calculation method", "Equation")                   \
    g(x, GLOBALFLASHSMOOTHTOL,   QV_FLASHSMOOTHTOL,      "Global tolerance for SmoothEquation flash", 1e-6)               \
    g(x, GLOBALLIQHEAD,          QV_YESNO,               "Liquid outlet pressure includes hydrostatic head", "No")        \
    g(x, GLOBALLLSTABILITYCHECK, QV_ONOFF,               "Check for liquid-liquid stability - requires tearing = Update", \
      "On")                                                                                                               \
    g(x, GLOBALMAX_SITES,        QV_NOTYPE,              nullptr, 1.0, QV_SPEC_FREE)                                      \
    g(x, GLOBALPDEREVERSE,       QV_YESNO,               "Reverse PDE differencing on reverse flow?", "Yes")              \
    g(x, GLOBALPDRIVEN,          QV_LOGICALPARAMETER,    "Simulation is pressure driven", false)                          \
    g(x, GLOBALPOLMETHOD,        QV_POLKINETICSMETHOD,   "ZN/FR only: Equation or Procedure", "Procedure")                \
    g(x, GLOBALPROPDAMPING,      QV_ONOFF,               "Flag for damping local property coefficients", "Off")           \
    g(x, GLOBALPROPMODE,         QV_PROPERTYMODE,        "Global property mode", "Rigorous")                              \
    g(x, GLOBALRFLOW,            QV_LOGICALPARAMETER,    "Simulation supports reverse flow", false)                       \
    g(x, GLOBALRFLOWCOL,         QV_LOGICALPARAMETER,    "Columns support vapor reverse flow", false)                     \
    g(x, GLOBALSTREAMCLASS,      QV_COMPONENTS,          "Global Stream Class", "CONVEN")                                 \
    g(x, GLOBALTIMESCALER,       QV_TIMESCALERPARAMETER, "Seconds per model time unit", 3600.0)                           \
    g(x, GPC,                    QV_ONOFF,               "GPC distribution calculation mode", "On")                       \
    g(x, HR_TO_S,                QV_REALPARAMETER,       nullptr, 3600.0)                                                 \
    g(x, HTHFLOW_SCALE,          QV_REALPARAMETER,       nullptr, 0.001)                                                  \
    g(x, J_TO_GJ,                QV_REALPARAMETER,       nullptr, 1e-9)                                                   \
    g(x, KG_TO_N,                QV_REALPARAMETER,       nullptr, 9.80665)                                                \
    g(x, KMOLE_TO_MOLE,          QV_REALPARAMETER,       nullptr, 1000.0)                                                 \
    g(x, KTC,                    QV_REALPARAMETER,       "TrueComps tuning parameter for fictitious controller",          \
      100.0)                                                                                                              \
    g(x, KW_TO_GJ_HR,            QV_REALPARAMETER,       nullptr, 0.0036)                                                 \
    g(x, KW_TO_W,                QV_REALPARAMETER,       nullptr, 1000.0)                                                 \
    g(x, LARGE,                  QV_REALPARAMETER,       nullptr, 1e30)                                                   \
    g(x, LCB_SCALE,              QV_REALPARAMETER,       nullptr, 0.001)                                                  \
    g(x, LEFLOW_SCALE,           QV_REALPARAMETER,       nullptr, 1e-6)                                                   \
    g(x, LSFLOW_SCALE,           QV_REALPARAMETER,       nullptr, 1e-6)                                                   \
    g(x, LSMOM_SCALE,            QV_REALPARAMETER,       nullptr, 0.001)                                                  \
    g(x, LSTMOM_SCALE,           QV_REALPARAMETER,       nullptr, 1000.0)                                                 \
    g(x, M_TO_MM,                QV_REALPARAMETER,       nullptr, 1000.0)                                                 \
    g(x, MMH2O_TO_N_M2,          QV_REALPARAMETER,       nullptr, 9.80665)                                                \
    g(x, MWW,                    QV_REALPARAMETER,       nullptr, 18.01528)                                               \
    g(x, N_M2_TO_BAR,            QV_REALPARAMETER,       nullptr, 1e-5)                                                   \
    g(x, NINTERVALSCI,           QV_INTEGERPARAMETER,    "Number of intervals for CI substreams", 10)                     \
    g(x, NINTERVALSNC,           QV_INTEGERPARAMETER,    "Number of intervals for NC substreams", 10)                     \
    g(x, NPTSMWD,                QV_INTEGERPARAMETER,    "Number of points sampled in calculation of MWD", 100)           \
    g(x, ONE,                    QV_REALPARAMETER,       nullptr, 1.0)                                                    \
    g(x, P0FLOW_SCALE,           QV_REALPARAMETER,       nullptr, 1e-9)                                                   \
    g(x, P_MAX,                  QV_REALPARAMETER,       "Pressure upper limit (bar)", 500.0)                             \
    g(x, P_MIN,                  QV_REALPARAMETER,       "Pressure lower limit (bar)", 1e-5)                              \
    g(x, P_STD,                  QV_REALPARAMETER,       nullptr, 1.01325)                                                \
    g(x, PI,                     QV_REALPARAMETER,       nullptr, 3.141593)                                               \
    g(x, POLYMERSTREAMATTS,      QV_YESNO,               nullptr, "No")                                                   \
    g(x, PROPFILTER,             QV_REALPARAMETER,       "Time constant (hours) to be used in property filters",          \
      0.0001)                                                                                                             \
    g(x, PROXANALATTS,           QV_STRINGSET,           nullptr, QV_StrSetValue("ASH\"FC\"MOISTURE\"VM\""))              \
    g(x, PROXANALCOMPS,          QV_STRINGSET,           "Components with PROXANAL attribute",                            \
      QV_StrSetValue(nullptr))                                                                                            \
    g(x, PT0FLOW_SCALE,          QV_REALPARAMETER,       nullptr, 1e-9)                                                   \
    g(x, R,                      QV_REALPARAMETER,       "Ideal gas constant (kJ/kmol/k)", 8.31433)                       \
    g(x, SATFLOW_SCALE,          QV_REALPARAMETER,       nullptr, 0.001)                                                  \
    g(x, SCB_SCALE,              QV_REALPARAMETER,       nullptr, 0.001)                                                  \
    g(x, SEGATTSET,              QV_STRINGSET,           nullptr,                                                         \
      QV_StrSetValue("CIS-FLOW\"LEFLOW\"LSFLOW\"SFLOW\"TDBFLOW\"TRANSFLO\"XFLOW\""))                                      \
    g(x, SFLOW_SCALE,            QV_REALPARAMETER,       nullptr, 0.001)                                                  \
    g(x, SITEATTSET,             QV_STRINGSET,           nullptr,                                                         \
      QV_StrSetValue("ASSMOM\"ASTMOM\"DSSMOM\"DSTMOM\"LSSMOM\"LSTMOM\"SATFLOW\"SLCB\"SSCB\"SSMOM\"STMOM\"SZMOM\""))       \
    g(x, SITESEGATTSET,          QV_STRINGSET,           nullptr,                                                         \
      QV_StrSetValue("ASEFLOW\"ASSFLOW\"DSEFLOW\"DSSFLOW\"LSEFLOW\"LSSFLOW\"SSFLOW\""))                                   \
    g(x, SMOM_SCALE,             QV_REALPARAMETER,       nullptr, 1.0)                                                    \
    g(x, STRAVAIL,               QV_STRINGSET,           nullptr, QV_StrSetValue("Liquid\"Solid\"Vapor\""))               \
    g(x, STREAMCLASSSET,         QV_STRINGSET,           nullptr,                                                         \
      QV_StrSetValue("CONVEN\"MCINCPSD\"MIXCINC\"MIXCIPSD\"MIXCISLD\"MIXNC\"MIXNCPSD\""))                                 \
    g(x, SULFANALATTS,           QV_STRINGSET,           nullptr, QV_StrSetValue("ORGANIC\"PYRITIC\"SULFATE\""))          \
    g(x, SULFANALCOMPS,          QV_STRINGSET,           "Components with SULFANAL attribute",                            \
      QV_StrSetValue(nullptr))                                                                                            \
    g(x, T_MAX,                  QV_REALPARAMETER,       "Temperature upper limit (C)", 9726.85)                          \
    g(x, T_MIN,                  QV_REALPARAMETER,       "Temperature lower limit (C)", -253.15)                          \
    g(x, T_STD,                  QV_REALPARAMETER,       nullptr, 15.55561)                                               \
    g(x, TAMB,                   QV_TEMPERATURE,         "Ambient Temperature", 10.0, QV_SPEC_FIXED)                      \
    g(x, TDBFLOW_SCALE,          QV_REALPARAMETER,       nullptr, 0.001)                                                  \
    g(x, TMOM_SCALE,             QV_REALPARAMETER,       nullptr, 1000.0)                                                 \
    g(x, TOL_MCP,                QV_REALPARAMETER,       "TrueComps tolerance to prevent singularity when Mcp = 0",       \
      1e-10)                                                                                                              \
    g(x, TRANSFLO_SCALE,         QV_REALPARAMETER,       nullptr, 0.001)                                                  \
    g(x, UCF1,                   QV_REALPARAMETER,       nullptr, 3600.0)                                                 \
    g(x, UCF2,                   QV_REALPARAMETER,       nullptr, 1000.0)                                                 \
    g(x, UCF3,                   QV_REALPARAMETER,       nullptr, 100000.0)                                               \
    g(x, UCF4,                   QV_REALPARAMETER,       nullptr, 10000.0)                                                \
    g(x, UCF5,                   QV_REALPARAMETER,       nullptr, 1e-9)                                                   \
    g(x, UCF6,                   QV_REALPARAMETER,       nullptr, 0.0036)                                                 \
    g(x, UCF7,                   QV_REALPARAMETER,       nullptr, 9.80665)                                                \
    g(x, UCF8,                   QV_REALPARAMETER,       nullptr, 1e-5)                                                   \
    g(x, UCF9,                   QV_REALPARAMETER,       nullptr, 9.80665)                                                \
    g(x, UCF12,                  QV_REALPARAMETER,       nullptr, 273.15)                                                 \
    g(x, UCF13,                  QV_REALPARAMETER,       nullptr, 0.0001)                                                 \
    g(x, UCF15,                  QV_REALPARAMETER,       nullptr, 1000.0)                                                 \
    g(x, UCF16,                  QV_REALPARAMETER,       nullptr, 1000000.0)                                              \
    g(x, UCF18,                  QV_REALPARAMETER,       nullptr, 1000000.0)                                              \
    g(x, UEC1,                   QV_REALPARAMETER,       nullptr, 9.80665)                                                \
    g(x, UEC3,                   QV_REALPARAMETER,       nullptr, 0.50031)                                                \
    g(x, UEC4,                   QV_REALPARAMETER,       nullptr, 8.31433)                                                \
    g(x, UEC5,                   QV_REALPARAMETER,       nullptr, 0.555)                                                  \
    g(x, UEC6,                   QV_REALPARAMETER,       nullptr, 1.2747e-8)                                              \
    g(x, UEC7,                   QV_REALPARAMETER,       nullptr, 0.2104)                                                 \
    g(x, ULTANALATTS,            QV_STRINGSET,           nullptr,                                                         \
      QV_StrSetValue("ASH\"CARBON\"CHLORINE\"HYDROGEN\"NITROGEN\"OXYGEN\"SULFUR\""))                                      \
    g(x, ULTANALCOMPS,           QV_STRINGSET,           "Components with ULTANAL attribute", QV_StrSetValue(nullptr))    \
    g(x, UPDATEVERSION,          QV_REALPARAMETER,       nullptr, 13.2)                                                   \
    g(x, UPPER,                  QV_INTEGERPARAMETER,    "Upper limit on distribution", 100000)                           \
    g(x, V_HEEL,                 QV_REALPARAMETER,       nullptr, -0.001)                                                 \
    g(x, VCONST,                 QV_REALPARAMETER,       nullptr, 27.3)                                                   \
    g(x, VCONST2,                QV_REALPARAMETER,       nullptr, 0.00214)                                                \
    g(x, VCONST5,                QV_REALPARAMETER,       nullptr, 0.00241)                                                \
    g(x, WATERID,                QV_STRINGPARAMETER,     "Water component ID", "Water")                                   \
    g(x, XFLOW_SCALE,            QV_REALPARAMETER,       nullptr, 0.001)                                                  \
    g(x, ZERO,                   QV_REALPARAMETER,       nullptr, 0.0)                                                    \
    g(x, ZMOM_SCALE,             QV_REALPARAMETER,       nullptr, 0.001)

// clang-format on

namespace kv {

// The default of one global: its value, and the specification where the row
// gives one (statement stmt + 1).
template <class T, class V>
void assignDefault(Assignments& a, int stmt, T& global, const V& value) {
    // Rows without a SPEC column reach this overload, and their whole default is the single
    // statement stmt. The overload is chosen only by how many arguments the row's DEFAULT[, SPEC]
    // tail carries, because KV_GLOBAL_ROW forwards that tail unchanged. A value such as
    // QV_StrSetValue(...) counts as one argument, since any commas inside its parentheses do not
    // split it.
    a.set(stmt, global, value);
}
// Rows with a SPEC column reach this overload and take two consecutive statements.
// KV_GLOBAL_STATEMENT_COUNT gives such a row 2, so the next global in a list starts at stmt + 2.
// In the table only GLOBALMAX_SITES and TAMB carry a SPEC. Example: for the list g(x, T_MAX) g(x,
// TAMB) g(x, T_MIN), T_MAX is statement 1, TAMB's 10.0 is statement 2, its QV_SPEC_FIXED is
// statement 3, and T_MIN is statement 4.
template <class T, class V>
void assignDefault(Assignments& a, int stmt, T& global, const V& value, QV_SpecType spec) {
    // The value goes to the statement given, just as in the one-statement overload. Adding or
    // dropping a row's SPEC therefore leaves that row's value statement where it was, and only the
    // globals after it in the list shift by one.
    a.set(stmt, global, value);
    // This call is compiled when a row struct's assign picks this overload. A SPEC on a row whose
    // TYPE has no SPEC() member is therefore a compile error in that row's struct in kv::globals,
    // not a run-time failure. The spec argument must convert to QV_SpecType.
    a.set(stmt + 1, global.SPEC(), spec);
}

// One type per row of the table: kv::globals::NAME gives the type, the
// description and the default statements of the global NAME.
namespace globals {
// Counts a row's default statements by shifting. The tail is followed by 2, 1 and an empty
// argument, and the third position is read. With (1e-5) the call becomes (1e-5, 2, 1, ) and N is
// 1. With (10.0, QV_SPEC_FIXED) it becomes (10.0, QV_SPEC_FIXED, 2, 1, ) and N is 2. The trailing
// empty argument keeps the helper's variadic part supplied in both cases.
#define KV_GLOBAL_STATEMENT_COUNT(...) KV_GLOBAL_STATEMENT_COUNT_(__VA_ARGS__, 2, 1, )
// VALUE and SPEC only hold places. With a tail of three or more arguments, N would be the tail's
// third argument rather than a count, and assign would find no assignDefault overload taking that
// many values.
#define KV_GLOBAL_STATEMENT_COUNT_(VALUE, SPEC, N, ...) N
// Turns one table row into a struct named after the global. X is the list's pass-through parameter
// and is ignored. TYPE and DESC become Type and kDescription, which KV_GLOBAL_MEMBER reads when
// declaring a model's link. Example: the T_MAX row yields kv::globals::T_MAX with Type
// QV_REALPARAMETER, kStatements 1, and an assign that sets statement stmt to 9726.85. Every model
// linking to T_MAX gets its default from this one definition.
#define KV_GLOBAL_ROW(X, NAME, TYPE, DESC, ...)                                    \
    struct NAME {                                                                  \
        using Type = TYPE;                                                         \
        static constexpr const char* kDescription = DESC;                          \
        static constexpr int kStatements = KV_GLOBAL_STATEMENT_COUNT(__VA_ARGS__); \
        static void assign(Assignments& a, int stmt, Type& global) {               \
            assignDefault(a, stmt, global, __VA_ARGS__);                           \
        }                                                                          \
    };
// Expands the whole table with an empty pass-through argument, so every row becomes one struct in
// kv::globals, in each file including this header, whether or not any model links to that global.
// A model's list therefore needs only the global's name. A name missing from the table leaves
// kv::globals::NAME undeclared, and the model fails to compile at its member row, its default or
// its count.
KV_FLOWSHEET_GLOBALS(KV_GLOBAL_ROW, )
#undef KV_GLOBAL_ROW
}  // namespace globals

// The statements of one class level's defaults, numbered from 1 in the
// order they are given.
class GlobalDefaults {
public:
    // Wraps the Assignments that AssignGlobals received. The object lives for one AssignGlobals
    // call only, so each call numbers its statements from 1 again.
    explicit GlobalDefaults(Assignments& a) : m_a(a) {}
    // G is the kv::globals struct and must be given explicitly, since it cannot be deduced from
    // the argument. The parameter's type comes from G::Type, so a link whose T differs from the
    // row's TYPE does not compile.
    template <class G>
    void assign(QV_Global<typename G::Type>& link) {
        // Writes the default into the flowsheet object the link reaches, not into the link itself.
        // The link must already have its object, because the pointer from GlobalLink() is
        // dereferenced without a check. The row's statements start at m_next, the first number not
        // yet used in this call.
        G::assign(m_a, m_next, *link.GlobalLink());
        // Advancing by the row's count keeps the numbers dense and in list order. With T_MAX,
        // TAMB, T_MIN, m_next goes 1, 2, 4, 5, so the last number used is 4. That matches
        // kGlobalStatements, since both sum the same kStatements over the same list.
        m_next += G::kStatements;
    }

private:
    // A reference, so the Assignments must outlive this object; AssignGlobals keeps both within
    // one call.
    Assignments& m_a;
    // The number the next global's first statement receives. Starting at 1 means that, after the
    // last global, it stands at kGlobalStatements + 1.
    int m_next = 1;
};

}  // namespace kv

// The member row of the link to a global, for a model's member list.
#define KV_GLOBAL_MEMBER(M, NAME, ...) \
    M(QV_Global<kv::globals::NAME::Type>, NAME, kv::globals::NAME::kDescription, 0, ())
// Maps each row of LIST to one member row of M. The type is QV_Global of the row's Type, the
// member takes the global's name, and the description comes from the table, with members in list
// order, the same order AssignGlobals uses. The trailing ... of KV_GLOBAL_MEMBER and the other
// per-row macros absorbs any columns after the name. So the full KV_FLOWSHEET_GLOBALS table works
// as a list as well as a model's two-column one.
#define KV_GLOBAL_MEMBERS(LIST, M) LIST(KV_GLOBAL_MEMBER, M)

// Runs once per row inside AssignGlobals. S is the local GlobalDefaults, passed in as the list's
// pass-through argument. NAME names both the kv::globals struct and the class's own link member.
// The member is found because the macro expands in the class body, so every row of the list needs
// its member row from KV_GLOBAL_MEMBERS.
#define KV_GLOBAL_DEFAULT(S, NAME, ...) S.assign<kv::globals::NAME>(NAME);
// Contributes each row's count with a leading plus, so the list expands to a sum after the literal
// 0. For g(x, T_MAX) g(x, TAMB) the total is 0 +1 +2, which is 3, and an empty list gives 0. The
// fully qualified ::kv name keeps this valid in a class declared in any namespace.
#define KV_GLOBAL_STATEMENTS(X, NAME, ...) +::kv::globals::NAME::kStatements
// Same shape, but one per row whatever its SPEC, so the static_assert compares the class's link
// count with the list's row count. For g(x, T_MAX) g(x, TAMB) this gives 0 +1 +1, which is 2, even
// though those rows use three statements.
#define KV_GLOBAL_ONE(X, NAME, ...) +1
// Must come in the class body after kGlobalLinks is declared, because a static_assert in a class
// sees only members declared before it. It leaves the access at public for whatever follows the
// macro. kGlobalStatements is constexpr, so the class can number its own blocks from it at compile
// time. For the KV_FLOWSHEET_GLOBALS table itself, it is one per row plus one each for
// GLOBALMAX_SITES and TAMB.
#define KV_GLOBALS(LIST)                                                                                    \
public:                                                                                                     \
    static_assert(kGlobalLinks == 0 LIST(KV_GLOBAL_ONE, ), "every global link is in the list of globals");  \
    static constexpr int kGlobalStatements = 0 LIST(KV_GLOBAL_STATEMENTS, );                                  \
    void AssignGlobals(::kv::Assignments& a) {                                                              \
        ::kv::GlobalDefaults defaults(a);                                                                   \
        LIST(KV_GLOBAL_DEFAULT, defaults)                                                                   \
    }
