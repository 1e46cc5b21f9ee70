#include "shell/dispatch.h"

#include <cctype>
#include <cstring>

#include "expr/set.h"
#include "expr/variables.h"
#include "shell/execute.h"
#include "shell/output.h"
#include "shell/text.h"

namespace {

CommandSet gCommands;
// Bumped by every InstallCommands: a row kept by a prepared statement is a
// row of the table installed when it was found.
unsigned gCommandsGeneration = 1;

// This limit leaves one cell of an argument for its terminator.
constexpr int kMaxArgChars = kArgSize - 1;
constexpr int kMaxGroupChars = kArgSize - 2; // strings and groups stop copying here

bool IsBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}
bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsControlWord(const char* word, int length) {
    static const char* const kControl[] = {"IF", "ELSE", "WHILE"};
    for (const char* w : kControl)
        if (EqualNoCase(word, static_cast<size_t>(length), w, strlen(w))) return true;
    return false;
}

// Calls found(alias, length) for each alias of a "r;r8;r16" list until it
// answers true; tells whether one did.
template <typename Found> bool ForEachAlias(const char* alias, Found found) {
    while (*alias) {
        const char* stop = strchr(alias, ';');
        const size_t n = stop ? static_cast<size_t>(stop - alias) : strlen(alias);
        if (found(alias, n)) return true;
        if (!stop) break;
        alias = stop + 1;
    }
    return false;
}

// Every alias of the installed rows, hashed once when the rows are installed,
// so that a statement finds its command without walking the alias lists. An
// alias listed by two rows belongs to the first, as the walk would find it.
constexpr int kAliasSlots = 1024; // a power of two
constexpr int kMaxIndexedAliases = kAliasSlots / 2;

struct AliasSlot {
    const char* text = nullptr; // nullptr: free
    size_t length = 0;
    int row = -1;
};

struct AliasIndex {
    AliasSlot slots[kAliasSlots];
    int count = 0;
    bool complete = false; // false: more aliases than fit, FindCommand walks the rows
};

AliasIndex gAliasIndex;

size_t HashAlias(const char* text, size_t length) {
    size_t hash = 2166136261u;
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ static_cast<unsigned char>(text[i])) * 16777619u;
    return hash;
}

// The slot holding `text`, or the free slot where it would go.
AliasSlot* FindSlot(const char* text, size_t length) {
    for (size_t i = HashAlias(text, length);; ++i) {
        AliasSlot& slot = gAliasIndex.slots[i & (kAliasSlots - 1)];
        if (!slot.text || (slot.length == length && memcmp(slot.text, text, length) == 0))
            return &slot;
    }
}

bool IndexAlias(const char* text, size_t length, int row) {
    AliasSlot* slot = FindSlot(text, length);
    if (slot->text) return true; // an earlier row lists it
    if (gAliasIndex.count == kMaxIndexedAliases) return false;
    *slot = {.text = text, .length = length, .row = row};
    ++gAliasIndex.count;
    return true;
}

} // namespace

int SplitArguments(const char* text, int length, ArgVector* args) {
    // Entries past the count are kept empty, so only the last statement's
    // need emptying.
    for (int i = 0; i < args->count && i < kMaxArgs; ++i)
        if (args->arg[i]) args->arg[i][0] = '\0';
    args->count = 0;
    if (length <= 0) return 0;
    int pos = 0;
    while (pos < length && IsBlankOrTab(text[pos]))
        ++pos;
    int count = 0;
    while (pos < length && count < kMaxArgs) {
        char* out = args->arg[count];
        int n = 0;
        auto put = [&](char c, int limit) {
            if (n < limit) out[n++] = c;
        };
        while (pos < length && !IsSeparator(text[pos])) {
            char c = text[pos];
            if (c == '"') {
                put(c, kMaxGroupChars);
                ++pos;
                while (pos < length) {
                    char s = text[pos++];
                    put(s, kMaxGroupChars);
                    if (s == '\\' && pos < length) {
                        put(text[pos++], kMaxGroupChars);
                    } else if (s == '"') {
                        break;
                    }
                }
            } else if (c == '(' || c == '[') {
                const char close = c == '(' ? ')' : ']';
                int depth = 0;
                while (pos < length) {
                    char g = text[pos++];
                    put(g, kMaxGroupChars);
                    if (g == c)
                        ++depth;
                    else if (g == close && --depth == 0)
                        break;
                }
            } else {
                put(c, kMaxArgChars);
                ++pos;
            }
        }
        out[n] = '\0';
        ++count;
        while (pos < length && IsSeparator(text[pos]))
            ++pos;
    }
    args->count = count;
    return count;
}

