/*
 * Carries out SET: it views, writes, lists and prompts for variables and tokens, and serves kept
 * SET statements and token assignments as well. A target starting with $ goes to the variable
 * store; other targets are rewritten if they are a bare register number and then handed to
 * ReadToken or WriteToken. An expression is evaluated before its target is written, so a failing
 * one leaves the target as it was. Helpers pass errors up as a 1-based column and a message, which
 * the command shifts to where the argument was typed. Prompting prints a description, reads a line
 * and takes an empty one as no change.
 */
#include "expr/set.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "chipdef/chipdef.h"
#include "chipdef/descriptions.h"
#include "expr/evaluator.h"
#include "expr/tokens.h"
#include "expr/variables.h"
#include "shell/input.h"
#include "shell/output.h"
#include "shell/shell_state.h"

namespace {

constexpr int kPromptLineSize = 256; // 255 characters and a NUL

int Fail(const char** message, int column, const char* text) {
    *message = text;
    return column;
}

int Length(const char* text) {
    return static_cast<int>(strlen(text));
}

// A number literal names a register: "REG[%0*Xh]". Returns how many
// characters the rewrite added (0 when the text is no literal).
int RewriteRegisterIndex(const char* text, int length, char* out, size_t size) {
    int radix = 0;
    if (length <= 0 || !IsNumberLiteral(text, length, kDefaultRadix, &radix)) {
        // Other targets are copied as they are, because the callers go on with `out` alone and
        // rely on its closing NUL.
        snprintf(out, size, "%.*s", length, text);
        return 0;
    }
    // With four index digits "28" becomes "REG[0028h]": ten characters for two, so 8 is returned.
    snprintf(out, size, "REG[%0*Xh]", TokenIndexDigits(), ParseUnsigned(text, length, radix));
    return Length(out) - length;
}

// A column past the rewritten token points into what follows it.
int CorrectColumn(int column, int tokenLength, int added) {
    // For "28" rewritten to ten characters, column 12 (the value after the token) becomes 12 - 8 =
    // 4, its place behind the typed "28 ". Columns inside the token stay, so column 1 still marks
    // its start.
    return column > tokenLength ? column - added : column;
}

void PrintValue(const char* name, const ExprValue& value) {
    if (!MessageWanted(kClassSet)) return;
    if (value.isText)
        LogMessage(kClassSet, "%s = \"%s\"\n", name, value.text);
    else
        LogMessage(kClassSet, "%s = %Xh (%lut)\n", name, value.number,
                   static_cast<unsigned long>(value.number));
}

bool ListVariables() {
    const char* scope = CurrentScope();
    int n = 0;
    // Walks the names by position until there is none; `n` ends as the number of names seen, which
    // tells an empty scope from a listed one. The value is read back under the same scope that
    // supplied the name.
    for (const char* name; (name = NthVariableName(n, scope)) != nullptr; ++n) {
        ExprValue value;
        ReadVariable(name, Length(name), &value, scope);
        bool shown;
        if (value.isText)
            shown = LogMessage(kClassSet, "%s = \"%s\"\n", name, value.text);
        else
            shown = LogMessage(kClassSet, "%s = %Xh (%lut)\n", name, value.number,
                               static_cast<unsigned long>(value.number));
        // LogMessage returning false cuts the listing short, which still counts as success.
        if (!shown) return true;
    }
    if (n == 0) LogMessage(kClassSet, "No user variables were found.\n");
    return true;
}

// Evaluates argument 2 in the current scope (through `handle` where the
// caller keeps one); an error is reported under it.
bool EvaluateArgument(const char* text, int length, int column, ExprValue* value,
                      ExpressionHandle* handle = nullptr) {
    const char* message = "";
    const int error = handle ? EvaluateKept(handle, text, length, value, CurrentScope(), &message)
                             : EvaluateExpression(text, length, value, CurrentScope(), &message);
    // `column` counts from 0 and `error` from 1, hence the - 1: an error in the first character of
    // the expression is reported at `column` itself.
    if (error) return ReportErrorAt(column + error - 1, "ERROR: %s\n", message);
    return true;
}

// SET $name [expression]; `expression` nullptr shows the variable.
bool SetVariable(const char* name, int nameLength, const char* expression, int expressionLength,
                 int argumentColumn, KeptSet* kept = nullptr) {
    const int expressionColumn = argumentColumn + nameLength + 1;
    // A loop sets the same variable round after round; the hint is checked
    // against the name, so any name may use it.
    static VariableHint hint;
    ScratchValue scratch;
    ExprValue& value = scratch.value();
    if (expression) {
        if (!EvaluateArgument(expression, expressionLength, expressionColumn, &value,
                              kept ? &kept->expression : nullptr))
            return false;
        // A kept statement has a hint of its own that meets just the one name, and so takes
        // WriteSlot; other calls share the static hint, whose name may differ from call to call.
        if (!(kept ? WriteSlot(name, nameLength, value, CurrentScope(), &kept->target)
                   : WriteVariable(name, nameLength, value, CurrentScope(), &hint)))
            return ReportErrorAt(argumentColumn, "ERROR: Failed to create user variable; exceeded "
                                                 "maximum number of variables.\n");
    } else if (!ReadVariable(name, nameLength, &value, CurrentScope(), &hint)) {
        return ReportErrorAt(argumentColumn, "ERROR: Variable does not exist.\n");
    }
    PrintValue(name, value);
    return true;
}

// Folds A to Z by hand, so the locale has no say, and copies the NUL too by running up to `i ==
// length`. A text that does not fit with its NUL is refused before `key` is touched.
bool LowerKey(const char* text, char* key, size_t size) {
    const size_t length = strlen(text);
    if (length >= size) return false;
    for (size_t i = 0; i <= length; ++i)
        key[i] =
            static_cast<char>(text[i] >= 'A' && text[i] <= 'Z' ? text[i] + ('a' - 'A') : text[i]);
    return true;
}

} // namespace

