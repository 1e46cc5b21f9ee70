#include "script/utility.h"

#include <cstring>

#include "expr/evaluator.h"
#include "hal/hal.h"
#include "platform/process.h"
#include "shell/input.h"
#include "shell/output.h"
#include "shell/shell_state.h"
#include "shell/text.h"

namespace {

// DELAY and SLEEP read a plain number as decimal.
constexpr int kWaitTimeRadix = 10;

// Returns 0 when the text evaluates, otherwise a column counted from 1 within the text, with the
// reason in message. The reason starts as an empty string, so callers can print it even if the
// evaluator sets none.
int Evaluate(const char* text, ExprValue* value, const char** message) {
    *message = "";
    return EvaluateExpression(text, static_cast<int>(strlen(text)), value, CurrentScope(), message);
}

} // namespace

int ArgumentColumn(char** argv, int index) {
    int column = 0;
    // With argv {"print", "$a", "7"} and index 2 the sum is (5 + 1) + (2 + 1) = 9, the offset of
    // "7" counted from 0. Index 0 gives 0.
    for (int i = 0; i < index; ++i)
        column += static_cast<int>(strlen(argv[i])) + 1;
    return column;
}

bool CmdPrint(int argc, char** argv, ExprValue*) {
    if (WantsHelp(argc, argv)) {
        const char* word = argv[0];
        if (!LogMessage(kClassOut, "\n")) return false;
        if (!PrintHelpWithWord(
                word,
                {
                    " %s \"Hello world\\n\"                     = \"Hello world\" (linewrap)\n",
                    " %s $usertext                           = \"hi mom\"\n",
                    " %s $var.s                              = \"4\"\n",
                    " %s $var.s10                            = \"0000000004\"\n",
                    " %s 3c.s                                = \"3C\"\n",
                    " %s 3c.st                               = \"60\"\n",
                    " %s 3c.sh4                              = \"  3C\"\n",
                    " %s 3c.sh04                             = \"003C\"\n",
                    " %s REG[0104h].sh4 \"h\"                  = \"1234h\"\n",
                    " %s \"coords=\" $x.st \",\" $y.st \"\\n\"      = \"coords=4,6\" (linewrap)\n",
                    " %s \"coords={$x.st},{$y.st}\\n\"          = \"coords=4,6\" (linewrap)\n\n",
                }))
            return false;
        return PrintHelp({
            " Prints a message, text token, or any expression that evaluates to text.\n",
            " Use \"\\n\" to wrap to the next line. Any valid expression within {braces}\n",
            " will be processed and substituted by the results.\n",
        });
    }
    for (int i = 1; i < argc; ++i) {
        ExprValue value;
        const char* message = "";
        const int column = ArgumentColumn(argv, i);
        const int errorColumn = Evaluate(argv[i], &value, &message);
        if (errorColumn) {
            LogMessage(kClassErr, "\n");
            return ReportErrorAt(column + errorColumn - 1, "\nERROR: %s\n", message);
        }
        if (!value.isText) {
            LogMessage(kClassErr, "\n");
            return ReportErrorAt(column,
                                 "\nERROR: Expected a text expression here (not numerical).\n");
        }
        ExpandEscapes(value.text);
        // The text is data: a "%" in it prints as it is.
        if (!LogMessage(kClassOut, "%s", value.text)) return false;
    }
    return true;
}

bool CmdInput(int argc, char** argv, ExprValue* result) {
    if (WantsHelp(argc, argv)) {
        char word[kArgSize];
        UpperWord(argv[0], word);
        const char* usage[] = {" %s LINE|KEY|PEEK\n", " %s PEEK\n\n", " $var = %s PEEK\n",
                               " $var = %s LINE\n"};
        if (!LogMessage(kClassOut, "\n")) return false;
        for (const char* line : usage)
            if (!LogMessage(kClassOut, line, word)) return false;
        return PrintHelp({
            " Gets user keyboard input. KEY waits for only one keystroke, where LINE will\n",
            " cause this command to wait until the user types the Enter key. PEEK is\n",
            " similar to KEY, but returns immediately (with $var=) if user had not\n",
            " hit any key. If user did hit a key, then $var will contain that value.\n",
        });
    }
    if (argc < 2) return LogMessage(kClassErr, "ERROR: Not enough arguments.\n");
    if (argc > 2) return LogMessage(kClassErr, "ERROR: Too many arguments.\n");

    char text[kLineSize] = {};
    // The counts 4, 5 and 5 take in the terminating zero, so a longer word such as "keys" doesn't
    // pass for "key".
    if (CompareNoCaseN(argv[1], "key", 4) == 0) {
        ReadKeyName(text);
    } else if (CompareNoCaseN(argv[1], "peek", 5) == 0) {
        // With no key waiting, text stays the empty string it was set to above, and that becomes
        // the result. KeyWaiting is false after the end of input, so PEEK then returns at once and
        // doesn't enter WaitKey.
        if (KeyWaiting()) ReadKeyName(text);
    } else if (CompareNoCaseN(argv[1], "line", 5) == 0) {
        // ReadLine returns null for an empty line, which is a valid answer here and gives an empty
        // text. The line isn't put into the history.
        if (!ReadLine(text, sizeof text, false)) text[0] = '\0';
    } else {
        return ReportErrorAt(ArgumentColumn(argv, 1), "ERROR: Invalid argument.\n");
    }
    SetText(result, text);
    return true;
}

