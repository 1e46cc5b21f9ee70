// A mutex shared by every process that opens the same name: process-shared
// and robust (a holder that dies hands it on), recursive within a thread.
#pragma once

#include <string>

struct ProcessLock;

// Opens or creates the lock object `name` ("/...") and proves it can be
// locked; nullptr with `error` set when it cannot (the object has the wrong
// size or owner, was never initialised by a creator still alive, or its
// mutex refuses to lock). An object whose creator died before it was ready
// is initialised again: no one can have used its mutex yet.
ProcessLock* ProcessLockOpen(const char* name, std::string* error);
// False when the mutex refuses to lock (the object was damaged after it was
// opened); the caller then holds nothing.
bool ProcessLockAcquire(ProcessLock* lock);
void ProcessLockRelease(ProcessLock* lock);
void ProcessLockClose(ProcessLock* lock);
