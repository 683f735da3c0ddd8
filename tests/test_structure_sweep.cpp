// The sweep that keeps the library's equation systems structurally sound:
// over a grid of option combinations of every model type, no equation
// system has an over-constrained part except the findings listed below; the
// exchanger in its standard configurations, with its inlets and its
// coefficient and area given, is square and structurally non-singular.
#include "sweep_fixture.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

using namespace kvtest;
using kvhost::TimeView;

namespace {

// The over-constrained parts the library shows today, each left as written
// until its mend lands (docs/structure.md lists them with their reasons). A
// configuration that a finding covers (of its model types, carrying all its
// tags) shows an over-constrained part that holds one of the finding's
// equations, in both views; every other configuration shows none. A mend
// removes its row, and the sweep then holds it to no over-constrained part.
struct Finding {
    const char* what;
    Names types;
    Names tags;
    // What the over-constrained part holds: an equation whose name matches
    // `equation`, or a variable whose path matches `variable` (ECMAScript
    // patterns, matched whole; "" matches nothing).
    const char* equation;
    const char* variable;
};

const std::vector<Finding> kFindings = {
    {"with the single outlet port connected as well as an outlet connection, the outlet temperature and pressure "
     "reports are tied to the single port and to the side's outlet, which a third equation already ties together",
     {"KORVEL"},
     {"single outlet port", "outlet connection"},
     "QV_Eqn(463|465|466|468|483|485|486|488)",
     ""},
};

// Whether an analysis's over-constrained part holds what a finding names.
bool Shows(const Finding& f, const kvhost::StructureAnalysis& a) {
    const std::regex equation(f.equation), variable(f.variable);
    for (int r : a.parts.overRows)
        if (*f.equation && std::regex_match(a.system.Equation(static_cast<size_t>(r)).name, equation)) return true;
    for (int c : a.parts.overCols)
        if (*f.variable && std::regex_match(a.system.cols[static_cast<size_t>(c)].name, variable)) return true;
    return false;
}

std::vector<const Finding*> Covering(const std::string& type, const Config& c) {
    std::vector<const Finding*> out;
    for (const Finding& f : kFindings)
        if (std::count(f.types.begin(), f.types.end(), type) &&
            std::all_of(f.tags.begin(), f.tags.end(), [&](const std::string& t) { return c.tags.count(t) > 0; }))
            out.push_back(&f);
    return out;
}

// Analyses every configuration of a grid with what a flowsheet gives fixed,
// in the steady view and, where derivatives occur, the dynamic one, and
// holds each to the findings that cover it. Returns the configurations run;
// `covered` gathers the findings that covered one.
size_t SweepGrid(Sweep& t, const Spec& spec, const std::vector<std::vector<size_t>>& rows,
                 std::set<const Finding*>& covered) {
    size_t runs = 0;
    for (const auto& row : rows) {
        const Config c = Build(spec.factors, row, spec.base);
        SCOPED_TRACE(spec.type + ": " + Sweep::Trace(c));
        ModelPtr m = t.MakeFor(spec, c);
        if (!m) {
            ADD_FAILURE() << "not made";
            continue;
        }
        ++runs;
        const auto findings = Covering(spec.type, c);
        covered.insert(findings.begin(), findings.end());
        for (TimeView view : {TimeView::Steady, TimeView::Dynamic}) {
            if (view == TimeView::Dynamic && !kvhost::HasDerivatives(m.get())) continue;
            const auto a = kvhost::AnalyseStructure(m.get(), view);
            if (findings.empty()) {
                EXPECT_TRUE(a.parts.overRows.empty()) << kvhost::StructureText(a);
                continue;
            }
            for (const Finding* f : findings) EXPECT_TRUE(Shows(*f, a)) << f->what << "\n" << kvhost::StructureText(a);
        }
        if (::testing::Test::HasFailure()) break;  // one configuration's report is enough
    }
    return runs;
}

// The exchanger's grid, for one component count at a time.
class ExchangerSweep : public Sweep, public ::testing::WithParamInterface<size_t> {};

TEST_P(ExchangerSweep, NoOverConstrainedPartBeyondTheListedFindings) {
    const Spec spec = ExchangerSpec();
    std::vector<std::vector<size_t>> rows;
    for (const auto& row : Grid(spec.factors))
        if (row[0] == GetParam()) rows.push_back(row);
    std::set<const Finding*> covered;
    EXPECT_EQ(SweepGrid(*this, spec, rows, covered), rows.size());
    RecordProperty("configurations", static_cast<int>(rows.size()));
    // With three components the grid reaches every finding of the exchanger.
    if (GetParam() == 2)
        for (const Finding& f : kFindings)
            if (std::count(f.types.begin(), f.types.end(), "KORVEL")) {
                EXPECT_TRUE(covered.count(&f)) << f.what;
            }
}

INSTANTIATE_TEST_SUITE_P(Components, ExchangerSweep, ::testing::Values(0u, 1u, 2u),
                         [](const ::testing::TestParamInfo<size_t>& i) {
                             return std::string(i.param == 0 ? "None" : i.param == 1 ? "Water" : "Three");
                         });

TEST_F(Sweep, SideHoldupAndPropertyModelsHaveNoOverConstrainedPartBeyondTheListedFindings) {
    std::set<const Finding*> covered;
    for (const Spec& spec : ModelSpecs()) {
        const auto rows = Grid(spec.factors);
        EXPECT_EQ(SweepGrid(*this, spec, rows, covered), rows.size()) << spec.type;
        RecordProperty(spec.type, static_cast<int>(rows.size()));
    }
    for (const Finding& f : kFindings)
        if (std::count(f.types.begin(), f.types.end(), "KORVELDYNVOL")) {
            EXPECT_TRUE(covered.count(&f)) << f.what;
        }
}

// The exchanger in its standard configurations, with water alone and with
// three components, its inlets given and one outlet connection a side: the
// system is square and structurally non-singular, and what stands given
// beyond the inlets is exactly the design variables the docs name: the
// coefficient, the area, the correction factor of the mean temperature
// difference and the two specified pressure drops (the flash models' own
// fixed slacks aside).
TEST_F(Sweep, StandardConfigurationsAreSquareWithTheNamedDesignVariables) {
    const Spec spec = ExchangerSpec();
    const std::set<std::string> design = {"A_EXCH", "FT", "PDROPR_COLD", "PDROPR_HOT", "U"};
    for (const char* phases : {"Liquid-Only", "Vapor-Liquid", "Liquid-FreeWater", "Vapor-Liquid-FreeWater"})
        for (const char* dir : {"Countercurrent", "Cocurrent"})
            for (const Names& comps : {Names{"WATER"}, Names{"WATER", "ETHANOL", "METHANE"}}) {
                Config c = spec.base;
                c.comps = comps;
                c.user = {{"HOTVALIDPHASES", phases}, {"COLDVALIDPHASES", phases}, {"LMTDFLOWDIR", dir}};
                c.outlets = {{"OUTS_H", "A", ""}, {"OUTS_C", "A", ""}};
                SCOPED_TRACE(std::string(phases) + ", " + dir + ", " + std::to_string(comps.size()) + " components");
                ModelPtr m = MakeFor(spec, c);
                ASSERT_TRUE(m);
                const auto a = Analyse(m.get());
                EXPECT_TRUE(a.parts.NonSingular()) << kvhost::StructureText(a);
                EXPECT_EQ(a.parts.DegreesOfFreedom(), 0);
                const auto names = kvhost::OperandNames(m.get());
                std::set<std::string> given;
                for (const auto& [operand, col] : a.system.column) {
                    const auto* v = dynamic_cast<const QV_REALVARIABLE*>(operand);
                    const auto name = names.find(operand);
                    if (col >= 0 || !v || v->SpecKind() != QV_SPEC_FIXED || name == names.end()) continue;
                    if (name->second.find('.') == std::string::npos) given.insert(name->second);
                }
                EXPECT_EQ(given, design);
            }
}

// With the solids feed flags "No" the holdups end as they do without
// solids: the exchanger gives each side its solids flag before its guards
// read it, so no dynamic holdup keeps its solids switched on with solids
// equations that nothing links and its solids inflows undetermined.
TEST_F(Sweep, SolidsFeedFlagsNoLeaveTheHoldupsAsWithoutSolids) {
    const Spec spec = ExchangerSpec();
    for (const char* holdup : {"HOTIN", "HOTOUT", "COLDIN", "COLDOUT"}) {
        SCOPED_TRACE(holdup);
        Config plain = spec.base;
        plain.comps = {"WATER", "ETHANOL", "METHANE"};
        plain.outlets = {{"OUTS_H", "A", ""}, {"OUTS_C", "A", ""}};
        plain.user = {{std::string(holdup) + "MODE", "Dynamic"}};
        Config flagsNo = plain;
        flagsNo.lists["NC1"] = {"COAL", "CHAR"};
        Give(flagsNo,
             {{"SOLIDSPRESENT", "Yes"}, {"STREAMCLASS", "MIXNC"}, {"NC_IN_FEED_HOT", "No"}, {"NC_IN_FEED_COLD", "No"}});
        // What each view shows; a model goes before the next is made (a
        // new one resets the flowsheet).
        struct Shape {
            size_t rows, cols;
            bool nonSingular;
            std::string text;
        };
        auto shapes = [&](const Config& c) {
            std::vector<Shape> out;
            ModelPtr m = MakeFor(spec, c);
            if (!m) return out;
            for (TimeView view : {TimeView::Steady, TimeView::Dynamic}) {
                const auto a = Analyse(m.get(), view);
                out.push_back(
                    {a.system.rows.size(), a.system.cols.size(), a.parts.NonSingular(), kvhost::StructureText(a)});
            }
            return out;
        };
        const auto without = shapes(plain), with = shapes(flagsNo);
        ASSERT_EQ(without.size(), 2u);
        ASSERT_EQ(with.size(), 2u);
        for (size_t v = 0; v < 2; ++v) {
            EXPECT_TRUE(without[v].nonSingular) << without[v].text;
            EXPECT_EQ(with[v].rows, without[v].rows);
            EXPECT_EQ(with[v].cols, without[v].cols);
            EXPECT_TRUE(with[v].nonSingular) << with[v].text;
        }
    }
}

}  // namespace
