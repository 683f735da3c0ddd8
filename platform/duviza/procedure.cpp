/*
 * Maps procedure-call status codes to text and provides the value and set-iterator types through
 * which routines read arguments. A thread-local stack of brackets lets a routine ask for the
 * component names of the innermost open property call. A process-wide registry resolves routines
 * by library and name, first among routines registered in this process and then in library files
 * found in the routine directory, caching one DLLFunction per pair. QV_ProcedureType packs bound
 * elements into buffers sized by FinalizeConstruction, must pass PlatformReady before
 * EnsureCompatibleDLLLoaded resolves its routine, and checks each call's failure flag and outputs.
 * QV_ProcRecord holds references to registered calls and their equation objects and indexes each
 * call by serial, so that QV_CallerState::Of can find the state that routines keep.
 */
#include "duviza/standin/procedure.h"

#include "counters.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

const char* QV_ProcStatusText(int status) {
    switch (status) {
        case 0: return "no call needed";
        case QV_PROC_CALLED: return "called";
        case QV_PROC_ROUTINE_FAILED: return "the routine reported a failure";
        case QV_PROC_BAD_OUTPUTS: return "the routine returned a value that is not finite";
        case QV_PROC_NOT_READY: return "the arguments are not (consistently) registered";
        case QV_PROC_REGISTRATION: return "the arguments went beyond the class's limits";
        case QV_PROC_CALL_TYPE: return "unknown call type";
        case QV_PROC_PATTERN: return "solver variables changed since the call was registered";
        case QV_PROC_NO_MEMORY: return "out of memory";
        case QV_PROC_NO_LIBRARY: return "the routine library cannot be found";
        case QV_PROC_NO_ROUTINE: return "the routine library has no such routine";
        // Codes not listed read as "called" when positive and "failed" when negative.
        default: return status > 0 ? "called" : "failed";
    }
}

// ---------------------------------------------------------------------------
ConstProcValue::ConstProcValue() = default;

// Keeps the integer and real views equal and clears the string view.
ConstProcValue& ConstProcValue::operator=(int v) {
    m_kind = Int;
    m_int = v;
    m_real = v;
    m_str[0] = '\0';
    return *this;
}

ConstProcValue& ConstProcValue::operator=(double v) {
    m_kind = Dbl;
    m_real = v;
    // The integer view is filled only for finite values below 2147483647 in magnitude, truncated
    // toward zero: 3.9 gives 3, -3.9 gives -3, 1e10 and NaN give 0.
    m_int = std::isfinite(v) && std::fabs(v) < 2147483647.0 ? static_cast<int>(v) : 0;
    m_str[0] = '\0';
    return *this;
}

ConstProcValue& ConstProcValue::operator=(const char* v) {
    m_kind = Str;
    // The whole buffer is zeroed first, so text shorter than kStringWidth is NUL-padded; a null
    // pointer leaves it empty.
    std::memset(m_str, 0, sizeof m_str);
    if (v) std::strncpy(m_str, v, kStringWidth);
    m_int = 0;
    m_real = 0;
    return *this;
}

int ConstProcValue::Integer() const { return m_int; }
double ConstProcValue::Real() const { return m_real; }
const char* ConstProcValue::String() const { return m_str; }

QV_SetIter::QV_SetIter(const SUValue& set) : m_set(&set) {}

int QV_SetIter::Elements() { return m_set->SetSize(); }

bool QV_SetIter::Next() {
    // Advances until it passes the last element and stays there: with two elements and a start at
    // -1, it returns true (0), true (1), then false at 2 for every later call.
    if (m_pos < Elements()) ++m_pos;
    return m_pos < Elements();
}

void QV_SetIter::Reset() { m_pos = -1; }

// Outside the set this returns 0; elements of a string set go through atoi, so non-numeric text
// gives 0.
int QV_SetIter::Integer() const {
    if (m_pos < 0 || m_pos >= m_set->SetSize()) return 0;
    if (m_set->IsInteger()) return m_set->IntegerAt(m_pos);
    return std::atoi(m_set->StringAt(m_pos));
}

const char* QV_SetIter::String() const {
    if (m_pos < 0 || m_pos >= m_set->SetSize()) return "";
    if (!m_set->IsInteger()) return m_set->StringAt(m_pos);
    // Integer elements are formatted into the iterator's own m_number, so the returned text lasts
    // only until this iterator formats again.
    std::snprintf(m_number, sizeof m_number, "%d", m_set->IntegerAt(m_pos));
    return m_number;
}

QV_StringSetIter::QV_StringSetIter(const SUValue& set) : QV_SetIter(set) {}
const char* QV_StringSetIter::v() { return qv_internal::Counted(false, String()); }
const char* QV_StringSetIter::fv() const { return qv_internal::Counted(true, String()); }