bool SetVariableStatement(int wordLength, const char* name, int nameLength, const char* expression,
                          int expressionLength, KeptSet* kept) {
    return SetVariable(name, nameLength, expression, expressionLength, wordLength + 1, kept);
}

bool SetOutputShown() {
    return (EffectiveConsoleMask() & kClassSet) != 0 ||
           (gShell.scriptDepth > 0 && gShell.singleStep);
}

int AssignToken(const char* target, int length, const ExprValue& value, bool show,
                const char** message) {
    char token[kArgSize + 16];
    const int added = RewriteRegisterIndex(target, length, token, sizeof token);
    const int column = WriteToken(token, Length(token), value, show, message);
    return column ? CorrectColumn(column, Length(token), added) : 0;
}

int ShowFeatureRange(const char* key, const char* prefix, const char** message) {
    char lower[kMaxFeatureKeyLength + 1];
    // The length test has to come first: when LowerKey refuses, `lower` is not filled, and ||
    // keeps FeatureExists from reading it.
    ChipDef& chip = TheChipDef();
    if (!LowerKey(key, lower, sizeof lower) || !chip.FeatureExists(lower))
        return Fail(message, 1, "Unknown feature or token.");
    std::string reference;
    FeatureReference(lower, &reference, prefix ? prefix : "", "\n", gShell.consoleWidth);
    LogMessage(kClassOut, "%s\n", reference.c_str());
    return 0;
}

