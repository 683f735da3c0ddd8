// The procedure template: everything a procedure class does, once for all of
// them. A class supplies its numbers as template arguments, three byte
// tables (ranks, type codes and post-set flags, in argument order, inputs
// first), its routine and library names and, where it needs them, hooks that
// hide the platform's (ReturnsDerivatives, CreateDerivatives,
// NegateDerivatives, PresetOutputs, PostsetInputs). The template reaches them
// through AsClass(), without virtual calls.
//
// A model uses a procedure object in one of two ways for each call statement
// (kv::Eqs::procedure does both):
//  - set-up: an object on the stack, one registration pass (the sizing
//    pass), CountEquations, destruction;
//  - emission: an object from the allocator, two registration passes each
//    ended by EndArguments (sizing, then binding), AddEquations, Release.
// At solve time the platform calls EvaluateResiduals, EvaluateJacobian,
// Precall and Postcall; all of them reach the routine through CallRoutine,
// which calls it only when an input changed since the last call of the same
// type.
#pragma once
#include "duviza/procedure.h"
#include "runtime/alloc.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace kv::proc {

// The call types of a routine call: values, before and after a solver pass,
// a Jacobian request (never handed to a routine) and values with
// derivatives; -1 is asked of LastCall only (no successful call holds).
constexpr int kCallValues = 0;
constexpr int kCallPrecall = 1;
constexpr int kCallPostcall = 2;
constexpr int kCallJacobian = 3;
constexpr int kCallDerivatives = 4;
constexpr int kCallNone = -1;

// The template's own results below 0, beside those of the platform's
// EnsureCompatibleDLLLoaded and CheckIFailAndOutputs: an evaluation that
// the template refuses rather than read or write through a registration it
// cannot trust, or that it cannot carry out (docs/architecture.md, "The
// procedure template's own checks").
constexpr int kNotReady = -10;      // arguments not (or not consistently) registered, or no buffers
constexpr int kRegistration = -11;  // registration went beyond the class's limits
constexpr int kCallType = -12;      // a call type that is none of 0 to 4
constexpr int kPattern = -13;       // solver variables changed since the equations were registered
constexpr int kNoMemory = -14;      // a buffer of the template's own could not be allocated

// A routine's string field: 40 characters.
constexpr int kStringField = 40;

// The entry points of routines: kinds 1 and 2 take 14 arguments, kind 4 16.
using Routine14 = void (*)(double*, long long*, double*, long long*, long long*, long long*, long long*, long long*,
                           double*, long long*, double*, long long*, long long*, long long*);
using Routine16 = void (*)(long long*, double*, long long*, double*, long long*, long long*, long long*, long long*,
                           double*, long long*, long long*, long long*, long long*, long long*, double*, long long*);

// The operations of a bound element, where the element may be missing: a
// missing one reads 0 (no text) and is no solver variable.
inline double RealOf(const QV_VarParam* e) { return e ? e->Real() : 0.0; }
inline int IntegerOf(const QV_VarParam* e) { return e ? e->Integer() : 0; }
inline const char* StringOf(const QV_VarParam* e) { return e ? e->String() : nullptr; }
inline bool IsSolverVariable(const QV_VarParam* e) { return e && e->IsSolverVariable(); }
// The current bounds of a real variable, none for anything else.
inline double LowerOf(const QV_VarParam* e) {
    const auto* v = dynamic_cast<const QV_REALVARIABLE*>(e);
    return v ? v->QV_LOWERValue() : -HUGE_VAL;
}
inline double UpperOf(const QV_VarParam* e) {
    const auto* v = dynamic_cast<const QV_REALVARIABLE*>(e);
    return v ? v->QV_UPPERValue() : HUGE_VAL;
}

}  // namespace kv::proc

template <class C, int NIN, int NOUT, int NDIMS, class BASE, int KIND>
class QV_ProcedureTemplate : public BASE, public QV_DynamicProcExtensions {
    static_assert(NIN >= 0 && NOUT >= 1 && NDIMS >= 0, "a procedure has outputs");
    static_assert(KIND == 1 || KIND == 2 || KIND == 4, "kind 1, 2 or 4");

public:
    static constexpr int kIn = NIN;
    static constexpr int kOut = NOUT;
    static constexpr int kDims = NDIMS;
    static constexpr int kKind = KIND;
    // Forward-difference step factor and the clamp of a quotient that would
    // overflow (the 15-digit decimal below the largest double).
    static constexpr double kStep = 1e-6;
    static constexpr double kClamp = 1.79769313486231e308;
    // The word of the value holder of a variable the procedure writes.
    static constexpr unsigned kWriteTag = 0x3e000000u;

