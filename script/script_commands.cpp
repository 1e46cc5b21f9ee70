#include "script/script_commands.h"

#include <cstdio>
#include <cstring>

#include "expr/evaluator.h"
#include "platform/files.h"
#include "script/script_context.h"
#include "shell/execute.h"
#include "shell/output.h"
#include "shell/shell_state.h"
#include "shell/text.h"

namespace {

constexpr int kWordSize = 64;
// Also bounds the read when a file that begins with "'" has no line break.
constexpr int kFirstLineLimit = 4096; // enough for any description; the rest is cut anyway

bool IsLineEnd(int c) {
    // Windows read these files in text mode, where "\r\n" arrives as "\n".
    return c == EOF || c == '\n' || c == '\f' || c == '\r';
}

// The first line of a file without its leading "'"; false when the file
// does not open or does not begin with "'".
bool ReadDescriptionLine(const std::string& path, std::string* line) {
    // The text is appended to `line`, so callers pass an empty string.
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return false;
    bool described = fgetc(file) == '\'';
    if (described) {
        for (int c = fgetc(file); !IsLineEnd(c) && line->size() < kFirstLineLimit; c = fgetc(file))
            *line += static_cast<char>(c);
    }
    fclose(file);
    return described;
}

// Lists the scripts of one search path; false when the user ended the
// output at a page pause.
bool ListSlot(const char* slot, int* listed) {
    LogMessage(kClassOut, "\n AVAILABLE SCRIPT FILES ::: %s*.txt\n", slot);
    LogMessage(kClassOut, " %s\n", std::string(78, '-').c_str());
    int count = 0;
    for (const std::string& name : ListFilesWithSuffix(slot, ".txt")) {
        std::string line, description;
        // Only files whose first character is "'" and whose first line contains a "-" are listed
        // and counted; the others are passed over silently.
        if (!ReadDescriptionLine(std::string(slot) + name, &line)) continue;
        // The text is kept one character narrower than the console: at a width of 80 it has at
        // most 79.
        if (!DescribeScript(line.c_str(), gShell.consoleWidth - 1, &description)) continue;
        if (!LogMessage(kClassOut, "%s\n", description.c_str())) return false;
        ++count;
    }
    // `count` covers this folder alone, while `listed` adds up over all folders and becomes the
    // result of RUN.
    if (count == 0) LogMessage(kClassOut, " No script files in current directory.\n");
    *listed += count;
    return true;
}

const SectionEntry* FindSection(const ScriptContext* ctx, const char* name) {
    for (const SectionEntry& entry : ctx->sections)
        if (entry.name[0] && EqualNoCase(entry.name, name)) return &entry;
    return nullptr;
}

} // namespace

bool DescribeScript(const char* line, int width, std::string* description) {
    // The first "-" divides name from description. "foo.txt - Demo" gives "foo.txt " padded to 42
    // characters, then " - " and "Demo", 49 in all, so the descriptions line up under each other
    // whatever the length of the name.
    const char* dash = strchr(line, '-');
    if (!dash) return false;
    description->clear();
    // Adds one character, or returns false once `width` is reached. The dots replace the last
    // three characters already there: at width 10 the eleventh character turns "abcdefghij" into
    // "abcdefg...". A text of exactly 10 stays whole.
    auto append = [&](char c) {
        if (static_cast<int>(description->size()) < width) {
            *description += c;
            return true;
        }
        if (width >= 3) description->replace(static_cast<size_t>(width) - 3, 3, "...");
        return false;
    };
    const int dashAt = static_cast<int>(dash - line);
    const int nameLength = dashAt < kListingNameWidth ? dashAt : kListingNameWidth;
    // A cut line still counts as a description, so running out of width returns true.
    for (int i = 0; i < kListingNameWidth; ++i)
        if (!append(i < nameLength ? line[i] : ' ')) return true;
    for (const char c : {' ', '-', ' '})
        if (!append(c)) return true;
    const char* rest = dash + 1;
    // The separator already ends in a blank, so those after the dash are dropped.
    while (*rest == ' ')
        ++rest;
    for (; *rest; ++rest)
        if (!append(*rest)) return true;
    return true;
}

bool CmdRun(int argc, char** argv, ExprValue* result) {
    if (WantsHelp(argc, argv)) {
        LogMessage(kClassOut, "\n");
        LogMessage(kClassOut, " RUN foo.txt\n");
        LogMessage(kClassOut, " foo\n");
        LogMessage(kClassOut, "\n");
        LogMessage(kClassOut,
                   " Runs a script file. Text consists of legal TESK commands. Typing 'RUN' and\n");
        LogMessage(
            kClassOut,
            " suffixing the script file with '.txt' is optional. ALSO NOTE: If you create\n");
        LogMessage(kClassOut,
                   " a script file named '%s', it will be loaded when TESK first starts\n",
                   "tesk.txt");
        LogMessage(kClassOut, " up.\n");
        return LogMessage(kClassOut, " scriptfile - Filename of text scriptfile.\n");
    }
    // Drops the word RUN by moving the text of each argument down one place: "RUN foo 1" becomes
    // "foo", "1", "" and is run with a count of 2. The strings are copied, not the pointers, so
    // each argument's buffer must have room for the text of the next.
    if (argc > 1) {
        for (int i = 0; i + 1 < argc; ++i)
            memmove(argv[i], argv[i + 1], strlen(argv[i + 1]) + 1);
        argv[argc - 1][0] = '\0';
        return RunScript(argv, true, argc - 1, result);
    }
    int listed = 0;
    for (const char* slot : gShell.runPaths) {
        // An empty slot is an unused one here and gets no heading.
        if (!slot[0]) continue;
        if (!ListSlot(slot, &listed)) return false;
    }
    SetNumber(result, static_cast<uint32_t>(listed));
    return true;
}