bool CmdShell(int argc, char** argv, ExprValue* result) {
    char word[kArgSize];
    UpperWord(argv[0], word);
    if (WantsHelp(argc, argv)) {
        const char* usage[] = {
            "\n",
            " [$retval =] %s\n",
            " [$retval =] %s \"command-line\"\n",
            " [$retval =] %s \"command\" [\"arg1\"] [\"arg2\"] [..]\n\n",
            "\n",
            " %s\n",
            " %s \"dir\"\n",
            " %s \"dir /b \"+$filemask\n",
            " %s \"dir\" \"/b\" $filemask\n",
            " $ProgErrorCode = %s \"prog /x /y /z\"\n",
            "\n",
            "Start a command line shell, or execute one command line and return to TESK.\n",
            "To get the return value of the executable, place a user variable after\n",
            "the expression.\n",
        };
        for (const char* line : usage)
            if (!LogMessage(kClassOut, line, word)) return false;
        return true;
    }
    if (argc < 2) {
        LogMessage(kClassOut, "\n");
        LogMessage(kClassOut, "Starting command line shell.\n");
        LogMessage(kClassOut, "To return to TESK, type:  EXIT <ENTER>\n");
        // The return value is stored unsigned: -1 from the shell leaves 4294967295 in result.
        SetNumber(result, static_cast<uint32_t>(RunInteractiveShell()));
        return true;
    }

    char command[kShellCommandSize];
    size_t length = 0;
    bool tooLong = false;
    // The command line is put together from all arguments before anything runs, joined by single
    // blanks: "dir" and "/b" give 3 + 1 + 2 = 6 characters. An argument that doesn't evaluate, or
    // evaluates to a number, ends the command with nothing started.
    for (int i = 1; i < argc; ++i) {
        ExprValue value;
        const char* message = "";
        const int column = ArgumentColumn(argv, i);
        const int errorColumn = Evaluate(argv[i], &value, &message);
        if (errorColumn) return ReportErrorAt(column + errorColumn - 1, "ERROR: %s\n", message);
        if (!value.isText)
            return ReportErrorAt(column - 1,
                                 "ERROR: All SHELL arguments must be text (not numbers).\n");
        const size_t textLength = strlen(value.text);
        const size_t needed = (i > 1 ? 1 : 0) + textLength;
        // Equality counts as too long because one cell is kept for the terminator: of 512 cells,
        // 511 can hold text. Once an argument has been refused, later ones are still evaluated and
        // checked for type, but none is appended, so a short one can't slip in behind the gap.
        if (tooLong || length + needed >= sizeof command) {
            tooLong = true;
            continue;
        }
        if (i > 1) command[length++] = ' ';
        memcpy(command + length, value.text, textLength);
        length += textLength;
    }
    // A cut command line could run something other than what was asked for.
    if (tooLong)
        return LogMessage(kClassErr,
                          "ERROR: The SHELL command line is longer than %u characters.\n",
                          static_cast<unsigned>(kShellCommandSize - 1));
    command[length] = '\0';
    SetNumber(result, static_cast<uint32_t>(RunShellCommand(command)));
    return true;
}

bool CmdDelay(int argc, char** argv, ExprValue*) {
    if (WantsHelp(argc, argv)) {
        return PrintHelp({"\n", " DELAY time\n\n", " Delay for a given number of microseconds.\n",
                          " time - Delay time in microseconds (decimal).\n"});
    }
    if (argc != 2) return LogMessage(kClassErr, "ERROR: Invalid/missing argument.\n");
    uint32_t microseconds = 0;
    // ParseNumericArgument returns 0 on success; with any other value the command ends without
    // waiting.
    if (ParseNumericArgument(argv[1], kWaitTimeRadix, &microseconds) != 0)
        return LogMessage(kClassErr, "ERROR: '%s' isn't a valid delay time.\n", argv[1]);
    halDelayUs(microseconds);
    return true;
}

bool CmdSleep(int argc, char** argv, ExprValue*) {
    if (WantsHelp(argc, argv)) {
        return PrintHelp({"\n", " SLEEP time\n\n", " Sleep for a given number of milliseconds.\n",
                          " time - Sleep time in milliseconds (decimal).\n"});
    }
    if (argc != 2) return LogMessage(kClassErr, "ERROR: Invalid/missing argument.\n");
    uint32_t milliseconds = 0;
    if (ParseNumericArgument(argv[1], kWaitTimeRadix, &milliseconds) != 0)
        return LogMessage(kClassErr, "ERROR: '%s' isn't a valid sleep time.\n", argv[1]);
    // A time of 0 is valid and returns without calling the sleep function at all.
    if (milliseconds) halSleepMs(milliseconds);
    return true;
}

void GetTeskVersionText(char* buffer, size_t size) {
    halGetVersionText("TESK", "test utility", " $Revision: 180 $", buffer, size);
}

bool CmdVer(int argc, char** argv, ExprValue*) {
    if (WantsHelp(argc, argv)) {
        return PrintHelp({"\n", " VER\n", "\n", " Shows build version information.\n"});
    }
    char text[256];
    GetTeskVersionText(text, sizeof text);
    // The text goes through "%s" so that a percent sign in it isn't taken as a format.
    return LogMessage(kClassOut, "%s", text);
}

bool CmdQuit(int argc, char** argv, ExprValue*) {
    if (WantsHelp(argc, argv)) {
        return PrintHelp({"Quit program.\n"});
    }
    // This sets a flag and reports success; the program doesn't end here. ExecuteLine doesn't look
    // at the flag, so in "q; ver" the second statement still runs.
    gShell.quitRequested = true;
    return true;
}