QV_IntegerSetIter::QV_IntegerSetIter(const SUValue& set) : QV_SetIter(set) {}
int QV_IntegerSetIter::v() { return qv_internal::Counted(false, Integer()); }
int QV_IntegerSetIter::fv() const { return qv_internal::Counted(true, Integer()); }

QV_IncrementalUpdate::~QV_IncrementalUpdate() = default;
void QV_IncrementalUpdate::VariableChanged(QV_VarParam*, bool) {}
// By default a controller includes every variable.
bool QV_IncrementalUpdate::IncludesVariable(QV_VarParam*) { return true; }

// ---------------------------------------------------------------------------
// Property-call brackets: a stack of the component names of the open lists.
namespace {
struct Bracket {
    QV_COMPONENTLISTNAME* list;
    SUValue components;  // a copy of the list's set: its elements shared
};
// One stack per thread, so brackets opened on one thread are never seen by routines on another;
// the counters below are shared by all threads.
thread_local std::vector<Bracket> g_brackets;
std::atomic<long long> g_begins{0}, g_ends{0}, g_unbracketed{0};
std::atomic<bool> g_openNone{false};
// A routine that asks for its call's components with no bracket open.
void CountUnbracketed() {
    if (g_brackets.empty()) ++g_unbracketed;
}
}  // namespace

// When on, BeginPropertiesCall still counts but pushes nothing, so component queries answer 0 and
// null.
void QV_SetPropertiesCallsUnbracketed(bool on) { g_openNone = on; }

// A bracket opened on a member is one on the list it stands for: the
// routine calls see that list's components. The member is what a procedure
// keeps and brackets its calls with, so this is no use past operator*.
void QV_COMPONENTLISTNAME::BeginPropertiesCall() {
    QV_COMPONENTLISTNAME& list = m_object ? *m_object : *this;
    ++g_begins;
    // The components are copied once when the bracket opens; later queries read this copy.
    if (!g_openNone) g_brackets.push_back({&list, list.Followed().Value()});
}

void QV_COMPONENTLISTNAME::EndPropertiesCall() {
    const QV_COMPONENTLISTNAME* list = m_object ? m_object : this;
    ++g_ends;
    // Close the innermost bracket of this list (brackets nest properly in
    // every caller; a stray end is ignored).
    for (auto it = g_brackets.rbegin(); it != g_brackets.rend(); ++it)
        if (it->list == list) {
            // std::next(it).base() is the forward iterator to the same element that the reverse
            // iterator it points at.
            g_brackets.erase(std::next(it).base());
            return;
        }
}

QV_PropertiesCallStats QV_GetPropertiesCallStats() {
    // Begins, ends and unbracketed calls are totals over all threads; the open count is this
    // thread's stack only.
    return {g_begins.load(), g_ends.load(), static_cast<int>(g_brackets.size()), g_unbracketed.load()};
}

int QV_PropertiesCallComponentCount() {
    CountUnbracketed();
    // Only the innermost bracket is read; 0 when none is open.
    return g_brackets.empty() ? 0 : g_brackets.back().components.SetSize();
}

const char* QV_PropertiesCallComponent(int i) {
    CountUnbracketed();
    // Null when no bracket is open or i is outside 0..size-1.
    if (g_brackets.empty() || i < 0 || i >= g_brackets.back().components.SetSize()) return nullptr;
    return g_brackets.back().components.StringAt(i);
}

// ---------------------------------------------------------------------------
// Routine registry.
class DLLFunction {
public:
    std::string library, routine;
    // A null entry means the routine must be resolved again by EnsureCompatibleDLLLoaded.
    void* entry = nullptr;
    // The library file the entry was found in (null for a routine
    // registered in this process).
    void* handle = nullptr;
};

namespace {

std::string Lower(const char* s) {
    std::string o;
    // A null name gives the empty string.
    for (const char* p = s ? s : ""; *p; ++p) o += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return o;
}

struct InProcessLibrary {
    // Unless registration says otherwise, a library's routines are treated as Fortran.
    bool fortran = true;
    std::map<std::string, void*> routines;  // by exact routine name
};

struct LoadedLibrary {
    void* handle = nullptr;
    std::string path;
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, InProcessLibrary> inProcess;  // by lower-case library name
    std::map<std::string, LoadedLibrary> loaded;        // by lower-case library name
    // The key is the lower-case library name, a newline and the routine name with its case kept;
    // entries are never removed, so raw pointers to them stay valid.
    std::map<std::string, std::unique_ptr<DLLFunction>> functions;  // "library\nroutine"
    std::string directory;
    bool directorySet = false;

