// The stand-in's own members of the interface classes, and the enumerators
// of the platform's enumerations that the platform itself does not name.
//
// Each interface class ends with QV_STANDIN_MEMBERS(<class>) (duviza/api.h):
// in the stand-in's own code it stands for the members below, which the
// stand-in's libraries, the host, the tools and the tests use; in a model
// library it stands for nothing. Only functions, types and constants go
// here, never data or virtual functions: both views of a class have one
// layout and one table of operations.
//
// The macros are kept by hand; a comment in one is a C comment, as a line
// comment would swallow the continuation that follows it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// The records (duviza/standin/record.h) are not included here: they hold
// the interface's shared texts, and duviza/core.h includes this header before
// it declares them. The macros name the records only as incomplete types;
// the stand-in's headers include record.h after duviza/core.h.

// Specification kinds of a variable.
enum QV_SpecType : int {
    QV_SPEC_CALCULATED = 0,  // no specification assigned
    QV_SPEC_FREE = 1,
    QV_SPEC_INITIAL = 2,
    QV_SPEC_FIXED = 4,
};

// The stand-in's layout types (duviza/core.h nests them in QV_Layout,
// private to a model library): their enumerators, and the unqualified names
// its own code uses. Expanded in duviza/core.h right after QV_Layout.
#define QV_STANDIN_LAYOUT_NAMES                                                         \
    /* The kind of content of a value. */                                              \
    enum class QV_Layout::QV_ValueKind : int { None, Real, String, Integer, Logical, Set, Spec }; \
    /* Where a held value came from, in rising precedence. */                          \
    enum class QV_Layout::QV_Origin : int { Default = 0, Model = 1, User = 2 };         \
    using QV_SharedText = QV_Layout::QV_SharedText;                                     \
    using QV_ValueKind = QV_Layout::QV_ValueKind;                                       \
    using QV_Origin = QV_Layout::QV_Origin;                                             \
    using QV_Slot = QV_Layout::QV_Slot;                                                 \
    using QV_Attribute = QV_Layout::QV_Attribute;

// Result of an assignment.
enum QV_AssignStatus : int {
    QV_ASSIGN_OK = 0,
    QV_ASSIGN_OVERRIDDEN = 1,   // a value of higher precedence stands
    QV_ASSIGN_INVALID = 2,      // not in the valid-value list
    QV_ASSIGN_WRONG_KIND = 3,   // the value cannot be held by the target
    QV_ASSIGN_NOT_ASSIGNABLE = 4,
};

// The direction of a declaration.
enum QV_Direction : int { QV_DIR_NONE = 0, QV_DIR_INPUT = 4, QV_DIR_OUTPUT = 8 };

// Host-port kinds: a port that takes one stream, or several.
enum QV_HostPortType : int { QV_HOSTPORT_SINGLE = 0, QV_HOSTPORT_MULTI = 1 };

class QV_Type;
class QV_Set;
class QV_STRINGSET;
class QV_Matrix;
class QV_Containable;
class QV_REALVARIABLE;
class QV_STRINGPARAMETER;
class QV_ModelType;
class QV_ProcRecord;
struct QV_Record;
class QV_ProcedureType;
class QV_IncrementalUpdate;
class QV_VarParam;

#define QV_STANDIN_MEMBERS_QV_PtrVectorObject                                   \
public:                                                                         \
    unsigned long RefCount() const { return m_refs; }

#define QV_STANDIN_MEMBERS_SUValue                                               \
public:                                                                          \
    SUValue();                                                                   \
    bool IsInteger() const { return m_isInt; }                                   \
    const char* StringAt(int i) const;                                           \
    int IntegerAt(int i) const;                                                  \
    /* Text of element i ("3" for an integer element). */                        \
    std::string KeyAt(int i) const;                                              \
    /* "{A, B}"; a range as "{1..N}" beyond 20 elements. */                      \
    std::string Text() const;                                                    \
                                                                                 \
