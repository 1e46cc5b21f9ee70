// The user variables: "$name" is local to the running script's scope,
// "$$name" is global. One table, tagged by scope.
#pragma once

#include "expr/values.h"

constexpr int kMaxVariables = 1000;

bool ReadVariable(const char* name, int length, ExprValue* value, const char* scope);
// False only when a new entry would exceed kMaxVariables.
bool WriteVariable(const char* name, int length, const ExprValue& value, const char* scope);
// Name of the n-th variable (from 0) of `scope`, or nullptr.
const char* NthVariableName(int n, const char* scope);
void DeleteScopeVariables(const char* scope);
void ClearAllVariables();