    // Library files opened through the registry are closed only when the registry itself is
    // destroyed.
    ~Registry() {
        for (auto& l : loaded) {
            if (!l.second.handle) continue;
#if defined(_WIN32)
            FreeLibrary(static_cast<HMODULE>(l.second.handle));
#else
            dlclose(l.second.handle);
#endif
        }
    }
};

Registry& Reg() {
    // Created on first use.
    static Registry r;
    return r;
}

// The directory of the duviza library file.
std::string OwnDirectory() {
#if defined(_WIN32)
    HMODULE self = nullptr;
    // Finds the module that contains this function without taking a reference on it; if that fails
    // the result is empty.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&OwnDirectory), &self))
        return std::string();
    char buf[MAX_PATH];
    DWORD n = GetModuleFileNameA(self, buf, MAX_PATH);
    std::string p(buf, n);
#else
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&OwnDirectory), &info) || !info.dli_fname) return std::string();
    std::string p = info.dli_fname;
#endif
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(p, ec);
    // When making the path absolute fails, the path as reported is used; either way the result is
    // its parent directory.
    return (ec ? std::filesystem::path(p) : abs).parent_path().string();
}

// For example "foo" becomes "foo.dll" on Windows and "libfoo.so" elsewhere.
std::string FileNameOf(const std::string& library) {
#if defined(_WIN32)
    return library + ".dll";
#else
    return "lib" + library + ".so";
#endif
}

// The caller must hold r.mutex; the directory of this library is computed once, unless
// QV_SetRoutineDirectory has set one.
std::string DirectoryLocked(Registry& r) {
    if (!r.directorySet) {
        r.directory = OwnDirectory();
        r.directorySet = true;
    }
    return r.directory;
}

// The library file in the routine directory, its name compared ignoring case.
std::string FindFileLocked(Registry& r, const char* library) {
    namespace fs = std::filesystem;
    const std::string dir = DirectoryLocked(r);
    const std::string want = FileNameOf(library ? library : "");
    // The file as the directory names it, whatever the case of the request
    // and whether or not the file system itself ignores case.
    std::error_code ec;
    const std::string wantLower = Lower(want.c_str());
    std::string found;
    // An exact-case match wins at once; otherwise the first case-insensitive match in iteration
    // order is kept, so for "libfoo.so" a directory with libFOO.so and libfoo.so yields libfoo.so.
    // The result is empty when there is no match or the directory cannot be read.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (Lower(name.c_str()) != wantLower || !it->is_regular_file(ec)) continue;
        if (name == want) return it->path().string();
        if (found.empty()) found = it->path().string();
    }
    return found;
}

void* OpenLibrary(const std::string& path) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
#else
    // RTLD_NOW resolves every symbol at load time, and RTLD_LOCAL keeps the library's symbols out
    // of the global namespace.
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
}

void* LibrarySymbol(void* handle, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
    return dlsym(handle, name);
#endif
}

// Why a routine of a library file failed, in the routine's own terms: the
// text the library keeps for its last failed call on this thread, which it
// exports as QV_RoutineFailureText; "" where it keeps none.
std::string FailureTextOf(const DLLFunction* f) {
    // A routine registered in this process has no handle, so it gives no text.
    if (!f || !f->handle) return "";
    using Text = const char* (*)();
    auto text = reinterpret_cast<Text>(LibrarySymbol(f->handle, "QV_RoutineFailureText"));
    const char* t = text ? text() : nullptr;
    return t ? t : "";
}

// One setting for the whole process, read and written through QV_ProcedureType::AlwaysCall and
// SetAlwaysCall.
bool g_alwaysCall = false;
// The first procedure object gets serial 1.
std::atomic<long long> g_serial{0};

}  // namespace

// Library names match ignoring case and routine names match exactly; the Fortran flag belongs to
// the whole library, and the last registration sets it.
void QV_RegisterRoutine(const char* library, const char* routine, void* entry, bool fortran) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    InProcessLibrary& lib = r.inProcess[Lower(library)];
    lib.fortran = fortran;
    // Registering the same name again replaces its entry; a null routine name is stored under "".
    lib.routines[routine ? routine : ""] = entry;
    // Resolved handles of this library are looked up anew.
    const std::string prefix = Lower(library) + "\n";
    for (auto& f : r.functions)
        if (f.first.compare(0, prefix.size(), prefix) == 0) f.second->entry = nullptr;
}

// Removes every in-process routine of the library, so the next resolution falls back to its
// library file.
void QV_UnregisterRoutines(const char* library) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.inProcess.erase(Lower(library));
    const std::string prefix = Lower(library) + "\n";
    for (auto& f : r.functions)
        if (f.first.compare(0, prefix.size(), prefix) == 0) f.second->entry = nullptr;
}

void QV_SetRoutineDirectory(const char* dir) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    // A null dir makes the next lookup compute the directory of this library again; library files
    // already opened stay in use.
    r.directorySet = dir != nullptr;
    r.directory = dir ? dir : "";
}

