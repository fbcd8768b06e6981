// twcfg: writes a TW.CFG with the fields the converters read, and shows
// those fields of an existing one. Paths on its command line are host paths.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "common/gateway_config.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void PrintUsage(std::ostream& out) {
  out << "Usage: twcfg write FILE [--transport-spool DIR] "
         "[--gateway-spool DIR]\n"
         "                  [--local NAME] [--remote NAME] [--swap-dir DIR]\n"
         "                  [--use-ems 0|1]\n"
         "       twcfg show FILE\n"
         "\n"
         "write  makes FILE a 6320-byte TW.CFG holding the given fields; all\n"
         "       other bytes are zero. Directories are DOS paths ending in "
         "\"\\\",\n"
         "       e.g. C:\\FX\\SPOOL\\.\n"
         "show   prints the fields the converters read, one \"name: value\" a "
         "line.\n";
}

int UsageError(std::string_view message) {
  std::cerr << "twcfg: " << message << "\n";
  PrintUsage(std::cerr);
  return kExitUsage;
}

const ConfigTextField* FindField(std::string_view option) {
  for (const ConfigTextField& field : kConfigTextFields) {
    if (field.option == option) return &field;
  }
  return nullptr;
}

int Write(int argc, char** argv) {
  if (argc < 3) return UsageError("write needs a FILE");
  const std::string path = argv[2];
  GatewayConfig config;
  for (int i = 3; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.substr(0, 2) != "--") {
      return UsageError("unexpected argument: " + std::string(arg));
    }
    const std::string_view option = arg.substr(2);
    const ConfigTextField* field = FindField(option);
    if (field == nullptr && option != kUseEmsSwapOption) {
      return UsageError("unknown option: " + std::string(arg));
    }
    if (i + 1 >= argc) {
      return UsageError(std::string(arg) + " needs a value");
    }
    const std::string_view value = argv[++i];
    if (field == nullptr) {
      if (value != "0" && value != "1") {
        return UsageError("--use-ems takes 0 or 1, not " + std::string(value));
      }
      SetUseEmsSwap(config, value == "1");
      continue;
    }
    if (value.size() > field->capacity) {
      std::cerr << "twcfg: --" << field->option << " holds at most "
                << field->capacity << " characters; \"" << value << "\" has "
                << value.size() << "\n";
      return kExitUsage;
    }
    SetConfigText(config, *field, value);
  }

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(config.record), kConfigRecordSize);
  out.close();
  if (!out) {
    std::cerr << "twcfg: cannot write " << path << ": " << std::strerror(errno)
              << "\n";
    return kExitFailed;
  }
  return 0;
}

int Show(int argc, char** argv) {
  if (argc != 3) return UsageError("show needs exactly one FILE");
  const std::string path = argv[2];
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "twcfg: cannot open " << path << ": " << std::strerror(errno)
              << "\n";
    return kExitFailed;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string data = bytes.str();
  if (data.size() != kConfigRecordSize) {
    std::cerr << "twcfg: " << path << " has " << data.size()
              << " bytes; a TW.CFG has exactly " << kConfigRecordSize << "\n";
    return kExitFailed;
  }
  GatewayConfig config;
  std::memcpy(config.record, data.data(), kConfigRecordSize);

  const std::string values[] = {
      TransportSpoolDir(config).Str(), GatewaySpoolDir(config).Str(),
      LocalSystemName(config).Str(), RemoteSystemName(config).Str(),
      SwapDir(config).Str()};
  for (std::size_t i = 0; i < std::size(kConfigTextFields); ++i) {
    std::cout << kConfigTextFields[i].option << ":";
    if (!values[i].empty()) std::cout << " " << values[i];
    std::cout << "\n";
  }
  std::cout << kUseEmsSwapOption << ": " << (UseEmsSwap(config) ? 1 : 0)
            << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "--help" || command == "-h" || command == "help") {
    PrintUsage(std::cout);
    return 0;
  }
  if (command == "write") return Write(argc, argv);
  if (command == "show") return Show(argc, argv);
  if (command.empty()) return UsageError("no command given");
  return UsageError("unknown command: " + std::string(command));
}
