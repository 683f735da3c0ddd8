// Object model of the platform: reference-counted objects, values, set
// values, declared properties (variables, parameters, sets, component lists)
// and the links to flowsheet-wide properties.
#pragma once
#include "duviza/api.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "duviza/view.h"

class QV_Containable;
class QV_Container;
class QV_Type;
class QV_Set;
class QV_STRINGSET;
class QV_Matrix;

// ---------------------------------------------------------------------------
// Reference-counted root of every platform object.
class DUVIZA_API QV_PtrVectorObject {
public:
    QV_PtrVectorObject();
    virtual ~QV_PtrVectorObject();
    QV_PtrVectorObject(const QV_PtrVectorObject&) = delete;
    QV_PtrVectorObject& operator=(const QV_PtrVectorObject&) = delete;

    unsigned long AddRef();
    // Drops one reference; the last one destroys the object through
    // DestroyAndFree(1).
    unsigned long Release();

    // Deleting destructor: runs the destructor, then gives the storage back to
    // the allocator when bit 0 of flags is set. Model libraries override it so
    // that the storage goes back through their own operator delete.
    virtual QV_PtrVectorObject* DestroyAndFree(unsigned flags);

private:
    unsigned long m_refs = 0;
    QV_STANDIN_MEMBERS(QV_PtrVectorObject)
};

// ---------------------------------------------------------------------------
// Set values: ordered elements, strings or integers. A model library makes
// them of the kinds below (a text list, a range of integers, a copy) and
// changes them in place.
class DUVIZA_API SUValue {
public:
    QV_STANDIN_COPY(SUValue)
    virtual ~SUValue();

    int SetSize() const;
    // The value's type code: 8 (a set) plus 1 for a set of texts or 2 for a
    // set of integers.
    int ValueType() const;
    // Element i, counted from 0: its text (null for an integer set or past
    // the end), or its integer (0 for a text set or past the end).
    const char* String(int i) const;
    int Integer(int i) const;
    // Nonzero when the text is an element (compared ignoring case).
    int operator>=(const char* name) const;
    bool operator==(const SUValue& o) const;
    bool operator!=(const SUValue& o) const;
    SUValue& operator+=(const char* name);  // appends unless present
    SUValue& operator-=(const char* name);  // every element of the name
    // The elements of another value not yet present, appended in its order
    // (an empty value takes the other's kind of element).
    SUValue& operator+=(const SUValue& o);
    // The set product in place: keeps the elements that `o` holds too
    // (compared ignoring case), in this value's order.
    SUValue& operator*=(const SUValue& o);
    // Empties the value. The platform does not say what the argument is;
    // the library passes 0, and the stand-in does not use it.
    void Clear(int);

    // Case-insensitive comparison of two texts (0 when equal).
    static int CompareCI(const char* a, const char* b);

private:
    struct Store;
    bool m_isInt = false;
    int m_size = 0;
    Store* m_store = nullptr;
    friend class QV_StrSetValue;
    friend class QV_IntSetValue;
    friend class QV_SetValue;
    friend class QV_Set;
    QV_STANDIN_MEMBERS(SUValue)
};

// A string set: from a list text in which every element is followed by a
// double quote (null or "" gives the empty set), or a copy of a set value.
class DUVIZA_API QV_StrSetValue : public SUValue {
public:
    explicit QV_StrSetValue(const char* quoteTerminatedList = nullptr);
    explicit QV_StrSetValue(const SUValue& v);
    ~QV_StrSetValue() override;
    QV_STANDIN_MEMBERS(QV_StrSetValue)
};

// The integers from `from` to `to` (empty when to < from), or a copy of a
// set value.
class DUVIZA_API QV_IntSetValue : public SUValue {
public:
    QV_IntSetValue(int from, int to);
    explicit QV_IntSetValue(const SUValue& v);
    ~QV_IntSetValue() override;
};

class DUVIZA_API QV_SetValue : public SUValue {
public:
    // An empty set value from a type code: 8, a set (ValueType's code
    // without the kind of element; 9 a set of texts, 10 of integers).
    explicit QV_SetValue(unsigned short typeCode);
    // The set of one integer.
    explicit QV_SetValue(int element);
    QV_SetValue(const SUValue& v);
    // A model library copies a set value as a QV_StrSetValue or a
    // QV_IntSetValue made from it.
    QV_STANDIN_COPY_CONSTRUCTOR(QV_SetValue)
    QV_SetValue& operator=(const SUValue& v);
    QV_SetValue& operator=(const QV_SetValue& v);
    ~QV_SetValue() override;
    QV_STANDIN_MEMBERS(QV_SetValue)
};

