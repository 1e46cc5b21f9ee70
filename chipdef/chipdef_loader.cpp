// The chip definition loader: one expat pass over the document into the
// tables of ChipDefBase, its text pool and its key index.
#include "chipdef/chipdef_base.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <expat.h>
#include <memory>

#include "chipdef/chipdef_util.h"
#include "expr/values.h"
#include "shell/text.h"

// ---- Loader -----------------------------------------------------------------

namespace {

using namespace chipdef_util;

constexpr size_t kPoolBlockSize = 64 * 1024;

// `name` equals `literal`. The comparison stops at the first difference, so
// it never reads past the end of a shorter name.
template <size_t N> bool Is(const char* name, const char (&literal)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (name[i] != literal[i]) return false;
    return true;
}

// The two settings of a bool feature, shared by all of them: the tables are
// never changed after loading.
constexpr FeatureValueRecord kBoolSettings[2] = {
    {0, 0, "False", nullptr, nullptr, nullptr, nullptr},
    {1, 1, "True", nullptr, nullptr, nullptr, nullptr}};
constexpr FeatureValueRecord kInvertedBoolSettings[2] = {
    {0, 0, "True", nullptr, nullptr, nullptr, nullptr},
    {1, 1, "False", nullptr, nullptr, nullptr, nullptr}};

// The code of a TYPE keyword, 0 when it is none of them.
uint32_t TypeCode(const char* word) {
    switch (word[0]) {
    case 'a':
        return Is(word, "addr") ? kFeatureAddr : 0;
    case 'b':
        return Is(word, "bool") ? kFeatureBool : 0;
    case 'f':
        return Is(word, "freq") ? kFeatureFreq : 0;
    case 'l':
        return Is(word, "list") ? kFeatureList : 0;
    case 'n':
        return Is(word, "numb") ? kFeatureNumb : 0;
    case 's':
        return Is(word, "sequ") ? kFeatureSequ : 0;
    case 't':
        return Is(word, "text") ? kFeatureText : 0;
    default:
        return 0;
    }
}

// A start tag "<NAME" followed by a blank, "/" or ">" at `at`.
template <size_t N> bool IsStartTag(const char* at, const char* end, const char (&tag)[N]) {
    constexpr size_t n = N - 1;
    if (static_cast<size_t>(end - at) <= n || memcmp(at, tag, n) != 0) return false;
    const char next = at[n];
    return next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '/' ||
           next == '>';
}

} // namespace

struct ChipDefBase::Loader {
    ChipDefBase* self;
    int products = 0;
    int categories = 0;
    int registers = 0;
    int features = 0;

    bool featureOpen = false;
    int current = -1; // the feature being defined
    FeatureValueRecord scratch[kMaxFeatureValues];
    int scratchCount = 0;
    bool havePreviousRegister = false;
    uint32_t previousRegister = 0;

    static void XMLCALL StoreStart(void* data, const XML_Char* name, const XML_Char** attributes);
    static void XMLCALL StoreEnd(void* data, const XML_Char* name);

    void Product(const XML_Char** attributes);
    void Category(const XML_Char** attributes);
    void Registers(const XML_Char** attributes);
    void Register(const XML_Char** attributes);
    void Feature(const XML_Char** attributes);
    void FeatureValue(const XML_Char** attributes);
    void FeatureEnd();
    const char* CurrentKey() const;
};

// Sizes the tables before the one parsing pass: every start tag of an element
// is "<NAME" followed by a blank, "/" or ">", so this count is never short
// (text inside comments could only make a table larger than needed).
void ChipDefBase::CountElements(const char* text, size_t length, Loader* loader) {
    const char* const end = text + length;
    for (const char* at = text; at < end; ++at) {
        at = static_cast<const char*>(memchr(at, '<', end - at));
        if (at == nullptr) break;
        switch (at[1]) {
        case 'P':
            loader->products += IsStartTag(at, end, "<PRODUCT");
            break;
        case 'C':
            loader->categories += IsStartTag(at, end, "<CATEGORY");
            break;
        case 'R':
            loader->registers += IsStartTag(at, end, "<REGISTER");
            break;
        case 'F':
            loader->features += IsStartTag(at, end, "<FEATURE");
            break;
        default:
            break;
        }
    }
}

