// Containers, models and the expression interface of the platform stand-in.
#pragma once
#include "duviza/core.h"
#include "duviza/record.h"

#include <cstdint>
#include <initializer_list>

// ---------------------------------------------------------------------------
// Operator codes of the expression streams (one row each in operators.def).
enum class EOp : int {
#define QV_OPERATOR(name, code, ...) name = code,
#include "duviza/operators.def"
#undef QV_OPERATOR
};
// Operand count of an operator: 0, 1 or 2; -1 for Sigma (closed by EndList);
// -2 for a code that is not a row of the table.
DUVIZA_API int QV_OpArity(int code) QV_HOST_SIDE;
DUVIZA_API const char* QV_OpName(int code) QV_HOST_SIDE;

class QV_IntegerSetIter;
class QV_StringSetIter;
class QV_ProcedureType;
class QV_EquationType;
class QV_ProcRecord;

// ---------------------------------------------------------------------------
class DUVIZA_API QV_Container : public QV_Type {
public:
    QV_Container();
    ~QV_Container() override;
    QV_Containable* FindProperty(const char* name) const;
    // Sizes an internal index set; called with pass 0 and pass 1. A value of
    // more than QV_Set::kMaxElements elements is refused (journaled) and the
    // set keeps its value.
    void InitialiseInternalIndexSet(QV_Set& set, QV_Value* value, int pass);

    // Members declared with this container as owner, in declaration order.
    int PropertyCount() const QV_HOST_SIDE { return static_cast<int>(m_props.size()); }
    QV_Containable* Property(int i) const QV_HOST_SIDE { return m_props[static_cast<size_t>(i)]; }
    void AddDeclared(QV_Containable* p) QV_HOST_SIDE;

private:
    std::vector<QV_Containable*> m_props;
};

// ---------------------------------------------------------------------------
// Expression interface (second operation table of models, structures, ports).
class DUVIZA_API QV_ModelExtensions {
public:
    virtual ~QV_ModelExtensions();
    virtual int Compatibility() = 0;
    virtual void ResetExpressions() = 0;
    virtual void AddOp(EOp op, int e) = 0;
    virtual void AddTerm(QV_StrSetValue& v, int e) = 0;
    virtual void AddTerm(QV_IntSetValue& v, int e) = 0;
    virtual void AddTerm(QV_SetValue& v, int e) = 0;
    virtual void AddTerm(QV_SpecType v, int e) = 0;
    virtual void AddTerm(const char* v, int e) = 0;
    virtual void AddTerm(double v, int e) = 0;
    virtual void AddTerm(int v, int e) = 0;
    virtual void AddTerm(QV_VarParam& v, long long*& rows, long long*& cols, int e) = 0;
    virtual void AddTerm(QV_IntegerSetIter& v, long long*& rows, long long*& cols, int e) = 0;
    virtual void AddTerm(QV_StringSetIter& v, long long*& rows, long long*& cols, int e) = 0;
    virtual void AddCondExpress(int first, const char* name, int flag) = 0;
    virtual void EndCondExpress(int e) = 0;
    virtual void Linearity() = 0;
    virtual void Evaluate() = 0;
    virtual void ConcatLists() = 0;
    virtual void AddProcExpression(QV_ProcedureType* p, int a, int b, const char* name) = 0;
    virtual void GroupVars() = 0;
    virtual void ActivityPattern() = 0;
    virtual void JacEx() = 0;
};

// ---------------------------------------------------------------------------
// Base of models, structures and ports: the model operations and the
// registration calls. Everything a model hands over is kept in its record.
class DUVIZA_API QV_ModelType : public QV_Container {
public:
    QV_ModelType(bool declare, QV_Container* container);
    ~QV_ModelType() override;

    void Construct();
    QV_COMPONENTLISTNAME& ComponentList();

