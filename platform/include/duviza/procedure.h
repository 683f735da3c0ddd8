// Procedures of the platform stand-in.
//
// A procedure object stands for one call of an external property routine
// inside a model's equations. The model library derives its procedure
// classes from QV_ProcedureType_F (through its procedure template) and
// implements the registration interface QV_DynamicProcExtensions; the
// platform supplies the base: the argument buffer and element table sized at
// FinalizeConstruction, the bookkeeping of the last routine call, the routine
// registry that finds a routine library by name, the packers, the hand-over
// of routine derivatives, and the procedure equations that an owner keeps.
#pragma once
#include "duviza/model.h"

#include <cstdint>
#include <string>
#include <vector>

class QV_ProcedureType;
class DLLFunction;

// ---------------------------------------------------------------------------
// Call types of a routine call.
enum QV_CallType : int {
    QV_CALL_NONE = -1,         // LastCall(-1): no successful call holds
    QV_CALL_VALUES = 0,        // residual evaluation
    QV_CALL_PRECALL = 1,
    QV_CALL_POSTCALL = 2,
    QV_CALL_JACOBIAN = 3,      // a Jacobian request; never reaches a routine
    QV_CALL_DERIVATIVES = 4,   // values with derivatives
};

// Results of the procedure operations below 0. A call that found nothing to
// do returns 0, a successful routine call 1.
enum QV_ProcStatus : int {
    QV_PROC_CALLED = 1,
    QV_PROC_ROUTINE_FAILED = -1,     // the routine left its failure flag set
    QV_PROC_BAD_OUTPUTS = -2,        // a value or derivative came back not finite
    QV_PROC_NOT_READY = -10,         // arguments not (or not consistently) registered
    QV_PROC_REGISTRATION = -11,      // registration went beyond the class's limits
    QV_PROC_CALL_TYPE = -12,         // a call type that is none of 0 to 4
    QV_PROC_PATTERN = -13,           // solver variables changed since registration
    QV_PROC_NO_MEMORY = -14,
    QV_PROC_NO_LIBRARY = -20,        // the routine library cannot be found or loaded
    QV_PROC_NO_ROUTINE = -21,        // the library has no routine of that name
};
DUVIZA_API const char* QV_ProcStatusText(int status) QV_HOST_SIDE;

// Entry points of routines: kinds 1 and 2 take 14 arguments, kind 4 16.
using QV_Routine14 = void (*)(double*, long long*, double*, long long*, long long*, long long*, long long*,
                              long long*, double*, long long*, double*, long long*, long long*, long long*);
using QV_Routine16 = void (*)(long long*, double*, long long*, double*, long long*, long long*, long long*,
                              long long*, double*, long long*, long long*, long long*, long long*, long long*,
                              double*, long long*);

// ---------------------------------------------------------------------------
// The value of a constant argument. A string is kept as a copy of its first
// 40 characters (the width of a routine's string field), so it need not
// outlive the registration call.
class DUVIZA_API ConstProcValue {
public:
    static constexpr int kStringWidth = 40;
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
    char m_str[kStringWidth + 1] = {};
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
    int Elements() const;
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

// An iterator over a set of texts: v() (or fv()) is the current name.
class DUVIZA_API QV_StringSetIter : public QV_SetIter {
public:
    explicit QV_StringSetIter(const SUValue& set);
    const char* v() const;
    const char* fv() const;
};

// An iterator over a set of integers: v() (or fv()) is the current integer.
class DUVIZA_API QV_IntegerSetIter : public QV_SetIter {
public:
    explicit QV_IntegerSetIter(const SUValue& set);
    int v() const;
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
// Property-call brackets (QV_COMPONENTLISTNAME::BeginPropertiesCall and
// EndPropertiesCall): how many opened and closed, and how many are open.
struct QV_PropertiesCallStats {
    long long begins, ends;
    int depth;
};
DUVIZA_API QV_PropertiesCallStats QV_GetPropertiesCallStats() QV_HOST_SIDE;
extern "C" {
// Components of the innermost open bracket (0 and null outside one), for
// the routine libraries.
DUVIZA_API int QV_PropertiesCallComponentCount() QV_HOST_SIDE;
DUVIZA_API const char* QV_PropertiesCallComponent(int i) QV_HOST_SIDE;
}

// ---------------------------------------------------------------------------
// Routine registry. A routine library is found by its name, ignoring case:
// first among the routines registered in this process, then as a shared
// library "lib<name>.so" ("<name>.dll") in the routine directory, which is
// the directory of the duviza library unless set otherwise.
DUVIZA_API void QV_RegisterRoutine(const char* library, const char* routine, void* entry, bool fortran = true) QV_HOST_SIDE;
DUVIZA_API void QV_UnregisterRoutines(const char* library) QV_HOST_SIDE;
DUVIZA_API void QV_SetRoutineDirectory(const char* dir) QV_HOST_SIDE;  // null: next to duviza
DUVIZA_API std::string QV_RoutineDirectory() QV_HOST_SIDE;
// The file of a routine library, "" when there is none.
DUVIZA_API std::string QV_RoutineLibraryPath(const char* library) QV_HOST_SIDE;

// ---------------------------------------------------------------------------
// The platform base of every procedure object. Its operation table follows
// the platform's slot order. A new object holds one reference, its creator's;
// owners take their own when they register its equations and its call.
class DUVIZA_API QV_ProcedureType : public QV_PtrVectorObject {
public:
    QV_ProcedureType();
    ~QV_ProcedureType() override;

