// The operations of an element that procedures use, the logical flags a
// model reads (a variable's ISMATCHED, a port's connection flag), the shapes
// of a component list (its set, its options, its property-call brackets)
// and joined texts.
#include "duviza/standin/core.h"

#include <cmath>
#include <string>

// ---------------------------------------------------------------------------
// Elements. Anything that holds no value answers nothing and takes nothing.
double QV_VarParamProp::Real() const { return 0.0; }
int QV_VarParamProp::Integer() const { return 0; }
const char* QV_VarParamProp::String() const { return nullptr; }
bool QV_VarParamProp::IsDefaultAssignment() const { return false; }
void QV_VarParamProp::SetCurrentValue(double) {}
void QV_VarParamProp::SetCurrentValue(const char*) {}

double QV_VarParam::Real() const { return NumericValue(); }
int QV_VarParam::Integer() const { return CurrentValue().Integer(); }

const char* QV_VarParam::String() const {
    return CurrentValue().Kind() == QV_ValueKind::String ? CurrentValue().String() : nullptr;
}

bool QV_VarParam::IsDefaultAssignment() const {
    Reached("read");
    return m_value.Origin() == QV_Origin::Default;
}

void QV_VarParam::SetCurrentValue(const char* v) {
    const QV_Value& cur = CurrentValue();
    AssignFrom(QV_Value(v, cur.Second(), cur.First(), cur.Statement()), m_value.Origin());
}

bool QV_Containable::IsSolverVariable() const { return false; }
bool QV_REALVARIABLE::IsSolverVariable() const { return SpecKind() != QV_SPEC_FIXED; }

double QV_REALVARIABLE::QV_LOWERValue() const {
    Reached("bound read");
    const QV_Slot& s = m_lower.Slot();
    return s.HasValue() ? s.Value().Real() : -HUGE_VAL;
}

double QV_REALVARIABLE::QV_UPPERValue() const {
    Reached("bound read");
    const QV_Slot& s = m_upper.Slot();
    return s.HasValue() ? s.Value().Real() : HUGE_VAL;
}

// The attributes a library assigns.
// (Of a member that stands for an object, the member's own attributes are
// reached by nothing of the host's.)
QV_VarParamProp& QV_Variable::SPEC() {
    Reached("SPEC");
    return m_spec;
}
QV_Derivative& QV_Variable::DERIVATIVE() {
    Reached("DERIVATIVE");
    return m_deriv;
}
QV_VarParamProp& QV_REALVARIABLE::LOWER() {
    Reached("LOWER");
    return m_lower;
}
QV_VarParamProp& QV_REALVARIABLE::UPPER() {
    Reached("UPPER");
    return m_upper;
}
QV_VarParamProp& QV_REALPARAMETER::LOWER() {
    Reached("LOWER");
    return m_lower;
}
QV_VarParamProp& QV_REALPARAMETER::UPPER() {
    Reached("UPPER");
    return m_upper;
}
QV_VarParamProp& QV_STRINGPARAMETER::VALID() {
    Reached("VALID");
    return m_valid;
}

// ---------------------------------------------------------------------------
// Logical flags.
bool QV_LogicalVarParamProp::v() { return m_value; }

QV_LogicalVarParamProp& QV_REALVARIABLE::ISMATCHED() {
    Reached("ISMATCHED");
    return m_matched;
}
void QV_Variable::SetMatched(bool matched) { m_matched.m_value = matched; }

QV_FalseLOGICALPARAMETER::QV_FalseLOGICALPARAMETER(bool declare) : QV_LOGICALPARAMETER(declare) {}
QV_FalseLOGICALPARAMETER::~QV_FalseLOGICALPARAMETER() = default;
QV_LOGICALPARAMETER& QV_FalseLOGICALPARAMETER::operator*() { return *this; }

void QV_FalseLOGICALPARAMETER::Set(bool on) {
    QV_Slot s;
    s.SetDefault(QV_Value(on, 0u, 0u, 0));
    m_value = s;
}

// ---------------------------------------------------------------------------
// Component lists.
QV_COMPONENTLISTNAME& QV_COMPONENTLISTNAME::operator*() { return m_object ? *m_object : *this; }
QV_COMPONENTLISTNAME::operator QV_STRINGSET&() {
    Reached("read");
    return Followed();
}
QV_COMPONENTLISTNAME::operator QV_ComponentListOptionArray&() {
    Reached("options read");
    return m_options;
}

QV_ComponentListOptionArray& QV_ComponentListOptionArray::operator*() { return *this; }

// The stand-in keeps the options of every list in the flowsheet, by name.
QV_ComponentListOption QV_ComponentListOptionArray::operator()(const char* name) const {
    return QV_ComponentListOption(QV_Flowsheet::Get().Option(name));
}

QV_ComponentListOption::QV_ComponentListOption(const SUValue& value) : m_value(value) {}
const QV_SetValue& QV_ComponentListOption::v() { return m_value; }

// ---------------------------------------------------------------------------
QV_Concat::QV_Concat(const char* first, const char* second)
    : m_text((std::string(first ? first : "") + (second ? second : "")).c_str()) {}
QV_Concat::~QV_Concat() = default;
QV_Concat::operator const char*() const { return m_text.c_str(); }
