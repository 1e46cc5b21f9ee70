// The queries of ChipDefBase: products, features, settings, field
// arithmetic, feature reads and writes, registers and diagnostics.
#include "chipdef/chipdef_base.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "chipdef/chipdef_util.h"
#include "chipdef/descriptions.h"
#include "expr/values.h"
#include "hal/config_block.h"
#include "hal/hal.h"
#include "shell/text.h"

namespace {

using namespace chipdef_util;

// Room for a full-length feature key plus 8 bytes for a companion suffix and the terminator, so a
// suffix of up to 7 characters fits uncut.
constexpr size_t kCompanionKeySize = kMaxFeatureKeyLength + 8;
// SetFeatureText drops the characters beyond this limit but still reads on to the closing
// parenthesis.
constexpr size_t kSequenceCommentMax = 255; // characters of one entry's "(...)" text

// Sequence entry kinds and their letters in the text form. No letters are
// the start of another's, so the first match is the only one.
struct SequenceKind {
    uint32_t kind;
    // Must be lower case: ReadSequenceKind lowers the input but compares it with these letters as
    // they stand.
    const char* letters;
};
// The "as" entry must stay last, because ReadSequenceKind returns the last element for a lone "a".
constexpr SequenceKind kSequenceKinds[] = {
    {hxHCL_LCD_COMMAND, "c"},        {hxHCL_LCD_PARAM, "p"},         {hxHCL_LCD_DELAY, "d"},
    {hxHCL_SEQ_I2C_DEVICE_ID, "id"}, {hxHCL_SEQ_I2C_AGPWRITE, "ap"}, {hxHCL_SEQ_I2C_AGSWRITE, "as"},
};

// The kind whose letters begin `text` (case-blind), moving `text` past them;
// a lone "a" reads as "as". Null when no kind's letters begin it.
const SequenceKind* ReadSequenceKind(const char** text) {
    // The end of the text matches no letter, so a short text stops the comparison at its
    // terminator and nothing past it is read.
    for (const SequenceKind& k : kSequenceKinds) {
        size_t n = 0;
        while (k.letters[n] != '\0' && Lower((*text)[n]) == k.letters[n])
            ++n;
        if (k.letters[n] == '\0') {
            *text += n;
            return &k;
        }
    }
    // Reached for an "a" followed by neither "p" nor "s". In "a5C" just the "a" is consumed,
    // leaving "5C" as the value of an "as" entry.
    if (Lower(**text) != 'a') return nullptr;
    *text += 1;
    return &kSequenceKinds[std::size(kSequenceKinds) - 1];
}

// `text` equals `first` followed by `second`, ignoring case.
bool EqualsJoinedNoCase(const char* text, const char* first, const char* second) {
    // No separate test for the end of `text` is needed: its terminator differs from any character
    // left in `first`, so the function returns before stepping past it.
    while (*first != '\0') {
        if (Lower(*text) != Lower(*first)) return false;
        ++text;
        ++first;
    }
    return EqualNoCase(text, second);
}

// Letters count as digits for radix 16 alone; with any other radix just 0 to 9 are accepted.
bool IsDigitOf(char c, int radix) {
    if (c >= '0' && c <= '9') return true;
    const char lower = Lower(c);
    return radix == 16 && lower >= 'a' && lower <= 'f';
}

// `out` must hold kCompanionKeySize bytes, and `which` picks the suffix. The callers run it from 0
// to 2, lowest part of the span first.
void CompanionKey(char* out, const char* key, int which) {
    snprintf(out, kCompanionKeySize, "%s%s", key, kCompanionSuffix[which]);
}

// Shifting a 32-bit value by 32 is undefined, so widths of 32 and up are answered apart.
// AllOnes(5) is 0x1F and AllOnes(0) is 0.
uint32_t AllOnes(uint32_t bits) {
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}

// Appends to a fixed buffer, cutting at its end.
struct TextBuilder {
    char* text;
    size_t size;
    // Characters held, without the terminator. Callers may set it to continue a text that is
    // already in the buffer.
    size_t length = 0;

    void Add(const char* part) {
        // A buffer of size 0 has no room even for the terminator.
        if (size == 0) return;
        // The loop stops one byte short of the size, so the terminator below always has a place.
        while (*part != '\0' && length + 1 < size)
            text[length++] = *part++;
        text[length] = '\0';
    }
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (size == 0 || length + 1 >= size) return;
        va_list args;
        va_start(args, format);
        const int written = vsnprintf(text + length, size - length, format, args);
        va_end(args);
        // vsnprintf returns the length the full text would have had, so it is limited to what
        // fitted. With size 10 and length 6, an 8-character result adds min(8, 3) = 3, and length
        // becomes 9, the index of the terminator.
        if (written > 0) length += std::min(static_cast<size_t>(written), size - length - 1);
    }
};

} // namespace

// Hands out the slots of a ring in turn, so a returned text stays valid until kChipDefTextCount
// further calls have come round to its slot. Callers that keep a text longer must copy it. The
// texts of GetProductText and GetFeatureText, among others, live here.
char* ChipDefBase::NextText(size_t size) {
    if (size < kChipDefTextSize) size = kChipDefTextSize;
    TextSlot& slot = textRing_[textNext_];
    textNext_ = (textNext_ + 1) % kChipDefTextCount;
    // A slot is replaced when it is too small and otherwise reused, so it keeps the largest size
    // it was ever asked for.
    if (!slot.data || slot.size < size) {
        slot.data = std::make_unique<char[]>(size);
        slot.size = size;
    }
    // Clears the text left by the slot's previous user, so a caller that adds nothing returns an
    // empty string.
    slot.data[0] = '\0';
    return slot.data.get();
}

// ---- Tables -----------------------------------------------------------------

ChipDefBase::ChipDefBase() = default;
ChipDefBase::~ChipDefBase() = default;

// modelUsed_ stands for borrowed tables, the stores for tables this object holds itself. Either
// one makes UseModel refuse.
bool ChipDefBase::HasTables() const {
    return modelUsed_ || !productStore_.empty() || !registerStore_.empty() ||
           !featureStore_.empty();
}

