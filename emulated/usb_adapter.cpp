// The emulated USB adapter: its generic driver's pipes, the packet protocol
// its firmware answers (READ, WRITE, SET/GET CONFIG), its bus settings, and
// what sits on its bus. On the indirect board that is the controller's
// index/data host interface (index at 0, data at 4) and the I2C master at
// 600000h; on the MDDI board the I2C master sits at FFC0h. On the I2C bus
// the controller answers as a slave, and so does the camera module
// (emulated/camera_module.h), which also notes all traffic.
//
// Choices the peer's description leaves open, made here:
//  - access-mode bit 2 set: a transfer at the data port is one access of
//    1, 2 or 4 bytes; clear: a run of bus units to the same register, 16 bits
//    each on a 16-bit bus, 32 bits each (the value in the low half) on an
//    8-bit bus;
//  - a read answer carries the count asked for, its data padded to even;
//    a bulk read takes what is left of the oldest answer, as far as it asks;
//  - unknown or short packets are refused (type 11).
#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "emulated/adapter_bus.h"
#include "emulated/camera_module.h"
#include "emulated/controller.h"
#include "emulated/emulate.h"
#include "hal/config_block.h"
#include "platform/adapter_pipe.h"

namespace {

constexpr uint32_t kPipeOut = 0;
constexpr uint32_t kPipeIn = 2;
constexpr uint16_t kDriverVersion[kAdapterVersionWords] = {1, 0x22, 0};

constexpr uint8_t kCodeRead = 0;
constexpr uint8_t kCodeWrite = 2;
constexpr uint8_t kCodeSetConfig = 4;
constexpr uint8_t kCodeGetConfig = 5;
constexpr uint8_t kAnswerReadData = 1;
constexpr uint8_t kAnswerAck = 3;
constexpr uint8_t kAnswerConfig = 6;
constexpr uint8_t kAnswerRefusal = 11;
constexpr size_t kPacketHeaderBytes = 8;
constexpr size_t kAnswerHeaderBytes = 4;
constexpr size_t kConfigTableBytes = 24;
constexpr size_t kBusSettingsBytes = 6;
constexpr int kFirmwareByte = 3; // of each bus settings entry: the firmware's own
constexpr uint8_t kFirmwareRevision = 0x12;

constexpr uint8_t kModeSingle = 0x04;
constexpr uint8_t kBusWidthBits = 0x60;

constexpr uint32_t kIndexPort = 0;
constexpr uint32_t kDataPort = 4;
constexpr uint32_t kMasterIndirectBoard = 0x600000;
constexpr uint32_t kMasterMddiBoard = 0xFFC0;
constexpr uint32_t kMasterSpan = 0x14;

// The I2C master's registers and bits.
constexpr uint32_t kMasterStatus = 0x0;
constexpr uint32_t kMasterCommand = 0x4;
constexpr uint32_t kMasterControl = 0x8;
constexpr uint32_t kMasterReceived = 0xC;
constexpr uint32_t kMasterSend = 0x10;
constexpr uint32_t kStatusBusy = 1u << 0;
constexpr uint32_t kStatusNoAck = 1u << 1;
constexpr uint32_t kStatusHeld = 1u << 2;
constexpr uint32_t kStatusIdle = 1u << 4;
constexpr uint32_t kStatusIdleLine = 1u << 5;
constexpr uint32_t kControlConditionOnly = 1u << 2; // 7 start, 5 stop: no byte moves
constexpr uint32_t kControlStart = 1u << 1;
constexpr uint32_t kControlStop = 1u << 0;
constexpr uint32_t kCommandSend = 1;
constexpr uint32_t kCommandReceive = 3;
constexpr uint32_t kCommandReceiveLast = 7;

// The controller as I2C slave: a 16-bit register index (bit 0 marks a read)
// and then 16-bit values, high byte first, the register advancing by 2.
struct I2cSlave {
    int indexBytes = 0; // index bytes received since the address
    uint32_t reg = 0;
    bool highPending = false; // a written high byte waits for its low byte
    uint32_t high = 0;
    bool lowNext = false; // a read has handed out the high byte
    uint32_t readValue = 0;
};

// Who the last address byte named.
enum class Target { None, Controller, Camera };

// After each command the status shows busy for this many reads.
constexpr int kBusyStatusReads = 1;

struct I2cMaster {
    Target target = Target::None;
    int busyReads = 0;
    bool stuck = false; // SCL/SDA held low: the bus never goes idle
    uint32_t config = 0;
    uint32_t control = 0;
    uint32_t send = 0;
    uint32_t received = 0;
    bool held = false;
    bool noAck = false;
    bool expectAddress = false; // the next byte sent is an address
    I2cSlave slave;
};

struct EmuAdapter {
    bool open = false;
    bool mddiBoard = false;
    uint32_t deviceId = 0; // the controller's I2C slave address
    uint8_t table[kConfigTableBytes] = {};
    uint32_t index = 0; // the controller's index register
    I2cMaster master;
    // Answers not yet read: their bytes, and where each ends.
    std::vector<uint8_t> answers;
    size_t head = 0;
    std::deque<size_t> ends;
};
EmuAdapter gEmu;

// Room for an answer of `size` bytes at the end of the queue, zeroed.
uint8_t* NewAnswer(size_t size) {
    const size_t at = gEmu.answers.size();
    gEmu.answers.resize(at + size);
    gEmu.ends.push_back(gEmu.answers.size());
    return gEmu.answers.data() + at;
}
void Answer(const uint8_t* bytes, size_t size) {
    memcpy(NewAnswer(size), bytes, size);
}
void AnswerType(uint8_t type) {
    const uint8_t packet[2] = {type, 0};
    Answer(packet, sizeof packet);
}

bool SixteenBitBus() {
    return (gEmu.table[0] & kBusWidthBits) == 0x40;
}

uint32_t Unit(const uint8_t* data, uint32_t bytes) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        value |= static_cast<uint32_t>(data[i]) << 8 * i;
    return value;
}
void PutUnit(uint8_t* data, uint32_t value, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i)
        data[i] = static_cast<uint8_t>(value >> 8 * i);
}