    // Model operations.
    virtual void SetDims();
    virtual const char* QV_DefaultDESCRIPTION() const;
    virtual bool ContainerDerivesFrom(const char* name);
    virtual int JacPattern(long long*& rows, long long*& cols, QV_EquationType** types);
    virtual int Jacobian(double* values, int a, int b);
    virtual int Residuals(double* values, int a, int b);
    virtual qv_long ExecuteAssignments(int first, int second);
    virtual int SetUpEquations();
    virtual const unsigned short* Script(const unsigned short* request, int n);
    virtual int PortCount(bool all);
    virtual QV_Containable* GetPort(int& index, bool all);
    virtual int MaxGroupNo();

    // Registration.
    void AddEquation(const char* name, int& n, int group);
    void SetGroupLimits(int group);
    void AddNonZero(QV_VarParam& v);
    void AddConditional();
    int SetLocalEqnCount(int n);
    static int m_stLastGroup;
    // The non-zeros registered so far: AddNonZero adds one; a model adds
    // the count of each procedure call's CountEquations itself.
    int m_nNonZeros = 0;
    // Procedure calls (duviza/procedure.h): an equation object takes the
    // place of a name in JacPattern.
    void AddEquation(QV_EquationType* eq, int& n, int group);

    // What this object handed over, read by the host (the records own
    // memory of the platform's heap).
    QV_ProcRecord& ProcRecord() QV_HOST_SIDE;
    const QV_ProcRecord& ProcRecord() const QV_HOST_SIDE;
    QV_Record& Record() QV_HOST_SIDE;
    const QV_Record& Record() const QV_HOST_SIDE;
    // The object whose model operation runs: its base ExecuteAssignments,
    // SetUpEquations and JacPattern (ResetExpressions) make it the one, until
    // the host says the operation is over. A missing element looked up
    // meanwhile is recorded with it (QV_Record::missing).
    static QV_ModelType* Running() QV_HOST_SIDE;
    static void EndOperation() QV_HOST_SIDE;
    // A set-up procedure object that counted its call's equations ends: the
    // count joins the record of the object whose SetUpEquations registered
    // the call's group last (duviza/procedure.cpp).
    static void NoteProcedureCount(int equations) QV_HOST_SIDE;

private:
    friend class QV_ModelTypeEx;
    std::unique_ptr<QV_Record> m_rec;
    QV_COMPONENTLISTNAME m_components;
    std::unique_ptr<QV_ProcRecord> m_procRec;
};

// The recording implementation of the expression interface, shared by the
// three families.
class DUVIZA_API QV_ModelTypeEx : public QV_ModelType, public QV_ModelExtensions {
public:
    QV_ModelTypeEx(bool declare, QV_Container* container);
    ~QV_ModelTypeEx() override;
    int Compatibility() override;
    void ResetExpressions() override;
    void AddOp(EOp op, int e) override;
    void AddTerm(QV_StrSetValue& v, int e) override;
    void AddTerm(QV_IntSetValue& v, int e) override;
    void AddTerm(QV_SetValue& v, int e) override;
    void AddTerm(QV_SpecType v, int e) override;
    void AddTerm(const char* v, int e) override;
    void AddTerm(double v, int e) override;
    void AddTerm(int v, int e) override;
    void AddTerm(QV_VarParam& v, long long*& rows, long long*& cols, int e) override;
    void AddTerm(QV_IntegerSetIter& v, long long*& rows, long long*& cols, int e) override;
    void AddTerm(QV_StringSetIter& v, long long*& rows, long long*& cols, int e) override;
    void AddCondExpress(int first, const char* name, int flag) override;
    void EndCondExpress(int e) override;
    void Linearity() override;
    void Evaluate() override;
    void ConcatLists() override;
    void AddProcExpression(QV_ProcedureType* p, int a, int b, const char* name) override;
    void GroupVars() override;
    void ActivityPattern() override;
    void JacEx() override;
    // Registers a procedure call for evaluation, with the equations that its
    // AddEquations just registered (null: a call without output elements).
    void AddProcCall(QV_ProcedureType* p, int group);

private:
    QV_Token* NewToken(QV_Token::Kind kind, int e);
};

