/*
 * Commands that decide whether, how often or how other commands run: IF, ELSE, WHILE and the
 * single-step switch. The condition arrives as the single word argv[1]; the words after it are
 * joined into one line again and go to ExecuteLine, or in a loop are prepared once and run from
 * that form. IF leaves its result in lastIfValue, where a later ELSE finds it, while WHILE keeps
 * its value to itself.
 */
#include "script/control.h"

#include <cstring>
#include <strings.h>

#include "expr/evaluator.h"
#include "shell/arguments.h"
#include "shell/execute.h"
#include "shell/input.h"
#include "shell/output.h"
#include "shell/shell_state.h"
#include "shell/text.h"

// Global, so ELSE answers to whichever IF was evaluated last, including one that ran inside
// another body.
ExprValue lastIfValue;

namespace {

// Joins argv[first..argc) with single blanks into `body`. False when the
// words do not fit: running a cut-off statement could do something else
// entirely, so an over-long body is refused rather than shortened.
bool JoinBody(int first, int argc, char** argv, char (&body)[kBodySize], int* length) {
    int n = 0;
    for (int i = first; i < argc; ++i) {
        const int wordLength = static_cast<int>(strlen(argv[i]));
        // Every word but the first also needs its blank: "set" and "x" take 3 + 2 = 5 characters.
        // The limit keeps one byte for the terminator, and *length is set only when everything
        // fits.
        const int needed = wordLength + (i > first ? 1 : 0);
        if (n + needed > kBodySize - 1) return false;
        if (i > first) body[n++] = ' ';
        memcpy(body + n, argv[i], static_cast<size_t>(wordLength));
        n += wordLength;
    }
    body[n] = '\0';
    *length = n;
    return true;
}

bool BodyTooLong(const char* construct) {
    return LogMessage(kClassErr,
                      "ERROR: The statements of the %s construct exceed %d characters.\n",
                      construct, kBodySize - 1);
}

// Argument 1 stands after the command word and one blank.
int ConditionColumn(char** argv) {
    return static_cast<int>(strlen(argv[0])) + 1;
}

} // namespace

bool CmdIf(int argc, char** argv, ExprValue*) {
    if (WantsHelp(argc, argv))
        return PrintHelp(
            {"\n", " IF expression [THEN] statements\n\n", " Conditional IF construct.\n"});
    const int first = argc > 2 && strncasecmp(argv[2], "THEN", 4) == 0 ? 3 : 2;
    // "IF x" has argc 2 and first 2, "IF x THEN" has argc 3 and first 3: both lack statements and
    // are refused before the condition is evaluated.
    if (first >= argc) return LogMessage(kClassErr, "ERROR: Improper IF construct.\n");
    const char* message = "";
    const int column = EvaluateExpression(argv[1], static_cast<int>(strlen(argv[1])), &lastIfValue,
                                          CurrentScope(), &message);
    // Zero means success. With "IF", an error in column 1 of the expression gives 3 + 1 - 1 = 3,
    // the number of characters before it on the line.
    if (column) return ReportErrorAt(ConditionColumn(argv) + column - 1, "ERROR: %s\n", message);
    // A false condition is a success, not an error. The body is not even joined then, so its
    // length is checked only when it is about to run.
    if (!IsTrue(lastIfValue)) return true;
    char body[kBodySize];
    int length = 0;
    if (!JoinBody(first, argc, argv, body, &length)) return BodyTooLong("IF");
    return ExecuteLine(body, length);
}

bool CmdElse(int argc, char** argv, ExprValue*) {
    if (WantsHelp(argc, argv))
        return PrintHelp(
            {"\n", " ELSE statements\n\n", " Contrary condition of the last IF statement.\n"});
    if (argc < 2) return LogMessage(kClassErr, "ERROR: Missing statements in ELSE construct.\n");
    if (IsTrue(lastIfValue)) return true;
    char body[kBodySize];
    int length = 0;
    if (!JoinBody(1, argc, argv, body, &length)) return BodyTooLong("ELSE");
    return ExecuteLine(body, length);
}

bool CmdWhile(int argc, char** argv, ExprValue*) {
    if (WantsHelp(argc, argv))
        return PrintHelp(
            {"\n", " WHILE expression [DO] statements\n\n", " Conditional WHILE construct.\n"});
    const int first = argc > 2 && strncasecmp(argv[2], "DO", 2) == 0 ? 3 : 2;
    if (first >= argc) return LogMessage(kClassErr, "ERROR: Improper WHILE construct.\n");
    // The body overwrites the ArgVector, so the condition and the body are
    // kept in buffers of our own.
    char condition[kBodySize];
    snprintf(condition, sizeof condition, "%s", argv[1]);
    const int conditionLength = static_cast<int>(strlen(condition));
    const int conditionColumn = ConditionColumn(argv);
    char body[kBodySize];
    int length = 0;
    if (!JoinBody(first, argc, argv, body, &length)) return BodyTooLong("WHILE");

    const char* scope = CurrentScope();
    ExprValue value;
    const char* message = "";
    ExpressionHandle handle; // `condition` stays where it is for the whole loop
    const int column = EvaluateKept(&handle, condition, conditionLength, &value, scope, &message);
    if (column) return ReportErrorAt(conditionColumn + column - 1, "ERROR: %s\n", message);
    // The body's text stays the same round after round: it is split once.
    PreparedLine prepared;
    // A body that cannot be prepared is no error: each round then passes its text to ExecuteLine
    // instead.
    const bool isPrepared = PrepareLine(body, length, &prepared);
    while (IsTrue(value)) {
        // Asked before every round, so that a loop whose condition stays true can still be
        // interrupted; it then ends as a failed body does, with false.
        if (InterruptPending()) return false;
        if (!(isPrepared ? RunPreparedLine(prepared) : ExecuteLine(body, length))) return false;
        // Evaluated again after the body, which may have changed what the condition reads. An
        // error in a later round is reported without a column.
        if (EvaluateKept(&handle, condition, conditionLength, &value, scope, &message) != 0)
            return LogMessage(kClassErr, "ERROR: %s\n", message);
    }
    return true;
}

bool CmdSingleStep(int argc, char** argv, ExprValue*) {
    char word[kBodySize];
    // Help and error texts show the command word as it was typed, in capitals.
    UpperWord(argv[0], word);
    if (WantsHelp(argc, argv)) {
        LogMessage(kClassOut, "\n");
        LogMessage(kClassOut, " %s [ON|OFF]\n\n", word);
        return LogMessage(kClassOut, " Runs scripts one line at a time.\n");
    }
    if (argc > 2) return LogMessage(kClassErr, "ERROR: Too many arguments.\n");
    // Without an argument the setting is only shown, not changed.
    if (argc == 1)
        return LogMessage(kClassSet, "SingleStep = %s\n", gShell.singleStep ? "ON" : "OFF");
    if (!ParseOnOff(argv[1], &gShell.singleStep))
        return LogMessage(kClassErr, "ERROR: %s accepts only ON or OFF\n", word);
    return true;
}