// The specification kind of a variable: 1 free, 2 initial, 4 fixed (the
// platform names no enumerators).
enum QV_SpecType : int;

// ---------------------------------------------------------------------------
// The stand-in's layout types: what the private data of the interface
// classes below are made of. They are the stand-in's, not the platform's,
// so they are nested in QV_Layout and private there for a model library:
// only the interface classes that hold them (its friends) name them.
// Library code that names one (QV_SharedText, QV_ValueKind, QV_Origin,
// QV_Slot, QV_Attribute) by an ordinary route does not compile: QV_Layout
// is a class, so it can be neither reopened nor used as a namespace, and
// neither a class derived from it nor one derived from a friend gains
// access. Nor does a macro of the library's: duviza/view.h sets the macros
// of this view again before each header's classes, and refuses an access
// keyword, friend or delete defined as a macro. Two routes of the language
// itself stay open, and no header can close them:
//  - the template arguments of an explicit instantiation or an explicit
//    specialization are not checked for access, and a template
//    instantiated from there can hand the type on;
//  - a member of one of the friends below that the library defines itself
//    (an operation of QV_Value, say, out of line or inline) is that
//    friend's code. The library's exports do not show it: its export map
//    keeps every symbol but its model types' exports local, so the check
//    of its exports (Exports.*) passes, and what it defines is no import.
//    Out of line it is a strong symbol of the library's objects: the
//    import check given them names it (PlatformImports.Korvel: "defined
//    by the library") for any class these headers declare or befriend,
//    on ELF objects only, since a PE object keeps every inline member
//    strong. Inline it is a weak one, as every inline member of these
//    headers is, and no check names it. MinGW warns of an out-of-line
//    one (an error with KORVEL_WERROR), not of an inline one.
// Either gives a type with no public operation of its own. The stand-in's
// own code sees them public and names them unqualified
// (duviza/standin/members.h).
class QV_Layout {
public:
    QV_Layout() = delete;

QV_STANDIN_LAYOUT:
    // A text that its copies share (the text of a value or a member).
    class QV_SharedText;
    // The kind of content of a value.
    enum class QV_ValueKind : int;
    // Where a held value came from.
    enum class QV_Origin : int;
    // The slot of one value: the value and the precedence of its origin.
    class QV_Slot;
    // An attribute of a property: the class of LOWER, UPPER, SPEC and VALID,
    // which a model library assigns as QV_VarParamProp.
    class QV_Attribute;

private:
    friend class QV_Value;
    friend class QV_Containable;
    friend class QV_VarParam;
    friend class QV_Variable;
    friend class QV_REALVARIABLE;
    friend class QV_STRINGPARAMETER;
    friend class QV_REALPARAMETER;
    friend class QV_Concat;
};
QV_STANDIN_LAYOUT_NAMES

class DUVIZA_API QV_Layout::QV_SharedText {
public:
    QV_STANDIN_COPY(QV_SharedText)

private:
    const char* m_text = nullptr;
    QV_STANDIN_MEMBERS(QV_SharedText)
};

// ---------------------------------------------------------------------------
// A value to assign: its content, and where it comes from (the two
// ExecuteAssignments words and the statement number).

class DUVIZA_API QV_Value {
public:
    // Defaults of the type classes: (value, 0); a value a procedure writes
    // back: (value, its flag word).
    QV_Value(double v, unsigned tag);
    QV_Value(const char* v, unsigned tag);
    QV_Value(const QV_SetValue& v, unsigned tag);
    // Assignments: (value, second, first, statement number).
    QV_Value(double v, unsigned second, unsigned first, int stmt);
    QV_Value(const char* v, unsigned second, unsigned first, int stmt);
    QV_Value(int v, unsigned second, unsigned first, int stmt);
    QV_Value(bool v, unsigned second, unsigned first, int stmt);
    QV_Value(const SUValue& v, unsigned second, unsigned first, int stmt);
    QV_Value(QV_SpecType v, unsigned second, unsigned first, int stmt);
    QV_STANDIN_COPY(QV_Value)
    ~QV_Value();
    // Makes the value hold a real (its words and statement stay).
    void ResetValue(double v);

private:
    QV_Layout::QV_ValueKind m_kind{};
    int m_int = 0;
    double m_real = 0;
    QV_Layout::QV_SharedText m_str;
    // A set value as a set hands it out (QV_Set::v).
    QV_SetValue m_set;
    unsigned m_second = 0, m_first = 0;
    int m_stmt = 0;
    QV_STANDIN_MEMBERS(QV_Value)
};

