// The type library: the variable and parameter types checked cell by cell
// against their tables, the arrays of every index pattern, the global links
// and the external link, and what the platform does with a refused value.
#include "fixture.h"
#include "found.h"

#include "types/links.h"

#include <array>
#include <cstring>
#include <functional>
#include <set>
#include <stdexcept>
#include <typeindex>
#include <utility>

using namespace kvtest;

namespace {

// ---------------------------------------------------------------------------
// Variable types. The table below is written as the type table reads: a
// number or a quoted text; "(i)" after an answer the type takes from its
// parent (the parent's very object); "platform" where no generated class
// answers and the real-variable class's answer stands.
struct VarRow {
    // Row key: it must match a key of VariableAnswers(), so each row needs a generated class
    // listed in KV_VARIABLE_TYPES under this exact spelling.
    const char* type;
    // Compared with the name VarTypeName gives for T::Parent. A parent that is not in that list
    // resolves to "?" and fails the comparison.
    const char* parent;
    // ParseCell reads each cell. The first three are read as reals with stod, quantity and unit as
    // plain strings, and column and row as integers with stoi.
    const char* cells[7];  // value, lower, upper, quantity, unit, column, row
};

// TheTableItselfHasTheStatedShape counts these rows and their cells, and
// EveryTypeAnswersWhatItsRowSays expects exactly one class per row plus the base. Adding or
// changing a row therefore means updating those counts and the generated class list together.
const VarRow kVarRows[] = {
    {"QV_AREA", "QV_REALVARIABLE", "1", "0", "1000000", "\"Area\"", "\"m2\"", "1", "1"},
    {"QV_COMPONENTATTRIBUTE", "QV_REALVARIABLE", "1e35", "platform", "platform", "platform", "platform", "platform", "platform"},
    {"QV_CONDUCTIVITY", "QV_REALVARIABLE", "1", "0.001", "500", "\"ThermalConductivity\"", "\"W/m/K\"", "1", "23"},
    {"QV_CONSTANT", "QV_REALVARIABLE", "1", "0", "1e12", "platform", "platform", "platform", "platform"},
    {"QV_CP_MASS", "QV_REALVARIABLE", "1", "0.1", "10", "\"MassHeatCapacity\"", "\"kJ/kg/K\"", "6", "49"},
    {"QV_DENS_MASS", "QV_REALVARIABLE", "1000", "1e-30", "5e7", "\"MassDensity\"", "\"kg/m3\"", "1", "3"},
    {"QV_DENS_MASS_LIQ", "QV_DENS_MASS", "1000 (i)", "1e-30 (i)", "5e7 (i)", "\"MassDensity\" (i)", "\"kg/m3\" (i)", "1 (i)", "3 (i)"},
    {"QV_DENS_MASS_SOL", "QV_DENS_MASS", "2000", "250", "5e7 (i)", "\"MassDensity\" (i)", "\"kg/m3\" (i)", "1 (i)", "3 (i)"},
    {"QV_DENS_MOL", "QV_REALVARIABLE", "20", "1e-30", "5000", "\"MolarDensity\"", "\"kmol/m3\"", "1", "37"},
    {"QV_DENS_MOL_LIQ", "QV_DENS_MOL", "20 (i)", "0.001", "5000 (i)", "\"MolarDensity\" (i)", "\"kmol/m3\" (i)", "1 (i)", "37 (i)"},
    {"QV_DENS_MOL_SOL", "QV_DENS_MOL", "20 (i)", "0.1", "5000 (i)", "\"MolarDensity\" (i)", "\"kmol/m3\" (i)", "1 (i)", "37 (i)"},
    {"QV_DENS_MOL_VAP", "QV_DENS_MOL", "0.01", "1e-30 (i)", "250", "\"MolarDensity\" (i)", "\"kmol/m3\" (i)", "1 (i)", "37 (i)"},
    {"QV_ENTHFLOW", "QV_REALVARIABLE", "1", "-100000", "100000", "\"HeatFlow\"", "\"GJ/hr\"", "5", "13"},
    {"QV_ENTH_MASS", "QV_REALVARIABLE", "0.5", "-1000", "1000", "\"MassEnthalpy\"", "\"MJ/kg\"", "10", "40"},
    {"QV_ENTH_MOL", "QV_REALVARIABLE", "0.05", "-1000", "1000", "\"MolarEnthalpy\"", "\"GJ/kmol\"", "11", "39"},
    {"QV_ENTH_MOL_LIQ", "QV_ENTH_MOL", "0.025", "-1000", "1000", "\"MolarEnthalpy\" (i)", "\"GJ/kmol\" (i)", "11 (i)", "39 (i)"},
    {"QV_ENTH_MOL_SOL", "QV_ENTH_MOL", "0.025", "-10", "10", "\"MolarEnthalpy\" (i)", "\"GJ/kmol\" (i)", "11 (i)", "39 (i)"},
    {"QV_ENTH_MOL_VAP", "QV_ENTH_MOL", "0.06", "-1000", "1000", "\"MolarEnthalpy\" (i)", "\"GJ/kmol\" (i)", "11 (i)", "39 (i)"},
    {"QV_ENTR_MOL", "QV_REALVARIABLE", "0", "-10000", "10000", "\"MolarEntropy\"", "\"kJ/kmol/K\"", "7", "15"},
    {"QV_ENTR_MOL_LIQ", "QV_ENTR_MOL", "0 (i)", "-10000 (i)", "10000 (i)", "\"MolarEntropy\" (i)", "\"kJ/kmol/K\" (i)", "7 (i)", "15 (i)"},
    {"QV_ENTR_MOL_SOL", "QV_ENTR_MOL", "0 (i)", "-10000 (i)", "10000 (i)", "\"MolarEntropy\" (i)", "\"kJ/kmol/K\" (i)", "7 (i)", "15 (i)"},
    {"QV_ENTR_MOL_VAP", "QV_ENTR_MOL", "0 (i)", "-10000 (i)", "10000 (i)", "\"MolarEntropy\" (i)", "\"kJ/kmol/K\" (i)", "7 (i)", "15 (i)"},
    {"QV_FLOW_MASS", "QV_REALVARIABLE", "1000", "0", "1e10", "\"MassFlow\"", "\"kg/hr\"", "3", "10"},
    {"QV_FLOW_MASS_REV", "QV_FLOW_MASS", "1000", "-1e10", "1e10", "\"MassFlow\" (i)", "\"kg/hr\" (i)", "3 (i)", "10 (i)"},
    {"QV_FLOW_MOL", "QV_REALVARIABLE", "10", "0", "1e10", "\"MoleFlow\"", "\"kmol/hr\"", "3", "11"},
    {"QV_FLOW_MOL_REV", "QV_FLOW_MOL", "10", "-1e10", "1e10", "\"MoleFlow\" (i)", "\"kmol/hr\" (i)", "3 (i)", "11 (i)"},
    {"QV_FLOW_MOL_LIQ_REV", "QV_FLOW_MOL_REV", "10", "-1e10", "1e10", "\"MoleFlow\" (i)", "\"kmol/hr\" (i)", "3 (i)", "11 (i)"},
    {"QV_FLOW_MOL_VAP_REV", "QV_FLOW_MOL_REV", "10", "-1e10", "1e10", "\"MoleFlow\" (i)", "\"kmol/hr\" (i)", "3 (i)", "11 (i)"},
    {"QV_FRACTION", "QV_REALVARIABLE", "0.5", "0", "1", "platform", "platform", "platform", "platform"},
    {"QV_LIQFRACTION", "QV_FRACTION", "0.5 (i)", "0 (i)", "1 (i)", "\"MoleFraction\"", "\"kmol/kmol\"", "1", "85"},
    {"QV_MASSFRACTION", "QV_FRACTION", "0.5 (i)", "0 (i)", "1 (i)", "\"MassFraction\"", "\"kg/kg\"", "1", "85"},
    {"QV_MOLEFRACTION", "QV_FRACTION", "0.5 (i)", "0 (i)", "1 (i)", "\"MoleFraction\"", "\"kmol/kmol\"", "1", "85"},
    {"QV_MOLEFRACTION_WIDE", "QV_MOLEFRACTION", "0.5 (i)", "0 (i)", "1e30", "\"MoleFraction\" (i)", "\"kmol/kmol\" (i)", "1 (i)", "85 (i)"},
    {"QV_VAPFRACTION", "QV_FRACTION", "0.5 (i)", "0 (i)", "1 (i)", "\"MoleFraction\"", "\"kmol/kmol\"", "1", "85"},
    {"QV_VAPFRACTION_WIDE", "QV_FRACTION", "0.5", "-1", "1001", "\"MoleFraction\"", "\"kmol/kmol\"", "1", "85"},
    {"QV_HEAT_TRANS_COEFF", "QV_REALVARIABLE", "1", "0", "1000", "\"HeatTransferCoeff\"", "\"kW/m2/K\"", "7", "16"},
    {"QV_HOLDUP_HEAT", "QV_REALVARIABLE", "1", "-1e10", "1e10", "\"Energy\"", "\"GJ\"", "7", "5"},
    {"QV_HOLDUP_MASS", "QV_REALVARIABLE", "2.5", "0", "1e10", "\"Mass\"", "\"kg\"", "1", "18"},
    {"QV_HOLDUP_MOL", "QV_REALVARIABLE", "2.5", "0", "1e10", "\"Moles\"", "\"kmol\"", "1", "51"},
    {"QV_K_VALUE", "QV_REALVARIABLE", "1", "1e-14", "1e30", "platform", "platform", "platform", "platform"},
    {"QV_LENGTH", "QV_REALVARIABLE", "1", "0", "5000000", "\"Length\"", "\"m\"", "1", "17"},
    {"QV_MASS", "QV_REALVARIABLE", "10", "0", "1e10", "\"Mass\"", "\"kg\"", "1", "18"},
    {"QV_MOLWEIGHT", "QV_REALVARIABLE", "75", "1e-5", "1e10", "\"MolarWeight\"", "\"kg/kmol\"", "0", "0"},
    {"QV_NOTYPE", "QV_REALVARIABLE", "1", "-1e30", "1e30", "platform", "platform", "platform", "platform"},
    {"QV_PHASEFACTOR", "QV_REALVARIABLE", "0", "0", "1", "platform", "platform", "platform", "platform"},
    {"QV_POLATTRIBUTES", "QV_REALVARIABLE", "1", "0", "1e15", "platform", "platform", "platform", "platform"},
    {"QV_POSITIVE", "QV_REALVARIABLE", "1", "1e-9", "1e9", "platform", "platform", "platform", "platform"},
    {"QV_POS_LARGE", "QV_POSITIVE", "1 (i)", "0", "1e30", "platform", "platform", "platform", "platform"},
    {"QV_POS_SMALL", "QV_POSITIVE", "1 (i)", "0", "500", "platform", "platform", "platform", "platform"},
    {"QV_PRESSURE", "QV_REALVARIABLE", "1", "1e-30", "5000000", "\"Pressure\"", "\"bar\"", "5", "20"},
    {"QV_PRESS_DIFF", "QV_REALVARIABLE", "0.01", "-5000000", "5000000", "\"PressureDifference\"", "\"bar\"", "5", "75"},
    {"QV_PRESS_DROP_COEFF2", "QV_REALVARIABLE", "1", "0", "1e30", "\"PressureDropCoeff2\"", "\"bar hr2/kg/m3\"", "0", "0"},
    {"QV_SEG_MASS", "QV_REALVARIABLE", "10", "0", "1e8", "platform", "platform", "platform", "platform"},
    {"QV_SMOM_MASS", "QV_REALVARIABLE", "10", "0", "1e8", "platform", "platform", "platform", "platform"},
    {"QV_TEMPERATURE", "QV_REALVARIABLE", "25", "-246", "5000", "\"Temperature\"", "\"C\"", "4", "22"},
    {"QV_TEMP_DIFF", "QV_REALVARIABLE", "10", "-10000", "10000", "\"TemperatureDifference\"", "\"C\"", "4", "31"},
    {"QV_VOLUME", "QV_REALVARIABLE", "10", "0", "1e10", "\"Volume\"", "\"m3\"", "1", "27"},
    {"QV_VOLUME_HX_KORVEL", "QV_VOLUME", "1", "0.0001", "1e10 (i)", "\"Volume\" (i)", "\"m3\" (i)", "1 (i)", "27 (i)"},
    {"QV_VOLUME_HX_KORVELDYNVOL", "QV_VOLUME", "1", "1e-6", "1e10 (i)", "\"Volume\" (i)", "\"m3\" (i)", "1 (i)", "27 (i)"},
    {"QV_VOL_MASS", "QV_REALVARIABLE", "0.1", "2e-8", "1e30", "\"MassSpecificVolume\"", "\"m3/kg\"", "1", "115"},
    {"QV_VOL_MOL", "QV_REALVARIABLE", "0.05", "0.0002", "1e30", "\"MolarVolume\"", "\"m3/kmol\"", "1", "43"},
    {"QV_ZMOM_MASS", "QV_REALVARIABLE", "0.01", "0", "100000", "platform", "platform", "platform", "platform"},
};

// Indexes into VarRow::cells. The first five also index VarAnswers::op, because Ops returns the
// defaults in the same order.
enum { kValue, kLower, kUpper, kQuantity, kUnit, kColumn, kRow };

// One parsed cell. platform and inherited never both hold, because ParseCell returns before
// looking for the inheritance mark once it has seen "platform".
struct Cell {
    // Set for a "platform" cell; text then stays empty.
    bool platform = false;
    // Set when the cell ends in " (i)". The answer must then be the parent's very object.
    bool inherited = false;
    // The cell's value with the mark and surrounding quotes removed, ready for stod, stoi or a
    // string comparison.
    std::string text;
};

// Takes the string by value because it trims it in place. For example, "\"MassDensity\" (i)" gives
// inherited=true and text MassDensity. "1000" gives neither flag and text "1000". "platform" gives
// platform=true and empty text.
Cell ParseCell(std::string s) {
    Cell c;
    if (s == "platform") {
        c.platform = true;
        return c;
    }
    const std::string mark = " (i)";
    // The length must be strictly greater than the mark's, so a cell that is nothing but " (i)" is
    // left as text. The compare checks only the last four characters.
    if (s.size() > mark.size() && s.compare(s.size() - mark.size(), mark.size(), mark) == 0) {
        c.inherited = true;
        s.resize(s.size() - mark.size());
    }
    // Quotes come off only when both ends have one. Numeric cells carry no quotes, so their text
    // passes straight to stod or stoi.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    c.text = s;
    return c;
}

// What a variable type answers, and what a new variable of it starts with.
struct VarAnswers {
    // Left empty for QV_REALVARIABLE, whose specialisation has no Parent to name.
    std::string parent;
    // Compared by pointer identity as well as by content, so inherited answers can be told apart
    // from own answers that hold equal numbers.
    std::array<const QV_Value*, 5> op{};  // value, lower, upper, quantity, unit
    int column = 0, row = 0;
    bool sameObjectsEverywhere = true;  // a second object, a second call
    // How many times the platform ran system initialisation on a declared object and on an
    // undeclared one.
    int initsDeclared = 0, initsUndeclared = 0;
    // The real value and the lower and upper bounds that a freshly declared variable starts with.
    double start = 0, startLower = 0, startUpper = 0;
    std::string unit;
};

// Collects the five default answers in cell order. Comparing two of these arrays with == compares
// the five pointers one by one.
std::array<const QV_Value*, 5> Ops(const QV_REALVARIABLE& v) {
    return {v.QV_DefaultVALUE(), v.QV_DefaultLOWER(), v.QV_DefaultUPPER(), v.QV_DefaultPHYSICALQUANTITY(),
            v.QV_DefaultBASEUOMNAME()};
}

// Turns each entry of KV_VARIABLE_TYPES into a {typeid, "QV_NAME"} pair. Its trailing comma lets
// the entries follow the base entry inside one braced list.
#define KV_T_TYPE_NAME(NAME, ...) {typeid(QV_##NAME), "QV_" #NAME},
std::string VarTypeName(const std::type_info& t) {
    // Built once, on first use. The key is the runtime type, so only the exact classes listed are
    // found.
    static const std::map<std::type_index, std::string> names = {{typeid(QV_REALVARIABLE), "QV_REALVARIABLE"},
                                                                 KV_VARIABLE_TYPES(KV_T_TYPE_NAME)};
    auto it = names.find(t);
    // An unknown type gives "?" rather than throwing, so a wrong parent shows up as a failed
    // comparison with its name in the message.
    return it == names.end() ? std::string("?") : it->second;
}

template <class T>
VarAnswers AskVariable() {
    VarAnswers a;
    T v(true), w(true), undeclared(false);
    a.parent = VarTypeName(typeid(typename T::Parent));
    a.op = Ops(v);
    a.column = v.QV_PQCol();
    a.row = v.QV_PQRow();
    // The first comparison checks a second object; the second checks a second call on the same
    // object. Both must yield the same five pointers.
    a.sameObjectsEverywhere = Ops(w) == a.op && Ops(v) == a.op;
    a.initsDeclared = v.SystemInitCount();
    // An object built with false is expected to skip system initialisation altogether.
    a.initsUndeclared = undeclared.SystemInitCount();
    // Read after construction, so these are the values the platform's one initialisation wrote
    // from the type's answers.
    a.start = v.CurrentValue().Real();
    a.startLower = v.LowerAttribute().Slot().Value().Real();
    a.startUpper = v.UpperAttribute().Slot().Value().Real();
    a.unit = v.Unit();
    return a;
}

template <>
VarAnswers AskVariable<QV_REALVARIABLE>() {
    VarAnswers a;
    QV_REALVARIABLE v(true);
    a.op = Ops(v);
    a.column = v.QV_PQCol();
    a.row = v.QV_PQRow();
    a.startLower = v.LowerAttribute().Slot().Value().Real();
    a.startUpper = v.UpperAttribute().Slot().Value().Real();
    return a;
}

// Each expansion calls AskVariable<QV_NAME>() when the map is built, so every type's objects are
// constructed once, on the first call to VariableAnswers.
#define KV_T_ASK_VARIABLE(NAME, ...) {"QV_" #NAME, AskVariable<QV_##NAME>()},
const std::map<std::string, VarAnswers>& VariableAnswers() {
    // A std::map initializer list keeps the first of any duplicate keys. A name listed twice would
    // therefore shrink the map and fail the size assertion in the row test.
    static const std::map<std::string, VarAnswers> m = {{"QV_REALVARIABLE", AskVariable<QV_REALVARIABLE>()},
                                                        KV_VARIABLE_TYPES(KV_T_ASK_VARIABLE)};
    return m;
}

TEST(VariableTypes, TheTableItselfHasTheStatedShape) {
    // Counts the text states about the table: a check of the transcription.
    int direct = 0, own[5] = {}, platform[5] = {};
    for (const VarRow& r : kVarRows) {
        direct += std::strcmp(r.parent, "QV_REALVARIABLE") == 0;
        for (int k = 0; k < 5; ++k) {
            Cell c = ParseCell(r.cells[k]);
            own[k] += !c.platform && !c.inherited;
            platform[k] += c.platform;
        }
    }
    // The expected totals are those the table's text states. A miscopied mark or a dropped row
    // changes one of them.
    EXPECT_EQ(std::size(kVarRows), 62u);
    EXPECT_EQ(direct, 37);
    EXPECT_EQ(own[kValue], 49);
    EXPECT_EQ(own[kLower], 51);
    EXPECT_EQ(own[kUpper], 48);
    EXPECT_EQ(own[kQuantity], 31);
    EXPECT_EQ(own[kUnit], 31);
    // Only QV_COMPONENTATTRIBUTE marks its lower bound as "platform".
    EXPECT_EQ(platform[kLower], 1);
    EXPECT_EQ(platform[kQuantity], 13);
}

TEST(VariableTypes, EveryTypeAnswersWhatItsRowSays) {
    const auto& all = VariableAnswers();
    // The base entry supplies every answer that a "platform" cell points to.
    const VarAnswers& platform = all.at("QV_REALVARIABLE");
    // The base entry accounts for the extra one.
    ASSERT_EQ(all.size(), std::size(kVarRows) + 1) << "one class per row, no more";
    for (const VarRow& r : kVarRows) {
        SCOPED_TRACE(r.type);
        auto it = all.find(r.type);
        ASSERT_NE(it, all.end()) << "no class for this row";
        const VarAnswers& a = it->second;
        ASSERT_EQ(a.parent, r.parent);
        // at() succeeds because the parent was just checked to equal a name the map holds, either
        // the base or another row's type.
        const VarAnswers& parent = all.at(r.parent);
        for (int k = 0; k < 5; ++k) {
            SCOPED_TRACE(k);
            const Cell c = ParseCell(r.cells[k]);
            // A "platform" cell requires the very pointer the base class returns, null or not.
            if (c.platform) {
                EXPECT_EQ(a.op[k], platform.op[k]);
                continue;
            }
            // Own and inherited answers both have to exist before their content can be read.
            ASSERT_NE(a.op[k], nullptr);
            // Value, lower and upper are reals compared exactly with the parsed number; for
            // example, QV_TEMPERATURE's lower -246. Quantity and unit are strings compared by
            // content.
            if (k < kQuantity) {
                EXPECT_EQ(a.op[k]->Kind(), QV_ValueKind::Real);
                EXPECT_EQ(a.op[k]->Real(), std::stod(c.text));
            } else {
                EXPECT_EQ(a.op[k]->Kind(), QV_ValueKind::String);
                EXPECT_STREQ(a.op[k]->String(), c.text.c_str());
            }
            // An inherited answer is the parent's very object; an own answer
            // is an object of its own even where the number is the parent's.
            if (c.inherited)
                EXPECT_EQ(a.op[k], parent.op[k]);
            else
                EXPECT_NE(a.op[k], parent.op[k]);
        }
        // Column and row are plain integers, not objects, so only their numbers are checked. A
        // "platform" cell takes the base class's number.
        for (int k : {kColumn, kRow}) {
            const Cell c = ParseCell(r.cells[k]);
            const int got = k == kColumn ? a.column : a.row;
            const int platformAnswer = k == kColumn ? platform.column : platform.row;
            EXPECT_EQ(got, c.platform ? platformAnswer : std::stoi(c.text)) << k;
        }
        // Computed only for row types; the base entry keeps the default true and is not looped
        // over.
        EXPECT_TRUE(a.sameObjectsEverywhere);
        // The platform initialises a new variable once, through the type's
        // own answers (the most derived class's).
        EXPECT_EQ(a.initsDeclared, 1);
        EXPECT_EQ(a.initsUndeclared, 0);
        // Every row's value cell holds a number, so the starting value always has text to parse,
        // whether it is inherited or not.
        EXPECT_EQ(a.start, std::stod(ParseCell(r.cells[kValue]).text));
        const Cell lo = ParseCell(r.cells[kLower]), up = ParseCell(r.cells[kUpper]), unit = ParseCell(r.cells[kUnit]);
        EXPECT_EQ(a.startLower, lo.platform ? platform.startLower : std::stod(lo.text));
        EXPECT_EQ(a.startUpper, up.platform ? platform.startUpper : std::stod(up.text));
        // A type whose unit is "platform" starts with an empty unit string.
        EXPECT_EQ(a.unit, unit.platform ? std::string() : unit.text);
    }
}

// Bit 0 of the flags decides whether DestroyAndFree also releases the storage. Without it, only
// the destructor runs.
TEST(VariableTypes, DestroyAndFreeFreesOnlyWithBitZero) {
    // The allocation statistics are snapshotted so that only this test's frees are counted.
    const auto before = QV_GetAllocStats();
    {
        // Bit 0 clear: destroyed in place, the storage stays the caller's.
        void* storage = MyAllocate(sizeof(QV_MOLEFRACTION_WIDE));
        ASSERT_NE(storage, nullptr);
        // Placement new into storage from MyAllocate, so the object's storage belongs to this
        // block and not to the object.
        auto* v = ::new (storage) QV_MOLEFRACTION_WIDE(true);
        // Flags 0: the object is destroyed and returned, but no free is recorded.
        EXPECT_EQ(v->DestroyAndFree(0), v);
        EXPECT_EQ(QV_GetAllocStats().frees, before.frees);
        // The test returns the storage itself. This free is one of the two counted below.
        MyFree(storage);
    }
    auto* v = kv::allocate<QV_FLOW_MOL_LIQ_REV>(true);
    ASSERT_NE(v, nullptr);
    // Flags 1: destructor plus free. Together with the MyFree above this makes two frees, and two
    // allocations balanced by two frees leave live unchanged.
    EXPECT_EQ(v->DestroyAndFree(1), v);
    const auto after = QV_GetAllocStats();
    EXPECT_EQ(after.frees, before.frees + 2);
    EXPECT_EQ(after.live, before.live);
}

// ---------------------------------------------------------------------------
// Parameter types, as their tables read ("the platform's" default: null).
struct StringParamRow {
    const char* type;
    // Null means the type keeps the platform's default value object; the test then compares with a
    // plain QV_STRINGPARAMETER.
    const char* defaultValue;
    // Must be sorted by strcmp, so upper case sorts before lower case. For example,
    // "Liquid-FreeWater" comes before "Liquid-Only" because 'F' is below 'O'.
    std::vector<std::string> valid;
};

const StringParamRow kStringParamRows[] = {
    {"QV_COMPONENTS", nullptr, {}},
    {"QV_CTYPETYPE", "VLE", {"Dis", "Ion", "Salt", "VLE"}},
    {"QV_DISTTYPES", "MWD", {"CLD", "MWD"}},
    {"QV_EFFICTYPE", "Vaporization", {"Murphree", "Vaporization"}},
    {"QV_FLASHMODE", "Equation", {"Equation", "Procedure", "ProcedurePH", "ProcedurePV", "ProcedureTV", "SmoothEquation"}},
    {"QV_FLOWTYPE_KORVEL", "Mass", {"Mass", "Mole"}},
    {"QV_HTCTYPE_KORVEL", "Fixed", {"Film Coefficient", "Fixed", "Power-Law Cold", "Power-Law Hot", "Power-Law Hot-Cold"}},
    {"QV_HXTYPE_KORVEL", "Shortcut", {"Hot Shell", "Hot Tube", "Shortcut"}},
    {"QV_LIQIDMETHODPARAM", "Density", {"Density", "Key components"}},
    {"QV_LMTDFLOWDIRTYPE", "Countercurrent", {"Cocurrent", "Countercurrent"}},
    {"QV_MAINMODELTYPE_KORVELSIDE", "Korvel", {"Korvel", "MKorvel"}},
    {"QV_MODEVAL", "Instantaneous", {"Dynamic", "Instantaneous"}},
    {"QV_ONOFF", "Off", {"Off", "On"}},
    {"QV_PHASES", "Mixed", {"Free Water", "Liquid", "Liquid1", "Liquid2", "Mixed", "Vapor"}},
    {"QV_POLKINETICSMETHOD", "Procedure", {"Equation", "Procedure"}},
    {"QV_PRESOPTTYPE", "Fixed", {"Calculated", "Fixed"}},
    {"QV_PROPERTYMODE", "Rigorous", {"Local", "Rigorous"}},
    {"QV_RXN_FORMTYPE", "SmallK", {"BigK", "SmallK"}},
    {"QV_RXN_TYPETYPE", "Equil", {"Dis", "Equil", "Salt"}},
    {"QV_STATUSTYPE", "On", {"Off", "On"}},
    {"QV_STATUSTYPE_CHEMISTRY", "On", {"Off", "On"}},
    {"QV_VALIDFWPHASETYPE", "Vapor-Liquid", {"Liquid-FreeWater", "Liquid-Only", "Solid-Only", "Vapor-Liquid", "Vapor-Liquid-FreeWater", "Vapor-Liquid-Liquid", "Vapor-Only"}},
    {"QV_VALIDPHASETYPE", "Vapor-Liquid", {"Liquid-Only", "Solid-Only", "Vapor-Liquid", "Vapor-Liquid-Liquid", "Vapor-Only"}},
    {"QV_YESNO", "Yes", {"No", "Yes"}},
};

struct RealParamRow {
    const char* type;
    double value, lower, upper;
    // Null means the type keeps the base QV_REALPARAMETER description.
    const char* description;
};

const RealParamRow kRealParamRows[] = {
    {"QV_FLASHSMOOTHTOL", 1e-6, 0, 0.1, nullptr},
    {"QV_TIMESCALERPARAMETER", 3600, 1e-9, 1e9, "Seconds per model time unit"},
};

// Copies a set's keys in the set's own order, so comparing with a row's list checks both contents
// and order.
std::vector<std::string> Elements(const SUValue& s) {
    std::vector<std::string> out;
    for (int i = 0; i < s.SetSize(); ++i) out.push_back(s.KeyAt(i));
    return out;
}

struct StringParamAnswers {
    const QV_Value* value = nullptr;
    const QV_Value* valid = nullptr;
    // Cleared when a second object or a second call returns different value or valid-list objects.
    bool sameObjectsEverywhere = true;
    int initsDeclared = 0, initsUndeclared = 0;
    std::string start;
    // The valid list a newly declared parameter starts with, read back from the object.
    std::vector<std::string> startValid;
};

template <class T>
StringParamAnswers AskStringParameter() {
    StringParamAnswers a;
    T p(true), q(true), undeclared(false);
    a.value = p.QV_DefaultVALUE();
    a.valid = p.QV_DefaultVALID();
    a.sameObjectsEverywhere = q.QV_DefaultVALUE() == a.value && q.QV_DefaultVALID() == a.valid &&
                              p.QV_DefaultVALID() == a.valid;
    a.initsDeclared = p.SystemInitCount();
    a.initsUndeclared = undeclared.SystemInitCount();
    a.start = p.v();
    a.startValid = Elements(p.ValidValues());
    return a;
}

// Evaluates each string type's answers while the map is being built.
#define KV_T_ASK_STRING(NAME, ...) {"QV_" #NAME, AskStringParameter<QV_##NAME>()},
// Stores a factory instead of answers, so each call gives a fresh declared parameter. The test
// uses two of them to check that defaults are shared objects.
#define KV_T_ASK_REAL(NAME, ...) {"QV_" #NAME, [] { return std::make_unique<QV_##NAME>(true); }},

TEST(ParameterTypes, EveryStringParameterTypeAnswersWhatItsRowSays) {
    const std::map<std::string, StringParamAnswers> all = {KV_STRING_PARAMETER_TYPES(KV_T_ASK_STRING)};
    ASSERT_EQ(all.size(), std::size(kStringParamRows));
    // A declared base parameter whose default answers stand for "the platform's".
    QV_STRINGPARAMETER plain(true);
    std::set<const QV_Value*> validObjects;
    for (const StringParamRow& r : kStringParamRows) {
        SCOPED_TRACE(r.type);
        auto it = all.find(r.type);
        ASSERT_NE(it, all.end());
        const StringParamAnswers& a = it->second;
        if (r.defaultValue) {
            ASSERT_NE(a.value, nullptr);
            EXPECT_EQ(a.value->Kind(), QV_ValueKind::String);
            EXPECT_STREQ(a.value->String(), r.defaultValue);
            EXPECT_EQ(a.start, r.defaultValue);
        } else {
            EXPECT_EQ(a.value, plain.QV_DefaultVALUE()) << "keeps the platform's answer";
            // With no default of its own, the starting text must equal the base parameter's own
            // starting text.
            EXPECT_STREQ(a.start.c_str(), plain.fv());
        }
        ASSERT_NE(a.valid, nullptr);
        EXPECT_EQ(a.valid->Kind(), QV_ValueKind::Set);
        EXPECT_EQ(Elements(a.valid->Set()), r.valid) << "the values, whole and in order";
        EXPECT_EQ(a.startValid, r.valid);
        // Equal strings count as sorted. Prefixes come first: "Power-Law Hot" comes before
        // "Power-Law Hot-Cold".
        EXPECT_TRUE(std::is_sorted(r.valid.begin(), r.valid.end(),
                                   [](const std::string& x, const std::string& y) { return std::strcmp(x.c_str(), y.c_str()) < 0; }));
        EXPECT_TRUE(a.sameObjectsEverywhere);
        EXPECT_EQ(a.initsDeclared, 1);
        EXPECT_EQ(a.initsUndeclared, 0);
        validObjects.insert(a.valid);
    }
    // Collected valid-list pointers are distinct only if no two types share a list object.
    EXPECT_EQ(validObjects.size(), std::size(kStringParamRows)) << "every type has its own list object";
}

TEST(ParameterTypes, EveryRealParameterTypeAnswersWhatItsRowSays) {
    const std::map<std::string, std::function<std::unique_ptr<QV_REALPARAMETER>()>> make = {
        KV_REAL_PARAMETER_TYPES(KV_T_ASK_REAL)};
    // One factory per row; a type missing from the table or an extra one fails here.
    ASSERT_EQ(make.size(), std::size(kRealParamRows));
    QV_REALPARAMETER plain(true);
    for (const RealParamRow& r : kRealParamRows) {
        SCOPED_TRACE(r.type);
        ASSERT_EQ(make.count(r.type), 1u);
        // Two separate objects of the same type, used to compare default pointers across objects.
        auto p = make.at(r.type)(), q = make.at(r.type)();
        const QV_Value* ops[3] = {p->QV_DefaultVALUE(), p->QV_DefaultLOWER(), p->QV_DefaultUPPER()};
        const double want[3] = {r.value, r.lower, r.upper};
        for (int k = 0; k < 3; ++k) {
            ASSERT_NE(ops[k], nullptr);
            EXPECT_EQ(ops[k]->Kind(), QV_ValueKind::Real);
            EXPECT_EQ(ops[k]->Real(), want[k]);
        }
        // Value and upper must be the same objects for both parameters; the lower bound is checked
        // only by value.
        EXPECT_EQ(q->QV_DefaultVALUE(), ops[0]);
        EXPECT_EQ(q->QV_DefaultUPPER(), ops[2]);
        if (r.description)
            EXPECT_STREQ(p->QV_DefaultDESCRIPTION(), r.description);
        else
            EXPECT_EQ(p->QV_DefaultDESCRIPTION(), plain.QV_DefaultDESCRIPTION());
        // What a newly declared parameter starts with has to match the row: its value and both
        // bounds, after exactly one initialisation.
        EXPECT_EQ(p->v(), r.value);
        EXPECT_EQ(p->LowerAttribute().Slot().Value().Real(), r.lower);
        EXPECT_EQ(p->UpperAttribute().Slot().Value().Real(), r.upper);
        EXPECT_EQ(p->SystemInitCount(), 1);
    }
}

// Gives each test the shared library setup of LibraryTest.
class RefusedValues : public LibraryTest {};

// A value outside the valid list, of the wrong kind, or an unknown
// specification kind is refused with a status and the previous value stays,
// whoever offers it; a refused offer changes nothing about who may assign next.
TEST_F(RefusedValues, AreReportedAndThePreviousValueStays) {
    QV_YESNO p(true);
    QV_TEMPERATURE t(true);
    // With the journal on, each assignment attempt, accepted or refused, is recorded with its
    // status. The loop below reads the latest entry after each case.
    QV_Flowsheet::Get().SetJournal(true);
    // The cases run in order and share p and t. Each case's after-value depends on those before
    // it; for example, the overridden case relies on the earlier user "Yes".
    struct Case {
        const char* what;
        QV_VarParamProp* target;
        QV_Value value;
        QV_Origin origin;
        QV_AssignStatus want;
        std::string after;
    } cases[] = {
        {"model, not in the list", &p, QV_Value("Maybe", 0u, 10u, 1), QV_Origin::Model, QV_ASSIGN_INVALID, "Yes"},
        {"model, empty text", &p, QV_Value("", 0u, 10u, 2), QV_Origin::Model, QV_ASSIGN_INVALID, "Yes"},
        {"model, a number", &p, QV_Value(1.0, 0u, 10u, 3), QV_Origin::Model, QV_ASSIGN_WRONG_KIND, "Yes"},
        {"user, not in the list", &p, QV_Value("Perhaps", 0u, 0u, 0), QV_Origin::User, QV_ASSIGN_INVALID, "Yes"},
        {"model, listed ignoring case", &p, QV_Value("no", 0u, 10u, 4), QV_Origin::Model, QV_ASSIGN_OK, "no"},
        {"user, listed", &p, QV_Value("Yes", 0u, 0u, 0), QV_Origin::User, QV_ASSIGN_OK, "Yes"},
        {"model after a user value", &p, QV_Value("No", 0u, 10u, 5), QV_Origin::Model, QV_ASSIGN_OVERRIDDEN, "Yes"},
        {"spec kind 3", &t.SPEC(), QV_Value(static_cast<QV_SpecType>(3), 0u, 10u, 6), QV_Origin::Model,
         QV_ASSIGN_INVALID, "Free"},
        {"spec kind 4", &t.SPEC(), QV_Value(QV_SPEC_FIXED, 0u, 10u, 7), QV_Origin::Model, QV_ASSIGN_OK, "Fixed"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // User offers go through the host entry point, model offers through Assign directly,
        // matching how each origin reaches a property.
        QV_AssignStatus s = c.origin == QV_Origin::User ? kvhost::SetUserValue(*c.target, c.value) : c.target->Assign(&c.value);
        EXPECT_EQ(s, c.want);
        // Parameter cases read the text value back. Specification cases read the variable's
        // current spec kind by name.
        if (c.target == &p)
            EXPECT_EQ(std::string(p.v()), c.after);
        else
            EXPECT_EQ(std::string(QV_SpecName(t.SpecKind())), c.after);
        // Asserted non-empty so that back() below is always valid.
        ASSERT_FALSE(QV_Flowsheet::Get().Journal().empty());
        EXPECT_EQ(QV_Flowsheet::Get().Journal().back().status, c.want) << "the journal tells why";
    }
}

// ---------------------------------------------------------------------------
// Arrays. A test element that counts its constructions, records its flag and
// throws on request.
struct Probe : QV_REALVARIABLE {
    static inline int built = 0;
    static inline int lastFlag = -1;
    static inline bool throwNext = false;
    // The base is built with false so it skips its own initialisation. The Probe then initialises
    // once itself when declared, which the tests count as one.
    explicit Probe(bool declare) : QV_REALVARIABLE(false) {
        // One-shot: the flag is cleared before throwing, so exactly one constructor fails and the
        // next SetDim succeeds.
        if (throwNext) {
            throwNext = false;
            throw std::runtime_error("element constructor fails");
        }
        ++built;
        lastFlag = declare;
        if (declare) InitializeSystemAttributes();
    }
    // Mirrors the platform contract tested above: the destructor always runs, and bit 0 also
    // returns the storage.
    QV_PtrVectorObject* DestroyAndFree(unsigned flags) override {
        this->~Probe();
        if (flags & 1u) MyFree(this);
        return this;
    }
};

// L lists one letter per index in order: 'I' for an integer set and 'S' for a string set. N is the
// number of indices, and both array template arguments are Probe.
template <template <class, class> class A, char... L>
struct Pattern {
    using Array = A<Probe, Probe>;
    static constexpr char letters[] = {L...};
    static constexpr std::size_t N = sizeof...(L);
};

template <class P>
class Arrays : public LibraryTest {
protected:
    static constexpr std::size_t N = P::N;
    using Array = typename P::Array;

    // Runs before each typed test. It clears Probe's counters and gives every index a fresh set of
    // the right kind holding its first two keys.
    void SetUp() override {
        LibraryTest::SetUp();
        Probe::built = 0;
        Probe::lastFlag = -1;
        Probe::throwNext = false;
        for (std::size_t i = 0; i < N; ++i) {
            if (P::letters[i] == 'I')
                sets[i] = std::make_unique<QV_INTEGERSET>();
            else
                sets[i] = std::make_unique<QV_STRINGSET>(true);
            Fill(i, 0);
        }
    }
    // Index set i gets two elements, starting at the shift-th of 1, 2, 3 / A, B, C.
    void Fill(std::size_t i, int shift) {
        if (P::letters[i] == 'I')
            sets[i]->SetInternal(QV_IntSetValue(1 + shift, 2 + shift), nullptr);
        else
            sets[i]->SetInternal(QV_StrSetValue(std::vector<std::string>{&"A\0B\0C"[2 * shift], &"A\0B\0C"[2 * shift + 2]}),
                                 nullptr);
    }
    template <std::size_t... I>
    void Dim(Array& a, std::index_sequence<I...>) {
        a.AsBase()->SetDim(*sets[I]...);
    }
    void Dim(Array& a) { Dim(a, std::make_index_sequence<N>{}); }

    template <char L>
    static auto Key(const QV_Set& s, int i) {
        if constexpr (L == 'I')
            return s.Value().IntegerAt(i);
        else
            return s.Value().StringAt(i);
    }
    // The element at the combination `pick` (one position per index set).
    template <std::size_t... I>
    Probe* At(Array& a, const std::array<int, N>& pick, std::index_sequence<I...>) {
        return a.Find(Key<P::letters[I]>(*sets[I], pick[I])...);
    }
    Probe* At(Array& a, const std::array<int, N>& pick) { return At(a, pick, std::make_index_sequence<N>{}); }
    // Every combination of positions, the first index outermost.
    static std::vector<std::array<int, N>> Combinations() {
        std::vector<std::array<int, N>> out;
        for (int c = 0; c < (1 << N); ++c) {
            std::array<int, N> pick{};
            for (std::size_t i = 0; i < N; ++i) pick[i] = (c >> (N - 1 - i)) & 1;
            out.push_back(pick);
        }
        return out;
    }
    // One index set per letter, kept alive by the fixture for the arrays that are dimensioned
    // against them.
    std::array<std::unique_ptr<QV_Set>, N> sets;
};

using AllPatterns = ::testing::Types<Pattern<QV_ARRAY_I, 'I'>, Pattern<QV_ARRAY_S, 'S'>, Pattern<QV_ARRAY_II, 'I', 'I'>,
                                     Pattern<QV_ARRAY_IS, 'I', 'S'>, Pattern<QV_ARRAY_SS, 'S', 'S'>,
                                     Pattern<QV_ARRAY_ISS, 'I', 'S', 'S'>, Pattern<QV_ARRAY_SIS, 'S', 'I', 'S'>>;
// Every test in the suite runs once for each of the seven index patterns.
TYPED_TEST_SUITE(Arrays, AllPatterns);

TYPED_TEST(Arrays, ElementsFollowTheSetsAndFailuresLeaveThemMissing) {
    using Array = typename TestFixture::Array;
    // Each index set holds two keys, so there are 2^N elements: 2, 4 or 8.
    constexpr int count = 1 << TestFixture::N;
    const auto live0 = QV_GetAllocStats().live;
    {
        Array a;
        // The base view must sit at the array's own address.
        EXPECT_EQ(static_cast<void*>(a.AsBase()), static_cast<void*>(&a));
        EXPECT_EQ(a.ElementCount(), 0) << "no element before SetDim";
        this->Dim(a);
        ASSERT_EQ(a.ElementCount(), count);
        EXPECT_EQ(Probe::built, count);
        EXPECT_EQ(Probe::lastFlag, 1) << "built with the declare flag";
        // Find takes the indices in the pattern's order and reaches every
        // element; the elements stand in set order, first index outermost.
        const auto combos = TestFixture::Combinations();
        std::set<Probe*> seen;
        for (std::size_t e = 0; e < combos.size(); ++e) {
            Probe* p = this->At(a, combos[e]);
            ASSERT_NE(p, nullptr);
            // The e-th combination is the e-th element, so storage order is set order with the
            // first index outermost.
            EXPECT_EQ(p, a.ElementAt(static_cast<int>(e)));
            EXPECT_EQ(p->SystemInitCount(), 1);
            seen.insert(p);
        }
        EXPECT_EQ(seen.size(), combos.size());
        const auto missing = QV_Flowsheet::Get().MissingFinds();
        std::array<int, TestFixture::N> off{};
        off.fill(5);
        // Position 5 lies past both keys of every set. Find must return null and raise the
        // flowsheet's miss counter by exactly one.
        EXPECT_EQ(this->At(a, off), nullptr);
        EXPECT_EQ(QV_Flowsheet::Get().MissingFinds(), missing + 1);

        // The first set moves on by one element: the shared half stays (the
        // same objects), the rest is released and made anew.
        std::array<int, TestFixture::N> kept{};
        // Second key of the first set, first key of the others: 2 or B. This element survives the
        // shift below.
        kept[0] = 1;
        Probe* survivor = this->At(a, kept);
        const auto version = QV_Flowsheet::Get().StructureVersion();
        // The first set becomes {2,3} or {B,C}. Elements whose first key is 2 or B (half of them)
        // are kept; the other half are released and built anew. For N=2: 4 elements, 2 new, built
        // becomes 6.
        this->Fill(0, 1);
        this->Dim(a);
        ASSERT_EQ(a.ElementCount(), count);
        EXPECT_EQ(Probe::built, count + count / 2);
        std::array<int, TestFixture::N> now{};
        // The survivor's key now stands at position 0, so the all-zero pick reaches the very same
        // object.
        EXPECT_EQ(this->At(a, now), survivor);
        EXPECT_GT(QV_Flowsheet::Get().StructureVersion(), version);
        // Only array a holds elements at this point, count of them, above the starting live total.
        EXPECT_EQ(QV_GetAllocStats().live, live0 + count);

        // No storage: nothing is built and the elements stay missing until
        // the next SetDim.
        Array b;
        const int built = Probe::built;
        // Between this call and the next, allocation fails, so SetDim gets no storage for any
        // element.
        QV_SetAllocFailure(0);
        this->Dim(b);
        QV_SetAllocFailure(-1);
        EXPECT_EQ(b.ElementCount(), 0);
        // Each failed element is counted rather than thrown, and the array is left with none.
        EXPECT_EQ(b.CreateFailures(), count);
        EXPECT_EQ(Probe::built, built) << "no constructor ran";
        // With allocation working again, a plain SetDim fills every missing element.
        this->Dim(b);
        EXPECT_EQ(b.ElementCount(), count);

        // A throwing constructor: its storage goes back, the array stays
        // whole without that element, and the next SetDim makes it.
        Array c;
        const auto live1 = QV_GetAllocStats().live;
        // The first Probe constructor during this SetDim throws. The array must catch it and carry
        // on.
        Probe::throwNext = true;
        EXPECT_NO_THROW(this->Dim(c));
        EXPECT_EQ(c.ElementCount(), count - 1);
        EXPECT_EQ(c.CreateFailures(), 1);
        // The storage of the failed element is returned, so live rises by one less than count.
        EXPECT_EQ(QV_GetAllocStats().live, live1 + count - 1);
        this->Dim(c);
        EXPECT_EQ(c.ElementCount(), count);
    }
    // Leaving the block destroys a, b and c; every element they built must be gone.
    EXPECT_EQ(QV_GetAllocStats().live, live0) << "the arrays released every element";
}

// An element type built with a flag and a container, as models and ports are.
struct ModelShaped : QV_Type {
    static inline int flag = -1;
    // Starts at a non-null address, so finding nullptr after CreateElement shows that the
    // constructor ran and was passed a null container.
    static inline const void* container = &flag;
    ModelShaped(bool declare, QV_Container* c) {
        flag = declare;
        container = c;
    }
    QV_PtrVectorObject* DestroyAndFree(unsigned flags) override {
        this->~ModelShaped();
        if (flags & 1u) MyFree(this);
        return this;
    }
};

// Releases a fresh object that nobody holds yet.
void Discard(QV_PtrVectorObject* o) {
    // A fatal assertion here returns only from Discard; the calling test carries on.
    ASSERT_NE(o, nullptr);
    o->AddRef();
    o->Release();
}

TEST(ElementFactory, BuildsEachKindOfElementItsOwnWay) {
    QV_ARRAY_S<QV_INTEGERSET, QV_INTEGERSET> ints;
    // An integer-set element is built without a declare flag. The cast checks both the class and
    // that it really is an integer set.
    QV_Type* e = ints.CreateElement();
    ASSERT_NE(dynamic_cast<QV_INTEGERSET*>(e), nullptr) << "the one element built without a flag";
    EXPECT_TRUE(dynamic_cast<QV_Set*>(e)->IsIntegerSet());
    Discard(e);

    QV_ARRAY_IS<QV_REALPARAMETER, QV_REALPARAMETER> reals;
    auto* r1 = reals.CreateElement();
    auto* r2 = reals.CreateElement();
    EXPECT_NE(r1, r2) << "every call makes a new object";
    // A real-parameter element is declared, so it is initialised once.
    EXPECT_EQ(dynamic_cast<QV_REALPARAMETER*>(r1)->SystemInitCount(), 1);
    Discard(r1);
    Discard(r2);

    QV_ARRAY_I<ModelShaped, ModelShaped> models;
    Discard(models.CreateElement());
    // Model-shaped elements get declare=true and a null container.
    EXPECT_EQ(ModelShaped::flag, 1);
    EXPECT_EQ(ModelShaped::container, nullptr);
}

// ---------------------------------------------------------------------------
// Global and external links.
class Links : public LibraryTest {};

template <class T>
QV_Containable* Declare(T& link, const char* name) {
    return link.AddProperty(nullptr, name, nullptr, QV_DIR_NONE, false);
}

TEST_F(Links, LinksOfOneNameReachOneFlowsheetObject) {
    QV_Global<QV_TEMPERATURE> a, b, other;
    Declare(a, "TAMB");
    Declare(b, "tamb");
    Declare(other, "TOTHER");
    QV_TEMPERATURE* t = a.GlobalLink();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(b.GlobalLink(), t) << "names compare ignoring case";
    EXPECT_NE(other.GlobalLink(), t);
    // TAMB and tamb name one global, so three links make two objects.
    EXPECT_EQ(QV_Flowsheet::Get().GlobalCount(), 2);
    // 25 is QV_TEMPERATURE's default value from the variable table.
    EXPECT_EQ(t->v(), 25.0) << "made by the link, with the type's defaults";
    EXPECT_EQ(t->SystemInitCount(), 1);
    // The object keeps the spelling of the first declaration that reached it.
    EXPECT_STREQ(t->Name(), "TAMB");

    // The factory itself caches nothing: every call is a new object.
    QV_Containable* x = a.CreateGlobalProperty();
    QV_Containable* y = a.CreateGlobalProperty();
    EXPECT_NE(x, y);
    EXPECT_NE(x, t);
    Discard(x);
    Discard(y);

    // A reset flowsheet forgets its globals; links reach a new object.
    kvhost::SetUserValue(*t, QV_Value(40.0, 0u, 0u, 0));
    QV_Flowsheet::Get().Reset();
    // The reset drops the cached link. The next GlobalLink call makes a fresh object at 25 and
    // shares it between both links again.
    EXPECT_EQ(a.LinkedProperty(), nullptr);
    EXPECT_EQ(a.GlobalLink()->v(), 25.0);
    EXPECT_EQ(b.GlobalLink(), a.GlobalLink());
}

TEST_F(Links, GlobalLinkNeverReturnsNull) {
    QV_Global<QV_PROPERTYMODE> link;
    QV_SetAllocFailure(0);
    // Declaration tolerates the failed allocation, leaving the link unresolved.
    EXPECT_NO_THROW(Declare(link, "GLOBALPROPMODE")) << "declaration goes on without the object";
    EXPECT_EQ(link.LinkedProperty(), nullptr);
    // GlobalLink signals failure with bad_alloc instead of returning null. Once allocation works,
    // it makes the object on demand.
    EXPECT_THROW(link.GlobalLink(), std::bad_alloc);
    QV_SetAllocFailure(-1);
    ASSERT_NE(link.GlobalLink(), nullptr);
    // "Rigorous" is QV_PROPERTYMODE's default from the string parameter table.
    EXPECT_STREQ(link.GlobalLink()->v(), "Rigorous");
}

// Which links make variables: only the two over variable types.
template <class... T>
std::vector<bool> MakesVariables() {
    // The comma fold runs the lambda once per type in argument order, so out[i] belongs to the
    // i-th template argument.
    std::vector<bool> out;
    (
        [&] {
            QV_Global<T> link;
            // Each type gets a fresh link. Its factory object must be of type T; only whether it
            // is also a QV_Variable is recorded.
            QV_Containable* o = link.CreateGlobalProperty();
            out.push_back(dynamic_cast<QV_Variable*>(o) != nullptr);
            EXPECT_TRUE(dynamic_cast<T*>(o) != nullptr);
            Discard(o);
        }(),
        ...);
    return out;
}

TEST_F(Links, OnlyTheVariableTypeLinksMakeVariables) {
    auto got = MakesVariables<QV_COMPONENTS, QV_DISTTYPES, QV_FLASHMODE, QV_FLASHSMOOTHTOL, QV_INTEGERPARAMETER,
                              QV_LOGICALPARAMETER, QV_NOTYPE, QV_ONOFF, QV_POLKINETICSMETHOD, QV_PROPERTYMODE,
                              QV_REALPARAMETER, QV_STRINGPARAMETER, QV_STRINGSET, QV_TEMPERATURE,
                              QV_TIMESCALERPARAMETER, QV_YESNO>();
    // Positions 6 and 13 are QV_NOTYPE and QV_TEMPERATURE, the two variable types among the
    // sixteen listed.
    std::vector<bool> want(16, false);
    want[6] = want[13] = true;
    EXPECT_EQ(got, want);
}

TEST_F(Links, ExternalLinkReachesTheHostsPropertyOrAPlatformOne) {
    QV_External<QV_YESNO> a, b;
    Declare(a, "FEEDFLASH");
    Declare(b, "FEEDFLASH");
    // An external link over QV_YESNO asks for the string-parameter container id.
    EXPECT_STREQ(a.ExternalContainerId(), QV_STRINGPARAMETER::QV_ContainerId());
    // None provided: the platform makes a string parameter once per name.
    QV_STRINGPARAMETER* made = a.ExternalLink();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(b.ExternalLink(), made);

    // The reset drops the platform-made object, so the registered host object is found next.
    QV_Flowsheet::Get().Reset();
    auto* mine = kv::allocate<QV_YESNO>(true);
    ASSERT_NE(mine, nullptr);
    mine->AddRef();
    QV_Flowsheet::Get().SetExternal("FEEDFLASH", mine);
    EXPECT_EQ(a.ExternalLink(), mine);
    // A new QV_YESNO starts at its table default "Yes".
    EXPECT_STREQ(a.ExternalLink()->v(), "Yes");

    // A host property of another class is not read as a string parameter.
    auto* wrong = kv::allocate<QV_TEMPERATURE>(true);
    ASSERT_NE(wrong, nullptr);
    wrong->AddRef();
    QV_Flowsheet::Get().SetExternal("FEEDFLASH", wrong);
    // The name is now bound to a temperature, which cannot be read as a string parameter, so the
    // lookup throws logic_error.
    EXPECT_THROW(a.ExternalLink(), std::logic_error);
}

// ---------------------------------------------------------------------------
// The type library inside a model library.
class TypesInModels : public LibraryTest {
protected:
    // Null when the member is missing or is not a global link; otherwise the flowsheet object the
    // link reaches.
    QV_Containable* Linked(QV_ModelType* m, const char* member) {
        auto* g = dynamic_cast<QV_GlobalBase*>(m->FindProperty(member));
        return g ? g->LinkedProperty() : nullptr;
    }
};

TEST_F(TypesInModels, GlobalsAreSharedAndUserValuesOnThemSurvive) {
    QV_Flowsheet::Get().SetJournal(true);
    auto m = Run("TESTTYPES", {"A", "B"});
    ASSERT_TRUE(m);
    auto* sub = dynamic_cast<QV_ModelType*>(m->FindProperty("SUB"));
    ASSERT_NE(sub, nullptr);
    auto* mode = dynamic_cast<QV_STRINGPARAMETER*>(Linked(m.get(), "GLOBALPROPMODE"));
    ASSERT_NE(mode, nullptr);
    // Owner and sub-model both declare the global, and each link must reach the same object.
    EXPECT_EQ(Linked(sub, "GLOBALPROPMODE"), mode) << "owner and sub-model reach one object";
    EXPECT_EQ(Linked(sub, "P_MAX"), Linked(m.get(), "P_MAX"));
    EXPECT_STREQ(mode->v(), "Rigorous") << "the owner's statement outranks the sub-model's";
    // 500 is the value the model library states for P_MAX; it differs from any table default.
    EXPECT_EQ(dynamic_cast<QV_REALPARAMETER*>(Linked(m.get(), "P_MAX"))->v(), 500.0);
    auto* tamb = dynamic_cast<QV_REALVARIABLE*>(Linked(m.get(), "TAMB"));
    ASSERT_NE(tamb, nullptr);
    EXPECT_EQ(tamb->SpecKind(), QV_SPEC_FIXED);

    // The model's value outside the list was refused; the default stands.
    EXPECT_STREQ(FoundAt<QV_STRINGPARAMETER>(m.get(), "SWITCH").v(), "Yes");
    bool refused = false;
    // Looks for a refused INVALID entry aimed at SWITCH among all recorded assignments.
    for (const auto& j : QV_Flowsheet::Get().Journal())
        refused = refused || (j.target == At(m.get(), "SWITCH") && j.status == QV_ASSIGN_INVALID);
    EXPECT_TRUE(refused);

    // A user value on a global outlives every model statement on it.
    EXPECT_EQ(kvhost::SetUserValue(*mode, QV_Value("Local", 0u, 0u, 0)), QV_ASSIGN_OK);
    EXPECT_EQ(kvhost::SetUserValue(*tamb, QV_Value(30.0, 0u, 0u, 0)), QV_ASSIGN_OK);
    auto r = kvhost::RunLifecycle(m.get());
    ASSERT_TRUE(r.settled) << r.error;
    EXPECT_STREQ(mode->v(), "Local");
    // The slot keeps the user origin, which model statements during the lifecycle do not
    // overwrite.
    EXPECT_EQ(mode->ValueSlot().Origin(), QV_Origin::User);
    EXPECT_EQ(tamb->v(), 30.0);
    // The host reaches a global through a member path as well.
    EXPECT_EQ(kvhost::FindByPath(m.get(), "SUB.P_MAX"), Linked(m.get(), "P_MAX"));
    // Text entry by the host is parsed into the real parameter and also survives a full lifecycle.
    EXPECT_EQ(kvhost::SetUserText(FoundAt(m.get(), "P_MAX"), "250"), QV_ASSIGN_OK);
    ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
    EXPECT_EQ(dynamic_cast<QV_REALPARAMETER*>(Linked(m.get(), "P_MAX"))->v(), 250.0);
}

TEST_F(TypesInModels, ArraysFollowAGlobalSet) {
    auto m = Run("TESTTYPES", {"A", "B"});
    ASSERT_TRUE(m);
    auto* att = dynamic_cast<QV_Matrix*>(m->FindProperty("ATT"));
    auto* set = dynamic_cast<QV_Set*>(Linked(m.get(), "ATTSET"));
    ASSERT_NE(att, nullptr);
    ASSERT_NE(set, nullptr);
    // ATT is dimensioned over the components and the global set, which starts empty.
    EXPECT_EQ(att->ElementCount(), 0) << "the global set is empty at first";
    kvhost::SetUserText(*set, "{MN, MW}");
    ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
    // Two components times two set keys gives four elements. Position 1 is {A, MW}, with the
    // component index outermost.
    ASSERT_EQ(att->ElementCount(), 4);
    EXPECT_EQ(att->KeyAt(1), (std::vector<std::string>{"A", "MW"}));
    kvhost::SetUserText(*set, "{MW}");
    ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
    // Removing MN leaves one set key, so two elements remain, including the one keyed B and MW.
    EXPECT_EQ(att->ElementCount(), 2);
    EXPECT_NE(kvhost::FindByPath(m.get(), "ATT(B,MW)"), nullptr);
}

TEST_F(TypesInModels, ElementsAndGlobalsGoBackToThePlatformAllocator) {
    // One full cycle: three components, a set of two, so 3×2 = 6 elements. It then destroys the
    // model and resets the flowsheet. A fatal assertion inside returns only from the lambda.
    auto once = [&] {
        QV_Flowsheet::Get().SetComponents({"A", "B", "C"});
        ModelPtr m = Create("TESTTYPES");
        ASSERT_TRUE(m);
        kvhost::SetUserText(*Linked(m.get(), "ATTSET"), "{X, Y}");
        ASSERT_TRUE(kvhost::RunLifecycle(m.get()).settled);
        EXPECT_EQ(Found(dynamic_cast<QV_Matrix*>(m->FindProperty("ATT")), "ATT").ElementCount(), 6);
        m.reset();
        QV_Flowsheet::Get().Reset();
    };
    // The first run leaves behind the types' shared default objects. Measuring from the second run
    // excludes them.
    once();  // builds the types' shared value objects, which stay
    const auto before = QV_GetAllocStats();
    once();
    const auto after = QV_GetAllocStats();
    // The second run really allocates, yet live ends where it began, so every element and global
    // it made was freed.
    EXPECT_GT(after.allocations, before.allocations);
    EXPECT_EQ(after.live, before.live);
}

TEST_F(TypesInModels, TheReportShowsTypesValuesBoundsUnitsSpecificationsAndValidValues) {
    auto m = Run("TESTTYPES", {"A"});
    ASSERT_TRUE(m);
    auto life = kvhost::RunLifecycle(m.get());
    // The report text is built from the lifecycle result with no extra options.
    const std::string text = kvhost::Report(m.get(), "TESTTYPES", life, {});
    // Each expected line is searched as a substring anywhere in the report; the full text is
    // printed on failure. The T and TAMB lines carry QV_TEMPERATURE's table default 25, lower
    // -246, upper 5000 and unit C.
    for (const char* want : {"T  variable  QV_TEMPERATURE", "T = 25  [variable, default] lower -246 upper 5000 spec Free unit C",
                             "F = 10  [variable, default] lower -5 upper 1e+10 spec Free unit kmol/hr",
                             "SWITCH = Yes  [parameter, default] valid {No, Yes}",
                             "GLOBALPROPMODE  global  QV_Global<QV_PROPERTYMODE>", "GLOBALPROPMODE = Rigorous",
                             "TAMB = 25  [variable, default] lower -246 upper 5000 spec Fixed unit C",
                             "SUB.GLOBALPROPMODE = Rigorous"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}

}  // namespace