    QV_ProcedureTemplate() = default;
    ~QV_ProcedureTemplate() override {
        MyFree(m_pSavedOutputs);
        if (m_pRowIndex) MyFree(m_pRowIndex);
        if (m_pColIndex) MyFree(m_pColIndex);
    }

    // Per-class constants.
    static constexpr int NIn() { return NIN; }
    static constexpr int NArgs() { return NIN + NOUT; }
    static int ArgRank(int i) { return C::kRanks[static_cast<size_t>(i)]; }
    static int ArgType(int i) { return C::kTypes[static_cast<size_t>(i)]; }
    static int PostsetFlag(int i) { return C::kPostset[static_cast<size_t>(i)]; }
    bool IsVariableArg(int i) const { return m_abVariable[static_cast<size_t>(i)]; }
    int ConstInteger(int i) const { return m_aConst[static_cast<size_t>(i)].Integer(); }
    double ConstReal(int i) const { return m_aConst[static_cast<size_t>(i)].Real(); }
    const char* ConstString(int i) const { return m_aConst[static_cast<size_t>(i)].String(); }
    long long ArgWordOffset(int i) const { return m_aArgOffset[static_cast<size_t>(i)] - BaseIndex(); }
    long long* ArgOffsetEntry(int i) { return &m_aArgOffset[static_cast<size_t>(i)]; }
    void RecordArgOffset(int words) { m_aArgOffset[static_cast<size_t>(m_nArg)] = words + BaseIndex(); }
    // The base the offsets count from (the routine library's language),
    // asked of the platform once: it settles the language at the object's
    // first question, and every evaluation reads the offsets.
    int BaseIndex() const {
        if (m_nBaseIndex < 0) m_nBaseIndex = this->LanguageBaseIndex();
        return m_nBaseIndex;
    }
    C* AsClass() { return static_cast<C*>(this); }
    const C* AsClass() const { return static_cast<const C*>(this); }

    // 0 when registration completed consistently (the binding pass bound
    // what the sizing pass counted, every entry of the element table) and
    // the platform gave the call its buffers; else the negative status that
    // every evaluation returns.
    int Ready() const {
        if (m_pFault) return kv::proc::kRegistration;
        if (m_bSizing || !this->m_pArgBuffer || !this->m_ppElements) return kv::proc::kNotReady;
        if (this->m_nInputElement != m_nSizedInputElements || this->m_nInputs != m_nSizedInputs ||
            this->m_nOutputs != m_nSizedOutputs)
            return kv::proc::kNotReady;
        if (!m_bBound) {
            for (long long i = 0; i < TableSize(); ++i)
                if (!this->m_ppElements[i]) return kv::proc::kNotReady;
            m_bBound = true;
        }
        return 0;
    }
    // The first registration beyond the class's limits, or null.
    const char* RegistrationFault() const { return m_pFault; }

    // What tests read of the registration.
    int WordCount() const { return m_nWords; }
    int FirstOutputDim() const { return m_nFirstOutputDim; }
    int DimCount() const { return m_nDimCursor; }
    long long Dim(int i) const { return m_aDims[static_cast<size_t>(i)]; }
    bool Sizing() const { return m_bSizing; }
    bool Recompute() const { return m_bRecompute; }
    int ArgumentCursor() const { return m_nArg; }

    // -----------------------------------------------------------------------
    // Argument registration. Every call beyond the class's limits (one
    // argument too many, a size past the argument's rank, a constant in an
    // output place, more elements than the sizing pass counted) writes
    // nothing and leaves the object refusing every evaluation.
    void BeginArrayArgument() override { NextArgument(true); }

    void AddVariableArgument(QV_VarParam* v) override {
        if (!NextArgument(true)) return;
        AddElement(v);
    }

    void AddRealConstant(double v) override {
        if (ConstantArgument()) m_aConst[static_cast<size_t>(m_nArg)] = v;
    }
    void AddIntegerConstant(int v) override {
        if (ConstantArgument()) m_aConst[static_cast<size_t>(m_nArg)] = v;
    }
    void AddStringConstant(const char* v) override {
        if (ConstantArgument()) m_aConst[static_cast<size_t>(m_nArg)] = v;
    }
    void AddIntegerFromSet(QV_SetIter* it) override {
        if (ConstantArgument()) m_aConst[static_cast<size_t>(m_nArg)] = it ? it->Integer() : 0;
    }
    void AddStringFromSet(QV_SetIter* it) override {
        if (ConstantArgument()) m_aConst[static_cast<size_t>(m_nArg)] = it ? it->String() : "";
    }

