// The statement numbers of every class level of the library, over the
// sweep's grids of option combinations of every model type: no two
// statements of one level share a number (one statement may assign many
// elements of one array, never two different members), and a level's own
// statements come after its globals' defaults.
//
// What is checked is one round of assignments of each model at its settled
// state, every object of its tree: the values the round assigned (the
// platform's journal) and the internal index sets it gave.
#include "kvhost/names.h"
#include "sweep_fixture.h"

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace kvtest;

namespace {

// Whether an object is one of the flowsheet's globals.
bool IsGlobal(const QV_Containable* c) {
    return c && !c->Owner() && QV_Flowsheet::Get().Global(c->Name()) == c;
}

// The member an object is, every array key left out: "HOTSIDE.X()",
// "OUTS_H.CONNECTION().ComponentList"; a flowsheet global as "global T_MIN".
std::string KeyFree(const QV_Containable* c) {
    if (IsGlobal(c)) return std::string("global ") + c->Name();
    std::vector<std::string> parts;  // from the object up to the root, which is left out
    for (; c && c->Owner(); c = c->Owner())
        parts.push_back(dynamic_cast<const QV_Matrix*>(c->Owner()) ? "()" : c->Name());
    std::string path;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) path += (path.empty() || *it == "()" ? "" : ".") + *it;
    return path;
}

// The member a target is ("HOTSIDE.X().SPEC"): two targets of one statement
// must have the same member.
std::string Member(const QV_VarParamProp* t) {
    return kvhost::TargetText([](const QV_VarParam* v) { return KeyFree(v); }, t);
}

// Whether a target is a flowsheet global or an attribute of one.
bool TargetsGlobal(const QV_VarParamProp* t) {
    if (const auto* a = dynamic_cast<const QV_Attribute*>(t))
        return TargetsGlobal(dynamic_cast<const QV_VarParamProp*>(a->Owner()));
    return IsGlobal(dynamic_cast<const QV_Containable*>(t));
}

// A target by its path below the root ("HOTSIDE.X(WATER).SPEC").
std::string TargetPath(const std::map<const QV_VarParam*, std::string>& names, const QV_VarParamProp* t) {
    return kvhost::TargetText(
        [&](const QV_VarParam* v) {
            auto it = names.find(v);
            return it != names.end() ? it->second : std::string(v->Name());
        },
        t);
}

// The model type of an object, from its description ("KORVELSIDE").
std::string TypeOf(const QV_ModelType* m) {
    const std::string d = m->QV_DefaultDESCRIPTION() ? m->QV_DefaultDESCRIPTION() : "";
    const size_t space = d.find(' ');
    if (space == std::string::npos) return d;
    const size_t tab = d.find('\t', space);
    return d.substr(space + 1, tab == std::string::npos ? std::string::npos : tab - space - 1);
}

class StatementNumbers : public Sweep {
public:
    // One round of assignments of the settled model, every object of its
    // tree, checked: within one class level of one object (the first word
    // of its values tells the levels apart), every statement number has one
    // member, and no own statement is at or before the last global default.
    void Check(QV_ModelType* root, const std::string& configuration) {
        QV_Flowsheet& fs = QV_Flowsheet::Get();
        const std::vector<kvhost::Node> nodes = kvhost::Walk(root);
        for (const kvhost::Node& n : nodes) n.model->Record().indexInits.clear();
        fs.ClearJournal();
        fs.SetJournal(true);
        const auto round = kvhost::RunAssignments(root);
        fs.SetJournal(false);
        ASSERT_TRUE(round.settled) << round.error;
        ASSERT_EQ(kvhost::Walk(root).size(), nodes.size()) << "the round changed the tree";

        const auto names = kvhost::OperandNames(root);
        std::map<const QV_ModelType*, const kvhost::Node*> nodeOf;
        for (const kvhost::Node& n : nodes) nodeOf[n.model] = &n;
        // A class level: an object and the first word of its statements.
        using Level = std::pair<const QV_ModelType*, unsigned>;
        struct Seen {
            std::string member;
            std::string target;
        };
        std::map<std::tuple<const QV_ModelType*, unsigned, int>, Seen> seen;
        std::set<std::tuple<const QV_ModelType*, unsigned, int>> reported;
        std::map<Level, int> lastGlobal, firstOwn;
        std::map<Level, std::string> firstOwnTarget;
        auto where = [&](const QV_ModelType* m, unsigned first) {
            const kvhost::Node* n = nodeOf.count(m) ? nodeOf[m] : nullptr;
            std::string s = TypeOf(m);
            if (n) {
                s += n->path.empty() ? " (the model)" : " (" + n->path + ")";
                const unsigned own = static_cast<unsigned>(kvhost::FirstWordAt(n->depth));
                if (first != own) s += ", its base level " + std::to_string(own - first);
            }
            return s;
        };
        auto note = [&](const QV_ModelType* m, unsigned first, int stmt, const std::string& member,
                        const std::string& target, bool global) {
            auto [it, fresh] = seen.try_emplace({m, first, stmt}, Seen{member, target});
            if (!fresh && it->second.member != member && reported.insert({m, first, stmt}).second)
                ADD_FAILURE() << where(m, first) << ": statement " << stmt << " assigns " << it->second.target
                              << " and " << target << "\n  in " << configuration;
            const Level level{m, first};
            if (global) {
                lastGlobal[level] = std::max(lastGlobal[level], stmt);
            } else if (!firstOwn.count(level) || stmt < firstOwn[level]) {
                firstOwn[level] = stmt;
                firstOwnTarget[level] = target;
            }
        };
        for (const QV_JournalEntry& e : fs.Journal()) {
            if (e.origin != QV_Origin::Model || !e.source) continue;
            note(e.source, e.value.First(), e.value.Statement(), Member(e.target), TargetPath(names, e.target),
                 TargetsGlobal(e.target));
        }
        for (const kvhost::Node& n : nodes)
            for (const auto& i : n.model->Record().indexInits)
                note(n.model, i.first, i.stmt, "index set " + i.set, "index set " + i.set, false);
        for (const auto& [level, last] : lastGlobal) {
            auto own = firstOwn.find(level);
            if (own != firstOwn.end() && own->second <= last)
                ADD_FAILURE() << where(level.first, level.second) << ": statement " << own->second << " ("
                              << firstOwnTarget[level] << ") is not after the globals' defaults, which end at "
                              << last << "\n  in " << configuration;
        }
    }

    size_t CheckGrid(const Spec& spec) {
        size_t runs = 0;
        for (const auto& row : Grid(spec.factors)) {
            const Config c = Build(spec.factors, row, spec.base);
            ModelPtr m = MakeFor(spec, c);
            if (!m) {
                ADD_FAILURE() << spec.type << ": " << Trace(c) << ": not made";
                continue;
            }
            ++runs;
            Check(m.get(), spec.type + ": " + Trace(c));
            if (HasFailure()) break;  // one configuration's report is enough
        }
        return runs;
    }
};

TEST_F(StatementNumbers, TheExchangerAndEveryObjectItHoldsNumberEachStatementOnce) {
    const Spec spec = ExchangerSpec();
    EXPECT_EQ(CheckGrid(spec), Grid(spec.factors).size());
}

TEST_F(StatementNumbers, TheSideHoldupAndPropertyModelsNumberEachStatementOnce) {
    for (const Spec& spec : ModelSpecs()) EXPECT_EQ(CheckGrid(spec), Grid(spec.factors).size()) << spec.type;
}

}  // namespace
