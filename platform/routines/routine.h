// What a stand-in property routine sees of a call: the 14 arguments of a
// kind-1 or kind-2 routine, read through word offsets, and the failure flag.
//
// Offsets arrive counted from the language's base index. The first argument
// always starts at word 0, so the base is the first offset itself; routines
// read their words the same way whatever the base.
#pragma once
#include "databank.h"
#include "duviza/standin/procedure.h"

#include <cmath>
#include <exception>
#include <string>
#include <vector>

#if defined(_WIN32)
#define QV_ROUTINE_EXPORT extern "C" __declspec(dllexport)
#else
#define QV_ROUTINE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace qvr {

// Why the last routine called on this thread failed, in the terms of its
// physics ("no vapour exists at 20 C and 50 bar: ..."); "" where it gave
// none. Each routine library keeps its own (failure.cpp).
const char* FailureText();
void SetFailureText(const std::string& why);
// Sets the reason and returns false, for a routine's `return Fail(...)`.
inline bool Fail(const std::string& why) {
    SetFailureText(why);
    return false;
}
// A number as the reasons print it.
std::string Number(double v);

class Call {
public:
    Call(double* in, long long* inDims, double* out, long long* outDims, long long* inOff, long long* outOff,
         long long* ifail, long long* passLong, double* deriv, long long* nOut, long long* nIn, long long* type,
         int inputs)
        : m_in(in),
          m_inDims(inDims),
          m_out(out),
          m_outDims(outDims),
          m_inOff(inOff),
          m_outOff(outOff),
          m_ifail(ifail),
          m_passLong(passLong),
          m_deriv(deriv),
          m_nOut(nOut),
          m_nIn(nIn),
          m_type(type),
          m_base(inputs > 0 ? inOff[0] : outOff[0]) {}

    long long Type() const { return *m_type; }
    bool WantsDerivatives() const { return *m_type == QV_CALL_DERIVATIVES; }
    long long Caller() const { return m_passLong ? *m_passLong : 0; }
    // Input argument a, element i (a real word).
    double In(int a, long long i = 0) const { return m_in[m_inOff[a] - m_base + i]; }
    // An integer input word.
    long long InInteger(int a, long long i = 0) const {
        return reinterpret_cast<const long long*>(m_in)[m_inOff[a] - m_base + i];
    }
    // The 40-character field of element i of a string input.
    const char* InText(int a, long long i = 0) const {
        return reinterpret_cast<const char*>(m_in + (m_inOff[a] - m_base)) + i * ConstProcValue::kStringWidth;
    }
    // Writes an input word (what a routine may do to flagged inputs).
    void SetIn(int a, double v, long long i = 0) { m_in[m_inOff[a] - m_base + i] = v; }
    // The k-th dimension size among the inputs, among the outputs.
    long long InDim(int k) const { return m_inDims[k]; }
    long long OutDim(int k) const { return m_outDims[k]; }
    double Out(int a, long long i = 0) const { return m_out[m_outOff[a] - m_base + i]; }
    void SetOut(int a, double v, long long i = 0) { m_out[m_outOff[a] - m_base + i] = v; }
    // Derivative of output element o by input value j (row by row over the
    // output elements, input values in argument and element order).
    void SetDerivative(long long o, long long j, double v) {
        if (o < *m_nOut && j < *m_nIn) m_deriv[o * *m_nIn + j] = v;
    }
    long long InputValues() const { return *m_nIn; }
    long long OutputElements() const { return *m_nOut; }
    void Succeed() { *m_ifail = 0; }

private:
    double* m_in;
    long long* m_inDims;
    double* m_out;
    long long* m_outDims;
    long long* m_inOff;
    long long* m_outOff;
    long long* m_ifail;
    long long* m_passLong;
    double* m_deriv;
    long long* m_nOut;
    long long* m_nIn;
    long long* m_type;
    long long m_base;
};

