// Feeds arbitrary bytes to EvaluateExpression as one span, with and without
// a token reader, and checks the result invariants: a text stays within its
// 256 bytes, an error names a message and a column inside the span (or just
// after it).
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "expr/evaluator.h"
#include "expr/variables.h"

namespace {

// Knows a few names the way the real reader does: a feature with a number
// and a text form, a long text, and "reg[...]" whose contents are evaluated
// again.
int FuzzTokenReader(const char* name, int length, ExprValue* value, const char* /*scope*/,
                    const char** message) {
    const std::string_view token(name, static_cast<size_t>(length));
    if (token == "hdp") {
        if (value->isText)
            SetText(value, "three-twenty");
        else
            SetNumber(value, 0x140);
        return 0;
    }
    if (token == "long") {
        static const char kLong[] = "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmn"
                                    "opqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789ab"
                                    "cdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz"
                                    "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmn";
        SetText(value, kLong);
        return 0;
    }
    if (token.size() >= 5 && token.substr(0, 4) == "reg[" && token.back() == ']') {
        uint32_t index = 0;
        const int column = EvaluateNumber(name + 4, length - 5, &index, message);
        if (column) return column + 4;
        SetNumber(value, index);
        return 0;
    }
    *message = "Unknown feature or token.";
    return 1;
}

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void EvaluateOnce(const char* text, int length, const char* scope) {
    ExprValue result;
    const char* message = nullptr;
    const int column = EvaluateExpression(text, length, &result, scope, &message);
    if (column) {
        Check(message != nullptr);
        Check(column >= 1 && column <= length + 1);
        return;
    }
    if (result.isText) Check(memchr(result.text, '\0', sizeof result.text) != nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool prepared = [] {
        ExprValue value;
        SetNumber(&value, 0x3F);
        WriteVariable("$var", 4, value, nullptr);
        SetText(&value, "hello");
        WriteVariable("$text", 5, value, "fuzz.txt1");
        return true;
    }();
    (void)prepared;
    if (size > 1 << 16) return 0;
    // An exact-size copy, so that any read past the span is caught.
    const int length = static_cast<int>(size);
    std::unique_ptr<char[]> text(new char[size ? size : 1]);
    if (size) memcpy(text.get(), data, size);

    SetTokenReader(nullptr);
    EvaluateOnce(text.get(), length, nullptr);
    SetTokenReader(FuzzTokenReader);
    EvaluateOnce(text.get(), length, "fuzz.txt1");
    SetTokenReader(nullptr);
    return 0;
}
