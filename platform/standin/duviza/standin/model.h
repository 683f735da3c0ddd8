// The stand-in's own part of models: the operators by code, the records of
// what a model hands over, the keys of integer elements and the host's
// pattern buffer.
#pragma once
#include "duviza/model.h"
#include "duviza/port.h"
#include "duviza/standin/core.h"
#include "duviza/standin/record.h"

#include <string>

// Operand count of an operator: 0, 1 or 2; -1 for Sigma (closed by EndList);
// -2 for a code that is not a row of the table.
DUVIZA_API int QV_OpArity(int code);
DUVIZA_API const char* QV_OpName(int code);

DUVIZA_API std::string QV_IntKey(int i);
// The host's pattern buffer end: AddTerm writes no entry past it and records
// a fault instead (null: no limit).
DUVIZA_API void QV_SetPatternBufferEnd(long long* rowsEnd);
