// RunScript: reads a script file and runs it line by line.
#include "shell/execute.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

#include "expr/evaluator.h"
#include "expr/variables.h"
#include "platform/console.h"
#include "platform/files.h"
#include "script/script_context.h"
#include "shell/input.h"
#include "shell/output.h"
#include "shell/shell_state.h"
#include "shell/text.h"

namespace {

// Indexed by depth, so a nested script leaves the context of its caller intact.
ScriptContext gContexts[kMaxScriptDepth];

// Evaluates `arg` in the caller's scope: a text as it is, a number as its
// hexadecimal digits followed by `numberSuffix`, an error as the argument.
std::string ArgumentText(const char* arg, const char* scope, const char* numberSuffix) {
    ExprValue value;
    if (EvaluateExpression(arg, static_cast<int>(strlen(arg)), &value, scope, nullptr) != 0)
        return arg;
    if (value.isText) return value.text;
    char digits[40];
    // The value 26 becomes "1A", or "1Ah" with the suffix "h".
    snprintf(digits, sizeof digits, "%X%s", value.number, numberSuffix);
    return digits;
}

FILE* OpenScriptFile(const std::string& name, std::string* lastTried) {
    for (int slot = 0; slot < kRunPathCount; ++slot) {
        *lastTried = std::string(gShell.runPaths[slot]) + name + ".txt";
        // A slot that repeats an earlier one cannot find anything new.
        bool repeated = false;
        // Mostly saves searching the same folder again when several slots are empty.
        for (int earlier = 0; earlier < slot && !repeated; ++earlier)
            repeated = strcmp(gShell.runPaths[earlier], gShell.runPaths[slot]) == 0;
        if (repeated) continue;
        // An empty slot is not skipped: it leaves the name as given, relative to the current
        // directory or absolute. The bare name is tried before the one with ".txt".
        std::string path = std::string(gShell.runPaths[slot]) + name;
        if (FILE* f = OpenFileNoCase(path.c_str())) return f;
        path += ".txt";
        if (FILE* f = OpenFileNoCase(path.c_str())) return f;
    }
    return nullptr;
}

bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}

void RegisterSections(ScriptContext* ctx) {
    static const char kWord[] = "section";
    const size_t wordLength = sizeof kWord - 1;
    int used = 0;
    const char* text = ctx->text;
    // Goes through the whole text, not just the starts of lines. For "section foo" at the top of
    // the file the entry gets offset 0 and the name "foo"; the search goes on behind the name.
    for (const char* p = text; *p;) {
        if (strncasecmp(p, kWord, wordLength) != 0) {
            ++p;
            continue;
        }
        if (used == kMaxSections) {
            LogMessage(kClassErr,
                       "ERROR: Too many sections defined (currently cannot exceed %d).\n",
                       kMaxSections);
            return;
        }
        SectionEntry& entry = ctx->sections[used++];
        entry.offset = static_cast<int>(p - text);
        p += wordLength;
        while (*p == ' ')
            ++p;
        const char* name = p;
        while (*p && *p != '\r' && *p != '\n' && *p != '\t' && *p != ' ')
            ++p;
        const size_t nameLength = static_cast<size_t>(p - name);
        // The entry keeps the empty name from the cleared table, so GOTO cannot find it.
        if (nameLength >= kSectionNameSize) {
            LogMessage(kClassErr, "ERROR: Section name must not exceed %d characters.\n",
                       kSectionNameSize);
            return;
        }
        memcpy(entry.name, name, nameLength);
        entry.name[nameLength] = '\0';
    }
}

void ReportDuplicateSections(const ScriptContext* ctx) {
    for (int i = 0; i < kMaxSections; ++i) {
        const char* name = ctx->sections[i].name;
        if (!name[0]) continue;
        for (int j = i + 1; j < kMaxSections; ++j) {
            if (EqualNoCase(name, ctx->sections[j].name)) {
                LogMessage(kClassErr, "ERROR: Section name \"%s\" is defined more than once.\n",
                           name);
                break;
            }
        }
    }
}

// Runs the first VERBOSE line among the first five non-empty lines, so the
// script's output mask holds from its first line. False when it fails.
bool RunVerbosePrepass(const ScriptContext* ctx) {
    const char* p = ctx->text;
    for (int line = 0; line < 5 && *p; ++line) {
        // Empty lines are skipped before they can count towards the five.
        while (IsLineBreak(*p))
            ++p;
        if (!*p) break;
        const char* end = p;
        while (*end && !IsLineBreak(*end))
            ++end;
        // ctx->position is not moved, so the same line runs once more in its turn in the main
        // loop.
        if (strncasecmp(p, "VERBOSE", 7) == 0)
            return ExecuteLine(p, static_cast<int>(end - p), nullptr);
        p = end;
    }
    return true;
}

