// A member declared with a platform class stands for an object of its own:
// its operator* returns that object, which the container holds under the
// member's name, and a use of the member itself past operator* is recorded
// by name (the suite's fixtures fail a test on any such record). So does the
// component list of a model's base. A string set, an array's internal index
// set and a member of a derived class are their own objects.
#include "fixture.h"
#include "found.h"

#include "StandardKit380_1/stdkit.h"

#include <string>
#include <vector>

using namespace kvtest;

namespace {

class MemberObjects : public LibraryTest {
protected:
    static void Declare(QV_Containable& m, QV_Container& owner, const char* name) {
        m.AddProperty(&owner, name, nullptr, static_cast<QV_Direction>(0), false);
    }
    // The uses recorded, each as "OWNER.MEMBER use" with its count after a
    // blank where it is more than one.
    static std::vector<std::string> TakeDirectUses() {
        std::vector<std::string> uses;
        for (const QV_DirectUse& u : QV_Flowsheet::Get().DirectUses())
            uses.push_back(u.Text() + (u.count > 1 ? " " + std::to_string(u.count) : ""));
        QV_Flowsheet::Get().Reset();
        return uses;
    }
};

TEST_F(MemberObjects, OperatorStarGivesTheObjectTheContainerHolds) {
    QV_Container owner;
    QV_REALVARIABLE var(true);
    QV_STRINGPARAMETER text(true);
    QV_REALPARAMETER real(true);
    QV_INTEGERPARAMETER integer(true);
    QV_LOGICALPARAMETER flag(true);
    QV_INTEGERSET set;
    QV_COMPONENTLISTNAME list;
    Declare(var, owner, "FT");
    Declare(text, owner, "RIGOR");
    Declare(real, owner, "ESCALE");
    Declare(integer, owner, "NOUTSH");
    Declare(flag, owner, "PDRIVEN");
    Declare(set, owner, "NRXN");
    Declare(list, owner, "NCSOLIDS");
    const std::vector<std::pair<QV_Containable*, QV_Containable*>> pairs = {
        {&var, &*var},         {&text, &*text}, {&real, &*real}, {&integer, &*integer},
        {&flag, &*flag},       {&set, &*set},   {&list, &*list}};
    for (const auto& [member, object] : pairs) {
        SCOPED_TRACE(member->Name());
        EXPECT_NE(object, member);
        EXPECT_EQ(owner.FindProperty(member->Name()), object);
        EXPECT_STREQ(object->Name(), member->Name());
    }
    // What is assigned through operator* is what the host reads.
    QV_Value v(2.5, 0u, 1u, 7);
    (*real).Assign(&v);
    EXPECT_EQ(Found(dynamic_cast<QV_REALPARAMETER*>(owner.FindProperty("ESCALE")), "ESCALE").fv(), 2.5);
    QV_Value range(QV_IntSetValue(1, 3), 0u, 1u, 8);
    (*set).Assign(&range);
    EXPECT_EQ(Found(dynamic_cast<QV_Set*>(owner.FindProperty("NRXN")), "NRXN").fv().SetSize(), 3);
    QV_Value name("NC1", 0u, 1u, 9);
    (*list).Assign(&name);
    EXPECT_STREQ(Found(dynamic_cast<QV_COMPONENTLISTNAME*>(owner.FindProperty("NCSOLIDS")), "NCSOLIDS").ListName(), "NC1");
    EXPECT_TRUE(QV_Flowsheet::Get().DirectUses().empty());
}

TEST_F(MemberObjects, AUseOfTheMemberItselfIsRecordedByName) {
    QV_Container owner;
    QV_REALPARAMETER real(true);
    QV_REALVARIABLE var(true);
    QV_INTEGERSET set;
    QV_COMPONENTLISTNAME list;
    Declare(real, owner, "FRAC_MIN");
    Declare(var, owner, "FT");
    Declare(set, owner, "CISOLID");
    Declare(list, owner, "HOTSIDECOMPLIST");
    QV_Value v(1.0, 0u, 1u, 3);
    real.Assign(&v);
    (void)real.v();
    var.LOWER();
    (void)set.fv();
    QV_Value name("NC1", 0u, 1u, 186);
    list.Assign(&name);
    (void)list.v();
    (void)static_cast<QV_STRINGSET&>(list);
    const std::vector<std::string> want = {"FRAC_MIN assigned", "FRAC_MIN read",
                                           "FT LOWER",          "CISOLID read",
                                           "HOTSIDECOMPLIST assigned", "HOTSIDECOMPLIST read 2"};
    EXPECT_EQ(TakeDirectUses(), want);
    // The object a bypass would have reached holds nothing of it.
    EXPECT_EQ((*real).fv(), 0.0);
    EXPECT_STREQ((*list).ListName(), "HOTSIDECOMPLIST");
}

// The host reads the record after each pass: a use counts once for each
// time it happened, with every pass it happened in, whatever the record
// held before; a flowsheet reset starts the record anew and keeps what was
// taken.
TEST_F(MemberObjects, TheHostTakesEachUseWithItsPasses) {
    QV_Container owner;
    QV_REALPARAMETER real(true);
    QV_REALVARIABLE var(true);
    Declare(real, owner, "FRAC_MIN");
    Declare(var, owner, "FT");
    kvhost::MemberUseLog log;
    (void)real.v();
    (void)real.v();
    log.Take(nullptr, "the lifecycle");
    log.Take(nullptr, "the steady solve");  // nothing new
    (void)real.v();
    var.LOWER();
    log.Take(nullptr, "the integration");
    QV_Flowsheet::Get().Reset();
    (void)real.v();
    log.Take(nullptr, "the Jacobian check");
    QV_Flowsheet::Get().Reset();
    std::vector<std::string> taken;
    for (const kvhost::MemberUse& u : log.Uses()) {
        std::string passes;
        for (const std::string& p : u.passes) passes += (passes.empty() ? "" : ", ") + p;
        taken.push_back(u.Text() + " " + std::to_string(u.count) + ": " + passes);
    }
    const std::vector<std::string> want = {
        "FRAC_MIN read 4: the lifecycle, the integration, the Jacobian check", "FT LOWER 1: the integration"};
    EXPECT_EQ(taken, want);
    EXPECT_EQ(kvhost::MemberUsesVerdict(log.Uses()), "members used past their operator*: FRAC_MIN read, FT LOWER");
}

// The component list of a model's (or a port's) base stands for a list of
// its own from the model's construction on: the host reads that one, and a
// use of the base's list itself is recorded as the model's ComponentList.
TEST_F(MemberObjects, AModelsBaseListStandsForAListOfItsOwn) {
    QV_Container owner;
    QV_GENERICMODEL side(true, nullptr);
    Declare(side, owner, "HOTSIDE");
    QV_COMPONENTLISTNAME& base = side.ComponentList();
    ASSERT_NE(&*base, &base);
    QV_Flowsheet::Get().SetComponentList("CI1", {"SAND", "LIME"});
    QV_Value name("CI1", 0u, 1u, 277);
    (*base).Assign(&name);
    EXPECT_STREQ((*base).ListName(), "CI1");
    EXPECT_EQ(static_cast<QV_STRINGSET&>(*base).Count(), 2);
    EXPECT_TRUE(QV_Flowsheet::Get().DirectUses().empty());
    (void)base.v();
    base.Assign(&name);
    const std::vector<std::string> want = {"HOTSIDE.ComponentList read", "HOTSIDE.ComponentList assigned"};
    EXPECT_EQ(TakeDirectUses(), want);
}

// A procedure keeps the member and brackets its routine calls on it: the
// routines see the components of the list the member stands for (not of the
// one the member's own name would follow), and the bracket is no use past
// operator*.
TEST_F(MemberObjects, APropertyCallOnAMemberSeesTheListItStandsFor) {
    QV_Container owner;
    QV_COMPONENTLISTNAME list;
    QV_GENERICMODEL side(true, nullptr);
    Declare(list, owner, "HOTSIDECOMPLIST");
    Declare(side, owner, "HOTSIDE");
    QV_Flowsheet::Get().SetComponents({"WATER"});
    QV_Flowsheet::Get().SetComponentList("CI1", {"SAND", "LIME"});
    QV_Flowsheet::Get().SetComponentList("NC1", {"COAL"});
    QV_Value ci1("CI1", 0u, 1u, 186), nc1("NC1", 0u, 1u, 277);
    (*list).Assign(&ci1);
    (*side.ComponentList()).Assign(&nc1);
    const std::pair<QV_COMPONENTLISTNAME*, std::vector<std::string>> cases[] = {
        {&list, {"SAND", "LIME"}}, {&side.ComponentList(), {"COAL"}}};
    for (const auto& [member, want] : cases) {
        SCOPED_TRACE((**member).ListName());
        const int depth = QV_GetPropertiesCallStats().depth;
        member->BeginPropertiesCall();
        std::vector<std::string> seen;
        for (int i = 0; i < QV_PropertiesCallComponentCount(); ++i) seen.push_back(QV_PropertiesCallComponent(i));
        member->EndPropertiesCall();
        EXPECT_EQ(seen, want);
        EXPECT_EQ(QV_GetPropertiesCallStats().depth, depth) << "the member's end closes its bracket";
    }
    EXPECT_TRUE(QV_Flowsheet::Get().DirectUses().empty());
}

TEST_F(MemberObjects, SetsIndexSetsAndDerivedClassesAreTheirOwnObjects) {
    QV_Container owner;
    QV_STRINGSET names(true);
    QV_INTEGERSET index;
    QV_FalseLOGICALPARAMETER connected(true);
    QV_LOGICALPARAMETER undeclared(true);
    QV_COMPONENTLISTNAME loose;
    Declare(names, owner, "SEGMENTS");
    Declare(index, owner, "QV_PSOL_SET1");
    Declare(connected, owner, "IsConnected");
    EXPECT_EQ(&*names, &names);
    EXPECT_EQ(&*index, &index);
    EXPECT_EQ(&*connected, &connected);
    EXPECT_EQ(&*undeclared, &undeclared);
    EXPECT_EQ(&*loose, &loose);
    EXPECT_EQ(owner.FindProperty("QV_PSOL_SET1"), &index);
    (void)names.fv();
    (void)index.fv();
    (void)undeclared.v();
    (void)loose.v();
    EXPECT_TRUE(QV_Flowsheet::Get().DirectUses().empty());
}

}  // namespace