void XMLCALL ChipDefBase::Loader::StoreStart(void* data, const XML_Char* name,
                                             const XML_Char** attributes) {
    Loader* loader = static_cast<Loader*>(data);
    switch (name[0]) {
    case 'F':
        if (Is(name, "FEATURE"))
            loader->Feature(attributes);
        else if (Is(name, "FEATUREVALUE"))
            loader->FeatureValue(attributes);
        break;
    case 'R':
        if (Is(name, "REGISTER"))
            loader->Register(attributes);
        else if (Is(name, "REGISTERS"))
            loader->Registers(attributes);
        break;
    case 'C':
        if (Is(name, "CATEGORY")) loader->Category(attributes);
        break;
    case 'P':
        if (Is(name, "PRODUCT")) loader->Product(attributes);
        break;
    default:
        break;
    }
}

void XMLCALL ChipDefBase::Loader::StoreEnd(void* data, const XML_Char* name) {
    if (Is(name, "FEATURE")) static_cast<Loader*>(data)->FeatureEnd();
}

void ChipDefBase::Loader::Product(const XML_Char** attributes) {
    ChipDefBase& d = *self;
    if (d.productCount_ >= static_cast<int>(d.productStore_.size())) {
        d.AddLoadError("CHIPDEF ERROR: Number of PRODUCTs exceeded maximum of %ld.\n",
                       static_cast<long>(d.productStore_.size()));
        return;
    }
    ProductRecord& p = d.productStore_[d.productCount_];
    p = ProductRecord{};
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        const char* attribute = attributes[i];
        const char* value = attributes[i + 1];
        if (Is(attribute, "KEYNAME"))
            p.keyName = d.StoreText(value);
        else if (Is(attribute, "PREFIX"))
            p.prefix = d.StoreText(value);
        else if (Is(attribute, "NAME"))
            p.name = d.StoreText(value);
        else if (Is(attribute, "SUFFIX"))
            p.suffix = d.StoreText(value);
        else if (Is(attribute, "DESC"))
            p.desc = d.StoreText(value);
        else if (Is(attribute, "VARIANTOF"))
            p.variantOf = d.StoreText(value);
        else if (Is(attribute, "SPEC"))
            p.registerDocument = d.StoreText(value);
    }
    if (p.keyName == nullptr) {
        d.AddLoadError("CHIPDEF ERROR: %ldth PRODUCT doesn't have a KEYNAME.\n",
                       static_cast<long>(d.productCount_));
    } else {
        if (p.name == nullptr)
            d.AddLoadError("CHIPDEF ERROR: %s PRODUCT does not have a NAME.\n", p.keyName);
        if (p.desc == nullptr)
            d.AddLoadError("CHIPDEF ERROR: %s PRODUCT does not have a DESC.\n", p.keyName);
    }
    ++d.productCount_;
}

void ChipDefBase::Loader::Category(const XML_Char** attributes) {
    ChipDefBase& d = *self;
    if (d.categoryCount_ >= static_cast<int>(d.categoryStore_.size())) {
        d.AddLoadError("CHIPDEF ERROR: Number of CATEGORYs exceeded maximum of %ld.\n",
                       static_cast<long>(d.categoryStore_.size()));
        return;
    }
    CategoryRecord& c = d.categoryStore_[d.categoryCount_];
    c = CategoryRecord{};
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        const char* attribute = attributes[i];
        const char* value = attributes[i + 1];
        if (Is(attribute, "KEYNAME"))
            c.keyName = d.StoreText(value);
        else if (Is(attribute, "NAME"))
            c.name = d.StoreText(value);
        else if (Is(attribute, "RESERVED"))
            c.reserved = d.StoreText(value);
        else if (Is(attribute, "PRODUCT"))
            c.product = d.StoreText(value);
    }
    if (c.keyName == nullptr)
        d.AddLoadError("CHIPDEF ERROR: %ldth CATEGORY doesn't have a KEYNAME.\n",
                       static_cast<long>(d.categoryCount_));
    else if (c.name == nullptr)
        d.AddLoadError("CHIPDEF ERROR: %s CATEGORY does not have a NAME.\n", c.keyName);
    ++d.categoryCount_;
}

