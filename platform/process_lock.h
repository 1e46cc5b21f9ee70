// A mutex shared by every process that opens the same name: process-shared
// and robust (a holder that dies hands it on), recursive within a thread.
#pragma once

#include <string>

struct ProcessLock;

// Opens or creates the lock object `name` ("/..."); nullptr with `error`
// set when it cannot.
ProcessLock* ProcessLockOpen(const char* name, std::string* error);
void ProcessLockAcquire(ProcessLock* lock);
void ProcessLockRelease(ProcessLock* lock);
void ProcessLockClose(ProcessLock* lock);