// Adopts a prepared set of tables once; it fails and changes nothing if tables are already there.
// The table pointers are borrowed, not copied, so the model's data must outlive this object.
// OwnFeatures makes a private copy of the features when they have to be changed.
bool ChipDefBase::UseModel(const ChipDefModel& model) {
    if (HasTables()) return false;
    modelUsed_ = true;
    products_ = model.products;
    productCount_ = model.productCount;
    categories_ = model.categories;
    categoryCount_ = model.categoryCount;
    registers_ = model.registers;
    registerCount_ = model.registerCount;
    features_ = model.features;
    featureCount_ = model.featureCount;
    keyIndex_ = model.keyIndex;
    keyIndexSize_ = static_cast<size_t>(model.keyIndexSize);
    nextSameKey_ = model.nextSameKey;
    loadErrors_ = model.loadErrors;
    loadErrorLength_ = model.loadErrorLength;
    indexWidth_ = model.indexWidth;
    valueWidth_ = model.valueWidth;
    spanProduct_ = model.spanProduct;
    // Copied rather than borrowed, since FinishSpanFeatures may append to this list.
    loadedSpans_.assign(model.loadedSpans, model.loadedSpans + model.loadedSpanCount);
    // Positions cached earlier would not belong to the new tables.
    InvalidateCaches();
    return true;
}

// The inverse of UseModel. The result points into this object's tables, so it holds just as long
// as they stay in place; a later FinishSpanFeatures may move the features and the span list.
ChipDefModel ChipDefBase::Model() const {
    return ChipDefModel{products_,           productCount_,
                        categories_,         categoryCount_,
                        registers_,          registerCount_,
                        features_,           featureCount_,
                        keyIndex_,           static_cast<int>(keyIndexSize_),
                        nextSameKey_,        loadErrors_,
                        loadErrorLength_,    indexWidth_,
                        valueWidth_,         spanProduct_,
                        loadedSpans_.data(), static_cast<int>(loadedSpans_.size())};
}

// Copies the feature table on first need, because a model's table is borrowed and constant. From
// then on features_ points at the copy, so a FeatureRecord pointer taken before the first copy
// still refers to the old table and does not see later changes.
FeatureRecord* ChipDefBase::OwnFeatures() {
    if (featureStore_.empty() && featureCount_ > 0) {
        featureStore_.assign(features_, features_ + featureCount_);
        features_ = featureStore_.data();
    }
    return featureStore_.data();
}

// ---- Key index --------------------------------------------------------------

int ChipDefBase::FindIndexHead(const char* lowerKey, size_t length, uint32_t hash) const {
    // With no slots the mask below would be meaningless, so an empty index finds nothing.
    if (keyIndexSize_ == 0) return -1;
    // Masking replaces a modulo and therefore needs a table size that is a power of two. With 8
    // slots, hash 0x1F starts at slot 7 and the next probe wraps to slot 0.
    const size_t mask = keyIndexSize_ - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const FeatureKeySlot& slot = keyIndex_[i];
        // A negative head marks a free slot, which ends the probe. The index must hold at least
        // one, or a search for a missing key would never end.
        if (slot.head < 0) return -1;
        // Hash and length are compared first, so the bytes are looked at just for likely matches.
        // The result is the first position of a chain that continues through nextSameKey_.
        if (slot.hash == hash && slot.length == length &&
            memcmp(slot.lowerKey, lowerKey, length) == 0)
            return slot.head;
    }
}

// The caches hold answers that depend on the tables and on the selected product, so this must run
// after a change to either. An nthFeatureN_ of -1 means that no walk can be resumed.
void ChipDefBase::InvalidateCaches() {
    registerCacheValid_ = false;
    featureCacheValid_ = false;
    nthFeatureN_ = -1;
}

// ---- Products ---------------------------------------------------------------

bool ChipDefBase::SelectProduct(const char* key) {
    if (key == nullptr) return false;
    // "all" is stored as -1, which makes AppliesToProduct accept every filter. The comparison here
    // and below minds case.
    if (strcmp(key, "all") == 0) {
        selectedProduct_ = -1;
        InvalidateCaches();
        return true;
    }
    for (int i = 0; i < productCount_; ++i) {
        if (products_[i].keyName != nullptr && strcmp(products_[i].keyName, key) == 0) {
            selectedProduct_ = i;
            InvalidateCaches();
            return true;
        }
    }
    // An unknown key leaves the previous selection and its caches as they were.
    return false;
}

// Decides whether a table entry belongs to the selected product. The filter is a text in which
// product key names are searched. An entry applies when it names the product itself, the product
// it is a variant of, or one of its own variants; a null filter or "all" applies to everything.
bool ChipDefBase::AppliesToProduct(const char* filter) const {
    if (selectedProduct_ < 0 || filter == nullptr || strcmp(filter, "all") == 0) return true;
    const ProductRecord& selected = products_[selectedProduct_];
    // Empty names would be found in every filter.
    if (NonEmpty(selected.keyName) && strstr(filter, selected.keyName) != nullptr) return true;
    // A variant also takes the entries written for its base product.
    if (NonEmpty(selected.variantOf) && strstr(filter, selected.variantOf) != nullptr) return true;
    if (!NonEmpty(selected.keyName)) return false;
    // The other direction: a base product takes the entries that name one of its variants.
    for (int i = 0; i < productCount_; ++i) {
        const ProductRecord& p = products_[i];
        if (p.variantOf != nullptr && strcmp(p.variantOf, selected.keyName) == 0 &&
            NonEmpty(p.keyName) && strstr(filter, p.keyName) != nullptr)
            return true;
    }
    return false;
}

// Joins the requested parts of a product's name, for the selected product when `key` is null or
// empty. The result is either a literal or a text of the ring, so callers must not free it.
const char* ChipDefBase::GetProductText(const char* key, uint32_t parts) {
    const ProductRecord* product = nullptr;
    if (NonEmpty(key)) {
        for (int i = 0; i < productCount_ && product == nullptr; ++i)
            if (products_[i].keyName != nullptr && strcmp(products_[i].keyName, key) == 0)
                product = &products_[i];
        // An unknown key gives an empty text, which differs from the message for no selection.
        if (product == nullptr) return "";
    } else if (selectedProduct_ < 0) {
        return "<A Product Was Not Selected>";
    } else {
        product = &products_[selectedProduct_];
    }
    char* text = NextText();
    TextBuilder out{text, kChipDefTextSize};
    if ((parts & kProductPrefix) && product->prefix) out.Add(product->prefix);
    if ((parts & kProductName) && product->name) out.Add(product->name);
    if ((parts & kProductSuffix) && product->suffix) out.Add(product->suffix);
    // The separating space is written even when no other part comes before the description.
    if ((parts & kProductDesc) && product->desc) {
        out.Add(" ");
        out.Add(product->desc);
    }
    return text;
}

// ---- Features ---------------------------------------------------------------