void ChipDefBase::Loader::Registers(const XML_Char** attributes) {
    ChipDefBase& d = *self;
    d.indexWidth_ = 4;
    d.valueWidth_ = 4;
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        if (Is(attributes[i], "DEFAULTINDEXWIDTH"))
            d.indexWidth_ = static_cast<int>(ParseUnsigned(attributes[i + 1], 0, 10));
        else if (Is(attributes[i], "DEFAULTVALUEWIDTH"))
            d.valueWidth_ = static_cast<int>(ParseUnsigned(attributes[i + 1], 0, 10));
    }
}

void ChipDefBase::Loader::Register(const XML_Char** attributes) {
    ChipDefBase& d = *self;
    if (d.registerCount_ >= static_cast<int>(d.registerStore_.size())) {
        d.AddLoadError("CHIPDEF ERROR: Number of REGISTERs exceeded maximum of %ld.\n",
                       static_cast<long>(d.registerStore_.size()));
        return;
    }
    RegisterRecord& r = d.registerStore_[d.registerCount_];
    r = RegisterRecord{};
    r.bitWidth = 4 * static_cast<uint32_t>(d.valueWidth_);
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        const char* attribute = attributes[i];
        const char* value = attributes[i + 1];
        // Dispatched on the first letter: most attributes are then told
        // apart by one comparison.
        switch (attribute[0]) {
        case 'A':
            if (Is(attribute, "ACCESS")) {
                r.readOnly = Is(value, "ro");
                r.writeOnly = Is(value, "wo");
            }
            break;
        case 'B':
            if (Is(attribute, "BITWIDTH")) r.bitWidth = ParseUnsigned(value, 0, 10);
            break;
        case 'C':
            if (Is(attribute, "CATEGORY")) r.category = d.StoreText(value);
            break;
        case 'D':
            if (Is(attribute, "DEFAULT"))
                r.defaultValue = ParseUnsigned(value, 0, 16);
            else if (Is(attribute, "DESC"))
                r.desc = d.StoreText(value);
            break;
        case 'F':
            if (Is(attribute, "FAKEREG"))
                r.fakeReg = true;
            else if (Is(attribute, "FULLNAME"))
                r.name = d.StoreText(value);
            break;
        case 'K':
            if (Is(attribute, "KEYNAME")) r.lexName = d.StoreText(value);
            break;
        case 'L':
            if (Is(attribute, "LEXNAME")) r.lexName = d.StoreText(value);
            break;
        case 'N':
            if (Is(attribute, "NAME")) r.name = d.StoreText(value);
            break;
        case 'P':
            if (Is(attribute, "PRODUCT")) r.product = d.StoreText(value);
            break;
        case 'R':
            if (Is(attribute, "REG"))
                r.reg = ParseUnsigned(value, 0, 16);
            else if (Is(attribute, "REGEND"))
                r.regEnd = ParseUnsigned(value, 0, 16);
            else if (Is(attribute, "REGSTEP"))
                r.regStep = ParseUnsigned(value, 0, 16);
            else if (Is(attribute, "RESERVED"))
                r.reserved = d.StoreText(value);
            break;
        case 'S':
            if (Is(attribute, "SAFETEST")) r.safeTest = true;
            break;
        default:
            break;
        }
    }
    if (r.lexName == nullptr)
        d.AddLoadError("CHIPDEF ERROR: %ldth REGISTER doesn't have a KEYNAME.\n",
                       static_cast<long>(d.registerCount_));
    else if (r.name == nullptr)
        d.AddLoadError("CHIPDEF ERROR: %s REGISTER does not have a NAME.\n", r.lexName);
    if (r.regEnd == 0) r.regEnd = r.reg;
    if (r.bitWidth == 0)
        d.AddLoadError("CHIPDEF ERROR: REG[%04lX] is not assigned a proper BITWIDTH.\n",
                       static_cast<unsigned long>(r.reg));
    // Markers stand outside the order: each register is compared with the
    // last register that is not a marker.
    if (!r.fakeReg) {
        if (havePreviousRegister && r.reg == previousRegister)
            d.AddLoadError("CHIPDEF ERROR: REG[%04lX] is defined twice.\n",
                           static_cast<unsigned long>(r.reg));
        else if (havePreviousRegister && r.reg < previousRegister)
            d.AddLoadError("CHIPDEF ERROR: REG[%04lX] is not sorted in an ascending order.\n",
                           static_cast<unsigned long>(r.reg));
        havePreviousRegister = true;
        previousRegister = r.reg;
    }
    ++d.registerCount_;
}

