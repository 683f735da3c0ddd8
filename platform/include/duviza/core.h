// Object model of the platform stand-in: reference-counted objects, values,
// set values, declared properties (variables, parameters, sets, component
// lists) and the flowsheet that holds what is shared between models.
#pragma once
#include "duviza/api.h"

#include <climits>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class QV_Containable;
class QV_Container;
class QV_Set;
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
    unsigned long RefCount() const QV_HOST_SIDE { return m_refs; }

    // Deleting destructor: runs the destructor, then gives the storage back to
    // the allocator when bit 0 of flags is set. Model libraries override it so
    // that the storage goes back through their own operator delete.
    virtual QV_PtrVectorObject* DestroyAndFree(unsigned flags);

private:
    unsigned long m_refs = 0;
};

// ---------------------------------------------------------------------------
// Set values: ordered elements, strings or integers.
//
// The integers of a range (QV_IntSetValue) are held as the range until
// something reads them one by one: a set value of a million integers that a
// set refuses for its size costs no memory on the way.
class DUVIZA_API SUValue {
public:
    // Model libraries make set values of the kinds below.
    SUValue() QV_HOST_SIDE;
    SUValue(const SUValue&) QV_HOST_SIDE;
    SUValue& operator=(const SUValue&) QV_HOST_SIDE;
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
    SUValue& operator-=(const char* name);

    static int CompareCI(const char* a, const char* b);

    // What the host reads.
    bool IsInteger() const QV_HOST_SIDE { return m_isInt; }
    const char* StringAt(int i) const QV_HOST_SIDE;
    int IntegerAt(int i) const QV_HOST_SIDE;
    // Text of element i ("3" for an integer element).
    std::string KeyAt(int i) const QV_HOST_SIDE;
    std::string Text() const QV_HOST_SIDE;  // "{A, B}"; a range as "{1..N}" beyond 20 elements

protected:
    // Makes the integers of a range into elements (a no-op otherwise).
    void Expand() const;
    bool m_isInt = false;

private:
    // The elements live in a block that the copies of a value share, so that
    // a copy costs one reference whatever the size: a value holds the first
    // m_size elements of its block (none without one). A shared block only
    // grows at its end, which no value that holds a shorter part sees; a
    // value that changes in any other way takes a block of its own first.
    // The block keeps an index of its elements (their case-folded texts, or
    // the integers) once a set large enough to gain from one is looked up.
    struct Store;
    bool Holds(const char* name) const;
    Store* Writable(bool append);
    int m_size = 0;
    Store* m_store = nullptr;
    friend class QV_StrSetValue;
    friend class QV_IntSetValue;
    friend class QV_Set;
};

// A string set: from a list string in which every element is followed by a
// double quote (null or "" gives the empty set).
class DUVIZA_API QV_StrSetValue : public SUValue {
public:
    explicit QV_StrSetValue(const char* quoteTerminatedList = nullptr);
    explicit QV_StrSetValue(const std::vector<std::string>& elements);
    // A copy of a set value.
    explicit QV_StrSetValue(const SUValue& v);
    ~QV_StrSetValue() override;
};

// The integers from `from` to `to` (empty when to < from).
class DUVIZA_API QV_IntSetValue : public SUValue {
public:
    QV_IntSetValue(int from, int to);
    ~QV_IntSetValue() override;
};

class DUVIZA_API QV_SetValue : public SUValue {
public:
    QV_SetValue();
    QV_SetValue(const SUValue& v);
    QV_SetValue(const QV_SetValue& v);
    QV_SetValue& operator=(const SUValue& v);
    QV_SetValue& operator=(const QV_SetValue& v);
    ~QV_SetValue() override;
};

// Specification kinds of a variable.
enum QV_SpecType : int {
    QV_SPEC_CALCULATED = 0,  // no specification assigned
    QV_SPEC_FREE = 1,
    QV_SPEC_INITIAL = 2,
    QV_SPEC_FIXED = 4,
};
DUVIZA_API const char* QV_SpecName(int spec) QV_HOST_SIDE;

