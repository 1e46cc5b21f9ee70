// DIAGNOSE: every setting that breaks the chip's rules, gathered into one
// report before any of it is printed.
#include "display/diagnose.h"

#include <cstdio>

#include "chipdef/chipdef.h"
#include "chipdef/descriptions.h"
#include "shell/output.h"

namespace {

// The clocks that have a range of their own; the others follow from these.
constexpr const char* kRangedClocks[] = {"clki", "osc",  "pllclk", "sysclk",
                                         "pclk", "sclk", "parclk", "clkout"};

} // namespace

size_t CheckClockRanges(ChipDef& chip, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    size_t length = 0;
    buffer[0] = '\0';
    for (const char* key : kRangedClocks) {
        // Raw: the value a clock runs at, never clamped to its range.
        const uint32_t hz = chip.GetFeatureRaw(key);
        const uint32_t min = chip.GetFeatureMin(key);
        const uint32_t max = chip.GetFeatureMax(key);
        if (hz >= min && hz <= max) continue;
        char low[32];
        snprintf(low, sizeof low, "%s", FrequencyToText(min));
        char high[32];
        snprintf(high, sizeof high, "%s", FrequencyToText(max));
        char frequency[32];
        snprintf(frequency, sizeof frequency, "%s", FrequencyToText(hz));
        if (length + 1 >= size) break;
        const int n = snprintf(buffer + length, size - length,
                               "WARNING: %s runs at %s, outside its range of %s to %s.\n",
                               FeatureLabel(chip, key, kLabelName | kLabelLocation | kLabelShort),
                               frequency, low, high);
        if (n > 0) length = length + static_cast<size_t>(n) < size ? length + n : size - 1;
    }
    return length;
}

bool CmdDiagnose(int argc, char** argv, ExprValue*) {
    if (WantsHelp(argc, argv))
        return PrintHelpWithWord(argv[0],
                                 {"\n", " %s\n\n", " Diagnose using spec restrictions.\n"});
    if (argc > 1)
        return LogMessage(kClassErr, "ERROR: This command doesn't support any arguments.\n");

    ChipDef& chip = TheChipDef();
    char report[kDiagnoseReportSize];
    size_t length = chip.GetDiagnostics(report, sizeof report);
    length += chip.CheckReservedSettings(report + length, sizeof report - length);
    length += CheckClockRanges(chip, report + length, sizeof report - length);
    if (length == 0) return LogMessage(kClassOut, "No problems detected.\n");
    return LogMessage(kClassOut, "%s", report);
}
