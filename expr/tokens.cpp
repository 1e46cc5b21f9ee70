/*
 * Reads and writes what a name without $ can stand for: cells of bracketed arrays, script values,
 * the random generator and chip features. ReadToken and WriteToken go by the same order, first a
 * bracket, then the fixed words, then feature keys. Array tokens are taken apart by
 * ParseArrayToken, whose index may itself be an expression and can lead back here when
 * ReadTokenForEvaluator is the evaluator's token reader. Errors come back as a 1-based column with
 * a message, 0 meaning success. Messages that carry a number share one static buffer, so such a
 * text holds until the next is composed.
 */
#include "expr/tokens.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "chipdef/chipdef.h"
#include "chipdef/descriptions.h"
#include "expr/evaluator.h"
#include "hal/hal.h"
#include "hal/host_memory.h"
#include "shell/output.h"
#include "shell/shell_state.h"

namespace {

constexpr int kUsbConfigBytes = kHalAdapterSettingCount; // USBCFG[0] .. USBCFG[5]
constexpr int kMaxFieldBit = 31;
// The labels SET and the token printouts use.
constexpr unsigned kShortLocation = kLabelShort | kLabelLocation;
constexpr unsigned kShortAttributes = kLabelShort | kLabelAttributes;
constexpr unsigned kShortLocationAndAttributes = kShortLocation | kLabelAttributes;

// The message texts that carry a number are composed here.
char gMessageBuffer[160];

// Starts at 1 because 0 is a fixed point of NextRandom: from 0 it yields 0 again.
uint32_t gRandomSeed = 1;

enum class Array { None, Reg, Disp, Sys, Bem, UsbCfg, Arg };

struct ArrayPrefix {
    const char* name;
    Array array;
    // In bits, used when no suffix is given. ParseArrayToken replaces reg's by the chip's own; arg
    // has 0 because it is not accessed by width.
    int defaultWidth;
};

// Matched by prefix in this order.
constexpr ArrayPrefix kArrays[] = {
    {"reg", Array::Reg, 16}, {"disp", Array::Disp, 8},     {"sys", Array::Sys, 8},
    {"bem", Array::Bem, 16}, {"usbcfg", Array::UsbCfg, 8}, {"arg", Array::Arg, 0},
};

// An array token taken apart: which array, the access width, the index and,
// for a register location, the bit field.
struct ArrayToken {
    Array array = Array::None;
    // In bits; it is divided by 8 for a byte count and by 4 for the hex digits to print.
    int width = 0;
    uint32_t index = 0;
    // Set for the "-b" form alone; the members below mean nothing without it.
    bool field = false;
    int high = 0;
    int low = 0;
    bool singleBit = false;
    // The field's bits in their place within the register, F0h for bits 7 to 4.
    uint32_t mask = 0;
};

int Fail(const char** message, int column, const char* text) {
    *message = text;
    return column;
}

bool IsHexDigit(char c) {
    return isxdigit(static_cast<unsigned char>(c)) != 0;
}
bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

// Hex digits, an optional "h", "-b" or "-B", the highest bit and optionally
// ":" and the lowest bit; nothing else.
bool ParseRegisterLocation(const char* s, int n, ArrayToken* token) {
    // "1Ch-b7:4" gives index 1 * 16 + 12 = 28, skips the "h" and "-b", then reads high 7 and low
    // 4. Any deviation returns false, which is no error yet: the caller then tries the contents as
    // an expression, as for "28-b" without a bit number.
    int i = 0;
    uint32_t index = 0;
    while (i < n && IsHexDigit(s[i])) {
        index = index * 16 + static_cast<uint32_t>(isdigit(static_cast<unsigned char>(s[i]))
                                                       ? s[i] - '0'
                                                       : tolower(s[i]) - 'a' + 10);
        ++i;
    }
    if (i == 0) return false;
    if (i < n && s[i] == 'h') ++i;
    if (i + 1 >= n || s[i] != '-' || (s[i + 1] != 'b' && s[i + 1] != 'B')) return false;
    i += 2;
    auto decimal = [&](int* value) {
        const int begin = i;
        int v = 0;
        while (i < n && IsDecimalDigit(s[i])) {
            // Digits stop counting once the value has passed 31, so a long run cannot overflow and
            // is still rejected below: "999" stays at 99.
            if (v <= kMaxFieldBit) v = v * 10 + (s[i] - '0');
            ++i;
        }
        *value = v;
        return i > begin;
    };
    int high = 0;
    if (!decimal(&high)) return false;
    int low = high;
    bool single = true;
    if (i < n && s[i] == ':') {
        ++i;
        if (!decimal(&low)) return false;
        single = false;
    }
    // Bits beyond 31 name no bit of any access width.
    if (i != n || high < low || high > kMaxFieldBit) return false;
    // Stored only after the whole text has passed, so a false return leaves `token` as it was.
    token->index = index;
    token->field = true;
    token->high = high;
    token->low = low;
    token->singleBit = single;
    // One bit set for each of high - low + 1 positions: for 7:4, (2 << 3) - 1 = Fh, which `<< low`
    // moves to F0h. The full 32 bits get their own constant.
    const uint32_t ones = high - low == kMaxFieldBit ? 0xFFFFFFFFu : (2u << (high - low)) - 1;
    token->mask = ones << low;
    return true;
}

// Finds the brackets, the array and its width, and evaluates the contents.
int ParseArrayToken(const char* text, int length, ArrayToken* token, const char** message) {
    // Relies on a "[" being there, which ReadToken and WriteToken have made sure of before coming
    // here.
    const char* open = static_cast<const char*>(memchr(text, '[', static_cast<size_t>(length)));
    const int openAt = static_cast<int>(open - text);
    const char* close =
        static_cast<const char*>(memchr(open, ']', static_cast<size_t>(length - openAt)));
    if (close == nullptr) return Fail(message, openAt + 1, "Missing closing bracket.");
    if (close == open + 1) return Fail(message, openAt + 1, "Missing contents in brackets.");

    const ArrayPrefix* prefix = nullptr;
    for (const ArrayPrefix& p : kArrays) {
        const int n = static_cast<int>(strlen(p.name));
        if (n <= openAt && CompareNoCaseN(text, p.name, static_cast<size_t>(n)) == 0) {
            prefix = &p;
            break;
        }
    }
    if (prefix == nullptr) return Fail(message, 1, "Unknown array.");
    token->array = prefix->array;
    const int suffixAt = static_cast<int>(strlen(prefix->name));
    const char suffix = suffixAt < openAt ? text[suffixAt] : '\0';
    token->width = WidthFromSuffix(suffix, prefix->defaultWidth);
    // ValueWidth is a count of hex digits, four bits each, so 4 digits make 16 bits the default.
    if (token->array == Array::Reg)
        token->width = WidthFromSuffix(suffix, 4 * TheChipDef().ValueWidth());

    const char* contents = open + 1;
    const int contentsLength = static_cast<int>(close - contents);
    if (token->array == Array::Reg) {
        // The bit-field form has to be tried before the evaluator gets to see the "-". Where the
        // evaluator fails on a register, its message gives way to one fixed text; the other arrays
        // pass its message on.
        if (!ParseRegisterLocation(contents, contentsLength, token)) {
            const int column = EvaluateNumber(contents, contentsLength, &token->index, message);
            if (column) return Fail(message, column + 1, "Invalid syntax.");
        }
    } else {
        const int column = EvaluateNumber(contents, contentsLength, &token->index, message);
        if (column) return column;
    }
    if (token->array == Array::UsbCfg && token->width != 8)
        return Fail(message, 1, "USB Config regs are only 8 bits.");
    return 0;
}

// Anything that would reach the controller is refused while no controller
// was acquired (/nocard): the HAL is then never set up.
int RefuseWithoutCard(const char** message) {
    return Fail(message, 1, "The LCD controller was not acquired (/nocard).");
}

bool NeedsController(Array array) {
    // ARG lives in the script frame. SYS needs the controller although it is host memory, because
    // the HAL decides which addresses it has mapped.
    return array != Array::Arg;
}

int RefuseHostAddress(uint32_t address, const char** message) {
    return Fail(message, 1, halHostRefusal(address, gMessageBuffer, sizeof gMessageBuffer));
}

// SYS: only memory the HAL mapped itself may be touched.
volatile uint8_t* HostAddress(uint32_t address, int width) {
    return halHostPointer(address, static_cast<size_t>(width / 8));
}

uint32_t ReadRegister(uint32_t index, int width) {
    // Any width other than 8 and 32 is taken as 16; WriteRegister branches the same way, so a
    // field's read and write-back use one access size.
    if (width == 8) return halReadReg8(index);
    if (width == 32) return halReadReg32(index);
    return halReadReg16(index);
}

void WriteRegister(uint32_t index, int width, uint32_t value) {
    if (width == 8)
        halWriteReg8(index, value);
    else if (width == 32)
        halWriteReg32(index, value);
    else
        halWriteReg16(index, value);
}

uint32_t WidthMask(int width) {
    // Shifting a 32-bit value by 32 is undefined, so the full width needs its own constant; width
    // 8 gives (1 << 8) - 1 = FFh.
    return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
}

const char* ArrayName(Array array) {
    switch (array) {
    case Array::Disp:
        return "DISP";
    case Array::Sys:
        return "SYS";
    case Array::Bem:
        return "BEM";
    default:
        return "USBCFG";
    }
}

void ShowCell(Array array, uint32_t address, int digits, uint32_t value) {
    LogMessage(kClassSet, "%s[%08lXh] = %0*Xh (%lut)\n", ArrayName(array),
               static_cast<unsigned long>(address), digits, value,
               static_cast<unsigned long>(value));
}

void ShowFieldName(const ArrayToken& t) {
    if (t.singleBit)
        LogMessage(kClassSet, "REG[%0*Xh-b%d]", TokenIndexDigits(), t.index, t.high);
    else
        LogMessage(kClassSet, "REG[%0*Xh-b%d:%d]", TokenIndexDigits(), t.index, t.high, t.low);
}

int ReadArrayToken(const char* text, int length, ExprValue* result, bool show,
                   const char** message) {
    ArrayToken t;
    const int column = ParseArrayToken(text, length, &t, message);
    if (column) return column;
    // Tested after parsing, so that a syntax error is reported first, and before this function's
    // own HAL calls. ARG passes, which keeps script arguments readable with /nocard.
    if (!gShell.cardPresent && NeedsController(t.array)) return RefuseWithoutCard(message);

    if (t.array == Array::Arg) {
        const ScriptFrame* script = gShell.scriptFrame;
        if (script == nullptr)
            return Fail(message, 1, "ARG does not exist (only in script files).");
        // Column 5 is the first character inside the brackets of "arg[". The unsigned comparison
        // covers the whole range of the index.
        if (t.index >= static_cast<uint32_t>(script->argCount))
            return Fail(message, 5, "Trying to access an ARG[] that exceeds ARGN.");
        SetText(result, script->args[t.index]);
        if (show)
            LogMessage(kClassSet, "ARG[%d] = \"%s\"\n", static_cast<int>(t.index), result->text);
        return 0;
    }

    const int digits = t.width / 4;
    uint32_t value = 0;
    switch (t.array) {
    case Array::Reg:
        value = ReadRegister(t.index, t.width);
        // A register holding A5h read as bits 7:4 gives (A5h & F0h) >> 4 = Ah.
        if (t.field) value = (value & t.mask) >> t.low;
        break;
    case Array::Disp:
        value = t.width == 8 ? halReadMem8(t.index)
                             : (t.width == 16 ? halReadMem16(t.index) : halReadMem32(t.index));
        break;
    case Array::Sys: {
        volatile uint8_t* p = HostAddress(t.index, t.width);
        if (p == nullptr) return RefuseHostAddress(t.index, message);
        value = halHostLoad(p, t.width / 8);
        break;
    }
    case Array::Bem:
        value = t.width == 8 ? halReadBus8(t.index)
                             : (t.width == 16 ? halReadBus16(t.index) : halReadBus32(t.index));
        break;
    default:
        if (t.index >= static_cast<uint32_t>(kUsbConfigBytes))
            return Fail(message, 1, "USB Config index must be 0 to 5.");
        value = halReadAdapterSetting(t.index);
        break;
    }
    SetNumber(result, value);
    if (!show) return 0;
    if (t.array == Array::Reg) {
        if (t.field)
            ShowFieldName(t);
        else
            LogMessage(kClassSet, "REG[%0*Xh]", TokenIndexDigits(), t.index);
        LogMessage(kClassSet, " = %0*Xh (%lut)\n", digits, value,
                   static_cast<unsigned long>(value));
    } else {
        ShowCell(t.array, t.index, t.array == Array::UsbCfg ? 2 : digits, value);
    }
    return 0;
}

int WriteArrayToken(const char* text, int length, const ExprValue& value, bool show,
                    const char** message) {
    ArrayToken t;
    const int column = ParseArrayToken(text, length, &t, message);
    if (column) return column;
    if (t.array == Array::Arg) return Fail(message, 1, "ARG[] is read-only and cannot be set.");
    // `length + 2` steps over the token and the character after it to the value: for "reg[28]" 7 +
    // 2 = 9.
    if (value.isText)
        return Fail(message, length + 2,
                    t.array == Array::Disp ? "Cannot use string value"
                                           : "Cannot use string value.");
    if (!gShell.cardPresent) return RefuseWithoutCard(message);

    // Excess bits are dropped without an error: 1234h written 8 bits wide becomes 34h.
    const uint32_t cut = value.number & WidthMask(t.width);
    switch (t.array) {
    case Array::Reg: {
        ChipDef& chip = TheChipDef();
        if (t.field) {
            // Only the field is to change, so the register is read and its other bits kept. With
            // A5h in it and bits 7:4, writing 3 gives 05h | 30h = 35h. A write-only register is
            // not read; its other bits go out as 0.
            const uint32_t old =
                chip.RegisterWriteOnly(t.index) ? 0 : ReadRegister(t.index, t.width);
            const uint32_t written = (old & ~t.mask) | ((cut << t.low) & t.mask);
            WriteRegister(t.index, t.width, written);
            if (show) {
                // Shows what fitted into the field, not what was given: 13h into four bits shows
                // 3.
                const uint32_t fieldValue = (written & t.mask) >> t.low;
                ShowFieldName(t);
                const char* attributes = RegisterLabel(t.index, kShortAttributes);
                if (attributes[0] != '\0') LogMessage(kClassSet, " %s", attributes);
                LogMessage(kClassSet, " <- %0*Xh (%lut)\n", chip.ValueWidth(), fieldValue,
                           static_cast<unsigned long>(fieldValue));
            }
        } else {
            WriteRegister(t.index, t.width, cut);
            if (show)
                LogMessage(kClassSet, "%s <- %0*Xh (%lut)\n",
                           RegisterLabel(t.index, kShortLocationAndAttributes), t.width / 4, cut,
                           static_cast<unsigned long>(cut));
        }
        // Registers have printed in their own form by now; the other arrays break out to the
        // common ShowCell below.
        return 0;
    }
    case Array::Disp:
        if (t.width == 8)
            halFillMem8(t.index, cut, 1);
        else if (t.width == 16)
            halFillMem16(t.index, cut, 1);
        else
            halFillMem32(t.index, cut, 1);
        break;
    case Array::Sys: {
        volatile uint8_t* p = HostAddress(t.index, t.width);
        if (p == nullptr) return RefuseHostAddress(t.index, message);
        halHostStore(p, t.width / 8, cut);
        break;
    }
    case Array::Bem:
        if (t.width == 8)
            halWriteBus8(t.index, cut);
        else if (t.width == 16)
            halWriteBus16(t.index, cut);
        else
            halWriteBus32(t.index, cut);
        break;
    default:
        if (t.index >= static_cast<uint32_t>(kUsbConfigBytes))
            return Fail(message, 1, "USB Config index must be 0 to 5.");
        halWriteAdapterSetting(t.index, cut);
        break;
    }
    if (show) ShowCell(t.array, t.index, t.array == Array::UsbCfg ? 2 : t.width / 4, cut);
    return 0;
}

bool IsWord(const char* text, int length, const char* word) {
    // The lengths have to agree first, since comparing `length` characters alone would let "ran"
    // pass for "rand".
    return static_cast<int>(strlen(word)) == length &&
           CompareNoCaseN(text, word, static_cast<size_t>(length)) == 0;
}

// The key of a feature token: at most 127 characters, lower case.
bool FeatureKey(const char* text, int length, char* key) {
    // `key` has to hold kMaxFeatureKeyLength characters and a NUL. False means a length that
    // cannot be a key as well as an unknown key, so callers have one error for both.
    if (length <= 0 || length > static_cast<int>(kMaxFeatureKeyLength)) return false;
    for (int i = 0; i < length; ++i)
        key[i] = static_cast<char>(tolower(static_cast<unsigned char>(text[i])));
    key[length] = '\0';
    return TheChipDef().FeatureExists(key);
}

void ShowNumberOrText(const char* name, const ExprValue& value) {
    if (value.isText)
        LogMessage(kClassSet, "%s = \"%s\"\n", name, value.text);
    else
        LogMessage(kClassSet, "%s = %Xh (%dt)\n", name, value.number,
                   static_cast<int>(value.number));
}

} // namespace

