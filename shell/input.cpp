#include "shell/input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "expr/values.h"
#include "platform/console.h"
#include "platform/files.h"
#include "shell/output.h"
#include "shell/shell_state.h"
#include "shell/text.h"

namespace {

// These are second codes: the console delivers kKeyExtended first and one of these on the next
// read.
constexpr int kCodeHome = 71;
constexpr int kCodeUp = 72;
constexpr int kCodePageUp = 73;
constexpr int kCodeLeft = 75;
constexpr int kCodeRight = 77;
constexpr int kCodeEnd = 79;
constexpr int kCodeDown = 80;
constexpr int kCodePageDown = 81;
constexpr int kCodeInsert = 82;
constexpr int kCodeDelete = 83;

// The keys terminal users expect beside the console's own. None of these
// codes is one of the console keys; a terminal whose erase character is one
// of them delivers that byte as Backspace, which then wins.
constexpr int kKeyCtrlA = 1;  // start of the line, as Home
constexpr int kKeyCtrlD = 4;  // on an empty prompt line: quit
constexpr int kKeyCtrlE = 5;  // end of the line, as End
constexpr int kKeyCtrlK = 11; // delete to the end of the line
constexpr int kKeyCtrlU = 21; // delete to the start of the line

struct LineHistory {
    char entry[kHistoryEntries][kLineSize] = {};
    int writeIndex = 0;
    std::string file; // where the lines are kept across runs, or ""
};

// A full history's file: every line at most kLineSize - 1 characters and
// its line feed. Only this much of a file's end is ever read.
constexpr size_t kHistoryFileBytes = static_cast<size_t>(kHistoryEntries) * kLineSize;

LineHistory gHistory;

// Inner nodes hold the common prefix of the words below them, leaves whole
// words; children are kept in byte order, so candidates list sorted.
struct CompletionNode {
    // Holds the text from the start of the word, not just the part below the parent; the root's is
    // empty.
    std::string text;
    bool leaf = false;
    std::vector<CompletionNode> children;
};

// Above this many candidates the list is only shown when asked for.
constexpr size_t kMaxUnaskedCandidates = 10;

struct CompletionList {
    CompletionNode root;
    bool active = false;
    CompletionFiller filler = nullptr; // fills the list on the first TAB
    bool armed = false;                // the previous TAB left the word unchanged
};

CompletionList gCompletion;

// ---- Prefix tree ----

size_t CommonPrefixLength(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

CompletionNode MakeLeaf(std::string_view word) {
    CompletionNode leaf;
    leaf.text.assign(word);
    leaf.leaf = true;
    return leaf;
}

bool TextLess(const CompletionNode& node, std::string_view word) {
    return node.text < word;
}

// `node.text` is a prefix of `word`.
void InsertWord(CompletionNode& node, std::string_view word) {
    // At most one child shares more than node.text with the word. With "read" and "reset" stored
    // below "re", adding "rest" descends into "re", passes "read" and parts from "reset" below a
    // new node "res".
    for (CompletionNode& child : node.children) {
        const size_t common = CommonPrefixLength(child.text, word);
        if (common <= node.text.size()) continue;
        if (child.leaf && child.text == word) return;
        if (!child.leaf && common == child.text.size()) {
            InsertWord(child, word);
            return;
        }
        // `child` and `word` part below a new inner node holding what they share.
        CompletionNode inner;
        inner.text.assign(word.substr(0, common));
        CompletionNode newLeaf = MakeLeaf(word);
        // Decided before the moves below, since neither text can be relied on after it has been
        // moved.
        const bool leafFirst = newLeaf.text < child.text;
        inner.children.push_back(leafFirst ? std::move(newLeaf) : std::move(child));
        inner.children.push_back(leafFirst ? std::move(child) : std::move(newLeaf));
        child = std::move(inner);
        return;
    }
    auto at = std::lower_bound(node.children.begin(), node.children.end(), word, TextLess);
    // Catches a word equal to node.text itself, which the loop passes over: "re" added a second
    // time is found here as a leaf below the inner node "re".
    if (at != node.children.end() && at->leaf && at->text == word) return;
    node.children.insert(at, MakeLeaf(word));
}

// The highest node all of whose words begin with `word` (non-empty), or null.
const CompletionNode* FindCompletion(const CompletionNode& root, std::string_view word) {
    const CompletionNode* node = &root;
    while (node) {
        const CompletionNode* deeper = nullptr;
        for (const CompletionNode& child : node->children) {
            const size_t n = std::min(child.text.size(), word.size());
            if (child.text.compare(0, n, word, 0, n) != 0) continue;
            if (word.size() <= child.text.size()) return &child;
            // A leaf shorter than the word can't lead to it, so the search goes on to its
            // siblings: for "res" the leaf "re" is passed over and "reset" can still be found.
            if (!child.leaf) {
                deeper = &child;
                break;
            }
        }
        node = deeper;
    }
    return nullptr;
}

void CollectWords(const CompletionNode& node, std::vector<const std::string*>* words) {
    if (node.leaf) {
        // Points into the tree, so the collected list must not be used after words are added or
        // cleared.
        words->push_back(&node.text);
        return;
    }
    for (const CompletionNode& child : node.children)
        CollectWords(child, words);
}

// ---- Echo and editing ----

void Echo(const char* text, size_t length) {
    ConsoleWrite(text, length);
}
void Echo(const char* text) {
    ConsoleWriteText(text);
}

void EchoRepeated(char c, int count) {
    char run[kLineSize];
    memset(run, c, sizeof run);
    // A count of 0 or less writes nothing; a long run goes out in pieces of at most kLineSize.
    while (count > 0) {
        const int n = std::min(count, kLineSize);
        Echo(run, static_cast<size_t>(n));
        count -= n;
    }
}

void Bell() {
    Echo("\a");
}

// The edits keep 0 <= cursor <= length <= size - 1, with the terminator at text[length].
struct LineEdit {
    char* text;
    int size;
    int length;
    int cursor;
};

bool HasRoom(const LineEdit& line) {
    return line.length < line.size - 1;
}

// Rewrites the line from `from` to its end, blanks `freed` cells after it
// and moves the console cursor back to the editing position.
void Redraw(const LineEdit& line, int from, int freed) {
    // The console cursor must stand at from on entry. Deleting "b" from "abcd" leaves length 3 and
    // cursor 1: "cd" and one blank are written, then 3 + 1 - 1 = 3 steps lead back.
    Echo(line.text + from, static_cast<size_t>(line.length - from));
    EchoRepeated(' ', freed);
    EchoRepeated('\b', line.length + freed - line.cursor);
}

void ClearLine(LineEdit* line) {
    // Blanking the tail also takes the console cursor to the end of the line. A round of the loop
    // then writes one blank and steps back two cells, so for length 2 the cursor goes 2, 1, 0, and
    // the last blank clears the first cell.
    EchoRepeated(' ', line->length - line->cursor);
    for (int i = 0; i < line->length; ++i)
        Echo(" \b\b");
    Echo(" \b");
    line->length = 0;
    line->cursor = 0;
    line->text[0] = '\0';
}

// The new text is cut to what the buffer holds. It must not point into the line itself, because
// ClearLine empties that before the copy.
void ReplaceLine(LineEdit* line, const char* with) {
    ClearLine(line);
    const int n = static_cast<int>(strnlen(with, static_cast<size_t>(line->size - 1)));
    memcpy(line->text, with, static_cast<size_t>(n));
    line->text[n] = '\0';
    line->length = n;
    line->cursor = n;
    Echo(line->text, static_cast<size_t>(n));
}

void InsertChar(LineEdit* line, char c) {
    if (!HasRoom(*line)) return;
    char* at = line->text + line->cursor;
    // The + 1 takes the terminator along.
    memmove(at + 1, at, static_cast<size_t>(line->length - line->cursor + 1));
    *at = c;
    ++line->length;
    ++line->cursor;
    // Redrawing starts at cursor - 1 because the new character hasn't been shown yet and the
    // console cursor still stands there.
    Redraw(*line, line->cursor - 1, 0);
}

// Deletes `count` characters left of the cursor.
void DeleteLeft(LineEdit* line, int count) {
    // count must not exceed the cursor position; both calls in HandleKey keep to that.
    if (count <= 0) return;
    EchoRepeated('\b', count);
    char* at = line->text + line->cursor;
    memmove(at - count, at, static_cast<size_t>(line->length - line->cursor + 1));
    line->cursor -= count;
    line->length -= count;
    Redraw(*line, line->cursor, count);
}

void DeleteToEnd(LineEdit* line) {
    const int freed = line->length - line->cursor;
    line->length = line->cursor;
    line->text[line->length] = '\0';
    Redraw(*line, line->cursor, freed);
}

// Moves the console cursor as well: back over the characters, or forward by
// writing them again.
void MoveCursorTo(LineEdit* line, int to) {
    if (to < line->cursor)
        EchoRepeated('\b', line->cursor - to);
    else
        Echo(line->text + line->cursor, static_cast<size_t>(to - line->cursor));
    line->cursor = to;
}

void DeleteUnderCursor(LineEdit* line) {
    if (line->cursor >= line->length) return;
    char* at = line->text + line->cursor;
    // length - cursor covers the characters after the deleted one plus the terminator.
    memmove(at, at + 1, static_cast<size_t>(line->length - line->cursor));
    --line->length;
    Redraw(*line, line->cursor, 1);
}

// The word left of the cursor and then the blanks before it.
int WordLengthLeftOfCursor(const LineEdit& line) {
    // For "r 10  20" with the cursor at 8, the word takes start to 6 and the two blanks take it to
    // 4, so 4 characters go and "r 10" stays.
    int start = line.cursor;
    while (start > 0 && line.text[start - 1] != ' ')
        --start;
    while (start > 0 && line.text[start - 1] == ' ')
        --start;
    return line.cursor - start;
}

int MostRecentEntry() {
    // Adding kHistoryEntries keeps the left side of % from going negative: with writeIndex 0 the
    // result is the last slot.
    return (gHistory.writeIndex + kHistoryEntries - 1) % kHistoryEntries;
}

// Moves the browse index by `step`, staying put when that entry is empty.
int BrowseHistory(int browse, int step) {
    const int next = (browse + step + kHistoryEntries) % kHistoryEntries;
    return gHistory.entry[next][0] ? next : browse;
}

// False when `text` equals the most recent line and is not stored again.
bool StoreInHistory(const char* text) {
    if (strcmp(text, gHistory.entry[MostRecentEntry()]) == 0) return false;
    snprintf(gHistory.entry[gHistory.writeIndex], kLineSize, "%s", text);
    gHistory.writeIndex = (gHistory.writeIndex + 1) % kHistoryEntries;
    return true;
}

// A line the editor could have stored: 1 to kLineSize - 1 printable
// characters. Anything else in the file (control bytes that would reach the
// terminal when recalled, overlong lines) is not TESK's and is dropped.
bool IsHistoryLine(std::string_view line) {
    if (line.empty() || line.size() >= static_cast<size_t>(kLineSize)) return false;
    for (char c : line)
        if (c < 32 || c > 126) return false;
    return true;
}

// The last kHistoryEntries history lines of the file, oldest first; false
// when the file is there but must not be used.
bool ReadHistoryFile(std::vector<std::string>* lines) {
    lines->clear();
    std::string text;
    bool cut = false;
    const PrivateFileRead read =
        ReadPrivateFileTail(gHistory.file.c_str(), kHistoryFileBytes, &text, &cut);
    if (read == PrivateFileRead::Refused) return false;
    size_t from = 0;
    if (cut) { // the first line began before the part read
        from = text.find('\n');
        from = from == std::string::npos ? text.size() : from + 1;
    }
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + from, end - from);
        if (IsHistoryLine(line)) lines->emplace_back(line);
        from = end + 1;
    }
    if (lines->size() > static_cast<size_t>(kHistoryEntries))
        lines->erase(lines->begin(), lines->end() - kHistoryEntries);
    return true;
}

