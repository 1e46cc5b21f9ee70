// The HAL dispatch table: 38 entry points every transport fills, in a fixed
// slot order. Acquisition copies one transport's table into the active one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hal/hal.h"

struct hxHclData;

struct HalTransport {
    uint32_t (*open)();                                                                // 0
    uint32_t (*initFromConfig)();                                                      // 1
    uint32_t (*readReg8)(uint32_t reg);                                                // 2
    uint32_t (*readReg16)(uint32_t reg);                                               // 3
    uint32_t (*readReg32)(uint32_t reg);                                               // 4
    void (*writeReg8)(uint32_t reg, uint32_t value);                                   // 5
    void (*writeReg16)(uint32_t reg, uint32_t value);                                  // 6
    void (*writeReg32)(uint32_t reg, uint32_t value);                                  // 7
    uint32_t (*modifyReg16)(uint32_t reg, uint32_t clearMask, uint32_t set);           // 8
    uint32_t (*clearBitsReg16)(uint32_t reg, uint32_t bits);                           // 9
    uint32_t (*setBitsReg16)(uint32_t reg, uint32_t bits);                             // 10
    void (*readRegBurst8)(uint32_t reg, uint8_t* buffer, uint32_t count);              // 11
    void (*readRegBurst16)(uint32_t reg, uint16_t* buffer, uint32_t count);            // 12
    void (*readRegBurst32)(uint32_t reg, uint32_t* buffer, uint32_t count);            // 13
    uint32_t (*writeRegBurst8)(uint32_t reg, const uint8_t* buffer, uint32_t count);   // 14
    uint32_t (*writeRegBurst16)(uint32_t reg, const uint16_t* buffer, uint32_t count); // 15
    uint32_t (*writeRegBurst32)(uint32_t reg, const uint32_t* buffer, uint32_t count); // 16
    uint32_t (*waitRegBitsClear)(uint32_t reg, uint32_t mask, uint32_t pollMs,
                                 uint32_t timeoutMs); // 17
    uint32_t (*waitRegBitsSet)(uint32_t reg, uint32_t mask, uint32_t pollMs,
                               uint32_t timeoutMs);                                 // 18
    uint32_t (*readMem8)(uint32_t addr);                                            // 19
    uint32_t (*readMem16)(uint32_t addr);                                           // 20
    uint32_t (*readMem32)(uint32_t addr);                                           // 21
    void (*writeMem8)(uint32_t addr, uint32_t value);                               // 22
    void (*writeMem16)(uint32_t addr, uint32_t value);                              // 23
    void (*writeMem32)(uint32_t addr, uint32_t value);                              // 24
    void (*fillMem8)(uint32_t addr, uint32_t value, uint32_t count);                // 25
    void (*fillMem16)(uint32_t addr, uint32_t value, uint32_t count);               // 26
    void (*fillMem32)(uint32_t addr, uint32_t value, uint32_t count);               // 27
    void (*readMemBlock8)(uint32_t addr, uint8_t* buffer, uint32_t count);          // 28
    void (*readMemBlock16)(uint32_t addr, uint16_t* buffer, uint32_t count);        // 29
    void (*readMemBlock32)(uint32_t addr, uint32_t* buffer, uint32_t count);        // 30
    void (*writeMemBlock8)(uint32_t addr, const uint8_t* buffer, uint32_t count);   // 31
    void (*writeMemBlock16)(uint32_t addr, const uint16_t* buffer, uint32_t count); // 32
    void (*writeMemBlock32)(uint32_t addr, const uint32_t* buffer, uint32_t count); // 33
    void (*writeMemStream8)(const uint8_t* buffer, uint32_t count);                 // 34
    void (*writeMemStream16)(const uint16_t* buffer, uint32_t count);               // 35
    void (*writeMemStream32)(const uint32_t* buffer, uint32_t count);               // 36
    void (*writeMemRect)(const HalRect* rect, const void* data);                    // 37
};

constexpr int kHalTransportSlots = 38;
static_assert(sizeof(HalTransport) == kHalTransportSlots * sizeof(void*));

// The simulated controller and the kernel driver keep their window attach
// outside the 38 slots, so an 8-bit burst read can never reach it.
struct HalWindowAttach {
    // Points the transport at `base` (detach false) or releases it (true).
    uintptr_t (*attach)(uintptr_t base, bool detach);
};

// The controller handle of the USB transports, which map no window.
constexpr uintptr_t kHalUsbHandle = 0xFF;

// The transports' tables.
extern const HalTransport kSimulatedTransport;
extern const HalWindowAttach kSimulatedAttach;
extern const HalTransport kDriverTransport;
extern const HalWindowAttach kDriverAttach;
extern const HalTransport kUsbIndirectTransport;
// Not built yet: their tables do nothing and their open fails.
extern const HalTransport kMddiTransport;
extern const HalTransport kI2cRegisterIndTransport;  // USB adapter, indirect board
extern const HalTransport kI2cRegisterMddiTransport; // USB adapter, MDDI board
// Copies the MDDI link settings out of the configuration into the MDDI
// transport's state; acquisition calls it before installing that table.
void mddiLoadSettings(const hxHclData& config);

// The active table. Before acquisition every entry does nothing (reads
// return 0). Tests install their own transport through halInstallTransport;
// `windowSize` bounds the adapter-bus operations' direct accesses at
// handle + addr (0: no direct access). Installing a table ends the
// simulated-controller state that acquisition's fallback sets.
extern HalTransport gHalActive;
void halInstallTransport(const HalTransport& transport, uintptr_t handle, size_t windowSize = 0);

// Slot 1 of every transport: with a controller handle, runs the register
// init table and then the panel sequences of the configuration; nonzero.
uint32_t halInitFromConfig();
// The I2C master's register offset chosen at acquisition (FFC0h on the MDDI
// board, 600000h on the indirect board; 0 before).
uint32_t halI2cMasterOffset();

// Every transport takes the board lock around a conversation with the board;
// BoardLock holds it for a scope.
struct BoardLock {
    BoardLock() { halLockBoard(true); }
    ~BoardLock() { halLockBoard(false); }
    BoardLock(const BoardLock&) = delete;
    BoardLock& operator=(const BoardLock&) = delete;
};
