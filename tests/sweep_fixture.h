// The grids of option combinations that the sweeps run every model type
// through: the factors of each type (the options, components, connections,
// solids, polymer and chemistry a configuration can hold), a pairwise grid
// over them, and the fixture that makes the model of one configuration
// through its lifecycle with what a flowsheet gives fixed.
#pragma once
#include "found.h"
#include "structure_fixture.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kvtest {

// ---------------------------------------------------------------------------
// A configuration: what the flowsheet holds, the user values, and the
// connections of the model's ports.
struct Config {
    Names comps;
    Options user;
    std::map<std::string, Names> options, lists;  // flowsheet options and component lists
    Names connect;                                // single ports connected
    // Multi-stream outlet connections: port, connection name, phase ("" keeps the default).
    std::vector<std::array<std::string, 3>> outlets;
    std::string chemistry;  // "" none; "small": water, ammonia, carbon dioxide
    Names labels;
    std::set<std::string> tags;  // what the findings below look for
};

struct Level {
    std::string label;
    std::function<void(Config&)> apply;
};
struct Factor {
    std::string name;
    std::vector<Level> levels;
};

// Rows of level indices in which every pair of levels of every two factors
// occurs at least once: greedy, each row started from the first pair not yet
// covered and completed factor by factor with the level that covers most
// new pairs.
inline std::vector<std::vector<size_t>> Pairwise(const std::vector<size_t>& sizes) {
    const size_t n = sizes.size();
    std::vector<std::vector<std::vector<char>>> covered(n, std::vector<std::vector<char>>(n));
    size_t left = 0;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            covered[i][j].assign(sizes[i] * sizes[j], 0);
            left += sizes[i] * sizes[j];
        }
    std::vector<std::vector<size_t>> rows;
    constexpr size_t kUnset = static_cast<size_t>(-1);
    while (left > 0) {
        std::vector<size_t> row(n, kUnset);
        bool seeded = false;
        for (size_t i = 0; i < n && !seeded; ++i)
            for (size_t j = i + 1; j < n && !seeded; ++j)
                for (size_t k = 0; k < covered[i][j].size() && !seeded; ++k)
                    if (!covered[i][j][k]) {
                        row[i] = k / sizes[j];
                        row[j] = k % sizes[j];
                        seeded = true;
                    }
        auto gain = [&](size_t f, size_t level) {
            size_t g = 0;
            for (size_t o = 0; o < n; ++o) {
                if (o == f || row[o] == kUnset) continue;
                const size_t i = std::min(f, o), j = std::max(f, o);
                const size_t li = i == f ? level : row[o], lj = j == f ? level : row[o];
                g += !covered[i][j][li * sizes[j] + lj];
            }
            return g;
        };
        for (size_t f = 0; f < n; ++f) {
            if (row[f] != kUnset) continue;
            size_t best = 0, bestGain = 0;
            for (size_t l = 0; l < sizes[f]; ++l)
                if (const size_t g = gain(f, l); g > bestGain) best = l, bestGain = g;
            row[f] = best;
        }
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j) {
                char& c = covered[i][j][row[i] * sizes[j] + row[j]];
                if (!c) --left;
                c = 1;
            }
        rows.push_back(row);
    }
    return rows;
}

// Adds user values, replacing earlier ones of the same member.
inline void Give(Config& c, const Options& user) {
    for (const auto& [k, v] : user) c.user[k] = v;
}

inline Level Set(const std::string& label, const Options& user) {
    return {label, [user](Config& c) { Give(c, user); }};
}
// A factor whose levels each set one option to one of its values.
inline Factor OptionFactor(const std::string& name, const Names& values) {
    Factor f{name, {}};
    for (const auto& v : values) f.levels.push_back(Set(v, {{name, v}}));
    return f;
}

inline const Names kAllPhases = {"Vapor-Liquid",       "Liquid-Only",      "Vapor-Only",
                          "Solid-Only",         "Liquid-FreeWater", "Vapor-Liquid-FreeWater",
                          "Vapor-Liquid-Liquid"};
