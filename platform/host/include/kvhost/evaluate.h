// Evaluation of the expression streams a model hands over (evaluate.cpp):
// their values, their exact first derivatives and their readable text.
#pragma once
#include "duviza/standin.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kvhost {

struct EvalResult {
    bool ok = true;
    double value = 0;
    std::string error;  // a malformed stream or a domain error
};
// Value of one stream at the current values of its operands.
EvalResult Evaluate(const std::vector<QV_Token>& tokens);
// Readable infix text of a stream; `name` gives an operand's text.
std::string Infix(const std::vector<QV_Token>& tokens, const std::function<std::string(const QV_VarParam*)>& name);
// Whether a stream is exactly one well-formed prefix tree ("" when it is,
// else what is wrong).
std::string CheckStream(const std::vector<QV_Token>& tokens);

// How a time derivative operand of a variable x reads when a stream is
// evaluated with `steady` set: zero at a steady state (step 0), and in an
// implicit Euler step of size `step` the difference quotient
// (x - x_old) / step, whose derivative by x is 1 / step. `previous` gives
// x_old of a variable (the value at the start of the step).
struct TimeTerms {
    double step = 0;
    std::function<double(const QV_REALVARIABLE&)> previous;
};

// A stream parsed once for repeated evaluation with exact first derivatives
// (forward mode). `slotOf` numbers the operands whose derivatives are wanted
// (0 to slots - 1; -1 for a constant). With `steady`, a time derivative
// operand stands for its variable: it reads as `TimeTerms` say (zero
// without them), and its slot is its variable's.
class Expression {
public:
    Expression();
    Expression(const std::vector<QV_Token>& tokens, const std::function<int(const QV_VarParam*)>& slotOf, int slots,
               bool steady = true);
    ~Expression();
    Expression(Expression&&) noexcept;
    Expression& operator=(Expression&&) noexcept;
    // "" when the stream is one well-formed prefix tree.
    const std::string& Error() const;
    // The value and, when `gradient` is given, the derivatives by the slots
    // (slots values). False with `error` on a malformed stream or a domain
    // error (a derivative that does not exist included). With the gradient,
    // `magnitude` receives the rounding magnitude of the value: a bound, to
    // first order and in units of the rounding, on how far the computed
    // value can lie from the exact one where each operation rounds and each
    // slot's operand is known to its last place (constants are exact); the
    // floor below which no change of the operands can bring the value.
    bool Evaluate(double& value, double* gradient, std::string* error = nullptr, const TimeTerms* time = nullptr,
                  double* magnitude = nullptr) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Whether an equation of a run-time conditional is the active alternative at
// the current values (always true outside a conditional).
bool IsActive(const QV_Record& rec, const QV_RecEquation& eq);

// The two operands of a link: a stream that reads exactly "a - b" of two
// variables (or parameters). Both null for any other stream.
std::pair<QV_VarParam*, QV_VarParam*> LinkOperands(const std::vector<QV_Token>& tokens);

}  // namespace kvhost
