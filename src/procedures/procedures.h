// Every procedure class of the library. Each group of classes has its table
// in a header of its own; KV_PROCEDURES lists them all, in table order.
#pragma once
#include "procedures/vapor_solid.h"

#define KV_PROCEDURES(P) KV_VAPOR_SOLID_PROCEDURES(P)
