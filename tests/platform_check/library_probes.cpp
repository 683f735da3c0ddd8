// The wall between a model library and the stand-in: compiled as model
// library code (QV_MODEL_LIBRARY, the library's include path), each probe
// below uses one kind of thing that the stand-in has beyond the platform
// interface, and none may compile (tests/CMakeLists.txt names the error
// each must give). The first uses the interface alone and must compile, so
// that every other probe fails for what it uses.
#include "StandardKit380_1/stdkit.h"
#include "duviza/procedure.h"

#include <string>
#include <vector>

#if defined(QV_PROBE_INTERFACE)
// The platform's shapes: a port's connection flag, a variable's match, a
// component list's set and options, set values, an element's operations.
int Probe(QV_GENERICPORT& port, QV_REALVARIABLE& v, QV_COMPONENTLISTNAME& list) {
    QV_STRINGSET& components = *list;
    QV_ComponentListOptionArray& options = *list;
    QV_StrSetValue both(components.v());
    both *= (*options)("SEGMENTS").v();
    const QV_SetValue none(static_cast<unsigned short>(8));
    return (*port.IsConnected).v() + v.ISMATCHED().v() + both.SetSize() + none.SetSize() +
           static_cast<int>(v.Real() + v.QV_LOWERValue()) + v.IsSolverVariable();
}
#elif defined(QV_PROBE_CALL)
// A function of the stand-in's own: a set value's element by position.
const char* Probe(const SUValue& set) { return set.StringAt(0); }
#elif defined(QV_PROBE_INLINE_GETTER)
// An inline getter of the stand-in: the name a member was declared with.
const char* Probe(QV_REALVARIABLE& v) { return v.Name(); }
#elif defined(QV_PROBE_FIELD)
// A field of the stand-in: the value behind a variable's derivative.
double Probe(QV_REALVARIABLE& v) { return v.m_derivValue; }
#elif defined(QV_PROBE_ENUMERATOR)
// An enumerator of the stand-in: a specification kind by name.
QV_SpecType Probe() { return QV_SPEC_FIXED; }
#elif defined(QV_PROBE_LIMIT)
// A limit of the stand-in: the most elements a set takes.
int Probe() { return QV_Set::kMaxElements; }
#elif defined(QV_PROBE_OVERLOAD)
// An overload of a listed operation that the interface does not offer: a
// set of texts from a standard-library container.
int Probe() {
    const QV_StrSetValue set(std::vector<std::string>{"WATER"});
    return set.SetSize();
}
#elif defined(QV_PROBE_STRUCT)
// A struct of the stand-in: what an owner keeps of a procedure call.
long long Probe() {
    QV_RecProcCount count{};
    return count.nonZeros;
}
#elif defined(QV_PROBE_HEADER)
// A header of the stand-in's own.
#include "duviza/standin/core.h"
#endif
