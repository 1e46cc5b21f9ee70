/*
 * Checks the text the HAL builds for its version report and its last error. The tests change the
 * global gHclData block or the stored error code, call the HAL, and compare the resulting text
 * with exact strings. Because that state is global, the fixture copies it before each test and
 * puts it back afterwards, so tests can write to it freely. The buffer tests also check
 * termination and that bytes past the given size stay untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "hal/config_block.h"
#include "hal/hal.h"

namespace {

// Matches the default arguments of Version(). The newline is part of the prefix, so extra text
// after the bracket would fail the comparison.
constexpr const char* kFirstLine = "24680TESK - test utility - Build 180 [L:197]\n";

// Saves and restores the HAL's configuration block and last error.
class HalVersion : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = std::make_unique<hxHclData>(gHclData);
        // A null buffer asks for the code alone, without any text.
        savedError_ = halGetLastError(nullptr, 0);
    }
    void TearDown() override {
        gHclData = *saved_;
        halSetLastError(savedError_);
    }

    static std::string Version(const char* revision = " $Revision: 180 $") {
        char buffer[1024];
        halGetVersionText("TESK", "test utility", revision, buffer, sizeof buffer);
        // Conversion to std::string stops at the first NUL, so this relies on the HAL terminating
        // the buffer.
        return buffer;
    }

    std::unique_ptr<hxHclData> saved_;
    uint32_t savedError_ = 0;
};

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}
bool EndsWith(const std::string& s, const std::string& suffix) {
    // The length check must come first: the sizes are unsigned, so a longer suffix would make the
    // subtraction wrap to a huge offset.
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST_F(HalVersion, DefaultBlock) {
    const std::string text = Version();
    EXPECT_TRUE(StartsWith(text, kFirstLine)) << text;
    EXPECT_TRUE(EndsWith(text, "\nConfiguration CRC 2011h (OK)\n")) << text;
    // First line, notice line, CRC line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
}

TEST_F(HalVersion, CrcStatus) {
    struct Case {
        const char* name;
        void (*change)(hxHclData&);
        const char* ending;
    };
    // Zero is reported as unconfigured rather than as a mismatch. The last case shows that
    // lcd1Strings lies outside the checksum, since changing it still gives 2011h (OK).
    const Case cases[] = {
        {"stored CRC 0", [](hxHclData& b) { b.crc = 0; },
         "Configuration CRC 0000h (unconfigured)\n"},
        {"wrong stored CRC", [](hxHclData& b) { b.crc = 0x1234; },
         "Configuration CRC 1234h (error)\n"},
        {"covered byte patched", [](hxHclData& b) { b.clkiHz = 19200000; },
         "Configuration CRC 2011h (error)\n"},
        {"patched with CRC updated",
         [](hxHclData& b) {
             b.clkiHz = 19200000;
             // Must follow the clkiHz change, so that the checksum covers the new value.
             b.crc = ComputeConfigCrc(b);
         },
         "h (OK)\n"},
        {"header patched", [](hxHclData& b) { b.lcd1Strings[0] = 'x'; },
         "Configuration CRC 2011h (OK)\n"},
    };
    for (const Case& c : cases) {
        // Start each case from the saved block, or one case's patch would leak into the next.
        gHclData = *saved_;
        c.change(gHclData);
        const std::string text = Version();
        EXPECT_TRUE(StartsWith(text, kFirstLine)) << c.name << ": " << text;
        EXPECT_TRUE(EndsWith(text, c.ending)) << c.name << ": " << text;
    }
}

TEST_F(HalVersion, DescriptionReplacesFinalNewline) {
    // The CRC stays 2011h (OK) below, so the description is not covered by the checksum either.
    strcpy(gHclData.description, "Eval board rev B");
    EXPECT_TRUE(
        EndsWith(Version(), "\nConfiguration CRC 2011h (OK), Description:\nEval board rev B\n"))
        << Version();
}

// A description patched in from outside may fill its field without a
// terminator; only the field is shown.
TEST_F(HalVersion, UnterminatedDescriptionStaysInsideItsField) {
    // Leaves no NUL in the field. The expected 256 characters below must match the field's size.
    memset(gHclData.description, 'd', sizeof gHclData.description);
    const std::string text = Version();
    EXPECT_TRUE(EndsWith(text, ", Description:\n" + std::string(256, 'd') + "\n")) << text;
}

TEST_F(HalVersion, BuildNumberFromRevisionString) {
    struct Case {
        const char* revision;
        const char* firstLine;
    };
    // The number is read after the colon, with or without a space; a missing colon or missing
    // digits give build 0.
    const Case cases[] = {
        {" $Revision: 180 $", "24680TESK - test utility - Build 180 [L:197]\n"},
        {"$Revision:42$", "24680TESK - test utility - Build 42 [L:197]\n"},
        {"no colon here", "24680TESK - test utility - Build 0 [L:197]\n"},
        {"$Revision: $", "24680TESK - test utility - Build 0 [L:197]\n"},
        {"", "24680TESK - test utility - Build 0 [L:197]\n"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(StartsWith(Version(c.revision), c.firstLine)) << '"' << c.revision << '"';
}

TEST_F(HalVersion, SmallBufferTruncatesWithoutOverrun) {
    const std::string full = Version();
    // Size 1 leaves room only for the NUL, and size 10 keeps the nine characters "24680TESK".
    // full.size() loses just the final newline, while full.size() + 1 fits exactly.
    for (size_t size : {size_t{1}, size_t{10}, full.size(), full.size() + 1}) {
        char buffer[1100];
        memset(buffer, 'x', sizeof buffer);
        halGetVersionText("TESK", "test utility", " $Revision: 180 $", buffer, size);
        EXPECT_EQ(buffer[size - 1], '\0') << "size " << size;
        EXPECT_EQ(std::string(buffer), full.substr(0, size - 1)) << "size " << size;
        // The first byte past the given size must still hold the fill value.
        EXPECT_EQ(buffer[size], 'x') << "size " << size;
    }
}

TEST_F(HalVersion, ZeroSizeLeavesBufferAlone) {
    char buffer[4] = {'x', 'x', 'x', 'x'};
    halGetVersionText("TESK", "test utility", " $Revision: 180 $", buffer, 0);
    EXPECT_EQ(memcmp(buffer, "xxxx", 4), 0);
}

using HalLastError = HalVersion;

// HalLastError is an alias of the same fixture, so the error code is restored here too, while the
// tests are listed under their own suite name.
TEST_F(HalLastError, TextsForEveryCode) {
    // Indexed by error code, so the order must follow the numeric values of the codes.
    const char* const expected[kHalErrorCount] = {
        "There was no error detected",
        "ERROR: Unable to find/load the VQC24xxx driver",
        "ERROR: Usb Transport: Failed to Open Driver.",
        "ERROR: This program has not been configured",
        "ERROR: Config CRC does not match configuration",
        "ERROR: The controller has not been acquired",
        "ERROR: IRQ interrupt handler failure",
        "ERROR: Breakpoint: Register alignment error",
        "ERROR: Breakpoint: Mask out of bounds",
        "ERROR: Breakpoint: Timing not recognized",
        "ERROR: Breakpoint: Register format not recognized",
        "ERROR: Breakpoint: Register closing brace not found",
        "ERROR: Breakpoint: Error parsing match value",
        "ERROR: Breakpoint: Maximum breakpoints used",
        "ERROR: Breakpoint: Error parsing access type",
        "ERROR: An unspecified error occured",
    };
    for (uint32_t code = 0; code < kHalErrorCount; ++code) {
        halSetLastError(code);
        char text[256];
        EXPECT_EQ(halGetLastError(text, sizeof text), code);
        EXPECT_STREQ(text, expected[code]) << "code " << code;
    }
}

TEST_F(HalLastError, NullBufferReturnsCode) {
    halSetLastError(kHalErrCrc);
    // A null buffer must be respected even when the size is not zero.
    EXPECT_EQ(halGetLastError(nullptr, 80), static_cast<uint32_t>(kHalErrCrc));
    EXPECT_EQ(halGetLastError(nullptr, 0), static_cast<uint32_t>(kHalErrCrc));
}

TEST_F(HalLastError, SmallBufferStaysTerminated) {
    halSetLastError(kHalErrNotAcquired);
    char text[16];
    memset(text, 'x', sizeof text);
    // Eight bytes hold the seven characters of "ERROR: " plus the NUL. Truncating the text does
    // not affect the returned code.
    EXPECT_EQ(halGetLastError(text, 8), static_cast<uint32_t>(kHalErrNotAcquired));
    EXPECT_STREQ(text, "ERROR: ");
    EXPECT_EQ(text[8], 'x');
}

TEST_F(HalLastError, UnknownCodeReadsAsUnspecified) {
    // The unknown value is stored and returned unchanged; only its text falls back to the
    // unspecified error.
    halSetLastError(99);
    char text[80];
    EXPECT_EQ(halGetLastError(text, sizeof text), 99u);
    EXPECT_STREQ(text, "ERROR: An unspecified error occured");
}

} // namespace
