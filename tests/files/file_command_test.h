// The fixture of the file-transfer command tests: the recording transport of
// the command tests, a scratch folder per test, and helpers that make and
// read files there. Command lines name files as Q("name"), the quoted path,
// and Out() shows the output with the folder taken out of every path.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/commands/command_test.h"
#include "tests/files/image_test_util.h"

class FileCommandTest : public CommandTest {
  protected:
    void SetUp() override {
        CommandTest::SetUp();
        char pattern[] = "/tmp/tesk_xfer_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        CommandTest::TearDown();
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    std::string Q(const std::string& name) const { return "\"" + Path(name) + "\""; }
    void Put(const std::string& name, const std::string& bytes) const {
        FILE* f = fopen(Path(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    void Put(const std::string& name, const std::vector<uint8_t>& bytes) const {
        Put(name, std::string(bytes.begin(), bytes.end()));
    }
    void CopyFixture(const char* fixture, const std::string& name) const {
        std::filesystem::copy_file(
            std::filesystem::path(__FILE__).parent_path() / "fixtures" / fixture, Path(name));
    }
    std::string Get(const std::string& name) const { return ReadFileBytes(Path(name)); }
    bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }
    // The output with "<folder>/" removed from the paths it shows.
    std::string Out() const {
        std::string text = Output();
        const std::string prefix = dir_ + "/";
        for (size_t at; (at = text.find(prefix)) != std::string::npos;)
            text.erase(at, prefix.size());
        return text;
    }
    // Runs `line` and expects success; a failure shows the output.
    void Ok(const std::string& line) { EXPECT_TRUE(Run(line)) << line << "\n" << Out(); }

    // `pattern` with the quoted path of `name` for its "%s".
    std::string Line(const char* pattern, const char* name) const {
        char line[512];
        snprintf(line, sizeof line, pattern, Q(name).c_str());
        return line;
    }

    // A line that succeeds with exactly these HAL (and MDDI client) calls
    // and, where listed, the data of these burst, stream and block writes.
    struct LoadCase {
        const char* line;
        std::vector<HalCall> calls;
        std::vector<std::vector<uint32_t>> transfers = {};
    };
    void ExpectLoads(const std::vector<LoadCase>& cases, const char* name) {
        for (const LoadCase& c : cases) {
            gFakeBoard.transfers.clear();
            const std::string line = Line(c.line, name);
            Ok(line);
            EXPECT_EQ(Calls(), c.calls) << line;
            if (!c.transfers.empty()) {
                EXPECT_EQ(gFakeBoard.transfers, c.transfers) << line;
            }
        }
    }
    // A line that succeeds with exactly these calls and leaves the file with
    // these bytes.
    struct DumpCase {
        const char* line;
        std::vector<HalCall> calls;
        std::string file;
    };
    void ExpectDumps(const std::vector<DumpCase>& cases, const char* name) {
        for (const DumpCase& c : cases) {
            const std::string line = Line(c.line, name);
            Ok(line);
            EXPECT_EQ(Calls(), c.calls) << line;
            EXPECT_EQ(Get(name), c.file) << line;
        }
    }

    struct Refusal {
        const char* line; // "%s" stands for the quoted path of the file named
        const char* output;
    };
    // Each line fails with its output after `calls` HAL calls, and the file
    // `name` stands in for is left as it was.
    template <size_t N>
    void ExpectRefusals(const Refusal (&cases)[N], const char* name, size_t calls = 0) {
        for (const Refusal& c : cases) {
            const std::string line = Line(c.line, name);
            const bool existed = Exists(name);
            const std::string before = Get(name);
            EXPECT_FALSE(Run(line)) << line;
            EXPECT_EQ(Out(), c.output) << line;
            EXPECT_EQ(Calls().size(), calls) << line;
            EXPECT_EQ(Exists(name), existed) << line;
            EXPECT_EQ(Get(name), before) << line;
        }
    }

    std::string dir_;
};

// A 24-bit bottom-up BMP whose top-down pixel (x, y) is pixel(x, y) as R, G, B.
template <typename Pixel> std::vector<uint8_t> MakeBmp(int width, int height, Pixel pixel) {
    const int row = (width * 3 + 3) & ~3;
    const uint32_t image = static_cast<uint32_t>(row * height);
    std::vector<uint8_t> bmp(54 + image, 0);
    auto le = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            bmp[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    le(2, 54 + image, 4);
    le(10, 54, 4);
    le(14, 40, 4);
    le(18, static_cast<uint32_t>(width), 4);
    le(22, static_cast<uint32_t>(height), 4);
    le(26, 1, 2);
    le(28, 24, 2);
    le(34, image, 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto rgb = pixel(x, y);
            uint8_t* p = &bmp[54 + static_cast<size_t>((height - 1 - y) * row + 3 * x)];
            p[0] = rgb[2];
            p[1] = rgb[1];
            p[2] = rgb[0];
        }
    return bmp;
}