uint32_t NextRandom() {
    // One step of seed * 16807 modulo 2^31 - 1 in 32-bit arithmetic. The product is formed in two
    // halves: the low 15 bits of `hi` belong at bit 16 of the sum, and the rest counts multiples
    // of 2^31, each worth 1 under this modulus, so it is simply added. From 1 the results run
    // 16807, 282475249 and on.
    const uint32_t lo = 16807u * (gRandomSeed & 0xFFFFu);
    const uint32_t hi = 16807u * (gRandomSeed >> 16);
    uint32_t x = lo + ((hi & 0x7FFFu) << 16);
    // Clearing bit 31 and adding 1 subtracts 2^31 - 1, so 80000000h folds to 1.
    if (x > 0x7FFFFFFFu) x = (x & 0x7FFFFFFFu) + 1;
    x += hi >> 15;
    if (x > 0x7FFFFFFFu) x = (x & 0x7FFFFFFFu) + 1;
    gRandomSeed = x;
    return x;
}

void SetRandomSeed(uint32_t seed) {
    gRandomSeed = seed;
}

int TokenIndexDigits() {
    return TheChipDef().IndexWidth();
}

// `result->isText` is read for features and has to be set by the caller. The fixed words are
// matched before feature keys, so a feature with such a name would be out of reach.
int ReadToken(const char* text, int length, ExprValue* result, bool show, const char** message) {
    if (memchr(text, '[', static_cast<size_t>(length)) != nullptr)
        return ReadArrayToken(text, length, result, show, message);

    const ScriptFrame* script = gShell.scriptFrame;
    if (IsWord(text, length, "argn")) {
        if (script == nullptr)
            return Fail(message, 1, "ARGN does not exist (only in script files).");
        SetNumber(result, static_cast<uint32_t>(script->argCount));
        if (show) ShowNumberOrText("ARGN", *result);
        return 0;
    }
    // RETVAL is copied in the form the script gave it, whichever form was asked for.
    if (IsWord(text, length, "retval")) {
        if (script == nullptr)
            return Fail(message, 1, "RETVAL does not exist (only in script files).");
        *result = script->retval;
        if (show) ShowNumberOrText("RETVAL", *result);
        return 0;
    }
    // A read has an effect: it advances the generator, shown or not.
    if (IsWord(text, length, "rand")) {
        const uint32_t value = NextRandom();
        SetNumber(result, value);
        if (show)
            LogMessage(kClassSet, "RAND = %lXh (%lut)\n", static_cast<unsigned long>(value),
                       static_cast<unsigned long>(value));
        return 0;
    }

    char key[kMaxFeatureKeyLength + 1];
    if (!FeatureKey(text, length, key)) return Fail(message, 1, "Unknown feature or token.");
    ChipDef& chip = TheChipDef();
    if (chip.FeatureWriteOnly(key))
        return Fail(message, 1, "Cannot show value as this feature is write-only.");
    const uint32_t type = chip.FeatureType(key);
    const bool textType = type == kFeatureText || type == kFeatureSequ;
    // Text and sequence features give text whatever was asked; the others follow `result->isText`.
    // A nullptr from the chip becomes an empty text.
    if (textType || result->isText) {
        const char* featureText = chip.GetFeatureText(key, true);
        SetText(result, featureText ? featureText : "");
    } else {
        SetNumber(result, chip.GetFeatureValue(key));
    }
    if (!show) return 0;
    if (textType) {
        LogMessage(kClassSet, "%s (%s) = \"%s\"\n", key, FeatureLabel(key, kShortLocation),
                   result->text);
        return 0;
    }
    char raw[16];
    snprintf(raw, sizeof raw, "%Xh", chip.GetFeatureRaw(key));
    const char* textForm = chip.GetFeatureText(key, true);
    const char* label = FeatureLabel(key, kShortLocation);
    // The second form is added when it says something new: a text equal to the raw "14h" is not
    // printed twice.
    if (textForm != nullptr && strcmp(textForm, raw) != 0)
        LogMessage(kClassSet, "%s (%s) = %s (%s)\n", key, label, raw, textForm);
    else
        LogMessage(kClassSet, "%s (%s) = %s\n", key, label, raw);
    return 0;
}