    // Operations (DestroyAndFree comes first, from the root).
    // Frees the buffers of the call; the object then answers every
    // evaluation with QV_PROC_NOT_READY.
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

    // Hooks a procedure class may hide with its own.
    static bool ReturnsDerivatives() { return false; }
    static bool PostsetInputs() { return false; }
    static void CreateDerivatives() {}
    static void NegateDerivatives() {}
    bool PresetOutputs() const { return false; }
    // Process-wide: a routine runs on every evaluation.
    static bool AlwaysCall();
    static void SetAlwaysCall(bool on) QV_HOST_SIDE;

    // Services.
    void SetMode(bool setUp, int mode);
    static int TypeSize(int typeCode);  // 8 for integers and reals, 40 for strings, else 0
    // Sizes the argument buffer (words), the element table and the derivative
    // buffer from the counts of the sizing pass.
    void FinalizeConstruction(int inputWords, int totalWords);
    bool LastCall(int callType) const;
    int EnsureCompatibleDLLLoaded(int kind);
    QV_Routine14 GetProcedureAddress(DLLFunction* f);
    QV_Routine16 GetProcedure13Address(DLLFunction* f);
    int CheckIFailAndOutputs(long long ifail, int callType, bool flag);
    bool PackIntegerArray(long long* destination, int rank, const long long* sizes);
    bool PackRealArray(double* destination, int rank, const long long* sizes);
    QV_IncrementalUpdate* UpdateController() const { return m_update; }

    // What the host and tests read and set.
    void SetUpdateController(QV_IncrementalUpdate* u) QV_HOST_SIDE { m_update = u; }
    // 0 when registration completed consistently and the buffers exist, else
    // the negative status an evaluation gets (the stand-in's own check,
    // beside the procedure's: a call that the platform cannot make).
    int PlatformReady() const QV_HOST_SIDE;
    bool IsSetUp() const QV_HOST_SIDE { return m_setUp; }
    int Mode() const QV_HOST_SIDE { return m_mode; }
    int LastCallType() const QV_HOST_SIDE { return m_lastCall; }
    long long RoutineCalls() const QV_HOST_SIDE { return m_routineCalls; }
    long long Serial() const QV_HOST_SIDE { return m_serial; }
    int SolverInputCount() const QV_HOST_SIDE { return m_nSolverInputs; }
    int VariableInputCount() const QV_HOST_SIDE { return m_nInputElement; }
    long long InputValueCount() const QV_HOST_SIDE { return m_nInputs; }
    long long OutputCount() const QV_HOST_SIDE { return m_nOutputs; }
    QV_VarParam* Element(long long i) const QV_HOST_SIDE;
    long long ElementCapacity() const QV_HOST_SIDE { return m_nElementCapacity; }
    int InputWords() const QV_HOST_SIDE { return m_nInputWords; }
    int TotalWords() const QV_HOST_SIDE { return m_nTotalWords; }
    const long long* ArgumentWords() const QV_HOST_SIDE { return m_pArgBuffer; }
    const double* DerivativeStore() const QV_HOST_SIDE { return m_pDerivStore; }
    long long DerivativeCount() const QV_HOST_SIDE { return m_nDerivatives; }
    const std::string& LastError() const QV_HOST_SIDE { return m_lastError; }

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
    // The elements left for the packers, from m_ppCursor to the table's end.
    long long CursorRemaining() const;
    void FreeBuffers();
    bool m_bReserved = false;

