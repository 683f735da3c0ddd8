// "Pelmar": the stand-in of the platform's built-in procedure library. It
// holds the routines of the utility procedures (phase factors, limits, mean
// temperature differences); each is defined with QV_ROUTINE as in vrel.cpp.
// It is a library of its own so that those classes find it by name.
#include "databank.h"
#include "routine.h"
