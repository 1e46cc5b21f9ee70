#include "expr/variables.h"

#include <cstring>
#include <string>
#include <vector>

#include "shell/text.h"

namespace {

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
};

VariableTable gVariables;

bool ScopeMatches(const Variable& entry, const char* scope) {
    if (!scope) return !entry.hasScope;
    if (!entry.hasScope) return false;
    // A scope is mostly written and read back with the same case: the
    // exact comparison settles it without folding every character.
    const size_t length = strlen(scope);
    return entry.scope.size() == length && (memcmp(entry.scope.data(), scope, length) == 0 ||
                                            EqualNoCase(entry.scope.data(), length, scope, length));
}

// "$$name" is the global "$name": no scope, first "$" dropped.
void ResolveName(const char*& name, int& length, const char*& scope) {
    if (length < 0) length = 0;
    if (length >= 2 && name[1] == '$') {
        ++name;
        --length;
        scope = nullptr;
    }
}

Variable* Find(const char* name, int length, const char* scope) {
    for (Variable& entry : gVariables.entries)
        if (EqualNoCase(entry.name.data(), entry.name.size(), name, static_cast<size_t>(length)) &&
            ScopeMatches(entry, scope))
            return &entry;
    return nullptr;
}

} // namespace

bool ReadVariable(const char* name, int length, ExprValue* value, const char* scope) {
    ResolveName(name, length, scope);
    const Variable* entry = Find(name, length, scope);
    if (!entry) return false;
    value->isText = entry->isText;
    value->number = entry->number;
    const size_t textLength =
        entry->text.size() < kExprTextSize - 1 ? entry->text.size() : kExprTextSize - 1;
    memcpy(value->text, entry->text.data(), textLength);
    value->text[textLength] = '\0';
    return true;
}

bool WriteVariable(const char* name, int length, const ExprValue& value, const char* scope) {
    ResolveName(name, length, scope);
    Variable* entry = Find(name, length, scope);
    if (!entry) {
        if (static_cast<int>(gVariables.entries.size()) >= kMaxVariables) return false;
        entry = &gVariables.entries.emplace_back();
        entry->name.assign(name, static_cast<size_t>(length));
    }
    entry->isText = value.isText;
    entry->number = value.number;
    if (value.isText)
        entry->text.assign(value.text, strnlen(value.text, kExprTextSize - 1));
    else
        entry->text.clear();
    entry->hasScope = scope != nullptr;
    if (scope)
        entry->scope.assign(scope);
    else
        entry->scope.clear();
    return true;
}

const char* NthVariableName(int n, const char* scope) {
    for (const Variable& entry : gVariables.entries)
        if (ScopeMatches(entry, scope) && n-- == 0) return entry.name.c_str();
    return nullptr;
}

void DeleteScopeVariables(const char* scope) {
    std::erase_if(gVariables.entries,
                  [scope](const Variable& entry) { return ScopeMatches(entry, scope); });
}

void ClearAllVariables() {
    gVariables.entries.clear();
}