void InstallCommands(const CommandSet& commands) {
    gCommands = commands;
    ++gCommandsGeneration;
    gAliasIndex = AliasIndex{};
    bool complete = true;
    for (int row = 0; row < commands.count; ++row)
        ForEachAlias(commands.rows[row].aliases, [&](const char* alias, size_t n) {
            complete = complete && IndexAlias(alias, n, row);
            return false;
        });
    gAliasIndex.complete = complete;
}

int FindCommand(const char* word) {
    const size_t wordLength = strlen(word);
    if (gAliasIndex.complete) {
        const AliasSlot* slot = FindSlot(word, wordLength);
        return slot->text ? slot->row : -1;
    }
    for (int row = 0; row < gCommands.count; ++row)
        if (ForEachAlias(gCommands.rows[row].aliases, [&](const char* alias, size_t n) {
                return n == wordLength && memcmp(alias, word, n) == 0;
            }))
            return row;
    return -1;
}

namespace {

void LowerWord(char* word) {
    for (char* p = word; *p; ++p)
        *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
}

// Runs row `row` (-1: no command, a script) for a lower-cased argv[0].
bool DispatchRow(int row, int argc, char** argv, ExprValue* result) {
    if (row < 0) return RunScript(argv, true, argc, result);
    const CommandEntry& entry = gCommands.rows[row];
    if (!entry.handler)
        return LogMessage(kClassErr, "ERROR: This command is not implemented yet.\n");
    if (!gShell.cardPresent && !entry.allowedWithoutBoard && !(argc == 2 && argv[1][0] == '?'))
        return LogMessage(kClassErr,
                          "!!!!! ERROR: This command cannot be invoked with the /nocard switch.\n");
    return entry.handler(argc, argv, result);
}

} // namespace

bool DispatchCommand(int argc, char** argv, ExprValue* result) {
    LowerWord(argv[0]);
    return DispatchRow(FindCommand(argv[0]), argc, argv, result);
}