// ShowFeatureRange doubles as the check that the key exists and fits, so its error ends the call
// and nothing below has to test the key again.
int PromptFeatureValue(const char* key, const char** message) {
    const int column = ShowFeatureRange(key, nullptr, message);
    if (column) return column;
    char lower[kMaxFeatureKeyLength + 1];
    LowerKey(key, lower, sizeof lower);
    ChipDef& chip = TheChipDef();
    if (chip.FeatureReadOnly(lower))
        LogMessage(kClassOut, "WARNING: This feature is read-only and should not be set.\n");
    switch (chip.FeatureType(lower)) {
    case kFeatureNumb:
        LogMessage(kClassOut, "New NUMB%s in %s>", chip.FeatureUnit(lower), "hexidecimal");
        break;
    case kFeatureAddr:
        LogMessage(kClassOut, "New ADDR in hexidecimal>");
        break;
    case kFeatureFreq:
        LogMessage(kClassOut, "New FREQ in NN.NNN XHz>");
        break;
    case kFeatureText:
        LogMessage(kClassOut, "New TEXT>");
        break;
    case kFeatureList:
        LogMessage(kClassOut, "New LIST in hexidecimal>");
        break;
    case kFeatureBool:
        LogMessage(kClassOut, "New BOOL in hexidecimal>");
        break;
    case kFeatureSequ:
        LogMessage(kClassOut, "New SEQU>");
        break;
    default:
        break;
    }
    char line[kPromptLineSize];
    // No line and an empty line both mean no change, and that is no error.
    if (ReadLine(line, sizeof line, false) == nullptr || line[0] == '\0') return 0;
    ExprValue value;
    // The line goes on as text and not through the evaluator. SetFeatureFromValue reads it as one
    // literal in the feature's own radix for NUMB and ADDR, and passes the characters on for the
    // text-like types.
    SetText(&value, line);
    return SetFeatureFromValue(message, value, lower, true);
}

// For a register the way leads through a bit: the page is printed, the user names a bit position,
// and the feature found there is prompted for. A token without brackets is taken as a feature key
// directly.
int PromptToken(const char* token, const char** message) {
    const int length = Length(token);
    const char* open = strchr(token, '[');
    if (open != nullptr) {
        const int openAt = static_cast<int>(open - token);
        const char* close = strchr(open, ']');
        if (close == nullptr) return Fail(message, openAt + 1, "Missing closing bracket.");
        if (close == open + 1) return Fail(message, openAt + 1, "Missing contents in brackets.");
        const auto is = [&](const char* name) {
            const int n = Length(name);
            return n <= openAt && CompareNoCaseN(token, name, static_cast<size_t>(n)) == 0;
        };
        if (!is("reg")) {
            if (is("disp") || is("sys")) return Fail(message, length + 2, "Not supported.");
            if (is("arg")) return Fail(message, 1, "ARG[] is read-only and cannot be set.");
            return Fail(message, 1, "Unknown array.");
        }
        uint32_t index = 0;
        const int column =
            EvaluateNumber(open + 1, static_cast<int>(close - open - 1), &index, message);
        if (column) return column;
        ChipDef& chip = TheChipDef();
        if (!chip.RegisterExists(index)) return Fail(message, 1, "Not a valid register.");
        std::string page;
        RegisterDescription(index, &page, false, "", "\n", gShell.consoleWidth, false);
        LogMessage(kClassOut, "%s\n", page.c_str());
        if (chip.RegisterReadOnly(index))
            LogMessage(kClassOut, "WARNING: This register is read-only and should not be set.\n");
        LogMessage(kClassOut, "Select bit location>");
        char line[kPromptLineSize];
        if (ReadLine(line, sizeof line, false) == nullptr || line[0] == '\0') return 0;
        int radix = 0;
        // The default radix is 10 here, unlike for register numbers: "12" names bit 12.
        if (!IsNumberLiteral(line, Length(line), 10, &radix)) {
            // Printed here and followed by 0, since CmdSet prints an error of its own for a
            // nonzero return.
            LogMessage(kClassErr, "ERROR: Not a valid bit location.\n");
            return 0;
        }
        const uint32_t bit = ParseUnsigned(line, Length(line), radix);
        // The range test guards the lookup; a position above 31 and a bit no feature covers both
        // end as nullptr and share one message.
        const char* key = bit < 32 ? chip.FeatureOfBit(index, static_cast<int>(bit)) : nullptr;
        if (key == nullptr) {
            LogMessage(kClassErr, "ERROR: No feature exists at that bit location.\n");
            return 0;
        }
        char feature[kMaxFeatureKeyLength + 1];
        snprintf(feature, sizeof feature, "%s", key);
        LogMessage(kClassOut, "\n");
        LogMessage(kClassOut, "=set %s .\n", feature);
        return PromptFeatureValue(feature, message);
    }
    // The length has to match too, as comparing four characters would also accept a longer name
    // such as "argnx".
    if (length == 4 && CompareNoCaseN(token, "argn", 4) == 0)
        return Fail(message, 1, "ARGN is read-only and cannot be set.");
    return PromptFeatureValue(token, message);
}

