// Shared set-up of the structural tests: models made with options, their
// inlet streams given as a connected upstream stream gives them, and the
// structural analysis of their equation system.
#pragma once
#include "exchanger_fixture.h"
#include "structure.h"

#include <string>
#include <vector>

namespace kvtest {

// Calls f on every real variable below an object: its own members, the
// elements of its arrays, and the objects it contains.
template <class F>
void ForEachVariable(QV_ModelType* root, F f) {
    struct Visit {
        F& f;
        void operator()(QV_Containable* p) {
            if (!p || dynamic_cast<QV_ModelType*>(p)) return;
            if (auto* v = dynamic_cast<QV_REALVARIABLE*>(p)) {
                f(v);
                return;
            }
            if (auto* arr = dynamic_cast<QV_Matrix*>(p)) {
                for (int e = 0; e < arr->ElementCount(); ++e) (*this)(arr->ElementAt(e));
                return;
            }
            if (dynamic_cast<QV_VarParam*>(p) || dynamic_cast<QV_GlobalBase*>(p) || dynamic_cast<QV_ExternalBase*>(p))
                return;
            for (int i = 0; i < p->ChildCount(); ++i) (*this)(p->Child(i));
        }
    } visit{f};
    for (const kvhost::Node& n : kvhost::Walk(root))
        for (int i = 0; i < n.model->PropertyCount(); ++i) visit(n.model->Property(i));
}

// Fixes every real variable of a port (and of what it contains), as a
// connected upstream stream determines them. Returns how many it fixed.
inline int FixStream(QV_ModelType* port) {
    int n = 0;
    ForEachVariable(port, [&](QV_REALVARIABLE* v) {
        EXPECT_EQ(kvhost::SetUserText(v->SPEC(), "Fixed"), QV_ASSIGN_OK) << v->Name();
        ++n;
    });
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