// Adds `text` to the file's own lines (another session may have added some
// since start-up) and keeps the last kHistoryEntries. A file that cannot be
// read or written costs the session nothing.
void AppendToHistoryFile(const char* text) {
    std::vector<std::string> lines;
    if (gHistory.file.empty() || !ReadHistoryFile(&lines)) return;
    lines.emplace_back(text);
    std::string contents;
    for (size_t i = lines.size() > static_cast<size_t>(kHistoryEntries) ? 1 : 0; i < lines.size();
         ++i)
        contents.append(lines[i]).push_back('\n');
    ReplacePrivateFile(gHistory.file.c_str(), contents);
}

// Reads the key that answers a question inside the editor; an extended or
// function key's second code is consumed with it.
int ReadAnswerKey() {
    const int key = ConsoleReadKey();
    if (key == kKeyExtended || key == kKeyFunction) ConsoleReadKey();
    return key;
}

void ListCandidates(const CompletionNode& node) {
    std::vector<const std::string*> words;
    CollectWords(node, &words);
    if (words.size() > kMaxUnaskedCandidates) {
        char question[64];
        snprintf(question, sizeof question, "\n\n%d results found, display? [y/N]\n",
                 static_cast<int>(words.size()));
        Echo(question);
        const int answer = ReadAnswerKey();
        // Any other key, the end of input included, counts as no.
        if (answer != 'y' && answer != 'Y') return;
    }
    Echo("\n");
    for (const std::string* word : words) {
        Echo(word->data(), word->size());
        Echo("\n");
    }
    Echo("\n");
}