    void AddDimension(int size) override {
        if (!m_bSizing) return;
        const size_t at = static_cast<size_t>(m_nDimCursor);
        if (NDIMS == 0 || m_nArg < 0 || m_nDimsPending <= 0 || m_nDimCursor < 0 || at >= static_cast<size_t>(NDIMS)) {
            Fault("a dimension size beyond the argument's rank");
            return;
        }
        if constexpr (NDIMS > 0) m_aDims[at] = size;
        ++m_nDimCursor;
        --m_nDimsPending;
        m_nArrayElements *= size < 0 ? 0 : size;
        if (m_nDimsPending == 0) {
            // The last size of the argument: reserve its words (counted in
            // 64 bits, so that no size can wrap around).
            const long long e = m_nArrayElements;
            const long long t = this->TypeSize(ArgType(m_nArg));
            if (!this->IsFortran() && ArgType(m_nArg) == 5) m_nWords += static_cast<std::int32_t>(e);
            m_nWords += static_cast<std::int32_t>((e * t + 7) / 8);
        }
    }

    void AddElement(QV_VarParam* e) override {
        if (m_nArg < 0 || m_nArg >= NIN + NOUT || !IsVariableArg(m_nArg)) {
            Fault("an element outside a variable-bound argument");
            return;
        }
        if (m_nArg < NIN) {
            if (m_bSizing) {
                if (kv::proc::IsSolverVariable(e)) ++this->m_nSolverInputs;
            } else if (!Store(this->m_nInputElement, e)) {
                return;
            }
            ++this->m_nInputElement;
            ++this->m_nInputs;
        } else {
            if (!m_bSizing && !Store(this->m_nInputElement + this->m_nOutputs, e)) return;
            ++this->m_nOutputs;
        }
    }

    void EndArguments() override {
        if (!m_bSizing) return;
        if (m_nArg != NIN + NOUT - 1 || m_nDimsPending > 0) Fault("fewer arguments than the class has");
        AsClass()->CreateDerivatives();
        const int inputWords = static_cast<int>(m_nArg >= NIN ? ArgWordOffset(NIN) : m_nWords);
        // The counts the binding pass must end with; the element table holds
        // the input elements and then the outputs.
        m_nSizedInputElements = this->m_nInputElement;
        m_nSizedInputs = this->m_nInputs;
        m_nSizedOutputs = this->m_nOutputs;
        this->FinalizeConstruction(inputWords, m_nWords);
        this->m_nInputs = 0;
        this->m_nOutputs = 0;
        this->m_nInputElement = 0;
        m_nArg = -1;
        m_bSizing = false;
    }

    // -----------------------------------------------------------------------
    // Procedure equations.
    long long CountEquations(QV_StructureTypeEx* owner, int group, int* n) override {
        return Count(owner, group, n);
    }
    long long CountEquations(QV_ModelTypeEx* owner, int group, int* n) override { return Count(owner, group, n); }

    void AddEquations(int group, int statement, long long*& rows, long long*& cols, int& n, QV_StructureTypeEx* owner,
                      const char* label, int flag) override {
        if (owner) Emit(*owner, group, statement, rows, cols, n, label, flag);
    }
    void AddEquations(int group, int statement, long long*& rows, long long*& cols, int& n, QV_ModelTypeEx* owner,
                      const char* label, int flag) override {
        if (owner) Emit(*owner, group, statement, rows, cols, n, label, flag);
    }

    // -----------------------------------------------------------------------
    // Residuals: output value minus the routine's value, one per output
    // element. On failure the slots are skipped.
    int EvaluateResiduals(double* values, int* count) override {
        const int r = CallRoutine(kv::proc::kCallValues, true);
        if (r < 0) {
            *count += static_cast<int>(this->m_nOutputs);
            return r;
        }
        const long long first = ArgWordOffset(NIN);
        for (long long i = 0; i < this->m_nOutputs; ++i)
            values[(*count)++] = kv::proc::RealOf(this->m_ppElements[this->m_nInputElement + i]) -
                                 WordReal(first + i);
        return r;
    }