bool CmdSet(int argc, char** argv, ExprValue* /*result*/) {
    const char* word = argv[0];
    if (WantsHelp(argc, argv)) {
        LogMessage(kClassOut, "\n");
        LogMessage(kClassOut, " %s token    [expression]\n", word);
        LogMessage(kClassOut, " %s 28       14                          = Sets REG[28] to 14h\n",
                   word);
        LogMessage(kClassOut, " %s 28       .                           = Prompts user for value\n",
                   word);
        LogMessage(kClassOut, " %s reg[28]  35                          = Sets REG[28] to 35h\n",
                   word);
        LogMessage(kClassOut,
                   " %s hdp      320t                        = Sets HDP feature to 320 (dec)\n",
                   word);
        LogMessage(kClassOut,
                   " %s clki     \"27.000 MHz\"                = Sets CLKI feature's frequency\n",
                   word);
        LogMessage(kClassOut,
                   " %s $MyVar   42                          = Sets/creates local variable\n",
                   word);
        LogMessage(kClassOut,
                   " %s $$Foo    38t                         = Sets/creates global variable\n",
                   word);
        LogMessage(kClassOut, "\n");
        LogMessage(kClassOut, " Set [or view] tokens.\n");
        LogMessage(kClassOut,
                   " token      - Registers, features (bitfields), $variables, $$globals.\n");
        LogMessage(kClassOut,
                   " expression - Value to write to token or period (.) to prompt user.\n");
        return true;
    }
    if (argc > 3) return LogMessage(kClassErr, "ERROR: Too many arguments.\n");
    if (argc == 1) return ListVariables();

    // Arguments stand one blank apart after the command word.
    const int argumentColumn = Length(word) + 1;
    const int nameLength = Length(argv[1]);
    // Variables leave before the rewrite and the token functions, which know no $ names. Without a
    // third word the nullptr expression asks for a view.
    if (argv[1][0] == '$')
        return SetVariable(argv[1], nameLength, argc == 3 ? argv[2] : nullptr,
                           argc == 3 ? Length(argv[2]) : 0, argumentColumn);
    const int expressionColumn = argumentColumn + nameLength + 1;

    char token[kArgSize + 16];
    const int added = RewriteRegisterIndex(argv[1], Length(argv[1]), token, sizeof token);
    const int tokenLength = Length(token);
    const bool show = SetOutputShown();
    const char* message = "";
    int column = 0;
    if (argc == 2) {
        ExprValue value;
        // Asks ReadToken for the number form and has to be set before the call, which reads it.
        // Text and sequence features come back as text all the same.
        value.isText = 0;
        column = ReadToken(token, tokenLength, &value, show, &message);
    } else if (strcmp(argv[2], ".") == 0) {
        if (PromptToken(token, &message) != 0) return LogMessage(kClassErr, "ERROR: %s\n", message);
        return true;
    } else {
        ExprValue value;
        if (!EvaluateArgument(argv[2], Length(argv[2]), expressionColumn, &value)) return false;
        column = WriteToken(token, tokenLength, value, show, &message);
    }
    // For "set 28" with a text value, WriteToken's column 12 is corrected to 4, and 4 + 4 - 1 = 7
    // is the offset at which the value was typed.
    if (column)
        return ReportErrorAt(argumentColumn + CorrectColumn(column, tokenLength, added) - 1,
                             "ERROR: %s\n", message);
    return true;
}