inline const Options kReverse = {{"GLOBALRFLOW", "true"}, {"PDRIVEN", "true"}};
inline const Names kElectrolyteComponents = {"WATER", "AMMONIA", "CARBON-DIOXIDE"};

// The components: none, water alone, and three.
inline Factor Components(const Names& three = {"WATER", "ETHANOL", "METHANE"}) {
    Factor f{"components", {}};
    for (size_t n : {0u, 1u, 3u})
        f.levels.push_back({std::to_string(n) + " components", [three, n](Config& c) {
                                c.comps.assign(three.begin(), three.begin() + static_cast<long>(n));
                            }});
    return f;
}

// Polymer or catalyst components, one or two, taken from the end of the
// component list (made up where it holds fewer). Two that are both
// components of the list are tagged ("2 polymer components").
inline Names Pick(Config& c, size_t n, const char* what) {
    Names out;
    for (size_t i = 0; i < n; ++i)
        out.push_back(i < c.comps.size() ? c.comps[c.comps.size() - 1 - i] : what + std::to_string(i + 1));
    std::reverse(out.begin(), out.end());
    if (n >= 2 && c.comps.size() >= n) c.tags.insert("2 " + std::string(what) + " components");
    return out;
}

// The exchanger: its inlets connected, one outlet connection on each side.
inline std::vector<Factor> ExchangerFactors() {
    std::vector<Factor> f;
    f.push_back(Components());
    Factor hot = OptionFactor("HOTVALIDPHASES", kAllPhases), cold = OptionFactor("COLDVALIDPHASES", kAllPhases);
    f.push_back(hot);
    f.push_back(cold);
    Factor holdups{"holdups", {Set("no holdup", {})}};
    for (const char* h : {"HOTIN", "HOTOUT", "COLDIN", "COLDOUT", "all "}) {
        const std::string name = h;
        holdups.levels.push_back({name + (name == "all " ? "" : " ") + "dynamic", [name](Config& c) {
                                      for (const char* each : {"HOTIN", "HOTOUT", "COLDIN", "COLDOUT"})
                                          if (name == "all " || name == each)
                                              c.user[std::string(each) + "MODE"] = "Dynamic";
                                      c.tags.insert("holdup");
                                  }});
    }
    f.push_back(holdups);
    f.push_back({"reverse flow", {Set("forward", {}), Set("reverse flow", kReverse)}});
    f.push_back({"outlets",
                 {{"one outlet connection a side",
                   [](Config& c) {
                       c.outlets.insert(c.outlets.end(), {{"OUTS_H", "A", ""}, {"OUTS_C", "A", ""}});
                       c.tags.insert("outlet connection");
                   }},
                  {"two outlet connections a side",
                   [](Config& c) {
                       c.outlets.insert(
                           c.outlets.end(),
                           {{"OUTS_H", "A", ""}, {"OUTS_H", "B", ""}, {"OUTS_C", "A", ""}, {"OUTS_C", "B", ""}});
                       c.tags.insert("outlet connection");
                       c.tags.insert("two outlets");
                   }},
                  {"single outlet ports", [](Config& c) {
                       c.connect.insert(c.connect.end(), {"OUT_H", "OUT_C"});
                       c.tags.insert("single outlet port");
                   }}}});
    f.push_back({"decant",
                 {{"no decant", nullptr},
                  {"decant ports",
                   [](Config& c) {
                       c.connect.insert(c.connect.end(), {"OUT_HWD", "OUT_CWD"});
                   }},
                  {"free-water outlets", [](Config& c) {
                       c.outlets.push_back({"OUTS_H", "W", "Free Water"});
                       c.outlets.push_back({"OUTS_C", "W", "Free Water"});
                       c.tags.insert("outlet connection");
                   }}}});
    f.push_back({"solids",
                 {{"no solids", nullptr},
                  {"NC solids",
                   [](Config& c) {
                       c.lists["NC1"] = {"COAL", "CHAR"};
                       Give(c, Options{{"SOLIDSPRESENT", "Yes"},
                                       {"STREAMCLASS", "MIXNC"},
                                       {"NC_IN_FEED_HOT", "Yes"},
                                       {"NC_IN_FEED_COLD", "Yes"}});
                       c.tags.insert("solids");
                   }},
                  {"CI solids", [](Config& c) {
                       c.lists["CI1"] = {"SAND", "LIME"};
                       c.tags.insert("solids");
                       Give(c, Options{{"SOLIDSPRESENT", "Yes"},
                                       {"STREAMCLASS", "MIXCISLD"},
                                       {"CI_IN_FEED_HOT", "Yes"},
                                       {"CI_IN_FEED_COLD", "Yes"}});
                   }}}});
    Factor attrs{"polymer and catalyst", {{"no polymer", nullptr}}};
    for (size_t n : {1u, 2u}) {
        attrs.levels.push_back({std::to_string(n) + " polymer", [n](Config& c) {
                                    c.options["POLYMER"] = Pick(c, n, "polymer");
                                    c.options["POLY-ATT"] = {"ZMOM", "SFLOW", "LCB", "SSMOM"};
                                    c.options["SEGMENTS"] = {"S1", "S2"};
                                    c.user["POLYMER_IN_HOT"] = c.user["POLYMER_IN_COLD"] = "Yes";
                                }});
        attrs.levels.push_back({std::to_string(n) + " catalyst", [n](Config& c) {
                                    c.options["CATALYST"] = Pick(c, n, "catalyst");
                                    c.options["SITES"] = {"2"};
                                    c.options["CATA-ATT"] = {"CPSFLOW", "P0FLOW"};
                                    c.user["CATALYST_IN_HOT"] = c.user["CATALYST_IN_COLD"] = "Yes";
                                }});
    }
    f.push_back(attrs);
    f.push_back({"heat-transfer coefficient",
                 {Set("U fixed", {}), Set("power-law hot", {{"HTCOPT", "Power-Law Hot"}}),
                  Set("power-law cold", {{"HTCOPT", "Power-Law Cold"}}),
                  Set("power-law hot-cold", {{"HTCOPT", "Power-Law Hot-Cold"}}),
                  Set("film, hot tube", {{"HTCOPT", "Film Coefficient"}, {"CALCTYPE", "Hot Tube"}}),
                  Set("film, hot shell", {{"HTCOPT", "Film Coefficient"}, {"CALCTYPE", "Hot Shell"}})}});
    f.push_back(
        {"LMTD",
         {Set("countercurrent", {}), Set("cocurrent", {{"LMTDFLOWDIR", "Cocurrent"}}),
          Set("countercurrent, crossover allowed", {{"LMTDMETHOD", "AllowT-Crossover"}}),
          Set("cocurrent, crossover allowed", {{"LMTDFLOWDIR", "Cocurrent"}, {"LMTDMETHOD", "AllowT-Crossover"}})}});
    return f;
}