// A text that its copies share: one reference-counted block of the
// platform's heap (none for the empty text), so that the texts of values and
// members cost one pointer where most of them are empty.
class DUVIZA_API QV_SharedText {
public:
    QV_SharedText() = default;
    explicit QV_SharedText(const char* text);
    QV_SharedText(const QV_SharedText&);
    QV_SharedText& operator=(const QV_SharedText&);
    ~QV_SharedText();
    const char* c_str() const { return m_text ? m_text : ""; }

private:
    // The characters of a block whose reference count is kept in front of them.
    const char* m_text = nullptr;
};

// ---------------------------------------------------------------------------
// An assigned or default value: its kind, its content, and where it came
// from (the two ExecuteAssignments words and the statement number).
enum class QV_ValueKind : int { None, Real, String, Integer, Logical, Set, Spec };

class DUVIZA_API QV_Value {
public:
    QV_Value() QV_HOST_SIDE;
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
    QV_Value(const QV_Value&) QV_HOST_SIDE;
    QV_Value& operator=(const QV_Value&) QV_HOST_SIDE;
    ~QV_Value();
    // Makes the value hold a real (its words and statement stay).
    void ResetValue(double v);

    // What the host and the stand-in read.
    QV_ValueKind Kind() const QV_HOST_SIDE { return m_kind; }
    double Real() const QV_HOST_SIDE;  // integers and logicals convert
    int Integer() const QV_HOST_SIDE;
    bool Logical() const QV_HOST_SIDE;
    const char* String() const QV_HOST_SIDE;  // "" when not a string
    const SUValue& Set() const QV_HOST_SIDE { return m_set; }
    int Spec() const QV_HOST_SIDE { return m_int; }
    unsigned First() const QV_HOST_SIDE { return m_first; }
    unsigned Second() const QV_HOST_SIDE { return m_second; }
    int Statement() const QV_HOST_SIDE { return m_stmt; }
    std::string Text() const QV_HOST_SIDE;  // readable content

private:
    QV_ValueKind m_kind = QV_ValueKind::None;
    int m_int = 0;
    double m_real = 0;
    QV_SharedText m_str;
    SUValue m_set;
    unsigned m_second = 0, m_first = 0;
    int m_stmt = 0;
};

// Result of an assignment.
enum QV_AssignStatus : int {
    QV_ASSIGN_OK = 0,
    QV_ASSIGN_OVERRIDDEN = 1,   // a value of higher precedence stands
    QV_ASSIGN_INVALID = 2,      // not in the valid-value list
    QV_ASSIGN_WRONG_KIND = 3,   // the value cannot be held by the target
    QV_ASSIGN_NOT_ASSIGNABLE = 4,
};

// Where a held value came from, in rising precedence.
enum class QV_Origin : int { Default = 0, Model = 1, User = 2 };

// ---------------------------------------------------------------------------
// Anything that can be assigned: a property or an attribute of one.
class DUVIZA_API QV_VarParamProp : public QV_PtrVectorObject {
public:
    virtual QV_AssignStatus Assign(QV_Value* v);
};

// One assignable slot (a value, a bound, a specification, a valid list) with
// the platform's precedence rule:
//  - a user value (set through the host) is never replaced by a model;
//  - a model value is replaced only by one whose first word is not lower
//    (an owning model assigns with a higher first word than its sub-models,
//    and each level of a port chain with a higher one than its parent's);
//  - among statements with the same first word the later one wins.
class DUVIZA_API QV_Slot {
public:
    QV_Slot();
    QV_Slot(const QV_Slot&);
    QV_Slot& operator=(const QV_Slot&);
    ~QV_Slot();
    QV_AssignStatus Offer(const QV_Value& v, QV_Origin origin) QV_HOST_SIDE;
    void SetDefault(const QV_Value& v) QV_HOST_SIDE;  // origin Default, replaces anything of origin Default
    const QV_Value& Value() const QV_HOST_SIDE { return m_value; }
    QV_Origin Origin() const QV_HOST_SIDE { return m_origin; }
    bool HasValue() const QV_HOST_SIDE;

private:
    QV_Value m_value;
    QV_Origin m_origin = QV_Origin::Default;
};

