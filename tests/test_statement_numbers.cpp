// The statement numbers of every class level of the library, over the
// sweep's grids of option combinations of every model type: no two
// statements of one level share a number (one statement may assign many
// elements of one array, never two different members), and a level's own
// statements come after its globals' defaults.
//
// What is checked is one round of assignments of each model at its settled
// state, every object of its tree: the values the round assigned (the
// platform's journal) and the internal index sets it gave.
//
// The equations' numbers likewise, over the same grids: every numbered
// equation an object hands over lies in a block of its type's numbering
// whose groups hold the equation's group, and no number is written in two
// groups (two statements under one number). Where the exchanger's blocks
// share a group, what an equation reads tells them apart: a half's blocks
// hold equations that read that half. A statement named at a place past the
// end of its block (or of a block of places within one) is handed over
// under its number negated (kv::Block), and is named with the place the
// number would have taken.
#include "exchanger/main/statements.h"
#include "exchanger/volume/statements.h"
#include "kvhost/exchanger.h"
#include "kvhost/names.h"
#include "sweep_fixture.h"

#include <algorithm>
#include <map>
#include <optional>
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

// The halves of the exchanger by what their equations read: the members of
// a half, as both halves name theirs alike (HOT or COLD in the name of a
// side, a holdup or a variable, H or C in that of a port).
enum Halves { kNeither = 0, kHot = 1, kCold = 2 };

std::set<std::string> HalfMembers(const std::string& half, const std::string& port) {
    return {half + "SIDE", half + "INVOL", half + "OUTVOL",  // the side model and the holdups
            "IN_" + port, "OUT_" + port, "OUT_" + port + "WD", "OUTS_" + port,  // the ports
            "VOLIN" + half, "MASSIN" + half, "VOLOUT" + half, "MASSOUT" + half, "T_OUT_" + half, "P_OUT_" + half,
            "RHOM_NC_" + half, "MW_CI_" + half, "MWIN_CI_" + half, "RHO_CI_" + half};
}

// The halves an equation of the exchanger reads (Halves, or'ed), by the
// members its operands lie in, with the first operand it reads of each.
struct Reading {
    int halves = kNeither;
    std::string operand[3];
};
Reading HalvesRead(const std::map<const QV_VarParam*, std::string>& names, const QV_RecEquation& e) {
    static const std::set<std::string> hot = HalfMembers("HOT", "H"), cold = HalfMembers("COLD", "C");
    Reading r;
    for (const QV_Token& t : e.tokens) {
        if (t.kind != QV_Token::Var) continue;
        const auto it = names.find(t.var);
        if (it == names.end()) continue;
        const std::string& path = it->second;
        const size_t from = path.rfind('$', 0) == 0 ? 1 : 0;  // a derivative, named after its variable
        const std::string member = path.substr(from, path.find_first_of(".(", from) - from);
        const int half = hot.count(member) ? kHot : cold.count(member) ? kCold : kNeither;
        if (half && !(r.halves & half)) r.operand[half] = path;
        r.halves |= half;
    }
    return r;
}

// What the equations in a block of the exchanger read, where the block is
// one half's (its links, attributes or solids: that half and not the other)
// or the solids' molecular weights (neither half); none for the slip and
// the exchange, which read either half or both.
std::optional<int> BlockReads(const kv::Block& b) {
    auto is = [&](const kv::Block& other) { return other.first == b.first && other.size == b.size; };
    for (const kv::Block& both : {korvel::kLinkStatements, korvel::kAttributeStatements, korvel::kSolidsStatements})
        for (korvel::Half h : {korvel::Half::Hot, korvel::Half::Cold})
            if (is(korvel::HalfPart(both, h))) return h == korvel::Half::Hot ? kHot : kCold;
    if (is(korvel::kSolidsWeightStatements)) return kNeither;
    return std::nullopt;
}

// The blocks of places of a half's attributes and solids (statements.h).
struct Places {
    const char* what;
    kv::Block places;
};
const Places kAttributePlaces[] = {{"kCatalystChain", korvel::kCatalystChain},
                                   {"kMoments", korvel::kMoments},
                                   {"kDistribution", korvel::kDistribution},
                                   {"kPlainChain", korvel::kPlainChain},
                                   {"kSiteChain", korvel::kSiteChain}};
