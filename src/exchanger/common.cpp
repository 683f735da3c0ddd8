#include "exchanger/common.h"

namespace exchanger {

namespace {

// Which sub-model each slot is: the valid-phases value that selects it and,
// where the choice between the plain and the electrolyte model depends on it,
// the true-components value.
struct Selection {
    const char* phases;
    const char* trueComps;  // null: either
};
constexpr Selection kSelection[kSlots] = {
    {"Solid-Only", nullptr},   {"Vapor-Only", nullptr},      {"Liquid-Only", "No"},
    {"Liquid-Only", "Yes"},    {"Liquid-FreeWater", nullptr}, {"Vapor-Liquid", "No"},
    {"Vapor-Liquid", "Yes"},   {"Vapor-Liquid-FreeWater", nullptr}, {"Vapor-Liquid-Liquid", nullptr}};

}  // namespace

bool PhaseSelected(const kv::Read& r, int slot, QV_STRINGPARAMETER& validPhases, QV_STRINGPARAMETER& trueComps) {
    const Selection& s = kSelection[slot];
    return props::Is(r, s.phases, validPhases) && (!s.trueComps || props::Is(r, s.trueComps, trueComps));
}

bool HoldsOne(const kv::Read& r, QV_Set& set) {
    const SUValue& v = r.value(set);
    return (v.ValueType() & 2) != 0 && kv::HoldsInteger(v, 1);
}

std::string ChemistryText(QV_GLOBALSTRUCTUREREFNAME<QV_CHEMISTRY>& ref) {
    if (auto* s = dynamic_cast<QV_StructureType*>(ref.Dereference())) return std::string(s->v());
    return std::string(ref.v());
}

}  // namespace exchanger