    // Jacobian rows: per output element 1, then -df/dx for each input
    // element that is a solver variable, in argument and element order; from
    // the routine's derivatives or by forward differences, which are taken at
    // most once per input point.
    int EvaluateJacobian(double* values, int* count) override {
        const long long stride = this->m_nSolverInputs + 1;
        if (this->Ready() == 0 && !this->m_pDerivStore)
            this->m_pDerivStore = Allocate<double>(this->m_nInputs * this->m_nOutputs, true);
        // The rows must keep the shape the equations registered: a variable
        // that became fixed or free since then would move every entry.
        if (this->Ready() == 0 && CurrentSolverInputs() != this->m_nSolverInputs) {
            for (long long i = 0; i < this->m_nOutputs; ++i)
                for (long long c = 0; c < stride; ++c) values[*count + i * stride + c] = c == 0 ? 1.0 : 0.0;
            *count += static_cast<int>(this->m_nOutputs * stride);
            return kv::proc::kPattern;
        }
        int r = CallRoutine(kv::proc::kCallJacobian, true);
        if (r < 0 || AsClass()->ReturnsDerivatives() || !m_bRecompute) {
            StoredRows(values, count);
            return r;
        }
        return ForwardDifferences(values, count, r);
    }

    // -----------------------------------------------------------------------
    // The routine call. Result: 0 when no call was needed, 1 after a
    // successful call, a negative status on failure.
    int CallRoutine(int callType, bool flag) {
        if (int ready = this->Ready(); ready < 0) return ready;
        int t = callType;
        switch (callType) {
            case kv::proc::kCallValues:
            case kv::proc::kCallJacobian:
            case kv::proc::kCallDerivatives:
                if (callType != kv::proc::kCallDerivatives)
                    t = AsClass()->ReturnsDerivatives() ? kv::proc::kCallDerivatives : kv::proc::kCallValues;
                this->m_bCallNeeded = !(this->LastCall(t) && !QV_ProcedureType::AlwaysCall() && NIN != 0);
                break;
            case kv::proc::kCallPrecall:
                if (this->LastCall(kv::proc::kCallPrecall)) return 0;
                for (long long k = 0; k < this->m_nDerivatives; ++k) this->m_pDerivBuffer[k] = 0.0;
                this->m_bCallNeeded = true;
                break;
            case kv::proc::kCallPostcall:
                if (this->LastCall(kv::proc::kCallPostcall) || this->LastCall(kv::proc::kCallNone)) return 0;
                this->m_bCallNeeded = true;
                break;
            default:
                // No routine knows what to do with it, and the call-needed
                // flag would be a stale one.
                return kv::proc::kCallType;
        }
        PackInputs();
        if (!this->m_bCallNeeded) return 0;
        m_bRecompute = true;
        if (AsClass()->PresetOutputs()) PackOutputs();

        long long ifail = 1;
        long long typeWord = t;
        long long passInt = this->m_nPassInt;
        int r = this->EnsureCompatibleDLLLoaded(KIND);
        if (r < 0) return r;
        if constexpr (KIND == 4) {
            if (!m_pRowIndex && this->m_nDerivatives != 0) BuildIndexArrays();
            if (this->m_nDerivatives != 0 && (!m_pRowIndex || !m_pColIndex)) return kv::proc::kNoMemory;
        }
        QV_COMPONENTLISTNAME* list = this->ComponentListName();
        if (list) list->BeginPropertiesCall();
        double* words = reinterpret_cast<double*>(this->m_pArgBuffer);
        if constexpr (KIND == 4) {
            long long work = 0;
            if (kv::proc::Routine16 f = this->GetProcedure13Address(this->m_pRoutine))
                f(&typeWord, words, m_aDims.data(), words, m_aDims.data() + m_nFirstOutputDim, ArgOffsetEntry(0),
                  ArgOffsetEntry(NIN), &this->m_nPassLong, this->m_pPassReal, &passInt, &this->m_nDerivatives,
                  m_pRowIndex, m_pColIndex, &work, this->m_pDerivBuffer, &ifail);
        } else {
            long long outputs = this->m_nOutputs;
            long long inputs = this->m_nInputs;
            if (kv::proc::Routine14 f = this->GetProcedureAddress(this->m_pRoutine))
                f(words, m_aDims.data(), words, m_aDims.data() + m_nFirstOutputDim, ArgOffsetEntry(0),
                  ArgOffsetEntry(NIN), &ifail, &this->m_nPassLong, this->m_pPassReal, &passInt, this->m_pDerivBuffer,
                  &outputs, &inputs, &typeWord);
        }
        if (list) list->EndPropertiesCall();
        r = this->CheckIFailAndOutputs(ifail, t, flag);
        if (r < 0) return r;
        if (!this->LastCall(kv::proc::kCallValues) && !this->LastCall(kv::proc::kCallDerivatives)) return r;
        // A perturbed point is not a state of the model: what the routine
        // hands back there would change other inputs behind the solver's
        // back and leave the restored output stale.
        if (AsClass()->PostsetInputs() && !m_bPerturbing) UnpackInputs();
        if (this->LastCall(kv::proc::kCallDerivatives)) AsClass()->NegateDerivatives();
        return r;
    }

