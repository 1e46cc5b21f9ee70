// ChipDef: construction over the configuration block, register access
// through the HAL or the block's register table, and the feature slots that
// the configuration features take over.
#include "chipdef/chipdef.h"

#include <cstdio>
#include <cstring>

#include "chipdef/config_features.h"
#include "hal/hal.h"

namespace {

// Keeps its own copy of the configuration block and answers feature, register and table requests
// from it, from the model and from the hardware. Construction copies the block, loads the model,
// then selects the product named in the block and drops table entries that product lacks. Later
// feature calls first look for a configuration rule and fall back to ChipDefBase when there is
// none for that operation. Chip registers go through the HAL at their defined width, while table
// values are read and written in the copied block.
constexpr size_t kChipNameSize = sizeof(hxHclData::chipId);
constexpr size_t kHalIdSize = sizeof(hxHclData::halId);

// Copies `text` into a zero-padded text field, cut so that a NUL remains.
template <size_t N> void StoreField(char (&field)[N], const char* text) {
    // Clears the field before reading `text`, so `text` must not point into the field itself.
    memset(field, 0, N);
    for (size_t i = 0; i + 1 < N && text[i] != '\0'; ++i)
        field[i] = text[i];
}

} // namespace

ChipDef::ChipDef(const ChipDefModel& model, const hxHclData& block) {
    // The order matters: binding reads the chip name and the table from the copied block and looks
    // both up in the model.
    TakeConfig(block);
    UseModel(model);
    BindToConfig();
}

void ChipDef::TakeConfig(const hxHclData& block) {
    config_ = block;
    char chipName[kChipNameSize + 1] = {};
    memcpy(chipName, config_.chipId, kChipNameSize);
    // The HAL name is rebuilt from the chip name whatever the incoming block held: chip "24680"
    // gives "24680 HAL EXE", cut if the field is shorter.
    char halId[kChipNameSize + kHalIdSize] = {};
    snprintf(halId, sizeof halId, "%s HAL EXE", chipName);
    StoreField(config_.halId, halId);
}

void ChipDef::BindToConfig() {
    tableCount_ = 0;
    // A table without an end marker counts as full, since the capacity also ends the scan.
    while (tableCount_ < kRegInitEntries && config_.regInit[tableCount_][0] != kRegInitEnd)
        ++tableCount_;

    // The local copy adds the NUL that a name filling the whole field lacks, and it survives
    // SelectProduct clearing chipId before storing the key.
    char chipName[kChipNameSize + 1] = {};
    memcpy(chipName, config_.chipId, kChipNameSize);
    SelectProduct(chipName);
    FinishSpanFeatures();
    // Must follow the product selection, which decides what registers FindRegister finds.
    CompactRegisterTable();
}

// Keeps the entries whose register exists for the selected product.
void ChipDef::CompactRegisterTable() {
    // Compacts in place: `kept` never passes `i`, so no entry is overwritten before it is read,
    // and the order stays. Entries A, B, C with B unknown become A, C, the end marker, then zeros.
    int kept = 0;
    for (int i = 0; i < tableCount_; ++i) {
        if (!FindRegister(config_.regInit[i][0], false, nullptr)) continue;
        config_.regInit[kept][0] = config_.regInit[i][0];
        config_.regInit[kept][1] = config_.regInit[i][1];
        ++kept;
    }
    int next = kept;
    // When every slot is in use there is no room for a marker, and tableCount_ alone marks the
    // end.
    if (next < kRegInitEntries) {
        config_.regInit[next][0] = kRegInitEnd;
        config_.regInit[next][1] = 0;
        ++next;
    }
    for (; next < kRegInitEntries; ++next) {
        config_.regInit[next][0] = 0;
        config_.regInit[next][1] = 0;
    }
    tableCount_ = kept;
}

bool ChipDef::SelectProduct(const char* key) {
    // A key the base class refuses leaves the stored chip name as it was.
    if (!ChipDefBase::SelectProduct(key)) return false;
    StoreField(config_.chipId, key);
    return true;
}

