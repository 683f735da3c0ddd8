// Procedures of the platform.
//
// A procedure object stands for one call of an external property routine
// inside a model's equations. The model library derives its procedure
// classes from QV_ProcedureType_F (through its procedure template) and
// implements the registration interface QV_DynamicProcExtensions; the
// platform supplies the base: the argument buffer and element table sized at
// FinalizeConstruction, the bookkeeping of the last routine call, the routine
// library found by name, the packers, the hand-over of routine derivatives,
// and the procedure equations that an owner keeps.
#pragma once
#include "duviza/model.h"

#include <cstdint>
#include <string>

#include "duviza/view.h"

class QV_ProcedureType;
class DLLFunction;

// ---------------------------------------------------------------------------
// The value of a constant argument. A string is kept as a copy of its first
// 40 characters (the width of a routine's string field), so it need not
// outlive the registration call.
class DUVIZA_API ConstProcValue {
public:
    ConstProcValue();
    ConstProcValue& operator=(int v);
    ConstProcValue& operator=(double v);
    ConstProcValue& operator=(const char* v);
    int Integer() const;
    double Real() const;
    const char* String() const;

private:
    enum Kind : unsigned char { None, Int, Dbl, Str };
    Kind m_kind = None;
    int m_int = 0;
    double m_real = 0;
    char m_str[40 + 1] = {};
    QV_STANDIN_MEMBERS(ConstProcValue)
};

// Iterators over the elements of a set value, in set order: a new iterator
// stands before the first element; Next moves to the next one and is false
// when none is left (so the first Next reaches the first element). The
// current element is read as an integer or a text; procedure arguments take
// it from the iterator.
//
// A model library creates and destroys iterators in its own code, so an
// iterator owns no heap memory: the text of a string element is the set's
// own (valid while the set value is unchanged), that of an integer element
// is written into a buffer of the iterator. The set value must outlive the
// iterator.
class DUVIZA_API QV_SetIter {
public:
    explicit QV_SetIter(const SUValue& set);
    // The number of elements of the set.
    int Elements();
    bool Next();
    // Back before the first element.
    void Reset();
    int Integer() const;        // an integer set's element, else the text read as an integer
    const char* String() const; // the element's text ("" before the first and past the last)
private:
    const SUValue* m_set;
    int m_pos = -1;
    mutable char m_number[12] = {};  // an integer element as text
};

// An iterator over a set of texts: v() (the value accessor) or fv() (the
// read-only one, a const member) is the current name.
class DUVIZA_API QV_StringSetIter : public QV_SetIter {
public:
    explicit QV_StringSetIter(const SUValue& set);
    const char* v();
    const char* fv() const;
};

// An iterator over a set of integers: v() or fv() is the current integer.
class DUVIZA_API QV_IntegerSetIter : public QV_SetIter {
public:
    explicit QV_IntegerSetIter(const SUValue& set);
    int v();
    int fv() const;
};

// The solver's incremental-update controller: told of every value that a
// procedure writes back into a variable, and asked which variables take part
// in a forward-difference pass.
class DUVIZA_API QV_IncrementalUpdate {
public:
    virtual ~QV_IncrementalUpdate();
    virtual void VariableChanged(QV_VarParam* v, bool flag);
    virtual bool IncludesVariable(QV_VarParam* v);
};

// ---------------------------------------------------------------------------
// The platform base of every procedure object. Its operation table follows
// the platform's slot order. A new object holds one reference, its creator's;
// owners take their own when they register its equations and its call.
//
// Call types of a routine call: 0 values, 1 before a solver pass, 2 after
// it, 3 a Jacobian request (never handed to a routine), 4 values with
// derivatives; LastCall is also asked -1. A negative result of
// EnsureCompatibleDLLLoaded or CheckIFailAndOutputs is a failure.
//
// The platform gives the counter of EvaluateJacobian and EvaluateResiduals
// both as an int& and as an int*; the stand-in takes an int*. The two are
// one machine word, passed alike, and the operations are slots of the
// operation table, called through it and never imported by name, so the
// choice changes no call the platform makes; the pointer says at the call
// that the operation advances the caller's counter.
class DUVIZA_API QV_ProcedureType : public QV_PtrVectorObject {
public:
    QV_ProcedureType();
    ~QV_ProcedureType() override;