const char* ChipDefBase::Loader::CurrentKey() const {
    return current >= 0 ? OrEmpty(self->features_[current].key) : "";
}

void ChipDefBase::Loader::Feature(const XML_Char** attributes) {
    ChipDefBase& d = *self;
    if (featureOpen) d.AddLoadError("CHIPDEF ERROR: %s has a child FEATURE.\n", CurrentKey());
    featureOpen = true;
    // Settings collected outside any feature must not end up in this one.
    scratchCount = 0;
    if (d.featureCount_ >= static_cast<int>(d.featureStore_.size())) {
        d.AddLoadError("CHIPDEF ERROR: Number of FEATUREs exceeded maximum of %ld.\n",
                       static_cast<long>(d.featureStore_.size()));
        current = -1;
        return;
    }
    const int position = d.featureCount_;
    FeatureRecord& f = d.featureStore_[position];
    f = FeatureRecord{};
    f.keyBreak = kNoKeyBreak;
    f.step = 1;
    f.radix = 10;
    f.offsetOf = kOffsetSys;
    f.reg = kNoRegister;
    f.mask = kNoMask;
    bool minGiven = false;
    bool maxGiven = false;
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        const char* attribute = attributes[i];
        const char* value = attributes[i + 1];
        switch (attribute[0]) {
        case 'A':
            if (Is(attribute, "ACCESS")) {
                f.readOnly = Is(value, "ro");
                f.writeOnly = Is(value, "wo");
            }
            break;
        case 'D':
            if (Is(attribute, "DESC")) f.desc = d.StoreText(value);
            break;
        case 'F':
            if (Is(attribute, "FULLNAME")) f.name = d.StoreText(value);
            break;
        case 'I':
            if (Is(attribute, "INVERTED"))
                f.inverted = true;
            else if (Is(attribute, "INFLUENCES"))
                f.influences = d.StoreText(value);
            break;
        case 'K':
            if (Is(attribute, "KEYNAME")) {
                if (EqualNoCase(value, "reserved") && f.reserved == nullptr) {
                    f.reserved = "all";
                    f.key = nullptr;
                } else {
                    f.key = d.StoreLowerKey(value);
                    f.keyBreak = kNoKeyBreak;
                    for (int k = 0; value[k] != '\0'; ++k)
                        if ((value[k] >= 'A' && value[k] <= 'Z') || value[k] == '-') {
                            f.keyBreak = k;
                            break;
                        }
                }
            }
            break;
        case 'M':
            if (Is(attribute, "MASK")) {
                f.mask = ParseUnsigned(value, 0, 16);
            } else if (Is(attribute, "MIN")) {
                f.min = ParseUnsigned(value, 0, 16);
                minGiven = true;
            } else if (Is(attribute, "MAX")) {
                f.max = ParseUnsigned(value, 0, 16);
                maxGiven = true;
            }
            break;
        case 'N':
            if (Is(attribute, "NAME"))
                f.name = d.StoreText(value);
            else if (Is(attribute, "NEEDCODE"))
                f.needCode = true;
            break;
        case 'O':
            if (Is(attribute, "OP1"))
                f.op1 = d.StoreText(value);
            else if (Is(attribute, "OP2"))
                f.op2 = d.StoreText(value);
            else if (Is(attribute, "OVERLAP"))
                f.overlap = true;
            else if (Is(attribute, "OFFSETOF")) {
                if (Is(value, "sys"))
                    f.offsetOf = kOffsetSys;
                else if (Is(value, "base"))
                    f.offsetOf = kOffsetBase;
                else if (Is(value, "disp"))
                    f.offsetOf = kOffsetDisp;
            }
            break;
        case 'P':
            if (Is(attribute, "PRODUCT")) f.product = d.StoreText(value);
            break;
        case 'R':
            if (Is(attribute, "REG")) {
                if (Is(value, "span"))
                    f.span = true;
                else
                    f.reg = ParseUnsigned(value, 0, 16);
            } else if (Is(attribute, "RADIX")) {
                if (Is(value, "bin"))
                    f.radix = 2;
                else if (Is(value, "dec"))
                    f.radix = 10;
                else if (Is(value, "hex"))
                    f.radix = 16;
            } else if (Is(attribute, "RESERVED")) {
                if (f.reserved == nullptr) f.reserved = d.StoreText(value);
            } else if (Is(attribute, "REGEND")) {
                f.regEnd = ParseUnsigned(value, 0, 16);
            } else if (Is(attribute, "REGSTEP")) {
                f.regStep = ParseUnsigned(value, 0, 16);
            } else if (Is(attribute, "REDRAWPATTERN")) {
                f.redrawPattern = true;
            }
            break;
        case 'S':
            if (Is(attribute, "STEP")) f.step = ParseUnsigned(value, 0, 16);
            break;
        case 'T':
            if (Is(attribute, "TYPE")) f.type = TypeCode(value);
            break;
        case 'U':
            if (Is(attribute, "UNIT")) f.unit = d.StoreText(value);
            break;
        default:
            break;
        }
    }
    if (f.type == kFeatureAddr) f.radix = 16;

    if (f.key == nullptr && f.reserved != nullptr) {
        char generated[64];
        int low = 0;
        int high = 0;
        LowestRun(f.mask, &low, &high);
        if (f.mask == 0) low = high = -1;
        if (std::popcount(f.mask) == 1)
            snprintf(generated, sizeof generated, "rsvd%Xb%d", f.reg, low);
        else
            snprintf(generated, sizeof generated, "rsvd%Xb%dto%d", f.reg, high, low);
        f.key = d.StoreText(generated);
        f.type = kFeatureNumb;
    }

    if (f.key == nullptr) {
        d.AddLoadError("CHIPDEF ERROR: %ldth FEATURE doesn't have a KEYNAME.\n",
                       static_cast<long>(position));
    } else {
        // Indexing the key tells whether an earlier feature has it.
        if (!d.IndexFeatureKey(position) && strcmp(f.key, "reserved") != 0)
            d.AddLoadError("CHIPDEF ERROR: %s is defined twice.\n", f.key);
        if (f.type == 0) d.AddLoadError("CHIPDEF ERROR: %s has an unknown TYPE.\n", f.key);
    }

    if (f.type == kFeatureNumb || f.type == kFeatureAddr || f.type == kFeatureFreq) {
        if (!minGiven) f.min = ApplyScale(ApplyScale(0, f.op1, false), f.op2, false);
        if (!maxGiven)
            f.max = ApplyScale(ApplyScale(FieldMaximum(f.mask), f.op1, false), f.op2, false);
    }
    if (f.type == kFeatureBool) {
        f.values = f.inverted ? kInvertedBoolSettings : kBoolSettings;
        f.valueCount = 2;
    }
    current = position;
    ++d.featureCount_;
}

