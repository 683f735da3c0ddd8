/*
 * Writes all the exchanger's equations through one kv::Eqs by calling each block in turn, running
 * every mirrored block for the hot half before the cold.
 */
#include "exchanger/main/equations.h"

#include "exchanger/main/korvel.h"

namespace korvel {

void WriteEquations(QV_KORVEL& m, kv::Eqs& q) {
    // The calls run in the order of the blocks' statement numbers.
    SlipFixes(m, q);
    InletLinks(m, q, Half::Hot);
    OutletLinks(m, q, Half::Hot);
    InletLinks(m, q, Half::Cold);
    OutletLinks(m, q, Half::Cold);
    Exchange(m, q);
    AttributeLinks(m, q, Half::Hot);
    AttributeLinks(m, q, Half::Cold);
    SolidsMolecularWeights(m, q);
    Solids(m, q, Half::Hot);
    Solids(m, q, Half::Cold);
}

}  // namespace korvel
