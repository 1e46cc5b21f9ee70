// Board lock details beyond the public halLockBoard: its object name and a
// way to drop it so that the next lock opens it again.
#pragma once

#include <string>

// The lock object's name for a VQCBOARD value (null when unset):
// "/" + "24806QXEMutex" + value (or "0"), the part after "/" cut at 259 characters.
std::string halBoardLockName(const char* board);

// Closes the board lock so that the next halLockBoard opens it again under
// the VQCBOARD value then in force. Only while no thread holds or uses it.
void halCloseBoardLock();
