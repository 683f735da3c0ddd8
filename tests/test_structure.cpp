// The structural analysis of an equation system: the maximum matching and
// the Dulmage–Mendelsohn partition on small patterns written out and on
// random ones checked against their defining properties, and on the
// systems of real models.
#include "found.h"
#include "kvhost/structure.h"
#include "structure_fixture.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace kvtest;
using kvhost::Decompose;
using kvhost::Decomposition;
using kvhost::Incidence;

namespace {

using Ints = std::vector<int>;

// The size of a maximum matching by simple augmenting paths (Kuhn).
size_t KuhnSize(const Incidence& p) {
    std::vector<int> rowOfCol(p.cols, -1);
    size_t size = 0;
    for (size_t r = 0; r < p.Rows(); ++r) {
        std::vector<char> seen(p.cols, 0);
        std::function<bool(size_t)> augment = [&](size_t u) {
            for (size_t k = p.start[u]; k < p.start[u + 1]; ++k) {
                const size_t c = static_cast<size_t>(p.index[k]);
                if (seen[c]) continue;
                seen[c] = 1;
                if (rowOfCol[c] < 0 || augment(static_cast<size_t>(rowOfCol[c]))) {
                    rowOfCol[c] = static_cast<int>(u);
                    return true;
                }
            }
            return false;
        };
        size += augment(r);
    }
    return size;
}

// What a decomposition must satisfy whatever matching was found: a valid
// maximum matching; the parts partition the rows and columns; the
// over-constrained rows reach only over-constrained columns and outnumber
// them by the unmatched rows; the under-constrained columns are reached only
// by under-constrained rows and outnumber them by the unmatched columns; the
// square part is perfectly matched and its blocks, in their order, reach
// only square columns of their own or earlier blocks, or over-constrained
// ones.
void ExpectSound(const Incidence& p, const Decomposition& d) {
    const auto& m = d.matching;
    ASSERT_EQ(m.colOfRow.size(), p.Rows());
    ASSERT_EQ(m.rowOfCol.size(), p.cols);
    size_t matched = 0;
    for (size_t r = 0; r < p.Rows(); ++r) {
        const int c = m.colOfRow[r];
        if (c < 0) continue;
        ++matched;
        EXPECT_EQ(m.rowOfCol[static_cast<size_t>(c)], static_cast<int>(r));
        EXPECT_TRUE(std::find(p.index.begin() + static_cast<long>(p.start[r]),
                              p.index.begin() + static_cast<long>(p.start[r + 1]),
                              c) != p.index.begin() + static_cast<long>(p.start[r + 1]));
    }
    EXPECT_EQ(matched, m.size);
    EXPECT_EQ(m.size, KuhnSize(p));

    std::vector<char> rowPart(p.Rows(), 0), colPart(p.cols, 0);
    auto mark = [](std::vector<char>& part, const Ints& list, char what) {
        for (int i : list) {
            EXPECT_EQ(part[static_cast<size_t>(i)], 0) << "in two parts: " << i;
            part[static_cast<size_t>(i)] = what;
        }
    };
    mark(rowPart, d.overRows, 'o');
    mark(rowPart, d.underRows, 'u');
    mark(rowPart, d.squareRows, 's');
    mark(colPart, d.overCols, 'o');
    mark(colPart, d.underCols, 'u');
    mark(colPart, d.squareCols, 's');
    EXPECT_EQ(std::count(rowPart.begin(), rowPart.end(), 0), 0);
    EXPECT_EQ(std::count(colPart.begin(), colPart.end(), 0), 0);

    size_t unmatchedRows = 0, unmatchedCols = 0;
    for (size_t r = 0; r < p.Rows(); ++r) {
        unmatchedRows += m.colOfRow[r] < 0;
        if (m.colOfRow[r] < 0) {
            EXPECT_EQ(rowPart[r], 'o');
        }
        for (size_t k = p.start[r]; k < p.start[r + 1]; ++k) {
            const char cp = colPart[static_cast<size_t>(p.index[k])];
            if (rowPart[r] == 'o') {
                EXPECT_EQ(cp, 'o');
            }
            if (cp == 'u') {
                EXPECT_EQ(rowPart[r], 'u');
            }
        }
    }
    for (size_t c = 0; c < p.cols; ++c) {
        unmatchedCols += m.rowOfCol[c] < 0;
        if (m.rowOfCol[c] < 0) {
            EXPECT_EQ(colPart[c], 'u');
        }
    }
    EXPECT_EQ(d.overRows.size(), d.overCols.size() + unmatchedRows);
    EXPECT_EQ(d.underCols.size(), d.underRows.size() + unmatchedCols);
    EXPECT_EQ(d.squareRows.size(), d.squareCols.size());
    EXPECT_EQ(d.NonSingular(), unmatchedRows == 0 && unmatchedCols == 0);

    std::vector<int> blockOfCol(p.cols, -1);
    size_t covered = 0;
    for (size_t b = 0; b < d.blocks.size(); ++b) {
        const auto& blk = d.blocks[b];
        ASSERT_EQ(blk.rows.size(), blk.cols.size());
        covered += blk.rows.size();
        for (size_t i = 0; i < blk.rows.size(); ++i) {
            EXPECT_EQ(rowPart[static_cast<size_t>(blk.rows[i])], 's');
            EXPECT_EQ(m.colOfRow[static_cast<size_t>(blk.rows[i])], blk.cols[i]);
            blockOfCol[static_cast<size_t>(blk.cols[i])] = static_cast<int>(b);
        }
        for (int r : blk.rows)
            for (size_t k = p.start[static_cast<size_t>(r)]; k < p.start[static_cast<size_t>(r) + 1]; ++k) {
                const size_t c = static_cast<size_t>(p.index[k]);
                if (colPart[c] == 'o') continue;
                EXPECT_EQ(colPart[c], 's');
                EXPECT_GE(blockOfCol[c], 0) << "block " << b << " reaches a column of a later block";
            }
    }
    EXPECT_EQ(covered, d.squareRows.size());
}

struct Case {
    const char* name;
    Incidence p;
    Ints over[2], under[2];  // rows, columns
    long long dof;
    size_t blocks, largest;
};

TEST(Structure, PartitionOfSmallPatterns) {
    const Case cases[] = {
        // Lower triangular: three blocks of one, solved in row order.
        {"square", Incidence(3, {{0}, {0, 1}, {1, 2}}), {{}, {}}, {{}, {}}, 0, 3, 1},
        // Two rows that only reach column 0; row 2 stays square with column 1.
        {"over-constrained", Incidence(2, {{0}, {0}, {0, 1}}), {{0, 1}, {0}}, {{}, {}}, -1, 1, 1},
        // Rows 0 and 1 share three columns; row 2 is square with column 3.
        {"under-constrained", Incidence(4, {{0, 1}, {1, 2}, {3}}), {{}, {}}, {{0, 1}, {0, 1, 2}}, 1, 1, 1},
        // Both at once, and a square cycle of two in between.
        {"both",
         Incidence(6, {{0}, {0}, {1, 2}, {1, 2}, {3, 4, 0}, {5}, {5}}),
         {{0, 1, 5, 6}, {0, 5}},
         {{4}, {3, 4}},
         -1,
         1,
         2},
        // Greedy takes column 0 for row 0; row 1 needs it, which sends every
        // row one column on.
        {"augmenting path", Incidence(4, {{0, 1}, {0}, {1, 2}, {2, 3}}), {{}, {}}, {{}, {}}, 0, 4, 1},
        // No rows, or no columns.
        {"empty", Incidence(0, {}), {{}, {}}, {{}, {}}, 0, 0, 0},
        {"rows without columns", Incidence(0, {{}, {}}), {{0, 1}, {}}, {{}, {}}, -2, 0, 0},
        {"columns without rows", Incidence(2, {}), {{}, {}}, {{}, {0, 1}}, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decomposition d = Decompose(c.p);
        ExpectSound(c.p, d);
        EXPECT_EQ(d.overRows, c.over[0]);
        EXPECT_EQ(d.overCols, c.over[1]);
        EXPECT_EQ(d.underRows, c.under[0]);
        EXPECT_EQ(d.underCols, c.under[1]);
        EXPECT_EQ(d.DegreesOfFreedom(), c.dof);
        EXPECT_EQ(d.blocks.size(), c.blocks);
        EXPECT_EQ(d.LargestBlock(), c.largest);
    }
    // The augmenting path: every row ends on a column of its own.
    EXPECT_EQ(Decompose(cases[4].p).matching.colOfRow, (Ints{1, 0, 2, 3}));
    // The blocks of the triangle come in the order they can be solved.
    const Decomposition tri = Decompose(cases[0].p);
    for (size_t b = 0; b < 3; ++b) EXPECT_EQ(tri.blocks[b].rows, Ints{static_cast<int>(b)});
}

// Random patterns of every shape, with the decomposition checked against the
// properties that define it and the matching against a plain search.
TEST(Structure, RandomPatternsDecomposeSoundly) {
    std::mt19937 rng(20240611);
    for (int trial = 0; trial < 400; ++trial) {
        const size_t rows = rng() % 30, cols = rng() % 30;
        const double density = 0.02 + 0.2 * (rng() % 100) / 100.0;
        Incidence p(cols);
        for (size_t r = 0; r < rows; ++r) {
            Ints row;
            for (size_t c = 0; c < cols; ++c)
                if ((rng() % 1000) < density * 1000) row.push_back(static_cast<int>(c));
            p.AddRow(row);
        }
        SCOPED_TRACE(trial);
        ExpectSound(p, Decompose(p));
        if (HasFailure()) break;
    }
}

// A chain whose last row needs the first column: the one augmenting path
// runs through every row, far deeper than a call stack would allow a
// recursive search (and the block search walks a cycle as deep).
TEST(Structure, LongAugmentingPathAndLargeCycle) {
    const int n = 100000;
    Incidence chain(static_cast<size_t>(n));
    for (int i = 0; i + 1 < n; ++i) chain.AddRow(Ints{i, i + 1});
    chain.AddRow(Ints{0});
    const Decomposition d = Decompose(chain);
    EXPECT_TRUE(d.NonSingular());
    EXPECT_EQ(d.matching.size, static_cast<size_t>(n));
    // Row n-1 determines column 0 and so starts the chain: n blocks of one.
    EXPECT_EQ(d.blocks.size(), static_cast<size_t>(n));
    EXPECT_EQ(d.blocks.front().rows, Ints{n - 1});
    // A cycle through every row: one block.
    Incidence ring(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) ring.AddRow(Ints{i, (i + 1) % n});
    const Decomposition r = Decompose(ring);
    ASSERT_EQ(r.blocks.size(), 1u);
    EXPECT_EQ(r.LargestBlock(), static_cast<size_t>(n));
}

}  // namespace

namespace {

using kvhost::TimeView;

class ModelStructure : public StructureTest {
protected:
    // The exchanger with its inlets connected and given, and one outlet
    // connection on each side.
    ModelPtr Exchanger(const Options& user, const Names& comps) {
        ModelPtr m = MakeModel("KORVEL", user, comps);
        if (!m) return m;
        for (const char* p : {"OUTS_H", "OUTS_C"})
            EXPECT_NE(FoundAt<QV_MULTIPORT_BaseType>(m.get(), p).Connect("A"), nullptr);
        for (const char* p : {"IN_H", "IN_C"}) {
            FoundAt<QV_PortType>(m.get(), p).SetConnected(true);
            EXPECT_GT(FixStream(At<QV_ModelType>(m.get(), p)), 0) << p;
        }
        EXPECT_TRUE(kvhost::RunLifecycle(m.get()).settled);
        return m;
    }
};

// Free-standing, the holdup is sound in both views with one polymer
// component and with two: each moment has one balance and one closure,
// summed over the polymer components, so in the dynamic view (the moment
// holdup a known state) one closure determines the outlet moment.
TEST_F(ModelStructure, HoldupWithTwoPolymerComponents) {
    for (const Names& polymer : {Names{"WATER"}, Names{"WATER", "ETHANOL"}}) {
        SCOPED_TRACE(polymer.size());
        QV_Flowsheet::Get().Reset();
        QV_Flowsheet::Get().SetOption("POLYMER", polymer);
        auto m = MakeModel("KORVELDYNVOL", {{"POLYMERPROP", "true"}, {"ATTS", "{ZMOM}"}}, {"WATER", "ETHANOL"});
        ASSERT_TRUE(m);
        ASSERT_EQ(ValueOf(m.get(), "POLYMER").Text(), polymer.size() == 1 ? "{WATER}" : "{WATER, ETHANOL}");
        EXPECT_TRUE(kvhost::HasDerivatives(m.get()));
        const auto steady = Analyse(m.get(), TimeView::Steady), dynamic = Analyse(m.get(), TimeView::Dynamic);
        EXPECT_TRUE(steady.parts.overRows.empty()) << kvhost::StructureText(steady);
        EXPECT_FALSE(dynamic.system.states.empty());
        EXPECT_TRUE(dynamic.parts.overRows.empty()) << kvhost::StructureText(dynamic);
    }
}

// A hundred components, two dynamic holdups: about 3600 rows and 90000
// non-zeros, built and decomposed in both views in a few hundredths of a
// second natively. Measured against the lifecycle that precedes it (which
// sanitizers and a loaded machine slow alike), it takes a fraction of it
// (about a third). The analysis is timed as the best of three, so that one
// pause of a loaded machine does not stand for its cost. Still square with
// the inlets given.
TEST_F(ModelStructure, HundredComponentExchangerIsAnalysedQuickly) {
    Names comps = {"WATER"};
    while (comps.size() < 100) comps.push_back("SYNTH" + std::to_string(comps.size()));
    using Clock = std::chrono::steady_clock;
    const auto made = Clock::now();
    auto m = Exchanger({{"HOTINMODE", "Dynamic"}, {"COLDOUTMODE", "Dynamic"}}, comps);
    ASSERT_TRUE(m);
    const double lifecycle = std::chrono::duration<double>(Clock::now() - made).count();
    double analysis = 0;
    kvhost::StructureAnalysis steady, dynamic;
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        steady = Analyse(m.get(), TimeView::Steady);
        dynamic = Analyse(m.get(), TimeView::Dynamic);
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        analysis = run == 0 ? took : std::min(analysis, took);
    }
    RecordProperty("analysis", std::to_string(analysis));
    RecordProperty("lifecycle", std::to_string(lifecycle));
    EXPECT_LT(analysis, lifecycle);
    EXPECT_GT(steady.system.nonZeros, 50000u);
    for (const auto* a : {&steady, &dynamic}) {
        EXPECT_TRUE(a->parts.NonSingular()) << Summary(*a);
    }
    EXPECT_GT(dynamic.system.states.size(), 100u);
}

}  // namespace