int ReadTokenForEvaluator(const char* name, int length, ExprValue* value, const char* /*scope*/,
                          const char** message) {
    return ReadToken(name, length, value, false, message);
}

int WriteToken(const char* text, int length, const ExprValue& value, bool show,
               const char** message) {
    if (memchr(text, '[', static_cast<size_t>(length)) != nullptr)
        return WriteArrayToken(text, length, value, show, message);
    if (IsWord(text, length, "argn"))
        return Fail(message, 1, "ARGN is read-only and cannot be set.");
    if (IsWord(text, length, "retval")) {
        ScriptFrame* script = gShell.scriptFrame;
        if (script == nullptr)
            return Fail(message, 1, "RETVAL does not exist (only in script files).");
        script->retval = value;
        if (show) ShowNumberOrText("RETVAL", value);
        return 0;
    }
    if (IsWord(text, length, "rand")) {
        // Writing sets the seed, not the next result: after a write of 1 the next read gives 16807
        // (41A7h).
        SetRandomSeed(value.number);
        if (show)
            LogMessage(kClassSet, "RAND = %lXh (%lut)\n", static_cast<unsigned long>(value.number),
                       static_cast<unsigned long>(value.number));
        return 0;
    }
    char key[kMaxFeatureKeyLength + 1];
    if (!FeatureKey(text, length, key)) return Fail(message, 1, "Unknown feature or token.");
    return SetFeatureFromValue(message, value, key, show);
}

