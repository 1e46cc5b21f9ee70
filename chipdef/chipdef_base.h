// ChipDefBase: the loaded chip definition (products, categories, registers,
// features and their settings) and every question asked about it. Registers
// are read and written through the table slots, which ChipDef fills in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int kMaxFeatureValues = 50;        // settings one FEATURE may hold
constexpr size_t kLoadErrorSize = 4096;      // the load-error text
constexpr size_t kLoadErrorReserve = 256;    // room a message's arguments may need
constexpr size_t kMaxFeatureKeyLength = 127; // longer keys are never found
constexpr int kChipDefTextCount = 36;        // the private text ring
constexpr size_t kChipDefTextSize = 1024;
constexpr int kNoKeyBreak = 1000; // break position of a key without upper case or dash

constexpr uint32_t kNoRegister = 0xFFFFFFFFu; // a feature without REG
constexpr uint32_t kNoMask = 0xFFFFFFFFu;     // a feature without MASK

// Feature type codes.
constexpr uint32_t kFeatureNumb = 1;
constexpr uint32_t kFeatureAddr = 2;
constexpr uint32_t kFeatureFreq = 4;
constexpr uint32_t kFeatureText = 8;
constexpr uint32_t kFeatureList = 16;
constexpr uint32_t kFeatureBool = 32;
constexpr uint32_t kFeatureSequ = 64;

// The document's TYPE word of a feature type code; "" for none of them.
constexpr const char* FeatureTypeName(uint32_t type) {
    switch (type) {
    case kFeatureNumb:
        return "numb";
    case kFeatureAddr:
        return "addr";
    case kFeatureFreq:
        return "freq";
    case kFeatureText:
        return "text";
    case kFeatureList:
        return "list";
    case kFeatureBool:
        return "bool";
    case kFeatureSequ:
        return "sequ";
    default:
        return "";
    }
}

// OFFSETOF codes of an address feature.
constexpr uint32_t kOffsetSys = 1;
constexpr uint32_t kOffsetBase = 2;
constexpr uint32_t kOffsetDisp = 4;

// Parts of the product text.
constexpr uint32_t kProductName = 0x01;
constexpr uint32_t kProductDesc = 0x40;
constexpr uint32_t kProductPrefix = 0x80;
constexpr uint32_t kProductSuffix = 0x100;

// Text fields are null when the attribute was absent.
struct ProductRecord {
    const char* keyName;
    const char* prefix;
    const char* name;
    const char* suffix;
    const char* desc;
    const char* variantOf;
    const char* registerDocument; // SPEC: identifier and revision of the chip's register document
};

struct CategoryRecord {
    const char* keyName;
    const char* name;
    const char* reserved;
    const char* product;
};

struct RegisterRecord {
    const char* lexName;
    const char* name;
    const char* desc;
    uint32_t reg;
    uint32_t regEnd;
    uint32_t regStep;
    uint32_t bitWidth;
    uint32_t defaultValue;
    bool fakeReg;
    bool readOnly;
    bool writeOnly;
    bool safeTest;
    const char* category;
    const char* reserved;
    const char* product;
};

struct FeatureValueRecord {
    uint32_t index;
    uint32_t toIndex;
    const char* value;
    const char* readValue;
    const char* writeValue;
    const char* reserved;
    const char* product;
};

struct FeatureRecord {
    const char* key; // lower case, no dashes; null when the element had none
    int keyBreak;
    const char* name;
    const char* desc;
    const char* unit;
    uint32_t type;
    uint32_t min;
    uint32_t max;
    const char* op1;
    const char* op2;
    uint32_t step;
    uint32_t radix;
    bool inverted;
    uint32_t offsetOf;
    uint32_t reg;
    uint32_t mask;
    uint32_t regEnd;
    uint32_t regStep;
    bool span;
    bool needCode;
    bool readOnly;
    bool writeOnly;
    bool overlap;
    bool redrawPattern;
    const char* reserved;
    const char* product;
    const char* influences;
    const FeatureValueRecord* values;
    int valueCount;
};