    bool m_setUp = false;
    int m_mode = 0;
    int m_lastCall = QV_CALL_NONE;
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
    int LanguageBaseIndex() const { return IsFortran() ? 1 : 0; }
    bool PackStringArray(char* destination, int rank, const long long* sizes);
    bool PackStr(char* destination, const char* text);
    // false: the routine returns derivatives (called once arguments are
    // sized); true: moves the negated derivatives into the derivative store,
    // creating the store when absent.
    void HandleDerivatives(bool negate);
    bool TakesRoutineDerivatives() const QV_HOST_SIDE { return m_routineDerivatives; }

private:
    mutable int m_language = -1;  // -1 unknown, 0 C, 1 Fortran
    bool m_routineDerivatives = false;
};

// ---------------------------------------------------------------------------
// The registration interface of a procedure object, in the platform's slot
// order. The procedure template implements it.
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
    QV_EquationType() QV_HOST_SIDE;
    ~QV_EquationType() override;
    // The name the equation is registered under ("" here), kept by the
    // object.
    virtual const char* DisplayName() const QV_HOST_SIDE;
};

// One equation of a procedure call: output element `element` (counted from
// 1 across the outputs) minus the routine's value. Keeps copies of the label
// and suffix and a reference to the procedure.
class DUVIZA_API QV_ProcedureEquationType : public QV_EquationType {
public:
    QV_ProcedureEquationType(QV_ProcedureType* procedure, int element, int statement, QV_Containable* owner,
                             const char* label, int index, int flag, const char* suffix);
    ~QV_ProcedureEquationType() override;
    const char* DisplayName() const override QV_HOST_SIDE;
    QV_ProcedureType* Procedure() const QV_HOST_SIDE { return m_proc; }
    int ElementNumber() const QV_HOST_SIDE { return m_element; }
    int Statement() const QV_HOST_SIDE { return m_statement; }
    QV_Containable* Owner() const QV_HOST_SIDE { return m_owner; }
    const std::string& Label() const QV_HOST_SIDE { return m_label; }
    const std::string& Suffix() const QV_HOST_SIDE { return m_suffix; }
    int Index() const QV_HOST_SIDE { return m_index; }
    int Flag() const QV_HOST_SIDE { return m_flag; }

private:
    QV_ProcedureType* m_proc;
    int m_element, m_statement;
    QV_Containable* m_owner;
    std::string m_label;
    int m_index, m_flag;
    std::string m_suffix;
    std::string m_name;  // label and suffix
};

// ---------------------------------------------------------------------------
// What an owner keeps of its procedure calls (beside QV_Record).
struct DUVIZA_API QV_RecProcCount {  // counted in SetUpEquations
    size_t setupEvent;   // position of its group in QV_Record::setup
    int group;
    int equations;
    long long nonZeros;
};

struct DUVIZA_API QV_RecProcCall {  // registered in JacPattern
    QV_ProcedureType* procedure = nullptr;  // null for a call without output elements
    int group = 0;
    std::vector<int> equations;  // positions in QV_Record::equations
    size_t firstEvent = 0;       // its events in QV_Record::pattern: [firstEvent, endEvent)
    size_t endEvent = 0;
};

class DUVIZA_API QV_ProcRecord {
public:
    QV_ProcRecord();
    ~QV_ProcRecord();
    QV_ProcRecord(const QV_ProcRecord&) = delete;
    QV_ProcRecord& operator=(const QV_ProcRecord&) = delete;

    const std::vector<QV_RecProcCount>& Counts() const QV_HOST_SIDE { return m_counts; }
    const std::vector<QV_RecProcCall>& Calls() const QV_HOST_SIDE { return m_calls; }
    // The equation object behind QV_Record::equations[pos], null for an
    // explicit equation.
    const QV_ProcedureEquationType* EquationAt(size_t pos) const QV_HOST_SIDE;
    bool IsProcedureEquation(size_t pos) const QV_HOST_SIDE;

    // Registration (called by QV_ModelType).
    void ClearSetup() QV_HOST_SIDE;
    void ClearPattern() QV_HOST_SIDE;
    void AddCount(const QV_RecProcCount& c) QV_HOST_SIDE;
    void AddEquationObject(size_t pos, QV_EquationType* eq, size_t eventBefore) QV_HOST_SIDE;
    // Takes the equations registered since the last call; holds a reference.
    void AddCall(QV_ProcedureType* p, int group, size_t eventNow) QV_HOST_SIDE;

private:
    std::vector<QV_RecProcCount> m_counts;
    std::vector<QV_RecProcCall> m_calls;
    std::vector<QV_EquationType*> m_byEquation;  // owned, one reference each
    std::vector<int> m_pending;
    size_t m_pendingFirstEvent = 0;
};