// Returns null for an unknown key, for a feature not marked needCode and for one without a rule;
// callers then use the base class. The rule is looked up by the record's key, not by the caller's
// text.
const ConfigFeatureRule* ChipDef::FindConfigRule(const char* key) {
    int position;
    if (!FindFeature(key, &position) || !FeatureAt(position).needCode) return nullptr;
    return FindConfigFeatureRule(FeatureAt(position).key);
}

uint32_t ChipDef::GetFeatureRaw(const char* key) {
    const ConfigFeatureRule* rule = FindConfigRule(key);
    // A rule may supply only some of the operations, so each accessor tests its own hook as well
    // as the rule.
    return rule && rule->getRaw ? rule->getRaw(*this, *rule) : ChipDefBase::GetFeatureRaw(key);
}

bool ChipDef::SetFeatureRaw(const char* key, uint32_t raw) {
    const ConfigFeatureRule* rule = FindConfigRule(key);
    return rule && rule->setRaw ? rule->setRaw(*this, *rule, raw)
                                : ChipDefBase::SetFeatureRaw(key, raw);
}

const char* ChipDef::GetFeatureText(const char* key, bool readNames) {
    const ConfigFeatureRule* rule = FindConfigRule(key);
    return rule && rule->getText ? rule->getText(*this, *rule, readNames)
                                 : ChipDefBase::GetFeatureText(key, readNames);
}

bool ChipDef::SetFeatureText(const char* key, const char* text) {
    const ConfigFeatureRule* rule = FindConfigRule(key);
    // A rule's setter never receives null, and its refusal is final: the base class is not tried
    // afterwards.
    if (rule && rule->setText) return text != nullptr && rule->setText(*this, *rule, text);
    return ChipDefBase::SetFeatureText(key, text);
}

uint32_t ChipDef::GetFeatureValue(const char* key) {
    const ConfigFeatureRule* rule = FindConfigRule(key);
    return rule && rule->getValue ? rule->getValue(*this, *rule)
                                  : ChipDefBase::GetFeatureValue(key);
}

uint32_t ChipDef::GetFeatureMin(const char* key) {
    const ConfigFeatureRule* rule = FindConfigRule(key);
    // One flag covers both ends, so minimum and maximum come from the same source.
    return rule && rule->ownRange ? rule->min : ChipDefBase::GetFeatureMin(key);
}

uint32_t ChipDef::GetFeatureMax(const char* key) {
    const ConfigFeatureRule* rule = FindConfigRule(key);
    return rule && rule->ownRange ? rule->max : ChipDefBase::GetFeatureMax(key);
}

bool ChipDef::SetFeatureValue(const char* key, uint32_t value) {
    const ConfigFeatureRule* rule = FindConfigRule(key);
    return rule && rule->setValue ? rule->setValue(*this, *rule, value)
                                  : ChipDefBase::SetFeatureValue(key, value);
}

bool ChipDef::GetSequenceEntry(const char* key, int n, uint32_t* kind, uint32_t* value,
                               const char** text) {
    const ConfigFeatureRule* rule = FindConfigRule(key);
    // All five sequence methods test the same flag, which keeps entries, length and capacity of a
    // feature on one side, rule or base class.
    return rule && rule->sequence ? ConfigSequenceEntry(*this, *rule, n, kind, value, text)
                                  : ChipDefBase::GetSequenceEntry(key, n, kind, value, text);
}

bool ChipDef::SetSequenceEntry(const char* key, int n, uint32_t kind, uint32_t value,
                               const char* text) {
    const ConfigFeatureRule* rule = FindConfigRule(key);
    return rule && rule->sequence ? SetConfigSequenceEntry(*this, *rule, n, kind, value, text)
                                  : ChipDefBase::SetSequenceEntry(key, n, kind, value, text);
}

int ChipDef::GetSequenceCapacity(const char* key) {
    const ConfigFeatureRule* rule = FindConfigRule(key);
    return rule && rule->sequence ? ConfigSequenceCapacity()
                                  : ChipDefBase::GetSequenceCapacity(key);
}

int ChipDef::GetSequenceLength(const char* key) {
    const ConfigFeatureRule* rule = FindConfigRule(key);
    return rule && rule->sequence ? ConfigSequenceLength(*this, *rule)
                                  : ChipDefBase::GetSequenceLength(key);
}