// `key` must be lower case and known, as FeatureKey and PromptFeatureValue have it.
int SetFeatureFromValue(const char** message, const ExprValue& value, const char* key, bool show) {
    ChipDef& chip = TheChipDef();
    // The value follows the key and one character, so for "hdp" it is column 5.
    const int valueColumn = static_cast<int>(strlen(key)) + 2;
    const uint32_t type = chip.FeatureType(key);
    if (type == kFeatureNumb || type == kFeatureAddr) {
        const int radix = static_cast<int>(chip.FeatureRadix(key));
        const uint32_t min = chip.GetFeatureMin(key);
        const uint32_t max = chip.GetFeatureMax(key);
        const uint32_t step = chip.GetFeatureStep(key);
        uint32_t number = value.number;
        if (value.isText) {
            const int length = static_cast<int>(strlen(value.text));
            int literalRadix = 0;
            // Text has to be a single literal, with the feature's radix as the default; an
            // evaluated number is used as it is.
            if (length == 0 || !IsNumberLiteral(value.text, length, radix, &literalRadix))
                return Fail(message, valueColumn, "Not a number.");
            number = ParseUnsigned(value.text, length, literalRadix);
        }
        // Both limits are allowed values. Passing this test also means number >= min, so the
        // subtraction in the alignment test cannot wrap.
        if (number < min || number > max) {
            snprintf(gMessageBuffer, sizeof gMessageBuffer, "Must be between ");
            AppendNumber(gMessageBuffer, min, radix, 0);
            strcat(gMessageBuffer, " and ");
            AppendNumber(gMessageBuffer, max, radix, 0);
            strcat(gMessageBuffer, "!");
            return Fail(message, valueColumn, gMessageBuffer);
        }
        // A STEP of 0 aligns nothing.
        if (step > 1 && (number - min) % step != 0) {
            // Steps count from min, not from 0: with min 4 and step 8 the values 12 and 20 pass
            // and 16 is refused.
            snprintf(gMessageBuffer, sizeof gMessageBuffer, "Must be aligned by ");
            AppendNumber(gMessageBuffer, step, radix, 0);
            strcat(gMessageBuffer, "!");
            return Fail(message, valueColumn, gMessageBuffer);
        }
        if (!chip.SetFeatureValue(key, number))
            return Fail(message, 1, "Failed to set feature. (Invalid value?)");
        if (show) {
            char digits[40];
            FormatNumber(digits, number, radix, 0);
            LogMessage(kClassSet, "%s (%s) <- %s\n", key,
                       FeatureLabel(key, kShortLocationAndAttributes), digits);
        }
        return 0;
    }
    if (type == kFeatureFreq || type == kFeatureText || type == kFeatureList ||
        type == kFeatureBool || type == kFeatureSequ) {
        char text[kExprTextSize];
        // A number turns into bare hex digits for these types, so 20 reaches the chip as "14".
        if (value.isText)
            snprintf(text, sizeof text, "%s", value.text);
        else
            snprintf(text, sizeof text, "%X", value.number);
        if (!chip.SetFeatureText(key, text))
            return Fail(message, 1, "Failed to set feature. (Invalid value?)");
        if (show)
            LogMessage(kClassSet, "%s (%s) <- \"%s\"\n", key,
                       FeatureLabel(key, kShortLocationAndAttributes), text);
        return 0;
    }
    return 0;
}