// One slot of the feature key index: open addressing over the lower-case
// keys; features sharing a key are chained in document order.
struct FeatureKeySlot {
    uint32_t hash;
    uint32_t length;
    int head;             // first feature with the key, -1 for a free slot
    const char* lowerKey; // the key with A-Z in lower case
};

// The limits a span feature had as loaded, before its companions set them
// for the selected product.
struct SpanLimits {
    int position;
    uint32_t min;
    uint32_t max;
};

constexpr int kSpansUnfinished = -2; // ChipDefModel::spanProduct before any product

// A loaded chip definition as plain tables: what the queries read. The
// program's own is written out at build time by the loader and used in place.
struct ChipDefModel {
    const ProductRecord* products;
    int productCount;
    const CategoryRecord* categories;
    int categoryCount;
    const RegisterRecord* registers;
    int registerCount;
    const FeatureRecord* features;
    int featureCount;
    const FeatureKeySlot* keyIndex; // a power of two of slots, or none
    int keyIndexSize;
    const int* nextSameKey; // per feature: the next one with its key, or -1
    const char* loadErrors; // null when the document had none
    size_t loadErrorLength;
    int indexWidth;
    int valueWidth;
    int spanProduct; // the product the span features' limits are for (-1: all)
    const SpanLimits* loadedSpans;
    int loadedSpanCount;
};

class ChipDefBase {
  public:
    ChipDefBase();
    ChipDefBase(const ChipDefBase&) = delete;
    ChipDefBase& operator=(const ChipDefBase&) = delete;

    // ---- Virtual operations, in slot order ---------------------------------
    /* 0 */ virtual bool SelectProduct(const char* key);
    /* 1 */ virtual const char* ShowModeInfo(const char* indent) = 0;
    /* 2 */ virtual bool ShowMemoryMap(int kind, int n, const char** name, uint32_t* start,
                                       uint32_t* end) = 0;
    /* 3 */ virtual bool GetNthRegisterIndex(int n, uint32_t* index, bool includeMarkers);
    /* 4 */ virtual uint32_t GetFeatureRaw(const char* key);
    /* 5 */ virtual bool SetFeatureRaw(const char* key, uint32_t raw);
    // Null for a key that does not exist; otherwise a text of the ring.
    /* 6 */ virtual const char* GetFeatureText(const char* key, bool readNames);
    /* 7 */ virtual bool SetFeatureText(const char* key, const char* text);
    /* 8 */ virtual uint32_t GetFeatureValue(const char* key);
    /* 9 */ virtual uint32_t GetFeatureMin(const char* key);
    /* 10 */ virtual uint32_t GetFeatureMax(const char* key);
    /* 11 */ virtual uint32_t GetFeatureStep(const char* key);
    /* 12 */ virtual bool SetFeatureValue(const char* key, uint32_t value);
    /* 13 */ virtual bool GetSequenceEntry(const char* key, int n, uint32_t* kind, uint32_t* value,
                                           const char** text);
    /* 14 */ virtual bool SetSequenceEntry(const char* key, int n, uint32_t kind, uint32_t value,
                                           const char* text);
    /* 15 */ virtual int GetSequenceCapacity(const char* key);
    /* 16 */ virtual int GetSequenceLength(const char* key);
    /* 17 */ virtual bool SetSequenceLength(const char* key, int count);
    /* 18 */ virtual bool FindUnlistedRegister(const char* key, uint32_t* index) = 0;
    // The load-error text, cut to size - 1 characters and terminated; returns
    // the number of characters copied.
    /* 19 */ virtual size_t GetDiagnostics(char* buffer, size_t size);
    /* 20 */ virtual size_t CheckReservedSettings(char* buffer, size_t size);
    /* 21 */ virtual void ReservedSlot21() = 0;
    /* 22 */ virtual void NoOperation() = 0;
    /* 23 */ virtual uint32_t ReadChipRegister(uint32_t index) = 0;
    /* 24 */ virtual bool WriteChipRegister(uint32_t index, uint32_t value) = 0;
    /* 25 */ virtual uint32_t GetTableValue(int position) = 0;
    /* 26 */ virtual bool SetTableValue(int position, uint32_t value) = 0;
    /* 27 */ virtual bool FindTablePosition(uint32_t index, int* position) = 0;
    /* 28 */ virtual bool GetTableIndex(int position, uint32_t* index) = 0;