// ---- I2C master --------------------------------------------------------------

uint32_t MasterStatus() {
    I2cMaster& m = gEmu.master;
    uint32_t status = m.noAck ? kStatusNoAck : 0;
    if (m.busyReads > 0) {
        --m.busyReads;
        status |= kStatusBusy;
    }
    if (m.stuck) return status;
    return status | (m.held ? kStatusHeld | kStatusIdleLine : kStatusIdle | kStatusIdleLine);
}

void Start() {
    I2cMaster& m = gEmu.master;
    EmuI2cSeesStart(m.held);
    m.held = true;
    m.expectAddress = true;
    m.target = Target::None;
    m.slave.highPending = false;
    m.slave.lowNext = false;
}
void Stop() {
    I2cMaster& m = gEmu.master;
    if (m.held) EmuI2cSeesStop();
    m.held = false;
    m.target = Target::None;
}

// The controller's slave and the camera share the bus; nobody else answers.
bool Addressed(uint32_t byte) {
    I2cMaster& m = gEmu.master;
    I2cSlave& s = m.slave;
    m.target = Target::None;
    if ((byte >> 1) == (gEmu.deviceId & 0x7F)) {
        m.target = Target::Controller;
        if ((byte & 1) == 0) s.indexBytes = 0;
    } else if (EmuCameraAddressed(static_cast<uint8_t>(byte))) {
        m.target = Target::Camera;
    }
    return m.target != Target::None;
}

bool ControllerReceives(uint32_t byte) {
    I2cSlave& s = gEmu.master.slave;
    if (s.indexBytes < 2) {
        s.reg = s.indexBytes == 0 ? byte << 8 : (s.reg | byte) & ~1u;
        ++s.indexBytes;
        return true;
    }
    if (!s.highPending) {
        s.high = byte;
        s.highPending = true;
        return true;
    }
    EmuWriteReg(s.reg, s.high << 8 | byte, 16);
    s.highPending = false;
    s.reg += 2;
    return true;
}

void SlaveReceives(uint32_t byte) {
    I2cMaster& m = gEmu.master;
    bool ack = false;
    if (m.expectAddress) {
        m.expectAddress = false;
        ack = Addressed(byte);
    } else if (m.target == Target::Controller) {
        ack = ControllerReceives(byte);
    } else if (m.target == Target::Camera) {
        ack = EmuCameraWrite(static_cast<uint8_t>(byte));
    }
    m.noAck = !ack;
    EmuI2cSeesByte(static_cast<uint8_t>(byte), ack);
}

uint32_t ControllerSends() {
    I2cSlave& s = gEmu.master.slave;
    if (!s.lowNext) {
        s.readValue = EmuReadReg(s.reg, 16);
        s.lowNext = true;
        return s.readValue >> 8;
    }
    s.lowNext = false;
    s.reg += 2;
    return s.readValue & 0xFF;
}

