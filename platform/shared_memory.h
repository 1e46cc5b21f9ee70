// POSIX shared-memory objects, created owner-only (0600).
#pragma once

#include <cstddef>
#include <string>

struct SharedMapping {
    void* base = nullptr;
    size_t size = 0;
    bool created = false; // this process created the object
};

// Creates or opens the object `name` ("/..."), sized `size`, and maps it
// read/write. An existing object of another size, of another owner, or with
// any group or other permission is not touched: the call fails with a
// message in `error`.
bool SharedMemoryAttach(const char* name, size_t size, SharedMapping* mapping, std::string* error);
void SharedMemoryDetach(SharedMapping* mapping);

// Opens the existing object `name` for reading only and maps it read-only:
// nothing is created, sized or written. Fails (message in `error`) when the
// object does not exist, is not `size` bytes, or is another user's or open
// to others.
bool SharedMemoryOpenReadOnly(const char* name, size_t size, SharedMapping* mapping,
                              std::string* error);

// True once a mapped object was cut short by someone else and its mapping
// replaced by private zero pages (what was in it is gone).
bool SharedMemoryWasCut();