void ChipDefBase::Loader::FeatureValue(const XML_Char** attributes) {
    ChipDefBase& d = *self;
    if (current < 0) return; // no feature to belong to
    const FeatureRecord& f = d.features_[current];
    if (f.type != kFeatureList)
        d.AddLoadError(
            "CHIPDEF ERROR: %s has a FEATUREVALUEs but is not defined as TYPE=\"list\".\n",
            CurrentKey());
    if (scratchCount >= kMaxFeatureValues) {
        d.AddLoadError("CHIPDEF ERROR: Number of FEATUREVALUEs exceeded maximum of %ld.\n",
                       static_cast<long>(kMaxFeatureValues));
        return;
    }
    FeatureValueRecord& v = scratch[scratchCount];
    v = FeatureValueRecord{};
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        const char* attribute = attributes[i];
        const char* value = attributes[i + 1];
        if (Is(attribute, "INDEX"))
            v.index = ParseUnsigned(value, 0, 16);
        else if (Is(attribute, "VALUE"))
            v.value = d.StoreText(value);
        else if (Is(attribute, "TOINDEX"))
            v.toIndex = ParseUnsigned(value, 0, 16);
        else if (Is(attribute, "READVALUE"))
            v.readValue = d.StoreText(value);
        else if (Is(attribute, "WRITEVALUE"))
            v.writeValue = d.StoreText(value);
        else if (Is(attribute, "RESERVED"))
            v.reserved = d.StoreText(value);
        else if (Is(attribute, "PRODUCT"))
            v.product = d.StoreText(value);
    }
    if (v.value == nullptr && v.readValue == nullptr && v.writeValue == nullptr)
        d.AddLoadError("CHIPDEF ERROR: %s has a FEATUREVALUEs but one of them isn't NAMEd.\n",
                       CurrentKey());
    if (v.toIndex < v.index) v.toIndex = v.index;
    ++scratchCount;
}