const Places kSolidsPlaces[] = {
    {"kLiquidWeights", korvel::kLiquidWeights},   {"kNcOutlets", korvel::kNcOutlets},
    {"kNcBothHoldups", korvel::kNcBothHoldups},   {"kNcOutletHoldup", korvel::kNcOutletHoldup},
    {"kNcInletHoldup", korvel::kNcInletHoldup},   {"kNcNoHoldup", korvel::kNcNoHoldup},
    {"kCiProperties", korvel::kCiProperties},     {"kCiBothHoldups", korvel::kCiBothHoldups},
    {"kCiOutletHoldup", korvel::kCiOutletHoldup}, {"kCiInletHoldup", korvel::kCiInletHoldup},
    {"kCiNoHoldup", korvel::kCiNoHoldup}};

// Where statement `stmt` lies in a numbering: "place 0 of the hot half's
// solids (place 0 of kNcBothHoldups)", or that it lies in none.
std::string PlaceIn(const std::vector<kv::EquationBlock>* blocks, int stmt) {
    if (!blocks) return "a model without a numbering";
    for (const kv::EquationBlock& b : *blocks) {
        if (stmt < b.statements.first || stmt > b.statements.Last()) continue;
        const int place = stmt - b.statements.first;
        std::string s = "place " + std::to_string(place) + " of " + b.what;
        auto within = [&](const kv::Block& both, const auto& places) {
            for (korvel::Half h : {korvel::Half::Hot, korvel::Half::Cold}) {
                const kv::Block part = korvel::HalfPart(both, h);
                if (part.first != b.statements.first || part.size != b.statements.size) continue;
                for (const Places& p : places)
                    if (p.places.Holds(place - p.places.first))
                        s += " (place " + std::to_string(place - p.places.first) + " of " + p.what + ")";
            }
        };
        within(korvel::kAttributeStatements, kAttributePlaces);
        within(korvel::kSolidsStatements, kSolidsPlaces);
        return s;
    }
    return "no block";
}

