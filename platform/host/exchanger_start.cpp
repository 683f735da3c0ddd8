// The exchanger's start for the Newton iteration (through the generic start
// pass): each side's outlet at its inlet's state, then every property model
// whose state is known solved there in place, so that the iteration starts
// from phases the models themselves agree with.
#include "exchanger.h"

#include "start.h"

namespace kvhost {

namespace {

// An outlet member and the inlet member of the same object it starts from.
constexpr std::pair<const char*, const char*> kOutletFromInlet[] = {
    {"T", "TIN"}, {"P", "P_IN"}, {"H", "H_IN"}, {"F", "IN_F_F"}, {"Z(", "Z_IN("}};

void OutletsAtInlets(StartPass& pass) {
    const SystemPattern& sys = pass.System().System();
    for (const SystemColumn& col : sys.cols) {
        const auto [prefix, member] = SplitMemberPath(col.name);
        for (const auto& [to, from] : kOutletFromInlet) {
            const std::string t = to;
            const bool element = t.back() == '(';
            if (element ? member.rfind(t, 0) != 0 : member != t) continue;
            const std::string source = prefix + from + (element ? member.substr(t.size()) : "");
            if (auto* f = dynamic_cast<QV_VarParam*>(FindByPath(pass.Root(), source)))
                pass.Take(col.var, f->NumericValue(), f);
        }
    }
}

// Each property model whose temperature, pressure and composition are
// known, solved at them; what it solved becomes known. One that does not
// converge keeps the values it had: the iteration starts from those.
void PropertyModelsAtTheirStates(StartPass& pass) {
    for (const Node& n : pass.System().System().nodes) {
        const PropertyModel pm = PropertyModelOf(n.model);
        if (!pm.model || !pass.Known(pm.T) || !pass.Known(pm.P)) continue;
        bool known = true;
        std::vector<double> z;
        for (QV_REALVARIABLE* c : pm.composition) {
            known = known && pass.Known(c);
            z.push_back(c->NumericValue());
        }
        if (!known) continue;
        if (!SolvePropertyModel(pm, pm.T->NumericValue(), pm.P->NumericValue(), z).converged) continue;
        for (const auto& [operand, name] : OperandNames(pm.model)) {
            (void)name;
            if (auto* v = dynamic_cast<QV_VarParam*>(const_cast<QV_VarParam*>(operand)))
                pass.Take(v, v->NumericValue());
        }
    }
}

}  // namespace

void StartExchanger(StartPass& pass) {
    OutletsAtInlets(pass);
    pass.Propagate();
    PropertyModelsAtTheirStates(pass);
}

}  // namespace kvhost