// The result of an assignment (the library ignores it; the platform names
// no enumerators).
enum QV_AssignStatus : int;

// ---------------------------------------------------------------------------
// Anything that can be assigned: a property or an attribute of one.
class DUVIZA_API QV_VarParamProp : public QV_PtrVectorObject {
public:
    virtual QV_AssignStatus Assign(QV_Value* v);
    // The operations of an element that procedures read and write: its
    // current value as a real, an integer or a text (null when it holds no
    // text), whether it holds its type's default and was never assigned
    // since, and a new current value that keeps where the value came from.
    // The platform names them on this class; here they are virtual,
    // answered by variables and parameters, and anything else answers 0,
    // null and false and takes no value.
    virtual double Real() const;
    virtual int Integer() const;
    virtual const char* String() const;
    virtual bool IsDefaultAssignment() const;
    virtual void SetCurrentValue(double v);
    virtual void SetCurrentValue(const char* v);
};

class DUVIZA_API QV_Layout::QV_Slot {
public:
    QV_STANDIN_COPY(QV_Slot)

private:
    QV_Value m_value;
    QV_Origin m_origin{};
    QV_STANDIN_MEMBERS(QV_Slot)
};

class DUVIZA_API QV_Layout::QV_Attribute : public QV_VarParamProp {
private:
    QV_AssignStatus Assign(QV_Value* v) override;
    QV_Type* m_owner;
    int m_kind;
    QV_Slot m_slot;
    QV_STANDIN_MEMBERS(QV_Attribute)
};

// ---------------------------------------------------------------------------
// Containment: a named member of a container. The direction of a
// declaration: 0 for a member that is no port, 4 an input port, 8 an output
// port (the platform names no enumerators).
enum QV_Direction : int;

class DUVIZA_API QV_Containable : public QV_VarParamProp {
public:
    QV_Containable();
    ~QV_Containable() override;
    // Registers this member with its owner (a container). The platform names
    // it on QV_Type, QV_GlobalBase, QV_ExternalBase and
    // QV_GlobalStructureRefBase; here all of them inherit this one.
    QV_Containable* AddProperty(QV_Containable* owner, const char* name, const char* description,
                                QV_Direction dir, bool flag);
    // Whether the member is one of the solver's variables (a real variable
    // whose specification is not fixed), which gets a Jacobian entry.
    virtual bool IsSolverVariable() const;

private:
    std::string m_name;
    QV_Layout::QV_SharedText m_desc;
    QV_Containable* m_owner = nullptr;
    int m_dir = 0;
    bool m_hasDesc = false;
    QV_STANDIN_MEMBERS(QV_Containable)
};

class DUVIZA_API QV_Type : public QV_Containable {
public:
    QV_Type();
    ~QV_Type() override;
};

// ---------------------------------------------------------------------------
// Variables and parameters.
//
// The accessors of current values. v() is the value accessor, a non-const
// member: a model reads through it in ExecuteAssignments and
// SetUpEquations. fv() is the read-only accessor, a const member, where the
// platform gives one (the parameters, QV_Set and QV_StringSetIter; the
// integer iterator too): JacPattern reads through it, and it is the only
// way to read a const object. No class has a const v(), so a read that the
// platform would refuse (v() of a const parameter) does not compile here
// either. A string parameter's v() gives the parameter itself and its text
// is the conversion to const char*; a component list's v() gives its name
// parameter and a structure's v() its name parameter, read the same way.
//
// A member declared with one of these platform classes (not a class derived
// from one) stands for an object of its own: operator* returns that object,
// which the platform holds under the member's name and through which the
// library reads, assigns, sizes over, binds and makes terms of the member.
// In the stand-in the member itself, once declared to a container, is
// reached by nothing of the host's: a use of it past operator* is recorded
// against its owner and its name. Exceptions, where operator* gives the
// member itself: a string set, and an integer set that is an array's
// internal index set (a name beginning with QV_). An undeclared object, or
// one of a derived class, is its own object too.
class DUVIZA_API QV_VarParam : public QV_Type {
public:
    QV_VarParam();
    ~QV_VarParam() override;
    QV_AssignStatus Assign(QV_Value* v) override;
    double Real() const override;
    int Integer() const override;
    const char* String() const override;
    bool IsDefaultAssignment() const override;
    void SetCurrentValue(double v) override;
    void SetCurrentValue(const char* v) override;
    // The type's own description; the platform has none (null).
    virtual const char* QV_DefaultDESCRIPTION() const;

private:
    friend class QV_Derivative;
    friend class QV_Variable;
    friend class QV_REALVARIABLE;
    friend class QV_STRINGPARAMETER;
    friend class QV_REALPARAMETER;
    friend class QV_INTEGERPARAMETER;
    friend class QV_LOGICALPARAMETER;
    friend class QV_FalseLOGICALPARAMETER;
    friend class QV_Set;
    friend class QV_COMPONENTLISTNAME;
    QV_Layout::QV_Slot m_value;
    bool m_isDerivative = false;
    int m_initCount = 0;
    // The object a declared member stands for (null: the member is its own
    // object); made at the declaration, destroyed with the member.
    QV_VarParam* m_object = nullptr;
    QV_STANDIN_MEMBERS(QV_VarParam)
};