    // Packs every input into the argument buffer; a value that differs from
    // the word there (a real that is not a number always does) makes the
    // call needed. The type and rank of each argument are the class's,
    // known when it is compiled, so each argument gets a packer of its own:
    // a residual whose inputs have not changed costs little more than
    // comparing them.
    void PackInputs() {
        m_nDimCursor = 0;
        this->m_ppCursor = this->m_ppElements;
        PackArguments(std::make_index_sequence<static_cast<size_t>(NIN)>{});
        m_nArg = NIN;
    }

    // Writes the current value of each output element into the output words.
    void PackOutputs() {
        const long long first = ArgWordOffset(NIN);
        for (long long i = 0; i < this->m_nOutputs && CursorLeft() > 0; ++i)
            PutWordReal(first + i, kv::proc::RealOf(*this->m_ppCursor++));
    }

    // The post-set step: inputs whose flag is set take back the values the
    // routine left in their words, where they are solver variables.
    void UnpackInputs() {
        m_nDimCursor = 0;
        this->m_ppCursor = this->m_ppElements;
        QV_IncrementalUpdate* controller = this->UpdateController();
        QV_Value holder(0.0, kWriteTag);
        for (m_nArg = 0; m_nArg < NIN; ++m_nArg) {
            long long n = 1;
            for (int r = 0; r < ArgRank(m_nArg); ++r) n *= m_aDims[static_cast<size_t>(m_nDimCursor++)];
            if (!IsVariableArg(m_nArg)) continue;
            if (PostsetFlag(m_nArg) == 0 || CursorLeft() < n) {
                this->m_ppCursor += n < CursorLeft() ? n : CursorLeft();
                continue;
            }
            const long long word = ArgWordOffset(m_nArg);
            for (long long j = 0; j < n; ++j) {
                QV_VarParam* e = *this->m_ppCursor++;
                bool written = false;
                switch (ArgType(m_nArg)) {
                    case 2:
                    case 3: {
                        const long long w = this->m_pArgBuffer[word + j];
                        if (kv::proc::IsSolverVariable(e) && kv::proc::IntegerOf(e) != w)
                            written = WriteBack(e, static_cast<double>(w), holder);
                        break;
                    }
                    case 4: {
                        const double w = WordReal(word + j);
                        const double x = kv::proc::RealOf(e);
                        // A value that is not a number is never written
                        // into a model variable.
                        if (kv::proc::IsSolverVariable(e) && std::isfinite(w) && (std::isunordered(x, w) || x != w))
                            written = WriteBack(e, w, holder);
                        break;
                    }
                    case 5: {
                        char text[kv::proc::kStringField + 1];
                        std::memcpy(text, reinterpret_cast<const char*>(this->m_pArgBuffer + word) +
                                              j * kv::proc::kStringField,
                                    kv::proc::kStringField);
                        text[kv::proc::kStringField] = '\0';
                        // An all-blank field is empty: nothing to write.
                        int len = kv::proc::kStringField;
                        while (len > 0 && (text[len - 1] == ' ' || text[len - 1] == '\0')) text[--len] = '\0';
                        if (len == 0 || !kv::proc::IsSolverVariable(e)) break;
                        const char* cur = kv::proc::StringOf(e);
                        if (!cur || std::strcmp(cur, text) != 0) {
                            e->SetCurrentValue(text);
                            written = true;
                        }
                        break;
                    }
                    default: break;
                }
                if (written && controller) controller->VariableChanged(e, false);
            }
        }
        m_nDimCursor = 0;
        m_nArg = 0;
    }

    // The scalar packers: a value into its word; a value that differs from
    // the word makes the call needed.
    void PackInteger(long long* word, int v) {
        if (*word != v) {
            *word = v;
            this->m_bCallNeeded = true;
        }
    }
    void PackReal(long long* word, double x) {
        double w;
        std::memcpy(&w, word, sizeof w);
        if (std::isunordered(x, w) || x != w) {
            std::memcpy(word, &x, sizeof x);
            this->m_bCallNeeded = true;
        }
    }
    void PackString(long long* word, const char* s) { this->PackStr(reinterpret_cast<char*>(word), s ? s : ""); }

