// A model of the USB adapter behind its pipe, for acquisition tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/adapter_pipe.h"

// Answers SET CONFIG with an acknowledgement and GET CONFIG with its bus
// settings table, whose byte 3 of each entry its firmware owns.
struct FakeAdapter {
    bool present = true;
    // Copied out as 6 bytes, so it must stay three 16-bit numbers.
    uint16_t version[3] = {1, 0x22, 0};
    std::vector<std::string> opened;
    int closes = 0;
    // Holds whether the latest pipe information request asked for exactly 1024 bytes, which is
    // also the answer it got.
    bool pipeInfo = false;
    std::vector<std::vector<uint8_t>> written;
    std::deque<std::vector<uint8_t>> answers;
    uint8_t table[24] = {};
};
// The functions of kFakeAdapter capture nothing, so all their state is kept here and carries over
// until a test resets it.
inline FakeAdapter gAdapter;

inline const AdapterPipe kFakeAdapter = {
    [](const char* name) { return gAdapter.opened.push_back(name), gAdapter.present; },
    [] { ++gAdapter.closes; },
    [](uint16_t v[3]) { return memcpy(v, gAdapter.version, 6), true; },
    [](uint8_t*, size_t size) { return gAdapter.pipeInfo = size == 1024; },
    [](uint32_t pipe, const uint8_t* data, size_t size, bool) -> long {
        // Writes are taken on pipe 0 and reads on pipe 2; a write to another pipe fails without
        // being recorded.
        if (pipe != 0) return kAdapterPipeFailed;
        gAdapter.written.emplace_back(data, data + size);
        // Two header bytes and the 24 bytes of the table, four entries of six.
        if (size == 26 && data[0] == 4) {
            memcpy(gAdapter.table, data + 2, 24);
            // Overwrites bytes 3, 9, 15 and 21 with 0x70 to 0x73, so the table read back differs
            // from the one sent.
            for (int entry = 0; entry < 4; ++entry)
                gAdapter.table[entry * 6 + 3] = 0x70 + entry;
            gAdapter.answers.push_back({3, 0});
        } else if (size == 2 && data[0] == 5) {
            std::vector<uint8_t> answer = {6, 0};
            answer.insert(answer.end(), gAdapter.table, gAdapter.table + 24);
            gAdapter.answers.push_back(answer);
        }
        return static_cast<long>(size);
    },
    [](uint32_t pipe, uint8_t* data, size_t size, bool) -> long {
        if (pipe != 2) return kAdapterPipeFailed;
        // No answer waiting is a read of 0 bytes, not a failure.
        if (gAdapter.answers.empty()) return 0;
        const std::vector<uint8_t> answer = gAdapter.answers.front();
        gAdapter.answers.pop_front();
        // A buffer that is too short gets the start of the answer; the rest is lost, since the
        // answer has already left the queue.
        const size_t n = std::min(size, answer.size());
        memcpy(data, answer.data(), n);
        return static_cast<long>(n);
    },
};
