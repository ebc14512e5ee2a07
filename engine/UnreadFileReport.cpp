// Reports files that are there but were not read, once per file.
#include "engine/UnreadFileReport.h"

#include <cstdio>
#include <mutex>
#include <set>

#include "engine/DebugU1.h"
#include "platform/IniFile.h"

void ReportUnreadFile(const IniFile& ini, const std::string& what, const std::string& consequence)
{
  if (!ini.Refused()) return;
  static std::mutex mutex;
  static std::set<std::string> said;  // full paths
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!said.insert(ini.FileName()).second) return;
  }
  const std::string text = what + " not read: " + ini.LoadError() + ". " + consequence;
  std::fprintf(stderr, "vartumo: %s\n", text.c_str());
  DebugPrintf(0, 0.0, "%s", text.c_str());
}
