// Numbered assignment statements.
#pragma once
#include "duviza/model.h"
#include "runtime/read.h"

namespace kv {

// The specification kinds of a variable: free, initial, fixed.
inline constexpr QV_SpecType kSpecFree = static_cast<QV_SpecType>(1);
inline constexpr QV_SpecType kSpecInitial = static_cast<QV_SpecType>(2);
inline constexpr QV_SpecType kSpecFixed = static_cast<QV_SpecType>(4);

// A statement named at a place outside its block: not a constant
// expression, so that such a place does not compile where it is a constant
// (Block::At, a run of a Layout, or [] in a constant expression); at run
// time the number it would take, negated, which no block holds (numbers
// start at 1).
inline int PlaceOutsideItsBlock(int stmt) { return -stmt; }
// Not a constant expression either: a constant place taken from a block
// that a Layout covers (Block::Covered) but not through the layout, which
// would not see the layout's runs. It gives the statement of the place.
inline int PlaceOfACoveredBlock(int stmt) { return stmt; }

// A run of `size` numbered statements from `first`; b[k] is its statement k
// (from 0). A class numbers its own statements in blocks that follow one
// another, the first after its globals' defaults (After), so that a global
// added to its list moves every later number with it, and a block's size
// is the only number written for it. A block may also be one of places
// within a larger one (a part that a piece of code writes, counted from
// the first statement of the whole): In gives the part's statements it
// names, indexed alike, each place checked against both.
//
// Every place is checked against its block's size, so that a block too
// small for its statements cannot hand its last ones the numbers of the
// next block: At for a constant place, and the single places and runs of
// a Layout, when compiling; b[k] when compiling too where it is evaluated as a
// constant, else as it runs, where a place outside gives the negated
// number (PlaceOutsideItsBlock), which the checks of a model's numbering
// report.
struct Block {
    int first;
    int size;
    // A block that a Layout lays out (Covered): its single places are taken
    // through the layout, which knows its runs, and not by At.
    bool covered = false;

    // The first block of a class's own statements, after `last`.
    static constexpr Block After(int last, int size) { return {last + 1, size}; }
    // The block of `n` statements that follows this one.
    constexpr Block Then(int n) const { return {first + size, n}; }
    constexpr bool Holds(int k) const { return 0 <= k && k < size; }
    // Statement k. A negative place is one already outside its own block
    // (a place in a block of places): it stays outside, at the number it
    // would take.
    constexpr int operator[](int k) const {
        return Holds(k) ? first + k : PlaceOutsideItsBlock(first + (k < 0 ? -k : k));
    }
    // Statement k, a constant place of a block that no layout covers.
    consteval int At(int k) const { return covered ? PlaceOfACoveredBlock(first + k) : (*this)[k]; }
    // This block, marked as one that a Layout lays out.
    constexpr Block Covered() const { return {first, size, true}; }
    // This block as one of places within `part` (counted from the part's
    // first statement): the part's statements that it names, a block of
    // their own, so that In(part)[k] is the statement at this block's place
    // k. A place outside this block stays outside, and so does one that
    // this block holds but the part does not (the block runs past the
    // part's end): either gives the number it would take, negated.
    constexpr Block In(const Block& part) const {
        const int room = part.Holds(first) ? part.size - first : 0;
        return {part.first + first, size < room ? size : room};
    }
    constexpr int Last() const { return first + size - 1; }
    // The first statement after the block.
    constexpr int End() const { return first + size; }
};

// A run of places of a block: `size` places from place `at`.
struct Run {
    int at;
    int size;
};

// Not constant expressions, so that a layout of runs that goes wrong does
// not compile (each gives the statement of the place): two runs of one
// block that share a place (the first they share), a run that its layout
// does not list, and a single place inside one of its runs.
inline int RunsOfOneBlockOverlap(int stmt) { return stmt; }
inline int RunNotInItsLayout(int stmt) { return stmt; }
inline int PlaceInsideARunOfItsBlock(int stmt) { return stmt; }
// And a layout of a block not marked Covered, whose At would go unchecked.
inline int LayoutOfABlockNotCovered(int stmt) { return stmt; }

// A block with the runs of places its code writes, each a block of its
// own: a piece of code that writes several places of a block in a loop
// takes them as one run. Every run is listed once, with the layout, and
// taken only as listed (Rows); no two listed runs share a place, each lies
// in the block, and a single place (At or []) lies in none of them. All of it is
// checked when compiling, so that two runs placed by hand over each other
// (or a place over a run) do not compile, where a sweep of the statement
// numbers would find them only in a configuration that writes both.
// Where the two halves of a model lay out one block in two ways, each way
// is a layout of its own (With adds to the runs they share).
//
// A single place is taken through the layout alone, At or [] alike, both
// constants checked against the runs; the block is a private base, so
// that a layout does not pass for a plain block whose [] would not look at
// them. The block a layout is made from must be marked Covered, whose At
// then names none of its places. Its [] still does, as it runs: the
// numbering's constants are read whole by the host and the tests, and the
// first places of runs begin groups of equations (a group's first
// statement), while the runs are listed by the code that writes them, each
// half its own way, where the block's constant cannot see them.
template <int N>
struct Layout : private Block {
    using Block::End;
    using Block::first;
    using Block::Last;
    using Block::size;
    using Block::Then;
    Run runs[N];