bool ChipDefBase::FindFeature(const char* key, int* position) {
    if (key == nullptr) return false;
    // The cached key has at most 127 characters, so a longer key never matches it.
    if (featureCacheValid_ && strcmp(key, featureCacheKey_) == 0) {
        if (position) *position = featureCachePosition_;
        return true;
    }
    // The index is keyed by lower-case text, so the key is lowered and hashed in one pass. This
    // makes lookups ignore case, while the cache test above matches just the exact spelling used
    // last.
    char lower[kMaxFeatureKeyLength + 1];
    uint32_t hash = kHashSeed;
    size_t length = 0;
    for (; key[length] != '\0'; ++length) {
        // Tested before the store, so a key longer than the limit is refused instead of
        // overrunning `lower`.
        if (length == kMaxFeatureKeyLength) return false;
        lower[length] = Lower(key[length]);
        hash = HashStep(hash, lower[length]);
    }
    const int head = FindIndexHead(lower, length, hash);
    if (head < 0) return false;
    // The search runs from the cached position to the end, then from the start.
    const int start = featureCacheValid_ ? featureCachePosition_ : 0;
    // Holds the first applicable position before `start`, used when none follows. For a chain of 4
    // then 9, a cached position of 6 gives 9, and a cached position of 10 gives 4.
    int found = -1;
    for (int p = head; p >= 0; p = nextSameKey_[p]) {
        if (!AppliesToProduct(features_[p].product)) continue;
        if (p >= start) {
            found = p;
            break;
        }
        if (found < 0) found = p;
    }
    if (found < 0) return false;
    // Keeps the caller's spelling with its terminator. The position also becomes the start of the
    // next search, so when several records of one key apply, the previous lookup influences which
    // is found.
    memcpy(featureCacheKey_, key, length + 1);
    featureCachePosition_ = found;
    featureCacheValid_ = true;
    if (position) *position = found;
    return true;
}

// The pointer refers to the current feature table; see OwnFeatures for when that table moves.
const FeatureRecord* ChipDefBase::Feature(const char* key) {
    int position;
    return FindFeature(key, &position) ? &features_[position] : nullptr;
}

bool ChipDefBase::FeatureExists(const char* key) {
    const FeatureRecord* f = Feature(key);
    return f != nullptr && AppliesToProduct(f->product);
}

// Like the getters that follow, this answers an unknown key with a neutral value, so a caller that
// must tell the cases apart asks FeatureExists first.
uint32_t ChipDefBase::FeatureType(const char* key) {
    const FeatureRecord* f = Feature(key);
    return f ? f->type : 0;
}

uint32_t ChipDefBase::FeatureRadix(const char* key) {
    const FeatureRecord* f = Feature(key);
    return f ? f->radix : 0;
}

uint32_t ChipDefBase::FeatureOffsetOf(const char* key) {
    const FeatureRecord* f = Feature(key);
    return f ? f->offsetOf : 0;
}

const char* ChipDefBase::FeatureUnit(const char* key) {
    const FeatureRecord* f = Feature(key);
    return f ? OrEmpty(f->unit) : "";
}

const char* ChipDefBase::FeatureDesc(const char* key) {
    const FeatureRecord* f = Feature(key);
    return f ? OrEmpty(f->desc) : "";
}

bool ChipDefBase::FeatureReadOnly(const char* key) {
    const FeatureRecord* f = Feature(key);
    return f && f->readOnly;
}

bool ChipDefBase::FeatureWriteOnly(const char* key) {
    const FeatureRecord* f = Feature(key);
    return f && f->writeOnly;
}

// `reserved` is a product filter too. The null test is needed because AppliesToProduct takes a
// null filter as "every product", whereas here null means not reserved.
bool ChipDefBase::FeatureReserved(const char* key) {
    const FeatureRecord* f = Feature(key);
    return f && f->reserved != nullptr && AppliesToProduct(f->reserved);
}

// Numbers the features that have a key and apply to the selected product, starting at 0. The last
// answer is remembered, so a walk over rising n scans the table once instead of from the start
// each time.
bool ChipDefBase::GetNthFeatureKey(int n, const char** key) {
    if (n < 0) return false;
    int position = 0;
    int count = 0;
    // The scan can resume just for a larger n. If n = 3 was found at position 10, a request for n
    // = 5 begins at position 11 with count 4; the same or a smaller n starts over.
    if (nthFeatureN_ >= 0 && n > nthFeatureN_) {
        position = nthFeaturePosition_ + 1;
        count = nthFeatureN_ + 1;
    }
    for (; position < featureCount_; ++position) {
        const FeatureRecord& f = features_[position];
        if (f.key == nullptr || !AppliesToProduct(f.product)) continue;
        if (count == n) {
            nthFeatureN_ = n;
            nthFeaturePosition_ = position;
            if (key) *key = f.key;
            return true;
        }
        ++count;
    }
    // A failed search leaves the remembered position alone, so it still matches the last feature
    // found.
    return false;
}

// ---- Settings ---------------------------------------------------------------

bool ChipDefBase::SettingUsable(const FeatureValueRecord& setting) const {
    return AppliesToProduct(setting.product) &&
           !(setting.reserved != nullptr && AppliesToProduct(setting.reserved));
}

// Finds the position in feature.values whose inclusive range holds `raw`, or -1. Unlike the
// numbering of GetNthSetting, it also accepts settings marked reserved, so such a value can still
// be named.
int ChipDefBase::FindSettingOfRaw(const FeatureRecord& feature, uint32_t raw) const {
    for (int i = 0; i < feature.valueCount; ++i) {
        const FeatureValueRecord& s = feature.values[i];
        if (s.index <= raw && raw <= s.toIndex && AppliesToProduct(s.product)) return i;
    }
    return -1;
}

// The name for the requested direction comes first, then the common one, then an empty text, so
// the result is never null.
const char* ChipDefBase::SettingName(const FeatureValueRecord& setting, bool readNames) const {
    const char* name = readNames ? setting.readValue : setting.writeValue;
    if (name == nullptr) name = setting.value;
    return OrEmpty(name);
}

// Here n counts just the settings SettingUsable accepts, so it is not a position for SettingAt.
bool ChipDefBase::GetNthSetting(const char* key, int n, uint32_t* index, uint32_t* toIndex) {
    const FeatureRecord* f = Feature(key);
    if (f == nullptr || n < 0) return false;
    // A feature without listed settings acts as if it had a single one, number 0, covering the raw
    // value 0. GetCurrentSetting follows the same rule.
    if (f->valueCount == 0) {
        if (n != 0) return false;
        if (index) *index = 0;
        if (toIndex) *toIndex = 0;
        return true;
    }
    int count = 0;
    for (int i = 0; i < f->valueCount; ++i) {
        if (!SettingUsable(f->values[i])) continue;
        if (count++ == n) {
            if (index) *index = f->values[i].index;
            if (toIndex) *toIndex = f->values[i].toIndex;
            return true;
        }
    }
    return false;
}

