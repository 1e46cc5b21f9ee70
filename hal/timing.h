// Board lock details beyond the public halLockBoard: its object name and a
// way to drop it so that the next lock opens it again.
#pragma once

#include <string>

// The board instance: the VQCBOARD value, or null when it is unset or
// empty (every name derived from it treats both alike).
const char* halBoardInstance();

// The lock object's name for a VQCBOARD value (null or empty when unset):
// "/" + "24806QXEMutex" + value (or "0"), the part after "/" cut at 259 characters.
std::string halBoardLockName(const char* board);

// Opens the board lock if that has not been tried yet; false, with the
// reason in `error`, when there is no usable lock, so the board must not be
// shared with other processes.
bool halBoardLockReady(std::string* error);

// Called once, inside the lock call, when locking a lock that opened fine
// fails (its object was damaged since): the board is no longer serialised.
using HalBoardLockLost = void (*)(const char* lockName);
void halOnBoardLockLost(HalBoardLockLost handler);

// Closes the board lock so that the next halLockBoard opens it again under
// the VQCBOARD value then in force. Only while no thread holds or uses it.
void halCloseBoardLock();
