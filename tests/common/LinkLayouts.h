#pragma once
// Layouts of symbolic links in front of a settings file, as users make them to keep the file
// elsewhere: each names the file by a name that goes through links, and says which real file
// the system opens by that name. Shared by the tests of the INI file and of the program's
// settings files.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/TestUtil.h"

namespace vt_test {

struct LinkLayout {
  const char* what;
  std::vector<std::pair<const char*, const char*>> links;  // link name -> its text ("@": the
                                                           // test's directory in front)
  const char* given;   // the name the file is opened by (relative to the test's directory)
  const char* target;  // the real file written; nullptr: none (the chain does not end)
  bool exists = false; // the target is there before the write
};

inline const std::vector<LinkLayout>& LinkLayouts()
{
  static const std::vector<LinkLayout> layouts = {
      {"dangling, absolute", {{"s.ini", "@/real/s.ini"}}, "s.ini", "real/s.ini"},
      {"dangling, relative", {{"s.ini", "real/s.ini"}}, "s.ini", "real/s.ini"},
      {"dangling, relative to the link's own directory",
       {{"s.ini", "links/a.ini"}, {"links/a.ini", "../real/s.ini"}}, "s.ini", "real/s.ini"},
      {"chain of links", {{"s.ini", "b.ini"}, {"b.ini", "@/real/c.ini"}}, "s.ini", "real/c.ini"},
      {"link to an existing file", {{"s.ini", "real/e.ini"}}, "s.ini", "real/e.ini", true},
      {"\"..\" through a linked directory",
       {{"via", "real/cfg"}, {"real/cfg/SETTINGS.INI", "../shared/S.INI"}}, "via/SETTINGS.INI",
       "real/shared/S.INI", true},
      {"two-step chain across directories",
       {{"lnk", "real/x"}, {"s.ini", "lnk/a.ini"}, {"real/x/a.ini", "../y/b.ini"}}, "s.ini",
       "real/y/b.ini", true},
      {"absolute, through a linked directory", {{"lnk", "@/real/x"}, {"s.ini", "@/lnk/../abs.ini"}},
       "s.ini", "real/abs.ini", true},
      {"dangling, through a linked directory", {{"lnk", "real/x"}, {"s.ini", "lnk/../new.ini"}},
       "s.ini", "real/new.ini"},
      {"given name with \"..\" after a linked directory", {{"lnk", "real/x"}}, "lnk/../given.ini",
       "real/given.ini", true},
      {"loop", {{"s.ini", "b.ini"}, {"b.ini", "s.ini"}}, "s.ini", nullptr},
      {"loop through a linked directory", {{"lnk", "."}, {"s.ini", "lnk/s.ini"}}, "s.ini", nullptr},
  };
  return layouts;
}

// The text a link of the layout holds, in the test's directory dir.
inline std::string LinkText(const std::filesystem::path& dir, const char* to)
{
  return to[0] == '@' ? (dir / (to + 2)).string() : std::string(to);
}

// Builds the layout in dir: its directories, the target with "[A] x=1" when it exists
// beforehand, and its links.
inline void MakeLinkLayout(const std::filesystem::path& dir, const LinkLayout& layout)
{
  for (const char* d : {"real/cfg", "real/shared", "real/x", "real/y", "links"})
    std::filesystem::create_directories(dir / d);
  if (layout.exists) WriteWholeFile((dir / layout.target).string(), "[A]\r\nx=1\r\n");
  for (const auto& [name, to] : layout.links)
    std::filesystem::create_symlink(LinkText(dir, to), dir / name);
}

}  // namespace vt_test
