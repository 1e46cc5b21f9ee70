// The command table: one row per command with its aliases, help page,
// board flag and one-line summary. It names every handler, so it stands on
// top beside start-up; the dispatcher gets it through InstallCommandTable.
#pragma once

#include "shell/dispatch.h"

constexpr int kCommandCount = 60;
extern const CommandEntry kCommandTable[kCommandCount];

// This table with SET's token assignment, as the dispatcher takes it.
CommandSet CommandTableSet();
// Gives the dispatcher this table and SET's token assignment.
void InstallCommandTable();
// Gives every command family its remembered defaults (last unit size,
// address, length, register index) as at start-up.
void ResetCommandDefaults();

struct HelpSection {
    const char* key;
    const char* title;
};
constexpr int kHelpSectionCount = 6;
extern const HelpSection kHelpSections[kHelpSectionCount];
