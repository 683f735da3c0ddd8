// The Korvel model library. Each model type's source file adds its exports
// (KV_EXPORT_MODEL) as the type is built.
#include "boundary/exports.h"