// A routine's body returns true when it computed its outputs; false (or an
// exception) leaves the failure flag set, with the reason Fail gave (the
// platform reads it through QV_RoutineFailureText, failure.cpp).
using Body = bool (*)(Call&);

inline void Run(Body body, Call& c) {
    SetFailureText("");
    try {
        if (body(c)) c.Succeed();
    } catch (const std::exception& e) {
        // No exception leaves a routine: the failure flag stays set.
        if (!*FailureText()) SetFailureText(e.what());
    } catch (...) {
    }
}

inline bool Finite(double x) { return std::isfinite(x); }

// A physical state: a finite temperature above absolute zero (T in C) and a
// finite, positive pressure; else false, saying which is not.
inline bool ValidState(double t, double p) {
    if (!Finite(t)) return Fail("the temperature is not a number (" + Number(t) + ")");
    if (!Finite(p)) return Fail("the pressure is not a number (" + Number(p) + ")");
    if (t + kT0 <= 0) return Fail("the temperature " + Number(t) + " C is at or below absolute zero");
    if (p <= 0) return Fail("the pressure " + Number(p) + " bar is not positive");
    return true;
}

// A vapour whose second virial coefficient is b (m3/kmol) at T (C) and P
// (bar) has a volume where RT + BP > 0; else false, saying why no vapour
// exists there and below what pressure one does at that temperature.
inline bool VapourExists(double t, double p, double b) {
    const double rt = kR * (t + kT0), bp = b * p * kPa;
    if (rt + bp > 0) return true;
    return Fail("no vapour exists at " + Number(t) + " C and " + Number(p) +
                " bar: the vapour's compressibility factor 1 + BP/RT is " + Number(1 + bp / rt) +
                " there, not positive (second virial coefficient B = " + Number(b) +
                " m3/kmol); at that temperature a vapour of that composition exists only below " +
                Number(-rt / (b * kPa)) + " bar");
}

// The n elements of input argument arg, all finite.
inline bool ReadVector(const Call& c, int arg, long long n, std::vector<double>& out) {
    out.assign(static_cast<size_t>(n), 0.0);
    for (long long i = 0; i < n; ++i) {
        out[static_cast<size_t>(i)] = c.In(arg, i);
        if (!Finite(out[static_cast<size_t>(i)]))
            return Fail("element " + std::to_string(i + 1) + " of a composition is not a number");
    }
    return true;
}

// The polymer attributes at input arguments a (zeroth moment), a + 1
// (segment flows, input dimension d) and a + 2 (second moment): finite, not
// negative.
inline bool PolymerAttributesValid(const Call& c, int a, int d) {
    bool valid = Finite(c.In(a)) && Finite(c.In(a + 2)) && c.In(a) >= 0 && c.In(a + 2) >= 0;
    for (long long s = 0; s < c.InDim(d); ++s) valid = valid && Finite(c.In(a + 1, s)) && c.In(a + 1, s) >= 0;
    return valid || Fail("a polymer attribute (a moment or a segment flow) is negative or not a number");
}

}  // namespace qvr

namespace qvr {
// The 14-argument entry of a routine with NIN input arguments whose body is
// BODY.
template <int NIN, Body BODY>
void Entry(double* a1, long long* a2, double* a3, long long* a4, long long* a5, long long* a6, long long* a7,
           long long* a8, double*, long long*, double* a11, long long* a12, long long* a13, long long* a14) {
    Call c(a1, a2, a3, a4, a5, a6, a7, a8, a11, a12, a13, a14, NIN);
    Run(BODY, c);
}
}  // namespace qvr

// Defines the exported routine NAME: Entry<NIN, BODY> under a C name.
#define QV_ROUTINE(NAME, NIN, BODY)                                                                              \
    QV_ROUTINE_EXPORT void NAME(double* a1, long long* a2, double* a3, long long* a4, long long* a5, long long* a6, \
                                long long* a7, long long* a8, double* a9, long long* a10, double* a11,              \
                                long long* a12, long long* a13, long long* a14) {                                   \
        qvr::Entry<NIN, BODY>(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14);                        \
    }
