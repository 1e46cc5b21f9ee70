// TESK's entry: start-up, the prompt loop and shutdown.
#pragma once

int TeskMain(int argc, char** argv);

// Sets TESK up as the /nocard switch does, without the banner: scripts then
// change the chip definition's working copy and reach no board. For programs
// built beside TESK from the same code.
void StartWithoutBoard();
// Frees what StartWithoutBoard set up and flushes the console.
void EndWithoutBoard();
