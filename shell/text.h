// Small text helpers every layer shares: ASCII case folding and the
// case-blind comparisons of command words, keywords and names. The C
// library's locale-aware versions are avoided on purpose: keys are ASCII and
// these run in the evaluator's and the chip definition's hot paths.
#pragma once

#include <cstddef>

constexpr char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

constexpr char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

// Whole texts equal without regard to case.
constexpr bool EqualNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (Lower(*a) != Lower(*b)) return false;
        if (*a == '\0') return true;
    }
}

// Spans equal without regard to case.
constexpr bool EqualNoCase(const char* a, size_t aLength, const char* b, size_t bLength) {
    if (aLength != bLength) return false;
    for (size_t i = 0; i < aLength; ++i)
        if (a[i] != b[i] && Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// `word` in upper case into `out`, cut to fit (help texts show command words
// in upper case).
template <size_t N> void UpperWord(const char* word, char (&out)[N]) {
    size_t n = 0;
    for (; word[n] != '\0' && n < N - 1; ++n)
        out[n] = Upper(word[n]);
    out[n] = '\0';
}