    virtual ~ChipDefBase();

    // ---- Loading ------------------------------------------------------------
    // Parses the document given as its lines (no line ends). Refused, and
    // false, when a table already has a capacity.
    bool LoadDocument(const char* const* lines, int lineCount);
    // Reads its tables from `model`, which must outlive this object; refused
    // like LoadDocument.
    bool UseModel(const ChipDefModel& model);
    // The tables as they stand, valid while this object is unchanged.
    ChipDefModel Model() const;

    // ---- Tables -------------------------------------------------------------
    int ProductCount() const { return productCount_; }
    int CategoryCount() const { return categoryCount_; }
    int RegisterCount() const { return registerCount_; }
    int FeatureCount() const { return featureCount_; }
    const ProductRecord& ProductAt(int position) const { return products_[position]; }
    const CategoryRecord& CategoryAt(int position) const { return categories_[position]; }
    const RegisterRecord& RegisterAt(int position) const { return registers_[position]; }
    const FeatureRecord& FeatureAt(int position) const { return features_[position]; }
    int SelectedProduct() const { return selectedProduct_; } // -1: none ("all")
    int IndexWidth() const { return indexWidth_; }
    int ValueWidth() const { return valueWidth_; }

    bool HardwareMode() const { return hardwareMode_ != 0; }
    void SetHardwareMode(bool on) { hardwareMode_ = on ? 1 : 0; }

    // ---- Products -----------------------------------------------------------
    bool AppliesToProduct(const char* filter) const;
    // Parts (kProduct*) of the product with that key, or of the selected one
    // when key is null or empty.
    const char* GetProductText(const char* key, uint32_t parts);

    // ---- Features -----------------------------------------------------------
    bool FindFeature(const char* key, int* position);
    bool FeatureExists(const char* key);
    uint32_t FeatureType(const char* key);
    uint32_t FeatureRadix(const char* key);
    uint32_t FeatureOffsetOf(const char* key);
    const char* FeatureUnit(const char* key); // "" when absent
    const char* FeatureDesc(const char* key); // "" when absent
    bool FeatureReadOnly(const char* key);
    bool FeatureWriteOnly(const char* key);
    bool FeatureReserved(const char* key);
    // Key of the n-th feature that exists for the selected product.
    bool GetNthFeatureKey(int n, const char** key);

    // Settings of list and bool features. "n" counts the settings that exist
    // for the product and are not reserved for it; a feature without settings
    // has setting 0 with the range 0..0.
    bool GetNthSetting(const char* key, int n, uint32_t* index, uint32_t* toIndex);
    // The n (as above) of the setting holding the current raw value.
    bool GetCurrentSetting(const char* key, int* n);
    bool SelectSetting(const char* key, int n);
    // These take the position in the feature's own list of settings.
    int SettingCount(const char* key);
    const FeatureValueRecord* SettingAt(const char* key, int position);
    bool SettingApplies(const char* key, int position);
    bool SettingReserved(const char* key, int position);
    bool SettingHasOnlyReadValue(const char* key, int position);  // READVALUE, no WRITEVALUE
    bool SettingHasOnlyWriteValue(const char* key, int position); // WRITEVALUE, no READVALUE
    bool SettingHasReadOrWriteValue(const char* key, int position);

    // ---- Registers ----------------------------------------------------------
    bool FindRegister(uint32_t index, bool byTablePosition, int* position);
    bool RegisterExists(uint32_t index);
    bool RegisterReserved(uint32_t index);
    bool RegisterSafeTest(uint32_t index);
    bool RegisterReadOnly(uint32_t index);
    bool RegisterWriteOnly(uint32_t index);
    const char* RegisterCategory(uint32_t index); // "" when absent
    const char* RegisterDesc(uint32_t index);     // "" when absent
    uint32_t RegisterDefault(uint32_t index);
    void WriteRegisterDefaults();
    const char* GetCategoryTitle(const char* key); // "" for an unknown category

