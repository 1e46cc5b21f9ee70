#include "codegen/c_text.h"

#include <cstdio>

std::string CommentText(const char* text) {
    std::string out;
    if (text == nullptr) return out;
    for (const char* p = text; *p; ++p) {
        char c = *p;
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
        // "*/" would end the comment, "/*" warns, "??" may start a trigraph.
        if (!out.empty() && ((out.back() == '*' && c == '/') || (out.back() == '/' && c == '*') ||
                             (out.back() == '?' && c == '?')))
            out += ' ';
        out += c;
    }
    return out;
}

std::string HexLiteral(uint32_t value, int digits) {
    char text[24];
    snprintf(text, sizeof text, "0x%0*Xu", digits, value);
    return text;
}