std::string QV_RoutineDirectory() {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    return DirectoryLocked(r);
}

std::string QV_RoutineLibraryPath(const char* library) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Empty when no file in the routine directory matches.
    return FindFileLocked(r, library);
}

// ---------------------------------------------------------------------------
QV_ProcedureType::QV_ProcedureType() : m_serial(++g_serial) {
    // Each serial is unique for the process and reaches the routine as m_nPassLong.
    AddRef();  // the creator's reference
    m_nPassLong = m_serial;
    m_pPassReal = m_passReal;
}

QV_ProcedureType::~QV_ProcedureType() {
    // A set-up object has counted its call's equations (CountEquations):
    // the count joins the record of the object that registered the call.
    if (m_setUp) QV_ModelType::NoteProcedureCount(static_cast<int>(m_nOutputs));
    FreeBuffers();
}

// Resets every buffer and marks the object unfinalized, so PlatformReady fails until
// FinalizeConstruction runs again.
void QV_ProcedureType::FreeBuffers() {
    MyFree(m_pArgBuffer);
    MyFree(m_ppElements);
    MyFree(m_pDerivBuffer);
    MyFree(m_pDerivStore);
    m_pArgBuffer = nullptr;
    m_ppElements = nullptr;
    m_pDerivBuffer = nullptr;
    m_pDerivStore = nullptr;
    m_ppCursor = nullptr;
    m_nElementCapacity = 0;
    m_finalized = false;
    m_elementsBound = false;
}

void QV_ProcedureType::Destroy() { FreeBuffers(); }

const char* QV_ProcedureType::Name() const { return RoutineName(); }
QV_COMPONENTLISTNAME* QV_ProcedureType::ComponentListName() const { return nullptr; }
int QV_ProcedureType::Precall(bool) { return 0; }
int QV_ProcedureType::Postcall(bool) { return 0; }

QV_VarParam* QV_ProcedureType::OutputVar(int i) {
    // Outputs follow the input elements in the element array: with 3 input elements, output 0 is
    // element 3.
    if (i < 0 || i >= m_nOutputs) return nullptr;
    return Element(m_nInputElement + i);
}

bool QV_ProcedureType::AlwaysCall() { return g_alwaysCall; }
void QV_ProcedureType::SetAlwaysCall(bool on) { g_alwaysCall = on; }

bool QV_ProcedureType::ReturnsDerivatives() { return false; }
bool QV_ProcedureType::PostsetInputs() { return false; }
void QV_ProcedureType::CreateDerivatives() {}
void QV_ProcedureType::NegateDerivatives() {}
bool QV_ProcedureType::PresetOutputs() const { return false; }
QV_IncrementalUpdate* QV_ProcedureType::UpdateController() { return m_update; }
// Fortran routines count from 1 and C routines from 0.
int QV_ProcedureType_F::LanguageBaseIndex() const { return IsFortran() ? 1 : 0; }

void QV_ProcedureType::SetMode(bool setUp, int mode) {
    m_setUp = setUp;
    m_mode = mode;
    // The mode also reaches the routine as m_nPassInt.
    m_nPassInt = mode;
}

int QV_ProcedureType::TypeSize(int typeCode) const {
    // Codes 2 to 4 take one 8-byte word, code 5 takes one string field, and any other code takes
    // no room.
    switch (typeCode) {
        case 2:
        case 3:
        case 4: return 8;
        case 5: return ConstProcValue::kStringWidth;
        default: return 0;
    }
}

namespace {
template <class T>
T* AllocZeroed(long long n) {
    // At least one element is allocated, so a zero count still gives a buffer; the result is null
    // when allocation fails.
    if (n < 1) n = 1;
    void* p = MyAllocate(static_cast<std::uint64_t>(n) * sizeof(T));
    if (p) std::memset(p, 0, static_cast<size_t>(n) * sizeof(T));
    return static_cast<T*>(p);
}
}  // namespace

void QV_ProcedureType::FinalizeConstruction(int inputWords, int totalWords) {
    FreeBuffers();
    // Words are 8 bytes each; the total is never below the input words, and the outputs are the
    // words that follow the inputs.
    m_nInputWords = std::max(0, inputWords);
    m_nTotalWords = std::max(m_nInputWords, totalWords);
    // These counts are kept so that PlatformReady can refuse a call whose element counts changed
    // after the buffers were sized.
    m_finalInputElements = m_nInputElement;
    m_finalInputs = m_nInputs;
    m_finalOutputs = m_nOutputs;
    const long long elements = static_cast<long long>(m_nInputElement) + m_nOutputs;
    // One derivative for each output and input pair: 2 outputs and 3 inputs give 6.
    m_nDerivatives = m_nOutputs * m_nInputs;
    m_pArgBuffer = AllocZeroed<long long>(m_nTotalWords);
    m_ppElements = AllocZeroed<QV_VarParam*>(elements);
    m_pDerivBuffer = AllocZeroed<double>(m_nDerivatives);
    if (!m_pArgBuffer || !m_ppElements || !m_pDerivBuffer) {
        FreeBuffers();
        m_lastError = "no memory for the call's buffers";
        // On failure nothing is allocated and the object stays unfinalized.
        return;
    }
    m_nElementCapacity = elements;
    m_ppCursor = m_ppElements;
    m_finalized = true;
}