private:                                                                         \
    /* The elements live in a block that the copies of a value share, so that */ \
    /* a copy costs one reference whatever the size: a value holds the first */  \
    /* m_size elements of its block (none without one). A shared block only */   \
    /* grows at its end, which no value that holds a shorter part sees; a */     \
    /* value that changes in any other way takes a block of its own first. */    \
    /* The block keeps an index of its elements (their case-folded texts, or */  \
    /* the integers) once a set large enough to gain from one is looked up. */   \
    /* The integers of a range (QV_IntSetValue) are held as the range until */   \
    /* something reads them one by one: a set value of a million integers */     \
    /* that a set refuses for its size costs no memory on the way. */            \
    /* Makes the integers of a range into elements (a no-op otherwise). */       \
    void Expand() const;                                                         \
    bool Holds(const char* name) const;                                          \
    Store* Writable(bool append);

#define QV_STANDIN_MEMBERS_QV_StrSetValue                                       \
public:                                                                         \
    /* The host's: a set of texts from a list of them. */                       \
    explicit QV_StrSetValue(const std::vector<std::string>& elements);

#define QV_STANDIN_MEMBERS_QV_SetValue                                          \
public:                                                                         \
    QV_SetValue();

#define QV_STANDIN_MEMBERS_QV_SharedText                                        \
public:                                                                         \
    /* A text that its copies share: one reference-counted block of the */      \
    /* platform's heap (none for the empty text), so that the texts of */       \
    /* values and members cost one pointer where most of them are empty. */     \
    QV_SharedText() = default;                                                  \
    explicit QV_SharedText(const char* text);                                   \
    ~QV_SharedText();                                                           \
    const char* c_str() const { return m_text ? m_text : ""; }

#define QV_STANDIN_MEMBERS_QV_Value                                             \
public:                                                                         \
    QV_Value();                                                                 \
    QV_ValueKind Kind() const { return m_kind; }                                \
    double Real() const;  /* integers and logicals convert */                   \
    int Integer() const;                                                        \
    bool Logical() const;                                                       \
    const char* String() const;  /* "" when not a string */                     \
    const QV_SetValue& Set() const { return m_set; }                            \
    int Spec() const { return m_int; }                                          \
    unsigned First() const { return m_first; }                                  \
    unsigned Second() const { return m_second; }                                \
    int Statement() const { return m_stmt; }                                    \
    std::string Text() const;  /* readable content */

#define QV_STANDIN_MEMBERS_QV_Slot                                               \
public:                                                                          \
    /* One assignable slot (a value, a bound, a specification, a valid list) */  \
    /* with the platform's precedence rule: */                                   \
    /*  - a user value (set through the host) is never replaced by a model; */   \
    /*  - a model value is replaced only by one whose first word is not lower */ \
    /*    (an owning model assigns with a higher first word than its */          \
    /*    sub-models, and each level of a port chain with a higher one than */   \
    /*    its parent's); */                                                      \
    /*  - among statements with the same first word the later one wins. */       \
    QV_Slot();                                                                   \
    ~QV_Slot();                                                                  \
    QV_AssignStatus Offer(const QV_Value& v, QV_Origin origin);                  \
    /* Origin Default: replaces anything of origin Default. */                   \
    void SetDefault(const QV_Value& v);                                          \
    const QV_Value& Value() const { return m_value; }                            \
    QV_Origin Origin() const { return m_origin; }                                \
    bool HasValue() const;

#define QV_STANDIN_MEMBERS_QV_Attribute                                         \
public:                                                                         \
    enum Kind { Lower, Upper, Spec, Valid };                                    \
    QV_Attribute(QV_Type* owner, Kind kind);                                    \
    QV_AssignStatus AssignFrom(const QV_Value& v, QV_Origin origin);            \
    QV_Slot& Slot() { return m_slot; }                                          \
    const QV_Slot& Slot() const { return m_slot; }                              \
    Kind AttributeKind() const { return static_cast<Kind>(m_kind); }            \
    QV_Type* Owner() const { return m_owner; }

