// The component list each procedure call keeps, at every call statement of
// the library. Over the sweep's grids (for the flash and property models
// every combination of their options, as their calls hang on three of them
// at once), each call keeps the list its model gives it, named by its path
// from the model that made the call, and every call statement of each
// model type is reached.
#include <map>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "kvhost/names.h"
#include "sweep_fixture.h"

using namespace kvtest;

namespace {

// The procedure classes that take no component list: the local-model
// classes, which read the local parameter set instead, and those that
// compute no property.
const std::set<std::string> kNoList = {"QVProc_PENTH_MOL_VAPL",  "QVProc_PDENS_MOL_VAPL",  "QVProc_PENTH_MOL_LIQL",
                                       "QVProc_PDENS_MASS_LIQL", "QVProc_PMOLWEIGHTL",     "QVProc_PKVALUESL",
                                       "QVProc_PENTH_MOL_WATL",  "QVProc_PDENS_MASS_WATL", "QVProc_PKVALUES_WATL",
                                       "QVProc_PKLWVALUEL",      "QVProc_PPHASEFAC",       "QVProc_PLMTD",
                                       "QVProc_PMINRAMP",        "QVProc_PLIMIT",          "QVProc_PDIVIDE"};

// A model type's calls: how many call statements it has (each with an
// identifier of its own), the list every call of a class that takes one
// keeps, and the classes whose calls keep another.
struct Kept {
    std::string type;
    size_t statements;
    std::string list;
    std::map<std::string, std::string> except = {};
};

const Kept kKept[] = {
    {"QV_PROPS_VAPOR", 8, "ComponentList"},
    {"QV_PROPS_LIQUID", 9, "ComponentList"},
    {"QV_PROPS_SOLID", 3, "ComponentList"},
    {"QV_PROPS_LWE", 18, "ComponentList"},
    {"QV_PROPS_FLASH2", 42, "ComponentList"},
    {"QV_PROPS_FLASH2W", 53, "ComponentList"},
    {"QV_PROPS_FLASH3", 68, "ComponentList"},
    {"QV_PROPS_EFLASH", 25, "ComponentList"},
    {"QV_KORVELSIDE", 9, "ComponentList"},
    // The holdup's solids calls keep its own substream lists.
    {"QV_KORVELDYNVOL",
     11,
     "ComponentList",
     {{"QVProc_PDENS_MASS_NCSOLID", "NCSOLIDS"}, {"QVProc_PDENS_MOL_CISOL", "CISOLIDS"}}},
    // The exchanger's solids calls keep its substream lists, not those of
    // the port whose stream they compute.
    {"QV_KORVEL",
     28,
     "CISOLIDS",
     {{"QVProc_PENTH_MASS_NCSOLID", "NCSOLIDS"}, {"QVProc_PDENS_MASS_NCSOLID", "NCSOLIDS"}}},
};

// Every combination of the levels of the factors, the first (the
// components) at its last level alone.
std::vector<std::vector<size_t>> Product(const std::vector<Factor> &factors) {
    std::vector<std::vector<size_t>> rows = {{factors[0].levels.size() - 1}};
    for (size_t f = 1; f < factors.size(); ++f) {
        std::vector<std::vector<size_t>> more;
        for (const auto &r : rows)
            for (size_t l = 0; l < factors[f].levels.size(); ++l) {
                more.push_back(r);
                more.back().push_back(l);
            }
        rows = more;
    }
    return rows;
}

class KeptLists : public Sweep {
public:
    struct Reached {
        std::map<std::string, std::set<std::string>> lists;  // by procedure class
        std::set<int> statements;
    };
    std::map<std::string, Reached> reached;  // by model type

    // The calls of every object of a tree, by its type.
    void Collect(QV_ModelType *root) {
        for (const kvhost::Node &n : kvhost::NamedNodes(root)) {
            const QV_ProcRecord &procs = n.model->ProcRecord();
            Reached &r = reached[kvhost::TypeName(n.model)];
            for (const QV_RecProcCall &c : procs.Calls()) {
                if (!c.procedure || c.equations.empty()) continue;
                r.lists[kvhost::Demangle(typeid(*c.procedure).name())].insert(KeptList(*c.procedure, *n.model));
                r.statements.insert(procs.EquationAt(static_cast<size_t>(c.equations.front()))->Statement());
            }
        }
    }
};

// What the grids leave out, reached by running a type's grid once more
// with these values given too: the salts' density at 25 C, and the side's
// pressure drop from the pressures without reverse flow, with the inlet's
// molecular weight of its own from block version 20 on.
const std::map<std::string, Options> kOnceMoreWith = {
    {"PROPS_EFLASH", {{"APPROXSOLIDDEN", "Yes"}}},
    {"KORVELSIDE",
     {{"GLOBALRFLOW", "false"},
      {"PDRIVEN", "true"},
      {"PRESOPT", "Calculated"},
      {"FEEDFLASH", "No"},
      {"BLOCKVERSION", "20"}}},
};

TEST_F(KeptLists, EveryCallKeepsTheListItsModelGivesIt) {
    std::vector<Spec> specs = ModelSpecs();
    specs.push_back(ExchangerSpec());
    for (const Spec &spec : specs) {
        std::vector<Options> passes = {{}};
        if (const auto more = kOnceMoreWith.find(spec.type); more != kOnceMoreWith.end())
            passes.push_back(more->second);
        const bool product = spec.type.rfind("PROPS_", 0) == 0 && spec.type != "PROPS_EFLASH";
        for (const Options &pass : passes)
            for (const auto &row : product ? Product(spec.factors) : Grid(spec.factors)) {
                Config c = Build(spec.factors, row, spec.base);
                Give(c, pass);
                ModelPtr m = MakeFor(spec, c);
                ASSERT_TRUE(m) << spec.type << ": " << Trace(c);
                Collect(m.get());
            }
    }
    Names problems;
    for (const Kept &k : kKept) {
        const auto found = reached.find(k.type);
        if (found == reached.end()) {
            problems.push_back(k.type + ": no call reached");
            continue;
        }
        const Reached &r = found->second;
        if (r.statements.size() != k.statements)
            problems.push_back(k.type + ": " + std::to_string(r.statements.size()) + " call statements reached, not " +
                               std::to_string(k.statements));
        for (const auto &[procedure, lists] : r.lists) {
            const auto except = k.except.find(procedure);
            const std::string want = kNoList.count(procedure)   ? "none"
                                     : except != k.except.end() ? except->second
                                                                : k.list;
            for (const std::string &list : lists)
                if (list != want) problems.push_back(k.type + " " + procedure + " keeps " + list + ", not " + want);
        }
        for (const auto &[procedure, list] : k.except)
            if (!r.lists.count(procedure)) problems.push_back(k.type + " " + procedure + ": no call reached");
        reached.erase(found);
    }
    for (const auto &[type, r] : reached)
        if (!r.statements.empty()) problems.push_back(type + ": calls of a type the table does not hold");
    EXPECT_EQ(problems, Names{});
}

}  // namespace