// An attribute of a property (LOWER, UPPER, SPEC, VALID) as an assignment target.
class DUVIZA_API QV_Attribute : public QV_VarParamProp {
public:
    enum Kind { Lower, Upper, Spec, Valid };
    QV_Attribute(class QV_Type* owner, Kind kind) QV_HOST_SIDE;
    QV_AssignStatus Assign(QV_Value* v) override;
    QV_AssignStatus AssignFrom(const QV_Value& v, QV_Origin origin) QV_HOST_SIDE;
    QV_Slot& Slot() QV_HOST_SIDE { return m_slot; }
    const QV_Slot& Slot() const QV_HOST_SIDE { return m_slot; }
    Kind AttributeKind() const QV_HOST_SIDE { return m_kind; }
    class QV_Type* Owner() const QV_HOST_SIDE { return m_owner; }

private:
    class QV_Type* m_owner;
    Kind m_kind;
    QV_Slot m_slot;
};

// ---------------------------------------------------------------------------
// Containment: a named member of a container.
enum QV_Direction : int { QV_DIR_NONE = 0, QV_DIR_INPUT = 4, QV_DIR_OUTPUT = 8 };

class DUVIZA_API QV_Containable : public QV_VarParamProp {
public:
    QV_Containable();
    ~QV_Containable() override;
    // Registers this member with its owner (a container).
    QV_Containable* AddProperty(QV_Containable* owner, const char* name, const char* description,
                                QV_Direction dir, bool flag);

    // What the host reads.
    const char* Name() const QV_HOST_SIDE { return m_name.c_str(); }
    const char* Description() const QV_HOST_SIDE { return m_hasDesc ? m_desc.c_str() : nullptr; }
    QV_Containable* Owner() const QV_HOST_SIDE { return m_owner; }
    int DeclaredDirection() const QV_HOST_SIDE { return m_dir; }
    // What kind of member this is, for the host's listing ("variable",
    // "set", "model", ...).
    const char* KindName() const QV_HOST_SIDE;
    // Contained objects the host walks into (members, array elements).
    int ChildCount() const QV_HOST_SIDE;
    QV_Containable* Child(int i) const QV_HOST_SIDE;
    void SetNameInternal(const std::string& n) QV_HOST_SIDE;

private:
    std::string m_name;
    QV_SharedText m_desc;
    QV_Containable* m_owner = nullptr;
    int m_dir = 0;
    bool m_hasDesc = false;
};

class DUVIZA_API QV_Type : public QV_Containable {
public:
    QV_Type();
    ~QV_Type() override;
};

class DUVIZA_API QV_Update {};  // notification part of the platform interface (unused)

// ---------------------------------------------------------------------------
// Variables and parameters.
class DUVIZA_API QV_VarParam : public QV_Type {
public:
    QV_VarParam();
    ~QV_VarParam() override;
    QV_AssignStatus Assign(QV_Value* v) override;
    // Solver-side write of the value (keeps the origin).
    void SetCurrentValue(double v);
    // The type's own description; the platform has none (null).
    virtual const char* QV_DefaultDESCRIPTION() const;

