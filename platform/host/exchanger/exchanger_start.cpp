// The exchanger's start for the Newton iteration (through the generic start
// pass): each side's and each holdup volume's outlet at its inlet's state,
// then every property model whose state is known solved there in place, so
// that the iteration starts from phases the models themselves agree with.
#include "kvhost/exchanger.h"

#include "kvhost/names.h"
#include "kvhost/start.h"
#include "kvhost/walk.h"

namespace kvhost {

namespace {

// A member of an object and the member of the same object it starts from;
// a name ending in "(" stands for every element of a composition.
struct StartFrom {
    const char *to, *from;
};
struct ObjectStart {
    const char* type;
    std::vector<StartFrom> members;
};

// A side leaves at its inlet's state. A holdup volume at steady state holds
// its inlet's state at its set volume, and lets out what comes in.
const std::vector<ObjectStart>& Starts() {
    static const std::vector<ObjectStart> starts = {
        {"QV_KORVELSIDE", {{"T", "TIN"}, {"P", "P_IN"}, {"H", "H_IN"}, {"F", "IN_F_F"}, {"Z(", "Z_IN("}}},
        {"QV_KORVELDYNVOL",
         {{"T", "IN_F_T"},
          {"P", "IN_F_P"},
          {"H", "IN_F_H"},
          {"Z(", "IN_F_Z("},
          {"OUT_P_F", "IN_F_F"},
          {"F_OUTR", "IN_F_F"},
          {"V", "VOL"}}},
    };
    return starts;
}

QV_VarParam* VarAt(QV_ModelType* object, const std::string& path) {
    return dynamic_cast<QV_VarParam*>(FindByPath(object, path));
}

// One round over the objects: what is known of each inlet goes to its
// outlet. True when any value was set.
bool OutletsAtInletsOnce(StartPass& pass, const std::vector<Node>& nodes) {
    const std::vector<std::string>& comps = QV_Flowsheet::Get().Components();
    bool any = false;
    for (const Node& n : nodes) {
        const std::string type = TypeName(n.model);
        for (const ObjectStart& s : Starts()) {
            if (type != s.type) continue;
            for (const StartFrom& m : s.members) {
                const std::string to = m.to, from = m.from;
                if (to.back() != '(') {
                    if (QV_VarParam* f = VarAt(n.model, from)) any = pass.Take(VarAt(n.model, to), f->NumericValue(), f) || any;
                    continue;
                }
                for (const std::string& c : comps)
                    if (QV_VarParam* f = VarAt(n.model, from + c + ")"))
                        any = pass.Take(VarAt(n.model, to + c + ")"), f->NumericValue(), f) || any;
            }
        }
    }
    return any;
}

// Each object's outlet at its inlet, along the links from one object to the
// next until nothing moves: a holdup after a side starts where the side
// leaves, which is where it starts too.
void OutletsAtInlets(StartPass& pass) {
    const std::vector<Node>& nodes = pass.System().System().nodes;
    while (OutletsAtInletsOnce(pass, nodes)) pass.Propagate();
}

// Each property model whose temperature, pressure and composition are
// known, solved at them; what it solved becomes known. One that does not
// converge keeps the values it had: the iteration starts from those.
void PropertyModelsAtTheirStates(StartPass& pass) {
    // The walk's objects by depth, so that each model's owner is the last
    // object one level up.
    std::vector<QV_ModelType*> above;
    for (const Node& n : pass.System().System().nodes) {
        above.resize(static_cast<size_t>(n.depth));
        QV_ModelType* owner = above.empty() ? nullptr : above.back();
        above.push_back(n.model);
        PropertyModel pm = PropertyModelOf(n.model);
        AsLinkedFrom(owner, pm);
        if (!pm.model || !pass.Known(pm.T) || !pass.Known(pm.P)) continue;
        bool known = true;
        std::vector<double> z;
        for (QV_REALVARIABLE* c : pm.composition) {
            known = known && pass.Known(c);
            z.push_back(c->NumericValue());
        }
        if (!known) continue;
        if (SolvePropertyModel(pm, pm.T->NumericValue(), pm.P->NumericValue(), z).converged) TakeSolved(pass, pm);
    }
}

}  // namespace

void TakeSolved(StartPass& pass, const PropertyModel& pm) {
    for (const auto& [operand, name] : OperandNames(pm.model)) {
        (void)name;
        if (auto* v = dynamic_cast<QV_VarParam*>(const_cast<QV_VarParam*>(operand))) pass.Take(v, v->NumericValue());
    }
}

void StartExchanger(StartPass& pass) {
    OutletsAtInlets(pass);
    PropertyModelsAtTheirStates(pass);
}

std::vector<std::pair<QV_REALVARIABLE*, double>> ExchangerContinuation(QV_ModelType* root) {
    std::vector<std::pair<QV_REALVARIABLE*, double>> out;
    for (const char* area : {"A_EXCH", "AENVINHOT", "AENVOUTHOT", "AENVINCOLD", "AENVOUTCOLD"})
        if (auto* v = dynamic_cast<QV_REALVARIABLE*>(FindByPath(root, area))) out.emplace_back(v, 0.0);
    return out;
}

}  // namespace kvhost
