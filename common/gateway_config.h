// The gateway's configuration file TW.CFG: one 6320-byte record, of which
// the converters read six fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/text.h"

constexpr std::size_t kConfigRecordSize = 6320;

// Field offsets in the record; each text is a length byte and its bytes.
constexpr std::size_t kTransportSpoolDirOffset = 880;
constexpr std::size_t kGatewaySpoolDirOffset = 960;
constexpr std::size_t kLocalSystemNameOffset = 1840;
constexpr std::size_t kRemoteSystemNameOffset = 2002;
constexpr std::size_t kSwapDirOffset = 3780;
constexpr std::size_t kUseEmsSwapOffset = 3860;

// The most characters each text field holds.
constexpr std::size_t kTransportSpoolDirCapacity = 79;
constexpr std::size_t kGatewaySpoolDirCapacity = 255;
constexpr std::size_t kLocalSystemNameCapacity = 161;
constexpr std::size_t kRemoteSystemNameCapacity = 255;
constexpr std::size_t kSwapDirCapacity = 79;

struct GatewayConfig {
  unsigned char record[kConfigRecordSize] = {};
};

// Text fields as the converters read them.
Text<kTransportSpoolDirCapacity> TransportSpoolDir(const GatewayConfig& config);
Text<kGatewaySpoolDirCapacity> GatewaySpoolDir(const GatewayConfig& config);
Text<kLocalSystemNameCapacity> LocalSystemName(const GatewayConfig& config);
Text<kRemoteSystemNameCapacity> RemoteSystemName(const GatewayConfig& config);
Text<kSwapDirCapacity> SwapDir(const GatewayConfig& config);
bool UseEmsSwap(const GatewayConfig& config);

// Stores a text field (length byte, then the bytes cut to `capacity`).
void SetConfigText(GatewayConfig& config, std::size_t offset,
                   std::size_t capacity, std::string_view value);

constexpr uint16_t kConfigUnusable = 1;

// The directory in which TW.CFG is read, ending in "\": the current
// directory, then the one TW names, then the program's own.
Text<79> FindConfigDir(std::string_view own_path, bool search);
// Loads dir + "TW.CFG" into `config`; 0, or kConfigUnusable.
uint16_t LoadConfig(std::string_view dir, GatewayConfig& config);
