// The library boundary: exports, data blocks, factories, reference counts,
// allocation through the platform allocator, and the shared helpers.
#include "boundary/helpers.h"
#include "fixture.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

using namespace kvtest;

namespace {

class Boundary : public LibraryTest {};

TEST_F(Boundary, FactoriesReturnDistinctInstancesWithOneReference) {
    auto a = Create("TESTVOL");
    auto b = Create("TESTVOL");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->RefCount(), 1u);
    EXPECT_EQ(b->RefCount(), 1u);
    EXPECT_STREQ(a->QV_DefaultDESCRIPTION(), "Model TESTVOL\tV12");
}

TEST_F(Boundary, MainModelIsFoundOnlyUnderTheBareNames) {
    const auto& lib = TestModels();
    for (const char* bare : {"Factory", "PropertyInfo", "_Compatibility", "_JacData"})
        EXPECT_NE(lib.Symbol(bare), nullptr) << bare;
    for (const char* named : {"TESTMAINFactory", "TESTMAINPropertyInfo", "_CompatibilityTESTMAIN", "_JacDataTESTMAIN"})
        EXPECT_EQ(lib.Symbol(named), nullptr) << named;
    auto m = Create("TESTMAIN");
    ASSERT_TRUE(m);
    EXPECT_STREQ(m->QV_DefaultDESCRIPTION(), "Model TESTMAIN\tV12");
    std::string err;
    EXPECT_EQ(kvhost::CreateModel(lib, "NOSUCHMODEL", &err), nullptr);
    EXPECT_NE(err.find("no factory"), std::string::npos);
}

// A type is found whatever its letter case, and finding it leaves nothing
// behind: the flowsheet then holds the globals that the model of the type's
// own spelling links, no more (the look-up makes the main model to read its
// type), and after a type that is not there, none.
TEST_F(Boundary, ATypeInAnyCaseMakesTheSameModelAndLeavesNothingElse) {
    auto globals = [] {
        const QV_Flowsheet::Mark held = QV_Flowsheet::Get().Held();
        return std::vector<std::string>(held.globals.begin(), held.globals.end());
    };
    auto fresh = [] {
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetComponents({"WATER"});
    };
    const struct {
        const char* spelt;
        const char* type;  // null: no such type
    } cases[] = {
        {"KORVELSIDE", "KORVELSIDE"}, {"korvelside", "KORVELSIDE"}, {"KorvelSide", "KORVELSIDE"},
        {"KORVEL", "KORVEL"},         {"korvel", "KORVEL"},         {"props_vapor", "PROPS_VAPOR"},
        {"NOSUCHMODEL", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spelt);
        std::vector<std::string> want;
        if (c.type) {
            fresh();
            ModelPtr own(kvhost::CreateModel(Korvel(), c.type));
            ASSERT_TRUE(own);
            want = globals();
        }
        fresh();
        std::string err;
        ModelPtr m(kvhost::CreateModel(Korvel(), c.spelt, &err));
        EXPECT_EQ(globals(), want);
        if (!c.type) {
            EXPECT_EQ(m, nullptr);
            EXPECT_NE(err.find("no factory for model type NOSUCHMODEL"), std::string::npos) << err;
            continue;
        }
        ASSERT_TRUE(m) << err;
        EXPECT_EQ(kvhost::DescribedType(*m), c.type);
    }
    // The main model's globals are not the side's.
    fresh();
    ModelPtr side(kvhost::CreateModel(Korvel(), "korvelside"));
    EXPECT_EQ(QV_Flowsheet::Get().Global("GLOBALFLASHBASIS"), nullptr);
}

TEST_F(Boundary, TheKorvelLibraryLoadsAndShowsOnlyItsExports) {
    // The loader refuses the library if an import does not resolve or its
    // entry point fails. On Windows it is found by its bare file name next to
    // the program, as the platform finds it.
#if defined(_WIN32)
    kvhost::Library lib(kvhost::LibraryFileName("Korvel"));
#else
    kvhost::Library lib(KV_KORVEL_LIB);
#endif
    ASSERT_TRUE(lib.IsOpen()) << lib.Error();
    for (const char* internal : {"DllMain", "_ZN2kv15StringToIntegerEPKc", "_ZN2kv10LogicalNotEb"})
        EXPECT_EQ(lib.Symbol(internal), nullptr) << internal;
}

TEST_F(Boundary, DataBlocksAndPropertyInformation) {
    const std::pair<kvhost::Library*, std::vector<std::string>> libs[] = {
        {&TestModels(), {"TESTVOL", "TESTSUB", "FLIPFLOP", "BROKEN", ""}},
        {&Korvel(), {"KORVELSIDE", "PROPS_VAPOR", ""}}};
    for (const auto& [lib, types] : libs)
        for (const std::string& t : types) {
            auto compat = static_cast<const std::int32_t*>(lib->Symbol(("_Compatibility" + t).c_str()));
            auto jac = static_cast<const std::int32_t*>(lib->Symbol(("_JacData" + t).c_str()));
            auto info = reinterpret_cast<void* (*)()>(lib->Symbol((t + "PropertyInfo").c_str()));
            ASSERT_TRUE(compat && jac && info) << t;
            EXPECT_EQ(compat[0], 6);
            EXPECT_EQ(compat[1] | compat[2] | compat[3], 0);
            EXPECT_EQ(jac[0], 22);
            void* p = info();
            EXPECT_EQ(p, info()) << "same block on every call";
            unsigned char zero[8] = {};
            EXPECT_EQ(std::memcmp(p, zero, 8), 0);
        }
}