// Electrolytes: the flowsheet's global chemistry (empty, as the flowsheet
// makes it) with true components.
inline Level Electrolyte() {
    return {"true components", [](Config& c) {
                c.options["CHEMISTRY"] = {"GLOBAL"};
                c.options["TRUE-COMP"] = {"Yes"};
                c.user["TRUECOMPS"] = "Yes";
            }};
}

// Polymer and catalyst attributes of a holdup on its own: one or two
// components (or none), the attribute sets the exchanger hands down.
inline Factor HoldupAttributes() {
    Factor f{"polymer and catalyst", {{"no polymer", nullptr}}};
    for (size_t n : {1u, 2u}) {
        f.levels.push_back({std::to_string(n) + " polymer", [n](Config& c) {
                                c.options["POLYMER"] = Pick(c, n, "polymer");
                                c.options["SEGMENTS"] = {"S1", "S2"};
                                Give(c, Options{{"POLYMERPROP", "true"},
                                                {"ATTS", "{ZMOM}"},
                                                {"SEGATTS", "{SFLOW}"},
                                                {"POLSCALESET", "{ZMOM, SFLOW}"}});
                            }});
        f.levels.push_back({std::to_string(n) + " catalyst", [n](Config& c) {
                                c.options["CATALYST"] = Pick(c, n, "catalyst");
                                Give(c, Options{{"CATALYSTPROP", "true"},
                                                {"SITES", "{1, 2}"},
                                                {"CATATTS", "{CPSFLOW}"},
                                                {"CATSITEATTS", "{P0FLOW}"}});
                            }});
    }
    return f;
}

