// Shared set-up of the structural tests: models made with options, their
// inlet streams given as a connected upstream stream gives them, and the
// structural analysis of their equation system.
#pragma once
#include "exchanger_fixture.h"
#include "kvhost/structure.h"

#include <string>
#include <vector>

namespace kvtest {

// Calls f on every real variable of a member: the member itself, the
// elements of an array, the parts of a structured member.
template <class F>
void ForEachMemberVariable(QV_Containable* p, F f) {
    if (!p || dynamic_cast<QV_ModelType*>(p)) return;
    if (auto* v = dynamic_cast<QV_REALVARIABLE*>(p)) {
        f(v);
        return;
    }
    if (auto* arr = dynamic_cast<QV_Matrix*>(p)) {
        for (int e = 0; e < arr->ElementCount(); ++e) ForEachMemberVariable(arr->ElementAt(e), f);
        return;
    }
    if (dynamic_cast<QV_VarParam*>(p) || dynamic_cast<QV_GlobalBase*>(p) || dynamic_cast<QV_ExternalBase*>(p)) return;
    for (int i = 0; i < p->ChildCount(); ++i) ForEachMemberVariable(p->Child(i), f);
}

// The reverse-flow state of a stream (AVREV, TREV, HREV, ZREV, IN_F_TREV,
// ...): what flows back out through an inlet, which the block determines
// when flow reverses and fixes itself when it cannot.
inline bool IsReverseState(const std::string& member) {
    return member.size() >= 3 && member.compare(member.size() - 3, 3, "REV") == 0;
}

// Fixes the stream variables of a port and of what it contains, as a
// connected upstream stream determines them: every real variable but the
// reverse-flow state. Returns how many it fixed.
inline int FixStream(QV_ModelType* port) {
    int n = 0;
    for (const kvhost::Node& node : kvhost::Walk(port))
        for (int i = 0; i < node.model->PropertyCount(); ++i) {
            QV_Containable* p = node.model->Property(i);
            if (IsReverseState(p->Name())) continue;
            ForEachMemberVariable(p, [&](QV_REALVARIABLE* v) {
                EXPECT_EQ(kvhost::SetUserText(v->SPEC(), "Fixed"), QV_ASSIGN_OK) << p->Name();
                ++n;
            });
        }
    return n;
}

class StructureTest : public ExchangerTest {
protected:
    static kvhost::StructureAnalysis Analyse(QV_ModelType* m, kvhost::TimeView view = kvhost::TimeView::Steady) {
        return kvhost::AnalyseStructure(m, view);
    }
    // "steady: 4 over-constrained equations in 3 variables, 7 degrees of freedom"
    static std::string Summary(const kvhost::StructureAnalysis& a) {
        const kvhost::Decomposition& d = a.parts;
        return std::string(kvhost::ViewName(a.View())) + ": " + std::to_string(d.overRows.size()) +
               " over-constrained equations in " + std::to_string(d.overCols.size()) + " variables, " +
               std::to_string(d.DegreesOfFreedom()) + " degrees of freedom";
    }
};

}  // namespace kvtest
