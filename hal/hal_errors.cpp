// The HAL's last-error code with its fixed texts, and the version text.
#include <cstdio>
#include <cstring>

#include "hal/config_block.h"
#include "hal/hal.h"

namespace {

// Indexed by error code; the texts are part of the interface.
const char* const kHalErrorTexts[kHalErrorCount] = {
    "There was no error detected",
    "Unable to find/load the VQC24xxx driver",
    "Usb Transport: Failed to Open Driver.",
    "This program has not been configured",
    "Config CRC does not match configuration",
    "The controller has not been acquired",
    "IRQ interrupt handler failure",
    "Breakpoint: Register alignment error",
    "Breakpoint: Mask out of bounds",
    "Breakpoint: Timing not recognized",
    "Breakpoint: Register format not recognized",
    "Breakpoint: Register closing brace not found",
    "Breakpoint: Error parsing match value",
    "Breakpoint: Maximum breakpoints used",
    "Breakpoint: Error parsing access type",
    "An unspecified error occured",
};

constexpr size_t kErrorTextSize = 256;
constexpr size_t kVersionTextSize = 1024;

const char* const kHalRevision = "$Revision: 197 $";

uint32_t gHalLastError = kHalOk;

// A code outside the table reads as the unspecified error rather than
// indexing past it.
const char* ErrorText(uint32_t code) {
    return kHalErrorTexts[code < kHalErrorCount ? code : kHalErrUnspecified];
}

// Copies at most `size` characters and always ends the buffer at size - 1.
void CopyBounded(char* buffer, size_t size, const char* text) {
    if (buffer == nullptr || size == 0) return;
    strncpy(buffer, text, size);
    buffer[size - 1] = '\0';
}

// The decimal number after the first ':' of a "$Revision: n $" string.
unsigned RevisionNumber(const char* revision) {
    const char* colon = strchr(revision, ':');
    if (colon == nullptr) return 0;
    const char* p = colon + 1;
    while (*p == ' ' || *p == '\t')
        ++p;
    unsigned number = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        number = number * 10 + static_cast<unsigned>(*p - '0');
    return number;
}

} // namespace

uint32_t halGetLastError(char* text, size_t size) {
    if (text != nullptr) {
        if (gHalLastError == kHalOk) {
            CopyBounded(text, size, kHalErrorTexts[kHalOk]);
        } else {
            char message[kErrorTextSize];
            snprintf(message, sizeof message, "ERROR: %s", ErrorText(gHalLastError));
            CopyBounded(text, size, message);
        }
    }
    return gHalLastError;
}

void halSetLastError(uint32_t code) {
    gHalLastError = code;
}

void halGetVersionText(const char* programName, const char* description, const char* revision,
                       char* buffer, size_t size) {
    const hxHclData& config = gHclData;
    const char* status = "error";
    if (config.crc == ComputeConfigCrc(config))
        status = "OK";
    else if (config.crc == 0)
        status = "unconfigured";

    // The text fields may come patched from outside without a terminator.
    const int chipIdLength = static_cast<int>(strnlen(config.chipId, sizeof config.chipId));
    const int descriptionLength =
        static_cast<int>(strnlen(config.description, sizeof config.description));

    char text[kVersionTextSize];
    int length = snprintf(
        text, sizeof text, "%.*s%s - %s - Build %u [L:%u]\n%s\nConfiguration CRC %04Xh (%s)\n",
        chipIdLength, config.chipId, programName, description, RevisionNumber(revision),
        RevisionNumber(kHalRevision), "Display controller debugger for the VQC24680",
        static_cast<unsigned>(config.crc), status);
    if (length < 0) length = 0;
    size_t end =
        static_cast<size_t>(length) < sizeof text ? static_cast<size_t>(length) : sizeof text - 1;
    if (descriptionLength > 0) {
        if (end > 0 && text[end - 1] == '\n') --end;
        snprintf(text + end, sizeof text - end, ", Description:\n%.*s\n", descriptionLength,
                 config.description);
    }
    CopyBounded(buffer, size, text);
}
