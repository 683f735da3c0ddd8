// The stand-in's own headers, for its libraries, the host, the tools and the
// tests: the platform interface with the stand-in's own members, and what
// the stand-in adds beside it.
#pragma once
#include "StandardKit380_1/stdkit.h"
#include "duviza/port.h"
#include "duviza/script.h"
#include "duviza/structure.h"
#include "duviza/standin/core.h"
#include "duviza/standin/model.h"
#include "duviza/standin/procedure.h"
#include "duviza/standin/record.h"
