// VERBOSE, FLOG and H: the commands that steer output.
#include "shell/output_commands.h"

#include <cstdio>
#include <cstring>

#include "expr/evaluator.h"
#include "platform/files.h"
#include "shell/arguments.h"
#include "shell/output.h"
#include "shell/shell_state.h"
#include "shell/text.h"

namespace {

// "CMD:ON", "out=off", ... applied to `mask`; false for an unknown word.
bool ApplyClassSwitch(const char* word, unsigned* mask) {
    static const struct {
        const char* name;
        unsigned bit;
    } kClasses[] = {{"CMD", kClassCmd}, {"OUT", kClassOut}, {"SET", kClassSet}};
    for (const auto& c : kClasses) {
        const char* value = OptionValue(word, c.name);
        bool on = false;
        if (!value || !ParseOnOff(value, &on)) continue;
        *mask = on ? *mask | c.bit : *mask & ~c.bit;
        return true;
    }
    return false;
}

const char* OnOff(unsigned mask, unsigned bit) {
    return (mask & bit) ? "ON" : "OFF";
}

} // namespace

bool CmdVerbose(int argc, char** argv, ExprValue*) {
    if (WantsHelp(argc, argv)) {
        return PrintHelp(
            {"\n", " VERBOSE [CMD:ON|OFF] [OUT:ON|OFF] [SET:ON|OFF]\n", " VERBOSE CMD:OFF OUT:ON\n",
             " VERBOSE SET:OFF\n", "\n",
             " Selects verbose levels of command-line and prompt (CMD), output generated\n",
             " by most commands (OUT), and output generated from the SET command (SET).\n"});
    }
    const ScriptFrame* script = gShell.scriptFrame;
    const bool inScript = gShell.scriptDepth > 0 && script;
    unsigned* mask = &gShell.consoleMask;
    if (inScript && strcmp(script->args[0], "tesk.txt") != 0) mask = &gShell.scriptMask;
    for (int i = 1; i < argc; ++i)
        if (!ApplyClassSwitch(argv[i], mask))
            return LogMessage(kClassErr, "ERROR: \"%s\" is unknown.", argv[i]);
    if (argc == 1 || !inScript) {
        unsigned eff = EffectiveConsoleMask();
        LogMessage(kClassSet, "VERBOSE = CMD:%s OUT:%s SET:%s\n", OnOff(eff, kClassCmd),
                   OnOff(eff, kClassOut), OnOff(eff, kClassSet));
    }
    return true;
}

bool CmdFlog(int argc, char** argv, ExprValue*) {
    if (WantsHelp(argc, argv)) {
        return PrintHelp({"\n", " FLOG Filename [CMD|OUT|SET:ON|OFF]\n",
                          " FLOG log.txt CMD:OFF OUT:ON\n", " FLOG log.txt SET:OFF\n", "\n",
                          " Writes to Filename one or more of the following:\n",
                          "      CMD - output from command-line and prompts\n",
                          "      OUT - any general output or output from PRINT command\n",
                          "      SET - output generated from the SET command\n\n",
                          " If Filename already exists, output is appended to file.\n",
                          " To stop file logging, set the filename to NUL.\n"});
    }
    const bool inScript = gShell.scriptDepth > 0;
    if (argc > 1 && EqualNoCase(argv[1], "NUL")) {
        if (!gShell.logFile)
            return LogMessage(kClassErr,
                              "ERROR: FLOG NUL can only be used after file logging is started.\n");
        fclose(gShell.logFile);
        gShell.logFile = nullptr;
        LogMessage(kClassAll, "FLOG stopped file logging.\n");
        return true;
    }
    // As with VERBOSE, the words before an unknown one have taken effect.
    unsigned& mask = gShell.fileMask;
    for (int i = 2; i < argc; ++i)
        if (!ApplyClassSwitch(argv[i], &mask))
            return LogMessage(kClassErr, "ERROR: \"%s\" is unknown.", argv[i]);
    if (argc == 1 || !inScript) {
        LogMessage(kClassSet, "FLOG VERBOSE = CMD:%s OUT:%s SET:%s\n", OnOff(mask, kClassCmd),
                   OnOff(mask, kClassOut), OnOff(mask, kClassSet));
    }
    if (argc < 2) return true;

    char name[kExprTextSize];
    ExprValue value;
    if (EvaluateExpression(argv[1], static_cast<int>(strlen(argv[1])), &value, CurrentScope(),
                           nullptr) != 0)
        snprintf(name, sizeof name, "%s", argv[1]);
    else if (value.isText)
        snprintf(name, sizeof name, "%s", value.text);
    else
        snprintf(name, sizeof name, "%u", value.number);
    if (gShell.logFile) {
        fclose(gShell.logFile);
        gShell.logFile = nullptr;
    }
    gShell.logFile = OpenFileForWriting(name, "a");
    snprintf(gShell.logName, sizeof gShell.logName, "%s", name);
    if (!gShell.logFile)
        return LogMessage(kClassErr, "ERROR: Could not open file '%s' for writing.\n", name);
    return true;
}

bool CmdHalt(int argc, char** argv, ExprValue* result) {
    if (WantsHelp(argc, argv)) {
        return PrintHelp({"\n", " H [Lines]\n", "\n", " Set halt lines.\n",
                          " Lines - The number of lines to display before pausing.\n",
                          "         Set lines to 0 to never pause display.\n"});
    }
    if (argc == 2) {
        // The result receives the setting from before the change, so a caller can restore it
        // later. With no argument or more than one, H only reports the setting.
        SetNumber(result, static_cast<uint32_t>(gShell.haltLines));
        uint32_t lines = 0;
        if (ParseNumericArgument(argv[1], 10, &lines) != 0)
            return LogMessage(kClassErr, "ERROR: Invalid argument.\n");
        gShell.haltLines = static_cast<int>(lines);
    }
    LogMessage(kClassSet, "Current Halt setting: %d lines\n", gShell.haltLines);
    return true;
}