int QV_ProcedureType::PlatformReady() const {
    if (!m_finalized || !m_pArgBuffer || !m_ppElements) return QV_PROC_NOT_READY;
    if (m_nInputElement != m_finalInputElements || m_nInputs != m_finalInputs || m_nOutputs != m_finalOutputs)
        return QV_PROC_NOT_READY;
    if (!m_elementsBound) {
        // The check that every slot is bound runs once; after it passes, the result is kept until
        // FreeBuffers, so slots are not checked again.
        for (long long i = 0; i < m_nElementCapacity; ++i)
            if (!m_ppElements[i]) return QV_PROC_NOT_READY;
        m_elementsBound = true;
    }
    return 0;
}

bool QV_ProcedureType::LastCall(int callType) const { return m_lastCall == callType; }

int QV_ProcedureType::EnsureCompatibleDLLLoaded(int kind) {
    if (int r = PlatformReady(); r < 0) return r;
    // Only kinds 1, 2 and 4 are accepted; any other kind reports the library as missing.
    if (kind != 1 && kind != 2 && kind != 4) return QV_PROC_NO_LIBRARY;
    Registry& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    // Fast path: a routine this object already resolved, whose entry has not been cleared by
    // registration.
    if (m_pRoutine && m_pRoutine->entry) return 0;
    const std::string lib = Lower(LibraryName());
    const std::string routine = RoutineName() ? RoutineName() : "";
    // One DLLFunction per library and routine pair, shared by every procedure object that names
    // them.
    std::unique_ptr<DLLFunction>& f = reg.functions[lib + "\n" + routine];
    if (!f) {
        f = std::make_unique<DLLFunction>();
        f->library = lib;
        f->routine = routine;
    }
    if (!f->entry) {
        f->handle = nullptr;
        auto ip = reg.inProcess.find(lib);
        if (ip != reg.inProcess.end()) {
            auto it = ip->second.routines.find(routine);
            // Routines registered in this process take precedence over library files.
            if (it != ip->second.routines.end()) f->entry = it->second;
        }
    }
    if (!f->entry) {
        LoadedLibrary& l = reg.loaded[lib];
        if (!l.handle) {
            // A library that was not found is searched for again on each call, because its entry
            // keeps a null handle.
            l.path = FindFileLocked(reg, LibraryName());
            if (!l.path.empty()) l.handle = OpenLibrary(l.path);
        }
        if (!l.handle) {
            m_lastError = std::string("routine library \"") + LibraryName() + "\" not found in " + DirectoryLocked(reg);
            return QV_PROC_NO_LIBRARY;
        }
        f->entry = LibrarySymbol(l.handle, routine.c_str());
        // The handle is kept only with a symbol that was found, and FailureTextOf asks only
        // libraries with a handle for their failure text.
        f->handle = f->entry ? l.handle : nullptr;
    }
    if (!f->entry) {
        m_lastError = "routine \"" + routine + "\" not found in library \"" + LibraryName() + "\"";
        return QV_PROC_NO_ROUTINE;
    }
    m_pRoutine = f.get();
    return 0;
}

QV_Routine14 QV_ProcedureType::GetProcedureAddress(DLLFunction* f) {
    if (!f || !f->entry) return nullptr;
    // Counts every fetch of the address, whether or not the routine is then called.
    ++m_routineCalls;
    return reinterpret_cast<QV_Routine14>(f->entry);
}

QV_Routine16 QV_ProcedureType::GetProcedure13Address(DLLFunction* f) {
    if (!f || !f->entry) return nullptr;
    ++m_routineCalls;
    return reinterpret_cast<QV_Routine16>(f->entry);
}

