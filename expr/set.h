// SET: writes and views tokens and variables, lists the variables of the
// current scope and prompts for a value with a description of the target.
#pragma once

#include "expr/evaluator.h"
#include "expr/values.h"
#include "expr/variables.h"

bool CmdSet(int argc, char** argv, ExprValue* result);
// What CmdSet does with the words "set" (of `wordLength` characters), the
// $variable and the expression, for a statement kept round after round,
// whose words stay where they are while `kept` is used with them.
struct KeptSet {
    ExpressionHandle expression;
    VariableHint target; // given the statement's variable name alone
};
bool SetVariableStatement(int wordLength, const char* name, int nameLength, const char* expression,
                          int expressionLength, KeptSet* kept);

// The token assignment of the assignment form ("reg[10] = command"): a
// number-literal target is a register index, as for SET. Returns 0, or a
// 1-based column into `target` with *message set.
int AssignToken(const char* target, int length, const ExprValue& value, bool show,
                const char** message);

// Whether SET and the assignment form print what they write.
bool SetOutputShown();

// Prints the feature's description and, for numb and addr, its range.
int ShowFeatureRange(const char* key, const char* prefix, const char** message);
// Describes the feature, prompts for a value and writes it.
int PromptFeatureValue(const char* key, const char** message);
// The "SET token ." form.
int PromptToken(const char* token, const char** message);