// Puts the prompt and the line again on a fresh line.
void ReprintLine(const LineEdit& line) {
    Echo("\n=");
    Echo(line.text, static_cast<size_t>(line.length));
}

// Replaces the word at `start` (up to the end of the line) by `with`.
void ReplaceWord(LineEdit* line, int start, std::string_view with, bool addBlank) {
    // The console cursor must be at the end of the line. No cells are blanked afterwards, because
    // CompleteWord passes a text that begins with the old word and so is never shorter.
    EchoRepeated('\b', line->length - start);
    int n = std::min(static_cast<int>(with.size()), line->size - 1 - start);
    memcpy(line->text + start, with.data(), static_cast<size_t>(n));
    line->length = start + n;
    if (addBlank && HasRoom(*line)) line->text[line->length++] = ' ';
    line->text[line->length] = '\0';
    line->cursor = line->length;
    Echo(line->text + start, static_cast<size_t>(line->length - start));
}

void CompleteWord(LineEdit* line) {
    if (gCompletion.filler) {
        const CompletionFiller fill = gCompletion.filler;
        gCompletion.filler = nullptr;
        fill();
        gCompletion.active = true;
    }
    if (!gCompletion.active) return;
    const char* blank = strrchr(line->text, ' ');
    if (!blank || blank[1] == '\0') return;
    const int start = static_cast<int>(blank - line->text) + 1;
    // Names are looked up without regard to case, and so they complete.
    std::string word(line->text + start, static_cast<size_t>(line->length - start));
    for (char& c : word)
        c = Lower(c);
    const CompletionNode* found = FindCompletion(gCompletion.root, word);
    if (!found) {
        Bell();
        gCompletion.armed = false;
        return;
    }
    const bool extends = found->leaf || found->text.size() > word.size();
    if (!extends && !gCompletion.armed) {
        gCompletion.armed = true;
        return;
    }
    if (extends) {
        // The word ends the line: the console cursor goes to the end first.
        Echo(line->text + line->cursor, static_cast<size_t>(line->length - line->cursor));
        line->cursor = line->length;
        ReplaceWord(line, start, found->text, found->leaf);
    }
    gCompletion.armed = !found->leaf;
    if (found->leaf) return;
    line->cursor = line->length;
    ListCandidates(*found);
    ReprintLine(*line);
}

