// The configuration features: the NEEDCODE features whose reads and writes
// are rules of their own over ChipDef's working copy of the configuration
// block, over other features, or over the chip with extra steps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hal/config_block.h"

class ChipDef;

constexpr int kConfigRuleUses = 3;            // features one rule reads or writes
constexpr uint32_t kMddiHighestSpeedCode = 7; // 75 Mbps
constexpr uint32_t kMddiFastestRate = 600;    // Mbps at code 0
constexpr int kDisplayPortWaitDelays = 1000;  // budget of a port switch's two waits
constexpr uint32_t kDisplayPortWaitUs = 100;  // one delay of that budget
constexpr size_t kCommentEndSize = 5;         // number 0 and an empty text

// The operations that replace the base ones for one NEEDCODE key. A null
// operation leaves that slot to the base.
struct ConfigFeatureRule {
    const char* key = nullptr;              // stored (lower-case) key
    uint32_t data = 0;                      // a HAL flag, a bus-settings byte, product parts, ...
    uint32_t hxHclData::*word = nullptr;    // the configuration word read and written, or null
    const char* uses[kConfigRuleUses] = {}; // features a derived value is computed from
    bool ownRange = false;                  // min and max below replace the document's
    uint32_t min = 0;
    uint32_t max = 0;
    uint32_t (*getRaw)(ChipDef& chip, const ConfigFeatureRule& rule) = nullptr;
    bool (*setRaw)(ChipDef& chip, const ConfigFeatureRule& rule, uint32_t raw) = nullptr;
    const char* (*getText)(ChipDef& chip, const ConfigFeatureRule& rule, bool readNames) = nullptr;
    bool (*setText)(ChipDef& chip, const ConfigFeatureRule& rule, const char* text) = nullptr;
    uint32_t (*getValue)(ChipDef& chip, const ConfigFeatureRule& rule) = nullptr;
    bool (*setValue)(ChipDef& chip, const ConfigFeatureRule& rule, uint32_t value) = nullptr;
    bool sequence = false; // lcdseq or lcd2seq: the sequence slots use the configuration
};

// The rule of a stored key, or null when the key has none.
const ConfigFeatureRule* FindConfigFeatureRule(const char* storedKey);

// The MDDI link rate in Mbps of a link-speed code: 600 / (code + 1), so
// code 6 is 85 Mbps everywhere.
uint32_t MddiLinkRate(uint32_t code);

// The sequence slots for a rule with `sequence` set.
int ConfigSequenceCapacity();
int ConfigSequenceLength(ChipDef& chip, const ConfigFeatureRule& rule);
bool ConfigSequenceEntry(ChipDef& chip, const ConfigFeatureRule& rule, int n, uint32_t* kind,
                         uint32_t* value, const char** text);
bool SetConfigSequenceEntry(ChipDef& chip, const ConfigFeatureRule& rule, int n, uint32_t kind,
                            uint32_t value, const char* text);
bool SetConfigSequenceLength(ChipDef& chip, const ConfigFeatureRule& rule, int count);