uint32_t SlaveSends(bool acknowledge) {
    I2cMaster& m = gEmu.master;
    uint32_t byte = 0xFF; // nobody drives the line
    if (m.target == Target::Controller)
        byte = ControllerSends();
    else if (m.target == Target::Camera)
        byte = EmuCameraRead();
    EmuI2cSeesByte(static_cast<uint8_t>(byte), acknowledge);
    return byte;
}

// Control bit 1 puts a start before the command, bit 0 alone a stop after
// it; with bit 2 the condition is all that happens.
void MasterCommand(uint32_t command) {
    I2cMaster& m = gEmu.master;
    const bool start = (m.control & kControlStart) != 0;
    const bool stop = !start && (m.control & kControlStop) != 0;
    m.busyReads = kBusyStatusReads;
    if (m.stuck) return; // the lines are held low: nothing moves
    if (start) Start();
    if ((m.control & kControlConditionOnly) == 0) {
        if (command == kCommandSend)
            SlaveReceives(m.send & 0xFF);
        else if (command == kCommandReceive || command == kCommandReceiveLast)
            m.received = SlaveSends(command == kCommandReceive);
    }
    if (stop) Stop();
}

void MasterWrite(uint32_t reg, uint32_t value) {
    I2cMaster& m = gEmu.master;
    switch (reg) {
    case kMasterStatus:
        m.config = value;
        break;
    case kMasterCommand:
        MasterCommand(value);
        break;
    case kMasterControl:
        m.control = value;
        break;
    case kMasterSend:
        m.send = value;
        break;
    default:
        break;
    }
}

uint32_t MasterRead(uint32_t reg) {
    switch (reg) {
    case kMasterStatus:
        return MasterStatus();
    case kMasterControl:
        return gEmu.master.control;
    case kMasterReceived:
        return gEmu.master.received;
    case kMasterSend:
        return gEmu.master.send;
    default:
        return 0;
    }
}

uint32_t MasterBase() {
    return gEmu.mddiBoard ? kMasterMddiBoard : kMasterIndirectBoard;
}
bool AtMaster(uint32_t address) {
    return address >= MasterBase() && address < MasterBase() + kMasterSpan;
}

// ---- The bus -----------------------------------------------------------------

// Bytes of the data port's units in a run (mode bit 2 clear).
uint32_t RunUnitBytes() {
    return SixteenBitBus() ? 2 : 4;
}

// The unit a transfer moves: the whole single access, else the bus's unit.
int BusUnitBytes(uint8_t mode, uint32_t count) {
    if (mode & kModeSingle)
        return count == 1 || count == 2 || count == 4 ? static_cast<int>(count) : 2;
    return static_cast<int>(RunUnitBytes());
}

void BusWrite(uint32_t address, uint8_t mode, const uint8_t* data, uint32_t count) {
    if (AtMaster(address)) {
        MasterWrite(address - MasterBase(), Unit(data, std::min<uint32_t>(count, 2)));
        return;
    }
    if (gEmu.mddiBoard) {
        kEmuMddiHostBus.write(address, data, count, BusUnitBytes(mode, count));
        return;
    }
    if (address == kIndexPort) {
        gEmu.index = Unit(data, std::min<uint32_t>(count, 2));
        return;
    }
    if (address != kDataPort) return;
    const uint32_t reg = gEmu.index & ~1u;
    if (mode & kModeSingle) {
        if (count == 1 || count == 2 || count == 4)
            EmuWriteReg(reg, Unit(data, count), static_cast<int>(8 * count));
        return;
    }
    const uint32_t unit = RunUnitBytes();
    for (uint32_t at = 0; at + unit <= count; at += unit)
        EmuWriteReg(reg, Unit(data + at, 2), 16);
}

void BusRead(uint32_t address, uint8_t mode, uint8_t* data, uint32_t count) {
    memset(data, 0, count);
    if (AtMaster(address)) {
        PutUnit(data, MasterRead(address - MasterBase()), std::min<uint32_t>(count, 4));
        return;
    }
    if (gEmu.mddiBoard) {
        kEmuMddiHostBus.read(address, data, count, BusUnitBytes(mode, count));
        return;
    }
    if (address == kIndexPort) {
        PutUnit(data, gEmu.index, std::min<uint32_t>(count, 4));
        return;
    }
    if (address != kDataPort) return;
    const uint32_t reg = gEmu.index & ~1u;
    if (mode & kModeSingle) {
        if (count == 1 || count == 2 || count == 4)
            PutUnit(data, EmuReadReg(reg, static_cast<int>(8 * count)), count);
        return;
    }
    const uint32_t unit = RunUnitBytes();
    for (uint32_t at = 0; at + unit <= count; at += unit)
        PutUnit(data + at, EmuReadReg(reg, 16), 2);
}

