#include "exchanger/main/equations.h"

#include "exchanger/main/korvel.h"

namespace korvel {

void SolidsMolecularWeights(QV_KORVEL&, kv::Eqs&) {}
void Solids(QV_KORVEL&, kv::Eqs&, Half) {}
void NcSolids(QV_KORVEL&, kv::Eqs&, Half) {}

}  // namespace korvel