// The counterpart of GetNthSetting: it reads the feature and gives the number in the same
// counting, so the result can be passed to SelectSetting. It fails when the value lies in no
// usable setting, including one that is reserved for the product.
bool ChipDefBase::GetCurrentSetting(const char* key, int* n) {
    const FeatureRecord* f = Feature(key);
    if (f == nullptr) return false;
    const uint32_t raw = GetFeatureRaw(key);
    if (f->valueCount == 0) {
        if (raw != 0) return false;
        if (n) *n = 0;
        return true;
    }
    int count = 0;
    for (int i = 0; i < f->valueCount; ++i) {
        const FeatureValueRecord& s = f->values[i];
        if (!SettingUsable(s)) continue;
        if (s.index <= raw && raw <= s.toIndex) {
            if (n) *n = count;
            return true;
        }
        ++count;
    }
    return false;
}

// Writes the first raw value of the setting's range; the rest of the range cannot be reached this
// way.
bool ChipDefBase::SelectSetting(const char* key, int n) {
    uint32_t index = 0;
    if (!GetNthSetting(key, n, &index, nullptr)) return false;
    return SetFeatureRaw(key, index);
}

// Counts all listed settings whatever the product, which makes it the upper bound for the
// positions given to SettingAt.
int ChipDefBase::SettingCount(const char* key) {
    const FeatureRecord* f = Feature(key);
    return f ? f->valueCount : 0;
}

const FeatureValueRecord* ChipDefBase::SettingAt(const char* key, int position) {
    const FeatureRecord* f = Feature(key);
    if (f == nullptr || position < 0 || position >= f->valueCount) return nullptr;
    return &f->values[position];
}

bool ChipDefBase::SettingApplies(const char* key, int position) {
    const FeatureValueRecord* s = SettingAt(key, position);
    return s && AppliesToProduct(s->product);
}

bool ChipDefBase::SettingReserved(const char* key, int position) {
    const FeatureValueRecord* s = SettingAt(key, position);
    return s && s->reserved != nullptr && AppliesToProduct(s->reserved);
}

bool ChipDefBase::SettingHasOnlyReadValue(const char* key, int position) {
    const FeatureValueRecord* s = SettingAt(key, position);
    return s && s->readValue != nullptr && s->writeValue == nullptr;
}

bool ChipDefBase::SettingHasOnlyWriteValue(const char* key, int position) {
    const FeatureValueRecord* s = SettingAt(key, position);
    return s && s->writeValue != nullptr && s->readValue == nullptr;
}

bool ChipDefBase::SettingHasReadOrWriteValue(const char* key, int position) {
    const FeatureValueRecord* s = SettingAt(key, position);
    return s && (s->readValue != nullptr || s->writeValue != nullptr);
}

// ---- Field arithmetic -------------------------------------------------------

uint32_t ChipDefBase::ApplyScale(uint32_t value, const char* scale, bool inverse) {
    // A scale is an operator character followed by a decimal operand; no scale leaves the value
    // alone. With "*4", 3 becomes 12 and the inverse turns 12 back into 3, but 13 also into 3, as
    // division drops the remainder. Results wrap at 32 bits.
    if (scale == nullptr || scale[0] == '\0') return value;
    const uint32_t n = ParseUnsigned(scale + 1, 0, 10);
    switch (scale[0]) {
    case '*':
        // A zero operand cannot divide, so the result is 0 in that case; the same holds for '/'
        // below.
        return inverse ? (n != 0 ? value / n : 0) : value * n;
    case '/':
        return inverse ? value * n : (n != 0 ? value / n : 0);
    case '+':
        return inverse ? value - n : value + n;
    case '-':
        return inverse ? value + n : value - n;
    case 'e':
        // Power of two: 5 gives 32. Exponents of 32 and up would be an undefined shift and give 0.
        if (!inverse) return value < 32 ? 1u << value : 0;
        // The inverse is the logarithm rounded down: 32 has 26 leading zeros, so 31 - 26 = 5, and
        // 40 gives 5 as well. Zero is kept out because its 32 leading zeros would give -1.
        return value <= 1 ? 0 : 31 - std::countl_zero(value);
    case 'm':
        // A field value of 0 stands for 1. Since 0 and 1 both read as 1, the inverse has to
        // choose, and it writes 0.
        if (!inverse) return value == 0 ? 1 : value;
        return value == 1 ? 0 : value;
    default:
        return 0;
    }
}

// The largest value the field can hold: mask 0x00F0 gives 0xF. A zero mask has 32 trailing zeros,
// an undefined shift, so it is answered first.
uint32_t ChipDefBase::FieldMaximum(uint32_t mask) {
    return mask == 0 ? 0 : mask >> std::countr_zero(mask);
}

// Measures the lowest unbroken run of ones, so 0x00F0 is 4 wide; bits above a gap are not counted.
// A mask without a run is 0 wide.
int ChipDefBase::FieldWidth(uint32_t mask) {
    int low = 0;
    int high = 0;
    return LowestRun(mask, &low, &high) ? high - low + 1 : 0;
}

// Moves the field down to bit 0: mask 0x0F00 turns the register value 0x1234 into 2. kNoMask means
// the feature takes the whole value, and a zero mask yields 0.
uint32_t ChipDefBase::ExtractField(int position, uint32_t registerValue) const {
    const uint32_t mask = features_[position].mask;
    if (mask == kNoMask) return registerValue;
    if (mask == 0) return 0;
    return (registerValue & mask) >> std::countr_zero(mask);
}

// Works out the limits of span features, whose bits are spread over up to three companion
// features. These widths can differ between products, so the limits are computed again when the
// selected product has changed since the last run.
void ChipDefBase::FinishSpanFeatures() {
    // The limits depend on nothing but the document and the product.
    if (spanProduct_ == selectedProduct_) return;
    // The limits are written into the table, so it must be this object's own copy.
    FeatureRecord* features = OwnFeatures();
    // On the first run the loaded limits are saved before the loop below overwrites them; later
    // runs restore from that list.
    if (spanProduct_ == kSpansUnfinished) {
        for (int position = 0; position < featureCount_; ++position)
            if (features[position].span)
                loadedSpans_.push_back(
                    SpanLimits{position, features[position].min, features[position].max});
    } else {
        // Finished for another product: a span feature that is not this
        // product's keeps the limits it was loaded with.
        for (const SpanLimits& loaded : loadedSpans_) {
            features[loaded.position].min = loaded.min;
            features[loaded.position].max = loaded.max;
        }
    }
    spanProduct_ = selectedProduct_;
    for (int position = 0; position < featureCount_; ++position) {
        FeatureRecord& f = features[position];
        if (!f.span || f.key == nullptr || !AppliesToProduct(f.product)) continue;
        uint32_t width = 0;
        // A companion that the document lacks, or that does not apply to the product, adds no
        // bits.
        for (int which = 0; which < 3; ++which) {
            char companion[kCompanionKeySize];
            CompanionKey(companion, f.key, which);
            int c;
            if (FindFeature(companion, &c)) width += FieldWidth(features_[c].mask);
        }
        // The limits are the scaled values of the field's extremes. Companions of 8 and 2 bits
        // make 10, so the largest field value is 1023; with op1 "+1" and no op2, the maximum
        // becomes 1024 and the minimum 1.
        f.max = ApplyScale(ApplyScale(AllOnes(width), f.op1, false), f.op2, false);
        f.min = ApplyScale(ApplyScale(0, f.op1, false), f.op2, false);
    }
}