// The single-step pause; true when the user pressed ESC.
bool SingleStepPause() {
    ConsoleWriteText("Press any key to continue or ESC to exit...");
    int key = WaitKey();
    // An extended key is one press of two codes: take the second too.
    if (key == kKeyFunction || key == kKeyExtended) key = WaitKey();
    // 43 is the length of the prompt: back over it, blank it out, and back again to where it
    // began.
    std::string erase = std::string(43, '\b') + std::string(43, ' ') + std::string(43, '\b');
    ConsoleWrite(erase.data(), erase.size());
    return key == kKeyEscape;
}

} // namespace

bool RunScript(char** args, bool reportMissing, int argc, ExprValue* result) {
    if (gShell.scriptDepth >= kMaxScriptDepth)
        return LogMessage(kClassErr, "ERROR: Exceeded allowed number of nested scripts.\n");

    const char* callerScope = CurrentScope();
    const std::string name = ArgumentText(args[0], callerScope, "");
    std::string lastTried = name + ".txt";
    FILE* file = OpenScriptFile(name, &lastTried);
    if (!file) {
        if (!reportMissing) return false;
        return LogMessage(
            kClassErr, "ERROR: '%s' is not a valid command or script file which can be opened.\n",
            lastTried.c_str());
    }

    const int depth = gShell.scriptDepth;
    ScriptContext* ctx = &gContexts[depth];
    auto text = std::make_unique<char[]>(kScriptTextSize);
    auto argStore = std::make_unique<char[]>(static_cast<size_t>(kMaxArgs) * kArgSize);
    char* argPointers[kMaxArgs];
    for (int i = 0; i < kMaxArgs; ++i) {
        argPointers[i] = argStore.get() + static_cast<size_t>(i) * kArgSize;
        argPointers[i][0] = '\0';
    }
    ctx->frame.argCount = argc;
    snprintf(argPointers[0], kArgSize, "%s", args[0]);
    for (int i = 1; i < argc && i < kMaxArgs; ++i)
        snprintf(argPointers[i], kArgSize, "%s", ArgumentText(args[i], callerScope, "h").c_str());
    ctx->frame.args = argPointers;

    const size_t got = fread(text.get(), 1, kScriptTextSize - 1, file);
    fclose(file);
    text[got] = '\0';
    ctx->text = text.get();
    memset(ctx->sections, 0, sizeof ctx->sections);
    ctx->position = 0;
    std::string scope = std::string(argPointers[0]) + std::to_string(depth + 1);
    ctx->scope = scope.data();
    SetNumber(&ctx->frame.retval, 0);
    ctx->frame.retval.text[0] = '\0';

    ScriptContext* caller = gShell.currentScript;
    ScriptFrame* callerFrame = gShell.scriptFrame;
    const unsigned callerMask = gShell.scriptMask;
    gShell.currentScript = ctx;
    gShell.scriptFrame = &ctx->frame;
    gShell.scriptMask = kClassAll;
    gShell.scriptScope = ctx->scope;
    gShell.scriptDepth = depth + 1;
    gShell.pagerLineCount = 0;

    RegisterSections(ctx);
    ReportDuplicateSections(ctx);

    bool ok = RunVerbosePrepass(ctx);
    while (ok && !gShell.quitRequested && ctx->text[ctx->position]) {
        if (InterruptPending()) {
            ok = false;
            break;
        }
        const int lineStart = ctx->position;
        while (ctx->text[ctx->position] && !IsLineBreak(ctx->text[ctx->position]))
            ++ctx->position;
        const int lineLength = ctx->position - lineStart;
        LogMessage(kClassCmd, "\n");
        LogMessage(kClassCmd, "%s%.*s\n", "=", lineLength, ctx->text + lineStart);
        if (!ExecuteLine(ctx->text + lineStart, lineLength, nullptr)) {
            ok = false;
            break;
        }
        if (gShell.singleStep && SingleStepPause()) break;
        while (IsLineBreak(ctx->text[ctx->position]))
            ++ctx->position;
    }

    *result = ctx->frame.retval;
    DeleteScopeVariables(ctx->scope);
    ctx->text = nullptr;
    ctx->frame.args = nullptr;
    ctx->scope = nullptr;
    gShell.scriptDepth = depth;
    gShell.currentScript = caller;
    gShell.scriptFrame = callerFrame;
    gShell.scriptMask = callerMask;
    gShell.scriptScope = callerScope;
    return ok;
}