void HandleExtendedKey(LineEdit* line, int code, bool withHistory, int* browse) {
    if (!withHistory) return;
    switch (code) {
    case kCodeUp:
    case kCodeDown:
        *browse = BrowseHistory(*browse, code == kCodeUp ? -1 : 1);
        ReplaceLine(line, gHistory.entry[*browse]);
        break;
    case kCodeLeft:
        if (line->cursor > 0) {
            --line->cursor;
            Echo("\b");
        }
        break;
    case kCodeRight:
        if (line->cursor < line->length) {
            Echo(line->text + line->cursor, 1);
            ++line->cursor;
        }
        break;
    case kCodeDelete:
        DeleteUnderCursor(line);
        break;
    case kCodeHome:
        MoveCursorTo(line, 0);
        break;
    case kCodeEnd:
        MoveCursorTo(line, line->length);
        break;
    default:
        break;
    }
}

// False when the key ends the line.
bool HandleKey(LineEdit* line, int key, bool withHistory, int* browse) {
    if (key == kKeyEndOfInput || key == kKeyEnter || key == kKeyLineFeed) return false;
    if (key >= 32 && key <= 126) {
        InsertChar(line, static_cast<char>(key));
        return true;
    }
    switch (key) {
    case kKeyBackspace:
        DeleteLeft(line, line->cursor > 0 ? 1 : 0);
        break;
    case kKeyEscape:
        ClearLine(line);
        break;
    case kKeyCtrlBackspace:
        DeleteLeft(line, WordLengthLeftOfCursor(*line));
        break;
    case kKeyCtrlR:
        if (withHistory) {
            *browse = MostRecentEntry();
            ReplaceLine(line, gHistory.entry[*browse]);
        }
        break;
    case kKeyTab:
        CompleteWord(line);
        break;
    case kKeyExtended:
        HandleExtendedKey(line, ConsoleReadKey(), withHistory, browse);
        break;
    // The cursor moves only where the arrows move it: at the prompt.
    case kKeyCtrlA:
        if (withHistory) MoveCursorTo(line, 0);
        break;
    case kKeyCtrlE:
        if (withHistory) MoveCursorTo(line, line->length);
        break;
    case kKeyCtrlK:
        DeleteToEnd(line);
        break;
    case kKeyCtrlU:
        DeleteLeft(line, line->cursor);
        break;
    case kKeyCtrlD:
        // Quits as Q does, from the prompt only: a command's own prompt
        // keeps its keys.
        if (!withHistory || line->length > 0) {
            if (HasRoom(*line)) Bell();
            break;
        }
        gShell.quitRequested = true;
        return false;
    case kKeyFunction:
        // A function key is one key: its second code must not arrive as a character.
        if (HasRoom(*line)) Bell();
        ConsoleReadKey();
        break;
    default:
        if (HasRoom(*line)) Bell();
        break;
    }
    return true;
}

