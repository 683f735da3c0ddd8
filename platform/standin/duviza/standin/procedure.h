// The stand-in's own part of procedures: call types and statuses by name,
// the routines' entry points, the property-call brackets as the routine
// libraries read them, the routine registry and what an owner keeps of its
// procedure calls.
#pragma once
#include "duviza/procedure.h"
#include "duviza/standin/model.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
// do returns 0, a successful routine call 1. The platform's own failures are
// -1 and -2 (CheckIFailAndOutputs), -20 and -21 (EnsureCompatibleDLLLoaded,
// which also answers -10 for a call it cannot make); -10 to -14 are what the
// Korvel library's procedure template answers of its own, named here for
// the host's report.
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
DUVIZA_API const char* QV_ProcStatusText(int status);

// Entry points of routines: kinds 1 and 2 take 14 arguments, kind 4 16.
using QV_Routine14 = void (*)(double*, long long*, double*, long long*, long long*, long long*, long long*,
                              long long*, double*, long long*, double*, long long*, long long*, long long*);
using QV_Routine16 = void (*)(long long*, double*, long long*, double*, long long*, long long*, long long*,
                              long long*, double*, long long*, long long*, long long*, long long*, long long*,
                              double*, long long*);

// ---------------------------------------------------------------------------
// Property-call brackets (QV_COMPONENTLISTNAME::BeginPropertiesCall and
// EndPropertiesCall): how many opened and closed, and how many are open;
// and how often a routine asked for the components of its call with none
// open, that is, from a procedure that keeps no component list although
// its routine computes over one.
struct QV_PropertiesCallStats {
    long long begins, ends;
    int depth;
    long long unbracketed;
};
DUVIZA_API QV_PropertiesCallStats QV_GetPropertiesCallStats();
extern "C" {
// Components of the innermost open bracket (0 and null outside one), for
// the routine libraries.
DUVIZA_API int QV_PropertiesCallComponentCount();
DUVIZA_API const char* QV_PropertiesCallComponent(int i);
}
// A test switch: while it is on, BeginPropertiesCall opens no bracket, as
// where every procedure kept no component list (its routine then asks for
// the components of a call that has none).
DUVIZA_API void QV_SetPropertiesCallsUnbracketed(bool on);

// ---------------------------------------------------------------------------
// Routine registry. A routine library is found by its name, ignoring case:
// first among the routines registered in this process, then as a shared
// library "lib<name>.so" ("<name>.dll") in the routine directory, which is
// the directory of the duviza library unless set otherwise.
DUVIZA_API void QV_RegisterRoutine(const char* library, const char* routine, void* entry, bool fortran = true);
DUVIZA_API void QV_UnregisterRoutines(const char* library);
DUVIZA_API void QV_SetRoutineDirectory(const char* dir);  // null: next to duviza
DUVIZA_API std::string QV_RoutineDirectory();
// The file of a routine library, "" when there is none.
DUVIZA_API std::string QV_RoutineLibraryPath(const char* library);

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

// What routine libraries keep between calls for a model: a routine that
// fits a local model keeps it under a number, which the model's other calls
// pass to the routines that read it. The objects live in the record of the
// model's calls (QV_ProcRecord) with the call that kept them: they go when
// the calls leave the record (the model registers its calls anew, or is
// released) and with a flowsheet reset, and a number names an object to the
// calls of its own model alone.
class DUVIZA_API QV_CallerState {
public:
    using Object = std::shared_ptr<const void>;
    // The state of the model whose record holds the call that `caller` (a
    // procedure object's pass-through word) names; null when no record
    // holds it.
    static QV_CallerState* Of(long long caller);
    // Keeps `object` for the caller among the numbers from `first` to `end`
    // (exclusive): under the number the caller has there, else under the
    // lowest free one. The number, or 0 when every number is taken.
    long long Keep(long long caller, long long first, long long end, Object object);
    // Forgets the caller's object among the numbers from `first` to `end`.
    void Drop(long long caller, long long first, long long end);
    // The object a number names; null when none.
    Object Find(long long number) const;
    size_t Count() const;
    void Clear();

private:
    friend class QV_ProcRecord;
    struct Entry {
        long long caller;
        Object object;
    };
    mutable std::mutex m_mutex;
    std::map<long long, Entry> m_entries;  // by number
    std::uint64_t m_resets = 0;            // the flowsheet's resets it was last used at
};

class DUVIZA_API QV_ProcRecord {
public:
    QV_ProcRecord();
    ~QV_ProcRecord();
    QV_ProcRecord(const QV_ProcRecord&) = delete;
    QV_ProcRecord& operator=(const QV_ProcRecord&) = delete;

    const std::vector<QV_RecProcCount>& Counts() const { return m_counts; }
    const std::vector<QV_RecProcCall>& Calls() const { return m_calls; }
    // The equation object behind QV_Record::equations[pos], null for an
    // explicit equation.
    const QV_ProcedureEquationType* EquationAt(size_t pos) const;
    bool IsProcedureEquation(size_t pos) const;

    // Registration (called by QV_ModelType).
    void ClearSetup();
    void ClearPattern();
    void AddCount(const QV_RecProcCount& c);
    void AddEquationObject(size_t pos, QV_EquationType* eq, size_t eventBefore);
    // Takes the equations registered since the last call; holds a reference.
    void AddCall(QV_ProcedureType* p, int group, size_t eventNow);
    // What routine libraries keep for these calls.
    QV_CallerState& CallerState() { return m_state; }

private:
    std::vector<QV_RecProcCount> m_counts;
    std::vector<QV_RecProcCall> m_calls;
    std::vector<QV_EquationType*> m_byEquation;  // owned, one reference each
    std::vector<int> m_pending;
    size_t m_pendingFirstEvent = 0;
    QV_CallerState m_state;
};
