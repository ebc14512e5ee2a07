#pragma once
// Says that a file the program reads by itself (a settings file, DIGIMODE.INI, the palette and
// filters kept between runs) is there but was not read: on stderr and on the Errors page of the
// debug window, with the file's name and the reason, before anything else is done with it.
// Such a file is not written over either (IniFile never replaces a file it refused).
#include <string>

class IniFile;

// After loading from ini: when it was refused (IniFile::Refused), one line
// "<what> not read: <reason>. <consequence>" goes to stderr (after "vartumo: ") and to
// DebugPrintf, once per file in a run (IniFile refuses such a file for the whole run, and the
// readers that open one file several times at start say it once). GUI thread, as DebugPrintf.
void ReportUnreadFile(const IniFile& ini, const std::string& what, const std::string& consequence);