const char* ExtendedKeyName(int code) {
    switch (code) {
    case kCodeHome:
        return "HOME";
    case kCodeUp:
        return "UP";
    case kCodePageUp:
        return "PGUP";
    case kCodeLeft:
        return "LEFT";
    case kCodeRight:
        return "RIGHT";
    case kCodeEnd:
        return "END";
    case kCodeDown:
        return "DOWN";
    case kCodePageDown:
        return "PGDN";
    case kCodeInsert:
        return "INS";
    case kCodeDelete:
        return "DEL";
    default:
        return "UNKNOWN";
    }
}

} // namespace

char* ReadLine(char* buffer, int size, bool withHistory) {
    if (!buffer || size < 1) return nullptr;
    buffer[0] = '\0';
    LineEdit line{buffer, size, 0, 0};
    int browse = gHistory.writeIndex;
    // End of input ends the line like Enter: what was typed so far counts.
    // A command being stopped by Ctrl-C gets an empty line at once.
    if (!InterruptPending())
        while (HandleKey(&line, ConsoleReadKey(), withHistory, &browse))
            ConsoleFlush();
    buffer[line.length] = '\0';
    Echo("\n");
    ConsoleFlush();
    if (line.length == 0) return nullptr;
    if (withHistory && StoreInHistory(buffer)) AppendToHistoryFile(buffer);
    return buffer;
}