    // Operations (DestroyAndFree comes first, from the root).
    // Frees the buffers of the call.
    virtual void Destroy();
    virtual const char* Name() const;
    virtual const char* RoutineName() const = 0;
    virtual const char* LibraryName() const = 0;
    virtual QV_COMPONENTLISTNAME* ComponentListName() const;
    virtual int EvaluateJacobian(double* values, int* count) = 0;
    virtual int EvaluateResiduals(double* values, int* count) = 0;
    virtual int Precall(bool flag);
    virtual int Postcall(bool flag);
    virtual QV_VarParam* OutputVar(int i);

    // Hooks a procedure class may hide with its own; the platform's answer
    // false and do nothing.
    static bool ReturnsDerivatives();
    static bool PostsetInputs();
    static void CreateDerivatives();
    static void NegateDerivatives();
    bool PresetOutputs() const;
    // Process-wide: a routine runs on every evaluation.
    static bool AlwaysCall();

    // Services.
    void SetMode(bool setUp, int mode);
    // Bytes of one value of a type code: 8 for integers and reals, 40 for
    // strings, else 0.
    int TypeSize(int typeCode) const;
    // Sizes the argument buffer (words), the element table and the derivative
    // buffer from the counts of the sizing pass.
    void FinalizeConstruction(int inputWords, int totalWords);
    bool LastCall(int callType) const;
    int EnsureCompatibleDLLLoaded(int kind);
    // The routine's entry point: 14 arguments for kinds 1 and 2, 16 for
    // kind 4 (the platform gives the argument lists, not a name of the type).
    auto GetProcedureAddress(DLLFunction* f)
        -> void (*)(double*, long long*, double*, long long*, long long*, long long*, long long*, long long*,
                    double*, long long*, double*, long long*, long long*, long long*);
    auto GetProcedure13Address(DLLFunction* f)
        -> void (*)(long long*, double*, long long*, double*, long long*, long long*, long long*, long long*,
                    double*, long long*, long long*, long long*, long long*, long long*, double*, long long*);
    int CheckIFailAndOutputs(long long ifail, int callType, bool flag);
    bool PackIntegerArray(long long* destination, int rank, const long long* sizes);
    bool PackRealArray(double* destination, int rank, const long long* sizes);
    QV_IncrementalUpdate* UpdateController();

protected:
    // Members the procedure template reads and writes.
    std::int32_t m_nSolverInputs = 0;
    std::int32_t m_nInputElement = 0;
    long long m_nInputs = 0;
    long long m_nOutputs = 0;
    QV_VarParam** m_ppElements = nullptr;
    long long* m_pArgBuffer = nullptr;
    double* m_pDerivBuffer = nullptr;
    long long m_nDerivatives = 0;
    double* m_pDerivStore = nullptr;  // owned here; created by MyAllocate where absent
    DLLFunction* m_pRoutine = nullptr;
    QV_VarParam** m_ppCursor = nullptr;
    bool m_bCallNeeded = false;
    double* m_pPassReal = nullptr;
    long long m_nPassLong = 0;
    std::int32_t m_nPassInt = 0;

private:
    bool m_bReserved = false;
    bool m_setUp = false;
    int m_mode = 0;
    int m_lastCall = -1;
    long long m_serial = 0;
    long long m_routineCalls = 0;
    QV_IncrementalUpdate* m_update = nullptr;
    long long m_nElementCapacity = 0;
    int m_nInputWords = 0, m_nTotalWords = 0;
    // The counts of the sizing pass; the binding pass must end with the same.
    std::int32_t m_finalInputElements = 0;
    long long m_finalInputs = 0, m_finalOutputs = 0;
    bool m_finalized = false;
    mutable bool m_elementsBound = false;  // every entry of the element table was found set
    double m_passReal[2] = {0, 0};
    std::string m_lastError;
    friend class QV_ProcedureType_F;
    QV_STANDIN_MEMBERS(QV_ProcedureType)
};