bool ChipDef::SetSequenceLength(const char* key, int count) {
    const ConfigFeatureRule* rule = FindConfigRule(key);
    return rule && rule->sequence ? SetConfigSequenceLength(*this, *rule, count)
                                  : ChipDefBase::SetSequenceLength(key, count);
}

// Finds a register the feature needs but the table lacks. True means something is missing: an
// unknown key gives true with kNoRegister, so callers must check the index. False means nothing is
// missing, also for a feature without a register.
bool ChipDef::FindUnlistedRegister(const char* key, uint32_t* index) {
    int position;
    if (!FindFeature(key, &position)) {
        if (index) *index = kNoRegister;
        return true;
    }
    const FeatureRecord& f = FeatureAt(position);
    int listed;
    if (f.span) {
        static const char* const kSuffix[3] = {"lsb", "isb", "msb"};
        // A span feature is checked through its companions, for key "abc" the features "abclsb",
        // "abcisb" and "abcmsb". Companions that don't exist are skipped, and the first unlisted
        // register is reported.
        for (const char* suffix : kSuffix) {
            char companion[kMaxFeatureKeyLength + 8];
            snprintf(companion, sizeof companion, "%s%s", f.key, suffix);
            int c;
            if (!FindFeature(companion, &c)) continue;
            const uint32_t reg = FeatureAt(c).reg;
            if (reg != kNoRegister && !FindTablePosition(reg, &listed)) {
                if (index) *index = reg;
                return true;
            }
        }
        return false;
    }
    if (f.reg == kNoRegister || FindTablePosition(f.reg, &listed)) return false;
    if (index) *index = f.reg;
    return true;
}

size_t ChipDef::GetDiagnostics(char*, size_t) {
    return 0;
}

uint32_t ChipDef::ReadChipRegister(uint32_t index) {
    int position;
    // An unknown register, or one of another width, reads as 0 without touching the hardware, so
    // the caller can't tell it from a register holding 0.
    if (!FindRegister(index, false, &position)) return 0;
    switch (RegisterAt(position).bitWidth) {
    case 8:
        return halReadReg8(index);
    case 16:
        return halReadReg16(index);
    case 32:
        return halReadReg32(index);
    default:
        return 0;
    }
}

// The value is cut to the register's width, so 0x12345 reaches a 16-bit register as 0x2345. False
// means nothing was written.
bool ChipDef::WriteChipRegister(uint32_t index, uint32_t value) {
    int position;
    if (!FindRegister(index, false, &position)) return false;
    switch (RegisterAt(position).bitWidth) {
    case 8:
        halWriteReg8(index, value & 0xFFu);
        return true;
    case 16:
        halWriteReg16(index, value & 0xFFFFu);
        return true;
    case 32:
        halWriteReg32(index, value);
        return true;
    default:
        return false;
    }
}

uint32_t ChipDef::GetTableValue(int position) {
    // Bounded by the capacity, not by tableCount_, so slots after the last used entry can be read
    // too.
    if (position < 0 || position >= kRegInitEntries) return 0;
    return config_.regInit[position][1];
}

bool ChipDef::SetTableValue(int position, uint32_t value) {
    if (position < 0 || position >= kRegInitEntries) return false;
    // Only the low 16 bits are kept and the call still succeeds; the entry's register index is
    // unchanged.
    config_.regInit[position][1] = static_cast<uint16_t>(value & 0xFFFFu);
    return true;
}

bool ChipDef::FindTablePosition(uint32_t index, int* position) {
    // Searches from the end, so with the same register at positions 3 and 7 the answer is 7.
    for (int i = tableCount_ - 1; i >= 0; --i) {
        if (config_.regInit[i][0] == index) {
            if (position) *position = i;
            return true;
        }
    }
    return false;
}

bool ChipDef::GetTableIndex(int position, uint32_t* index) {
    // Bounded by the entries in use, so the end marker is never handed out as a register.
    if (position < 0 || position >= tableCount_) return false;
    if (index) *index = config_.regInit[position][0];
    return true;
}