int QV_ProcedureType::CheckIFailAndOutputs(long long ifail, int callType, bool flag) {
    // A failed call clears m_lastCall, so LastCall is false afterwards; the error text is written
    // only when flag is set, so with flag false the previous text stays.
    auto fail = [&](int status, const std::string& why) {
        m_lastCall = QV_CALL_NONE;
        if (flag) m_lastError = std::string(RoutineName()) + ": " + why;
        return status;
    };
    if (ifail != 0) {
        // The physical reason first, where the routine gives one.
        const std::string flagged = "failure flag " + std::to_string(ifail);
        const std::string why = FailureTextOf(m_pRoutine);
        if (why.empty()) return fail(QV_PROC_ROUTINE_FAILED, flagged);
        m_lastCall = QV_CALL_NONE;
        if (flag) m_lastError = why + " (" + RoutineName() + ", " + flagged + ")";
        return QV_PROC_ROUTINE_FAILED;
    }
    if (callType == QV_CALL_VALUES || callType == QV_CALL_DERIVATIVES) {
        // A routine that leaves no failure flag but returns no number has
        // failed all the same.
        for (int w = m_nInputWords; w < m_nTotalWords; ++w) {
            double d;
            std::memcpy(&d, &m_pArgBuffer[w], sizeof d);
            if (!std::isfinite(d)) return fail(QV_PROC_BAD_OUTPUTS, "output word " + std::to_string(w) + " is not finite");
        }
        // Derivatives are checked only on a derivative call; call types other than values and
        // derivatives pass with no check.
        if (callType == QV_CALL_DERIVATIVES)
            for (long long k = 0; k < m_nDerivatives; ++k)
                if (!std::isfinite(m_pDerivBuffer[k]))
                    return fail(QV_PROC_BAD_OUTPUTS, "derivative " + std::to_string(k) + " is not finite");
    }
    m_lastCall = callType;
    m_lastError.clear();
    return QV_PROC_CALLED;
}

long long QV_ProcedureType::CursorRemaining() const {
    if (!m_ppElements || !m_ppCursor) return 0;
    // The element slots the packers have not yet consumed.
    return m_nElementCapacity - (m_ppCursor - m_ppElements);
}

QV_VarParam* QV_ProcedureType::Element(long long i) const {
    if (!m_ppElements || i < 0 || i >= m_nElementCapacity) return nullptr;
    return m_ppElements[i];
}

namespace {
// A bound element's value, where the element may be missing (0, no text).
long long IntegerOf(const QV_VarParam* e) { return e ? e->Integer() : 0; }
double RealOf(const QV_VarParam* e) { return e ? e->Real() : 0.0; }
const char* StringOf(const QV_VarParam* e) { return e ? e->String() : nullptr; }

long long Product(int rank, const long long* sizes) {
    long long n = 1;
    // Negative sizes count as 0 and rank 0 gives 1: sizes {2,3} give 6 and {2,-1} give 0.
    for (int r = 0; r < rank; ++r) n *= std::max(0LL, sizes[r]);
    return n;
}
}  // namespace

bool QV_ProcedureType::PackIntegerArray(long long* dst, int rank, const long long* sizes) {
    long long n = Product(rank, sizes);
    // When fewer elements remain than the shape needs, only the remaining ones are packed and
    // false is returned.
    const bool whole = n <= CursorRemaining();
    n = std::min(n, CursorRemaining());
    for (long long i = 0; i < n; ++i) {
        const long long v = IntegerOf(*m_ppCursor++);
        // Only a word that changes marks the call as needed, so unchanged inputs leave the flag as
        // it was.
        if (dst[i] != v) {
            dst[i] = v;
            m_bCallNeeded = true;
        }
    }
    return whole;
}

bool QV_ProcedureType::PackRealArray(double* dst, int rank, const long long* sizes) {
    long long n = Product(rank, sizes);
    const bool whole = n <= CursorRemaining();
    n = std::min(n, CursorRemaining());
    for (long long i = 0; i < n; ++i) {
        const double v = RealOf(*m_ppCursor++);
        double old;
        std::memcpy(&old, &dst[i], sizeof old);
        // A NaN on either side counts as a change, so a NaN input marks the call as needed on
        // every pack.
        if (std::isunordered(v, old) || v != old) {
            std::memcpy(&dst[i], &v, sizeof v);
            m_bCallNeeded = true;
        }
    }
    return whole;
}

// ---------------------------------------------------------------------------
QV_ProcedureType_F::QV_ProcedureType_F() = default;
QV_ProcedureType_F::~QV_ProcedureType_F() = default;

bool QV_ProcedureType_F::IsFortran() const {
    // Decided once and kept in m_language; a library not registered in this process counts as
    // Fortran, and later registrations do not change the result.
    if (m_language < 0) {
        Registry& r = Reg();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.inProcess.find(Lower(LibraryName()));
        m_language = it == r.inProcess.end() || it->second.fortran ? 1 : 0;
    }
    return m_language == 1;
}