    // Input argument A: a constant, a scalar from the next element, or an
    // array through the platform's packer of its type.
    template <int A>
    void PackArgument() {
        constexpr int type = C::kTypes[static_cast<size_t>(A)];
        constexpr int rank = C::kRanks[static_cast<size_t>(A)];
        long long* word = this->m_pArgBuffer + ArgWordOffset(A);
        if (!IsVariableArg(A)) {
            if constexpr (type == 4) PackReal(word, ConstReal(A));
            else if constexpr (type == 5) PackString(word, ConstString(A));
            else PackInteger(word, ConstInteger(A));
        } else if constexpr (rank == 0) {
            if constexpr (type == 4) PackReal(word, kv::proc::RealOf(NextElement()));
            else if constexpr (type == 5) PackString(word, kv::proc::StringOf(NextElement()));
            else PackInteger(word, kv::proc::IntegerOf(NextElement()));
        } else {
            const long long* dims = m_aDims.data() + m_nDimCursor;
            if constexpr (type == 4) this->PackRealArray(reinterpret_cast<double*>(word), rank, dims);
            else if constexpr (type == 5) this->PackStringArray(reinterpret_cast<char*>(word), rank, dims);
            else this->PackIntegerArray(word, rank, dims);
            m_nDimCursor += rank;
        }
    }
    template <size_t... A>
    void PackArguments(std::index_sequence<A...>) {
        (PackArgument<static_cast<int>(A)>(), ...);
    }

private:
    // Advances the argument cursor; false (and a fault) past the last
    // argument. In the sizing pass it lays out the argument's words.
    bool NextArgument(bool variable) {
        if (m_nArg + 1 >= NIN + NOUT) {
            Fault("more arguments than the class has");
            return false;
        }
        if (m_bSizing && m_nArg >= 0 && m_nDimsPending > 0) Fault("an array argument without all its sizes");
        ++m_nArg;
        m_abVariable[static_cast<size_t>(m_nArg)] = variable;
        if (!m_bSizing) return true;
        RecordArgOffset(m_nWords);
        m_nDimsPending = ArgRank(m_nArg);
        if (m_nDimsPending == 0)
            m_nWords += static_cast<std::int32_t>((this->TypeSize(ArgType(m_nArg)) + 7) / 8);
        else
            m_nArrayElements = 1;
        if (m_nArg == NIN) m_nFirstOutputDim = m_nDimCursor;
        return true;
    }

    bool ConstantArgument() {
        if (!NextArgument(false)) return false;
        if (m_nArg >= NIN || ArgRank(m_nArg) != 0) {
            Fault("a constant in an output or array place");
            return false;
        }
        ++this->m_nInputs;
        return true;
    }

    bool Store(long long index, QV_VarParam* e) {
        if (!e || index >= TableSize()) {
            Fault(e ? "more elements than the sizing pass counted" : "a null element");
            return false;
        }
        this->m_ppElements[index] = e;
        return true;
    }

    // A registration beyond the class's limits: the object keeps the first
    // such fault and refuses every evaluation from then on.
    void Fault(const char* what) {
        if (!m_pFault) m_pFault = what;
    }

    // The element table the platform made at FinalizeConstruction: its
    // size (the input elements and outputs the sizing pass counted; none
    // without a table), the entries left from the cursor, and entry i.
    long long TableSize() const {
        return this->m_ppElements ? static_cast<long long>(m_nSizedInputElements) + m_nSizedOutputs : 0;
    }
    long long CursorLeft() const {
        if (!this->m_ppElements || !this->m_ppCursor) return 0;
        return TableSize() - (this->m_ppCursor - this->m_ppElements);
    }
    QV_VarParam* TableEntry(long long i) const {
        return i >= 0 && i < TableSize() ? this->m_ppElements[i] : nullptr;
    }

    QV_VarParam* NextElement() { return CursorLeft() > 0 ? *this->m_ppCursor++ : nullptr; }

    double WordReal(long long at) const {
        double d;
        std::memcpy(&d, this->m_pArgBuffer + at, sizeof d);
        return d;
    }
    void PutWordReal(long long at, double d) { std::memcpy(this->m_pArgBuffer + at, &d, sizeof d); }

    template <class T>
    static T* Allocate(long long n, bool zero) {
        if (n < 1) n = 1;
        void* p = MyAllocate(static_cast<std::uint64_t>(n) * sizeof(T));
        if (p && zero) std::memset(p, 0, static_cast<size_t>(n) * sizeof(T));
        return static_cast<T*>(p);
    }

    long long Count(QV_ModelTypeEx* owner, int group, int* n) {
        if (owner) owner->SetGroupLimits(group);
        if (n) *n += static_cast<int>(this->m_nOutputs);
        return this->m_nOutputs * (this->m_nSolverInputs + 1);
    }

