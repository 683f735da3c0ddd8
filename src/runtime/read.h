// How a model operation reads the current values of members.
//
// The platform gives two accessors of a current value: the value accessor
// v(), through which ExecuteAssignments and SetUpEquations read, and the
// read-only accessor fv(), a const member, through which JacPattern reads.
// SetUpEquations and JacPattern run one description of a model's equations
// (equations.h), so the accessor is the operation's, carried by its
// context: every read of an option's text, a parameter's value, a set's
// value or a set iterator's element in code that more than one operation
// runs goes through the Read of the operation (kv::Eqs and
// kv::Assignments are one each).
#pragma once
#include "duviza/procedure.h"

namespace kv {

class Read {
public:
    // The reader of ExecuteAssignments and SetUpEquations, and that of
    // JacPattern.
    static constexpr Read Values() { return Read(false); }
    static constexpr Read ReadOnly() { return Read(true); }

    // A string parameter's current text.
    const char* text(QV_STRINGPARAMETER& p) const { return m_readOnly ? p.fv() : p.v(); }
    // The current value of a real, integer or logical parameter, or a set.
    double value(QV_REALPARAMETER& p) const { return m_readOnly ? p.fv() : p.v(); }
    int value(QV_INTEGERPARAMETER& p) const { return m_readOnly ? p.fv() : p.v(); }
    bool value(QV_LOGICALPARAMETER& p) const { return m_readOnly ? p.fv() : p.v(); }
    const QV_SetValue& value(QV_Set& s) const { return m_readOnly ? s.fv() : s.v(); }
    // A set iterator's current element.
    const char* name(QV_StringSetIter& it) const { return m_readOnly ? it.fv() : it.v(); }
    int number(QV_IntegerSetIter& it) const { return m_readOnly ? it.fv() : it.v(); }

protected:
    explicit constexpr Read(bool readOnly) : m_readOnly(readOnly) {}

private:
    bool m_readOnly;
};

}  // namespace kv
