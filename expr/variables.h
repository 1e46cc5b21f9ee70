// The user variables: "$name" is local to the running script's scope,
// "$$name" is global. One table, tagged by scope.
#pragma once

#include <cstring>
#include <string>
#include <vector>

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
namespace variables_detail {

struct Variable {
    std::string name; // as first written, with one leading "$"
    uint8_t isText = 0;
    uint32_t number = 0;
    std::string text;
    bool hasScope = false; // false: a global
    std::string scope;
};

// Creation order; at most kMaxVariables entries.
struct VariableTable {
    std::vector<Variable> entries;
    // Bumped whenever entries go: until then an entry found for a scope
    // address stays that scope's, at the same index.
    unsigned generation = 1;
};

extern VariableTable gVariables;

// "$$name" is the global "$name": no scope, first "$" dropped.
inline void ResolveName(const char*& name, int& length, const char*& scope) {
    if (length < 0) length = 0;
    if (length >= 2 && name[1] == '$') {
        ++name;
        --length;
        scope = nullptr;
    }
}

// The entry of a hint given one name only, or nullptr where the table must
// be searched: entries are only added at the end while the generation stays,
// and an entry's name never changes, so the entry found for this name is
// still it.
inline Variable* HintedSlot(const char* scope, const VariableHint* hint) {
    if (hint->generation == gVariables.generation && hint->scope == scope &&
        static_cast<size_t>(hint->entry) < gVariables.entries.size())
        return &gVariables.entries[static_cast<size_t>(hint->entry)];
    return nullptr;
}

inline void Assign(Variable* entry, const ExprValue& value) {
    entry->isText = value.isText;
    entry->number = value.number;
    if (value.isText)
        entry->text.assign(value.text, strnlen(value.text, kExprTextSize - 1));
    else
        entry->text.clear(); // no heap work for a number
}

bool SearchWriteSlot(const char* name, int length, const ExprValue& value, const char* scope,
                     VariableHint* hint);
bool SearchNumberSlot(const char* name, int length, const char* scope, VariableHint* hint,
                      uint32_t* number);

} // namespace variables_detail

// The number of a variable that holds one; false when it is missing or
// text. The hint must only ever be given this one name (a kept expression's
// variable): while no variable was deleted since, the entry it names is that
// variable, and no name is compared. Inline, so a compiled expression reads
// a hinted variable without a call.
inline bool ReadNumberSlot(const char* name, int length, const char* scope, VariableHint* hint,
                           uint32_t* number) {
    using namespace variables_detail;
    ResolveName(name, length, scope);
    if (const Variable* entry = HintedSlot(scope, hint)) {
        if (entry->isText) return false;
        *number = entry->number;
        return true;
    }
    return SearchNumberSlot(name, length, scope, hint, number);
}
// False only when a new entry would exceed kMaxVariables.
bool WriteVariable(const char* name, int length, const ExprValue& value, const char* scope,
                   VariableHint* hint = nullptr);
// WriteVariable for a hint that is only ever given this one name; inline
// for the hinted entry, as ReadNumberSlot.
inline bool WriteSlot(const char* name, int length, const ExprValue& value, const char* scope,
                      VariableHint* hint) {
    using namespace variables_detail;
    ResolveName(name, length, scope);
    if (Variable* entry = HintedSlot(scope, hint)) {
        Assign(entry, value);
        return true;
    }
    return SearchWriteSlot(name, length, value, scope, hint);
}
// Name of the n-th variable (from 0) of `scope`, or nullptr.
const char* NthVariableName(int n, const char* scope);
void DeleteScopeVariables(const char* scope);
void ClearAllVariables();