#define QV_STANDIN_MEMBERS_QV_Containable                                            \
public:                                                                              \
    const char* Name() const { return m_name.c_str(); }                              \
    const char* Description() const { return m_hasDesc ? m_desc.c_str() : nullptr; } \
    QV_Containable* Owner() const { return m_owner; }                                \
    int DeclaredDirection() const { return m_dir; }                                  \
    /* What kind of member this is, for the host's listing ("variable", */           \
    /* "set", "model", ...). */                                                      \
    const char* KindName() const;                                                    \
    /* Contained objects the host walks into (members, array elements). */           \
    int ChildCount() const;                                                          \
    QV_Containable* Child(int i) const;                                              \
    void SetNameInternal(const std::string& n);                                      \
    void SetOwnerInternal(QV_Containable* owner) { m_owner = owner; }                \
    /* Takes the declaration of a member (name, description, owner, */               \
    /* direction) for the object it stands for. */                                   \
    void DeclareAs(const QV_Containable& member);

#define QV_STANDIN_MEMBERS_QV_VarParam                                          \
public:                                                                         \
    QV_AssignStatus AssignFrom(const QV_Value& v, QV_Origin origin);            \
    const QV_Value& CurrentValue() const;                                       \
    const QV_Slot& ValueSlot() const { return m_value; }                        \
    bool IsDerivativeTerm() const { return m_isDerivative; }                    \
    /* Numeric value for expression evaluation (a derivative's for a */         \
    /* derivative term). */                                                     \
    double NumericValue() const;                                                \
    /* How often InitializeSystemAttributes ran on this object (once for an */  \
    /* object built with its declare flag set, never otherwise). */             \
    int SystemInitCount() const { return m_initCount; }                         \
    /* Whether the value can be held (its kind, a valid list, a range, a set */ \
    /* size): QV_ASSIGN_OK or the status of the refusal. */                     \
    QV_AssignStatus Check(const QV_Value& v) const;                            \
    /* The object this member stands for: itself unless it is a declared */    \
    /* member of a platform class (duviza/core.h), whose object operator* */   \
    /* returns. */                                                              \
    QV_VarParam& Object() { return m_object ? *m_object : *this; }              \
    /* Whether this is a declared member that stands for an object of its */   \
    /* own; a use of it is then recorded (QV_Flowsheet::DirectUses). */         \
    bool StandsForObject() const { return m_object != nullptr; }                \
    void Reached(const char* use) const {                                      \
        if (m_object) RecordDirectUse(use);                                     \
    }                                                                           \
    /* At the declaration to a container: makes the object a member of a */    \
    /* platform class stands for, and gives back what the container holds */   \
    /* under the member's name (the object, or the member itself). */          \
    QV_Containable* DeclaredObject();                                           \
                                                                                \
private:                                                                        \
    void RecordDirectUse(const char* use) const;

#define QV_STANDIN_MEMBERS_QV_Derivative                                        \
public:                                                                         \
    QV_REALVARIABLE* Variable() const { return m_var; }

#define QV_STANDIN_MEMBERS_QV_Variable                                          \
public:                                                                         \
    QV_Attribute& SpecAttribute() { return m_spec; }                            \
    int SpecKind() const;                                                       \
    void SetMatched(bool matched);                                              \
    double DerivativeValue() const { return m_derivValue; }                     \
    void SetDerivativeValue(double v) { m_derivValue = v; }

#define QV_STANDIN_MEMBERS_QV_REALVARIABLE                                      \
public:                                                                         \
    /* The attributes as their class (the host reads their slots). */           \
    QV_Attribute& LowerAttribute() { return m_lower; }                          \
    QV_Attribute& UpperAttribute() { return m_upper; }                          \
    std::string Unit() const;                                                   \
    std::string PhysicalQuantity() const;

#define QV_STANDIN_MEMBERS_QV_STRINGPARAMETER                                   \
public:                                                                         \
    QV_Attribute& ValidAttribute() { return m_valid; }                          \
    SUValue ValidValues() const;

#define QV_STANDIN_MEMBERS_QV_REALPARAMETER                                     \
public:                                                                         \
    QV_Attribute& LowerAttribute() { return m_lower; }                          \
    QV_Attribute& UpperAttribute() { return m_upper; }

