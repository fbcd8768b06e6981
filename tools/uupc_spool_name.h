// Where the UUPC transport keeps a UUCP file below its spool root. UUPC
// packs the part of a name that is no system name into base-52 digits, all
// of them valid in a DOS name, so that long UUCP names fit 8.3.
#pragma once

#include <string>
#include <string_view>

// Sets `path` to the folders and file name, "/" between levels, under which
// UUPC keeps the file `name` of a job between `local` and `remote`. False,
// with `path` untouched, for a name UUPC cannot place: an empty one, or one
// holding a "/" or a byte outside "#" to "z"; and for an empty `remote`,
// which gives no system folder.
bool UupcSpoolName(std::string_view local, std::string_view remote,
                   std::string_view name, std::string* path);
