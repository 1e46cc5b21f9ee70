// ChipDef: the chip definition bound to this program's configuration. It
// keeps a working copy of the configuration block, whose register table
// stands in for the chip's registers when no board is present, and reaches
// the chip through the HAL otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chipdef/chipdef_base.h"
#include "hal/config_block.h"

struct ConfigFeatureRule;

class ChipDef : public ChipDefBase {
  public:
    // The built-in chip definition over a copy of the HAL's configuration block.
    ChipDef();
    // A model (which must outlive this object) over a copy of `block`.
    ChipDef(const ChipDefModel& model, const hxHclData& block);
    // Any document, loaded now, over a copy of `block`.
    ChipDef(const char* const* lines, int lineCount, const hxHclData& block);

    hxHclData& Config() { return config_; }
    const hxHclData& Config() const { return config_; }
    // Entries of the register table before its end mark.
    int TableCount() const { return tableCount_; }
    // A scratch text of the private ring, at least `size` bytes, emptied.
    char* ScratchText(size_t size) { return NextText(size); }

    bool SelectProduct(const char* key) override;
    const char* ShowModeInfo(const char* indent) override;
    bool ShowMemoryMap(int kind, int n, const char** name, uint32_t* start, uint32_t* end) override;
    uint32_t GetFeatureRaw(const char* key) override;
    bool SetFeatureRaw(const char* key, uint32_t raw) override;
    const char* GetFeatureText(const char* key, bool readNames) override;
    bool SetFeatureText(const char* key, const char* text) override;
    uint32_t GetFeatureValue(const char* key) override;
    uint32_t GetFeatureMin(const char* key) override;
    uint32_t GetFeatureMax(const char* key) override;
    bool SetFeatureValue(const char* key, uint32_t value) override;
    bool GetSequenceEntry(const char* key, int n, uint32_t* kind, uint32_t* value,
                          const char** text) override;
    bool SetSequenceEntry(const char* key, int n, uint32_t kind, uint32_t value,
                          const char* text) override;
    int GetSequenceCapacity(const char* key) override;
    int GetSequenceLength(const char* key) override;
    bool SetSequenceLength(const char* key, int count) override;
    bool FindUnlistedRegister(const char* key, uint32_t* index) override;
    size_t GetDiagnostics(char* buffer, size_t size) override;
    void ReservedSlot21() override {}
    void NoOperation() override {}
    uint32_t ReadChipRegister(uint32_t index) override;
    bool WriteChipRegister(uint32_t index, uint32_t value) override;
    uint32_t GetTableValue(int position) override;
    bool SetTableValue(int position, uint32_t value) override;
    bool FindTablePosition(uint32_t index, int* position) override;
    bool GetTableIndex(int position, uint32_t* index) override;

  private:
    void TakeConfig(const hxHclData& block);
    // Selects the configuration's product once the tables are there.
    void BindToConfig();
    void CompactRegisterTable();
    // The configuration features hook in here: the rule of a NEEDCODE
    // feature, or null when it behaves like any other feature.
    const ConfigFeatureRule* FindConfigRule(const char* key);

    hxHclData config_{};
    int tableCount_ = 0;
};

// The program's chip definition, built on first use: a run under /nocard
// may never need it.
ChipDef& TheChipDef();
// Sets the hardware mode of the chip definition, now or when it is built.
void SetChipDefHardwareMode(bool on);