#define QV_STANDIN_MEMBERS_QV_INTEGERPARAMETER                                  \
public:                                                                         \
    /* An integer parameter takes the integers of its valid range, both ends */ \
    /* included: the range the flowsheet declares for parameters of its name */ \
    /* (QV_Flowsheet::SetIntegerRange: what the platform knows of a model's */  \
    /* declared ranges), or else every 32-bit integer. A value outside the */   \
    /* range, from a model or a user, is refused with QV_ASSIGN_INVALID and */  \
    /* the previous value stays; a real value is judged before it is */         \
    /* converted. */                                                            \
    int ValidLower() const;                                                     \
    int ValidUpper() const;

#define QV_STANDIN_MEMBERS_QV_FalseLOGICALPARAMETER                             \
public:                                                                         \
    /* Sets the flag (the host: a stream connected), journaling nothing. */     \
    void Set(bool on);

#define QV_STANDIN_MEMBERS_QV_Set                                                \
public:                                                                          \
    /* The most elements a value assigned to a set may hold (from a model or */  \
    /* a user); a larger one is refused with QV_ASSIGN_INVALID. Sets the */      \
    /* platform fills itself (component lists, internal index sets) are not */   \
    /* assigned and so not limited here. */                                      \
    static constexpr int kMaxElements = 10000;                                   \
    const SUValue& Value() const;                                                \
    int Count() const;                                                           \
    /* Sets the content directly (internal index sets, component lists). */      \
    void SetInternal(const SUValue& v, const QV_Value* src);                     \
    bool IsIntegerSet() const { return m_integer; }                              \
    /* The arrays dimensioned over this set: a change of its value marks them */ \
    /* to follow it, and its destruction makes them forget it. */                \
    void AddArray(QV_Matrix* array);                                             \
    void RemoveArray(QV_Matrix* array);                                          \
    void ValueChanged(const SUValue& before);                                    \
                                                                                 \
private:                                                                         \
    /* Takes a name out of the value (every case of it) as SetInternal would, */ \
    /* without copying the value; the arrays release its elements alone. */      \
    /* False when the set does not hold the name. */                             \
    bool Remove(const char* name);

#define QV_STANDIN_MEMBERS_QV_COMPONENTLISTNAME                                 \
public:                                                                         \
    QV_AssignStatus AssignFrom(const QV_Value& v, QV_Origin origin);            \
    /* The name's slot (of origin Default while the member's name stands). */  \
    const QV_Slot& Slot() const {                                               \
        Reached("read");                                                        \
        return m_name.ValueSlot();                                              \
    }                                                                           \
    /* The name of the list followed. */                                        \
    const char* ListName() const;                                               \
    /* Whether this is a declared member, or a model's or port's base list, */ \
    /* that stands for a list of its own (duviza/core.h); a use of it is */    \
    /* then recorded (QV_Flowsheet::DirectUses). */                             \
    bool StandsForObject() const { return m_object != nullptr; }                \
    /* The list that stands for this one (its operator* gives this one); */    \
    /* null for a list that stands for one, and for an undeclared list. */     \
    const QV_COMPONENTLISTNAME* Member() const { return m_member; }             \
    /* The name its uses are recorded under: its own, ComponentList for a */   \
    /* base's list. */                                                          \
    const char* MemberName() const;                                             \
    void Reached(const char* use) const {                                      \
        if (m_object) RecordDirectUse(use);                                     \
    }                                                                           \
    /* At the declaration to a container: makes the list the member stands */  \
    /* for, and gives back what the container holds under the member's name */ \
    /* (that list, or the member itself). */                                    \
    QV_Containable* DeclaredObject();                                           \
    /* At the construction of a model or port: makes the list its base's */    \
    /* list stands for (its uses are recorded as the model's ComponentList). */ \
    void StandApartInBase(QV_Containable* model);                               \
                                                                                \
private:                                                                        \
    /* The string set, brought in line with the flowsheet's list first. */      \
    QV_STRINGSET& Followed();                                                   \
    const char* FollowedName() const;                                           \
    void RecordDirectUse(const char* use) const;