std::string HalvesText(int halves) {
    const char* text[] = {"neither half", "the hot half", "the cold half", "both halves"};
    return text[halves];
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
            if (stmt < 0) {
                ADD_FAILURE() << where(m, first) << ": statement " << stmt << " assigns " << target
                              << ": a place past the end of its block, which would take statement " << -stmt
                              << "\n  in " << configuration;
                return;
            }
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

    // The equations every object of the model handed over, checked against
    // its type's numbering where it declares one (Numbering): each numbered
    // equation lies in a block whose groups hold its group; and, for every
    // type, each number is written in one group. The host's report of the
    // statements left out agrees with what the objects handed over.
    void CheckEquations(QV_ModelType* root, const std::string& configuration) {
        for (const kvhost::Node& n : kvhost::Walk(root)) {
            const std::vector<kv::EquationBlock>* blocks = Numbering(kvhost::TypeName(n.model));
            const std::string where = TypeOf(n.model) + (n.path.empty() ? " (the model)" : " (" + n.path + ")");
            // Each numbered equation: its statement, its group, its block
            // (null where it lies in none or the type declares no numbering).
            struct Numbered {
                int stmt, group;
                const kv::EquationBlock* block;
                const QV_RecEquation* equation;
            };
            std::vector<Numbered> numbered;
            std::map<int, std::set<int>> groups;
            std::set<int> outside;  // the negated numbers reported
            for (const QV_RecEquation& e : n.model->Record().equations) {
                if (e.name.rfind("QV_Eqn", 0) != 0) continue;  // a labelled statement
                const int stmt = std::stoi(e.name.substr(6));
                if (stmt < 0) {
                    if (outside.insert(stmt).second)
                        ADD_FAILURE() << where << ": " << e.name
                                      << " is named at a place past the end of its block; as statement " << -stmt
                                      << " it would take " << PlaceIn(blocks, -stmt) << "\n  in " << configuration;
                    continue;
                }
                groups[stmt].insert(e.group);
                const kv::EquationBlock* in = nullptr;
                if (blocks)
                    for (const kv::EquationBlock& b : *blocks)
                        if (b.statements.first <= stmt && stmt <= b.statements.Last()) in = &b;
                numbered.push_back({stmt, e.group, in, &e});
            }
            for (const auto& [stmt, in] : groups)
                if (in.size() > 1)
                    ADD_FAILURE() << where << ": QV_Eqn" << stmt << " is written in groups " << *in.begin() << " and "
                                  << *in.rbegin() << ": two statements share the number\n  in " << configuration;
            if (!blocks) continue;
            // The platform numbers an object's groups from the last one
            // registered before it set up, which the record does not keep:
            // the base is the one that most of its equations agree with, so
            // that the few that stray are the ones named.
            auto fits = [](const Numbered& e, int base) {
                return e.block && e.block->firstGroup <= e.group - base && e.group - base <= e.block->lastGroup;
            };
            int base = 0;
            size_t most = 0;
            for (const Numbered& c : numbered) {
                if (!c.block) continue;
                const int candidate = c.group - c.block->firstGroup;
                const size_t agree = static_cast<size_t>(
                    std::count_if(numbered.begin(), numbered.end(), [&](const Numbered& e) { return fits(e, candidate); }));
                if (agree > most) most = agree, base = candidate;
            }
            std::set<int> reported;
            for (const Numbered& e : numbered) {
                if (fits(e, base) || !reported.insert(e.stmt).second) continue;
                if (!e.block)
                    ADD_FAILURE() << where << ": QV_Eqn" << e.stmt << " (group " << e.group - base
                                  << ") lies in no block of its numbering, which ends at "
                                  << blocks->back().statements.Last() << "\n  in " << configuration;
                else
                    ADD_FAILURE() << where << ": QV_Eqn" << e.stmt << " (group " << e.group - base << ") lies in "
                                  << e.block->what << ", statements " << e.block->statements.first << " to "
                                  << e.block->statements.Last() << " of groups " << e.block->firstGroup << " to "
                                  << e.block->lastGroup << "\n  in " << configuration;
            }
            if (kvhost::TypeName(n.model) != "QV_KORVEL") continue;
            const auto names = kvhost::OperandNames(n.model);
            for (const Numbered& e : numbered) {
                const std::optional<int> want = e.block ? BlockReads(e.block->statements) : std::nullopt;
                if (!want) continue;
                const Reading read = HalvesRead(names, *e.equation);
                if (read.halves == *want || !reported.insert(e.stmt).second) continue;
                const int stray = read.halves & ~*want;  // the half it should not read, if any
                ADD_FAILURE() << where << ": QV_Eqn" << e.stmt << " (group " << e.group - base << ") lies in "
                              << e.block->what << ", statements " << e.block->statements.first << " to "
                              << e.block->statements.Last() << ", which read " << HalvesText(*want) << ", but reads "
                              << (stray ? HalvesText(stray) + " (" + read.operand[stray == kCold ? kCold : kHot] + ")"
                                        : HalvesText(read.halves))
                              << "\n  in " << configuration;
            }
        }
        EXPECT_NO_THROW(kvhost::ExchangerLeftOut(root)) << configuration;
    }

    // The numbering a model type declares, by its class name; null where it
    // declares none.
    static const std::vector<kv::EquationBlock>* Numbering(const std::string& type) {
        static const std::map<std::string, std::vector<kv::EquationBlock>> kTypes = {
            {"QV_KORVEL", {std::begin(korvel::kNumbering), std::end(korvel::kNumbering)}},
            {"QV_KORVELDYNVOL", {std::begin(exchanger::holdup::kNumbering), std::end(exchanger::holdup::kNumbering)}}};
        const auto it = kTypes.find(type);
        return it == kTypes.end() ? nullptr : &it->second;
    }

    size_t CheckGrid(const Spec& spec, void (StatementNumbers::*check)(QV_ModelType*, const std::string&)) {
        size_t runs = 0;
        for (const auto& row : Grid(spec.factors)) {
            const Config c = Build(spec.factors, row, spec.base);
            ModelPtr m = MakeFor(spec, c);
            if (!m) {
                ADD_FAILURE() << spec.type << ": " << Trace(c) << ": not made";
                continue;
            }
            ++runs;
            (this->*check)(m.get(), spec.type + ": " + Trace(c));
            if (HasFailure()) break;  // one configuration's report is enough
        }
        return runs;
    }
};