// ---- Feature reads and writes -----------------------------------------------

uint32_t ChipDefBase::GetFeatureRaw(const char* key) {
    int position;
    if (!FindFeature(key, &position)) return 0;
    const FeatureRecord& f = features_[position];
    uint32_t raw = 0;
    // A span is put together from its companions, lowest part first. With widths 8 and 2, the
    // parts 0x34 and 0x1 give 0x34 | 0x1 << 8 = 0x134.
    if (f.span) {
        uint32_t shift = 0;
        for (int which = 0; which < 3; ++which) {
            char companion[kCompanionKeySize];
            CompanionKey(companion, f.key, which);
            int c;
            if (!FindFeature(companion, &c)) continue;
            const uint32_t width = FieldWidth(features_[c].mask);
            const uint32_t part = GetFeatureRaw(companion);
            // A shift of 32 or more is undefined, and such a part would lie outside the result
            // anyway.
            if (shift < 32) raw |= part << shift;
            shift += width;
        }
    } else {
        raw = ReadRegister(f.reg);
    }
    // For a span this applies the span's own mask to the joined value, not to a register.
    return ExtractField(position, raw);
}

// Stores an unscaled field value. A plain feature replaces its bits in the register and keeps the
// others; a span hands each companion its slice of the value and lets this same method write it.
bool ChipDefBase::SetFeatureRaw(const char* key, uint32_t raw) {
    int position;
    if (!FindFeature(key, &position)) return false;
    const FeatureRecord& f = features_[position];
    if (f.span) {
        bool ok = true;
        uint32_t shift = 0;
        for (int which = 0; which < 3; ++which) {
            char companion[kCompanionKeySize];
            CompanionKey(companion, f.key, which);
            int c;
            if (!FindFeature(companion, &c)) continue;
            const uint32_t mask = features_[c].mask;
            // Cuts the slice to the companion's size, so bits of `raw` beyond the total width are
            // dropped without making the call fail.
            const uint32_t part = shift < 32 ? (raw >> shift) & FieldMaximum(mask) : 0;
            // The write stands before `&& ok`, so the remaining companions are still written after
            // one has failed.
            ok = SetFeatureRaw(companion, part) && ok;
            shift += FieldWidth(mask);
        }
        return ok;
    }
    uint32_t value = raw;
    if (f.mask != kNoMask) {
        // A value too large for the field is refused before the register is touched.
        if (raw > FieldMaximum(f.mask)) return false;
        // A zero mask has no lowest bit, and its 32 trailing zeros would be an undefined shift.
        // Just a raw value of 0 gets this far with it, and the register is written back unchanged.
        const int low = f.mask != 0 ? std::countr_zero(f.mask) : 0;
        // Read, change, write. With mask 0x0070, raw 5 and a register of 0x1234, clearing gives
        // 0x1204 and adding 0x0050 gives 0x1254.
        value = (ReadRegister(f.reg) & ~f.mask) | (f.mask & (raw << low));
    }
    return WriteRegister(f.reg, value);
}

uint32_t ChipDefBase::GetFeatureValue(const char* key) {
    int position;
    if (!FindFeature(key, &position)) return 0;
    const FeatureRecord& f = features_[position];
    switch (f.type) {
    case kFeatureNumb:
    case kFeatureAddr:
    case kFeatureFreq: {
        // op1 is applied to the field value first, then op2; SetFeatureValue undoes them in the
        // opposite order.
        const uint32_t v = ApplyScale(ApplyScale(GetFeatureRaw(key), f.op1, false), f.op2, false);
        // The reading is held within the feature's limits, so a register value outside them shows
        // as the nearest limit. Callers that need the true bits use GetFeatureRaw.
        if (v < f.min) return f.min;
        if (v > f.max) return f.max;
        return v;
    }
    case kFeatureList:
    case kFeatureBool:
        return GetFeatureRaw(key);
    default:
        return 0;
    }
}

bool ChipDefBase::SetFeatureValue(const char* key, uint32_t value) {
    int position;
    if (!FindFeature(key, &position)) return false;
    const FeatureRecord& f = features_[position];
    switch (f.type) {
    case kFeatureNumb:
    case kFeatureAddr:
    case kFeatureFreq: {
        // A value outside the limits is pulled to the nearest one and still written, but the call
        // returns false. A false result therefore does not mean that nothing changed.
        bool inRange = true;
        if (value < f.min) {
            value = f.min;
            inRange = false;
        } else if (value > f.max) {
            value = f.max;
            inRange = false;
        }
        // Undoes the scaling last step first. With op1 "*2" and op2 "+1", a field of 5 reads as
        // 11; writing 11 gives 10, then 5.
        const uint32_t field = ApplyScale(ApplyScale(value, f.op2, true), f.op1, true);
        return SetFeatureRaw(key, field) && inRange;
    }
    case kFeatureList: {
        // Any value within a setting's range is stored as the first value of that range, and a
        // value in no setting is refused.
        const int s = FindSettingOfRaw(f, value);
        return s >= 0 && SetFeatureRaw(key, f.values[s].index);
    }
    case kFeatureBool:
        return SetFeatureRaw(key, value);
    default:
        return false;
    }
}

uint32_t ChipDefBase::GetFeatureMin(const char* key) {
    const FeatureRecord* f = Feature(key);
    return f ? f->min : 0;
}

uint32_t ChipDefBase::GetFeatureMax(const char* key) {
    const FeatureRecord* f = Feature(key);
    return f ? f->max : 0;
}

uint32_t ChipDefBase::GetFeatureStep(const char* key) {
    const FeatureRecord* f = Feature(key);
    return f ? f->step : 0;
}

