// The one circle of the statement path: ExecuteLine runs a script for a
// first word that is no command, and the script runner and IF, ELSE and
// WHILE run their lines back through ExecuteLine. Nothing else calls up.
#pragma once

#include "expr/set.h"
#include "expr/values.h"
#include "shell/shell_state.h"

// Runs the statements of one line; `ranOut` tells whether any completed.
bool ExecuteLine(const char* text, int length, bool* ranOut = nullptr);
// The command server's view of a line: the result value of the last of its
// outermost statements that gave one (`set`); statements inside scripts,
// IF and WHILE bodies do not count.
struct LineResult {
    bool set = false;
    ExprValue value;
};
// Non-null: every outermost statement that gives a result leaves it here.
void WatchLineResults(LineResult* into);

// Runs a script file line by line through ExecuteLine; defined by the
// script runner. Scripts nest up to kMaxScriptDepth levels.
bool RunScript(char** args, bool reportMissing, int argc, ExprValue* result);

// Where one statement of a line starts and ends, how it ended and whether it
// is the assignment form; columns count from the text it was found in.
enum class StatementEnd { Text, Semicolon, Comment };
struct StatementShape {
    int start = 0;
    int commandStart = 0;
    int end = 0;
    int targetEnd = -1; // set for the assignment form
    StatementEnd endedBy = StatementEnd::Text;
};

// A line cut into statements and split into words once, for a body that runs
// round after round (WHILE): running it is ExecuteLine without the cutting
// and splitting, which depend on nothing but the text.
constexpr int kPreparedLineSize = 256; // the longest line prepared: 255 characters

// A statement's command row as found in the installed table of `generation`
// (0: not looked up yet); -1 for a word that names no command.
struct KeptCommand {
    int row = -1;
    unsigned generation = 0;
};

struct PreparedLine {
    struct Statement {
        int offset = 0; // of the text ExecuteLine would be given for it
        StatementShape shape;
        int firstWord = 0;
        int wordCount = 0; // kMaxArgs: too many, none kept
        mutable KeptCommand command;
        mutable KeptSet set; // of a statement SET $variable expression
        // Whether it is one, decided again whenever the commands change.
        mutable unsigned setGeneration = 0;
        mutable bool isSet = false;
    };
    char text[kPreparedLineSize];
    Statement statements[kPreparedLineSize]; // a statement takes at least its ";"
    int statementCount = 0;
    // Every word with its NUL; the slack lets a word be copied in whole
    // chunks of kWordChunk.
    static constexpr int kWordChunk = 16;
    char words[2 * kPreparedLineSize + kWordChunk];
    short wordStart[kPreparedLineSize]; // and after the last word, where it ends
};

// False when the line is too long to prepare; it then runs with ExecuteLine.
bool PrepareLine(const char* text, int length, PreparedLine* line);
bool RunPreparedLine(const PreparedLine& line);