void ChipDefBase::Loader::FeatureEnd() {
    // An end tag of an already closed feature (after a child FEATURE) must
    // not take the settings away from the feature that got them.
    if (!featureOpen) return;
    featureOpen = false;
    if (current >= 0) {
        ChipDefBase& d = *self;
        FeatureRecord& f = d.featureStore_[current];
        if (f.type == kFeatureList) {
            if (scratchCount == 0 && !f.needCode)
                d.AddLoadError("CHIPDEF ERROR: %s is missing FEATUREVALUEs.\n", OrEmpty(f.key));
            if (scratchCount > 0) {
                const size_t bytes = scratchCount * sizeof(FeatureValueRecord);
                auto* values = static_cast<FeatureValueRecord*>(d.StoreBlock(bytes));
                memcpy(values, scratch, bytes);
                f.values = values;
            } else {
                f.values = nullptr;
            }
            f.valueCount = scratchCount;
        }
    }
    scratchCount = 0;
}

bool ChipDefBase::LoadDocument(const char* const* lines, int lineCount) {
    if (HasTables()) return false;

    // The lines joined (they carry no line ends) straight into the parser's
    // buffer and parsed as one chunk: the parser sees the same characters,
    // with far less per-call work and no copy of its own.
    std::vector<size_t> lengths(lineCount > 0 ? lineCount : 0);
    size_t length = 0;
    for (int i = 0; i < lineCount; ++i)
        if (lines[i]) length += lengths[i] = strlen(lines[i]);
    if (length > static_cast<size_t>(INT_MAX)) return false;
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) return false;
    char* text = static_cast<char*>(XML_GetBuffer(parser, static_cast<int>(length)));
    if (text == nullptr && length > 0) {
        XML_ParserFree(parser);
        return false;
    }
    char* end = text;
    for (int i = 0; i < lineCount; ++i) {
        if (lengths[i] == 0) continue;
        memcpy(end, lines[i], lengths[i]);
        end += lengths[i];
    }

    auto loader = std::make_unique<Loader>();
    loader->self = this;
    CountElements(text, length, loader.get());

    productStore_.assign(loader->products, ProductRecord{});
    categoryStore_.assign(loader->categories, CategoryRecord{});
    registerStore_.assign(loader->registers, RegisterRecord{});
    featureStore_.assign(loader->features, FeatureRecord{});
    nextSameKeyStore_.assign(loader->features, -1);
    // At most two thirds full keeps the probes short in a table that stays
    // small in memory.
    size_t slots = 16;
    while (2 * slots < 3 * static_cast<size_t>(loader->features))
        slots *= 2;
    keyIndexStore_.assign(slots, FeatureKeySlot{0, 0, -1, nullptr});
    products_ = productStore_.data();
    categories_ = categoryStore_.data();
    registers_ = registerStore_.data();
    features_ = featureStore_.data();
    nextSameKey_ = nextSameKeyStore_.data();
    keyIndex_ = keyIndexStore_.data();
    keyIndexSize_ = keyIndexStore_.size();

    XML_SetUserData(parser, loader.get());
    XML_SetElementHandler(parser, Loader::StoreStart, Loader::StoreEnd);
    XML_ParseBuffer(parser, static_cast<int>(length), 1);

    XML_ParserFree(parser);
    return true;
}

