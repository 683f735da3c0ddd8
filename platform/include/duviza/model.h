// Containers, models, arrays over one set and the expression interface of
// the platform.
#pragma once
#include "duviza/core.h"

#include <cstdint>
#include <memory>

#include "duviza/view.h"

// ---------------------------------------------------------------------------
// Operator codes of the expression streams (one row each in operators.def).
enum class EOp : int {
#define QV_OPERATOR(name, code, ...) name = code,
#include "duviza/operators.def"
#undef QV_OPERATOR
};

class QV_IntegerSetIter;
class QV_StringSetIter;
class QV_ProcedureType;
class QV_EquationType;
// What a model hands over, kept by the stand-in.
struct QV_Record;
class QV_ProcRecord;

// ---------------------------------------------------------------------------
class DUVIZA_API QV_Container : public QV_Type {
public:
    QV_Container();
    ~QV_Container() override;
    QV_Containable* FindProperty(const char* name) const;
    // Sizes an internal index set; called with pass 0 and pass 1.
    void InitialiseInternalIndexSet(QV_Set& set, QV_Value* value, int pass);

private:
    std::vector<QV_Containable*> m_props;
    QV_STANDIN_MEMBERS(QV_Container)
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
// registration calls.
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
    virtual long ExecuteAssignments(int first, int second);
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

private:
    friend class QV_ModelTypeEx;
    std::unique_ptr<QV_Record> m_rec;
    QV_COMPONENTLISTNAME m_components;
    std::unique_ptr<QV_ProcRecord> m_procRec;
    QV_STANDIN_MEMBERS(QV_ModelType)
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
    QV_STANDIN_MEMBERS(QV_ModelTypeEx)
};

class DUVIZA_API QV_ModelTypeEx2 : public QV_ModelTypeEx {
public:
    using QV_ModelTypeEx::QV_ModelTypeEx;
};

// Base of structures: flowsheet-wide objects known by name, reached through
// structure references (duviza/structure.h). A string assigned to a
// structure reached through a reference becomes the name that reference
// holds; v() gives the string parameter that holds that name (the
// structure's own name parameter when no reference reached it), whose text
// is its conversion to const char*.
class DUVIZA_API QV_StructureType : public QV_ModelTypeEx {
public:
    QV_StructureType(bool declare, QV_Container* container);
    ~QV_StructureType() override;
    QV_AssignStatus Assign(QV_Value* v) override;
    QV_STRINGPARAMETER& v();

private:
    QV_STRINGPARAMETER m_name;
    QV_STRINGPARAMETER* m_via = nullptr;
    QV_STANDIN_MEMBERS(QV_StructureType)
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
// the next look-up (Find).
class DUVIZA_API QV_Matrix : public QV_Type {
public:
    QV_Matrix();
    ~QV_Matrix() override;

    virtual QV_Type* CreateElement() = 0;
    virtual int NewElements();
    virtual void CreateMissingArrayElement(const char* name);

    // Ports among the elements: their count, the k-th of them (k counts
    // down past the ones before it), and settings the array hands to every
    // port element, present and future.
    int PortCount(bool all) const;
    QV_Containable* GetPort(int& k, bool all) const;
    void SetDirection(int direction);
    void HostPortType(const char* type);
    void UnsetIsToBeExported();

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
    QV_STANDIN_MEMBERS(QV_Matrix)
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