// The buffer needs at least 8 characters, for "UNKNOWN" and its terminator. A function key gives
// an empty string, and an end of input that WaitKey turns into Escape gives "ESC".
void ReadKeyName(char* buffer) {
    const int key = WaitKey();
    const char* name = nullptr;
    switch (key) {
    case kKeyBackspace:
        name = "BS";
        break;
    case kKeyTab:
        name = "TAB";
        break;
    case kKeyEnter:
        name = "RETURN";
        break;
    case kKeyEscape:
        name = "ESC";
        break;
    case ' ':
        name = "SPACE";
        break;
    case kKeyExtended:
        name = ExtendedKeyName(ConsoleReadKey());
        break;
    case kKeyFunction:
        ConsoleReadKey(); // the function key's second code
        name = "";
        break;
    default:
        buffer[0] = static_cast<char>(key);
        buffer[1] = '\0';
        return;
    }
    strcpy(buffer, name);
}

bool PromptNumber(const char* message, int radix, uint32_t* value) {
    const char* radixText = radix == 10 ? "(dec)" : radix == 16 ? "(hex)" : "";
    char line[kLineSize];
    for (;;) {
        LogMessage(kClassCmd, "%s %s> ", message, radixText);
        // An empty line gives up and leaves the caller's value as it was, while text that doesn't
        // parse brings the question again.
        if (!ReadLine(line, kLineSize, false)) return false;
        uint32_t parsed = 0;
        if (ParseNumericArgument(line, radix, &parsed) == 0) {
            *value = parsed;
            return true;
        }
    }
}

// True means that the question was answered, not that the answer was yes; that shows in the bits.
// With bits 5 and bit 4, "y" leaves 5 and "n" leaves 1. "yes" in full brings the question again.
bool PromptYesNo(const char* message, uint32_t* bits, uint32_t bit) {
    char line[kLineSize];
    for (;;) {
        LogMessage(kClassCmd, "%s [y/n]> ", message);
        if (!ReadLine(line, kLineSize, false)) return false;
        const bool yes = strcmp(line, "y") == 0 || strcmp(line, "Y") == 0;
        const bool no = strcmp(line, "n") == 0 || strcmp(line, "N") == 0;
        if (!yes && !no) continue;
        if (bits) *bits = yes ? (*bits | bit) : (*bits & ~bit);
        return true;
    }
}

void ResetLineHistory() {
    for (auto& entry : gHistory.entry)
        entry[0] = '\0';
    gHistory.writeIndex = 0;
    gHistory.file.clear();
}

void KeepHistoryIn(const char* path) {
    gHistory.file = path ? path : "";
    if (gHistory.file.empty()) return;
    std::vector<std::string> lines;
    if (!ReadHistoryFile(&lines)) {
        gHistory.file.clear();
        return;
    }
    for (const std::string& line : lines)
        StoreInHistory(line.c_str());
}

void KeepHistoryAcrossRuns() {
    if (ConsoleInputIsTerminal()) KeepHistoryIn(HomeFilePath(".tesk_history").c_str());
}

void CompletionAdd(const char* word) {
    if (!word || !*word) return;
    std::string folded(word);
    for (char& c : folded)
        c = Lower(c);
    InsertWord(gCompletion.root, folded);
}

// A filler that is still pending is kept, so the next TAB can fill the list again.
void CompletionClear() {
    gCompletion.root = CompletionNode{};
    gCompletion.active = false;
    gCompletion.armed = false;
}

// Puts off collecting the words until a TAB needs them. Another call before that TAB replaces the
// filler.
void CompletionActivateWith(CompletionFiller filler) {
    gCompletion.filler = filler;
}

void CompletionActivate() {
    gCompletion.active = true;
}

void ResetInputState() {
    ResetKeyState();
    gCompletion.armed = false;
}
