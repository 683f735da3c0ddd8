// The accessor through which each model operation reads the current values
// of members: ExecuteAssignments and SetUpEquations through the value
// accessors (v), JacPattern through the read-only accessors (fv). The
// stand-in counts every read of a parameter, a set or a set iterator by the
// operation that made it; over the sweeps' grid of every model type, no
// operation reads through the other accessor.
#include "sweep_fixture.h"

#include <string>
#include <vector>

using namespace kvtest;

namespace {

struct Reads {
    std::uint64_t values, readOnly;
};

// The reads of one operation since `before`.
Reads Since(const QV_AccessorReads& before, QV_RecMissing::Pass pass) {
    const QV_AccessorReads now = QV_GetAccessorReads();
    return {now.values[pass] - before.values[pass], now.readOnly[pass] - before.readOnly[pass]};
}

TEST_F(Sweep, EachOperationReadsThroughItsOwnAccessor) {
    std::vector<Spec> specs = ModelSpecs();
    specs.push_back(ExchangerSpec());
    for (const Spec& spec : specs) {
        Reads assignments{}, setUp{}, pattern{};
        for (const auto& row : Grid(spec.factors)) {
            const Config c = Build(spec.factors, row, spec.base);
            SCOPED_TRACE(spec.type + ": " + Trace(c));
            const QV_AccessorReads before = QV_GetAccessorReads();
            ModelPtr m = MakeFor(spec, c);
            ASSERT_TRUE(m);
            const Reads a = Since(before, QV_RecMissing::Assignments);
            const Reads s = Since(before, QV_RecMissing::Setup);
            const Reads p = Since(before, QV_RecMissing::Pattern);
            ASSERT_EQ(a.readOnly, 0u) << "ExecuteAssignments read through fv";
            ASSERT_EQ(s.readOnly, 0u) << "SetUpEquations read through fv";
            ASSERT_EQ(p.values, 0u) << "JacPattern read through v";
            assignments.values += a.values;
            setUp.values += s.values;
            pattern.readOnly += p.readOnly;
        }
        // Each operation does read: the counts above are no empty success.
        EXPECT_GT(assignments.values, 0u) << spec.type;
        EXPECT_GT(setUp.values, 0u) << spec.type;
        EXPECT_GT(pattern.readOnly, 0u) << spec.type;
    }
}

}  // namespace
