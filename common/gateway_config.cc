#include "common/gateway_config.h"

#include <cstring>
#include <string>

#include "common/fatal_error.h"
#include "common/path_helpers.h"
#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/dos_system.h"

namespace {

constexpr std::string_view kConfigName = "TW.CFG";

// The length byte says how many of the following bytes count.
std::string_view FieldText(const GatewayConfig& config, std::size_t offset) {
  // The view points into the record, so it is valid only as long as `config` is. The length byte
  // is taken as it stands and may exceed the field's room: a length of 200 in a field for 79 gives
  // a view of 200 bytes, of which the caller's Text keeps 79.
  return {reinterpret_cast<const char*>(&config.record[offset + 1]),
          config.record[offset]};
}

}  // namespace

Text<kTransportSpoolDirField.capacity> TransportSpoolDir(
    const GatewayConfig& config) {
  return FieldText(config, kTransportSpoolDirField.offset);
}

Text<kGatewaySpoolDirField.capacity> GatewaySpoolDir(
    const GatewayConfig& config) {
  return FieldText(config, kGatewaySpoolDirField.offset);
}

Text<kLocalSystemNameField.capacity> LocalSystemName(
    const GatewayConfig& config) {
  return FieldText(config, kLocalSystemNameField.offset);
}

Text<kRemoteSystemNameField.capacity> RemoteSystemName(
    const GatewayConfig& config) {
  return FieldText(config, kRemoteSystemNameField.offset);
}

Text<kSwapDirField.capacity> SwapDir(const GatewayConfig& config) {
  return FieldText(config, kSwapDirField.offset);
}

bool UseEmsSwap(const GatewayConfig& config) {
  return config.record[kUseEmsSwapOffset] != 0;
}

ConfigValues DecodeConfig(const GatewayConfig& config) {
  ConfigValues values;
  values.transport_spool_dir = TransportSpoolDir(config);
  values.gateway_spool_dir = GatewaySpoolDir(config);
  values.local_system_name = LocalSystemName(config);
  values.remote_system_name = RemoteSystemName(config);
  values.swap_dir = SwapDir(config);
  values.use_ems_swap = UseEmsSwap(config);
  return values;
}

void SetUseEmsSwap(GatewayConfig& config, bool allowed) {
  config.record[kUseEmsSwapOffset] = allowed ? 1 : 0;
}

void SetConfigText(GatewayConfig& config, const ConfigTextField& field,
                   std::string_view value) {
  // Cut before storing, so that a long value cannot run into the next field. The largest capacity
  // is 255, so the size also fits the length byte. Bytes beyond a shorter new value keep their old
  // contents, which the length byte hides from readers.
  const WorkText text(value.substr(0, field.capacity));
  config.record[field.offset] = static_cast<unsigned char>(text.Size());
  std::memcpy(&config.record[field.offset + 1], text.View().data(),
              text.Size());
}

// Without `search`, the folder named by TW is taken without looking for the file in it.
FullName FindConfigDir(std::string_view own_path, bool search) {
  FullName dir = AddBackslash(dos::GetEnv("TW"));
  if (search) {
    // Only a plain file counts: not a folder, nor a hidden or system file.
    if (FileExists(PathSearch::kNone, kConfigName)) {
      // An empty name stands for the current directory, which is filled in below.
      dir = FullName();
    } else if (!FileExists(PathSearch::kNone,
                           FullName(Concat(dir, kConfigName)))) {
      // The last resort is not tested for the file; LoadConfig reports if it is missing there. A
      // program path without a folder part leaves this empty and so ends at the current directory.
      dir = DirPart(own_path);
    }
  }
  if (dir.Empty()) dir = FullName(dos::CurrentDirectory());
  return AddBackslash(dir);
}

uint16_t LoadConfig(std::string_view dir, GatewayConfig& config,
                    WorkText* why) {
  WorkText unused;
  WorkText& reason = why != nullptr ? *why : unused;
  const auto failed = [](int code) {
    return Concat(" (", dos::ErrorMeaning(code), ", error ",
                  std::to_string(code), ")");
  };
  const FullName name(Concat(FullName(dir), kConfigName));
  dos::Search search;
  if (dos::FindFirst(name, 0, &search) != dos::kOk) {
    reason = WorkText("is missing");
    return kConfigUnusable;
  }

  dos::File file;
  if (const int code = dos::OpenFile(name, dos::DefaultOpenMode(), &file);
      code != dos::kOk) {
    // The record is opened for reading and writing, as the gateway's own
    // programs open it, so a file the run's user may only read is refused.
    reason = WorkText(Concat("cannot be opened for reading and writing by ",
                             dos::UserName(), failed(code)));
    return kConfigUnusable;
  }
  uint16_t error = 0;
  // The size is the directory entry's, so a file of the wrong size is never
  // read.
  if (search.found.size != kConfigRecordSize) {
    error = kConfigUnusable;
    reason = WorkText(Concat("is ", std::to_string(search.found.size),
                             " bytes, not ",
                             std::to_string(kConfigRecordSize)));
  } else {
    GatewayConfig loaded;
    std::size_t got = 0;
    const int code =
        dos::ReadFile(&file, loaded.record, kConfigRecordSize, &got);
    if (code != dos::kOk || got != kConfigRecordSize) {
      error = kConfigUnusable;
      reason = WorkText(Concat(
          "cannot be read",
          failed(code != dos::kOk ? code : dos::kDiskReadError)));
    } else {
      config = loaded;
    }
  }
  CheckIo(dos::CloseFile(&file), name);
  return error;
}