    uint32_t ReadRegister(uint32_t index);
    bool WriteRegister(uint32_t index, uint32_t value);
    void GetRegisterBitMasks(uint32_t index, uint32_t* readable, uint32_t* writable,
                             uint32_t* uncovered);
    // Key of the feature holding the bit, or null.
    const char* FeatureOfBit(uint32_t index, int bit);

    // ---- Field arithmetic ---------------------------------------------------
    static uint32_t ApplyScale(uint32_t value, const char* scale, bool inverse);
    uint32_t ExtractField(int position, uint32_t registerValue) const;
    static uint32_t FieldMaximum(uint32_t mask);
    static int FieldWidth(uint32_t mask); // width of the lowest run of ones

  protected:
    // Finishes the span features once the product is selected; a model's
    // features finished for that product already are left as they are.
    void FinishSpanFeatures();
    // A scratch text of the private ring, at least `size` bytes, emptied.
    char* NextText(size_t size = kChipDefTextSize);

  private:
    struct Loader;
    friend struct Loader;
    static void CountElements(const char* text, size_t length, Loader* loader);

    struct TextSlot {
        std::unique_ptr<char[]> data;
        size_t size = 0;
    };

    const char* StoreText(const char* text);
    const char* StoreLowerKey(const char* text);
    void* StoreBlock(size_t size);
    void AddLoadError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // False when an earlier feature has the same key.
    bool IndexFeatureKey(int position);
    int FindIndexHead(const char* lowerKey, size_t length, uint32_t hash) const;
    bool HasTables() const;
    // The features in storage of this object's own, copied from a model
    // the first time they are changed.
    FeatureRecord* OwnFeatures();
    void InvalidateCaches();
    const FeatureRecord* Feature(const char* key);
    const RegisterRecord* Register(uint32_t index);
    bool SettingUsable(const FeatureValueRecord& setting) const;
    int FindSettingOfRaw(const FeatureRecord& feature, uint32_t raw) const;
    const char* SettingName(const FeatureValueRecord& setting, bool readNames) const;
    const char* ReservedWarningLabel(int position);
    void AppendSequenceText(const char* key, char** text, size_t* size, size_t* length);

    // The tables the queries read: the storage below that the loader fills,
    // or a model's, used in place.
    const ProductRecord* products_ = nullptr;
    const CategoryRecord* categories_ = nullptr;
    const RegisterRecord* registers_ = nullptr;
    const FeatureRecord* features_ = nullptr;
    std::vector<ProductRecord> productStore_;
    std::vector<CategoryRecord> categoryStore_;
    std::vector<RegisterRecord> registerStore_;
    std::vector<FeatureRecord> featureStore_;
    bool modelUsed_ = false;
    int productCount_ = 0;
    int categoryCount_ = 0;
    int registerCount_ = 0;
    int featureCount_ = 0;
    int selectedProduct_ = -1;

    const char* loadErrors_ = nullptr;
    size_t loadErrorLength_ = 0;
    std::unique_ptr<char[]> loadErrorStore_;
    int indexWidth_ = 4;
    int valueWidth_ = 4;
    uint8_t hardwareMode_ = 0;

    TextSlot textRing_[kChipDefTextCount];
    int textNext_ = 0;

    // Storage of every text and settings list of the tables.
    std::vector<std::unique_ptr<char[]>> pool_;
    char* poolNext_ = nullptr;
    size_t poolLeft_ = 0;

    const FeatureKeySlot* keyIndex_ = nullptr;
    size_t keyIndexSize_ = 0;
    const int* nextSameKey_ = nullptr;
    std::vector<FeatureKeySlot> keyIndexStore_;
    std::vector<int> nextSameKeyStore_;

    int spanProduct_ = kSpansUnfinished;
    std::vector<SpanLimits> loadedSpans_;

    bool registerCacheValid_ = false;
    uint32_t registerCacheIndex_ = 0;
    int registerCachePosition_ = 0;
    bool featureCacheValid_ = false;
    char featureCacheKey_[kMaxFeatureKeyLength + 1] = "invalid";
    int featureCachePosition_ = 0;
    int nthFeatureN_ = -1; // GetNthFeatureKey continues from its last answer
    int nthFeaturePosition_ = -1;
};
