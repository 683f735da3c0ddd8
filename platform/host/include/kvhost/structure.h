// Structural analysis of an equation system: a maximum matching of its rows
// (equations) to its columns (unknowns) and the Dulmage–Mendelsohn
// decomposition that follows from it. It tells, from the incidence pattern
// alone, which equations over-determine some variables, which variables no
// equation can determine, and whether the rest can be solved as a square
// system (and in which blocks).
#pragma once
#include "kvhost/system.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

namespace kvhost {

// A sparsity pattern in compressed rows: row r reaches the columns
// index[start[r] .. start[r + 1]).
struct Incidence {
    size_t cols = 0;
    std::vector<size_t> start{0};
    std::vector<int> index;

    Incidence() = default;
    explicit Incidence(size_t columns) : cols(columns) {}
    // A small pattern written out, one list of columns per row.
    Incidence(size_t columns, std::initializer_list<std::initializer_list<int>> rows);
    explicit Incidence(const SystemPattern& s);

    size_t Rows() const { return start.size() - 1; }
    size_t NonZeros() const { return index.size(); }
    template <class Cols>
    void AddRow(const Cols& c) {
        index.insert(index.end(), c.begin(), c.end());
        start.push_back(index.size());
    }
};

// A maximum matching: each matched row with its column and the other way
// round, -1 where unmatched.
struct Matching {
    std::vector<int> colOfRow, rowOfCol;
    size_t size = 0;
};

// Hopcroft–Karp: O(E sqrt(V)), with a greedy start and without recursion
// (augmenting paths may run through the whole pattern).
Matching MaximumMatching(const Incidence& p);

// The Dulmage–Mendelsohn decomposition under a maximum matching:
//  - over-constrained: the equations reachable from an unmatched equation by
//    alternating paths (any edge from an equation, the matched edge from a
//    variable), and the variables they reach. It holds more equations than
//    variables, and its equations reach nothing outside it.
//  - under-constrained: the variables reachable from an unmatched variable
//    by alternating paths, and the equations that reach them. It holds more
//    variables than equations, and no equation outside it reaches them.
//  - square: the rest, perfectly matched within itself, hence structurally
//    non-singular; `blocks` orders it into irreducible blocks that can be
//    solved one after the other (each block's equations reach variables of
//    its own, of earlier blocks and of the over-constrained part).
// All lists are ascending.
struct Decomposition {
    Matching matching;
    std::vector<int> overRows, overCols;
    std::vector<int> underRows, underCols;
    std::vector<int> squareRows, squareCols;
    struct Block {
        std::vector<int> rows, cols;  // rows[i] is matched to cols[i]
    };
    std::vector<Block> blocks;
    size_t rows = 0, cols = 0;

    // Columns less rows: the variables still to give when positive.
    long long DegreesOfFreedom() const { return static_cast<long long>(cols) - static_cast<long long>(rows); }
    // The whole system is square with a perfect matching.
    bool NonSingular() const { return overRows.empty() && underCols.empty(); }
    size_t LargestBlock() const;
};

// The decomposition of a pattern; `blocks` only when `fine` is set.
Decomposition Decompose(const Incidence& p, bool fine = true);

// The analysis of a model tree's system under one view: the system with
// its names, and its decomposition.
struct StructureAnalysis {
    SystemPattern system;
    Decomposition parts;

    TimeView View() const { return system.view; }
    size_t ProcedureRows() const;
    // Whether a derivative occurs (the two views then differ).
    bool HasDerivatives() const;
    // By object path and name ("HOTSIDE: QV_Eqn235", "HOTSIDE.T").
    std::vector<std::string> RowNames(const std::vector<int>& rows) const;
    std::vector<std::string> ColNames(const std::vector<int>& cols) const;
    // With the equation's index in its object, which tells apart the
    // equations a statement emits once per element ("HOTSIDE: QV_Eqn235 #12").
    std::string RowLabel(int row) const;
    // One choice each: the equations to drop and the variables to give
    // that would leave the over- and the under-constrained part square (the
    // unmatched ones).
    std::vector<int> SurplusRows() const;
    std::vector<int> FreeCols() const;
};

StructureAnalysis AnalyseStructure(SystemPattern s);
StructureAnalysis AnalyseStructure(QV_ModelType* root, TimeView view);
// Whether a derivative occurs in any equation below the root.
bool HasDerivatives(QV_ModelType* root);
// The structural analysis a report adds: none, one view, or the steady
// view and, where a derivative occurs, the dynamic one too.
enum class StructureViews { None, Steady, Dynamic, Auto };
// The analyses a report asks for, steady first.
std::vector<StructureAnalysis> AnalyseViews(QV_ModelType* root, StructureViews which);
const char* ViewName(TimeView view);
// The analysis as the text report shows it.
std::string StructureText(const StructureAnalysis& a);

}  // namespace kvhost