#define QV_STANDIN_MEMBERS_QV_GlobalBase                                             \
public:                                                                              \
    /* The linked object if there is one already (null otherwise); makes nothing. */ \
    QV_Containable* LinkedProperty() const;                                          \
    QV_Containable* Container() const { return m_container; }                        \
    /* Links at once (called when the member is declared); false when the */         \
    /* object could not be made now. */                                              \
    bool Link();

#define QV_STANDIN_MEMBERS_QV_ExternalBase                                      \
public:                                                                         \
    QV_Containable* LinkedProperty() const;                                     \
    QV_Containable* Container() const { return m_container; }

#define QV_STANDIN_MEMBERS_QV_Container                                                    \
public:                                                                                    \
    /* Members declared with this container as owner, in declaration order. */             \
    int PropertyCount() const { return static_cast<int>(m_props.size()); }                 \
    QV_Containable* Property(int i) const { return m_props[static_cast<std::size_t>(i)]; } \
    void AddDeclared(QV_Containable* p);

#define QV_STANDIN_MEMBERS_QV_ModelType                                         \
public:                                                                         \
    /* What this object handed over, read by the host (the records own */       \
    /* memory of the platform's heap). */                                       \
    QV_ProcRecord& ProcRecord();                                                \
    const QV_ProcRecord& ProcRecord() const;                                    \
    QV_Record& Record();                                                        \
    const QV_Record& Record() const;                                            \
    /* The object whose model operation runs: its base ExecuteAssignments, */   \
    /* SetUpEquations and JacPattern (ResetExpressions) make it the one, */     \
    /* until the host says the operation is over. A missing element looked */   \
    /* up meanwhile is recorded with it (QV_Record::missing). */                \
    static QV_ModelType* Running();                                             \
    static void EndOperation();                                                 \
    /* A set-up procedure object that counted its call's equations ends: the */ \
    /* count joins the record of the object whose SetUpEquations registered */  \
    /* the call's group last (duviza/procedure.cpp). */                         \
    static void NoteProcedureCount(int equations);

#define QV_STANDIN_MEMBERS_QV_ModelTypeEx

#define QV_STANDIN_MEMBERS_QV_StructureType                                     \
public:                                                                         \
    /* The reference through which the structure was reached last (null: */     \
    /* none, or that reference is gone). */                                     \
    QV_STRINGPARAMETER* ReachedThrough() const { return m_via; }                \
    void SetReachedThrough(QV_STRINGPARAMETER* ref) { m_via = ref; }

