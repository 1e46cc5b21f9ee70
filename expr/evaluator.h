// EvaluateExpression: splits a span at its weakest top-level operator and
// evaluates the pieces; leaves are literals, variables or named tokens.
#pragma once

#include "expr/values.h"

// Returns 0, or the 1-based column of the error with *message set.
int EvaluateExpression(const char* text, int length, ExprValue* result, const char* scope,
                       const char** message);

// What a caller that evaluates one text at one address round after round
// (a WHILE's condition, a kept statement's expression) keeps, so that the
// text's plan is not looked up by its text every time. The text must not
// change at that address while the handle is used with it; given another
// address or length, or once the plan went to another text, the handle finds
// the plan again.
struct ExpressionHandle {
    const char* text = nullptr;
    int length = 0;
    int plan = -1;
    unsigned stamp = 0; // of the plan's text when bound
};

// EvaluateExpression through a handle; the same results and errors.
int EvaluateKept(ExpressionHandle* handle, const char* text, int length, ExprValue* result,
                 const char* scope, const char** message);

// On (the default), a kept text of numbers, number variables and numeric
// operators runs as compiled steps; off, only the general path evaluates, so
// that tests can compare the two.
void SetCompiledExpressions(bool on);

// Resolves a name that is neither a literal nor a $variable. `value->isText`
// on entry asks for the text form (1) or the number (0). Returns 0, or a
// 1-based error column with *message set.
using TokenReader = int (*)(const char* name, int length, ExprValue* value, const char* scope,
                            const char** message);
void SetTokenReader(TokenReader reader);

// Evaluates to a number; a text result fails with "Value cannot be a string.".
int EvaluateNumber(const char* text, int length, uint32_t* value, const char** message);

bool CmdCalc(int argc, char** argv, ExprValue* result);