    // One equation object per output element, named by the label and [k] or
    // [k_l]; its pattern is the output element and the solver-variable
    // inputs; then the call itself.
    void Emit(QV_ModelTypeEx& owner, int group, int statement, long long*& rows, long long*& cols, int& n,
              const char* label, int flag) {
        char name[1024] = {};
        name[0] = '[';
        long long d = m_nFirstOutputDim;
        const long long firstOutput = this->m_nInputElement;
        const long long elements = firstOutput + this->m_nOutputs;
        long long out = firstOutput;
        int element = 1;
        // Every output equation takes a term of each input element that is a
        // solver variable: found once, not once per output element.
        std::vector<QV_VarParam*> terms;
        for (long long j = 0; j < firstOutput; ++j) {
            QV_VarParam* x = TableEntry(j);
            if (kv::proc::IsSolverVariable(x)) terms.push_back(x);
        }
        for (int i = NIN; i < NIN + NOUT; ++i) {
            const int len = 1 + std::snprintf(name + 1, sizeof name - 1, "%d", i - NIN + 1);
            long long count = 1;
            for (int r = 0; r < ArgRank(i) && d < NDIMS; ++r) count *= m_aDims[static_cast<size_t>(d++)];
            for (long long l = 1; l <= count; ++l) {
                if (ArgRank(i) != 0)
                    std::snprintf(name + len, sizeof name - static_cast<size_t>(len), "_%lld]", l);
                else
                    std::snprintf(name + len, sizeof name - static_cast<size_t>(len), "]");
                const int number = element++;
                QV_VarParam* o = out < elements ? TableEntry(out) : nullptr;
                ++out;
                auto* eq = kv::allocate<QV_ProcedureEquationType>(this, number, statement, &owner, label, n, flag, name);
                if (!eq) continue;  // the mirror check reports the missing equation
                owner.AddEquation(eq, n, group);
                const int e = n - 1;
                owner.AddProcExpression(this, number, e, label);
                if (o) owner.AddTerm(*o, rows, cols, e);
                for (QV_VarParam* x : terms) owner.AddTerm(*x, rows, cols, e);
            }
        }
        owner.AddProcCall(this->m_nOutputs != 0 ? this : nullptr, group);
    }

    // Calls f(element) for each input value: null for a constant argument.
    template <class F>
    void ForEachInput(F f) const {
        long long d = 0, el = 0;
        for (int a = 0; a < NIN; ++a) {
            long long n = 1;
            for (int r = 0; r < ArgRank(a); ++r) n *= m_aDims[static_cast<size_t>(d++)];
            if (!IsVariableArg(a)) {
                f(static_cast<QV_VarParam*>(nullptr));
                continue;
            }
            for (long long j = 0; j < n; ++j, ++el) f(el < this->m_nInputElement ? TableEntry(el) : nullptr);
        }
    }

    long long CurrentSolverInputs() const {
        long long s = 0;
        ForEachInput([&](QV_VarParam* e) { s += kv::proc::IsSolverVariable(e) ? 1 : 0; });
        return s;
    }

    void StoredRows(double* values, int* count) {
        const double* store = this->m_pDerivStore;
        const long long size = this->m_nInputs * this->m_nOutputs;
        long long k = 0;
        for (long long i = 0; i < this->m_nOutputs; ++i) {
            values[(*count)++] = 1.0;
            ForEachInput([&](QV_VarParam* e) {
                if (kv::proc::IsSolverVariable(e)) values[(*count)++] = store && k < size ? store[k] : 0.0;
                ++k;
            });
        }
    }

