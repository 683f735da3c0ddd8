#include "exchanger/main/equations.h"

#include "exchanger/main/korvel.h"

namespace korvel {

void AttributeLinks(QV_KORVEL&, kv::Eqs&, Half) {}

}  // namespace korvel