// ---- Packets -----------------------------------------------------------------

void ReadPacket(const uint8_t* packet) {
    const uint32_t address = Unit(packet + 2, 3);
    const uint8_t mode = packet[5];
    const uint32_t count = Unit(packet + 6, 2);
    const uint32_t padded = (count + 1) & ~1u;
    // Built in place: a block read's answer is up to 64 KB.
    uint8_t* answer = NewAnswer(kAnswerHeaderBytes + padded);
    answer[0] = kAnswerReadData;
    PutUnit(answer + 2, count, 2);
    BusRead(address, mode, answer + kAnswerHeaderBytes, count);
}

void Receive(const uint8_t* packet, size_t size) {
    const uint8_t code = size >= 2 ? packet[0] : 0xFF;
    if ((code == kCodeRead || code == kCodeWrite) && size >= kPacketHeaderBytes) {
        if (code == kCodeRead) return ReadPacket(packet);
        const uint32_t count = std::min<uint32_t>(Unit(packet + 6, 2),
                                                  static_cast<uint32_t>(size - kPacketHeaderBytes));
        BusWrite(Unit(packet + 2, 3), packet[5], packet + kPacketHeaderBytes, count);
        return;
    }
    if (code == kCodeSetConfig && size >= 2 + kConfigTableBytes) {
        for (size_t i = 0; i < kConfigTableBytes; ++i)
            if (i % kBusSettingsBytes != kFirmwareByte) gEmu.table[i] = packet[2 + i];
        return AnswerType(kAnswerAck);
    }
    if (code == kCodeGetConfig) {
        uint8_t answer[2 + kConfigTableBytes] = {kAnswerConfig, 0};
        memcpy(answer + 2, gEmu.table, kConfigTableBytes);
        return Answer(answer, sizeof answer);
    }
    AnswerType(kAnswerRefusal);
}

// ---- The driver's pipes ------------------------------------------------------

bool Open(const char*) {
    EmuAdapter fresh;
    fresh.answers.reserve(kAnswerHeaderBytes + 0x10000);
    gEmu = std::move(fresh);
    if (!EmuControllerAttach()) return false;
    gEmu.open = true;
    gEmu.mddiBoard = (gHclData.halFlags & hxfINTERFACE_MDDI) != 0;
    // A new board: its MDDI host's packet memory starts cleared, as the
    // rest of the adapter does, not with what an earlier board held.
    if (gEmu.mddiBoard) emuMddiHostReset();
    gEmu.deviceId = gHclData.i2cDeviceId;
    EmuCameraReset(gHclData.cameraI2cDeviceId);
    for (size_t entry = 0; entry < kConfigTableBytes / kBusSettingsBytes; ++entry)
        gEmu.table[entry * kBusSettingsBytes + kFirmwareByte] = kFirmwareRevision;
    return true;
}

void Close() {
    gEmu.open = false;
}

bool VersionCheck(uint16_t version[kAdapterVersionWords]) {
    if (!gEmu.open) return false;
    memcpy(version, kDriverVersion, sizeof kDriverVersion);
    return true;
}

bool PipeInfo(uint8_t* info, size_t size) {
    if (!gEmu.open) return false;
    memset(info, 0, size);
    return true;
}

long BulkWrite(uint32_t pipe, const uint8_t* data, size_t size, bool) {
    if (!gEmu.open || pipe != kPipeOut || data == nullptr) return kAdapterPipeFailed;
    Receive(data, size);
    return static_cast<long>(size);
}

long BulkRead(uint32_t pipe, uint8_t* data, size_t size, bool) {
    if (!gEmu.open || pipe != kPipeIn || data == nullptr) return kAdapterPipeFailed;
    if (gEmu.ends.empty()) return 0;
    const size_t n = std::min(size, gEmu.ends.front() - gEmu.head);
    memcpy(data, gEmu.answers.data() + gEmu.head, n);
    gEmu.head += n;
    if (gEmu.head == gEmu.ends.front()) gEmu.ends.pop_front();
    if (gEmu.ends.empty()) {
        gEmu.answers.clear();
        gEmu.head = 0;
    }
    return static_cast<long>(n);
}

} // namespace

void emuI2cBusStuck(bool stuck) {
    gEmu.master.stuck = stuck;
}

constinit const AdapterPipe kEmulatedAdapterPipe = {Open,     Close,     VersionCheck,
                                                    PipeInfo, BulkWrite, BulkRead};