// ---- Storage ----------------------------------------------------------------

namespace {

// Starts a new pool block with room for at least `size` bytes.
[[gnu::noinline]] void GrowPool(std::vector<std::unique_ptr<char[]>>& pool, char*& next,
                                size_t& left, size_t size) {
    const size_t blockSize = size > kPoolBlockSize ? size : kPoolBlockSize;
    // Everything stored is written before it is read.
    pool.push_back(std::make_unique_for_overwrite<char[]>(blockSize));
    next = pool.back().get();
    left = blockSize;
}

} // namespace

void* ChipDefBase::StoreBlock(size_t size) {
    size = (size + 7) & ~static_cast<size_t>(7);
    if (size > poolLeft_) GrowPool(pool_, poolNext_, poolLeft_, size);
    void* block = poolNext_;
    poolNext_ += size;
    poolLeft_ -= size;
    return block;
}

const char* ChipDefBase::StoreText(const char* text) {
    const size_t length = strlen(text);
    char* copy = static_cast<char*>(StoreBlock(length + 1));
    memcpy(copy, text, length + 1);
    return copy;
}

const char* ChipDefBase::StoreLowerKey(const char* text) {
    char* copy = static_cast<char*>(StoreBlock(strlen(text) + 1));
    char* out = copy;
    for (; *text != '\0'; ++text)
        if (*text != '-') *out++ = Lower(*text);
    *out = '\0';
    return copy;
}

void ChipDefBase::AddLoadError(const char* format, ...) {
    if (!loadErrorStore_) {
        loadErrorStore_ = std::make_unique<char[]>(kLoadErrorSize);
        loadErrorStore_[0] = '\0';
        loadErrors_ = loadErrorStore_.get();
        loadErrorLength_ = 0;
    }
    if (loadErrorLength_ + strlen(format) + kLoadErrorReserve >= kLoadErrorSize) return;
    va_list args;
    va_start(args, format);
    const size_t room = kLoadErrorSize - loadErrorLength_;
    const int written = vsnprintf(loadErrorStore_.get() + loadErrorLength_, room, format, args);
    va_end(args);
    // A key longer than the reserve is cut at the end of the buffer.
    if (written > 0) loadErrorLength_ += std::min(static_cast<size_t>(written), room - 1);
}

// ---- Key index --------------------------------------------------------------

bool ChipDefBase::IndexFeatureKey(int position) {
    const char* key = features_[position].key;
    if (key == nullptr || keyIndexSize_ == 0) return true;
    // Stored keys are lower case already; only generated ones may hold
    // upper-case hex digits and need a lower-case copy.
    uint32_t hash = kHashSeed;
    size_t length = 0;
    bool isLower = true;
    for (; key[length] != '\0'; ++length) {
        const char lower = Lower(key[length]);
        isLower = isLower && lower == key[length];
        hash = HashStep(hash, lower);
    }
    const char* lowerKey = key;
    if (!isLower) {
        char* copy = static_cast<char*>(StoreBlock(length + 1));
        for (size_t i = 0; i <= length; ++i)
            copy[i] = Lower(key[i]);
        lowerKey = copy;
    }
    int head = FindIndexHead(lowerKey, length, hash);
    if (head >= 0) {
        while (nextSameKeyStore_[head] >= 0)
            head = nextSameKeyStore_[head];
        nextSameKeyStore_[head] = position;
        return false;
    }
    const size_t mask = keyIndexSize_ - 1;
    size_t i = hash & mask;
    while (keyIndexStore_[i].head >= 0)
        i = (i + 1) & mask;
    keyIndexStore_[i] = FeatureKeySlot{hash, static_cast<uint32_t>(length), position, lowerKey};
    return true;
}