inline Factor HoldupSolids() {
    return {"solids",
            {{"no solids", nullptr},
             {"NC solids",
              [](Config& c) {
                  c.lists["NCSOLIDS"] = {"COAL", "CHAR"};
                  Give(c, {{"SOLIDSPRESENT", "Yes"}, {"NCSOLID", "{1}"}});
              }},
             {"CI solids", [](Config& c) {
                  c.lists["CISOLIDS"] = {"SAND", "LIME"};
                  Give(c, {{"SOLIDSPRESENT", "Yes"}, {"CISOLID", "{1}"}});
              }}}};
}

inline std::vector<Factor> HoldupFactors() {
    return {Components(),
            OptionFactor("VALIDPHASES", kAllPhases),
            {"reverse flow", {Set("forward", {}), Set("reverse flow", kReverse)}},
            {"decant", {Set("no decant", {}), Set("decant", {{"DECANT", "true"}})}},
            {"heat capacity", {Set("no heat capacity", {}), Set("heat capacity", {{"EQHEATCAP", "Yes"}})}},
            HoldupSolids(),
            HoldupAttributes(),
            {"electrolytes", {{"apparent components", nullptr}, Electrolyte()}}};
}

inline std::vector<Factor> SideFactors() {
    return {Components(),
            OptionFactor("VALIDPHASES", kAllPhases),
            {"reverse flow", {Set("forward", {}), Set("reverse flow", kReverse)}},
            {"decant", {Set("no decant", {}), Set("decant", {{"DECANT", "true"}})}},
            OptionFactor("PRESOPT", {"Fixed", "Calculated"}),
            {"feed flash", {Set("no feed flash", {{"FEEDFLASH", "No"}}), Set("feed flash", {{"FEEDFLASH", "Yes"}})}},
            HoldupSolids(),
            {"polymer",
             {Set("no polymer", {}),
              {"polymer",
               [](Config& c) {
                   c.options["SEGMENTS"] = {"S1", "S2"};
                   c.user["POLYMERPROP"] = "true";
               }}}},
            {"electrolytes", {{"apparent components", nullptr}, Electrolyte()}},
            OptionFactor("MAINMODEL", {"Korvel", "MKorvel"})};
}

// A property or flash model: its property mode, the polymer option, and
// the options of its kind.
inline std::vector<Factor> PropertyFactors(const std::string& type) {
    std::vector<Factor> f = {type == "PROPS_EFLASH" ? Components(kElectrolyteComponents) : Components(),
                             OptionFactor("PROPMODE", {"Rigorous", "Local"})};
    const bool polymer = type != "PROPS_EFLASH" && type != "PROPS_SOLID";
    if (polymer)
        f.push_back({"polymer", {Set("no polymer", {}), {"polymer", [](Config& c) {
                                                             c.options["SEGMENTS"] = {"S1", "S2"};
                                                             c.user["POLYMERPROP"] = "Yes";
                                                         }}}});
    if (type == "PROPS_LWE" || type.rfind("PROPS_FLASH", 0) == 0 || type == "PROPS_EFLASH")
        f.push_back(OptionFactor(
            "FLASHBASIS", {"Equation", "Procedure", "ProcedurePH", "ProcedurePV", "ProcedureTV", "SmoothEquation"}));
    if (type.rfind("PROPS_FLASH", 0) == 0 || type == "PROPS_EFLASH") {
        f.push_back(OptionFactor("EFFTYPE", {"Vaporization", "Murphree"}));
    }
    if (type.rfind("PROPS_FLASH", 0) == 0) f.push_back(OptionFactor("PROPDAMPING", {"Off", "On"}));
    if (type == "PROPS_FLASH3") {
        f.push_back(OptionFactor("LLSTABILITYCHECK", {"Off", "On"}));
        f.push_back(OptionFactor("LIQIDMETHOD", {"Density", "Key components"}));
    }
    if (type == "PROPS_EFLASH") {
        f.erase(f.begin() + 1);  // no property mode of its own
        f.push_back(OptionFactor("VALIDPHASES",
                                 {"Vapor-Liquid", "Liquid-Only", "Vapor-Only", "Solid-Only", "Vapor-Liquid-Liquid"}));
        for (const char* flag : {"MATERIALBALANCE", "ENERGYBALANCE", "ENTROPYCALCULATION", "TCRXNS"})
            f.push_back(OptionFactor(flag, {"No", "Yes"}));
        f.push_back({"chemistry", {{"no reactions", nullptr}, {"small chemistry", [](Config& c) {
                                                                   if (c.comps.size() < 3) return;
                                                                   c.chemistry = "small";
                                                                   c.user["CHEMISTRYNAME"] = "CHEM1";
                                                               }}}});
    }
    return f;
}

