// ScriptContext: one running script, indexed by its nesting depth.
#pragma once

#include "shell/shell_state.h"

constexpr int kMaxScriptDepth = 10;
constexpr int kScriptTextSize = 204800;
constexpr int kMaxSections = 64;
constexpr int kSectionNameSize = 64;

struct SectionEntry {
    char name[kSectionNameSize];
    // Where the word "section" starts, counted from the start of the text.
    int offset;
};

struct ScriptContext {
    char* text;
    int position;
    SectionEntry sections[kMaxSections];
    ScriptFrame frame;
    char* scope;
};