class QV_REALVARIABLE;

// The time derivative of a variable, an operand where a QV_VarParam is
// expected.
class DUVIZA_API QV_Derivative : public QV_VarParam {
private:
    explicit QV_Derivative(QV_REALVARIABLE* var);
    QV_REALVARIABLE* m_var;
    friend class QV_Variable;
    friend class QV_REALVARIABLE;
    QV_STANDIN_MEMBERS(QV_Derivative)
};

// A logical attribute of a property, read through v(): a variable's
// ISMATCHED. The platform leaves its class open beyond v(); here it is the
// flag that the host sets and a model library reads.
class DUVIZA_API QV_LogicalVarParamProp {
public:
    bool v();

private:
    QV_LogicalVarParamProp() = default;
    bool m_value = false;
    friend class QV_Variable;
};

class DUVIZA_API QV_Variable : public QV_VarParam {
public:
    QV_Variable();
    ~QV_Variable() override;
    // The specification attribute, assigned a QV_SpecType. The platform does
    // not name the attribute's class: here the accessors of attributes
    // return the property a library assigns.
    QV_VarParamProp& SPEC();
    QV_Derivative& DERIVATIVE();
    // Reads the type's defaults through its virtual operations; called once,
    // by the most derived constructor.
    void InitializeSystemAttributes();

    // The type operations (defaults); the platform's answers are null/0.
    virtual int QV_PQCol() const;
    virtual int QV_PQRow() const;
    virtual const QV_Value* QV_DefaultVALUE() const;
    virtual const QV_Value* QV_DefaultLOWER() const;
    virtual const QV_Value* QV_DefaultUPPER() const;
    virtual const QV_Value* QV_DefaultPHYSICALQUANTITY() const;
    virtual const QV_Value* QV_DefaultBASEUOMNAME() const;

private:
    friend class QV_REALVARIABLE;
    QV_Layout::QV_Attribute m_spec;
    QV_Derivative m_deriv;
    double m_derivValue = 0;
    QV_LogicalVarParamProp m_matched;
    QV_STANDIN_MEMBERS(QV_Variable)
};

class DUVIZA_API QV_REALVARIABLE : public QV_Variable {
public:
    explicit QV_REALVARIABLE(bool declare);
    ~QV_REALVARIABLE() override;
    QV_VarParamProp& LOWER();
    QV_VarParamProp& UPPER();
    double v();
    QV_REALVARIABLE& operator*();
    // The current bounds (-HUGE_VAL and HUGE_VAL where none is held). The
    // platform's are virtual operations of the variable; here they are
    // plain members, as no type answers them itself.
    double QV_LOWERValue() const;
    double QV_UPPERValue() const;
    // Whether the host matched the variable with the stream variable across
    // a connection (false until told).
    QV_LogicalVarParamProp& ISMATCHED();
    bool IsSolverVariable() const override;

private:
    QV_Layout::QV_Attribute m_lower, m_upper;
    friend class QV_Variable;
    QV_STANDIN_MEMBERS(QV_REALVARIABLE)
};

class DUVIZA_API QV_Parameter : public QV_VarParam {};