#define QV_STANDIN_MEMBERS_QV_Matrix                                                                        \
public:                                                                                                     \
    /* What the host reads: the elements in set order; ElementAt and KeyAt */                               \
    /* count positions as ElementCount leaves them (elements given up since */                              \
    /* are closed up then). */                                                                              \
    int ElementCount() const;                                                                               \
    QV_Type* ElementAt(int i) const { return m_elems[static_cast<std::size_t>(i)].obj; }                    \
    std::vector<std::string> KeyAt(int i) const;                                                            \
    int Dimensions() const { return static_cast<int>(m_sets.size()); }                                      \
    /* The element of a key (its parts in set order, compared ignoring case) */                             \
    /* through the index, or null: the host's look-up, not a missing find. */                               \
    QV_Type* ElementOf(const std::vector<std::string>& key) const;                                          \
    /* The set of dimension i (null before the first SetDim). */                                            \
    QV_Set* DimSet(int i) const;                                                                            \
    /* Element creations that failed (null from CreateElement, or an */                                     \
    /* exception from it); such an element stays missing until the next SetDim. */                          \
    int CreateFailures() const { return m_createFailures; }                                                 \
    /* The most elements an array over several sets holds, chosen by memory: */                             \
    /* an element (a variable, 640 bytes, with its key, its index slot and */                               \
    /* the allocator's record) takes about 0.85 KB, so an array at the bound */                             \
    /* takes about 210 MB. Far above any real model (a thousand components by */                            \
    /* 250 points), yet bounded whatever sizes reach the sets. */                                           \
    static constexpr long long kMaxCombinations = 250000;                                                   \
    /* Whether the array's sets (two or three) have more combinations than */                               \
    /* kMaxCombinations: it then holds none. */                                                             \
    bool Oversized() const { return m_oversized; }                                                          \
    /* The combinations of the array's sets as they are now (at most */                                    \
    /* kMaxCombinations + 1: any more count as that), before the array */                                   \
    /* follows them. */                                                                                     \
    long long Combinations() const;                                                                         \
    /* While sizing is held, SetDim takes the array's sets without making */                                \
    /* or releasing an element: the array follows them at its next look-up */                               \
    /* (Find, ElementCount). The host holds it over an object's SetDims to */                               \
    /* see each array's combinations before anything is sized. */                                           \
    static void HoldSizing(bool on);                                                                        \
    /* Gives up the array's sets and every element: it holds nothing and */                                 \
    /* follows nothing until its next SetDim (a set-up refused before */                                    \
    /* anything was sized). */                                                                              \
    void ReleaseSets();                                                                                     \
    /* Notices from the dimension sets (QV_Set): a set's value changed */                                   \
    /* (`grew`: only by elements added at its end), a set gave up the */                                    \
    /* elements of a name, a set is destroyed. */                                                           \
    void SetChanged(const QV_Set* set, bool grew);                                                          \
    void SetErased(const QV_Set* set, const char* name);                                                    \
    void SetDestroyed(QV_Set* set);                                                                         \
    /* The port settings handed to the elements (duviza/port.cpp). */                                       \
    int Direction() const { return m_portDirection; }                                                       \
    bool IsToBeExported() const { return m_portExported; }                                                  \
                                                                                                            \
protected:                                                                                                  \
    void SetDimSets(const std::vector<QV_Set*>& sets);                                                      \
    /* The element of a key (its parts in set order, compared ignoring case); */                            \
    /* null, counted as a missing find, when there is none. */                                              \
    QV_Type* FindKey(std::initializer_list<std::string> key) const;                                         \
                                                                                                            \
private:                                                                                                    \
    void Sync();                                                                                            \
    void Follow() const;  /* Sync when a set changed since the last one */                                  \
    /* Closes up the places of the elements given up since the last time. */                                \
    void Compact() const;                                                                                   \
    void SyncAll();                                                                                         \
    void Grow();                                                                                            \
    void Shrink(const std::vector<std::string>& names);                                                     \
    /* A new element of a key (its index key's hash given) at the end, */                                   \
    /* unindexed; false when the library's factory made none. */                                            \
    bool Append(std::string key, std::size_t hash);                                                         \
    void Reindex();                                                                                         \
    void IndexLast();                                                                                       \
    void Unslot(std::size_t slot);                                                                          \
    /* The slot of the index key of a hash whose element at a position */                                   \
    /* `same` accepts, or the empty slot where it would go (-1 when there are */                            \
    /* no slots). */                                                                                        \
    template <class Same>                                                                                   \
    long Probe(std::size_t hash, Same same) const;                                                          \
    /* The element of an index key (case-folded parts, each ended by a NUL), */                             \
    /* or null. */                                                                                          \
    QV_Type* Indexed(const std::string& folded) const;                                                      \
    void ApplyPortSettings(QV_Type* element) const;                                                         \
    void ApplyPortSettings();

#define QV_STANDIN_MEMBERS_QV_PortType                                          \
public:                                                                         \
    /* The kind of host port the owner declared the port as (-1 until told). */ \
    int HostPortKind() const { return m_hostKind; }                             \
    /* The connection flag as the host reads and sets it. */                    \
    bool Connected() const;                                                     \
    void SetConnected(bool connected);

#define QV_STANDIN_MEMBERS_QV_MULTIPORT_BaseType                                \
public:                                                                         \
    static constexpr const char* kDescription = "Multiport";

#define QV_STANDIN_MEMBERS_QV_GlobalStructureRefBase                            \
public:                                                                         \
    /* Structures made by Dereference, and dereferences refused for a */        \
    /* structure of another type. */                                            \
    static int Created();                                                       \
    static int Refused();                                                       \
    QV_ModelType* Type() const { return m_type; }

