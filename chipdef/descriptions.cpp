/*
 * Turns the chip's feature and register records, with their current values, into labels and
 * multi-line descriptions. RegisterDescription writes a header and a bit diagram and then hands
 * the register's features one by one to FeatureDescription, which adds a label, the wrapped text
 * and value lines chosen by the feature's type. FeatureLabel supplies the names, locations and
 * attributes for both. Long texts are appended to the caller's string; short ones built here come
 * back in a ring of temporary buffers, so they are copied when they have to last.
 */
#include "chipdef/descriptions.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chipdef/chipdef_util.h"
#include "expr/values.h"

namespace {

using namespace chipdef_util;

constexpr int kBitColumnWidth = 20;  // the column left of a feature in a register page
constexpr int kBitLabelWidth = 18;   // its text, right-aligned, then two blanks
constexpr int kCellWidth = 9;        // one bit of the diagram, separator included
// Eight cells of kCellWidth columns. The row's leading border is one column more, which
// AppendDiagram takes off the width first.
constexpr int kDiagramRowWidth = 72; // columns that hold 8 bits of the diagram
constexpr int kCompactBitsWidth = 10;
const char* const kSignificance[3] = {"Least", "Intermediate", "Most"};
// Must match the length of the strings in kCompanionSuffix.
constexpr size_t kSuffixLength = 3;

void AppendFormat(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(std::string* out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // A va_list can be walked once, and the arguments are needed twice: to measure the text and to
    // write it.
    va_list copy;
    va_copy(copy, args);
    const int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A format error gives a negative length and appends nothing, as does an empty result.
    if (length > 0) {
        const size_t used = out->size();
        // vsnprintf also writes a closing zero, so one more character is reserved and cut off
        // again afterwards.
        out->resize(used + static_cast<size_t>(length) + 1);
        vsnprintf(out->data() + used, static_cast<size_t>(length) + 1, format, args);
        out->resize(used + static_cast<size_t>(length));
    }
    va_end(args);
}

const char* RingCopy(const std::string& text) {
    // The result lasts until the ring comes round to this buffer again. Callers that go on
    // building text copy it into a string.
    char* ring = NextTempTextOfSize(text.size() + 1);
    memcpy(ring, text.c_str(), text.size() + 1);
    return ring;
}

// Parts are written with a blank after each; the last one goes at the end.
const char* FinishLabel(std::string* label) {
    if (!label->empty() && label->back() == ' ') label->pop_back();
    return RingCopy(*label);
}

// 0, 1 or 2 for a key ending in lsb, isb or msb (any case); -1 otherwise.
int CompanionSuffixOf(const char* key) {
    const size_t length = strlen(key);
    // A shorter key would make the pointer below start before the text.
    if (length < kSuffixLength) return -1;
    for (int which = 0; which < 3; ++which)
        if (CompareNoCaseN(key + length - kSuffixLength, kCompanionSuffix[which], kSuffixLength) ==
            0)
            return which;
    return -1;
}

std::string UpperSuffix(int which) {
    std::string suffix = kCompanionSuffix[which];
    for (char& c : suffix)
        c = static_cast<char>(c - 'a' + 'A');
    return suffix;
}

std::string WithoutSuffix(const char* key) {
    // The key must have passed CompanionSuffixOf, otherwise the subtraction cuts a real part of
    // the name or wraps.
    return std::string(key, strlen(key) - kSuffixLength);
}

std::string CompanionKey(const char* key, int which) {
    return std::string(key) + kCompanionSuffix[which];
}

const FeatureRecord* FindRecord(ChipDefBase& chip, const char* key) {
    int position = 0;
    // A null or unknown key gives null, which the public functions turn into null, false or an
    // empty text.
    return key != nullptr && chip.FindFeature(key, &position) ? &chip.FeatureAt(position) : nullptr;
}

// A RESERVED text that names the selected product.
bool ReservedFor(const ChipDefBase& chip, const char* reserved) {
    // A null text means not reserved and has to be tested before the product match.
    return reserved != nullptr && chip.AppliesToProduct(reserved);
}

bool IsReserved(const ChipDefBase& chip, const FeatureRecord& f) {
    return ReservedFor(chip, f.reserved);
}

bool ExistsForProduct(const ChipDefBase& chip, const FeatureRecord& f) {
    return f.key != nullptr && chip.AppliesToProduct(f.product);
}

// The features a register page is drawn from: those of this register with a
// MASK, OVERLAP fields left out.
bool CoversRegister(const ChipDefBase& chip, const FeatureRecord& f, uint32_t index) {
    // Spans are left out because their bits belong to the companion features. RegisterDescription
    // adds a span after its lsb companion instead.
    return ExistsForProduct(chip, f) && !f.overlap && !f.span && f.reg == index &&
           f.mask != kNoMask;
}

// Bits of MASK's lowest run: "b8:0" / "Bits 8:0" (no MASK counts as 31:0).
void AppendBitRange(std::string* out, uint32_t mask, bool shortForm, const char* shortPrefix) {
    int low = 0;
    int high = 0;
    MaskBounds(mask, &low, &high);
    if (shortForm)
        AppendFormat(out, low == high ? "%sb%d" : "%sb%d:%d", shortPrefix, high, low);
    else
        AppendFormat(out, low == high ? "Bit %d" : "Bits %d:%d", high, low);
}

void AppendAttributes(std::string* label, bool readOnly, bool writeOnly, bool reserved,
                      bool shortForm) {
    std::string attributes;
    if (readOnly) attributes += shortForm ? "RO," : "READONLY,";
    if (writeOnly) attributes += shortForm ? "WO," : "WRITEONLY,";
    if (reserved) attributes += shortForm ? "RSVD," : "RESERVED,";
    if (attributes.empty()) return;
    // The entries end in a comma, and the last comma becomes the closing bracket: a read-only
    // reserved feature gives "[RO,RSVD] " in short form.
    attributes.back() = ']';
    *label += '[';
    *label += attributes;
    *label += ' ';
}

std::string Location(ChipDefBase& chip, const FeatureRecord& f, bool shortForm) {
    std::string location;
    if (f.span) {
        location = "REG[SPAN]";
    } else if (f.reg == kNoRegister) {
        // Returns at once, so a feature that exists in code alone does not get "+CODE" added as
        // well.
        return "CODE";
    } else {
        // The bracket stays open because the short form puts the bits inside it, as in
        // "REG[0600h-b3:0]". The long form closes it first: "REG[0600h] Bits 3:0". A mask of FFFFh
        // shows no bits.
        AppendFormat(&location, "REG[%0*Xh", chip.IndexWidth(), f.reg);
        if (f.mask == 0x0000FFFFu) {
            location += ']';
        } else if (shortForm) {
            AppendBitRange(&location, f.mask, true, "-");
            location += ']';
        } else {
            location += "] ";
            AppendBitRange(&location, f.mask, false, "");
        }
    }
    if (f.needCode) location += "+CODE";
    return location;
}

std::string ShortLocation(ChipDefBase& chip, const char* key) {
    return OrEmpty(FeatureLabel(chip, key, kLabelShort | kLabelLocation));
}

// "  key = value", the form of every value line.
std::string KeyLine(const FeatureRecord& f, const std::string& value) {
    return "  " + std::string(f.key) + " = " + value;
}

std::string CurrentText(ChipDefBase& chip, const FeatureRecord& f) {
    return OrEmpty(chip.GetFeatureText(f.key, true));
}

// "  key = 1E0h (480 pixels)"
std::string NumberLine(ChipDefBase& chip, const FeatureRecord& f, uint32_t number) {
    // The number is the scaled value for number features and the raw value for settings, as the
    // two callers pass it. The text in parentheses is the current one in either case.
    std::string value;
    AppendFormat(&value, "%Xh (", number);
    return KeyLine(f, value + CurrentText(chip, f) + ")");
}

const char* SettingName(const FeatureValueRecord& setting, bool readNames) {
    // A setting without a separate name for the direction falls back to its common one.
    const char* name = readNames ? setting.readValue : setting.writeValue;
    return OrEmpty(name != nullptr ? name : setting.value);
}

// A number as the feature shows its values.
void AppendFeatureNumber(std::string* out, const FeatureRecord& f, uint32_t v) {
    if (f.type == kFeatureFreq) {
        *out += FrequencyToText(v);
    } else if (f.type == kFeatureAddr) {
        AppendFormat(out, "%08Xh", v);
    } else if (f.radix == 2) {
        char digits[40];
        *out += FormatNumber(digits, v, 2, 0);
    } else if (f.radix == 16) {
        // The hex width follows from the largest number the feature can show: the field's maximum
        // put through both scales and then held between min and max. A top of 3FFh has its highest
        // bit at 9, so (9 + 4) / 4 = 3 digits are printed.
        uint32_t top = ChipDefBase::ApplyScale(
            ChipDefBase::ApplyScale(ChipDefBase::FieldMaximum(f.mask), f.op1, false), f.op2, false);
        if (top < f.min) top = f.min;
        if (top > f.max) top = f.max;
        int low = 0;
        int high = 0;
        MaskBounds(top, &low, &high);
        AppendFormat(out, "%0*Xh", (high + 4) / 4, v);
    } else {
        AppendFormat(out, "%u", v);
    }
}

// The lines of a description: each after the first begins with the line
// end; each begins with the indent and, in a register page, the bit column.
struct LineWriter {
    std::string* out;
    const char* indent;
    const char* lineEnd;
    bool bitColumn;
    std::string firstColumn;
    std::string secondColumn;
    // Counts the lines begun. It decides whether a line end is due and which text goes into the
    // bit column.
    int lines = 0;

    void Begin() {
        // The line end comes before a line and not after it, so the finished description has none
        // at its end and the caller can decide what follows.
        if (lines > 0) *out += lineEnd;
        *out += indent;
        if (bitColumn) {
            // The first line carries the bit range and the second the overlap mark. Later lines
            // get blanks of the same width to stay aligned.
            if (lines == 0)
                *out += firstColumn;
            else if (lines == 1)
                *out += secondColumn;
            else
                out->append(kBitColumnWidth, ' ');
        }
        ++lines;
    }
    void Line(const std::string& text) {
        Begin();
        *out += text;
    }
};

std::string BitColumnText(const char* text) {
    std::string column;
    AppendFormat(&column, "%*s  ", kBitLabelWidth, text);
    return column;
}

// "(A + B<<8) op1) op2" around the operand of a formula line.
std::string Formula(const FeatureRecord& f, const std::string& operand) {
    // The opening parenthesis is written when a second operation follows, which must apply to the
    // result of the first. With op1 "+1" and op2 "*8" the line is "  key = (X + 1) * 8".
    std::string line = KeyLine(f, NonEmpty(f.op2) ? "(" + operand : operand);
    if (NonEmpty(f.op1)) {
        line += ' ';
        line += FormatOperation(f.op1);
    }
    if (NonEmpty(f.op2)) {
        line += ") ";
        line += FormatOperation(f.op2);
    }
    return line;
}

// The operand of a formula: the field's location, or its raw value. A span
// joins its companions, each shifted by the widths below it.
std::string Operand(ChipDefBase& chip, const FeatureRecord& f, bool rawValues) {
    if (!f.span) {
        if (rawValues) {
            std::string raw;
            AppendFormat(&raw, "%Xh", chip.GetFeatureRaw(f.key));
            return raw;
        }
        return ShortLocation(chip, f.key);
    }
    std::string joined;
    int shift = 0;
    for (int which = 0; which < 3; ++which) {
        const std::string companion = CompanionKey(f.key, which);
        const FeatureRecord* c = FindRecord(chip, companion.c_str());
        // A missing companion adds neither text nor shift.
        if (c == nullptr) continue;
        if (!joined.empty()) joined += " + ";
        if (rawValues)
            AppendFormat(&joined, "%Xh", chip.GetFeatureRaw(companion.c_str()));
        else
            joined += ShortLocation(chip, companion.c_str());
        // The shift is the total width of the companions before this one. With an 8-bit lsb and a
        // 2-bit msb the text is "A + B<<8".
        if (shift > 0) AppendFormat(&joined, "<<%d", shift);
        shift += ChipDefBase::FieldWidth(c->mask);
    }
    // The sum needs its own parentheses when an operation follows, or the operation would seem to
    // apply to the last part alone.
    return NonEmpty(f.op1) ? "(" + joined + ")" : joined;
}

void AppendNumberLines(ChipDefBase& chip, const FeatureRecord& f, LineWriter* lines) {
    // A span has its registers in its companions.
    const bool hasRegister = f.span || f.reg != kNoRegister;
    lines->Line(Formula(f, Operand(chip, f, false)));
    // Repeats the formula with raw values. It is left out for a plain field, where the value line
    // below already says as much, and for features that cannot be read or have no register.
    if ((NonEmpty(f.op1) || NonEmpty(f.op2) || f.span) && !f.writeOnly && hasRegister)
        lines->Line(Formula(f, Operand(chip, f, true)));
    if (f.writeOnly) return;
    // A feature without a register shows its text alone, with no hexadecimal number in front.
    lines->Line(hasRegister ? NumberLine(chip, f, chip.GetFeatureValue(f.key))
                            : KeyLine(f, CurrentText(chip, f)));
}

std::string SettingLine(const FeatureRecord& f, const FeatureValueRecord& s, const char* tag,
                        bool readNames) {
    std::string line;
    // A setting that covers a range shows both ends, such as "2h-5h".
    if (s.index == s.toIndex)
        AppendFormat(&line, "  %Xh", s.index);
    else
        AppendFormat(&line, "  %Xh-%Xh", s.index, s.toIndex);
    line += tag;
    line += " = ";
    line += SettingName(s, readNames);
    line += OrEmpty(f.unit);
    return line;
}

void AppendSettingLines(ChipDefBase& chip, const FeatureRecord& f, LineWriter* lines) {
    lines->Line(KeyLine(f, ShortLocation(chip, f.key)));
    if (!f.writeOnly) lines->Line(NumberLine(chip, f, chip.GetFeatureRaw(f.key)));
    lines->Line("Possible Values:");
    // With no settings listed, the current text stands for value 0.
    if (f.valueCount == 0) {
        lines->Line("  0h = " + CurrentText(chip, f));
        return;
    }
    for (int i = 0; i < f.valueCount; ++i) {
        const FeatureValueRecord& s = f.values[i];
        // Settings of other products and settings reserved for this one are not offered as
        // possible values.
        if (!chip.AppliesToProduct(s.product) || ReservedFor(chip, s.reserved)) continue;
        if (s.readValue == nullptr && s.writeValue == nullptr) {
            lines->Line(SettingLine(f, s, "", true));
            continue;
        }
        // Settings whose names differ between reading and writing get a line for each name
        // present. The two tags have equal length, so the equal signs line up.
        if (s.readValue != nullptr) lines->Line(SettingLine(f, s, " [ON READ] ", true));
        if (s.writeValue != nullptr) lines->Line(SettingLine(f, s, " [ON WRITE]", false));
    }
}

// The two lines of one diagram cell, cut and filled to `width`.
void CellText(const FeatureRecord& f, bool reserved, size_t width, std::string* first,
              std::string* second) {
    if (reserved) {
        *first = "RESERVED";
    } else {
        const std::string key = f.key;
        if (key.size() <= width) {
            *first = key;
        } else {
            // The record's break position counts only when it lies inside the key. Otherwise the
            // key is split where the cell is full: 12 characters in an 8-column cell give 8 and 4.
            const bool hasBreak = f.keyBreak > 0 && static_cast<size_t>(f.keyBreak) < key.size();
            const size_t split = hasBreak ? static_cast<size_t>(f.keyBreak) : width;
            *first = key.substr(0, split);
            *second = key.substr(split);
        }
    }
    // Resizing both fills with blanks and cuts, so the parts take exactly the cell's width and the
    // borders stay aligned.
    first->resize(width, ' ');
    second->resize(width, ' ');
}

// The feature drawn at each bit: the first of the register's features (as
// the page lists them, reserved ones included) with the bit in its MASK.
std::vector<int> BitOwners(ChipDefBase& chip, uint32_t index, int bitWidth) {
    // -1 marks a bit that no feature covers. The width must not exceed 32, as the mask is shifted
    // by the bit number; RegisterDescription sees to that.
    std::vector<int> owner(static_cast<size_t>(bitWidth), -1);
    for (int p = 0; p < chip.FeatureCount(); ++p) {
        const FeatureRecord& f = chip.FeatureAt(p);
        if (!CoversRegister(chip, f, index)) continue;
        for (int bit = 0; bit < bitWidth; ++bit)
            if (owner[static_cast<size_t>(bit)] < 0 && (f.mask >> bit & 1u))
                owner[static_cast<size_t>(bit)] = p;
    }
    return owner;
}

void AppendDiagram(ChipDefBase& chip, uint32_t index, int bitWidth, std::string* out,
                   const char* indent, const char* lineEnd, int width) {
    // Rows of equal size: a row count that left bits over would drop them.
    int perRow = 8 * ((width - 1) / kDiagramRowWidth);
    // The row length follows from the width: 80 columns give 8 bits, 160 give 16. At 220 columns
    // it starts at 24, and for a 32-bit register the loop below brings it to 16, which divides 32.
    // The loop stops at 8 in any case.
    if (perRow < 8) perRow = 8;
    if (perRow >= bitWidth) perRow = bitWidth;
    while (perRow > 8 && bitWidth % perRow != 0)
        perRow -= 8;
    const std::vector<int> owner = BitOwners(chip, index, bitWidth);
    auto ownerOf = [&](int bit) { return owner[static_cast<size_t>(bit)]; };

    *out += lineEnd;
    *out += indent;
    *out += '+';
    for (int i = 0; i < perRow; ++i)
        *out += "--------+";
    for (int top = bitWidth - 1; top >= 0; top -= perRow) {
        // Keeps the last row at bit 0 when the register's width is no multiple of the row: 12 bits
        // are drawn as 11 to 4 and 3 to 0.
        const int bottom = top - perRow + 1 > 0 ? top - perRow + 1 : 0;
        // A field that runs on from the row above gets ':' as its left edge, and its name is not
        // repeated.
        const bool fromAbove =
            top + 1 < bitWidth && ownerOf(top) >= 0 && ownerOf(top) == ownerOf(top + 1);
        std::string first(1, fromAbove ? ':' : '|');
        std::string second = first;
        std::string border = "+";
        // The two formats have the same length, so one-digit and two-digit bit numbers both fill a
        // cell of 9 columns.
        for (int bit = top; bit >= bottom; --bit)
            AppendFormat(&border, bit >= 10 ? "---%d---+" : "----%d---+", bit);
        for (int bit = top; bit >= bottom;) {
            const int o = ownerOf(bit);
            if (o < 0) {
                first += "::::::::|";
                second += "::::::::|";
                --bit;
                continue;
            }
            int low = bit;
            // Joins neighbouring bits of one feature into one wide cell, within this row.
            while (low > bottom && ownerOf(low - 1) == o)
                --low;
            // The run above ends at the row's last bit or at another owner, so this is true only
            // when the field goes on in the next row.
            const bool continues = low > 0 && ownerOf(low - 1) == o;
            // The cell's separator takes the last column: 3 bits give 3 * 9 - 1 = 26 columns of
            // text.
            const size_t cellWidth = static_cast<size_t>(kCellWidth * (bit - low + 1) - 1);
            std::string a;
            std::string b;
            if (bit == top && fromAbove) {
                a.assign(cellWidth, ' ');
                b.assign(cellWidth, ' ');
            } else {
                const FeatureRecord& f = chip.FeatureAt(o);
                CellText(f, IsReserved(chip, f), cellWidth, &a, &b);
            }
            const char separator = continues ? ':' : '|';
            first += a + separator;
            second += b + separator;
            bit = low - 1;
        }
        for (const std::string* line : {&first, &second, &border}) {
            *out += lineEnd;
            *out += indent;
            *out += *line;
        }
    }
}

void AppendDescriptionOf(ChipDefBase& chip, const char* key, std::string* out, const char* indent,
                         const char* lineEnd, int width) {
    *out += lineEnd;
    *out += lineEnd;
    FeatureDescription(chip, key, out, indent, lineEnd, true, width);
}

} // namespace

const char* FeatureLabel(ChipDefBase& chip, const char* key, unsigned flags) {
    // An unknown key gives null and not an empty label, so callers that join the result wrap it in
    // OrEmpty.
    const FeatureRecord* f = FindRecord(chip, key);
    if (f == nullptr) return nullptr;
    const bool shortForm = (flags & kLabelShort) != 0;
    std::string label;
    bool named = false;
    if (flags & kLabelName) {
        const int which = CompanionSuffixOf(f->key);
        if (NonEmpty(f->name)) {
            label += f->name;
            label += ' ';
            named = true;
        } else if (which >= 0) {
            const std::string base = WithoutSuffix(f->key);
            // A companion without a name of its own borrows the name of the feature it is part of
            // and adds its suffix, as in "Name (LSB)". Only the name and short flags are passed
            // on, so the other feature's location and attributes stay out.
            label += OrEmpty(FeatureLabel(chip, base.c_str(), flags & (kLabelName | kLabelShort)));
            label += " (" + UpperSuffix(which) + ") ";
            named = true;
        }
    }
    // The bit range takes precedence when the location is asked for too.
    if (flags & kLabelBitRange) {
        AppendBitRange(&label, f->mask, shortForm, "");
        label += ' ';
    } else if (flags & kLabelLocation) {
        const std::string location = Location(chip, *f, shortForm);
        // The location stands in parentheses only behind a name.
        label += named ? "(" + location + ") " : location + " ";
    }
    if (flags & kLabelAttributes)
        AppendAttributes(&label, f->readOnly, f->writeOnly, IsReserved(chip, *f), shortForm);
    return FinishLabel(&label);
}

const char* RegisterLabel(ChipDefBase& chip, uint32_t index, unsigned flags) {
    int position = 0;
    if (!chip.FindRegister(index, false, &position)) return "UNKNOWN";
    const RegisterRecord& r = chip.RegisterAt(position);
    std::string label;
    // Here the location comes before the name, the reverse of FeatureLabel's order.
    if (flags & kLabelLocation) AppendFormat(&label, "REG[%0*Xh] ", chip.IndexWidth(), index);
    if ((flags & kLabelName) && NonEmpty(r.name)) {
        label += r.name;
        label += ' ';
    }
    if (flags & kLabelAttributes)
        AppendAttributes(&label, r.readOnly, r.writeOnly, ReservedFor(chip, r.reserved),
                         (flags & kLabelShort) != 0);
    return FinishLabel(&label);
}

const char* FeatureDescriptionText(ChipDefBase& chip, const char* key) {
    const FeatureRecord* f = FindRecord(chip, key);
    if (f == nullptr) return "";
    // A feature's own text is returned straight from its record. A companion without one gets a
    // sentence built around the name of its whole feature, and the rest get an empty text.
    if (NonEmpty(f->desc)) return f->desc;
    const int which = CompanionSuffixOf(f->key);
    if (which < 0) return "";
    const std::string base = WithoutSuffix(f->key);
    std::string text;
    AppendFormat(&text, "The %s Significant Bits (%s) of the %s.", kSignificance[which],
                 UpperSuffix(which).c_str(), OrEmpty(FeatureLabel(chip, base.c_str(), kLabelName)));
    return RingCopy(text);
}

const char* FormatOperation(const char* scale) {
    const char* text = OrEmpty(scale);
    // strcspn returns the full length when there is no digit, so the character there is then the
    // closing zero. "*8" becomes "* 8".
    const size_t digit = strcspn(text, "0123456789");
    // A scale without a number ("e", "m") has nothing to set apart.
    if (text[digit] == '\0') return RingCopy(text);
    return RingCopy(std::string(text, digit) + " " + (text + digit));
}

const char* SettingText(ChipDefBase& chip, const char* key, uint32_t raw, bool readNames) {
    const FeatureRecord* f = FindRecord(chip, key);
    if (f == nullptr) return "";
    std::string text;
    switch (f->type) {
    case kFeatureNumb:
    case kFeatureAddr:
    case kFeatureFreq:
        AppendFeatureNumber(&text, *f, raw);
        // A frequency's text carries its unit.
        if (f->type == kFeatureFreq) return RingCopy(text);
        break;
    case kFeatureList:
    case kFeatureBool: {
        const FeatureValueRecord* found = nullptr;
        for (int i = 0; i < f->valueCount && found == nullptr; ++i) {
            const FeatureValueRecord& s = f->values[i];
            // Both ends of the range count, and the first setting that fits the product wins.
            // Settings marked reserved are not filtered out here, unlike in the list of possible
            // values.
            if (s.index <= raw && raw <= s.toIndex && chip.AppliesToProduct(s.product)) found = &s;
        }
        if (found != nullptr)
            text = SettingName(*found, readNames);
        else
            AppendFormat(&text, "[RESERVED SETTING OF %Xh]", raw);
        break;
    }
    default:
        break;
    }
    // The unit follows names as well as numbers, and also the text for a value without a setting.
    text += OrEmpty(f->unit);
    return RingCopy(text);
}

bool FeatureDescription(ChipDefBase& chip, const char* key, std::string* out, const char* indent,
                        const char* lineEnd, bool withBitColumn, int width) {
    const FeatureRecord* found = FindRecord(chip, key);
    if (found == nullptr) return false;
    const FeatureRecord& f = *found;
    LineWriter lines{out, indent, lineEnd, withBitColumn, "", "", 0};
    if (withBitColumn) {
        // A span and a feature that exists in code alone have no bits to show, so their column is
        // blank.
        const bool hasBits = !f.span && !(f.needCode && f.reg == kNoRegister);
        lines.firstColumn =
            BitColumnText(hasBits ? OrEmpty(FeatureLabel(chip, f.key, kLabelBitRange)) : "");
        lines.secondColumn = BitColumnText(f.overlap ? "[overlap]" : "");
    }
    lines.Line(OrEmpty(FeatureLabel(chip, f.key, kLabelName | kLabelAttributes)));

    // Breaks fall on a blank or line feed, which is dropped; a word longer
    // than the line is cut without losing a character.
    const int wrapWidth = width - 1 - (withBitColumn ? kBitColumnWidth : 0);
    // At a width of 80 with the bit column, 80 - 1 - 20 = 59 characters are left. A width too
    // small for the column still gives lines of one character.
    const size_t wrap = wrapWidth > 1 ? static_cast<size_t>(wrapWidth) : 1;
    // Kept as a string because the text may sit in the ring, which later calls reuse.
    const std::string description = FeatureDescriptionText(chip, f.key);
    for (const char* p = description.c_str(); *p != '\0';) {
        size_t n = WrapPosition(p, wrap);
        // Without this a position of 0 at an ordinary character would leave p where it is and the
        // loop would not end. At a blank or line feed 0 is fine: an empty line is written and the
        // character is skipped below.
        if (n == 0 && *p != ' ' && *p != '\n') n = 1;
        lines.Line(std::string(p, n));
        p += n;
        if (*p == ' ' || *p == '\n') ++p;
    }

    switch (f.type) {
    case kFeatureNumb:
    case kFeatureAddr:
    case kFeatureFreq:
        AppendNumberLines(chip, f, &lines);
        break;
    case kFeatureText:
        lines.Line(KeyLine(f, ShortLocation(chip, f.key)));
        lines.Line(KeyLine(f, "\"" + CurrentText(chip, f) + "\""));
        break;
    case kFeatureList:
    case kFeatureBool:
        AppendSettingLines(chip, f, &lines);
        break;
    case kFeatureSequ:
        lines.Line(KeyLine(f, CurrentText(chip, f)));
        break;
    default:
        break;
    }
    return true;
}

bool FeatureReference(ChipDefBase& chip, const char* key, std::string* out, const char* indent,
                      const char* lineEnd, int width) {
    if (!FeatureDescription(chip, key, out, indent, lineEnd, false, width)) return false;
    const uint32_t type = chip.FeatureType(key);
    // Only number and address features get the line of limits; for the others the description
    // alone is the result.
    if (type != kFeatureNumb && type != kFeatureAddr) return true;
    const int radix = static_cast<int>(chip.FeatureRadix(key));
    const auto number = [radix](uint32_t value) {
        char digits[40] = "";
        return std::string(AppendNumber(digits, value, radix, 0));
    };
    *out += lineEnd;
    *out += indent;
    *out += KeyLine(*FindRecord(chip, key), "MIN:" + number(chip.GetFeatureMin(key)));
    *out += ", MAX:" + number(chip.GetFeatureMax(key));
    const uint32_t step = chip.GetFeatureStep(key);
    // A step of 1 or less says nothing new and is left out.
    if (step > 1) *out += ", STEP:" + number(step);
    return true;
}

void RegisterDescription(ChipDefBase& chip, uint32_t index, std::string* out, bool byTablePosition,
                         const char* indent, const char* lineEnd, int width, bool compact) {
    uint32_t reg = index;
    int position = 0;
    // With byTablePosition the index is a place in the register table and is first turned into a
    // register index. If that fails, the register lookup is skipped.
    const bool exists = (!byTablePosition || chip.GetTableIndex(static_cast<int>(index), &reg)) &&
                        chip.FindRegister(reg, false, &position);
    if (!exists) {
        AppendFormat(out, "REG[%0*Xh] does not exist for this chip.", chip.IndexWidth(), reg);
        return;
    }
    const RegisterRecord& r = chip.RegisterAt(position);
    if (compact) {
        *out +=
            RegisterLabel(chip, reg, kLabelShort | kLabelAttributes | kLabelLocation | kLabelName);
    } else {
        *out += indent;
        *out += RegisterLabel(chip, reg, kLabelAttributes | kLabelLocation | kLabelName);
        *out += lineEnd;
        *out += indent;
        // A write-only register is not read, so it has no current value to print.
        if (r.writeOnly)
            *out += "Current=N/A, Default=N/A.";
        else
            AppendFormat(out, "Current=%0*Xh, Default=%0*Xh.", chip.ValueWidth(),
                         chip.ReadRegister(reg), chip.ValueWidth(), r.defaultValue);
        // No field lies beyond bit 31.
        const int bitWidth = r.bitWidth < 32 ? static_cast<int>(r.bitWidth) : 32;
        // AppendDiagram needs at least one bit, because it divides by the row length.
        if (bitWidth > 0) AppendDiagram(chip, reg, bitWidth, out, indent, lineEnd, width);
    }

    for (int p = 0; p < chip.FeatureCount(); ++p) {
        const FeatureRecord& f = chip.FeatureAt(p);
        // Reserved features appear in the diagram, where they block out their bits, but get no
        // description.
        if (!CoversRegister(chip, f, reg) || IsReserved(chip, f)) continue;
        if (compact) {
            *out += lineEnd;
            *out += indent;
            // In compact form each feature takes one line: its bits right-aligned in 10 columns,
            // then its name and attributes, and its current text when it can be read.
            AppendFormat(
                out, "%*s %s", kCompactBitsWidth,
                OrEmpty(FeatureLabel(chip, f.key, kLabelShort | kLabelBitRange)),
                OrEmpty(FeatureLabel(chip, f.key, kLabelShort | kLabelAttributes | kLabelName)));
            if (!f.writeOnly) {
                *out += " = ";
                *out += CurrentText(chip, f);
            }
            continue;
        }
        AppendDescriptionOf(chip, f.key, out, indent, lineEnd, width);
        // The whole feature is described once, under the register that holds its lsb part, since
        // CoversRegister keeps spans out of this loop.
        if (CompanionSuffixOf(f.key) == 0) {
            const std::string base = WithoutSuffix(f.key);
            if (FindRecord(chip, base.c_str()) != nullptr)
                AppendDescriptionOf(chip, base.c_str(), out, indent, lineEnd, width);
        }
    }
}
