#include "shell/help.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "chipdef/chipdef.h"
#include "chipdef/descriptions.h"
#include "shell/command_table.h"
#include "shell/dispatch.h"
#include "shell/keys.h"
#include "shell/output.h"
#include "shell/shell_state.h"

namespace {

constexpr int kLanguage1Page = 3; // the pages without commands, as kHelpSections orders them
constexpr int kLanguage2Page = 4;
constexpr int kKeysPage = 5;
constexpr int kLastPage = kHelpSectionCount - 1;
constexpr int kNameWidth = 33;   // the name column of the search tables
constexpr int kSourceWidth = 22; // the source column

constexpr const char* kLanguage1Lines[] = {
    " ' comment                                 - COMMENTS: prefixed with quote\n",
    " statement1; statement2                    - COMPOUND STATEMENTS: use semicolon\n",
    " $i, $MyVar, $$GlobalVar                   - TOKEN: uint32 or text variable\n",
    " bpp, hdp, lcd2hdp, paneltype, swivelview  - TOKEN: features or bitfields\n",
    " reg[0012h], reg[$i],    reg[0012h-b3:2]   - TOKEN: register access\n",
    " disp8[$i],  disp16[$i], disp32[$i]        - TOKEN: display buffer access\n",
    " sys8[$i],   sys16[$i],  sys32[$i]         - TOKEN: system-wide memory access\n",
    " bem8[$i],   bem16[$i],  bem32[$i]         - TOKEN: raw interface access\n",
    " arg[n], argn                              - TOKEN: script arguments\n",
    " retval                                    - TOKEN: assign to return a value\n",
    " rand                                      - TOKEN: random value (rand=seed)\n",
};

constexpr const char* kLanguage2Lines[] = {
    " 44t, 2Ch, 54o, 101100i                    - RADIX: dec,hex(default),oct,bin\n",
    " e.n[radix][width]                         - CONVERTER: string to number\n",
    " e.s[radix][width]                         - CONVERTER: number to string\n",
    "                                                        If $var is 3Fh, then:\n",
    "                                                        $var.sh4  = \"  3F\"\n",
    "                                                        $var.st04 = \"0063\"\n",
    " e**e                                      - OPERATOR: Exponential\n",
    " !e    ~e                                  - OPERATOR: LogicalNot,BitComplement\n",
    " e*e   e/e   e%e                           - OPERATOR: Multiply,Divide,Modulus\n",
    " e+e   e-e                                 - OPERATOR: Add,Subtract\n",
    " e<<e  e>>e                                - OPERATOR: LeftShift,RightShift\n",
    " e<e   e>e   e<=e   e>=e                   - OPERATOR: Relational\n",
    " e==e  e!=e                                - OPERATOR: Equality\n",
    " e&e   e|e   e^e                           - OPERATOR: Bitwise And,Or,XOr\n",
    " NOTe                                      - OPERATOR: Logical Not\n",
    " e&&e  e||e  eANDe  eORe  eXORe            - OPERATOR: Logical And,Or,XOr\n",
    " e?e:e                                     - OPERATOR: Conditional If-Then-Else\n",
    " eRNDDNb  eRNDTOb  eRNDUPb                 - OPERATOR: Round down, to, up\n",
};

constexpr const char* kKeysLines[] = {
    " ESC                                       - Clears command line\n",
    " CTRL-R                                    - Recalls last command\n",
    " CTRL-BACKSPACE                            - Deletes last word\n",
};

// The fixed lines a page shows after its commands.
std::span<const char* const> PageLines(int page) {
    switch (page) {
    case kLanguage1Page:
        return kLanguage1Lines;
    case kLanguage2Page:
        return kLanguage2Lines;
    case kKeysPage:
        return kKeysLines;
    default:
        return {};
    }
}

// False when the user ended the output at a page pause.
bool ShowPage(int page) {
    const std::string rule(78, '-');
    if (!LogMessage(kClassAll, "\n") ||
        !LogMessage(kClassAll, " %s\n", kHelpSections[page].title) ||
        !LogMessage(kClassAll, " %s\n", rule.c_str()))
        return false;
    bool unimplemented = false;
    for (const CommandEntry& row : kCommandTable) {
        if (static_cast<int>(row.category) != page) continue;
        unimplemented = unimplemented || row.handler == nullptr;
        if (!LogMessage(kClassAll, "%s%s\n", row.handler ? " " : "*", row.help)) return false;
    }
    for (const char* line : PageLines(page))
        if (!LogMessage(kClassAll, "%s", line)) return false;
    if (!LogMessage(kClassAll, "\n")) return false;
    return !unimplemented ||
           LogMessage(kClassAll, "*Marked commands have not been implemented yet.\n");
}

// "HELP 2=ADVANCED,...,ESC=EXIT [2]>": every other page, then the key that
// Enter stands for.
void ShowNavigation(int page) {
    std::string line = "HELP ";
    for (int other = 0; other < kHelpSectionCount; ++other) {
        if (other == page) continue;
        line += std::to_string(other + 1) + "=" + kHelpSections[other].key + ",";
    }
    line += "ESC=EXIT";
    line += page == kLastPage ? " [ESC]>" : " [" + std::to_string(page + 2) + "]>";
    gShell.pagerLineCount = 0;
    LogMessage(kClassAll, "%s", line.c_str());
}

// One key; an extended or function key is taken whole and counts as none
// of the menu's keys.
int WaitMenuKey() {
    const int key = WaitKey();
    if (key != kKeyFunction && key != kKeyExtended) return key;
    WaitKey();
    return -1;
}

bool ShowMenu() {
    for (int page = 0;;) {
        // ESC at a page pause ends the menu as ESC at its prompt does.
        if (!ShowPage(page)) return true;
        ShowNavigation(page);
        const int key = WaitMenuKey();
        LogMessage(kClassAll, "\n");
        if (key == kKeyEnter && page < kLastPage)
            ++page;
        else if (key >= '1' && key < '1' + kHelpSectionCount)
            page = key - '1';
        else
            return true;
    }
}

const char* TypeWord(uint32_t type) {
    switch (type) {
    case kFeatureNumb:
        return "NUMB";
    case kFeatureAddr:
        return "ADDR";
    case kFeatureFreq:
        return "FREQ";
    case kFeatureText:
        return "TEXT";
    case kFeatureList:
        return "LIST";
    case kFeatureBool:
        return "BOOL";
    case kFeatureSequ:
        return "SEQU";
    default:
        return "HUH?";
    }
}

// The label of a feature the enumeration gave, which always exists.
std::string LabelText(const char* label) {
    return label != nullptr ? label : "";
}

bool Contains(const char* text, const std::string& phrase) {
    return FindTextNoCase(text, phrase.c_str()) >= 0;
}

// A register number: a literal in the default radix with at least one digit
// (a lone "h" or "t" is a search).
bool IsRegisterNumber(const std::string& phrase, uint32_t* index) {
    int radix = 0;
    const int length = static_cast<int>(phrase.size());
    if (length == 0 || !isxdigit(static_cast<unsigned char>(phrase[0])) ||
        !IsNumberLiteral(phrase.c_str(), length, kDefaultRadix, &radix))
        return false;
    *index = ParseUnsigned(phrase.c_str(), length, radix);
    return true;
}

// False when the user ended the output at a page pause.
bool ListRegisters(ChipDef& chip, const std::string& phrase) {
    if (!LogMessage(kClassOut, " ============REGISTERS============ ==TOKEN=TYPE=&=NAME== "
                               "========SOURCE========\n"))
        return false;
    bool any = false;
    uint32_t index = 0;
    for (int n = 0; chip.GetNthRegisterIndex(n, &index, false); ++n) {
        const std::string name = RegisterLabel(chip, index, kLabelName);
        const std::string token = RegisterLabel(chip, index, kLabelLocation);
        if (!Contains(name.c_str(), phrase) && !Contains(token.c_str(), phrase)) continue;
        any = true;
        char nameCut[kNameWidth + 1];
        char tokenCut[kSourceWidth + 1];
        if (!LogMessage(kClassOut, " %-*s NUMB %-16X %-*s\n", kNameWidth,
                        TruncateWithEllipsis(nameCut, name.c_str(), kNameWidth), index,
                        kSourceWidth, TruncateWithEllipsis(tokenCut, token.c_str(), kSourceWidth)))
            return false;
    }
    return any ||
           LogMessage(kClassOut, " NO REGISTERS CONTAINED THE PHRASE '%s'\n", phrase.c_str());
}

bool ListFeatures(ChipDef& chip, const std::string& phrase) {
    if (!LogMessage(kClassOut, "\n ============FEATURES============= ==TOKEN=TYPE=&=NAME== "
                               "========SOURCE========\n"))
        return false;
    bool any = false;
    const char* key = nullptr;
    for (int n = 0; chip.GetNthFeatureKey(n, &key); ++n) {
        const std::string name = LabelText(FeatureLabel(chip, key, kLabelName));
        const std::string source = LabelText(FeatureLabel(chip, key, kLabelShort | kLabelLocation));
        if (!Contains(name.c_str(), phrase) && !Contains(source.c_str(), phrase) &&
            !Contains(key, phrase))
            continue;
        any = true;
        char nameCut[kNameWidth + 1];
        char sourceCut[kSourceWidth + 1];
        if (!LogMessage(kClassOut, " %-*s %-4s %-16s %-*s\n", kNameWidth,
                        TruncateWithEllipsis(nameCut, name.c_str(), kNameWidth),
                        TypeWord(chip.FeatureType(key)), key, kSourceWidth,
                        TruncateWithEllipsis(sourceCut, source.c_str(), kSourceWidth)))
            return false;
    }
    return any || LogMessage(kClassOut, " NO FEATURES CONTAINED THE PHRASE '%s'\n", phrase.c_str());
}

// The command's own help, or the menu for "?" and "help" themselves; what
// the command returns does not matter to the search.
void ShowCommandHelp(const std::string& word) {
    char words[2][kArgSize] = {};
    const bool isHelp = word == "?" || word == "help";
    snprintf(words[0], sizeof words[0], "%s", isHelp ? "help" : word.c_str());
    snprintf(words[1], sizeof words[1], "?");
    char* argv[kMaxArgs] = {words[0], words[1]};
    ExprValue ignored{};
    DispatchCommand(isHelp ? 1 : 2, argv, &ignored);
}

bool Search(int argc, char** argv) {
    std::string phrase = argv[1];
    for (int i = 2; i < argc; ++i)
        phrase += std::string(" ") + argv[i];
    ChipDef& chip = TheChipDef();

    uint32_t index = 0;
    if (IsRegisterNumber(phrase, &index)) {
        std::string page;
        RegisterDescription(chip, index, &page, false, " ", "\n", gShell.consoleWidth, false);
        return LogMessage(kClassOut, "\n") && LogMessage(kClassOut, "%s", page.c_str()) &&
               LogMessage(kClassOut, "\n");
    }

    if (!LogMessage(kClassOut, "\n") || !ListRegisters(chip, phrase) || !ListFeatures(chip, phrase))
        return false;
    if (chip.FeatureExists(phrase.c_str())) {
        std::string reference;
        FeatureReference(chip, phrase.c_str(), &reference, " ", "\n", gShell.consoleWidth);
        if (!LogMessage(kClassOut, "\n ====================ONE=FEATURE=FOUND=WITH=AN=EXACT=MATCH"
                                   "=====================\n") ||
            !LogMessage(kClassOut, "%s\n", reference.c_str()))
            return false;
    }
    if (FindCommand(phrase.c_str()) >= 0) {
        if (!LogMessage(kClassOut, "\n ====================ONE=COMMAND=FOUND=WITH=AN=EXACT=MATCH"
                                   "====================="))
            return false;
        ShowCommandHelp(phrase);
    }
    return true;
}

} // namespace

bool CmdHelp(int argc, char** argv, ExprValue* /*result*/) {
    return argc < 2 ? ShowMenu() : Search(argc, argv);
}
