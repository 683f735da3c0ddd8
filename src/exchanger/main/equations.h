// The exchanger's equations, block by block, in the order they are written.
// Each block writes its statements through one kv::Eqs, so registration and
// emission visit the same equations; a mirrored block runs once for the hot
// half and once for the cold half, each with its own members and its own
// statement numbers.
#pragma once
#include "exchanger/main/statements.h"
#include "runtime/equations.h"

class QV_KORVEL;

namespace korvel {

// The members of one half and what follows from them (exchanger/main/half.h).
struct HalfMembers;

// Every block in order: the outlet ports' slip fixes, the hot inlet and
// outlet links, the cold ones, the exchange (pressure drops, port reports,
// mean temperature difference, duty, heat loss, heat-transfer coefficient),
// the hot and cold attribute links, then the solids.
void WriteEquations(QV_KORVEL& m, kv::Eqs& q);

// Statements 1-2: the outlet ports' SLIP fixed at one.
void SlipFixes(QV_KORVEL& m, kv::Eqs& q);
// Statements 3-37 (hot) and 227-261 (cold): the inlet links.
void InletLinks(QV_KORVEL& m, kv::Eqs& q, Half h);
// Statements 38-226 (hot) and 262-450 (cold): the outlet links.
void OutletLinks(QV_KORVEL& m, kv::Eqs& q, Half h);
// Statements 451-515: pressure drops, port temperatures and pressures, the
// other side's outlet temperatures, the log-mean temperature difference,
// duty, heat loss to the environment and the heat-transfer-coefficient
// options.
void Exchange(QV_KORVEL& m, kv::Eqs& q);
// kAttributeStatements, the hot half's part then the cold half's: polymer
// and catalyst attribute links.
void AttributeLinks(QV_KORVEL& m, kv::Eqs& q, Half h);
// kSolidsWeightStatements: the molecular weights of the conventional-inert
// solid components, one call for the whole model.
void SolidsMolecularWeights(QV_KORVEL& m, kv::Eqs& q);
// kSolidsStatements, the hot half's part then the cold half's, when the
// half's side has solids: the holdups' liquid molecular-weight links, then
// the non-conventional and the conventional-inert solid substreams
// (SolidsBlock).
void Solids(QV_KORVEL& m, kv::Eqs& q, Half h);
void NcSolids(QV_KORVEL& m, kv::Eqs& q, Half h);
void CiSolids(QV_KORVEL& m, kv::Eqs& q, Half h);

}  // namespace korvel