class DUVIZA_API QV_ModelTypeEx2 : public QV_ModelTypeEx {
public:
    using QV_ModelTypeEx::QV_ModelTypeEx;
};
// Base of structures: flowsheet-wide objects known by name, reached through
// structure references (duviza/structure.h). A string assigned to a
// structure reached through a reference becomes the name that reference
// holds; v() reads that name (the structure's own name when no reference
// reached it).
class DUVIZA_API QV_StructureType : public QV_ModelTypeEx {
public:
    QV_StructureType(bool declare, QV_Container* container);
    ~QV_StructureType() override;
    QV_AssignStatus Assign(QV_Value* v) override;
    const QV_STRINGPARAMETER& v() const;
    // The reference through which the structure was reached last (null:
    // none, or that reference is gone).
    QV_STRINGPARAMETER* ReachedThrough() const QV_HOST_SIDE { return m_via; }
    void SetReachedThrough(QV_STRINGPARAMETER* ref) QV_HOST_SIDE { m_via = ref; }

private:
    QV_STRINGPARAMETER m_name;
    QV_STRINGPARAMETER* m_via = nullptr;
};
class DUVIZA_API QV_StructureTypeEx : public QV_StructureType {
public:
    using QV_StructureType::QV_StructureType;
};
// The port bases (QV_PortType, QV_PortTypeEx, the multiport base) are in
// duviza/port.h.

// ---------------------------------------------------------------------------
// Arrays: elements over one to three index sets, created through the
// element factory of the model library when the sets gain elements and
// released when they lose them: at SetDim, and when a set changed since, at
// the next look-up (Find, ElementCount).
class DUVIZA_API QV_Matrix : public QV_Type {
public:
    QV_Matrix();
    ~QV_Matrix() override;

    virtual QV_Type* CreateElement() = 0;
    virtual int NewElements();
    virtual void CreateMissingArrayElement(const char* name);

    // What the host reads: the elements in set order; ElementAt and KeyAt
    // count positions as ElementCount leaves them (elements given up since
    // are closed up then).
    int ElementCount() const QV_HOST_SIDE;
    QV_Type* ElementAt(int i) const QV_HOST_SIDE { return m_elems[static_cast<size_t>(i)].obj; }
    std::vector<std::string> KeyAt(int i) const QV_HOST_SIDE;
    int Dimensions() const QV_HOST_SIDE { return static_cast<int>(m_sets.size()); }
    // The element of a key (its parts in set order, compared ignoring case)
    // through the index, or null: the host's look-up, not a missing find.
    QV_Type* ElementOf(const std::vector<std::string>& key) const QV_HOST_SIDE;
    // The set of dimension i (null before the first SetDim).
    QV_Set* DimSet(int i) const QV_HOST_SIDE;
    // Element creations that failed (null from CreateElement, or an
    // exception from it); such an element stays missing until the next SetDim.
    int CreateFailures() const QV_HOST_SIDE { return m_createFailures; }
    // The most elements an array over several sets holds, chosen by memory:
    // an element (a variable, 640 bytes, with its key, its index slot and
    // the allocator's record) takes about 0.85 KB, so an array at the bound
    // takes about 210 MB. Far above any real model (a thousand components by
    // 250 points), yet bounded whatever sizes reach the sets.
    static constexpr long long kMaxCombinations = 250000;
    // Whether the array's sets (two or three) have more combinations than
    // kMaxCombinations: it then holds none.
    bool Oversized() const QV_HOST_SIDE { return m_oversized; }

    // Notices from the dimension sets (QV_Set): a set's value changed
    // (`grew`: only by elements added at its end), a set gave up the
    // elements of a name, a set is destroyed.
    void SetChanged(const QV_Set* set, bool grew) QV_HOST_SIDE;
    void SetErased(const QV_Set* set, const char* name) QV_HOST_SIDE;
    void SetDestroyed(QV_Set* set) QV_HOST_SIDE;