namespace {

// The server's watch on the results of a line's outermost statements; a
// result value still holding the mark was left alone by its command.
LineResult* gWatchedResult = nullptr;
int gStatementDepth = 0;
constexpr uint8_t kResultUnset = 0xFF;

StatementShape ScanStatement(const char* text, int length) {
    StatementShape shape;
    int start = 0;
    while (start < length && IsBlankOrTab(text[start]))
        ++start;

    int wordEnd = start;
    while (wordEnd < length && text[wordEnd] && !IsBlankOrTab(text[wordEnd]))
        ++wordEnd;
    const bool control = IsControlWord(text + start, wordEnd - start);

    int end = start;
    int commandStart = start;
    bool blankSeen = false;
    bool inString = false;
    while (end < length && text[end]) {
        const char c = text[end];
        if (c == '"' && !(end > 0 && text[end - 1] == '\\')) {
            inString = !inString;
        } else if (!inString) {
            if (c == '\'') {
                shape.endedBy = StatementEnd::Comment;
                break;
            }
            if (c == ';' && !control) {
                shape.endedBy = StatementEnd::Semicolon;
                break;
            }
            if (c == ' ' && !blankSeen) {
                blankSeen = true;
                if (end + 2 < length && text[end + 1] == '=' && text[end + 2] == ' ') {
                    shape.targetEnd = end;
                    commandStart = end + 3;
                    end += 2;
                } else if (control) {
                    while (end < length && text[end])
                        ++end;
                    break;
                }
            }
        }
        ++end;
    }
    while (commandStart < end && IsBlankOrTab(text[commandStart]))
        ++commandStart;
    shape.start = start;
    shape.commandStart = commandStart;
    shape.end = end;
    return shape;
}

// Runs a statement whose words are already in the ArgVector (`argc` of
// them) and stores its result in the assignment's target. With `kept`, the
// command word is lower-cased already and its row is looked up only when the
// installed table changed since.
bool RunStatement(const char* text, const StatementShape& shape, int argc, bool* ranOut,
                  KeptCommand* kept = nullptr) {
    if (argc >= kMaxArgs)
        return LogMessage(kClassErr, "ERROR: Too many arguments (max %u).\n", kMaxArgs - 1);
    if (argc == 0) return true;
    ScratchValue scratch;
    ExprValue& result = scratch.value();
    LineResult* const watched = gStatementDepth == 0 ? gWatchedResult : nullptr;
    if (watched) result.isText = kResultUnset;
    ++gStatementDepth;
    bool ok;
    if (kept) {
        if (kept->generation != gCommandsGeneration) {
            kept->row = FindCommand(gArgs.arg[0]);
            kept->generation = gCommandsGeneration;
        }
        ok = DispatchRow(kept->row, argc, gArgs.arg, &result);
    } else {
        ok = DispatchCommand(argc, gArgs.arg, &result);
    }
    --gStatementDepth;
    if (watched) {
        if (result.isText == kResultUnset) {
            result.isText = 0;
        } else if (ok) {
            watched->set = true;
            watched->value = result;
        }
    }
    if (!ok) return false;
    if (shape.targetEnd >= 0) {
        const char* target = text + shape.start;
        const int targetLength = shape.targetEnd - shape.start;
        if (target[0] == '$') {
            if (!WriteVariable(target, targetLength, result, CurrentScope()))
                return ReportErrorAt(shape.start, "ERROR: Failed to create user variable; "
                                                  "exceeded maximum number of variables.\n");
        } else {
            const char* message = "";
            const int column = gCommands.assignToken(target, targetLength, result, &message);
            if (column) return ReportErrorAt(shape.start + column - 1, "ERROR: %s\n", message);
        }
    }
    if (gCommands.afterStatement) gCommands.afterStatement();
    if (ranOut) *ranOut = true;
    return true;
}

} // namespace

void WatchLineResults(LineResult* into) {
    gWatchedResult = into;
}

bool ExecuteLine(const char* text, int length, bool* ranOut) {
    if (ranOut) *ranOut = false;
    const StatementShape shape = ScanStatement(text, length);
    if (shape.end > shape.start) {
        const int argc =
            SplitArguments(text + shape.commandStart, shape.end - shape.commandStart, &gArgs);
        if (!RunStatement(text, shape, argc, ranOut)) return false;
    }
    if (shape.endedBy == StatementEnd::Semicolon) {
        const int rest = shape.end + 1;
        bool restRan = false;
        if (!ExecuteLine(text + rest, length - rest, &restRan)) return false;
        if (ranOut) *ranOut = *ranOut || restRan;
    }
    return true;
}

namespace {

// What a line is split into while it is prepared, so that preparing leaves
// the ArgVector of the running statement alone.
ArgVector& PrepareArgs() {
    static char storage[kMaxArgs][kArgSize];
    static ArgVector args = [] {
        ArgVector a;
        for (int i = 0; i < kMaxArgs; ++i)
            a.arg[i] = storage[i];
        return a;
    }();
    return args;
}

// The statement's words into the ArgVector, as SplitArguments leaves them.
int LoadWords(const PreparedLine& line, const PreparedLine::Statement& statement) {
    const int count = statement.wordCount < kMaxArgs ? statement.wordCount : 0;
    // Words are short: fixed-size chunks copy them without a library call.
    // An argument holds kArgSize bytes, a whole number of chunks.
    static_assert(kArgSize % PreparedLine::kWordChunk == 0);
    for (int i = 0; i < count; ++i) {
        const short* start = line.wordStart + statement.firstWord + i;
        const char* from = line.words + start[0];
        char* to = gArgs.arg[i];
        for (int done = 0; done < start[1] - start[0]; done += PreparedLine::kWordChunk)
            __builtin_memcpy(to + done, from + done, PreparedLine::kWordChunk);
    }
    for (int i = count; i < gArgs.count && i < kMaxArgs; ++i)
        gArgs.arg[i][0] = '\0';
    gArgs.count = count;
    return statement.wordCount;
}

} // namespace

