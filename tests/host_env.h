// What tests on either host need of the environment and of temporary
// folders, as UTF-8.
#pragma once

#include <string>
#include <string_view>

// True in the POSIX build without what only Linux gives (TW_LINUX_EXTRAS
// off): a test of a guarantee only those calls give skips there, saying
// which.
#ifdef TW_PORTABLE_POSIX
inline constexpr bool kPortablePosix = true;
#else
inline constexpr bool kPortablePosix = false;
#endif
// What it does not give, as such a test says.
inline constexpr char kNoLeases[] =
    "the portable build takes no leases: another program's open is not seen";
inline constexpr char kNoMountNumbers[] =
    "the portable build numbers no mounts: a bind mount looks like the file "
    "system it shows";
inline constexpr char kNoSubreaper[] =
    "the portable build ends the child's process group only, not what left "
    "it";
inline constexpr char kNoChangeNotification[] =
    "the portable build has no change notification: each use of a folder "
    "lists it afresh";
inline constexpr char kLocksOfTheProcess[] =
    "the portable build's locks are the process's: a duplicate handle does "
    "not keep them";
inline constexpr char kNoFileSystemKinds[] =
    "the portable build knows no file system's kind, so no journal keeps "
    "the order";

// Sets a variable of this process's environment, which the programs it
// starts inherit; UnsetEnv takes it away.
void SetEnv(std::string_view name, std::string_view value);
void UnsetEnv(std::string_view name);
// The variable's value; false when it is not set.
bool EnvValue(std::string_view name, std::string* value);

// Makes a new, empty folder in the host's temporary folder, its name
// starting with `prefix`, and gives its host path.
std::string MakeTempFolder(std::string_view prefix);

// True when the tests run under Wine rather than on Windows itself.
bool UnderWine();
// True under Wine run by the host's root, who may write read-only files.
bool UnderWineAsRoot();

// True when the host folder lies on a RAM disk (tmpfs), whose files the
// programs do not flush: a test of flushes has nothing to see there.
bool OnRamDisk(const std::string& path);