    // Ports among the elements (duviza/port.cpp): their count, the k-th of
    // them (k counts down past the ones before it), and settings the array
    // hands to every port element, present and future.
    int PortCount(bool all) const;
    QV_Containable* GetPort(int& k, bool all) const;
    void SetDirection(int direction);
    void HostPortType(const char* type);
    void UnsetIsToBeExported();
    int Direction() const QV_HOST_SIDE { return m_portDirection; }
    bool IsToBeExported() const QV_HOST_SIDE { return m_portExported; }

protected:
    void SetDimSets(const std::vector<QV_Set*>& sets) QV_HOST_SIDE;
    // The element of a key (its parts in set order, compared ignoring case);
    // null, counted as a missing find, when there is none.
    QV_Type* FindKey(std::initializer_list<std::string> key) const QV_HOST_SIDE;

private:
    struct Elem {
        std::string key;  // the parts in set order, each ended by a NUL
        QV_Type* obj;
        std::size_t hash;  // of the index key of `key`
        int next;          // the next element of the same index key, or -1
    };
    // How the sets changed since the last Sync: not at all, only by
    // elements added at the end of the one set, only by names the one set
    // gave up (m_erased, case-folded), or otherwise. In the two middle cases
    // Sync makes or releases just the elements concerned.
    enum class Change : unsigned char { None, Grown, Erased, Other };
    friend class QV_MULTIPORT_BaseType;
    void Sync();
    void Follow() const;  // Sync when a set changed since the last one
    // Closes up the places of the elements given up since the last time.
    void Compact() const;
    void SyncAll();
    void Grow();
    void Shrink(const std::vector<std::string>& names);
    // A new element of a key (its index key's hash given) at the end,
    // unindexed; false when the library's factory made none.
    bool Append(std::string key, std::size_t hash);
    void Reindex();
    void IndexLast();
    void Unslot(std::size_t slot);
    // The slot of the index key of a hash whose element at a position
    // `same` accepts, or the empty slot where it would go (-1 when there are
    // no slots).
    template <class Same>
    long Probe(std::size_t hash, Same same) const;
    // The element of an index key (case-folded parts, each ended by a NUL),
    // or null.
    QV_Type* Indexed(const std::string& folded) const;
    void ApplyPortSettings(QV_Type* element) const;
    void ApplyPortSettings();
    std::vector<QV_Set*> m_sets;
    std::vector<Elem> m_elems;
    // An open-addressing table over the index keys (a key's parts
    // case-folded, each ended by a NUL): per slot, the upper half of the
    // key's hash and 1 + the position of its first element (0: empty);
    // kept in step with the elements by Sync, the only place that changes
    // them. A look-up reads one slot or a few, and the element it names.
    std::vector<std::uint64_t> m_slots;
    std::vector<std::string> m_erased;
    // Elements given up (obj null) that still hold a place in m_elems: a
    // name given up costs its own elements, and the places close up all at
    // once at the next ElementCount or Sync.
    int m_holes = 0;
    int m_createFailures = 0;
    Change m_change = Change::None;
    bool m_complete = false;  // the last Sync made every element
    bool m_oversized = false;
    int m_portDirection = -1;  // -1: never set
    bool m_portExportSet = false;  // HostPortType or UnsetIsToBeExported called
    bool m_portExported = false;
    std::string m_portHostType;
    // The count of port settings given to single ports when the settings
    // were last handed to every element (duviza/port.cpp).
    std::uint64_t m_portWrites = 0;
};

class DUVIZA_API QV_BASE_I : public QV_Matrix {
public:
    QV_BASE_I();
    ~QV_BASE_I() override;
    void SetDim(QV_Set& s1);
    QV_Type* Find(int i1) const;
};
class DUVIZA_API QV_BASE_S : public QV_Matrix {
public:
    QV_BASE_S();
    ~QV_BASE_S() override;
    void SetDim(QV_Set& s1);
    QV_Type* Find(const char* s1) const;
};

DUVIZA_API std::string QV_IntKey(int i) QV_HOST_SIDE;
// The host's pattern buffer end: AddTerm writes no entry past it and records
// a fault instead (null: no limit).
DUVIZA_API void QV_SetPatternBufferEnd(long long* rowsEnd) QV_HOST_SIDE;
