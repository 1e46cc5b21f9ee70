// What the build tools that write generated C++ sources share.
#pragma once

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>

namespace embed_util {

constexpr size_t kPieceLength = 2000; // characters per string literal piece

// `text` as a C++ string literal, in pieces of kPieceLength characters on
// lines of their own. Every byte other than printable ASCII is written as
// an octal escape, so any text embeds as is.
inline void WriteLiteral(std::ostream& out, const char* text, size_t length) {
    out << '"';
    size_t piece = 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (piece >= kPieceLength) {
            out << "\"\n    \"";
            piece = 0;
        }
        if (c == '"' || c == '\\') {
            out << '\\' << c;
        } else if (c >= 0x20 && c < 0x7F && c != '?') {
            out << c;
        } else {
            char escape[5];
            snprintf(escape, sizeof escape, "\\%03o", c);
            out << escape;
        }
        ++piece;
    }
    out << '"';
}

// Writes `text` to `path` in one go, so that a failed run leaves no half
// file behind; false (and a message naming `tool`) when it cannot.
inline bool WriteFileAtomically(const char* tool, const char* path, const std::string& text) {
    const std::string temporary = std::string(path) + ".tmp";
    {
        std::ofstream output(temporary, std::ios::binary | std::ios::trunc);
        output << text;
        if (!output.flush()) {
            fprintf(stderr, "%s: cannot write %s\n", tool, temporary.c_str());
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path) != 0) {
        fprintf(stderr, "%s: cannot write %s\n", tool, path);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace embed_util
