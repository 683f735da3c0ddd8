#include "exchanger/main/equations.h"

#include "exchanger/main/korvel.h"

namespace korvel {

void CiSolids(QV_KORVEL&, kv::Eqs&, Half) {}

}  // namespace korvel