bool CmdRunPath(int argc, char** argv, ExprValue*) {
    if (WantsHelp(argc, argv)) {
        LogMessage(kClassOut, "\n");
        LogMessage(kClassOut, " RUNPATH [path1[ path2 path3 .. pathN]]\n");
        LogMessage(kClassOut, " RUNPATH c:\\ ..\\Scripts \"D:\\work\\My Tesk Scripts\"\n");
        LogMessage(kClassOut, "\n");
        return LogMessage(
            kClassOut,
            " Sets path of where to RUN scripts from. Up to %d paths can be specified.\n",
            kRunPathCount);
    }
    if (argc - 1 > kRunPathCount)
        return LogMessage(kClassErr, "ERROR: RUNPATH takes only up to %d arguments.\n",
                          kRunPathCount);
    if (argc > 1) {
        // Follows the place of the current argument in the line, counting one blank between words:
        // for "RUNPATH a b" it is 8 for "a" and 10 for "b".
        int column = static_cast<int>(strlen(argv[0])) + 1;
        for (int i = 1; i < argc; ++i) {
            ExprValue value;
            const char* path = argv[i];
            // An argument that does not evaluate is taken literally, so a bare path needs no
            // quotes. One that evaluates must give text, and that text becomes the path.
            if (EvaluateExpression(argv[i], static_cast<int>(strlen(argv[i])), &value,
                                   CurrentScope(), nullptr) == 0) {
                if (!value.isText)
                    return ReportErrorAt(
                        column, "ERROR: The Path argument must be text (not a numerical value).\n");
                path = value.text;
            }
            char* slot = gShell.runPaths[i - 1];
            const size_t length = strlen(path);
            // Slots end in "/" because ListSlot and OpenScriptFile put a file name directly behind
            // them: "scripts" is stored as "scripts/". An empty path stays empty, as a "/" alone
            // would mean the root folder.
            snprintf(slot, kRunPathSize, "%s%s", path,
                     length == 0 || path[length - 1] == '/' ? "" : "/");
            column += static_cast<int>(strlen(argv[i])) + 1;
        }
        // The new list replaces the old one entirely: with two paths argc is 3, and the slots from
        // index 2 on are cleared.
        for (int slot = argc - 1; slot < kRunPathCount; ++slot)
            gShell.runPaths[slot][0] = '\0';
    }
    // Reached with or without arguments, so RUNPATH alone shows the current paths and a change is
    // confirmed by showing the result.
    for (const char* slot : gShell.runPaths)
        if (slot[0] && !LogMessage(kClassSet, "RUNPATH = %s\n", slot)) return false;
    return true;
}

bool CmdSection(int argc, char** argv, ExprValue*) {
    if (WantsHelp(argc, argv)) {
        char word[kWordSize];
        UpperWord(argv[0], word);
        LogMessage(kClassOut, "\n");
        LogMessage(kClassOut, " %s sectionname\n\n", word);
        return LogMessage(kClassOut, " Marks current location with the given sectionname.\n");
    }
    if (argc > 2) return LogMessage(kClassErr, "ERROR: Invalid number of arguments.\n");
    if (argc == 2 && strlen(argv[1]) > kSectionNameSize - 1)
        return LogMessage(kClassErr, "ERROR: Section name must not exceed %d characters.\n",
                          kSectionNameSize);
    // Nothing is recorded here: RegisterSections has already noted every name and offset, which is
    // what lets GOTO jump forward to a section not yet passed.
    return true;
}

bool CmdGoto(int argc, char** argv, ExprValue*) {
    if (WantsHelp(argc, argv)) {
        char word[kWordSize];
        UpperWord(argv[0], word);
        LogMessage(kClassOut, "\n");
        LogMessage(kClassOut, " %s sectionname|expression\n\n", word);
        LogMessage(kClassOut,
                   " %s foo                                    - Goes to a section named \"foo\"\n",
                   word);
        LogMessage(
            kClassOut,
            " %s $var                                   - Goes to the section named in $var\n\n",
            word);
        return LogMessage(kClassOut, " Goes to the location marked with sectionname.\n");
    }
    if (argc != 2) return LogMessage(kClassErr, "ERROR: Incorrect number of arguments.\n");
    ScriptContext* ctx = gShell.currentScript;
    // Outside a script there is no position to move, and the command succeeds without effect.
    if (!ctx) return true;
    // The argument is tried as a section name before it is evaluated, so a section called "foo" is
    // found even if a variable has that name.
    if (const SectionEntry* entry = FindSection(ctx, argv[1])) {
        // The offset is that of the word "section" itself, so the next line RunScript executes
        // begins with the SECTION command.
        ctx->position = entry->offset;
        return true;
    }
    ExprValue value;
    // Evaluated in the script's own scope, so a variable of the running script can name the
    // target.
    if (EvaluateExpression(argv[1], static_cast<int>(strlen(argv[1])), &value, ctx->scope,
                           nullptr) != 0)
        return LogMessage(kClassErr, "ERROR: '%s' section not found.\n", argv[1]);
    if (!value.isText)
        return LogMessage(kClassErr,
                          "ERROR: The value for a section name must be a text value, not "
                          "numerical ('%s'==%lXh).\n",
                          argv[1], static_cast<unsigned long>(value.number));
    if (const SectionEntry* entry = FindSection(ctx, value.text)) {
        ctx->position = entry->offset;
        return true;
    }
    return LogMessage(kClassErr,
                      "ERROR: No section named '%s' (nor it's value: '%s') were found.\n", argv[1],
                      value.text);
}
