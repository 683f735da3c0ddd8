#include "exchanger/main/equations.h"

#include "exchanger/main/korvel.h"

namespace korvel {

void SlipFixes(QV_KORVEL&, kv::Eqs&) {}
void InletLinks(QV_KORVEL&, kv::Eqs&, Half) {}
void Exchange(QV_KORVEL&, kv::Eqs&) {}

}  // namespace korvel