    // What the host and the stand-in read and do.
    QV_AssignStatus AssignFrom(const QV_Value& v, QV_Origin origin) QV_HOST_SIDE;
    const QV_Value& CurrentValue() const QV_HOST_SIDE;
    const QV_Slot& ValueSlot() const QV_HOST_SIDE { return m_value; }
    bool IsDerivativeTerm() const QV_HOST_SIDE { return m_isDerivative; }
    // Numeric value for expression evaluation (a derivative's for a
    // derivative term).
    double NumericValue() const QV_HOST_SIDE;
    // How often InitializeSystemAttributes ran on this object (once for an
    // object built with its declare flag set, never otherwise).
    int SystemInitCount() const QV_HOST_SIDE { return m_initCount; }
    // Whether the value can be held (its kind, a valid list, a range, a set
    // size): QV_ASSIGN_OK or the status of the refusal.
    QV_AssignStatus Check(const QV_Value& v) const QV_HOST_SIDE;

private:
    // The stand-in's own classes of values keep them; a model library's
    // classes reach a value through the operations above.
    friend class QV_Derivative;
    friend class QV_Variable;
    friend class QV_REALVARIABLE;
    friend class QV_STRINGPARAMETER;
    friend class QV_REALPARAMETER;
    friend class QV_INTEGERPARAMETER;
    friend class QV_LOGICALPARAMETER;
    friend class QV_Set;
    QV_Slot m_value;
    bool m_isDerivative = false;
    int m_initCount = 0;
};

class QV_REALVARIABLE;

// The time derivative of a variable, usable as an operand.
class DUVIZA_API QV_Derivative : public QV_VarParam {
public:
    explicit QV_Derivative(QV_REALVARIABLE* var) QV_HOST_SIDE;
    QV_REALVARIABLE* Variable() const QV_HOST_SIDE { return m_var; }

private:
    QV_REALVARIABLE* m_var;
    friend class QV_REALVARIABLE;
};

class DUVIZA_API QV_Variable : public QV_VarParam {
public:
    QV_Variable();
    ~QV_Variable() override;
    QV_Attribute& SPEC() { return m_spec; }
    QV_Derivative& DERIVATIVE() { return m_deriv; }
    // Reads the type's defaults through its virtual operations; called once,
    // by the most derived constructor.
    void InitializeSystemAttributes();
    // Whether the host matched the variable with the stream variable across
    // a connection (false until told).
    bool ISMATCHED() const { return m_matched; }

    // What the host reads and sets.
    int SpecKind() const QV_HOST_SIDE;
    void SetMatched(bool matched) QV_HOST_SIDE { m_matched = matched; }
    double DerivativeValue() const QV_HOST_SIDE { return m_derivValue; }
    void SetDerivativeValue(double v) QV_HOST_SIDE { m_derivValue = v; }

    // The type operations (defaults); the platform's answers are null/0.
    virtual int QV_PQCol() const;
    virtual int QV_PQRow() const;
    virtual const QV_Value* QV_DefaultVALUE() const;
    virtual const QV_Value* QV_DefaultLOWER() const;
    virtual const QV_Value* QV_DefaultUPPER() const;
    virtual const QV_Value* QV_DefaultPHYSICALQUANTITY() const;
    virtual const QV_Value* QV_DefaultBASEUOMNAME() const;

protected:
    QV_Attribute m_spec;
    QV_Derivative m_deriv;
    double m_derivValue = 0;
    bool m_matched = false;
};

class DUVIZA_API QV_REALVARIABLE : public QV_Variable {
public:
    explicit QV_REALVARIABLE(bool declare);
    ~QV_REALVARIABLE() override;
    QV_Attribute& LOWER() { return m_lower; }
    QV_Attribute& UPPER() { return m_upper; }
    double v() const;
    std::string Unit() const QV_HOST_SIDE;
    std::string PhysicalQuantity() const QV_HOST_SIDE;

private:
    QV_Attribute m_lower, m_upper;
    friend class QV_Variable;
};

class DUVIZA_API QV_Parameter : public QV_VarParam {};

class DUVIZA_API QV_STRINGPARAMETER : public QV_Parameter {
public:
    explicit QV_STRINGPARAMETER(bool declare);
    ~QV_STRINGPARAMETER() override;
    QV_Attribute& VALID() { return m_valid; }
    const char* v() const;
    void InitializeSystemAttributes();
    // Valid values: null or a quote-terminated list; the platform has none.
    virtual const QV_Value* QV_DefaultVALUE() const;
    virtual const QV_Value* QV_DefaultVALID() const;
    static const char* QV_ContainerId();
    SUValue ValidValues() const QV_HOST_SIDE;

private:
    QV_Attribute m_valid;
};