class DUVIZA_API QV_STRINGPARAMETER : public QV_Parameter {
public:
    explicit QV_STRINGPARAMETER(bool declare);
    ~QV_STRINGPARAMETER() override;
    QV_VarParamProp& VALID();
    // The parameter itself; its text is the conversion below.
    QV_STRINGPARAMETER& v();
    const QV_STRINGPARAMETER& fv() const;
    // The current text ("" while the parameter holds none).
    operator const char*() const;
    QV_STRINGPARAMETER& operator*();
    void InitializeSystemAttributes();
    // Valid values: null or a quote-terminated list; the platform has none.
    virtual const QV_Value* QV_DefaultVALUE() const;
    virtual const QV_Value* QV_DefaultVALID() const;
    static const char* QV_ContainerId();

private:
    QV_Layout::QV_Attribute m_valid;
    QV_STANDIN_MEMBERS(QV_STRINGPARAMETER)
};

class DUVIZA_API QV_REALPARAMETER : public QV_Parameter {
public:
    explicit QV_REALPARAMETER(bool declare);
    ~QV_REALPARAMETER() override;
    QV_VarParamProp& LOWER();
    QV_VarParamProp& UPPER();
    double v();
    double fv() const;
    QV_REALPARAMETER& operator*();
    void InitializeSystemAttributes();
    virtual const QV_Value* QV_DefaultVALUE() const;
    virtual const QV_Value* QV_DefaultLOWER() const;
    virtual const QV_Value* QV_DefaultUPPER() const;

private:
    QV_Layout::QV_Attribute m_lower, m_upper;
    QV_STANDIN_MEMBERS(QV_REALPARAMETER)
};

class DUVIZA_API QV_INTEGERPARAMETER : public QV_Parameter {
public:
    explicit QV_INTEGERPARAMETER(bool declare);
    ~QV_INTEGERPARAMETER() override;
    int v();
    int fv() const;
    QV_INTEGERPARAMETER& operator*();
    QV_STANDIN_MEMBERS(QV_INTEGERPARAMETER)
};

class DUVIZA_API QV_LOGICALPARAMETER : public QV_Parameter {
public:
    explicit QV_LOGICALPARAMETER(bool declare);
    ~QV_LOGICALPARAMETER() override;
    bool v();
    bool fv() const;
    QV_LOGICALPARAMETER& operator*();
};

// A logical parameter that is false until something sets it (a port's
// connection flag); operator* gives it as a QV_LOGICALPARAMETER, read
// through v() or fv().
class DUVIZA_API QV_FalseLOGICALPARAMETER : public QV_LOGICALPARAMETER {
public:
    explicit QV_FalseLOGICALPARAMETER(bool declare);
    ~QV_FalseLOGICALPARAMETER() override;
    QV_LOGICALPARAMETER& operator*();
    QV_STANDIN_MEMBERS(QV_FalseLOGICALPARAMETER)
};

// ---------------------------------------------------------------------------
// Sets.
class DUVIZA_API QV_Set : public QV_VarParam {
public:
    explicit QV_Set(bool integer);
    ~QV_Set() override;
    // The set's current value.
    const QV_SetValue& v();
    const QV_SetValue& fv() const;

private:
    friend class QV_MULTIPORT_BaseType;
    bool m_integer;
    // A set may dimension the arrays of thousands of elements (each
    // connection of a multi-stream port has its own over the components):
    // one is added or taken out without going over the others.
    std::unordered_set<QV_Matrix*> m_arrays;
    QV_STANDIN_MEMBERS(QV_Set)
};

class DUVIZA_API QV_STRINGSET : public QV_Set {
public:
    explicit QV_STRINGSET(bool declare);
    ~QV_STRINGSET() override;
    QV_STRINGSET& operator*();
};

class DUVIZA_API QV_INTEGERSET : public QV_Set {
public:
    QV_INTEGERSET();
    ~QV_INTEGERSET() override;
    QV_INTEGERSET& operator*();
};

// ---------------------------------------------------------------------------
// Component lists.
//
// A component list: a named list of the flowsheet, its string set of
// components, and its named options ("SEGMENTS", ...). The list of a model
// or port base is the flowsheet's default list; a list declared as a member
// follows the flowsheet's list of the member's name. The name of the list
// it follows can be assigned (a text; "" names the default list); until
// then it is the member's name. The name is a string parameter of the list
// (v()), whose text is the name.
//
// A list declared as a member, and the list of a model or port base, stand
// for a list of their own as the members of variables and parameters do
// (QV_VarParam): operator* returns that list, which the platform holds (a
// declared one under the member's name), and in the stand-in a use of the
// member itself past operator* is recorded against its name (the base's as
// ComponentList). A property call is bracketed on the member: a procedure
// keeps the member, not the list it stands for. An undeclared list is its
// own list.
class QV_COMPONENTLISTNAME;

