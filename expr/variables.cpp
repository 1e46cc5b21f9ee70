#include "expr/variables.h"

#include <cstring>
#include <string>
#include <vector>

#include "shell/text.h"

namespace variables_detail {
VariableTable gVariables;
} // namespace variables_detail

namespace {

using variables_detail::gVariables;
using variables_detail::ResolveName;
using variables_detail::Variable;

// One pass over the entry's scope, exact first and case-blind only where a
// character differs (a scope is mostly read back as it was written), with
// no strlen of the caller's scope on every lookup.
bool ScopeMatches(const Variable& entry, const char* scope) {
    if (!scope) return !entry.hasScope;
    if (!entry.hasScope) return false;
    const size_t length = entry.scope.size();
    const char* own = entry.scope.data();
    for (size_t i = 0; i < length; ++i)
        if (own[i] != scope[i] && (scope[i] == '\0' || Lower(own[i]) != Lower(scope[i])))
            return false;
    return scope[length] == '\0';
}

bool Matches(const Variable& entry, const char* name, int length, const char* scope) {
    return EqualNoCase(entry.name.data(), entry.name.size(), name, static_cast<size_t>(length)) &&
           ScopeMatches(entry, scope);
}

// The table walk, for a name without a fitting hint; the hint then names
// the entry found.
[[gnu::noinline]] Variable* Search(const char* name, int length, const char* scope,
                                   VariableHint* hint) {
    std::vector<Variable>& entries = gVariables.entries;
    if (hint && hint->entry >= 0 && static_cast<size_t>(hint->entry) < entries.size()) {
        Variable& entry = entries[static_cast<size_t>(hint->entry)];
        if (Matches(entry, name, length, scope)) {
            hint->scope = scope;
            hint->generation = gVariables.generation;
            return &entry;
        }
    }
    for (Variable& entry : entries)
        if (Matches(entry, name, length, scope)) {
            if (hint)
                *hint = {.entry = static_cast<int>(&entry - entries.data()),
                         .scope = scope,
                         .generation = gVariables.generation};
            return &entry;
        }
    return nullptr;
}

// A hint of the entry found last time is tried first: a name in a scope is
// one entry, so a hinted entry that matches is the variable even after
// deletions have moved the entries. Found for the same scope address with no
// deletion since, only its name is compared, here without a call.
inline Variable* Find(const char* name, int length, const char* scope, VariableHint* hint) {
    if (hint && hint->generation == gVariables.generation && hint->scope == scope &&
        static_cast<size_t>(hint->entry) < gVariables.entries.size()) {
        Variable& entry = gVariables.entries[static_cast<size_t>(hint->entry)];
        if (EqualNoCase(entry.name.data(), entry.name.size(), name, static_cast<size_t>(length)))
            return &entry;
    }
    return Search(name, length, scope, hint);
}

} // namespace

bool ReadVariable(const char* name, int length, ExprValue* value, const char* scope,
                  VariableHint* hint) {
    ResolveName(name, length, scope);
    const Variable* entry = Find(name, length, scope, hint);
    if (!entry) return false;
    value->isText = entry->isText;
    value->number = entry->number;
    if (!entry->isText) { // a number keeps no text
        value->text[0] = '\0';
        return true;
    }
    const size_t textLength =
        entry->text.size() < kExprTextSize - 1 ? entry->text.size() : kExprTextSize - 1;
    memcpy(value->text, entry->text.data(), textLength);
    value->text[textLength] = '\0';
    return true;
}

// The slow half of ReadNumberSlot: its name is already resolved.
bool variables_detail::SearchNumberSlot(const char* name, int length, const char* scope,
                                        VariableHint* hint, uint32_t* number) {
    const Variable* entry = Search(name, length, scope, hint);
    if (!entry || entry->isText) return false;
    *number = entry->number;
    return true;
}

namespace {

// The new entry of a name not in the table, or nullptr when it is full.
[[gnu::noinline]] Variable* Create(const char* name, int length, const char* scope,
                                   VariableHint* hint) {
    if (static_cast<int>(gVariables.entries.size()) >= kMaxVariables) return nullptr;
    Variable* entry = &gVariables.entries.emplace_back();
    entry->name.assign(name, static_cast<size_t>(length));
    entry->hasScope = scope != nullptr;
    if (scope) entry->scope.assign(scope);
    if (hint)
        *hint = {.entry = static_cast<int>(gVariables.entries.size()) - 1,
                 .scope = scope,
                 .generation = gVariables.generation};
    return entry;
}

// Writes the entry `find` gives for a resolved name, or a new one.
template <Variable* (*find)(const char*, int, const char*, VariableHint*)>
bool WriteResolved(const char* name, int length, const ExprValue& value, const char* scope,
                   VariableHint* hint) {
    Variable* entry = find(name, length, scope, hint);
    if (!entry) entry = Create(name, length, scope, hint);
    if (!entry) return false;
    variables_detail::Assign(entry, value);
    return true;
}

} // namespace

bool WriteVariable(const char* name, int length, const ExprValue& value, const char* scope,
                   VariableHint* hint) {
    ResolveName(name, length, scope);
    return WriteResolved<Find>(name, length, value, scope, hint);
}

// The slow half of WriteSlot: its name is already resolved.
bool variables_detail::SearchWriteSlot(const char* name, int length, const ExprValue& value,
                                       const char* scope, VariableHint* hint) {
    return WriteResolved<Search>(name, length, value, scope, hint);
}

// n counts down on entries of the scope alone, so index 1 is that scope's second variable wherever
// it lies in the table. The pointer belongs to the entry and must not be kept across writes or
// deletions.
const char* NthVariableName(int n, const char* scope) {
    for (const Variable& entry : gVariables.entries)
        if (ScopeMatches(entry, scope) && n-- == 0) return entry.name.c_str();
    return nullptr;
}

void DeleteScopeVariables(const char* scope) {
    ++gVariables.generation;
    std::erase_if(gVariables.entries,
                  [scope](const Variable& entry) { return ScopeMatches(entry, scope); });
}

void ClearAllVariables() {
    ++gVariables.generation;
    gVariables.entries.clear();
}