// Writes the entries as kind letters, value and optional comment, two spaces apart, such as
// "c2A(on)  d100". SetFeatureText reads this form back. The caller's text, size and length are all
// updated, because the text may move to a larger slot.
void ChipDefBase::AppendSequenceText(const char* key, char** text, size_t* size, size_t* length) {
    std::string out;
    const int capacity = GetSequenceCapacity(key);
    for (int n = 0; n < capacity; ++n) {
        uint32_t kind = 0;
        uint32_t value = 0;
        const char* comment = nullptr;
        // The first entry that cannot be read ends the sequence, which may be before its capacity.
        if (!GetSequenceEntry(key, n, &kind, &value, &comment)) break;
        if (n > 0) out += "  ";
        for (const SequenceKind& k : kSequenceKinds)
            if (k.kind == kind) out += k.letters;
        char number[16];
        // Delays are decimal and other values hexadecimal; SetFeatureText chooses its radix by the
        // same rule, and the two must agree.
        snprintf(number, sizeof number, kind == hxHCL_LCD_DELAY ? "%u" : "%X", value);
        out += number;
        if (NonEmpty(comment)) {
            out += '(';
            out += comment;
            out += ')';
        }
    }
    // A long sequence gets a slot of its own size rather than being cut.
    if (out.size() + 256 > *size) {
        // The 256 extra bytes leave room for the terminator and for the unit that GetFeatureText
        // adds afterwards.
        char* bigger = NextText(out.size() + 256);
        // Carries over what the old slot held, terminator included. That slot is still intact, as
        // the ring has just moved on to the next one.
        memcpy(bigger, *text, *length + 1);
        *text = bigger;
        *size = out.size() + 256;
    }
    memcpy(*text + *length, out.c_str(), out.size() + 1);
    *length += out.size();
}

const char* ChipDefBase::GetFeatureText(const char* key, bool readNames) {
    int position;
    // An unknown feature gives null here, not the empty text that FeatureUnit and FeatureDesc
    // return, so callers must test for it.
    if (!FindFeature(key, &position)) return nullptr;
    const FeatureRecord& f = features_[position];
    char* text = NextText();
    size_t size = kChipDefTextSize;
    TextBuilder out{text, size};
    switch (f.type) {
    case kFeatureNumb:
    case kFeatureAddr: {
        const uint32_t v = GetFeatureValue(key);
        if (f.type == kFeatureAddr) {
            out.Format("%08Xh", v);
        } else if (f.radix == 2) {
            char digits[40];
            out.Add(FormatNumber(digits, v, 2, 0));
        } else if (f.radix == 16) {
            // The digit count comes from the largest value the feature can show, not from the
            // current one, so the text keeps its width. For mask 0x03FF without scaling or tighter
            // limits, the top bit is 9, (9 + 4) / 4 = 3 digits, and 15 prints as "00Fh".
            uint32_t top = ApplyScale(ApplyScale(FieldMaximum(f.mask), f.op1, false), f.op2, false);
            if (top < f.min) top = f.min;
            if (top > f.max) top = f.max;
            int low = -1;
            int high = -1;
            LowestRun(top, &low, &high);
            out.Format("%0*Xh", (high + 4) / 4, v);
        } else {
            out.Format("%u", v);
        }
        break;
    }
    case kFeatureFreq:
        out.Add(FrequencyToText(GetFeatureValue(key)));
        // Returns at once, so the unit added at the end is left out for frequencies.
        return text;
    case kFeatureList:
    case kFeatureBool: {
        const uint32_t raw = GetFeatureRaw(key);
        const int s = FindSettingOfRaw(f, raw);
        // Happens when the field holds a value that no setting of this product covers; the raw
        // value is shown instead of a name.
        if (s < 0)
            out.Format("[RESERVED SETTING OF %Xh]", raw);
        else
            out.Add(SettingName(f.values[s], readNames));
        break;
    }
    case kFeatureSequ: {
        size_t length = out.length;
        AppendSequenceText(key, &text, &size, &length);
        // AppendSequenceText may have changed the slot, so the builder is set up again; otherwise
        // the unit would go to the old text.
        out = TextBuilder{text, size, length};
        break;
    }
    default:
        out.Add("OOPS, A MISTAKE ZUM MADE! #401");
        break;
    }
    if (f.unit) out.Add(f.unit);
    return text;
}

bool ChipDefBase::SetFeatureText(const char* key, const char* text) {
    int position;
    if (!FindFeature(key, &position) || text == nullptr) return false;
    const FeatureRecord& f = features_[position];
    switch (f.type) {
    case kFeatureNumb:
    case kFeatureAddr:
        return SetFeatureValue(key, ParseUnsigned(text, 0, static_cast<int>(f.radix)));
    case kFeatureFreq:
        return SetFeatureValue(key, FrequencyFromText(text, 1000000));
    case kFeatureList: {
        int found = -1;
        const int length = static_cast<int>(strlen(text));
        int radix = 0;
        // A number is tried as a raw value first. If no setting holds it, `found` stays -1 and the
        // names are searched, so a setting whose name looks like a number can still be chosen.
        if (length > 0 && IsNumberLiteral(text, length, 16, &radix)) {
            found = FindSettingOfRaw(f, ParseUnsigned(text, length, radix));
        }
        const char* unit = OrEmpty(f.unit);
        for (int i = 0; found < 0 && i < f.valueCount; ++i) {
            const FeatureValueRecord& s = f.values[i];
            if (!AppliesToProduct(s.product)) continue;
            // Any of the three names is accepted, whichever direction it was meant for.
            for (const char* name : {s.value, s.readValue, s.writeValue}) {
                if (name == nullptr) continue;
                // The unit may follow the name, since GetFeatureText appends it; a text obtained
                // there can be given back here.
                if (EqualNoCase(text, name) || (f.unit && EqualsJoinedNoCase(text, name, unit))) {
                    found = i;
                    break;
                }
            }
        }
        return found >= 0 && SetFeatureRaw(key, f.values[found].index);
    }
    case kFeatureBool: {
        static const char* const kOn[] = {"Enabled", "True", "T", "On", "1"};
        static const char* const kOff[] = {"Disabled", "False", "F", "Off", "0"};
        // The words state the meaning, not the bit: for an inverted feature "On" writes 0 and
        // "Off" writes 1.
        for (const char* word : kOn)
            if (EqualNoCase(text, word)) return SetFeatureRaw(key, f.inverted ? 0 : 1);
        for (const char* word : kOff)
            if (EqualNoCase(text, word)) return SetFeatureRaw(key, f.inverted ? 1 : 0);
        return false;
    }
    // Reads entries until the text ends or one is refused. "c2A(on) d10" gives a command of 0x2A
    // with the comment "on", then a delay of decimal 10.
    case kFeatureSequ: {
        int n = 0;
        bool result = true;
        const char* p = text;
        for (;;) {
            while (*p == ' ' || *p == '\t')
                ++p;
            if (*p == '\0') break;
            const SequenceKind* entryKind = ReadSequenceKind(&p);
            // Text that starts no entry is skipped through the next semicolon, or to the end if
            // there is none. A semicolon between two entries is passed over the same way.
            if (entryKind == nullptr) {
                while (*p != '\0' && *p != ';')
                    ++p;
                if (*p == ';') ++p;
                continue;
            }
            const uint32_t kind = entryKind->kind;
            const int radix = kind == hxHCL_LCD_DELAY ? 10 : 16;
            int digits = 0;
            while (IsDigitOf(p[digits], radix))
                ++digits;
            const uint32_t value = ParseUnsigned(p, digits, radix);
            p += digits;
            char comment[kSequenceCommentMax + 1] = "";
            // Looks ahead past blanks for a comment; p moves just when an opening parenthesis is
            // found.
            const char* q = p;
            while (*q == ' ' || *q == '\t')
                ++q;
            if (*q == '(') {
                ++q;
                size_t k = 0;
                // Without a closing parenthesis the comment takes the rest of the text.
                while (*q != '\0' && *q != ')') {
                    if (k < kSequenceCommentMax) comment[k++] = *q;
                    ++q;
                }
                comment[k] = '\0';
                if (*q == ')') ++q;
                p = q;
            }
            result = SetSequenceEntry(key, n, kind, value, comment);
            // Entries accepted before the refused one stay written, and the length set below
            // counts just those.
            if (!result) break;
            ++n;
        }
        const bool lengthSet = SetSequenceLength(key, n);
        // For a text without entries the outcome is whether the length could be set to 0;
        // otherwise it is the outcome of the last entry written.
        return n == 0 && result ? lengthSet : result;
    }
    default:
        return false;
    }
}

