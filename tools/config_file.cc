/*
 * Turns command-line words into field edits, applies them to a record in memory, and reads, tests
 * and prints such records. No state is kept between calls: a failing function returns false with
 * its message in `error` and leaves the printing to its caller. ReadConfigFile looks only at the
 * kind and size of the file, so its result goes through LooksLikeConfig before the text fields are
 * shown.
 */
#include "tools/config_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/cp437.h"

namespace {

// Gives a pointer into kConfigTextFields, not a copy. Null also comes back for use-ems, which is
// not in that table, so the caller has to tell it from an unknown name.
const ConfigTextField* FindField(std::string_view option) {
  for (const ConfigTextField& field : kConfigTextFields) {
    if (field.option == option) return &field;
  }
  return nullptr;
}

}  // namespace

bool ParseFieldEdits(const std::vector<std::string_view>& words,
                     std::vector<FieldEdit>* edits, std::string* error) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (!word.starts_with("--")) {
      *error = "unexpected argument: " + std::string(word);
      return false;
    }
    const std::string_view option = word.substr(2);
    FieldEdit edit;
    edit.field = FindField(option);
    if (edit.field == nullptr && option != kUseEmsSwapOption) {
      *error = "unknown option: " + std::string(word);
      return false;
    }
    // The next word is the value whatever it looks like: in "--local --remote x", "--remote"
    // becomes the value of --local and "x" is then refused.
    if (i + 1 >= words.size()) {
      *error = std::string(word) + " needs a value";
      return false;
    }
    edit.value = words[++i];
    if (edit.field == nullptr && edit.value != "0" && edit.value != "1") {
      *error = std::string(word) + " takes 0 or 1, not " + edit.value;
      return false;
    }
    if (edit.field != nullptr && edit.value.size() > edit.field->capacity) {
      *error = std::string(word) + " holds at most " +
               std::to_string(edit.field->capacity) + " characters; \"" +
               edit.value + "\" has " + std::to_string(edit.value.size());
      return false;
    }
    // Edits found before a bad word stay in the vector, so it is of use only when the result is
    // true.
    edits->push_back(std::move(edit));
  }
  return true;
}

// Expects edits from ParseFieldEdits: lengths are not tested again, and any use-ems value but "1"
// counts as off.
void ApplyFieldEdits(const std::vector<FieldEdit>& edits,
                     GatewayConfig& config) {
  for (const FieldEdit& edit : edits) {
    if (edit.field == nullptr) {
      SetUseEmsSwap(config, edit.value == "1");
    } else {
      SetConfigText(config, *edit.field, edit.value);
    }
  }
}

bool ReadConfigFile(const std::string& path, GatewayConfig* config,
                    std::string* error) {
  // A FIFO or a device would be read without end, a folder not at all.
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  // A missing path passes this test and fails at the open below, whose message carries the
  // system's reason.
  if (std::filesystem::exists(status) &&
      !std::filesystem::is_regular_file(status)) {
    *error = path + " is no regular file, so no TW.CFG";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string data = bytes.str();
  if (in.bad()) {
    *error = "cannot read " + path;
    return false;
  }
  // The copy below takes kConfigRecordSize bytes unconditionally, so a shorter file must not get
  // past here.
  if (data.size() != kConfigRecordSize) {
    *error = path + " has " + std::to_string(data.size()) +
             " bytes; a TW.CFG has exactly " +
             std::to_string(kConfigRecordSize);
    return false;
  }
  std::memcpy(config->record, data.data(), kConfigRecordSize);
  return true;
}

bool LooksLikeConfig(const GatewayConfig& config, const std::string& path,
                     std::string* error) {
  for (const ConfigTextField& field : kConfigTextFields) {
    const std::size_t length = config.record[field.offset];
    // Has to come before the scan, which trusts `length` and would otherwise run on into bytes
    // beyond the field.
    if (length > field.capacity) {
      *error = path + " is no TW.CFG: its " + std::string(field.option) +
               " field would hold " + std::to_string(length) +
               " characters, and it has room for " +
               std::to_string(field.capacity);
      return false;
    }
    for (std::size_t i = 1; i <= length; ++i) {
      // The length byte sits at the offset and the text after it, so length 3 scans offsets +1 to
      // +3. Bytes past the length are not looked at, and values from 0x80 up pass.
      const unsigned char c = config.record[field.offset + i];
      if (c < 0x20 || c == 0x7F) {
        *error = path + " is no TW.CFG: its " + std::string(field.option) +
                 " field holds the control character " + std::to_string(c);
        return false;
      }
    }
  }
  return true;
}

void ShowFields(const GatewayConfig& config, std::ostream& out) {
  // Must keep the order of kConfigTextFields: the assertion compares only the counts, so two
  // swapped entries would compile and print under each other's names.
  const std::string values[] = {
      TransportSpoolDir(config).Str(), GatewaySpoolDir(config).Str(),
      LocalSystemName(config).Str(), RemoteSystemName(config).Str(),
      SwapDir(config).Str()};
  static_assert(std::size(values) == std::size(kConfigTextFields));
  for (std::size_t i = 0; i < std::size(kConfigTextFields); ++i) {
    out << kConfigTextFields[i].option << ":";
    if (!values[i].empty()) out << " " << dos::Cp437ToUtf8(values[i]);
    out << "\n";
  }
  out << kUseEmsSwapOption << ": " << (UseEmsSwap(config) ? 1 : 0) << "\n";
}