// A model type of the sweep: its factors, what every configuration of it
// holds, and what stands given, as a flowsheet would give it: the stream
// variables of the inlet ports, or the root's members of the given prefixes
// (the inflows of a holdup or a side on its own), never the reverse-flow
// state.
struct Spec {
    std::string type;
    std::vector<Factor> factors;
    Config base;
    Names ports, prefixes;
};

// The small chemistry: water, ammonia as a dissociating species, carbon
// dioxide as the salt of reaction 2.
inline const Options kSmallChemistry = {{"NRXN", "{1,2,3}"},
                                 {"NSRXN", "{2}"},
                                 {"CTYPE(WATER)", "VLE"},
                                 {"CTYPE(AMMONIA)", "Dis"},
                                 {"CTYPE(CARBON-DIOXIDE)", "Salt"},
                                 {"CSALT(CARBON-DIOXIDE)", "2"},
                                 {"RXN_TYPE(1)", "Equil"},
                                 {"REAC(1)", "{WATER}"},
                                 {"PROD(1)", "{AMMONIA}"},
                                 {"STOIC(1,WATER)", "-1"},
                                 {"STOIC(1,AMMONIA)", "1"},
                                 {"RXN_TYPE(2)", "Salt"},
                                 {"REAC(2)", "{CARBON-DIOXIDE}"},
                                 {"PROD(2)", "{WATER,AMMONIA}"},
                                 {"STOIC(2,CARBON-DIOXIDE)", "-1"},
                                 {"STOIC(2,WATER)", "1"},
                                 {"STOIC(2,AMMONIA)", "2"},
                                 {"RXN_TYPE(3)", "Dis"},
                                 {"REAC(3)", "{AMMONIA}"},
                                 {"PROD(3)", "{WATER}"},
                                 {"STOIC(3,AMMONIA)", "-1"},
                                 {"STOIC(3,WATER)", "1"}};