#define QV_STANDIN_MEMBERS_QV_Script                                            \
public:                                                                         \
    int Start() const { return m_start; }                                       \
    int Length() const { return m_length; }                                     \
    /* The name slot's text ("" for the end mark) and the entry's type name */  \
    /* (the name text up to its blank). */                                      \
    const char* Name() const;                                                   \
    std::string TypeName() const;                                               \
    /* The pieces after the name slot, up to the null slot, one by one and */   \
    /* joined. */                                                               \
    int PieceCount() const;                                                     \
    const char* Piece(int k) const;                                             \
    std::string Text() const;                                                   \
    /* Observation for tests: elements constructed and destroyed so far, */     \
    /* calls of Script, and the arguments of the last call. */                  \
    static int Constructed();                                                   \
    static int Destroyed();                                                     \
    static int Calls();                                                         \
    static const QV_Script* LastTable();                                        \
    static const unsigned short* LastRequest();                                 \
    static int LastNumber();

#define QV_STANDIN_MEMBERS_ConstProcValue                                       \
public:                                                                         \
    /* The width of a routine's string field. */                                \
    static constexpr int kStringWidth = 40;

#define QV_STANDIN_MEMBERS_QV_ProcedureType                                      \
public:                                                                          \
    static void SetAlwaysCall(bool on);                                          \
    /* What the host and tests read and set. */                                  \
    void SetUpdateController(QV_IncrementalUpdate* u) { m_update = u; }          \
    /* 0 when registration completed consistently and the buffers exist, else */ \
    /* the negative status an evaluation gets (the stand-in's own check, */      \
    /* beside the procedure's: a call that the platform cannot make). */         \
    int PlatformReady() const;                                                   \
    bool IsSetUp() const { return m_setUp; }                                     \
    int Mode() const { return m_mode; }                                          \
    int LastCallType() const { return m_lastCall; }                              \
    long long RoutineCalls() const { return m_routineCalls; }                    \
    long long Serial() const { return m_serial; }                                \
    int SolverInputCount() const { return m_nSolverInputs; }                     \
    int VariableInputCount() const { return m_nInputElement; }                   \
    long long InputValueCount() const { return m_nInputs; }                      \
    long long OutputCount() const { return m_nOutputs; }                         \
    QV_VarParam* Element(long long i) const;                                     \
    long long ElementCapacity() const { return m_nElementCapacity; }             \
    int InputWords() const { return m_nInputWords; }                             \
    int TotalWords() const { return m_nTotalWords; }                             \
    const long long* ArgumentWords() const { return m_pArgBuffer; }              \
    const double* DerivativeStore() const { return m_pDerivStore; }              \
    long long DerivativeCount() const { return m_nDerivatives; }                 \
    const std::string& LastError() const { return m_lastError; }                 \
                                                                                 \
private:                                                                         \
    /* The elements left for the packers, from m_ppCursor to the table's end. */ \
    long long CursorRemaining() const;                                           \
    void FreeBuffers();

#define QV_STANDIN_MEMBERS_QV_ProcedureType_F                                   \
public:                                                                         \
    bool TakesRoutineDerivatives() const { return m_routineDerivatives; }

#define QV_STANDIN_MEMBERS_QV_EquationType                                      \
public:                                                                         \
    /* The name the equation is registered under. */                            \
    const char* DisplayName() const { return DisplayText(); }

#define QV_STANDIN_MEMBERS_QV_ProcedureEquationType                             \
public:                                                                         \
    QV_ProcedureType* Procedure() const { return m_proc; }                      \
    int ElementNumber() const { return m_element; }                             \
    int Statement() const { return m_statement; }                               \
    QV_Containable* Owner() const { return m_owner; }                           \
    const std::string& Label() const { return m_label; }                        \
    const std::string& Suffix() const { return m_suffix; }                      \
    int Index() const { return m_index; }                                       \
    int Flag() const { return m_flag; }
