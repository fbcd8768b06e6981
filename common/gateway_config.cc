#include "common/gateway_config.h"

#include <cstring>

#include "common/fatal_error.h"
#include "common/path_helpers.h"
#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/dos_system.h"

namespace {

constexpr std::string_view kConfigName = "TW.CFG";

// The length byte says how many of the following bytes count.
std::string_view FieldText(const GatewayConfig& config, std::size_t offset) {
  return {reinterpret_cast<const char*>(&config.record[offset + 1]),
          config.record[offset]};
}

}  // namespace

Text<kTransportSpoolDirCapacity> TransportSpoolDir(
    const GatewayConfig& config) {
  return FieldText(config, kTransportSpoolDirOffset);
}

Text<kGatewaySpoolDirCapacity> GatewaySpoolDir(const GatewayConfig& config) {
  return FieldText(config, kGatewaySpoolDirOffset);
}

Text<kLocalSystemNameCapacity> LocalSystemName(const GatewayConfig& config) {
  return FieldText(config, kLocalSystemNameOffset);
}

Text<kRemoteSystemNameCapacity> RemoteSystemName(const GatewayConfig& config) {
  return FieldText(config, kRemoteSystemNameOffset);
}

Text<kSwapDirCapacity> SwapDir(const GatewayConfig& config) {
  return FieldText(config, kSwapDirOffset);
}

bool UseEmsSwap(const GatewayConfig& config) {
  return config.record[kUseEmsSwapOffset] != 0;
}

void SetConfigText(GatewayConfig& config, std::size_t offset,
                   std::size_t capacity, std::string_view value) {
  if (offset >= kConfigRecordSize) return;
  const std::size_t room = kConfigRecordSize - offset - 1;
  const Text<255> text(value.substr(0, capacity < room ? capacity : room));
  config.record[offset] = static_cast<unsigned char>(text.Size());
  std::memcpy(&config.record[offset + 1], text.View().data(), text.Size());
}

Text<79> FindConfigDir(std::string_view own_path, bool search) {
  Text<79> dir = AddBackslash(dos::GetEnv("TW"));
  if (search) {
    // Only a plain file counts: not a folder, nor a hidden or system file.
    if (FileExists(false, kConfigName)) {
      dir = Text<79>();
    } else if (!FileExists(false, Text<79>(Concat(dir, kConfigName)))) {
      dir = DirPart(own_path);
    }
  }
  if (dir.Empty()) dir = Text<79>(dos::CurrentDirectory());
  return AddBackslash(dir);
}

uint16_t LoadConfig(std::string_view dir, GatewayConfig& config) {
  const Text<79> name(Concat(Text<79>(dir), kConfigName));
  dos::Search search;
  if (dos::FindFirst(name, 0, &search) != dos::kOk) return kConfigUnusable;

  dos::File file;
  if (dos::OpenFile(name, dos::DefaultOpenMode(), &file) != dos::kOk) {
    return kConfigUnusable;
  }
  uint16_t error = 0;
  // The size is the directory entry's, so a file of the wrong size is never
  // read.
  if (search.found.size != kConfigRecordSize) {
    error = kConfigUnusable;
  } else {
    GatewayConfig loaded;
    std::size_t got = 0;
    if (dos::ReadFile(&file, loaded.record, kConfigRecordSize, &got) !=
            dos::kOk ||
        got != kConfigRecordSize) {
      error = kConfigUnusable;
    } else {
      config = loaded;
    }
  }
  CheckIo(dos::CloseFile(&file), name);
  return error;
}