    int ForwardDifferences(double* values, int* count, int r) {
        const long long outputs = this->m_nOutputs;
        const long long stride = this->m_nSolverInputs + 1;
        const long long first = ArgWordOffset(NIN);
        if (!m_pSavedOutputs) m_pSavedOutputs = Allocate<double>(outputs, false);
        if (!m_pSavedOutputs) {
            StoredRows(values, count);
            return kv::proc::kNoMemory;
        }
        for (long long i = 0; i < outputs; ++i) m_pSavedOutputs[i] = WordReal(first + i);
        QV_IncrementalUpdate* controller = this->UpdateController();
        QV_Value holder(0.0, kWriteTag);
        bool columnFailed = false;
        long long c = 0;
        ForEachInput([&](QV_VarParam* e) {
            if (!kv::proc::IsSolverVariable(e)) return;
            double* column = values + *count + c + 1;
            ++c;
            if (controller && !controller->IncludesVariable(e)) {
                for (long long i = 0; i < outputs; ++i) column[i * stride] = 0.0;
                return;
            }
            const double x = e->Real();
            double h = std::fabs(x) > 1.0 ? kStep * std::fabs(x) : kStep;
            const double lo = kv::proc::LowerOf(e), hi = kv::proc::UpperOf(e);
            double xp = x + h;
            if (xp < lo || xp > hi) {
                h = -h;
                xp = x + h;
                if (xp < lo || xp > hi) {
                    xp = hi - x >= x - lo ? hi : lo;
                    h = xp - x;
                }
            }
            // A variable that holds its type's default takes the perturbed
            // value as an assignment; it keeps that assignment, of its own
            // value again, when the perturbation is undone.
            if (e->IsDefaultAssignment()) {
                holder.ResetValue(xp);
                e->Assign(&holder);
            } else {
                e->SetCurrentValue(xp);
            }
            m_bPerturbing = true;
            const int rp = CallRoutine(kv::proc::kCallValues, true);
            m_bPerturbing = false;
            e->SetCurrentValue(x);
            if (rp < 0 || h == 0.0) {
                // No difference can be formed: the column is 0 and, after a
                // failed call, the result says so and the next Jacobian
                // request tries again.
                for (long long i = 0; i < outputs; ++i) column[i * stride] = 0.0;
                if (rp < 0) {
                    if (r >= 0) r = rp;
                    columnFailed = true;
                }
                return;
            }
            for (long long i = 0; i < outputs; ++i) {
                const double diff = WordReal(first + i) - m_pSavedOutputs[i];
                double v;
                if (std::fabs(h) > 1.0 || std::fabs(diff) <= std::fabs(h) * kClamp)
                    v = -diff / h;
                else
                    v = ((h < 0) == (diff < 0)) ? -kClamp : kClamp;
                column[i * stride] = v;
            }
        });
        for (long long i = 0; i < outputs; ++i) {
            values[*count] = 1.0;
            *count += static_cast<int>(stride);
        }
        // Keep the rows for requests at the same point.
        double* store = this->m_pDerivStore;
        const long long size = this->m_nInputs * outputs;
        const double* rows = values + *count - outputs * stride;
        long long k = 0;
        for (long long i = 0; i < outputs; ++i) {
            long long col = 0;
            ForEachInput([&](QV_VarParam* e) {
                if (kv::proc::IsSolverVariable(e)) {
                    if (store && k < size) store[k] = rows[i * stride + 1 + col];
                    ++col;
                }
                ++k;
            });
        }
        PackInputs();
        for (long long i = 0; i < outputs; ++i) PutWordReal(first + i, m_pSavedOutputs[i]);
        m_bRecompute = columnFailed;
        return r;
    }

    void BuildIndexArrays() {
        m_pRowIndex = Allocate<long long>(this->m_nDerivatives, false);
        m_pColIndex = Allocate<long long>(this->m_nDerivatives, false);
        if (!m_pRowIndex || !m_pColIndex) {
            MyFree(m_pRowIndex);
            MyFree(m_pColIndex);
            m_pRowIndex = m_pColIndex = nullptr;
            return;
        }
        long long k = 0;
        for (long long i = 0; i < this->m_nOutputs; ++i)
            for (long long j = 0; j < this->m_nInputs && k < this->m_nDerivatives; ++j, ++k) {
                m_pRowIndex[k] = i + 1;
                m_pColIndex[k] = j + 1;
            }
    }

    // Writes w into e: an assignment over a default, else a new current
    // value. `holder` carries the assignment.
    static bool WriteBack(QV_VarParam* e, double w, QV_Value& holder) {
        if (e->IsDefaultAssignment()) {
            holder.ResetValue(w);
            e->Assign(&holder);
        } else {
            e->SetCurrentValue(w);
        }
        return true;
    }

protected:
    std::int32_t m_nArrayElements = 0;
    std::int32_t m_nDimsPending = 0;
    std::int32_t m_nDimCursor = 0;
    std::int32_t m_nFirstOutputDim = 0;
    std::array<long long, NDIMS + 1> m_aDims{};
    std::int32_t m_nArg = -1;
    std::int32_t m_nWords = 0;
    std::array<long long, NIN + NOUT> m_aArgOffset{};
    double* m_pSavedOutputs = nullptr;
    bool m_bSizing = true;
    std::array<bool, NIN + NOUT> m_abVariable{};
    std::array<ConstProcValue, NIN + 1> m_aConst{};
    long long* m_pRowIndex = nullptr;
    long long* m_pColIndex = nullptr;
    bool m_bRecompute = true;
    bool m_bPerturbing = false;  // a forward-difference call is running
    // The counts of the sizing pass, and whether every entry of the element
    // table was found bound.
    std::int32_t m_nSizedInputElements = 0;
    long long m_nSizedInputs = 0;
    long long m_nSizedOutputs = 0;
    mutable bool m_bBound = false;
    const char* m_pFault = nullptr;
    mutable std::int32_t m_nBaseIndex = -1;  // -1 until asked
};