// ---- Sequences (no feature has one at this level) ----------------------------

bool ChipDefBase::GetSequenceEntry(const char*, int, uint32_t*, uint32_t*, const char**) {
    return false;
}

bool ChipDefBase::SetSequenceEntry(const char*, int, uint32_t, uint32_t, const char*) {
    return false;
}

int ChipDefBase::GetSequenceCapacity(const char*) {
    // A capacity of 0 makes AppendSequenceText add nothing.
    return 0;
}

int ChipDefBase::GetSequenceLength(const char*) {
    return 0;
}

bool ChipDefBase::SetSequenceLength(const char*, int) {
    return false;
}

// ---- Registers --------------------------------------------------------------

bool ChipDefBase::GetNthRegisterIndex(int n, uint32_t* index, bool includeMarkers) {
    // Counts from the start of the table on every call and remembers nothing, unlike
    // GetNthFeatureKey.
    if (n < 0) return false;
    int count = 0;
    for (int i = 0; i < registerCount_; ++i) {
        const RegisterRecord& r = registers_[i];
        // Marker records (fakeReg) take a number just when the caller asks for them, so n means
        // different registers under the two settings.
        if ((r.fakeReg && !includeMarkers) || !AppliesToProduct(r.product)) continue;
        if (count++ == n) {
            if (index) *index = r.reg;
            return true;
        }
    }
    return false;
}

bool ChipDefBase::FindRegister(uint32_t index, bool byTablePosition, int* position) {
    // With byTablePosition the argument is a place in the register table and is first turned into
    // the register's index; the search and the cache work with that index.
    if (byTablePosition) {
        uint32_t listed = 0;
        if (!GetTableIndex(static_cast<int>(index), &listed)) return false;
        index = listed;
    }
    if (registerCacheValid_ && index == registerCacheIndex_) {
        if (position) *position = registerCachePosition_;
        return true;
    }
    // Also keeps the modulo below from dividing by zero.
    if (registerCount_ == 0) return false;
    // Starts at the last hit and wraps round, which makes lookups of neighbouring registers short.
    const int start = registerCacheValid_ ? registerCachePosition_ : 0;
    for (int k = 0; k < registerCount_; ++k) {
        const int i = (start + k) % registerCount_;
        const RegisterRecord& r = registers_[i];
        // A record may stand for a series of registers. With reg 0x10, regEnd 0x1C and regStep 4
        // it covers 0x10, 0x14, 0x18 and 0x1C but not 0x16; with regStep 0 it covers 0x10 alone.
        const bool hit = r.reg == index || (r.reg < index && index <= r.regEnd && r.regStep != 0 &&
                                            (index - r.reg) % r.regStep == 0);
        if (hit && AppliesToProduct(r.product)) {
            registerCacheValid_ = true;
            registerCacheIndex_ = index;
            registerCachePosition_ = i;
            if (position) *position = i;
            return true;
        }
    }
    return false;
}

const RegisterRecord* ChipDefBase::Register(uint32_t index) {
    int position;
    return FindRegister(index, false, &position) ? &registers_[position] : nullptr;
}

bool ChipDefBase::RegisterExists(uint32_t index) {
    return Register(index) != nullptr;
}

bool ChipDefBase::RegisterReserved(uint32_t index) {
    const RegisterRecord* r = Register(index);
    return r && r->reserved != nullptr && AppliesToProduct(r->reserved);
}

bool ChipDefBase::RegisterSafeTest(uint32_t index) {
    const RegisterRecord* r = Register(index);
    return r && r->safeTest;
}

bool ChipDefBase::RegisterReadOnly(uint32_t index) {
    const RegisterRecord* r = Register(index);
    return r && r->readOnly;
}

bool ChipDefBase::RegisterWriteOnly(uint32_t index) {
    const RegisterRecord* r = Register(index);
    return r && r->writeOnly;
}

const char* ChipDefBase::RegisterCategory(uint32_t index) {
    const RegisterRecord* r = Register(index);
    return r ? OrEmpty(r->category) : "";
}

const char* ChipDefBase::RegisterDesc(uint32_t index) {
    const RegisterRecord* r = Register(index);
    return r ? OrEmpty(r->desc) : "";
}

uint32_t ChipDefBase::RegisterDefault(uint32_t index) {
    const RegisterRecord* r = Register(index);
    return r ? r->defaultValue : 0;
}

// Goes straight to the HAL whatever hardwareMode_ says, and sends the low 16 bits of each default.
void ChipDefBase::WriteRegisterDefaults() {
    for (int i = 0; i < registerCount_; ++i)
        halWriteReg16(registers_[i].reg, registers_[i].defaultValue & 0xFFFFu);
}

const char* ChipDefBase::GetCategoryTitle(const char* key) {
    if (key == nullptr) return "";
    for (int i = 0; i < categoryCount_; ++i)
        if (categories_[i].keyName != nullptr && strcmp(categories_[i].keyName, key) == 0)
            return OrEmpty(categories_[i].name);
    return "";
}

