#include "platform/shared_memory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

namespace {

std::string ObjectName() {
    return "/tesk-shm-test." + std::to_string(getpid());
}

// Another process of the same user cutting the object short must not end
// this one with SIGBUS at its next access.
TEST(SharedMemory, AnObjectCutShortWhileMappedGivesZeroPagesInsteadOfABusError) {
    constexpr size_t kSize = 64 * 1024;
    const std::string name = ObjectName();
    shm_unlink(name.c_str());
    SharedMapping mapping;
    std::string error;
    ASSERT_TRUE(SharedMemoryAttach(name.c_str(), kSize, &mapping, &error)) << error;
    auto* bytes = static_cast<volatile unsigned char*>(mapping.base);
    bytes[kSize - 1] = 0x5A;
    EXPECT_FALSE(SharedMemoryWasCut());

    const int fd = shm_open(name.c_str(), O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 0), 0);
    close(fd);

    EXPECT_EQ(bytes[kSize - 1], 0);
    bytes[kSize - 1] = 0xA5;
    EXPECT_EQ(bytes[kSize - 1], 0xA5);
    EXPECT_TRUE(SharedMemoryWasCut());
    SharedMemoryDetach(&mapping);
    shm_unlink(name.c_str());
}

} // namespace
