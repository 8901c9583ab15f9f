// The CAN message record that the block's input carries, and the two host
// data types built on it. The layout is shared with the blocks that produce
// and consume these types and with the code generated for the target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

constexpr const char* CAN_MESSAGE_STANDARD = "CAN_MESSAGE_STANDARD";
constexpr const char* CAN_MESSAGE_EXTENDED = "CAN_MESSAGE_EXTENDED";

constexpr int32_t CAN_FRAME_STANDARD = 0;  // 11-bit identifier
constexpr int32_t CAN_FRAME_EXTENDED = 1;  // 29-bit identifier

// 20 bytes in the byte order of the machine the module runs on.
struct CanMessage {
    uint8_t header0;      // byte 0: filled by the producing blocks
    uint8_t header1;      // byte 1: filled by the producing blocks
    uint8_t gap[2];       // bytes 2-3: alignment gap, no field; 0 in the zero values
    int32_t frameType;    // CAN_FRAME_STANDARD or CAN_FRAME_EXTENDED
    uint32_t identifier;  // the frame's CAN identifier
    uint8_t data[8];      // the frame's data bytes
};

static_assert(std::is_standard_layout_v<CanMessage> && std::is_trivially_copyable_v<CanMessage>);
static_assert(sizeof(CanMessage) == 20);
static_assert(offsetof(CanMessage, frameType) == 4);
static_assert(offsetof(CanMessage, identifier) == 8);
static_assert(offsetof(CanMessage, data) == 12);

constexpr int32_t CAN_MESSAGE_SIZE = sizeof(CanMessage);

// All fields 0 but frameType.
constexpr CanMessage canMessageZero(int32_t frameType) {
    return CanMessage{0, 0, {0, 0}, frameType, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
}