// In hardware mode the chip answers. Otherwise the configuration's register table does, and a
// register missing from it reads as the default in the document, or 0 if the document does not
// know it either.
uint32_t ChipDefBase::ReadRegister(uint32_t index) {
    if (hardwareMode_) return ReadChipRegister(index);
    int position;
    if (FindTablePosition(index, &position)) return GetTableValue(position);
    return RegisterDefault(index);
}

bool ChipDefBase::WriteRegister(uint32_t index, uint32_t value) {
    if (hardwareMode_) return WriteChipRegister(index, value);
    int position;
    // Without hardware there is nowhere to keep a register that the table lacks, so the write
    // fails although reading it gives a default.
    if (!FindTablePosition(index, &position)) return false;
    return SetTableValue(position, value);
}

// Collects from the features which bits of a register can be read, can be written, or belong to no
// feature. A 16-bit register whose one feature is read-only with mask 0x00FF gives readable
// 0x00FF, writable 0 and uncovered 0xFF00. Null outputs are skipped.
void ChipDefBase::GetRegisterBitMasks(uint32_t index, uint32_t* readable, uint32_t* writable,
                                      uint32_t* uncovered) {
    // These values stand for a register the document does not know: all bits usable, none reported
    // as uncovered.
    uint32_t all = 0xFFFFFFFFu;
    uint32_t read = 0xFFFFFFFFu;
    uint32_t write = 0xFFFFFFFFu;
    uint32_t free = 0;
    if (const RegisterRecord* r = Register(index)) {
        all = AllOnes(r->bitWidth);
        uint32_t covered = 0;
        uint32_t readBits = 0;
        uint32_t writeBits = 0;
        bool any = false;
        for (int i = 0; i < featureCount_; ++i) {
            const FeatureRecord& f = features_[i];
            if (f.reg != index || f.mask == kNoMask || !AppliesToProduct(f.product)) continue;
            any = true;
            covered |= f.mask;
            // A reserved feature counts as covering its bits but makes them neither readable nor
            // writable.
            if (f.reserved != nullptr && AppliesToProduct(f.reserved)) continue;
            if (!f.readOnly) writeBits |= f.mask;
            if (!f.writeOnly) readBits |= f.mask;
        }
        if (any) {
            read = all & readBits;
            write = all & writeBits;
            free = all & ~covered;
        } else {
            // No feature describes the register's bits, so its full width is taken as usable and
            // nothing as uncovered.
            read = write = all;
        }
    }
    if (readable) *readable = read;
    if (writable) *writable = write;
    if (uncovered) *uncovered = free;
}

const char* ChipDefBase::FeatureOfBit(uint32_t index, int bit) {
    // Shifting the mask by a negative count or by more than 31 would be undefined.
    if (bit < 0 || bit > 31) return nullptr;
    for (int i = 0; i < featureCount_; ++i) {
        const FeatureRecord& f = features_[i];
        // Spans are passed over because their bits belong to companions, and overlap features so
        // that the bit is named by the feature they share it with. The first match in table order
        // wins.
        if (f.span || f.overlap || f.reg != index || !(f.mask >> bit & 1u)) continue;
        if (f.key != nullptr && AppliesToProduct(f.product)) return f.key;
    }
    return nullptr;
}

// ---- Diagnostics ------------------------------------------------------------

size_t ChipDefBase::GetDiagnostics(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    // One byte is kept for the terminator; a longer text is cut, and the return value is the
    // length actually copied.
    const size_t length = std::min(loadErrorLength_, size - 1);
    if (length > 0) memcpy(buffer, loadErrors_, length);
    buffer[length] = '\0';
    return length;
}

// The feature's name with its short location, as the reserved-setting
// warning shows it.
const char* ChipDefBase::ReservedWarningLabel(int position) {
    return FeatureLabel(*this, features_[position].key, kLabelName | kLabelLocation | kLabelShort);
}

// Writes one warning line for each list feature whose value matches no setting, then one for each
// register with bits set that no feature covers. Text beyond the buffer is cut, and the result is
// the length kept, so 0 means no warning was written.
size_t ChipDefBase::CheckReservedSettings(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    TextBuilder out{buffer, size};
    buffer[0] = '\0';
    for (int i = 0; i < featureCount_; ++i) {
        const FeatureRecord& f = features_[i];
        if (f.type != kFeatureList || f.key == nullptr || !AppliesToProduct(f.product)) continue;
        const uint32_t raw = GetFeatureRaw(f.key);
        // A list without settings allows just 0, as in GetCurrentSetting. FindSettingOfRaw also
        // accepts settings marked reserved, so the warning concerns values outside all the listed
        // ranges for this product.
        const bool inSetting = f.valueCount == 0 ? raw == 0 : FindSettingOfRaw(f, raw) >= 0;
        if (!inSetting)
            out.Format("WARNING: %s is set to RESERVED setting of %u.\n", ReservedWarningLabel(i),
                       raw);
    }
    for (int i = 0; i < registerCount_; ++i) {
        const RegisterRecord& r = registers_[i];
        if (r.fakeReg || !AppliesToProduct(r.product)) continue;
        uint32_t covered = 0;
        for (int k = 0; k < featureCount_; ++k) {
            const FeatureRecord& f = features_[k];
            if (f.reg == r.reg && AppliesToProduct(f.product)) covered |= f.mask;
        }
        // Leaves the set bits that belong to no feature of this product.
        uint32_t value = ReadRegister(r.reg) & ~covered;
        if (value == 0) continue;
        char line[256];
        TextBuilder warning{line, sizeof line};
        warning.Format("WARNING: REG[%0*Xh] bit%s", indexWidth_, r.reg,
                       std::popcount(value) > 1 ? "s" : "");
        int low = 0;
        int high = 0;
        // Lists the runs from the lowest bit up, the high bit first within a run. For 0x0D00 this
        // writes " 8, 11:10,".
        while (LowestRun(value, &low, &high)) {
            if (low == high)
                warning.Format(" %u,", static_cast<unsigned>(low));
            else
                warning.Format(" %u:%u,", static_cast<unsigned>(high), static_cast<unsigned>(low));
            // Clears the run just printed, so the next pass finds the one above it and the loop
            // ends when no bits are left.
            value &= ~(AllOnes(static_cast<uint32_t>(high - low + 1)) << low);
        }
        // `value` was not zero, so at least one run has been written. Moving the length back lets
        // the closing words overwrite the comma.
        warning.length -= 1; // the last comma
        line[warning.length] = '\0';
        warning.Add(" should not be set (should be zero).\n");
        out.Add(line);
    }
    return out.length;
}
