// Names of what lies below a model (names.cpp), as the report, the
// solver's messages and the checks give them, and the pieces they are made
// of, for the units that name many things at once: the report, which walks
// the values once and names each of them as OperandNames does.
#pragma once
#include "duviza/standin.h"
#include "kvhost/walk.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kvhost {

// The operands below a root by their path ("T", "Y(A)", "$HOLD").
std::map<const QV_VarParam*, std::string> OperandNames(QV_ModelType* root);
// The class of an object as code writes it, alike on every compiler:
// "QV_ARRAY_S<QV_MOLEFRACTION, QV_MOLEFRACTION>".
std::string TypeName(const QV_Containable* p);
// An object below a root by its path ("(model)" for the root), and an
// assignment target by its path (an attribute after its owner's: "T.LOWER").
std::string ObjectName(QV_ModelType* root, const QV_ModelType* object);
std::string TargetName(QV_ModelType* root, const QV_VarParamProp* target);
// A number as the host's messages and reports print it, with a printf
// format ("%.6g", "%.10g", ...).
std::string NumberText(double v, const char* format = "%.6g");
// A limit as a message states it: as NumberText prints it, rounded towards
// `inside` (a value within the limit) where the nearest text would lie
// beyond it, so that the value printed is itself within the limit (the
// most 4.0890251 as 4.08902, not 4.08903). Every limit a message names is
// printed so.
std::string LimitText(double limit, double inside);
// A number as a file the host writes holds it (the JSON report, the CSV
// trajectory): the shortest text that reads back as this very double
// ("0.1", "1.7976931348623157e+308"); "inf", "-inf" or "nan" for those.
std::string ExactNumber(double v);

// The objects below a root in walk order, the root first ("" its path) even
// where the walk leaves it out.
std::vector<Node> NamedNodes(QV_ModelType* root);

// Every variable, parameter or set of the objects' own members with its
// path: array elements by their keys ("Y(A)", "K(1,2)"), a component-list
// name by its set, a link by the flowsheet object it reaches (nothing
// before it is linked). Contained models are objects of their own.
void ForEachValue(const std::vector<Node>& nodes, const std::function<void(QV_VarParam*, const std::string&)>& f);

// The operands of the objects by their paths, as OperandNames names them,
// held compactly: a large model has millions of them, most of them array
// elements, so an array's path is held once and each element of it by a
// reference to its own name (its key). A derivative is named after its
// variable.
class OperandNamer {
public:
    explicit OperandNamer(const std::vector<Node>& nodes);
    // The path ("T", "Y(A)", "$HOLD" for HOLD's derivative); for an operand
    // outside the objects its own name ("$" and its variable's name for a
    // derivative); "<null>" for none.
    std::string operator()(const QV_VarParam* v) const;

private:
    struct Entry {
        const QV_VarParam* operand;
        std::uint32_t prefix;  // in m_prefixes
        bool element;          // the path is the prefix and "(" + its name + ")"
    };
    const Entry* Find(const QV_VarParam* v) const;
    std::vector<std::string> m_prefixes;
    std::vector<Entry> m_entries;  // by operand, each with its first path
};

// An object's path among the nodes ("" for the root); its own name where
// it is none of them.
std::string PathOf(const std::vector<Node>& nodes, const QV_ModelType* object);

// An object as a report labels it: its path, "(model)" for the root.
std::string ObjectLabel(const std::string& path);

// An assignment target: a member as `name` gives it, an attribute after its
// owner's ("T.LOWER").
std::string TargetText(const std::function<std::string(const QV_VarParam*)>& name, const QV_VarParamProp* target);

// A class name as the compiler's run-time type information gives it, made
// readable where the compiler mangles it.
std::string Demangle(const char* mangled);

}  // namespace kvhost
