// What tests on either host need of the environment and of temporary
// folders, as UTF-8.
#pragma once

#include <string>
#include <string_view>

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
