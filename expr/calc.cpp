#include <cstring>

#include "expr/evaluator.h"
#include "shell/output.h"
#include "shell/shell_state.h"
#include "shell/text.h"

bool CmdCalc(int argc, char** argv, ExprValue* result) {
    static ExprValue calcValue; // persists between CALC commands, initially 0
    char word[kArgSize];
    UpperWord(argv[0], word);

    if (WantsHelp(argc, argv)) {
        LogMessage(kClassOut, "\n");
        LogMessage(kClassOut, " %s expression\n\n", word);
        LogMessage(kClassOut, " Built-in calculator.\n");
        return true;
    }
    if (argc > 2) return LogMessage(kClassErr, "ERROR: %s only takes one parameter.\n", word);
    if (argc == 2) {
        ExprValue value;
        const char* message = "";
        const int column = EvaluateExpression(argv[1], static_cast<int>(strlen(argv[1])), &value,
                                              CurrentScope(), &message);
        // Argument 1 stands after the command word and one blank.
        const int argumentColumn = static_cast<int>(strlen(argv[0])) + 1;
        if (column) return ReportErrorAt(argumentColumn + column - 1, "ERROR: %s\n", message);
        calcValue = value;
    }
    // The assignment form stores what was shown.
    *result = calcValue;
    if (calcValue.isText)
        LogMessage(kClassSet, "\"%s\"\n", calcValue.text);
    else
        LogMessage(kClassSet, "%lXh (%lut)\n", static_cast<unsigned long>(calcValue.number),
                   static_cast<unsigned long>(calcValue.number));
    return true;
}
