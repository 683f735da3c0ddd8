// A member of a friend that only the headers name: QV_Derivative is a
// friend of QV_VarParam, and no signature of the platform interface names
// a member of it. Compiled as model library code (an object of its own,
// linked into nothing), its constructor defined here sets a private field
// of QV_VarParam as the friend may. The import check given this object and
// the platform's headers names the constructor
// (PlatformImports.*OnlyTheHeadersDeclare).
#include "duviza/core.h"

QV_Derivative::QV_Derivative(QV_REALVARIABLE* var) : m_var(var) { m_isDerivative = true; }
