// Shared by the image file and AVI tests: the fixtures' known pixels, their
// folder, a scratch folder, and the console captured in memory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.h"

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << '(' << int(c.r) << ',' << int(c.g) << ',' << int(c.b) << ')';
}

constexpr int32_t kFixtureWidth = 5;
constexpr int32_t kFixtureHeight = 3;

// Pixel (x, y) of fixture frame k (tests/files/fixtures/README.md).
inline Rgb FixturePixel(int x, int y, int k = 0) {
    return {static_cast<uint8_t>(40 * x + 10 + 20 * k), static_cast<uint8_t>(80 * y + 32 + k),
            static_cast<uint8_t>((5 * (3 * x + 17 * y) + 9 + 7 * k) % 256)};
}

// Every pixel of a top-down "R888.R-G-B" picture against fixture frame k.
inline void ExpectFixturePicture(const uint8_t* rgb, int k, const std::string& what) {
    for (int y = 0; y < kFixtureHeight; ++y)
        for (int x = 0; x < kFixtureWidth; ++x) {
            const uint8_t* p = rgb + 3 * (y * kFixtureWidth + x);
            EXPECT_EQ((Rgb{p[0], p[1], p[2]}), FixturePixel(x, y, k))
                << what << " pixel (" << x << ", " << y << ")";
        }
}

inline std::string FixturePath(const char* name) {
    return (std::filesystem::path(__FILE__).parent_path() / "fixtures" / name).string();
}

inline std::string Bytes(const std::vector<uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

// The bytes of a file, "" when it cannot be read.
inline std::string ReadFileBytes(const std::string& path) {
    std::string bytes;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.append(buffer, n);
        fclose(f);
    }
    return bytes;
}

// A fresh folder per test, removed afterwards, and the console in memory.
class ImageFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tesk_images_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ConsoleUseMemory("", &output_);
    }
    void TearDown() override {
        ConsoleUseFds(0, 1);
        std::filesystem::remove_all(dir_);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string path = Path(name);
        FILE* f = fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
        return path;
    }
    // What was printed since the last call.
    std::string TakeOutput() {
        ConsoleFlush();
        std::string text;
        text.swap(output_);
        return text;
    }

    std::string dir_;
    std::string output_;
};
