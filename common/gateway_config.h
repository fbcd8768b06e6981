// The gateway's configuration file TW.CFG: one 6320-byte record, of which
// the converters read six fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/text.h"

constexpr std::size_t kConfigRecordSize = 6320;

// One text field of the record: the name our tools know it by, where its
// length byte lies, and the most characters it holds. One table serves the
// reader, the tools and the tests.
struct ConfigTextField {
  std::string_view option;
  std::size_t offset;
  std::size_t capacity;
};

inline constexpr ConfigTextField kTransportSpoolDirField{"transport-spool", 880,
                                                         79};
inline constexpr ConfigTextField kGatewaySpoolDirField{"gateway-spool", 960,
                                                       255};
// Room for 161 characters before the remote name begins.
inline constexpr ConfigTextField kLocalSystemNameField{"local", 1840, 161};
inline constexpr ConfigTextField kRemoteSystemNameField{"remote", 2002, 255};
inline constexpr ConfigTextField kSwapDirField{"swap-dir", 3780, 79};
inline constexpr ConfigTextField kConfigTextFields[] = {
    kTransportSpoolDirField, kGatewaySpoolDirField, kLocalSystemNameField,
    kRemoteSystemNameField,  kSwapDirField,
};

// The one byte field: nonzero lets the launcher swap to expanded memory.
inline constexpr std::string_view kUseEmsSwapOption = "use-ems";
inline constexpr std::size_t kUseEmsSwapOffset = 3860;

struct GatewayConfig {
  unsigned char record[kConfigRecordSize] = {};
};

// The fields of the record the converters use, decoded once: the run frame
// keeps them with its other working state and hands them to the passes,
// which never read the record.
struct ConfigValues {
  Text<kTransportSpoolDirField.capacity> transport_spool_dir;
  Text<kGatewaySpoolDirField.capacity> gateway_spool_dir;
  Text<kLocalSystemNameField.capacity> local_system_name;
  Text<kRemoteSystemNameField.capacity> remote_system_name;
  Text<kSwapDirField.capacity> swap_dir;
  bool use_ems_swap = false;
};

// Text fields as the converters read them.
Text<kTransportSpoolDirField.capacity> TransportSpoolDir(
    const GatewayConfig& config);
Text<kGatewaySpoolDirField.capacity> GatewaySpoolDir(
    const GatewayConfig& config);
Text<kLocalSystemNameField.capacity> LocalSystemName(
    const GatewayConfig& config);
Text<kRemoteSystemNameField.capacity> RemoteSystemName(
    const GatewayConfig& config);
Text<kSwapDirField.capacity> SwapDir(const GatewayConfig& config);
bool UseEmsSwap(const GatewayConfig& config);
// Every field the converters use, as the readers above give it.
ConfigValues DecodeConfig(const GatewayConfig& config);
void SetUseEmsSwap(GatewayConfig& config, bool allowed);

// Stores a text field: its length byte, then the value cut to the field's
// room.
void SetConfigText(GatewayConfig& config, const ConfigTextField& field,
                   std::string_view value);

constexpr uint16_t kConfigUnusable = 1;

// The directory in which TW.CFG is read, ending in "\": the current
// directory, then the one TW names, then the program's own.
FullName FindConfigDir(std::string_view own_path, bool search);
// Loads dir + "TW.CFG" into `config`; 0, or kConfigUnusable with `why`,
// where given, saying what is wrong with the file ("is missing", "is 10
// bytes, not 6320", ...).
uint16_t LoadConfig(std::string_view dir, GatewayConfig& config,
                    WorkText* why = nullptr);