// The procedure base of routines in a library's own language: string layout,
// offset base, and derivatives returned by the routine.
class DUVIZA_API QV_ProcedureType_F : public QV_ProcedureType {
public:
    QV_ProcedureType_F();
    ~QV_ProcedureType_F() override;
    // The routine library's language: Fortran (blank-filled strings, offsets
    // counted from 1) or C (NUL-filled strings followed by one pointer word
    // per string-array element, offsets counted from 0).
    bool IsFortran() const;
    int LanguageBaseIndex() const;
    bool PackStringArray(char* destination, int rank, const long long* sizes);
    bool PackStr(char* destination, const char* text);
    // false: the routine returns derivatives (called once arguments are
    // sized); true: moves the negated derivatives into the derivative store,
    // creating the store when absent.
    void HandleDerivatives(bool negate);

private:
    mutable int m_language = -1;  // -1 unknown, 0 C, 1 Fortran
    bool m_routineDerivatives = false;
    QV_STANDIN_MEMBERS(QV_ProcedureType_F)
};

// ---------------------------------------------------------------------------
// The registration interface of a procedure object, in the platform's slot
// order. The procedure template implements it.
//
// The platform gives CountEquations two ways. Its equation counter is an
// int& in some places and an int* in others; the stand-in takes an int*, as
// for the Evaluate operations above (a slot of the table, one machine word
// either way; AddEquations keeps the int& it is given everywhere). Its
// owner is a QV_ModelTypeEx* and a QV_StructureTypeEx* in some places, a
// QV_ModelType* (or "a model or structure") in others; the stand-in takes
// the first pair: the two slots need two distinct owner types, the same
// pair that AddEquations takes, and the registration calls they make
// (SetGroupLimits) are the owner's through either.
class DUVIZA_API QV_DynamicProcExtensions {
public:
    virtual ~QV_DynamicProcExtensions() = default;
    virtual void BeginArrayArgument() = 0;
    virtual void AddVariableArgument(QV_VarParam* v) = 0;
    virtual void AddRealConstant(double v) = 0;
    virtual void AddIntegerFromSet(QV_SetIter* it) = 0;
    virtual void AddIntegerConstant(int v) = 0;
    virtual void AddStringFromSet(QV_SetIter* it) = 0;
    virtual void AddStringConstant(const char* v) = 0;
    virtual void EndArguments() = 0;
    virtual long long CountEquations(QV_StructureTypeEx* owner, int group, int* n) = 0;
    virtual long long CountEquations(QV_ModelTypeEx* owner, int group, int* n) = 0;
    virtual void AddEquations(int group, int statement, long long*& rows, long long*& cols, int& n,
                              QV_StructureTypeEx* owner, const char* label, int flag) = 0;
    virtual void AddEquations(int group, int statement, long long*& rows, long long*& cols, int& n,
                              QV_ModelTypeEx* owner, const char* label, int flag) = 0;
    virtual void AddDimension(int size) = 0;
    virtual void AddElement(QV_VarParam* e) = 0;
};

// ---------------------------------------------------------------------------
// Equation objects that an owner takes over.
class DUVIZA_API QV_EquationType : public QV_PtrVectorObject {
public:
    ~QV_EquationType() override;

protected:
    QV_EquationType();

private:
    // The name the equation is registered under ("" here), kept by the
    // object.
    virtual const char* DisplayText() const;
    QV_STANDIN_MEMBERS(QV_EquationType)
};

// One equation of a procedure call: output element `element` (counted from
// 1 across the outputs) minus the routine's value. Keeps copies of the label
// and suffix and a reference to the procedure.
class DUVIZA_API QV_ProcedureEquationType : public QV_EquationType {
public:
    QV_ProcedureEquationType(QV_ProcedureType* procedure, int element, int statement, QV_Containable* owner,
                             const char* label, int index, int flag, const char* suffix);
    ~QV_ProcedureEquationType() override;

private:
    const char* DisplayText() const override;
    QV_ProcedureType* m_proc;
    int m_element, m_statement;
    QV_Containable* m_owner;
    std::string m_label;
    int m_index, m_flag;
    std::string m_suffix;
    std::string m_name;  // label and suffix
    QV_STANDIN_MEMBERS(QV_ProcedureEquationType)
};