class DUVIZA_API QV_REALPARAMETER : public QV_Parameter {
public:
    explicit QV_REALPARAMETER(bool declare);
    ~QV_REALPARAMETER() override;
    QV_Attribute& LOWER() { return m_lower; }
    QV_Attribute& UPPER() { return m_upper; }
    double v() const;
    void InitializeSystemAttributes();
    virtual const QV_Value* QV_DefaultVALUE() const;
    virtual const QV_Value* QV_DefaultLOWER() const;
    virtual const QV_Value* QV_DefaultUPPER() const;

private:
    QV_Attribute m_lower, m_upper;
};

// An integer parameter takes the integers of its valid range, both ends
// included: the range the flowsheet declares for parameters of its name
// (QV_Flowsheet::SetIntegerRange: what the platform knows of a model's
// declared ranges), a range set on the parameter itself, or else every
// 32-bit integer. A value outside the range, from a model or a user, is
// refused with QV_ASSIGN_INVALID and the previous value stays; a real value
// is judged before it is converted.
class DUVIZA_API QV_INTEGERPARAMETER : public QV_Parameter {
public:
    explicit QV_INTEGERPARAMETER(bool declare);
    ~QV_INTEGERPARAMETER() override;
    int v() const;
    // The range the flowsheet holds for the parameter's name.
    int ValidLower() const QV_HOST_SIDE;
    int ValidUpper() const QV_HOST_SIDE;
};

class DUVIZA_API QV_LOGICALPARAMETER : public QV_Parameter {
public:
    explicit QV_LOGICALPARAMETER(bool declare);
    ~QV_LOGICALPARAMETER() override;
    bool v() const;
};

// ---------------------------------------------------------------------------
// Sets.
class DUVIZA_API QV_Set : public QV_VarParam {
public:
    // The most elements a value assigned to a set may hold (from a model or
    // a user); a larger one is refused with QV_ASSIGN_INVALID. Sets the
    // platform fills itself (component lists, internal index sets) are not
    // assigned and so not limited here.
    static constexpr int kMaxElements = 10000;

    explicit QV_Set(bool integer);
    ~QV_Set() override;
    // The set's current value.
    const SUValue& v() const;

    // What the host and the stand-in read and do.
    const SUValue& Value() const QV_HOST_SIDE;
    int Count() const QV_HOST_SIDE;
    // Sets the content directly (internal index sets, component lists).
    void SetInternal(const SUValue& v, const QV_Value* src) QV_HOST_SIDE;
    bool IsIntegerSet() const QV_HOST_SIDE { return m_integer; }
    // The arrays dimensioned over this set: a change of its value marks them
    // to follow it, and its destruction makes them forget it.
    void AddArray(QV_Matrix* array) QV_HOST_SIDE;
    void RemoveArray(QV_Matrix* array) QV_HOST_SIDE;
    void ValueChanged(const SUValue& before) QV_HOST_SIDE;

private:
    // Takes a name out of the value (every case of it) as SetInternal would,
    // without copying the value; the arrays release its elements alone.
    // False when the set does not hold the name.
    bool Remove(const char* name);
    friend class QV_MULTIPORT_BaseType;
    bool m_integer;
    // A set may dimension the arrays of thousands of elements (each
    // connection of a multi-stream port has its own over the components):
    // one is added or taken out without going over the others.
    std::unordered_set<QV_Matrix*> m_arrays;
};

class DUVIZA_API QV_STRINGSET : public QV_Set {
public:
    explicit QV_STRINGSET(bool declare);
    ~QV_STRINGSET() override;
};

class DUVIZA_API QV_INTEGERSET : public QV_Set {
public:
    QV_INTEGERSET();
    ~QV_INTEGERSET() override;
};