namespace {
// One string field: Fortran blank-fills, C ends with NULs.
void MakeField(char* field, const char* text, bool fortran) {
    const int w = ConstProcValue::kStringWidth;
    std::memset(field, fortran ? ' ' : '\0', w);
    if (!text) return;
    // Fortran may fill the whole width with no terminator, while C keeps at least one NUL; longer
    // text is cut off. For example "ab" becomes "ab" followed by blanks for Fortran, or by NULs
    // for C.
    const size_t n = std::min(std::strlen(text), static_cast<size_t>(fortran ? w : w - 1));
    std::memcpy(field, text, n);
}
}  // namespace

bool QV_ProcedureType_F::PackStr(char* dst, const char* text) {
    char field[ConstProcValue::kStringWidth];
    MakeField(field, text, IsFortran());
    // The whole field is compared, so only a real change marks the call as needed; the result is
    // always true.
    if (std::memcmp(dst, field, sizeof field) != 0) {
        std::memcpy(dst, field, sizeof field);
        m_bCallNeeded = true;
    }
    return true;
}

bool QV_ProcedureType_F::PackStringArray(char* dst, int rank, const long long* sizes) {
    const long long want = Product(rank, sizes);
    const long long n = std::min(want, CursorRemaining());
    const bool fortran = IsFortran();
    for (long long i = 0; i < n; ++i) PackStr(dst + i * ConstProcValue::kStringWidth, StringOf(*m_ppCursor++));
    if (!fortran) {
        // A C routine also gets the address of each field, in the words that
        // follow the fields.
        char* words = dst + want * ConstProcValue::kStringWidth;
        for (long long i = 0; i < n; ++i) {
            char* field = dst + i * ConstProcValue::kStringWidth;
            std::memcpy(words + i * 8, &field, sizeof field);
        }
    }
    // False when the cursor ran out before the shape was filled.
    return n == want;
}

void QV_ProcedureType_F::HandleDerivatives(bool negate) {
    // Without negation this only records that the routine returned derivatives.
    if (!negate) {
        m_routineDerivatives = true;
        return;
    }
    if (!m_pDerivBuffer) return;
    // Negated copies go to a store that is allocated on first use, leaving the routine's buffer as
    // it was; if the store cannot be allocated, nothing happens.
    if (!m_pDerivStore) m_pDerivStore = AllocZeroed<double>(m_nDerivatives);
    if (!m_pDerivStore) return;
    for (long long k = 0; k < m_nDerivatives; ++k) m_pDerivStore[k] = -m_pDerivBuffer[k];
}


// ---------------------------------------------------------------------------
QV_EquationType::QV_EquationType() { AddRef(); }  // the owner's reference, handed over with the object
QV_EquationType::~QV_EquationType() = default;
const char* QV_EquationType::DisplayText() const { return ""; }
const char* QV_ProcedureEquationType::DisplayText() const { return m_name.c_str(); }

QV_ProcedureEquationType::QV_ProcedureEquationType(QV_ProcedureType* procedure, int element, int statement,
                                                   QV_Containable* owner, const char* label, int index, int flag,
                                                   const char* suffix)
    : m_proc(procedure),
      m_element(element),
      m_statement(statement),
      m_owner(owner),
      m_label(label ? label : ""),
      m_index(index),
      m_flag(flag),
      m_suffix(suffix ? suffix : ""),
      m_name(m_label + m_suffix) {
    // The equation holds its own reference to the procedure and releases it in its destructor;
    // null label and suffix count as "", and the name is the label followed by the suffix.
    if (m_proc) m_proc->AddRef();
}

QV_ProcedureEquationType::~QV_ProcedureEquationType() {
    if (m_proc) m_proc->Release();
}

// ---------------------------------------------------------------------------
namespace {
// The record that holds each registered call, by its procedure object's
// serial (the pass-through word a routine reads): a routine finds what it
// keeps for the caller's model there. An entry lives as long as the record
// holds the call. Never destroyed, so that a record that goes late in the
// process's end still finds it.
struct CallIndex {
    std::mutex mutex;
    std::unordered_map<long long, QV_ProcRecord*> records;
};
CallIndex& Index() {
    // Allocated on the heap and never freed.
    static CallIndex* index = new CallIndex;
    return *index;
}
}  // namespace

QV_CallerState* QV_CallerState::Of(long long caller) {
    QV_ProcRecord* record = nullptr;
    {
        CallIndex& index = Index();
        std::lock_guard<std::mutex> lock(index.mutex);
        auto it = index.records.find(caller);
        // Null when no record holds a call with this serial; the index lock is released before the
        // state lock is taken.
        if (it == index.records.end()) return nullptr;
        record = it->second;
    }
    QV_CallerState& state = record->CallerState();
    // What was kept before the flowsheet's last reset is gone with it.
    const std::uint64_t resets = QV_Flowsheet::Get().Resets();
    std::lock_guard<std::mutex> lock(state.m_mutex);
    // The state is checked against the flowsheet's reset count on each lookup, and entries kept
    // before the last reset are dropped.
    if (state.m_resets != resets) {
        state.m_entries.clear();
        state.m_resets = resets;
    }
    return &state;
}

