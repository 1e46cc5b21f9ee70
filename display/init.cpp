// INIT: the user's NO/ONLY words turned into halInitController's options.
#include "display/init.h"

#include <cstring>

#include "hal/config_block.h"
#include "hal/hal.h"
#include "shell/output.h"
#include "shell/text.h"

namespace {

// The NO words skip their step; the ONLY words carry the same skip bit
// shifted left by 16, which halInitController's inverted form turns into
// "skip every step but these".
constexpr uint32_t kNoReset = 0x0001;
constexpr uint32_t kNoVram = 0x0080;
constexpr uint32_t kOnlyShift = 16;
constexpr uint32_t kNoBits = 0x00F1;
constexpr uint32_t kOnlyBits = kNoBits << kOnlyShift;
constexpr uint32_t kOnlyReset = kNoReset << kOnlyShift;
constexpr uint32_t kInvertedForm = 0x80000000;

// halGetLastError's text as INIT prints it.
constexpr size_t kErrorTextSize = 80;

struct InitWord {
    const char* word;
    uint32_t bits;
};

constexpr InitWord kInitWords[] = {
    {"NORESET", kNoReset},
    {"NOREGS", 0x0010},
    {"NOLCDS", 0x0020},
    {"NOLUT", 0x0040},
    {"NOVRAM", kNoVram},
    {"ONLYRESET", kOnlyReset},
    {"ONLYREGS", 0x0010 << kOnlyShift},
    {"ONLYLCDS", 0x0020 << kOnlyShift},
    {"ONLYLUT", 0x0040 << kOnlyShift},
    {"ONLYVRAM", kNoVram << kOnlyShift},
};

// The option bits of `word` (upper case), 0 when INIT knows no such word.
uint32_t InitWordBits(const char* word) {
    for (const InitWord& entry : kInitWords)
        if (strcmp(word, entry.word) == 0) return entry.bits;
    return 0;
}

bool ResetConfiguredOff() {
    return (gHclData.halFlags & hxfNO_RESET) != 0;
}

bool PrintInitHelp() {
    if (!PrintHelp({"\n", " INIT [NORESET] [NOREGS] [NOLCDS] [NOLUT] [NOVRAM]\n",
                    " INIT [ONLYRESET|ONLYREGS|ONLYLCDS|ONLYLUT|ONLYVRAM]\n", "\n",
                    " Initialize registers based on configuration values.\n",
                    " NORESET   - Don't issue software reset when initializing registers.\n",
                    " NOREGS    - Don't initialize registers.\n",
                    " NOLCDS    - Don't initialize parallel panel.\n",
                    " NOLUT     - Don't initialize Lookup Table.\n",
                    " NOVRAM    - Don't clear display memory.\n",
                    " ONLYRESET - Only issue software reset      (don't do anything else).\n",
                    " ONLYREGS  - Only initialize registers      (don't do anything else).\n",
                    " ONLYLCDS  - Only initialize parallel panel (don't do anything else).\n",
                    " ONLYLUT   - Only initialize Lookup Table   (don't do anything else).\n",
                    " ONLYVRAM  - Only clear display memory      (don't do anything else).\n",
                    "\nDefault values for INIT:"}))
        return false;
    if (ResetConfiguredOff() && !LogMessage(kClassOut, " NORESET")) return false;
    return PrintHelp({" NOVRAM", "\n"});
}

} // namespace

bool ParseInitOptions(int argc, char** argv, uint32_t* options) {
    uint32_t noBits = 0;
    uint32_t onlyBits = 0;
    for (int i = 1; i < argc; ++i) {
        for (char* c = argv[i]; *c != '\0'; ++c)
            *c = Upper(*c);
        const uint32_t bits = InitWordBits(argv[i]);
        if (bits == 0) return LogMessage(kClassErr, "ERROR: Invalid/missing argument.\n");
        noBits |= bits & kNoBits;
        onlyBits |= bits & kOnlyBits;
    }
    // By default INIT leaves display memory as it is.
    if (onlyBits == 0) noBits |= kNoVram;
    if (noBits != 0 && onlyBits != 0)
        return LogMessage(kClassErr, "ERROR: INIT cannot combine NOflags with ONLYflags.\n");
    if ((onlyBits & kOnlyReset) && ResetConfiguredOff())
        return LogMessage(kClassErr, "ERROR: TESK has been configured for NORESET.\n");
    *options = onlyBits != 0 ? onlyBits | kInvertedForm : noBits;
    return true;
}

bool CmdInit(int argc, char** argv, ExprValue*) {
    if (WantsHelp(argc, argv)) return PrintInitHelp();
    uint32_t options = 0;
    if (!ParseInitOptions(argc, argv, &options)) return false;
    if (halInitController(options)) return true;
    // The steps that ran before the failure keep their effect.
    char text[kErrorTextSize];
    halGetLastError(text, sizeof text);
    return LogMessage(kClassErr, "%s\n", text);
}