bool PrepareLine(const char* text, int length, PreparedLine* line) {
    if (length < 0 || length >= kPreparedLineSize) return false;
    memcpy(line->text, text, static_cast<size_t>(length));
    line->text[length] = '\0';
    line->statementCount = 0;
    ArgVector& args = PrepareArgs();
    int words = 0;
    int wordChars = 0;
    for (int offset = 0;;) {
        PreparedLine::Statement& statement = line->statements[line->statementCount++];
        statement.offset = offset;
        statement.shape = ScanStatement(line->text + offset, length - offset);
        statement.firstWord = words;
        statement.wordCount = 0;
        statement.command = KeptCommand{};
        const StatementShape& shape = statement.shape;
        if (shape.end > shape.start) {
            statement.wordCount = SplitArguments(line->text + offset + shape.commandStart,
                                                 shape.end - shape.commandStart, &args);
            if (statement.wordCount > 0) LowerWord(args.arg[0]); // as dispatching would
            for (int i = 0; i < statement.wordCount && statement.wordCount < kMaxArgs; ++i) {
                const int n = static_cast<int>(strlen(args.arg[i])) + 1;
                memcpy(line->words + wordChars, args.arg[i], static_cast<size_t>(n));
                line->wordStart[words++] = static_cast<short>(wordChars);
                wordChars += n;
            }
        }
        if (shape.endedBy != StatementEnd::Semicolon) break;
        offset += shape.end + 1;
    }
    line->wordStart[words] = static_cast<short>(wordChars); // the last word's end
    return true;
}

namespace {

// A statement "SET $variable expression" whose word finds SET's row. What
// only the words and the commands decide holds until the commands change.
bool IsKeptSet(const PreparedLine& line, const PreparedLine::Statement& statement) {
    if (statement.wordCount != 3 || statement.shape.targetEnd >= 0) return false;
    const short* start = line.wordStart + statement.firstWord;
    if (line.words[start[1]] != '$') return false;
    KeptCommand& kept = statement.command;
    if (kept.generation != gCommandsGeneration) {
        kept.row = FindCommand(line.words + start[0]);
        kept.generation = gCommandsGeneration;
    }
    return kept.row >= 0 && gCommands.rows[kept.row].handler == CmdSet;
}

// SET $name expression as RunStatement would run it, without loading the
// words into the ArgVector or dispatching them; false: the statement is no
// such SET (or needs what only RunStatement does), and is left to it.
bool RunKeptSet(const PreparedLine& line, const PreparedLine::Statement& statement, bool* ok) {
    if (statement.setGeneration != gCommandsGeneration) {
        statement.isSet = IsKeptSet(line, statement);
        statement.setGeneration = gCommandsGeneration;
    }
    if (!statement.isSet || (gStatementDepth == 0 && gWatchedResult)) return false;
    const CommandEntry& entry = gCommands.rows[statement.command.row];
    if (!(gShell.cardPresent || entry.allowedWithoutBoard)) return false;
    const short* start = line.wordStart + statement.firstWord;
    const char* name = line.words + start[1];
    ++gStatementDepth;
    *ok = SetVariableStatement(start[1] - start[0] - 1, name, start[2] - start[1] - 1,
                               line.words + start[2], start[3] - start[2] - 1, &statement.set);
    --gStatementDepth;
    if (*ok && gCommands.afterStatement) gCommands.afterStatement();
    return true;
}

} // namespace

bool RunPreparedLine(const PreparedLine& line) {
    for (int k = 0; k < line.statementCount; ++k) {
        const PreparedLine::Statement& statement = line.statements[k];
        const StatementShape& shape = statement.shape;
        if (shape.end <= shape.start) continue;
        bool ok = true;
        if (RunKeptSet(line, statement, &ok)) {
            if (!ok) return false;
            continue;
        }
        const int argc = LoadWords(line, statement);
        if (!RunStatement(line.text + statement.offset, shape, argc, nullptr, &statement.command))
            return false;
    }
    return true;
}