class Sweep : public StructureTest {
public:
    // The model of a configuration through its lifecycle, with what the
    // spec names given fixed.
    ModelPtr MakeFor(const Spec& spec, const Config& c) {
        QV_Flowsheet& fs = QV_Flowsheet::Get();
        fs.Reset();
        for (const auto& [k, v] : c.options) fs.SetOption(k, v);
        for (const auto& [k, v] : c.lists) fs.SetComponentList(k, v);
        if (!c.chemistry.empty()) {
            ModelPtr chem = MakeModel("CHEMISTRY", kSmallChemistry, c.comps);
            if (!chem) return nullptr;
            fs.SetStructure("CHEM1", chem.release());  // the flowsheet takes over the reference
        }
        ModelPtr m = MakeModel(spec.type, c.user, c.comps, [&](QV_ModelType* model) {
            for (const auto& p : c.connect) FoundAt<QV_PortType>(model, p).SetConnected(true);
            for (const auto& o : c.outlets)
                EXPECT_NE(FoundAt<QV_MULTIPORT_BaseType>(model, o[0]).Connect(o[1].c_str()), nullptr);
        });
        if (!m) return m;
        for (const auto& o : c.outlets) {
            if (o[2].empty()) continue;
            const std::string path = (o[0] == "OUTS_H" ? "HOTOUTVALIDPHASE(" : "COLDOUTVALIDPHASE(") + o[1] + ")";
            QV_VarParamProp* t = kvhost::FindByPath(m.get(), path);
            EXPECT_NE(t, nullptr) << path;
            if (t) {
                EXPECT_EQ(kvhost::SetUserText(*t, o[2]), QV_ASSIGN_OK) << path;
            }
        }
        for (const auto& p : spec.ports) FixStream(At<QV_ModelType>(m.get(), p));
        FixMembers(m.get(), spec.prefixes);
        const auto r = kvhost::RunLifecycle(m.get());
        EXPECT_TRUE(r.settled) << r.error;
        ExpectNoRefusedModelValue(m.get(), r);
        return m;
    }
    // Fixes the real variables of the root's own members that start with
    // one of the prefixes, but the reverse-flow state.
    static void FixMembers(QV_ModelType* m, const Names& prefixes) {
        if (prefixes.empty()) return;
        for (int i = 0; i < m->PropertyCount(); ++i) {
            const std::string name = m->Property(i)->Name();
            const bool wanted = std::any_of(prefixes.begin(), prefixes.end(),
                                            [&](const std::string& p) { return name.rfind(p, 0) == 0; });
            if (!wanted || IsReverseState(name)) continue;
            ForEachMemberVariable(m->Property(i), [](QV_REALVARIABLE* v) {
                EXPECT_EQ(kvhost::SetUserText(v->SPEC(), "Fixed"), QV_ASSIGN_OK);
            });
        }
    }
    static std::string Trace(const Config& c) {
        std::string s;
        for (const auto& l : c.labels) s += (s.empty() ? "" : ", ") + l;
        return s;
    }
};

inline Config Build(const std::vector<Factor>& factors, const std::vector<size_t>& row, const Config& base) {
    Config c = base;
    for (size_t i = 0; i < factors.size(); ++i) {
        const Level& l = factors[i].levels[row[i]];
        if (l.apply) l.apply(c);
        c.labels.push_back(l.label);
    }
    return c;
}

// Rows of a grid: pairwise over every factor but the first, for each level
// of the first (the components), so every pair of options meets every
// component count.
inline std::vector<std::vector<size_t>> Grid(const std::vector<Factor>& factors) {
    std::vector<size_t> sizes;
    for (size_t i = 1; i < factors.size(); ++i) sizes.push_back(factors[i].levels.size());
    std::vector<std::vector<size_t>> pairs = Pairwise(sizes);
    if (sizes.size() == 1)
        for (size_t l = 0; l < sizes[0]; ++l) pairs.push_back({l});
    if (sizes.empty()) pairs.push_back({});
    std::vector<std::vector<size_t>> rows;
    for (size_t first = 0; first < factors[0].levels.size(); ++first)
        for (const auto& p : pairs) {
            rows.push_back({first});
            rows.back().insert(rows.back().end(), p.begin(), p.end());
        }
    return rows;
}

inline Spec ExchangerSpec() {
    Spec s{"KORVEL", ExchangerFactors(), {}, {"IN_H", "IN_C"}, {}};
    s.base.connect = {"IN_H", "IN_C"};
    return s;
}

inline std::vector<Spec> ModelSpecs() {
    std::vector<Spec> specs = {{"KORVELSIDE", SideFactors(), {}, {}, {"IN_F_"}},
                               {"KORVELDYNVOL", HoldupFactors(), {}, {}, {"IN_F_", "SIGMAF"}}};
    specs.back().base.tags = {"holdup"};
    for (const char* t : {"PROPS_VAPOR", "PROPS_LIQUID", "PROPS_SOLID", "PROPS_LWE", "PROPS_FLASH2", "PROPS_FLASH2W",
                          "PROPS_FLASH3", "PROPS_EFLASH"})
        specs.push_back({t, PropertyFactors(t), {}, {}, {}});
    return specs;
}

// ---------------------------------------------------------------------------

}  // namespace kvtest