long long QV_CallerState::Keep(long long caller, long long first, long long end, Object object) {
    std::lock_guard<std::mutex> lock(m_mutex);
    long long number = first;
    // A caller with an entry in [first, end) gets its object replaced under the same number.
    for (auto it = m_entries.lower_bound(first); it != m_entries.end() && it->first < end; ++it) {
        if (it->second.caller == caller) {
            it->second.object = std::move(object);
            return it->first;
        }
    }
    // The lowest number of the range that names nothing.
    for (auto it = m_entries.lower_bound(first); it != m_entries.end() && it->first == number; ++it) ++number;
    if (number >= end) return 0;
    m_entries[number] = {caller, std::move(object)};
    return number;
}

void QV_CallerState::Drop(long long caller, long long first, long long end) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Removes this caller's first entry in the range, if it has one.
    for (auto it = m_entries.lower_bound(first); it != m_entries.end() && it->first < end; ++it)
        if (it->second.caller == caller) {
            m_entries.erase(it);
            return;
        }
}

QV_CallerState::Object QV_CallerState::Find(long long number) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(number);
    // The lookup is by number alone, with no check of the caller.
    return it == m_entries.end() ? nullptr : it->second.object;
}

size_t QV_CallerState::Count() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

void QV_CallerState::Clear() {
    // Taken out first: an object's destructor is a routine library's code.
    std::map<long long, Entry> entries;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        entries.swap(m_entries);
    }
}

QV_ProcRecord::QV_ProcRecord() = default;
QV_ProcRecord::~QV_ProcRecord() { ClearPattern(); }

void QV_ProcRecord::ClearSetup() { m_counts.clear(); }
void QV_ProcRecord::AddCount(const QV_RecProcCount& c) { m_counts.push_back(c); }

void QV_ProcRecord::ClearPattern() {
    // Take everything out first: releasing a procedure runs library code.
    std::vector<QV_RecProcCall> calls;
    std::vector<QV_EquationType*> eqs;
    // Index entries are removed only where they still point to this record; a serial that another
    // record has registered since then stays.
    calls.swap(m_calls);
    eqs.swap(m_byEquation);
    m_pending.clear();
    {
        CallIndex& index = Index();
        std::lock_guard<std::mutex> lock(index.mutex);
        for (const QV_RecProcCall& c : calls) {
            if (!c.procedure) continue;
            auto it = index.records.find(c.procedure->Serial());
            if (it != index.records.end() && it->second == this) index.records.erase(it);
        }
    }
    // What the routines kept for these calls goes with them.
    m_state.Clear();
    // The order is: index entries, then kept state, then equations, then procedures.
    for (QV_EquationType* e : eqs)
        if (e) e->Release();
    for (QV_RecProcCall& c : calls)
        if (c.procedure) c.procedure->Release();
}

bool QV_ProcRecord::IsProcedureEquation(size_t pos) const { return EquationAt(pos) != nullptr; }

const QV_ProcedureEquationType* QV_ProcRecord::EquationAt(size_t pos) const {
    if (pos >= m_byEquation.size()) return nullptr;
    return dynamic_cast<const QV_ProcedureEquationType*>(m_byEquation[pos]);
}

void QV_ProcRecord::AddEquationObject(size_t pos, QV_EquationType* eq, size_t eventBefore) {
    if (m_byEquation.size() <= pos) m_byEquation.resize(pos + 1, nullptr);
    // The record takes over the caller's reference to eq without adding one, and releases any
    // equation it replaces at that position.
    if (m_byEquation[pos]) m_byEquation[pos]->Release();
    m_byEquation[pos] = eq;
    // Positions wait in m_pending for the next AddCall; the event before the first of them marks
    // where that call's events start. A position added twice is listed twice.
    if (m_pending.empty()) m_pendingFirstEvent = eventBefore;
    m_pending.push_back(static_cast<int>(pos));
}

void QV_ProcRecord::AddCall(QV_ProcedureType* p, int group, size_t eventNow) {
    QV_RecProcCall c;
    c.procedure = p;
    if (p) {
        // The record holds its own reference to p, and the index maps p's serial to the record
        // that registered it last.
        p->AddRef();
        CallIndex& index = Index();
        std::lock_guard<std::mutex> lock(index.mutex);
        index.records[p->Serial()] = this;
    }
    c.group = group;
    c.equations.swap(m_pending);
    // With no pending equations the call covers an empty event range, from eventNow to eventNow.
    c.firstEvent = c.equations.empty() ? eventNow : m_pendingFirstEvent;
    c.endEvent = eventNow;
    m_calls.push_back(std::move(c));
}