    consteval Layout(const Block& block, const Run (&listed)[N]) : Block{block.first, block.size}, runs{} {
        if (!block.covered) LayoutOfABlockNotCovered(first);
        for (int i = 0; i < N; ++i) {
            const Run r = listed[i];
            if (r.size <= 0 || !Holds(r.at) || !Holds(r.at + r.size - 1))
                PlaceOutsideItsBlock(first + r.at + r.size - 1);
            for (int j = 0; j < i; ++j) {
                const Run o = runs[j];
                if (r.at < o.at + o.size && o.at < r.at + r.size)
                    RunsOfOneBlockOverlap(first + (r.at > o.at ? r.at : o.at));
            }
            runs[i] = r;
        }
    }
    // These runs and `more`, all checked together.
    template <int M>
    consteval Layout<N + M> With(const Run (&more)[M]) const {
        Run all[N + M] = {};
        for (int i = 0; i < N; ++i) all[i] = runs[i];
        for (int i = 0; i < M; ++i) all[N + i] = more[i];
        return Layout<N + M>(Covered(), all);
    }
    // The `n` statements from place k, a block of their own: a listed run.
    consteval Block Rows(int k, int n) const {
        for (const Run& r : runs)
            if (r.at == k && r.size == n) return {first + k, n};
        return {RunNotInItsLayout(first + k), n};
    }
    // Statement k, a constant place outside every run; b[k] is the same.
    consteval int At(int k) const {
        for (const Run& r : runs)
            if (r.at <= k && k < r.at + r.size) return PlaceInsideARunOfItsBlock(first + k);
        return Block::At(k);
    }
    consteval int operator[](int k) const { return At(k); }
};

// The context of one ExecuteAssignments call at one class level. Every
// statement builds a QV_Value (value, second, first, statement number) and
// hands it to the target's Assign; statuses are not tested. A statement
// whose target does not exist (an array element that was not found) is
// skipped. Code that other operations run too reads members through it
// (it reads through the value accessors, runtime/read.h).
class Assignments : public Read {
public:
    enum Part { Globals, IndexSets, Body };

    Assignments(unsigned first, unsigned second, QV_Container& owner)
        : Read(Values()), m_first(first), m_second(second), m_owner(owner) {}

    void begin(int pass, Part part) {
        m_pass = pass;
        m_part = part;
    }
    int pass() const { return m_pass; }
    Part part() const { return m_part; }
    unsigned first() const { return m_first; }
    unsigned second() const { return m_second; }
    int skipped() const { return m_skipped; }

    void set(int stmt, QV_VarParamProp& t, double v) { put(t, QV_Value(v, m_second, m_first, stmt)); }
    void set(int stmt, QV_VarParamProp& t, int v) { put(t, QV_Value(v, m_second, m_first, stmt)); }
    void set(int stmt, QV_VarParamProp& t, bool v) { put(t, QV_Value(v, m_second, m_first, stmt)); }
    void set(int stmt, QV_VarParamProp& t, const char* v) { put(t, QV_Value(v, m_second, m_first, stmt)); }
    void set(int stmt, QV_VarParamProp& t, const SUValue& v) { put(t, QV_Value(v, m_second, m_first, stmt)); }
    void set(int stmt, QV_VarParamProp& t, QV_SpecType v) { put(t, QV_Value(v, m_second, m_first, stmt)); }

    // A target reached through Find or a link: skipped when missing.
    template <class T, class V>
    void set(int stmt, T* t, V&& v) {
        if (!t) {
            ++m_skipped;
            return;
        }
        set(stmt, static_cast<QV_VarParamProp&>(*t), std::forward<V>(v));
    }

    // An internal index set: the integers 1 to bound, handed to the
    // platform with the pass counter.
    void indexSet(int stmt, QV_Set& set, int bound) { indexSet(stmt, set, QV_IntSetValue(1, bound)); }
    // An internal index set of any content (a string set, say).
    void indexSet(int stmt, QV_Set& set, const SUValue& content) {
        QV_Value v(content, m_second, m_first, stmt);
        m_owner.InitialiseInternalIndexSet(set, &v, m_pass);
    }

private:
    void put(QV_VarParamProp& t, QV_Value v) { t.Assign(&v); }

    unsigned m_first, m_second;
    QV_Container& m_owner;
    int m_pass = 0;
    Part m_part = Globals;
    int m_skipped = 0;
};

}  // namespace kv