// One option of a component list: its set value.
class DUVIZA_API QV_ComponentListOption {
public:
    const QV_SetValue& v();

private:
    explicit QV_ComponentListOption(const SUValue& value);
    QV_SetValue m_value;
    friend class QV_ComponentListOptionArray;
};

// The options of a component list by name ("SEGMENTS", "SITES", ...).
// operator* gives the array itself; the call operator the option of a name
// (an empty set value where the list has none). The platform leaves open
// how the option comes back: here by value.
class DUVIZA_API QV_ComponentListOptionArray {
public:
    QV_ComponentListOptionArray& operator*();
    QV_ComponentListOption operator()(const char* name) const;

private:
    QV_ComponentListOptionArray() = default;
    friend class QV_COMPONENTLISTNAME;
};

class DUVIZA_API QV_COMPONENTLISTNAME : public QV_Type {
public:
    QV_COMPONENTLISTNAME();
    ~QV_COMPONENTLISTNAME() override;
    // The list the name stands for. The platform does not name the list's
    // class: here the name is the list, and the list converts to its string
    // set of component names (which follows the flowsheet's list) and to
    // its array of options.
    QV_COMPONENTLISTNAME& operator*();
    operator QV_STRINGSET&();
    operator QV_ComponentListOptionArray&();
    // Brackets of a routine call of a procedure that keeps this list. On a
    // list that stands for one of its own (below), the routine call sees
    // the components of that one.
    void BeginPropertiesCall();
    void EndPropertiesCall();
    // The name of the list followed: the list's name parameter, whose text
    // (its conversion to const char*) is the name.
    QV_STRINGPARAMETER& v();
    QV_AssignStatus Assign(QV_Value* v) override;

private:
    QV_STRINGSET m_set;
    // Never declared: the host finds the name through the list.
    QV_STRINGPARAMETER m_name;
    QV_ComponentListOptionArray m_options;
    // The list this one stands for (null: it is its own list); made at the
    // declaration, or with the model whose base holds it, and destroyed
    // with it.
    QV_COMPONENTLISTNAME* m_object = nullptr;
    // The list that stands for this one (null: none), which owns it.
    QV_COMPONENTLISTNAME* m_member = nullptr;
    QV_STANDIN_MEMBERS(QV_COMPONENTLISTNAME)
};

// Two texts joined: the first followed by the second, kept by the object.
class DUVIZA_API QV_Concat {
public:
    QV_Concat(const char* first, const char* second);
    QV_Concat(const QV_Concat&) = delete;
    QV_Concat& operator=(const QV_Concat&) = delete;
    ~QV_Concat();
    operator const char*() const;

private:
    QV_Layout::QV_SharedText m_text;
};

// ---------------------------------------------------------------------------
// Links: a member that stands for an object held outside its model.
//
// A global link reaches the flowsheet-wide object of its member name. The
// first link of a name that asks (when it is declared, or later when the
// flowsheet was reset or the allocation failed then) makes the object with
// its own CreateGlobalProperty; every other link of that name reaches that
// same object. GlobalLink never returns null: it throws std::bad_alloc when
// the object cannot be made.
class DUVIZA_API QV_GlobalBase : public QV_Containable {
public:
    explicit QV_GlobalBase(QV_Containable* container);
    ~QV_GlobalBase() override;
    QV_Containable* GlobalLink();
    virtual void UpdateInitialise();
    virtual void SetDescription(const char* description);
    // A new object of the linked type with one reference, or null.
    virtual QV_Containable* CreateGlobalProperty() = 0;

private:
    QV_Containable* m_container;
    QV_STANDIN_MEMBERS(QV_GlobalBase)
};

// An external link reaches the property of its member name that the host
// provides. Where the host provides none, the platform makes one of the
// class that ExternalContainerId names, with that class's defaults.
// ExternalLink never returns null.
class DUVIZA_API QV_ExternalBase : public QV_Containable {
public:
    explicit QV_ExternalBase(QV_Containable* container);
    ~QV_ExternalBase() override;
    QV_Containable* ExternalLink();
    virtual void UpdateInitialise();
    virtual const char* ExternalContainerId() = 0;

private:
    QV_Containable* m_container;
    QV_STANDIN_MEMBERS(QV_ExternalBase)
};
