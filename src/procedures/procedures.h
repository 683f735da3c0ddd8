// Every procedure class of the library. Each group of classes has its table
// in a header of its own; KV_PROCEDURES lists them all, in table order.
#pragma once
#include "procedures/vapor_solid.h"
#include "procedures/utility_solids.h"
#include "procedures/liquid.h"
#include "procedures/three_phase.h"
#include "procedures/flash2.h"

#define KV_PROCEDURES(P) KV_VAPOR_SOLID_PROCEDURES(P) KV_UTILITY_SOLID_PROCEDURES(P) KV_LIQUID_PROCEDURES(P) KV_THREE_PHASE_PROCEDURES(P) KV_FLASH2_PROCEDURES(P)
