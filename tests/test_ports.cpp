// The stream ports: the material-port chain, the solids-carrying port and the
// multi-stream port over it, seen through the platform's interfaces.
#include "fixture.h"
#include "found.h"

#include <algorithm>
#include <cctype>
#include <map>

using namespace kvtest;

namespace {

// Fixture helpers that flatten the flowsheet journal and a model's member list into strings and
// vectors, so each test compares against one whole expected literal and a wrong order shows up as
// a mismatch.
class Ports : public LibraryTest {
protected:
    // "name = value @second,first,statement" for each journal entry, with the
    // target named by its path below the port ("T.UPPER", "ZREV(A)").
    std::vector<std::string> Journal(QV_ModelType* root) {
        // Paths of the operands below root, built once before the journal is read; a target that
        // is not in this map prints as "?" instead of stopping the test.
        const auto names = kvhost::OperandNames(root);
        auto nameOf = [&](const QV_VarParamProp* t) -> std::string {
            // AttributeKind() indexes this table directly, so kinds 0 to 3 must keep this order:
            // kind 1 gives ".UPPER", as in the entry "T.UPPER = 9726.85".
            static const char* attr[] = {".LOWER", ".UPPER", ".SPEC", ".VALID"};
            std::string suffix;
            // An attribute has no path of its own, so it is named by its owning operand plus the
            // suffix; TREV's upper bound prints as "TREV.UPPER".
            if (auto* a = dynamic_cast<const QV_Attribute*>(t)) {
                suffix = attr[a->AttributeKind()];
                t = a->Owner();
            }
            auto it = names.find(dynamic_cast<const QV_VarParam*>(t));
            return (it == names.end() ? std::string("?") : it->second) + suffix;
        };
        std::vector<std::string> out;
        for (const auto& e : QV_Flowsheet::Get().Journal()) {
            // Every journal entry must have been assigned without complaint; a refused entry is
            // reported by its target name but still added to the output, so the comparison below
            // also shows where it fell.
            EXPECT_EQ(e.status, QV_ASSIGN_OK) << nameOf(e.target);
            // The order is second word, first word, statement: an entry with first word 2, second
            // word 7 and statement 1 prints as "@7,2,1".
            out.push_back(nameOf(e.target) + " = " + e.value.Text() + " @" + std::to_string(e.value.Second()) + "," +
                          std::to_string(e.value.First()) + "," + std::to_string(e.value.Statement()));
        }
        return out;
    }
    // Statement numbers of the journal entries assigned with a first word.
    static std::vector<int> Statements(unsigned first) {
        std::vector<int> out;
        for (const auto& e : QV_Flowsheet::Get().Journal())
            if (e.value.First() == first) out.push_back(e.value.Statement());
        return out;
    }
    // Resolves a member by its path and assigns it as user text; a failing ASSERT returns only
    // from this helper, so the calling test goes on to its later checks.
    void SetUser(QV_ModelType* m, const std::string& path, const std::string& text) {
        QV_VarParamProp* t = kvhost::FindByPath(m, path);
        ASSERT_NE(t, nullptr) << path;
        ASSERT_EQ(kvhost::SetUserText(*t, text), QV_ASSIGN_OK) << path;
    }
    // Members in declaration order joined by single spaces, e.g. "F Z T P H" for MAINPORT; a model
    // without members gives an empty string.
    static std::string Names(const QV_ModelType* m) {
        std::string s;
        for (int i = 0; i < m->PropertyCount(); ++i) s += std::string(i ? " " : "") + m->Property(i)->Name();
        return s;
    }
};

// Column order of the accepts rows below: the c-th character of a row answers for kPortTypes[c],
// so both lists must change together.
const char* const kPortTypes[] = {"MAINPORT",        "MOLEFRACTIONPORT", "MATERIALPORT",      "MATERIALPORTR",
                                  "MATERIALPORTREV", "MATERIALPORTRP",   "MATERIALPORTRPREV", "APPORT"};

TEST_F(Ports, ContainerDerivesFromAcceptsTheDescriptionsOfTheChainInAnyLetterCase) {
    // Row: the port class; column: the description of each port type in the
    // order of kPortTypes. The reverse port is a sibling of MATERIALPORTR, so
    // neither accepts the other; the multi-stream port accepts only its own.
    const std::map<std::string, std::string> accepts = {
        {"MAINPORT", "10000000"},       {"MOLEFRACTIONPORT", "11000000"},  {"MATERIALPORT", "11100000"},
        {"MATERIALPORTR", "11110000"},  {"MATERIALPORTREV", "11101000"},   {"MATERIALPORTRP", "11110100"},
        {"MATERIALPORTRPREV", "11110110"}, {"APPORT", "11110111"},         {"multiport", "00000000"}};
    // The multi-stream port is not created on its own; it is reached as the OUTS member of a
    // TESTMULTI model, which owns it for the whole test.
    auto holder = Create("TESTMULTI");
    ASSERT_TRUE(holder);
    // Reading a row: MATERIALPORTREV's "11101000" accepts MAINPORT, MOLEFRACTIONPORT, MATERIALPORT
    // and itself, but neither MATERIALPORTR nor any type after it.
    for (const auto& [type, row] : accepts) {
        // own keeps a created port alive for one iteration; for the multi-stream port it stays
        // empty because holder owns OUTS.
        ModelPtr own;
        QV_ModelType* port = nullptr;
        if (type == "multiport") {
            port = &Found(dynamic_cast<QV_ModelType*>(holder->FindProperty("OUTS")), "OUTS");
            EXPECT_TRUE(port->ContainerDerivesFrom("multiport"));
        } else {
            own = Create(type);
            port = own.get();
            // A created port's own description has the form "Port <type>\tV12", the same text the
            // inner loop asks about.
            EXPECT_STREQ(port->QV_DefaultDESCRIPTION(), ("Port " + type + "\tV12").c_str());
        }
        ASSERT_NE(port, nullptr) << type;
        for (size_t c = 0; c < std::size(kPortTypes); ++c) {
            // Three spellings of one description: as built, all lower case, and with every even
            // index lowered; "Port MAINPORT\tV12" becomes "port MaInPoRt\tv12" in the mixed form.
            std::string desc = std::string("Port ") + kPortTypes[c] + "\tV12", lower = desc, mixed = desc;
            // The lambda takes unsigned char so std::tolower receives a value it is defined for.
            std::transform(desc.begin(), desc.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
            for (size_t i = 0; i < mixed.size(); i += 2) mixed[i] = static_cast<char>(std::tolower(mixed[i]));
            // All three spellings must give the same answer, so a comparison that depends on
            // letter case fails here.
            for (const std::string& name : {desc, lower, mixed})
                EXPECT_EQ(port->ContainerDerivesFrom(name.c_str()), row[c] == '1') << type << " asked " << name;
        }
        // The same words with a space where the tab was: no port accepts them, so the separator is
        // compared as written.
        EXPECT_FALSE(port->ContainerDerivesFrom("Port MAINPORT V12")) << "the tab is part of the text";
    }
}

TEST_F(Ports, EachLevelDeclaresItsMembersAfterItsParentsWithItselfAsOwner) {
    // Each level's list is its parent's plus its own members, which is how the test states that
    // inherited members come first; rev is a tail added to either MATERIALPORT's or
    // MATERIALPORTRP's list.
    const std::string main = "F Z T P H", mole = main + " V", mat = mole + " T_MAX T_MIN AV", r = mat + " SLIP",
                      rev = " AVREV TREV HREV ZREV",
                      rp = r + " SEGMENTS SITES ATTS SEGATTS SITEATTS SITESEGATTS CATATTS CATSITEATTS POLSCALAR "
                               "POLSEG POLSITE POLSITESEG CATSCALAR CATSITE RSET W";
    // The solids port: links in alphabetical order, and each interval set
    // declared just before the distribution indexed by it.
    const std::string apport =
        rp + rev +
        " CAUSR1COMPS CAUSR2COMPS CAUSR3COMPS CAUSR4COMPS CAUSR5COMPS CAUSRACOMPS CAUSRATTS CAUSRBCOMPS CAUSRCCOMPS "
        "CAUSRDCOMPS CAUSRECOMPS GENANALATTS GENANALCOMPS NINTERVALSCI NINTERVALSNC PROXANALATTS PROXANALCOMPS "
        "SULFANALATTS SULFANALCOMPS ULTANALATTS ULTANALCOMPS NCSOLIDS CISOLIDS NCSOLID CISOLID PSDCI PSDNC T_NC FM_NC "
        "ZM_NC VM_NC HM_NC QV_PSD_NC_SET2 PSD_NC PROXANAL ULTANAL SULFANAL GENANAL T_CI F_CI Z_CI V_CI H_CI "
        "QV_PSD_CI_SET2 PSD_CI CAUSR1 CAUSR2 CAUSR3 CAUSR4 CAUSR5 CAUSRA CAUSRB CAUSRC CAUSRD CAUSRE";
    // MATERIALPORTREV is mat + rev and MATERIALPORTRPREV is rp + rev, so the same four reverse
    // members follow two different parents.
    const std::map<std::string, std::string> want = {
        {"MAINPORT", main},      {"MOLEFRACTIONPORT", mole},   {"MATERIALPORT", mat},        {"MATERIALPORTR", r},
        {"MATERIALPORTREV", mat + rev}, {"MATERIALPORTRP", rp}, {"MATERIALPORTRPREV", rp + rev}, {"APPORT", apport}};
    for (const auto& [type, names] : want) {
        auto port = Create(type);
        ASSERT_TRUE(port);
        EXPECT_EQ(Names(port.get()), names) << type;
        for (int i = 0; i < port->PropertyCount(); ++i) {
            // Even members declared by a parent level report the created port as their owner, and
            // none declares a direction.
            EXPECT_EQ(port->Property(i)->Owner(), port.get()) << type;
            EXPECT_EQ(port->Property(i)->DeclaredDirection(), 0) << type;
        }
    }
    auto ap = Create("APPORT");
    // 85 is the word count of the apport string: 30 from MATERIALPORTRPREV's list plus 55 of the
    // solids port's own, so a member added there must change both.
    ASSERT_EQ(ap->PropertyCount(), 85);
    // One row per checked member: its description, and the kind name the platform reports for it.
    struct Desc {
        const char* name;
        const char* desc;  // null: declared without one
        const char* kind;
    } descs[] = {{"F", "Molar flow rate", "variable"},
                 {"V", "Molar Volume", "variable"},
                 {"T_MAX", "Temperature upper limit (C)", "global"},
                 {"AV", nullptr, "variable"},
                 {"SLIP", nullptr, "variable"},
                 {"POLSITESEG", nullptr, "array"},
                 {"ZREV", nullptr, "array"},
                 {"CAUSRATTS", nullptr, "global"},
                 {"NINTERVALSCI", "Number of intervals for CI substreams", "global"},
                 {"ULTANALCOMPS", "Components with ULTANAL attribute", "global"},
                 {"NCSOLIDS", nullptr, "componentlist"},
                 {"PSDNC", nullptr, "parameter"},
                 {"ZM_NC", "Mass fractions", "array"},
                 {"QV_PSD_NC_SET2", nullptr, "set"},
                 {"PSD_CI", "PSD weight fractions", "array"},
                 {"PROXANAL", "PROXANAL", "array"},
                 {"V_CI", "Molar volume", "array"},
                 {"CAUSRE", "CAUSRE attributes", "array"}};
    for (const auto& d : descs) {
        QV_Containable* p = ap->FindProperty(d.name);
        ASSERT_NE(p, nullptr) << d.name;
        // A member declared without a description must give a null pointer, not an empty string.
        if (d.desc)
            EXPECT_STREQ(p->Description(), d.desc) << d.name;
        else
            EXPECT_EQ(p->Description(), nullptr) << d.name;
        EXPECT_STREQ(p->KindName(), d.kind) << d.name;
    }
}

TEST_F(Ports, ReversePortAssignsLevelByLevelEachLevelOneFirstWordBelowTheNext) {
    // Three components give each mole-fraction element 1/3, printed to ten places as 0.3333333333.
    QV_Flowsheet::Get().SetComponents({"A", "B", "C"});
    auto port = Create("MATERIALPORTREV");
    ASSERT_TRUE(port);
    // Sized before the journal is turned on, so the journal below holds only what
    // ExecuteAssignments records.
    port->SetDims();
    QV_Flowsheet::Get().SetJournal(true);
    // First word 5 and second word 7: each parent level runs one lower, MATERIALPORT at 4,
    // MOLEFRACTIONPORT at 3 and MAINPORT at 2, while the second word passes down unchanged.
    EXPECT_EQ(port->ExecuteAssignments(5, 7), 0);
    const std::vector<std::string> want = {
        // MAINPORT, three levels below: first word 2.
        "Z(A) = 0.3333333333 @7,2,1", "Z(B) = 0.3333333333 @7,2,1", "Z(C) = 0.3333333333 @7,2,1",
        // MOLEFRACTIONPORT (3) has no statements; MATERIALPORT (4): the
        // globals first, then the bounds read from them.
        "T_MAX = 9726.85 @7,4,1", "T_MIN = -253.15 @7,4,2", "AV = 1 @7,4,3", "T.UPPER = 9726.85 @7,4,4",
        "T.LOWER = -253.15 @7,4,5",
        // MATERIALPORTREV itself: the first word as given.
        "AVREV = 1 @7,5,1", "TREV.UPPER = 9726.85 @7,5,2", "TREV.LOWER = -253.15 @7,5,3",
        "ZREV(A) = 0.3333333333 @7,5,4", "ZREV(B) = 0.3333333333 @7,5,4", "ZREV(C) = 0.3333333333 @7,5,4",
        "F.LOWER = -100000000 @7,5,5"};
    // The whole vector is compared, so the order of the levels and of the statements within each
    // level is checked as well.
    EXPECT_EQ(Journal(port.get()), want);
    // The platform base is reached with 5 - 4 levels.
    EXPECT_EQ(port->Record().baseAssignFirst, 1);
    // The second word reaches the base unchanged, and the base is entered once for the whole
    // chain.
    EXPECT_EQ(port->Record().baseAssignSecond, 7);
    EXPECT_EQ(port->Record().baseAssignCalls, 1);
}

TEST_F(Ports, PolymerPortSizesItsArraysOverItsOwnSetsInIndexOrder) {
    auto port = Create("MATERIALPORTRPREV");
    ASSERT_TRUE(port);
    // A first run with no set filled in: W has no element to be sized over.
    ASSERT_TRUE(kvhost::RunAssignments(port.get()).settled);
    EXPECT_EQ(Found(dynamic_cast<QV_Matrix*>(port->FindProperty("W")), "W").ElementCount(), 0)
        << "no set element from the port";
    // RSET indexes W; SEGMENTS, SITES and SITESEGATTS together index POLSITESEG.
    SetUser(port.get(), "RSET", "{1, 2}");
    SetUser(port.get(), "SEGMENTS", "{S1}");
    SetUser(port.get(), "SITES", "{1, 2}");
    SetUser(port.get(), "SITESEGATTS", "{X}");
    ASSERT_TRUE(kvhost::RunAssignments(port.get()).settled);
    // RSET {1, 2} gives W(1) and W(2); each lower bound is the integer -1, not a real.
    for (const char* w : {"W(1).LOWER", "W(2).LOWER"}) {
        auto* lower = dynamic_cast<QV_Attribute*>(kvhost::FindByPath(port.get(), w));
        ASSERT_NE(lower, nullptr) << w;
        EXPECT_EQ(lower->Slot().Value().Kind(), QV_ValueKind::Integer) << w;
        EXPECT_EQ(lower->Slot().Value().Integer(), -1) << w;
    }
    // POLSITESEG runs over segment, site and site-segment attribute: S1 by {1, 2} by X gives two
    // elements, (S1,1,X) and (S1,2,X).
    EXPECT_NE(kvhost::FindByPath(port.get(), "POLSITESEG(S1,2,X)"), nullptr);
    EXPECT_EQ(Found(dynamic_cast<QV_Matrix*>(port->FindProperty("POLSITESEG")), "POLSITESEG").ElementCount(), 2);
    // No lookup made during the runs failed to find its member.
    EXPECT_EQ(QV_Flowsheet::Get().MissingFinds(), 0u);
}

TEST_F(Ports, SolidsPortAssignsItsGlobalsSubstreamsAndDistributionsInTwoPasses) {
    struct Case {
        const char* psdnc;
        const char* ncsolid;
        int intervals;    // elements of QV_PSD_NC_SET2
        int fractions;    // ZM_NC assignments (statement 26)
        int distribution; // PSD_NC assignments (statement 27)
    } cases[] = {{"1", "{1, 2}", 10, 8, 20}, {"0", "{1, 2}", 0, 8, 0}, {"1", "{}", 10, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("PSDNC ") + c.psdnc + ", NCSOLID " + c.ncsolid);
        // Each case starts from a reset flowsheet, so the components, lists and journal of the
        // previous case do not carry over.
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponents({"A"});
        QV_Flowsheet::Get().SetComponentList("NCSOLIDS", {"COAL", "ASHES", "CHAR", "WOOD"});
        auto port = Create("APPORT");
        ASSERT_TRUE(port);
        SetUser(port.get(), "PSDNC", c.psdnc);
        SetUser(port.get(), "NCSOLID", c.ncsolid);
        // The settling run is not journalled; the run checked below is a second one, made with the
        // journal on and the index records cleared.
        ASSERT_TRUE(kvhost::RunAssignments(port.get()).settled);

        QV_Flowsheet::Get().SetJournal(true);
        port->Record().indexInits.clear();
        // First word 100 marks this port's own entries for Statements(100); the second word is 0.
        port->ExecuteAssignments(100, 0);
        // Its own statements: the globals, then the body; the interval sets
        // before the body and again after it.
        std::vector<int> want;
        // Statements 1 to 21, the globals, run once each whatever the case.
        for (int s = 1; s <= 21; ++s) want.push_back(s);
        // Statements 24 and 25 run once per NCSOLID substream, twice with {1, 2} and never with an
        // empty set; 26 runs once per substream and component, 27 once per substream and interval.
        const int nc = c.fractions ? 2 : 0;
        want.insert(want.end(), nc, 24);
        want.insert(want.end(), nc, 25);
        want.insert(want.end(), c.fractions, 26);
        want.insert(want.end(), c.distribution, 27);
        EXPECT_EQ(Statements(100), want);
        const auto& inits = port->Record().indexInits;
        // Each interval set is set up twice, pass 0 before the body and pass 1 after it: the NC
        // set at statement 22 with the case's interval count, the CI set at 23 with none.
        ASSERT_EQ(inits.size(), 4u);
        const std::pair<const char*, int> order[] = {{"QV_PSD_NC_SET2", 0}, {"QV_PSD_CI_SET2", 0},
                                                     {"QV_PSD_NC_SET2", 1}, {"QV_PSD_CI_SET2", 1}};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(inits[i].set, order[i].first);
            EXPECT_EQ(inits[i].pass, order[i].second);
            EXPECT_EQ(inits[i].stmt, i % 2 ? 23 : 22);
            EXPECT_EQ(inits[i].size, i % 2 ? 0 : c.intervals) << "PSDCI is 0: no CI distribution";
        }
        for (const char* path : {"ZM_NC(2,WOOD)", "PSD_NC(2,10)", "PSD_NC(1,1)"}) {
            auto* v = At<QV_VarParam>(port.get(), path);
            // rfind at position 0 is a prefix test: ZM paths must exist only when fractions are
            // assigned, PSD paths only when the distribution is.
            if (std::string(path).rfind("ZM", 0) == 0 ? c.fractions : c.distribution) {
                ASSERT_NE(v, nullptr) << path;
                // 0.25 spreads a substream over the four NCSOLIDS components, 0.1 over the ten
                // intervals.
                EXPECT_DOUBLE_EQ(v->CurrentValue().Real(), path[0] == 'Z' ? 0.25 : 0.1) << path;
            } else {
                EXPECT_EQ(v, nullptr) << path;
            }
        }
        if (c.fractions) {
            // The substream temperature bounds are the same values MATERIALPORT gives T.
            EXPECT_DOUBLE_EQ(FoundAt<QV_Attribute>(port.get(), "T_NC(2).UPPER").Slot().Value().Real(), 9726.85);
            EXPECT_DOUBLE_EQ(FoundAt<QV_Attribute>(port.get(), "T_NC(2).LOWER").Slot().Value().Real(), -253.15);
        }
        // No case gives a CI substream, so Z_CI stays empty.
        EXPECT_EQ(Found(dynamic_cast<QV_Matrix*>(port->FindProperty("Z_CI")), "Z_CI").ElementCount(), 0);
        EXPECT_EQ(QV_Flowsheet::Get().MissingFinds(), 0u);
    }
    // The element sets of the globals, in the order given.
    auto port = Create("APPORT");
    ASSERT_TRUE(kvhost::RunAssignments(port.get()).settled);
    // The expected text keeps ELEM10 between ELEM1 and ELEM2, so the elements are compared in the
    // order the set holds them; an empty set prints as "{}".
    const std::pair<const char*, const char*> sets[] = {
        {"PROXANALATTS", "{ASH, FC, MOISTURE, VM}"},
        {"CAUSRATTS", "{ELEM1, ELEM10, ELEM2, ELEM3, ELEM4, ELEM5, ELEM6, ELEM7, ELEM8, ELEM9}"},
        {"SULFANALATTS", "{ORGANIC, PYRITIC, SULFATE}"},
        {"ULTANALATTS", "{ASH, CARBON, CHLORINE, HYDROGEN, NITROGEN, OXYGEN, SULFUR}"},
        {"CAUSR1COMPS", "{}"}};
    for (const auto& [name, text] : sets) EXPECT_EQ(FoundAt<QV_Set>(port.get(), name).Value().Text(), text) << name;
    EXPECT_EQ(FoundAt<QV_Set>(port.get(), "GENANALATTS").Count(), 20);
    // NINTERVALSNC is the integer 10, the interval count the first case found in QV_PSD_NC_SET2.
    EXPECT_EQ(FoundAt<QV_VarParam>(port.get(), "NINTERVALSNC").CurrentValue().Kind(), QV_ValueKind::Integer);
    EXPECT_EQ(FoundAt<QV_VarParam>(port.get(), "NINTERVALSNC").CurrentValue().Integer(), 10);
}

TEST_F(Ports, MultiportCreatesFindsCountsAndDropsConnectionsByName) {
    QV_Flowsheet::Get().SetComponents({"A", "B"});
    auto holder = Create("TESTMULTI");
    ASSERT_TRUE(holder);
    // OUTS must be the multi-stream base type, whose only member is CONNECTION.
    auto* outs = dynamic_cast<QV_MULTIPORT_BaseType*>(holder->FindProperty("OUTS"));
    ASSERT_NE(outs, nullptr);
    EXPECT_TRUE(outs->IsAMultiport());
    EXPECT_EQ(Names(outs), "CONNECTION");
    EXPECT_STREQ(outs->Property(0)->Description(), "Active Multiport connections");
    EXPECT_EQ(outs->PortCount(false), 1) << "no connection yet: the multi-stream port alone";

    std::vector<QV_PortType*> made;
    for (const char* name : {"S1", "S2", "S3"}) {
        // Each connection made by name is a solids port that takes the multi-stream port's
        // direction.
        made.push_back(outs->CreateConnectionPort(name, 0));
        ASSERT_NE(made.back(), nullptr) << name;
        EXPECT_TRUE(made.back()->ContainerDerivesFrom("Port APPORT\tV12"));
        EXPECT_EQ(made.back()->Direction(), 8) << "the connection takes the multi-stream port's direction";
    }
    // The names land in CONNECTION's set in the order they were made.
    EXPECT_EQ(outs->ConnectionSet().Value().Text(), "{S1, S2, S3}");
    // Names are compared without case: "s1" returns S1's port and makes no new one, so the count
    // stays 4 with either argument.
    EXPECT_EQ(outs->CreateConnectionPort("s1", 0), made[0]) << "a name already connected";
    for (bool all : {false, true}) EXPECT_EQ(outs->PortCount(all), 4);
    // Port 0 is the multi-stream port, then the connections in set order.
    for (int k = 0; k <= 4; ++k) {
        int index = k;
        QV_Containable* want = k == 0 ? static_cast<QV_Containable*>(outs) : k <= 3 ? made[k - 1] : nullptr;
        EXPECT_EQ(outs->GetPort(index, false), want) << k;
        if (k == 0) {
            EXPECT_EQ(index, -1) << "the caller's count goes down past the multi-stream port";
        }
    }
    EXPECT_EQ(outs->FindConnectionPort("s2"), made[1]);
    // A failed FindConnectionPort adds exactly one to the flowsheet's missing-find count.
    const auto missing = QV_Flowsheet::Get().MissingFinds();
    EXPECT_EQ(outs->FindConnectionPort("S9"), nullptr);
    EXPECT_EQ(QV_Flowsheet::Get().MissingFinds(), missing + 1);

    // Export: a connection made while the multi-stream port is exported gets
    // its host port type; one made while it is not unsets every connection.
    outs->HostPortType("MATERIAL");
    QV_PortType* s4 = outs->CreateConnectionPort("S4", 0);
    ASSERT_NE(s4, nullptr);
    EXPECT_TRUE(s4->IsToBeExported());
    EXPECT_STREQ(s4->HostPortType(), "MATERIAL");
    // After unexporting, making S5 clears the export on every earlier connection too, which
    // made[0] and s4 show.
    outs->UnsetIsToBeExported();
    ASSERT_NE(outs->CreateConnectionPort("S5", 0), nullptr);
    for (QV_PortType* p : {made[0], s4}) EXPECT_FALSE(p->IsToBeExported());

    // The host walks into the connections and runs them like any port.
    ASSERT_TRUE(kvhost::RunLifecycle(holder.get()).settled);
    std::vector<std::string> paths;
    for (const auto& n : kvhost::Walk(holder.get())) paths.push_back(n.path);
    for (const char* p : {"IN", "OUTS", "OUTS.CONNECTION(S1)", "OUTS.CONNECTION(S5)"})
        EXPECT_NE(std::find(paths.begin(), paths.end(), p), paths.end()) << p;
    // With two components each Z element of a connection settles at 0.5.
    auto* z = At<QV_VarParam>(holder.get(), "OUTS.CONNECTION(S2).Z(B)");
    ASSERT_NE(z, nullptr);
    EXPECT_DOUBLE_EQ(z->CurrentValue().Real(), 0.5);
    EXPECT_NE(std::string(outs->DumpStructure()).find("CONNECTION(S3)"), std::string::npos);

    // Disconnecting drops the name and its port at once.
    EXPECT_TRUE(outs->Disconnect("S2"));
    EXPECT_FALSE(outs->Disconnect("S2"));
    // Six ports before the disconnect (OUTS and S1 to S5), five after it.
    EXPECT_EQ(outs->PortCount(false), 5);
    // With S2 gone, S3 moves up: index 2 now gives made[2].
    int k = 2;
    EXPECT_EQ(outs->GetPort(k, false), made[2]);
    EXPECT_EQ(outs->FindConnectionPort("S2"), nullptr);
    // Connect makes a connection as well, with the same direction CreateConnectionPort gives.
    EXPECT_EQ(outs->Connect("S6")->Direction(), 8);
    ASSERT_TRUE(kvhost::RunLifecycle(holder.get()).settled);
}

}  // namespace
