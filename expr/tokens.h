// Token access: registers, memory cells, features, script arguments, the
// script's return value and the random generator, read and written by name.
#pragma once

#include <cstdint>

#include "expr/values.h"

// Reads one token. `result->isText` on entry asks for a feature's text form.
// `show` prints what was read in class SET. Returns 0, or a 1-based error
// column with *message set; prints nothing else.
int ReadToken(const char* text, int length, ExprValue* result, bool show, const char** message);
// Writes one token; the same contract.
int WriteToken(const char* text, int length, const ExprValue& value, bool show,
               const char** message);
// The evaluator's hook: ReadToken without a printout.
int ReadTokenForEvaluator(const char* name, int length, ExprValue* value, const char* scope,
                          const char** message);

// The RAND generator: Park-Miller minimal standard, seed 1 at start.
uint32_t NextRandom();
void SetRandomSeed(uint32_t seed);

// The register index width of the chip definition, in digits.
int TokenIndexDigits();

// The range-checked write of one feature; *message points to a static buffer.
int SetFeatureFromValue(const char** message, const ExprValue& value, const char* key, bool show);
