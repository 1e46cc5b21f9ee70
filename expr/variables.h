// The user variables: "$name" is local to the running script's scope,
// "$$name" is global. One table, tagged by scope.
#pragma once

#include "expr/values.h"

constexpr int kMaxVariables = 1000;

// Where a variable was found last: a caller that reads or writes the same
// name round after round keeps one and passes it back, so the table is not
// walked. Any hint is safe: one that no longer fits is searched past. A scope
// is known again by its address while no variable has been deleted since,
// so a scope's text must not be rewritten in place while it has variables.
struct VariableHint {
    int entry = -1;
    const char* scope = nullptr;
    unsigned generation = 0; // of the table when found; 0: never
};

bool ReadVariable(const char* name, int length, ExprValue* value, const char* scope,
                  VariableHint* hint = nullptr);
// The number of a variable that holds one; false when it is missing or
// text. The hint must only ever be given this one name (a kept expression's
// variable): while no variable was deleted since, the entry it names is that
// variable, and no name is compared.
bool ReadNumberSlot(const char* name, int length, const char* scope, VariableHint* hint,
                    uint32_t* number);
// False only when a new entry would exceed kMaxVariables.
bool WriteVariable(const char* name, int length, const ExprValue& value, const char* scope,
                   VariableHint* hint = nullptr);
// WriteVariable for a hint that is only ever given this one name.
bool WriteSlot(const char* name, int length, const ExprValue& value, const char* scope,
               VariableHint* hint);
// Name of the n-th variable (from 0) of `scope`, or nullptr.
const char* NthVariableName(int n, const char* scope);
void DeleteScopeVariables(const char* scope);
void ClearAllVariables();
