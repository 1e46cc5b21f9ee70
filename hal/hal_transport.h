// The HAL dispatch table: 38 entry points in a fixed slot order.
// Acquisition copies one transport's table into the active one. Tables name
// the entries they fill (designated initialisers, which the compiler holds
// to the slot order); every entry they leave out does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hal/hal.h"
#include "hal/transport_null.h"

struct hxHclData;

struct HalTransport {
    // Slots 0-1: open, and the initialisation from the configuration.
    uint32_t (*open)() = hal_null::Open;
    uint32_t (*initFromConfig)() = hal_null::InitFromConfig;

    // Slots 2-10: single registers.
    uint32_t (*readReg8)(uint32_t reg) = hal_null::Read;
    uint32_t (*readReg16)(uint32_t reg) = hal_null::Read;
    uint32_t (*readReg32)(uint32_t reg) = hal_null::Read;
    void (*writeReg8)(uint32_t reg, uint32_t value) = hal_null::Write;
    void (*writeReg16)(uint32_t reg, uint32_t value) = hal_null::Write;
    void (*writeReg32)(uint32_t reg, uint32_t value) = hal_null::Write;
    uint32_t (*modifyReg16)(uint32_t reg, uint32_t clearMask, uint32_t set) = hal_null::Modify;
    uint32_t (*clearBitsReg16)(uint32_t reg, uint32_t bits) = hal_null::ChangeBits;
    uint32_t (*setBitsReg16)(uint32_t reg, uint32_t bits) = hal_null::ChangeBits;

    // Slots 11-16: register bursts.
    void (*readRegBurst8)(uint32_t reg, uint8_t* buffer, uint32_t count) = hal_null::ReadBurst8;
    void (*readRegBurst16)(uint32_t reg, uint16_t* buffer, uint32_t count) = hal_null::ReadBurst16;
    void (*readRegBurst32)(uint32_t reg, uint32_t* buffer, uint32_t count) = hal_null::ReadBurst32;
    uint32_t (*writeRegBurst8)(uint32_t reg, const uint8_t* buffer,
                               uint32_t count) = hal_null::WriteBurst8;
    uint32_t (*writeRegBurst16)(uint32_t reg, const uint16_t* buffer,
                                uint32_t count) = hal_null::WriteBurst16;
    uint32_t (*writeRegBurst32)(uint32_t reg, const uint32_t* buffer,
                                uint32_t count) = hal_null::WriteBurst32;

    // Slots 17-18: waits on register bits.
    uint32_t (*waitRegBitsClear)(uint32_t reg, uint32_t mask, uint32_t pollMs,
                                 uint32_t timeoutMs) = hal_null::Wait;
    uint32_t (*waitRegBitsSet)(uint32_t reg, uint32_t mask, uint32_t pollMs,
                               uint32_t timeoutMs) = hal_null::Wait;

    // Slots 19-27: single memory units and fills.
    uint32_t (*readMem8)(uint32_t addr) = hal_null::Read;
    uint32_t (*readMem16)(uint32_t addr) = hal_null::Read;
    uint32_t (*readMem32)(uint32_t addr) = hal_null::Read;
    void (*writeMem8)(uint32_t addr, uint32_t value) = hal_null::Write;
    void (*writeMem16)(uint32_t addr, uint32_t value) = hal_null::Write;
    void (*writeMem32)(uint32_t addr, uint32_t value) = hal_null::Write;
    void (*fillMem8)(uint32_t addr, uint32_t value, uint32_t count) = hal_null::Fill;
    void (*fillMem16)(uint32_t addr, uint32_t value, uint32_t count) = hal_null::Fill;
    void (*fillMem32)(uint32_t addr, uint32_t value, uint32_t count) = hal_null::Fill;

    // Slots 28-33: memory blocks.
    void (*readMemBlock8)(uint32_t addr, uint8_t* buffer, uint32_t count) = hal_null::ReadBlock8;
    void (*readMemBlock16)(uint32_t addr, uint16_t* buffer, uint32_t count) = hal_null::ReadBlock16;
    void (*readMemBlock32)(uint32_t addr, uint32_t* buffer, uint32_t count) = hal_null::ReadBlock32;
    void (*writeMemBlock8)(uint32_t addr, const uint8_t* buffer,
                           uint32_t count) = hal_null::WriteBlock8;
    void (*writeMemBlock16)(uint32_t addr, const uint16_t* buffer,
                            uint32_t count) = hal_null::WriteBlock16;
    void (*writeMemBlock32)(uint32_t addr, const uint32_t* buffer,
                            uint32_t count) = hal_null::WriteBlock32;

    // Slots 34-37: memory streams to the write-data port, and the rectangle.
    void (*writeMemStream8)(const uint8_t* buffer, uint32_t count) = hal_null::WriteStream8;
    void (*writeMemStream16)(const uint16_t* buffer, uint32_t count) = hal_null::WriteStream16;
    void (*writeMemStream32)(const uint32_t* buffer, uint32_t count) = hal_null::WriteStream32;
    void (*writeMemRect)(const HalRect* rect, const void* data) = hal_null::WriteRect;
};

constexpr int kHalTransportSlots = 38;
static_assert(sizeof(HalTransport) == kHalTransportSlots * sizeof(void*));
// The slot order is part of the interface: pin the first slot of each group.
static_assert(offsetof(HalTransport, readReg8) == 2 * sizeof(void*));
static_assert(offsetof(HalTransport, readRegBurst8) == 11 * sizeof(void*));
static_assert(offsetof(HalTransport, waitRegBitsClear) == 17 * sizeof(void*));
static_assert(offsetof(HalTransport, readMem8) == 19 * sizeof(void*));
static_assert(offsetof(HalTransport, readMemBlock8) == 28 * sizeof(void*));
static_assert(offsetof(HalTransport, writeMemStream8) == 34 * sizeof(void*));

// The table whose every entry does nothing: open fails, reads return 0,
// burst writes report 0 and waits time out. The HAL starts with it, so an
// operation that runs before acquisition is harmless.
inline constexpr HalTransport kHalNullTransport{};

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
// The window size the installed table was given.
size_t halWindowSize();

// Slot 1 of every transport: with a controller handle, runs the register
// init table and then the panel sequences of the configuration; nonzero.
uint32_t halInitFromConfig();
// The I2C master's register offset chosen at acquisition (FFC0h on the MDDI
// board, 600000h on the indirect board; 0 before).
uint32_t halI2cMasterOffset();

// How deep this thread holds the board lock (halLockBoard keeps it).
extern constinit thread_local int tBoardLockDepth;

// Every transport takes the board lock around a conversation with the board;
// BoardLock holds it for a scope. Inside a hold this thread already has (a
// command's batch of single accesses) it costs a test, not a call.
struct BoardLock {
    BoardLock() : taken_(tBoardLockDepth == 0) {
        if (taken_) halLockBoard(true);
    }
    ~BoardLock() {
        if (taken_) halLockBoard(false);
    }
    BoardLock(const BoardLock&) = delete;
    BoardLock& operator=(const BoardLock&) = delete;

  private:
    bool taken_;
};