// A component list: a named list of the flowsheet, its string set of
// components, and its named option sets ("SEGMENTS", ...). The list of a
// model or port base is the flowsheet's default list; a list declared as a
// member follows the flowsheet's list of the member's name.
//
// The name of the list it follows can be assigned (a text, under the rules
// of QV_Slot; "" names the default list); until then it is the member's name.
class DUVIZA_API QV_COMPONENTLISTNAME : public QV_Type {
public:
    QV_COMPONENTLISTNAME();
    ~QV_COMPONENTLISTNAME() override;
    // The list as its string set of components.
    QV_Set& StringSet();
    // The list's option set of a name ("SEGMENTS", ...).
    QV_SetValue Option(const char* name) const;
    // The name of the list followed.
    const char* v() const;
    QV_AssignStatus Assign(QV_Value* v) override;
    QV_AssignStatus AssignFrom(const QV_Value& v, QV_Origin origin) QV_HOST_SIDE;
    const QV_Slot& Slot() const QV_HOST_SIDE { return m_list; }

private:
    QV_STRINGSET m_set;
    QV_Slot m_list;
};

// ---------------------------------------------------------------------------
// The flowsheet: what is shared between all models of one host session. It
// is the host's: a model library reaches none of it directly.
class QV_ModelType;
struct QV_JournalEntry {
    const QV_VarParamProp* target;
    QV_Value value;
    QV_AssignStatus status;
    QV_Origin origin;  // who assigned: a model statement or the user
    // The object whose operation ran (its assignments made a model value),
    // or null.
    const QV_ModelType* source;
};

// The declared range of the integer parameters of one name.
struct QV_IntegerRange {
    int lower;
    int upper;
};

