// The declaration of a procedure class from one row of a class table.
//
// A row gives, in this order: the name behind QVProc_, nIn, nOut, NDims,
// Kind, LIST or NOLIST (whether the constructor takes the component list),
// the mode every call site passes, the flag of its equations, the ranks, type
// codes and post-set flags in parentheses (argument order, inputs first; the
// post-set flags of the inputs only), the hooks, the routine name and the
// library name. Hooks are any of KV_PROC_DERIVATIVES (the routine returns
// derivatives), KV_PROC_PRESET (outputs are preset before each call),
// KV_PROC_PREPOST (own Precall and Postcall), KV_PROC_POSTSET (flagged inputs
// take back what the routine wrote), side by side, or KV_PROC_NO_HOOKS.
#pragma once
#include "procedures/template.h"

#include <array>

namespace kv::proc {

template <class... T>
constexpr int count(T...) {
    return static_cast<int>(sizeof...(T));
}

template <size_t N>
constexpr int sum(const std::array<unsigned char, N>& a) {
    int s = 0;
    for (unsigned char c : a) s += c;
    return s;
}

template <size_t N>
constexpr bool all(const std::array<unsigned char, N>& a, bool (*ok)(unsigned char)) {
    for (unsigned char c : a)
        if (!ok(c)) return false;
    return true;
}

constexpr bool rankOk(unsigned char r) { return r <= 2; }
constexpr bool typeOk(unsigned char t) { return t >= 2 && t <= 5; }
constexpr bool flagOk(unsigned char f) { return f <= 1; }

}  // namespace kv::proc

#define KV_PROC_ARGS(...) __VA_ARGS__

#define KV_PROC_NO_HOOKS
#define KV_PROC_DERIVATIVES                                     \
    static bool ReturnsDerivatives() { return true; }           \
    void CreateDerivatives() { this->HandleDerivatives(false); } \
    void NegateDerivatives() { this->HandleDerivatives(true); }
#define KV_PROC_PRESET \
    bool PresetOutputs() const { return true; }
#define KV_PROC_PREPOST                                                              \
    int Precall(bool flag) override { return this->CallRoutine(::kv::proc::kCallPrecall, flag); } \
    int Postcall(bool flag) override { return this->CallRoutine(::kv::proc::kCallPostcall, flag); }
#define KV_PROC_POSTSET \
    static bool PostsetInputs() { return true; }

#define KV_PROC_CTOR_LIST(CLS)                                                                      \
    static constexpr bool kHasList = true;                                                          \
    CLS(bool setUp, int mode, QV_COMPONENTLISTNAME* list) : m_pComponentList(list) { this->SetMode(setUp, mode); } \
    QV_COMPONENTLISTNAME* ComponentListName() const override { return m_pComponentList; }           \
    QV_COMPONENTLISTNAME* m_pComponentList;

#define KV_PROC_CTOR_NOLIST(CLS)                \
    static constexpr bool kHasList = false;     \
    CLS(bool setUp, int mode) { this->SetMode(setUp, mode); }

#define KV_PROCEDURE_CLASS(NAME, NIN, NOUT, NDIMS, KIND, LIST, MODE, FLAG, RANKS, TYPES, POSTSET, HOOKS, ROUTINE,  \
                           LIBRARY)                                                                                 \
    class QVProc_##NAME                                                                                             \
        : public QV_ProcedureTemplate<QVProc_##NAME, NIN, NOUT, NDIMS, QV_ProcedureType_F, KIND> {                  \
    public:                                                                                                         \
        static constexpr std::array<unsigned char, NIN + NOUT> kRanks{KV_PROC_ARGS RANKS};                          \
        static constexpr std::array<unsigned char, NIN + NOUT> kTypes{KV_PROC_ARGS TYPES};                          \
        static constexpr std::array<unsigned char, NIN> kPostset{KV_PROC_ARGS POSTSET};                             \
        static_assert(::kv::proc::count(KV_PROC_ARGS RANKS) == NIN + NOUT, #NAME ": one rank per argument");        \
        static_assert(::kv::proc::count(KV_PROC_ARGS TYPES) == NIN + NOUT, #NAME ": one type code per argument");   \
        static_assert(::kv::proc::count(KV_PROC_ARGS POSTSET) == NIN, #NAME ": one post-set flag per input");       \
        static_assert(::kv::proc::sum(kRanks) == NDIMS, #NAME ": NDims is the sum of the ranks");                   \
        static_assert(::kv::proc::all(kRanks, ::kv::proc::rankOk) && ::kv::proc::all(kTypes, ::kv::proc::typeOk) && \
                          ::kv::proc::all(kPostset, ::kv::proc::flagOk),                                            \
                      #NAME ": ranks 0 to 2, type codes 2 to 5, flags 0 or 1");                                     \
        static constexpr const char* kName = "QVProc_" #NAME;                                                       \
        static constexpr const char* kRoutine = ROUTINE;                                                            \
        static constexpr const char* kLibrary = LIBRARY;                                                            \
        static constexpr int kMode = MODE;                                                                          \
        static constexpr int kEquationFlag = FLAG;                                                                  \
        KV_PROC_CTOR_##LIST(QVProc_##NAME)                                                                          \
        const char* RoutineName() const override { return kRoutine; }                                               \
        const char* LibraryName() const override { return kLibrary; }                                               \
        QV_PtrVectorObject* DestroyAndFree(unsigned flags) override {                                               \
            this->~QVProc_##NAME();                                                                                 \
            if (flags & 1u) MyFree(static_cast<void*>(this));                                                       \
            return this;                                                                                            \
        }                                                                                                           \
        HOOKS                                                                                                       \
    };
