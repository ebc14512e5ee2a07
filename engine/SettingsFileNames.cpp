// Names of the settings files of this instance.
#include "engine/SettingsFileNames.h"

#include "platform/FileSave.h"

#include <algorithm>
#include <cstring>

char g_MachineSettingsFileName[256] = "SETTINGS.INI";
char g_UserSettingsFileName[256] = "SETTINGS.INI";

void SetSettingsFileName(char (&dest)[256], const std::string& name)
{
  std::memset(dest, 0, sizeof dest);
  // A 300-character name copies 255 bytes; the zeroing above keeps the last byte as terminator.
  std::memcpy(dest, name.data(), std::min(name.size(), sizeof dest - 1));
}

// Reads the name anew on each call.
std::string UserSettingsFullPath() { return FullFilePath(g_UserSettingsFileName); }
