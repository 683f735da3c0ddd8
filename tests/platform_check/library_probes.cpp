// The wall between a model library and the stand-in: compiled as model
// library code (QV_MODEL_LIBRARY, the library's include path), each probe
// below uses one kind of thing that the stand-in has beyond the platform
// interface, and none may compile (tests/CMakeLists.txt names the error
// each must give). The first ones use the interface alone and must compile,
// so that every other probe fails for what it uses: the interface's shapes,
// then the accessors in the platform's shapes, each beside the stand-in's
// old shape of it, which must not compile.
#if defined(QV_PROBE_REDEFINED_LAYOUT_SWITCH) || defined(QV_PROBE_REDEFINED_MEMBERS) || \
    defined(QV_PROBE_REDEFINED_COPY_CONSTRUCTOR)
// A macro that makes the library's view, redefined by the library between
// including duviza/api.h and the headers whose classes use it.
#include "duviza/api.h"
#endif
#if defined(QV_PROBE_REDEFINED_LAYOUT_SWITCH)
#undef QV_STANDIN_LAYOUT
#define QV_STANDIN_LAYOUT public
#elif defined(QV_PROBE_REDEFINED_MEMBERS)
#undef QV_STANDIN_MEMBERS
#define QV_STANDIN_MEMBERS(cls) friend struct Peek;
#elif defined(QV_PROBE_REDEFINED_COPY_CONSTRUCTOR)
#undef QV_STANDIN_COPY_CONSTRUCTOR
#define QV_STANDIN_COPY_CONSTRUCTOR(cls) cls(const cls&);
#elif defined(QV_PROBE_REDEFINED_KEYWORD)
// An access keyword redefined before any header.
#define private public
#elif defined(QV_PROBE_REDEFINED_FRIEND)
// friend redefined before any header of the interface (after the standard
// headers they include), so that each class that names a friend names the
// library's own class too.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>
#define friend friend struct Peek; friend
#endif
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
#elif defined(QV_PROBE_STRING_PARAMETER)
// A string parameter: v() gives the parameter and fv() the parameter as
// const, each read as text through its conversion; operator* gives it.
QV_STRINGPARAMETER& (QV_STRINGPARAMETER::*const kV)() = &QV_STRINGPARAMETER::v;
const QV_STRINGPARAMETER& (QV_STRINGPARAMETER::*const kFv)() const = &QV_STRINGPARAMETER::fv;
int Probe(QV_STRINGPARAMETER& option, const QV_STRINGPARAMETER& fixed) {
    const char* text = option.v();
    QV_STRINGPARAMETER& same = (*option).v();
    return SUValue::CompareCI("Yes", text) + SUValue::CompareCI("Yes", fixed.fv()) + SUValue::CompareCI("No", same);
}
#elif defined(QV_PROBE_PARAMETER_VALUES)
// Real, integer and logical parameters and a real variable: v() non-const,
// fv() const where the platform gives it, operator* the member itself.
double (QV_REALPARAMETER::*const kRealV)() = &QV_REALPARAMETER::v;
double (QV_REALPARAMETER::*const kRealFv)() const = &QV_REALPARAMETER::fv;
int (QV_INTEGERPARAMETER::*const kIntegerV)() = &QV_INTEGERPARAMETER::v;
int (QV_INTEGERPARAMETER::*const kIntegerFv)() const = &QV_INTEGERPARAMETER::fv;
bool (QV_LOGICALPARAMETER::*const kLogicalV)() = &QV_LOGICALPARAMETER::v;
bool (QV_LOGICALPARAMETER::*const kLogicalFv)() const = &QV_LOGICALPARAMETER::fv;
double (QV_REALVARIABLE::*const kVariableV)() = &QV_REALVARIABLE::v;
double Probe(QV_REALPARAMETER& r, QV_INTEGERPARAMETER& i, QV_LOGICALPARAMETER& l, QV_REALVARIABLE& x,
             const QV_INTEGERPARAMETER& fixed) {
    return (*r).v() + (*i).v() + (*l).v() + (*x).v() + fixed.fv();
}
#elif defined(QV_PROBE_SET_VALUE)
// A set's value: const QV_SetValue& through v() and, on a const set, fv();
// operator* of a string set and an integer set gives the set. A copy of the
// value is a QV_StrSetValue or a QV_IntSetValue made from it.
const QV_SetValue& (QV_Set::*const kV)() = &QV_Set::v;
const QV_SetValue& (QV_Set::*const kFv)() const = &QV_Set::fv;
int Probe(QV_STRINGSET& names, QV_INTEGERSET& numbers, const QV_Set& fixed) {
    const QV_StrSetValue copy((*names).v());
    const QV_IntSetValue numbersCopy((*numbers).v());
    return copy.SetSize() + numbersCopy.SetSize() + fixed.fv().SetSize();
}
#elif defined(QV_PROBE_SET_ITERATOR)
// A set iterator's current element: v() non-const, fv() const.
const char* (QV_StringSetIter::*const kNameV)() = &QV_StringSetIter::v;
const char* (QV_StringSetIter::*const kNameFv)() const = &QV_StringSetIter::fv;
int (QV_IntegerSetIter::*const kNumberV)() = &QV_IntegerSetIter::v;
int (QV_IntegerSetIter::*const kNumberFv)() const = &QV_IntegerSetIter::fv;
// Its element count: a non-const member.
int (QV_SetIter::*const kElements)() = &QV_SetIter::Elements;
int Probe(const SUValue& names, const SUValue& numbers) {
    QV_StringSetIter n(names);
    QV_IntegerSetIter i(numbers);
    const QV_StringSetIter& fixed = n;
    return n.Next() && i.Next() ? SUValue::CompareCI(n.v(), fixed.fv()) + i.v() : 0;
}
#elif defined(QV_PROBE_TYPE_SIZE)
// The bytes of one value of a type code: a const member of the procedure.
int (QV_ProcedureType::*const kTypeSize)(int) const = &QV_ProcedureType::TypeSize;
// The update controller: a non-const member.
QV_IncrementalUpdate* (QV_ProcedureType::*const kUpdateController)() = &QV_ProcedureType::UpdateController;
int Probe(const QV_ProcedureType& p) { return p.TypeSize(5); }
#elif defined(QV_PROBE_NAME_PARAMETERS)
// A component list's and a structure's name: v() gives the name parameter,
// whose conversion is the text.
QV_STRINGPARAMETER& (QV_COMPONENTLISTNAME::*const kListName)() = &QV_COMPONENTLISTNAME::v;
QV_STRINGPARAMETER& (QV_StructureType::*const kStructureName)() = &QV_StructureType::v;
int Probe(QV_COMPONENTLISTNAME& list, QV_StructureType& structure) {
    const char* name = (*list).v();
    return SUValue::CompareCI(name, structure.v());
}
#elif defined(QV_PROBE_OLD_CONST_V)
// The stand-in's old shape: v() of a const string parameter, which the
// platform refuses (its v() is not const).
int Probe(const QV_STRINGPARAMETER& option) { return SUValue::CompareCI("Yes", option.v()); }
#elif defined(QV_PROBE_OLD_TEXT_V)
// The stand-in's old shape: a string parameter's v() used as the text
// itself.
const char* Probe(QV_STRINGPARAMETER& option) {
    auto* text = option.v();
    return text;
}
#elif defined(QV_PROBE_OLD_CONST_PARAMETER_V)
// The stand-in's old shape: v() of a const real parameter.
double Probe(const QV_REALPARAMETER& p) { return p.v(); }
#elif defined(QV_PROBE_OLD_SET_V)
// The stand-in's old shape: a set's value as a const SUValue& from a const
// v().
const SUValue& (QV_Set::*const kV)() const = &QV_Set::v;
#elif defined(QV_PROBE_OLD_ITERATOR_V)
// The stand-in's old shape: v() of a const set iterator.
const char* Probe(const QV_StringSetIter& it) { return it.v(); }
#elif defined(QV_PROBE_OLD_TYPE_SIZE)
// The stand-in's old shape: TypeSize called as a static member.
int Probe() { return QV_ProcedureType::TypeSize(5); }
#elif defined(QV_PROBE_OLD_LIST_NAME)
// The stand-in's old shape: a component list's v() used as the text itself.
const char* Probe(QV_COMPONENTLISTNAME& list) {
    auto* name = list.v();
    return name;
}
#elif defined(QV_PROBE_OLD_STRUCTURE_V)
// The stand-in's old shape: v() of a const structure.
const QV_STRINGPARAMETER& Probe(const QV_StructureType& s) { return s.v(); }
#elif defined(QV_PROBE_LAYOUT_SLOT)
// The stand-in's layout types, each named by library code.
int Probe() { return static_cast<int>(sizeof(QV_Slot)); }
#elif defined(QV_PROBE_LAYOUT_SHARED_TEXT)
int Probe() { return static_cast<int>(sizeof(QV_SharedText)); }
#elif defined(QV_PROBE_LAYOUT_ATTRIBUTE)
bool Probe(QV_VarParamProp& p) { return dynamic_cast<QV_Attribute*>(&p) != nullptr; }
#elif defined(QV_PROBE_LAYOUT_ORIGIN)
QV_Origin* Probe() { return nullptr; }
#elif defined(QV_PROBE_LAYOUT_VALUE_KIND)
QV_ValueKind* Probe() { return nullptr; }
#elif defined(QV_PROBE_LAYOUT_OLD_NAMESPACE)
// The stand-in's layout types by qualified name, one route each: the
// namespace they once lived in,
int Probe() { return static_cast<int>(sizeof(qv_layout::QV_Slot)); }
#elif defined(QV_PROBE_LAYOUT_SIZEOF)
// their holder in sizeof,
int Probe() { return static_cast<int>(sizeof(QV_Layout::QV_Slot)); }
#elif defined(QV_PROBE_LAYOUT_DYNAMIC_CAST)
// in a dynamic_cast,
bool Probe(QV_VarParamProp& p) { return dynamic_cast<QV_Layout::QV_Attribute*>(&p) != nullptr; }
#elif defined(QV_PROBE_LAYOUT_USING_DIRECTIVE)
// a using-directive,
using namespace QV_Layout;
int Probe() { return static_cast<int>(sizeof(QV_Slot)); }
#elif defined(QV_PROBE_LAYOUT_USING_DECLARATION)
// a using-declaration,
using QV_Layout::QV_Slot;
#elif defined(QV_PROBE_LAYOUT_NAMESPACE_ALIAS)
// a namespace alias,
namespace layout = QV_Layout;
#elif defined(QV_PROBE_LAYOUT_TYPE_ALIAS)
// a type alias,
using Slot = QV_Layout::QV_Slot;
#elif defined(QV_PROBE_LAYOUT_MACRO)
// a macro,
#define QV_PROBE_SLOT QV_Layout::QV_Slot
int Probe() { return static_cast<int>(sizeof(QV_PROBE_SLOT)); }
#elif defined(QV_PROBE_LAYOUT_TEMPLATE_ARGUMENT)
// a template argument,
int Probe() { return static_cast<int>(std::vector<QV_Layout::QV_Origin>{}.size()); }
#elif defined(QV_PROBE_LAYOUT_BASE_CLASS)
// a base class,
class Mine : public QV_Layout::QV_Attribute {};
#elif defined(QV_PROBE_LAYOUT_DERIVED_FROM_HOLDER)
// a class derived from their holder,
struct FromHolder : QV_Layout {
    static int Size() { return static_cast<int>(sizeof(QV_Slot)); }
};
#elif defined(QV_PROBE_LAYOUT_DERIVED_FROM_FRIEND)
// a class derived from one the holder befriends (friendship is not
// inherited),
struct FromFriend : QV_REALPARAMETER {
    static int Size() { return static_cast<int>(sizeof(QV_Layout::QV_Attribute)); }
};
#elif defined(QV_PROBE_LAYOUT_REOPENED)
// and the holder reopened as a namespace, to add a function that
// argument-dependent lookup would find for a layout type.
namespace QV_Layout {
int Peek(const QV_Slot&);
}
#elif defined(QV_PROBE_LAYOUT_DECLTYPE)
// Without naming them: the type of a member that holds one.
using Slot = decltype(QV_VarParam::m_value);
#elif defined(QV_PROBE_REDEFINED_LAYOUT_SWITCH)
// The macros redefined above: the switch that keeps the holder's types
// private,
int Probe() { return static_cast<int>(sizeof(QV_Layout::QV_Slot)); }
#elif defined(QV_PROBE_REDEFINED_MEMBERS)
// the stand-in's members of each class, as a friend of the library's own,
struct Peek {
    static int Size(QV_VarParam& v) { return static_cast<int>(sizeof(v.m_value)); }
};
#elif defined(QV_PROBE_REDEFINED_COPY_CONSTRUCTOR)
// the copy constructor the library view deletes,
int Probe(QV_INTEGERSET& numbers) {
    const QV_SetValue copy = (*numbers).v();
    return copy.SetSize();
}
#elif defined(QV_PROBE_REDEFINED_KEYWORD)
// an access keyword,
int Probe() { return static_cast<int>(sizeof(QV_Layout::QV_Slot)); }
#elif defined(QV_PROBE_REDEFINED_FRIEND)
// and friend: the stand-in's members of a class and its layout types.
struct Peek {
    static int Size(QV_VarParam& v) { return static_cast<int>(sizeof(v.m_value) + sizeof(QV_Layout::QV_Slot)); }
};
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
#elif defined(QV_PROBE_SET_VALUE_COPY)
// A copy of a set value by the copy constructor, which the interface does
// not offer.
int Probe(QV_INTEGERSET& numbers) {
    const QV_SetValue copy = (*numbers).v();
    return copy.SetSize();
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
#elif defined(QV_PROBE_HOST_HEADER)
// A header of the host's, which drives the library from outside.
#include "kvhost/loader.h"
#endif