TEST_F(Boundary, EveryAllocationGoesThroughThePlatformAllocatorAndIsReturned) {
    QV_Flowsheet::Get().SetComponents({"A", "B", "C"});
    const auto before = QV_GetAllocStats();
    QV_ModelType* m = kvhost::CreateModel(TestModels(), "TESTVOL");
    ASSERT_NE(m, nullptr);
    auto withSub = At<QV_STRINGPARAMETER>(m, "WITHSUB");
    ASSERT_NE(withSub, nullptr);
    kvhost::SetUserValue(*withSub, QV_Value("Yes", 0u, 0u, 0));
    auto r = kvhost::RunLifecycle(m);
    ASSERT_TRUE(r.settled) << r.error;
    const auto during = QV_GetAllocStats();
    // The model, its array elements and its sub-model came from MyAllocate.
    EXPECT_GE(during.allocations - before.allocations, 1u + 3u + 3u + 1u);
    EXPECT_EQ(m->Release(), 0u);
    const auto after = QV_GetAllocStats();
    EXPECT_EQ(after.live, before.live) << "nothing of the model is left";
}

// The platform allocator is a heap of its own, as it is beside the C runtime
// heaps of the libraries it loads: its blocks are 16-byte aligned and
// counted, and a block it did not give (or gave and took back) handed to
// MyFree ends the process instead of being freed into the wrong heap.
TEST(PlatformAllocator, IsAHeapOfItsOwnAndRefusesBlocksOfOthers) {
    const auto before = QV_GetAllocStats();
    void* a = MyAllocate(1);
    void* b = MyAllocate(0);
    ASSERT_TRUE(a && b);
    for (void* p : {a, b}) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(QV_GetAllocStats().live, before.live + 2);
    EXPECT_EQ(QV_GetAllocStats().liveBytes, before.liveBytes + 1);
    MyFree(a);
    MyFree(b);
    MyFree(nullptr);
    EXPECT_EQ(QV_GetAllocStats().live, before.live);
    EXPECT_EQ(QV_GetAllocStats().liveBytes, before.liveBytes);
    EXPECT_DEATH(MyFree(::operator new(40)), "not allocated by MyAllocate");
    EXPECT_DEATH(MyFree(a), "not allocated by MyAllocate");
}

TEST_F(Boundary, FactoryOnFailedAllocationReturnsNullAndRunsNoConstructor) {
    using F = QV_ModelType* (*)();
    auto f = reinterpret_cast<F>(TestModels().Symbol("TESTVOLFactory"));
    ASSERT_NE(f, nullptr);
    const auto before = QV_GetAllocStats();
    QV_SetAllocFailure(0);
    QV_ModelType* m = f();
    QV_SetAllocFailure(-1);
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(QV_GetAllocStats().live, before.live);
}

TEST_F(Boundary, ElementFactoryFailureLeavesTheElementMissing) {
    QV_Flowsheet::Get().SetComponents({"A", "B"});
    auto m = Create("TESTVOL");
    ASSERT_TRUE(m);
    QV_SetAllocFailure(0);
    m->SetDims();
    QV_SetAllocFailure(-1);
    auto* hold = dynamic_cast<QV_Matrix*>(m->FindProperty("HOLD"));
    ASSERT_NE(hold, nullptr);
    EXPECT_EQ(hold->ElementCount(), 0);
    m->SetDims();
    EXPECT_EQ(hold->ElementCount(), 2);
}

TEST(Helpers, OneLineFunctions) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"20", 20},          {"  7x", 7},           {"-3", -3},         {"abc", 0},
                 {"", 0},             {"99999999999999999999", INT_MAX},       {"-99999999999999999999", INT_MIN}};
    for (const auto& c : cases) EXPECT_EQ(kv::StringToInteger(c.text), c.value) << c.text;
    EXPECT_EQ(kv::StringToInteger(nullptr), 0);
    EXPECT_EQ(kv::LogicalNot(false), 1);
    EXPECT_EQ(kv::LogicalNot(true), 0);
    EXPECT_EQ(kv::Square(-3.0), 9.0);
    // The integer of a value: the first element of a set, text read as a
    // number; nothing gives 0.
    EXPECT_EQ(kv::ValueToInteger(QV_StrSetValue("3\"x\"")), 3);
    EXPECT_EQ(kv::ValueToInteger(QV_StrSetValue("abc\"")), 0);
    EXPECT_EQ(kv::ValueToInteger(QV_IntSetValue(7, 9)), 7);
    EXPECT_EQ(kv::ValueToInteger(QV_StrSetValue(nullptr)), 0);
    EXPECT_EQ(kv::ValueToInteger(QV_IntSetValue(1, 0)), 0);
    // Truncation toward zero; what int cannot hold goes to its ends.
    const std::pair<double, int> reals[] = {{2.9, 2},         {-2.9, -2},        {0.0, 0},
                                            {1e300, INT_MAX}, {-1e300, INT_MIN}, {std::nan(""), 0}};
    for (const auto& [x, n] : reals) EXPECT_EQ(kv::RealToInteger(x), n) << x;
    QV_StrSetValue set("A\"B\"");
    EXPECT_EQ(kv::SetElementCount(set), 2);
    EXPECT_NE(kv::StringInSet("b", set), 0);
    EXPECT_EQ(kv::StringInSet("C", set), 0);
    // Integer elements are read as 32-bit values on every target: 2^32 + 1
    // is out of range, not 1.
    QV_IntSetValue ints(1, 2);
    EXPECT_NE(kv::StringInSet("2", ints), 0);
    EXPECT_EQ(kv::StringInSet("4294967297", ints), 0);
}

}  // namespace