class DUVIZA_API QV_Flowsheet {
public:
    // The one flowsheet of the process, made and destroyed by the platform.
    static QV_Flowsheet& Get() QV_HOST_SIDE;
    QV_Flowsheet(const QV_Flowsheet&) = delete;
    QV_Flowsheet& operator=(const QV_Flowsheet&) = delete;
    // Components of the default list, and option sets by name.
    void SetComponents(const std::vector<std::string>& comps) QV_HOST_SIDE;
    const std::vector<std::string>& Components() const QV_HOST_SIDE { return m_components; }
    // Named component lists (compared ignoring case), followed by the
    // declared component-list members of that name; empty until given.
    void SetComponentList(const std::string& name, const std::vector<std::string>& comps) QV_HOST_SIDE;
    std::vector<std::string> ComponentList(const std::string& name) const QV_HOST_SIDE;
    // A list as a set value (null or "" for the default list): its copies
    // share its elements, so that a list member follows it at the cost of
    // one reference and one comparison, whatever its size.
    const SUValue& ComponentListValue(const char* name) const QV_HOST_SIDE;
    void SetOption(const std::string& name, const std::vector<std::string>& elements) QV_HOST_SIDE;
    SUValue Option(const char* name) const QV_HOST_SIDE;
    // The valid range that the models declare for their integer parameters
    // of a name (compared ignoring case): a value outside it is refused
    // (QV_INTEGERPARAMETER). Kept until Reset.
    void SetIntegerRange(const std::string& name, int lower, int upper) QV_HOST_SIDE;
    const QV_IntegerRange* IntegerRange(const char* name) const QV_HOST_SIDE;
    // A counter that rises whenever a set changes or an array gains or loses
    // an element; the host repeats SetDims/ExecuteAssignments until it stands.
    std::uint64_t StructureVersion() const QV_HOST_SIDE { return m_version; }
    void BumpStructure() QV_HOST_SIDE { ++m_version; }
    // Look-ups of missing array elements (Find returning null).
    std::uint64_t MissingFinds() const QV_HOST_SIDE { return m_missing; }
    void CountMissingFind() QV_HOST_SIDE { ++m_missing; }
    // Assignment journal (off unless switched on).
    void SetJournal(bool on) QV_HOST_SIDE;
    bool JournalOn() const QV_HOST_SIDE { return m_journalOn; }
    void Record(const QV_VarParamProp* t, const QV_Value& v, QV_AssignStatus s, QV_Origin origin) QV_HOST_SIDE;
    const std::vector<QV_JournalEntry>& Journal() const QV_HOST_SIDE { return m_journal; }
    void ClearJournal() QV_HOST_SIDE { m_journal.clear(); }
    // Forgets the entries from `size` on (those a host recorded for itself).
    void TruncateJournal(size_t size) QV_HOST_SIDE;
    // The assignments refused because the target cannot hold the value (a
    // value outside a valid list or range, a set beyond its size limit, a
    // value of the wrong kind), from a model statement or a user: kept
    // whether the journal is on or not, until Reset.
    const std::vector<QV_JournalEntry>& Refusals() const QV_HOST_SIDE { return m_refusals; }
    // Global parameters by name (compared ignoring case), filled by the
    // global links: one object per name, whatever the number of links.
    // SetGlobal takes over one reference of the caller and releases an
    // object it replaces.
    QV_Containable* Global(const std::string& name) const QV_HOST_SIDE;
    void SetGlobal(const std::string& name, QV_Containable* obj) QV_HOST_SIDE;
    int GlobalCount() const QV_HOST_SIDE { return static_cast<int>(m_globals.size()); }
    // External properties by name, reached by the external links; the same
    // reference rule as for globals.
    QV_Containable* External(const std::string& name) const QV_HOST_SIDE;
    void SetExternal(const std::string& name, QV_Containable* obj) QV_HOST_SIDE;
    // Structures by name (compared ignoring case), reached by structure
    // references; the same reference rule as for globals.
    QV_Containable* Structure(const std::string& name) const QV_HOST_SIDE;
    void SetStructure(const std::string& name, QV_Containable* obj) QV_HOST_SIDE;
    std::vector<QV_Containable*> Structures() const QV_HOST_SIDE;
    void Reset() QV_HOST_SIDE;  // forget everything (between tests)

private:
    QV_Flowsheet();
    ~QV_Flowsheet();
    std::vector<std::string> m_components;
    std::map<std::string, std::vector<std::string>> m_options;
    std::map<std::string, QV_IntegerRange> m_ranges;
    std::uint64_t m_version = 0;
    std::uint64_t m_missing = 0;
    bool m_journalOn = false;
    std::vector<QV_JournalEntry> m_journal;
    std::vector<QV_JournalEntry> m_refusals;
    std::map<std::string, QV_Containable*> m_globals;
    std::map<std::string, QV_Containable*> m_externals;
    std::map<std::string, QV_Containable*> m_structures;
    std::map<std::string, std::vector<std::string>> m_lists;
    // The set values of the lists asked for so far, by upper-case name (the
    // default list apart); a list that changes gives up its value.
    mutable std::map<std::string, SUValue> m_listValues;
    mutable std::unique_ptr<SUValue> m_componentsValue;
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
    // The linked object if there is one already (null otherwise); makes nothing.
    QV_Containable* LinkedProperty() const QV_HOST_SIDE;
    QV_Containable* Container() const QV_HOST_SIDE { return m_container; }
    // Links at once (called when the member is declared); false when the
    // object could not be made now.
    bool Link() QV_HOST_SIDE;
    virtual void UpdateInitialise();
    virtual void SetDescription(const char* description);
    // A new object of the linked type with one reference, or null.
    virtual QV_Containable* CreateGlobalProperty() = 0;

private:
    QV_Containable* m_container;
};

// An external link reaches the property of its member name that the host
// provides (QV_Flowsheet::SetExternal). Where the host provides none, the
// platform makes one of the class that ExternalContainerId names, with that
// class's defaults. ExternalLink never returns null.
class DUVIZA_API QV_ExternalBase : public QV_Containable {
public:
    explicit QV_ExternalBase(QV_Containable* container);
    ~QV_ExternalBase() override;
    QV_Containable* ExternalLink();
    QV_Containable* LinkedProperty() const QV_HOST_SIDE;
    QV_Containable* Container() const QV_HOST_SIDE { return m_container; }
    virtual void UpdateInitialise();
    virtual const char* ExternalContainerId() = 0;

private:
    QV_Containable* m_container;
};