TEST_F(StatementNumbers, TheExchangerAndEveryObjectItHoldsNumberEachStatementOnce) {
    const Spec spec = ExchangerSpec();
    EXPECT_EQ(CheckGrid(spec, &StatementNumbers::Check), Grid(spec.factors).size());
}

TEST_F(StatementNumbers, TheSideHoldupAndPropertyModelsNumberEachStatementOnce) {
    for (const Spec& spec : ModelSpecs())
        EXPECT_EQ(CheckGrid(spec, &StatementNumbers::Check), Grid(spec.factors).size()) << spec.type;
}

TEST_F(StatementNumbers, EveryEquationOfTheExchangerAndItsObjectsLiesInItsBlock) {
    const Spec spec = ExchangerSpec();
    EXPECT_EQ(CheckGrid(spec, &StatementNumbers::CheckEquations), Grid(spec.factors).size());
}

TEST_F(StatementNumbers, EveryEquationOfTheSideHoldupAndPropertyModelsLiesInItsBlock) {
    for (const Spec& spec : ModelSpecs())
        EXPECT_EQ(CheckGrid(spec, &StatementNumbers::CheckEquations), Grid(spec.factors).size()) << spec.type;
}

// A numbering's blocks follow one another from statement 1, none empty, so
// that every number lies in one block at most and growing a block moves
// the ones after it.
TEST(EquationNumbering, BlocksFollowOneAnotherFromOne) {
    for (const char* type : {"QV_KORVEL", "QV_KORVELDYNVOL"}) {
        const std::vector<kv::EquationBlock>* blocks = StatementNumbers::Numbering(type);
        ASSERT_NE(blocks, nullptr) << type;
        int next = 1;
        for (const kv::EquationBlock& b : *blocks) {
            EXPECT_EQ(b.statements.first, next) << type << ": " << b.what;
            EXPECT_GT(b.statements.size, 0) << type << ": " << b.what;
            EXPECT_LE(b.firstGroup, b.lastGroup) << type << ": " << b.what;
            next = b.statements.first + b.statements.size;
        }
    }
}

// A place outside its block takes no number of the next block: as the
// code runs it gives the number it would take, negated, which no block
// holds; through a block of places, the number of the whole it would take.
// (A constant place does not compile: NumberingProbe.*.)
TEST(EquationNumbering, APlaceOutsideItsBlockTakesNoNumber) {
    const kv::Block half{500, 100}, outlets{4, 10};
    struct Case {
        int place, stmt;
    };
    for (const Case& c : {Case{0, 504}, Case{9, 513}, Case{10, -514}, Case{-1, -505}})
        EXPECT_EQ(half[outlets[c.place]], c.stmt) << "place " << c.place;
    EXPECT_EQ(half[100], -600);
    // Through In, a block of places as the part's statements: a place past
    // the end of the block or negative, and a place the block holds past
    // the end of the part (a block that runs past its part's end, or lies
    // wholly after it).
    struct InCase {
        kv::Block places;
        int place, stmt;
    };
    const kv::Block pastPart{95, 10}, afterPart{100, 2};
    const InCase inCases[] = {
        {outlets, 0, 504},   {outlets, 9, 513},  {outlets, 10, -514}, {outlets, -1, -505},
        {pastPart, 0, 595},  {pastPart, 4, 599}, {pastPart, 5, -600}, {pastPart, 10, -605},
        {afterPart, 0, -600},
    };
    for (const InCase& c : inCases)
        EXPECT_EQ(c.places.In(half)[c.place], c.stmt)
            << "place " << c.place << " of {" << c.places.first << ", " << c.places.size << "}";
    // A block of places within one that runs past the part: its places
    // past the part stay outside.
    const kv::Block within{3, 4};
    EXPECT_EQ(within.In(pastPart.In(half))[2], -600);
}

}  // namespace
