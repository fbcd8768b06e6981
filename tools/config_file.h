// TW.CFG as twcfg handles it: the field options of its command line, and
// the record read from or shown as a host file.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/gateway_config.h"

// One "--name value" of the command line: a text field, or use-ems when
// `field` is null.
struct FieldEdit {
  const ConfigTextField* field = nullptr;
  std::string value;
};

// Parses the words after FILE into edits. False on a word that is no known
// option, an option without its value, a use-ems other than 0 or 1, or a
// value longer than its field; `error` then says which.
bool ParseFieldEdits(const std::vector<std::string_view>& words,
                     std::vector<FieldEdit>* edits, std::string* error);
void ApplyFieldEdits(const std::vector<FieldEdit>& edits,
                     GatewayConfig& config);

// Reads a host file that has to be one whole record; false with `error`
// saying why when it is no regular file, cannot be read or has another
// size.
bool ReadConfigFile(const std::string& path, GatewayConfig* config,
                    std::string* error);

// Whether a record of the right size can be a TW.CFG at all: each text
// field's length byte within its room, and no control character in it.
// False with `error` saying why, naming `path`.
bool LooksLikeConfig(const GatewayConfig& config, const std::string& path,
                     std::string* error);

// The fields the converters read, one "name: value" a line, code page 437
// shown as UTF-8.
void ShowFields(const GatewayConfig& config, std::ostream& out);
