// A save changes the contents of the user's file, never the file: for an INI file and for the
// command window's text files alike, a file of another user keeps its owner and group, a file
// with two hard links keeps both (each name shows the new contents, and a save that does not
// fit leaves both as they were, also where the file system cannot reserve space), a file keeps
// its extended attributes and ACL and takes none from its directory, a name of the longest
// length saves, and a file without write permission bits is not written, also by root.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "common/TestUtil.h"
#include "interp/forms/CommandForm.h"
#include "platform/FileSave.h"
#include "platform/IniFile.h"
#include "platform/TextFileCodec.h"

namespace {

using vt_test::ReadWholeFile;
using vt_test::WriteWholeFile;

enum class Layout {
  OtherOwner,
  TwoLinks,
  ReadOnly,
  // Two hard links (so the file is written in place) on a file system that cannot reserve
  // space (EOPNOTSUPP), where the write fails halfway through the new contents (the file-size
  // limit ends it 3 bytes beyond the old end, as a disk that fills there).
  TwoLinksDiskFills,
  Attributes,       // an extended attribute and an ACL that lets another user write the file
  DirectoryAcl,     // the directory has a default ACL, the file none
  // The file and its directory belong to an ordinary user, who saves, and the file has an
  // attribute only root can give (a "security" one): root only.
  RootsAttribute,
  LongestName,      // a name of 255 bytes, the longest the system takes
};
enum class Writer { Ini, Text };

struct SaveCase {
  Layout layout;
  Writer writer;
};

std::string CaseName(const ::testing::TestParamInfo<SaveCase>& info)
{
  const char* layout[] = {"OtherOwner",   "TwoLinks",       "ReadOnly",
                          "TwoLinksDiskFills", "Attributes", "DirectoryAcl",
                          "RootsAttribute", "LongestName"};
  return std::string(layout[static_cast<int>(info.param.layout)]) +
         (info.param.writer == Writer::Ini ? "Ini" : "Text");
}

constexpr uid_t kOtherUser = 65534;
constexpr const char* kAcl = "system.posix_acl_access";

// An access or default ACL as the system stores it: version 2, then per entry its tag,
// permissions and id (little-endian) in the order of the tags: the owner, the named user
// kOtherUser, the owning group, the mask and the others.
std::string AclBytes(unsigned owner, unsigned named, unsigned group, unsigned mask, unsigned other)
{
  constexpr uint32_t kNoId = 0xFFFFFFFFu;
  const std::vector<std::array<uint32_t, 3>> entries = {
      {0x01, owner, kNoId}, {0x02, named, kOtherUser}, {0x04, group, kNoId},
      {0x10, mask, kNoId},  {0x20, other, kNoId}};
  std::string b;
  const auto put = [&b](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put(2, 4);
  for (const auto& [tag, perm, id] : entries) {
    put(tag, 2);
    put(perm, 2);
    put(id, 4);
  }
  return b;
}

// An attribute's value, or "<none>".
std::string Attribute(const std::string& path, const char* name)
{
  std::string v(4096, '\0');
  const ssize_t n = ::lgetxattr(path.c_str(), name, v.data(), v.size());
  if (n < 0) return "<none>";
  v.resize(static_cast<size_t>(n));
  return v;
}

class SavedFileKeepsItself : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SavedFileKeepsItself, OnlyTheContentsChange)
{
  const SaveCase c = GetParam();
  const bool root = ::geteuid() == 0;
  if ((c.layout == Layout::OtherOwner || c.layout == Layout::RootsAttribute) && !root)
    GTEST_SKIP() << "giving a file to another user needs root";
  vt_test::TempDir dir;
  std::string file = dir.file("f");
  const std::string other = dir.file("f2");
  if (c.layout == Layout::LongestName) file = dir.file(std::string(251, 'n') + ".ini");
  if (c.layout == Layout::RootsAttribute) {
    // The user may write the directory, so a temporary file could be made there.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file("user").c_str(), 0755), 0);
    ASSERT_EQ(::chown(dir.file("user").c_str(), kOtherUser, kOtherUser), 0);
    file = dir.file("user/f");
  }
  const std::string before = "[A]\nx=1\n";
  const std::string after = "[A]\nx=2\nmore=the new contents are longer\n";
  WriteWholeFile(file, before);
  // Where the file system has no extended attributes (or the system allows no "security"
  // ones), the rows about them are skipped.
  const auto set = [](const std::string& path, const char* name, const std::string& value) {
    return ::setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0 ? 0 : errno;
  };
  switch (c.layout) {
    case Layout::OtherOwner:
      ASSERT_EQ(::chown(file.c_str(), kOtherUser, kOtherUser), 0);
      break;
    case Layout::TwoLinks:
    case Layout::TwoLinksDiskFills:
      ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);
      break;
    case Layout::Attributes: {
      int err = set(file, "user.x", "keepme");
      if (err == 0) err = set(file, kAcl, AclBytes(6, 6, 0, 6, 0));  // the named user may write
      if (err == ENOTSUP) GTEST_SKIP() << "no extended attributes or ACLs on " << file;
      ASSERT_EQ(err, 0) << std::strerror(err);
      break;
    }
    case Layout::DirectoryAcl: {
      const int err = set(dir.path().string(), "system.posix_acl_default", AclBytes(7, 7, 5, 7, 5));
      if (err == ENOTSUP) GTEST_SKIP() << "no ACLs on " << file;
      ASSERT_EQ(err, 0) << std::strerror(err);
      break;
    }
    case Layout::RootsAttribute: {
      ASSERT_EQ(::chown(file.c_str(), kOtherUser, kOtherUser), 0);
      const int err = set(file, "security.vt_test", "root's");
      if (err == ENOTSUP || err == EPERM) GTEST_SKIP() << "no security attributes on " << file;
      ASSERT_EQ(err, 0) << std::strerror(err);
      break;
    }
    default:
      break;
  }
  // The Attributes ACL gives the group no rights: its mask stands in the group bits.
  if (c.layout != Layout::Attributes) {
    ASSERT_EQ(::chmod(file.c_str(), c.layout == Layout::ReadOnly ? 0444 : 0640), 0);
  }
  struct stat old {};
  ASSERT_EQ(::stat(file.c_str(), &old), 0);
  const std::string oldAcl = Attribute(file, kAcl), oldUserAttr = Attribute(file, "user.x");

  // The save, with what the layout changes around it.
  const bool diskFills = c.layout == Layout::TwoLinksDiskFills;
  struct rlimit oldLimit {};
  if (diskFills) {
    SetFileSaveReserveHook([](int, off_t) { return EOPNOTSUPP; });
    std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &oldLimit);
    struct rlimit small = oldLimit;
    small.rlim_cur = before.size() + 3;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  }
  if (c.layout == Layout::RootsAttribute) {  // the user and the user's group
    ASSERT_EQ(::setegid(kOtherUser), 0);
    ASSERT_EQ(::seteuid(kOtherUser), 0);
  }
  bool saved = false;
  QString error;
  if (c.writer == Writer::Ini) {
    IniFile ini(file);
    ini.WriteInteger("A", "x", 2);
    ini.WriteString("A", "more", "the new contents are longer");
    try {
      ini.UpdateFile();
      saved = true;
    } catch (const EIniFileError& e) {
      error = e.what();
    }
  } else {
    QPlainTextEdit editor;
    editor.setPlainText(QString::fromStdString(after).chopped(1));
    saved = SavePlainTextLines(&editor, QString::fromStdString(file), TextFileFormat{}, true,
                               &error);
  }
  if (c.layout == Layout::RootsAttribute) {
    ASSERT_EQ(::seteuid(0), 0);
    ASSERT_EQ(::setegid(0), 0);
  }
  if (diskFills) {
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    SetFileSaveReserveHook(nullptr);
  }

  struct stat now {};
  ASSERT_EQ(::stat(file.c_str(), &now), 0);
  EXPECT_EQ(now.st_uid, old.st_uid);
  EXPECT_EQ(now.st_gid, old.st_gid);
  EXPECT_EQ(now.st_mode, old.st_mode);
  EXPECT_EQ(now.st_nlink, old.st_nlink);
  EXPECT_EQ(Attribute(file, kAcl), oldAcl);
  EXPECT_EQ(Attribute(file, "user.x"), oldUserAttr);
  if (c.layout == Layout::ReadOnly || diskFills) {
    EXPECT_FALSE(saved);
    if (c.writer == Writer::Ini)
      EXPECT_EQ(error, QString::fromStdString("Unable to write to " + file));
    else
      EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(diskFills ? EFBIG : EACCES)));
    EXPECT_EQ(ReadWholeFile(file), before);
  } else {
    EXPECT_TRUE(saved) << error.toStdString();
    EXPECT_EQ(ReadWholeFile(file), after);
  }
  switch (c.layout) {
    case Layout::TwoLinks:
    case Layout::TwoLinksDiskFills:
      EXPECT_EQ(now.st_ino, old.st_ino);
      EXPECT_EQ(ReadWholeFile(other), ReadWholeFile(file));
      break;
    case Layout::Attributes:
      EXPECT_EQ(oldUserAttr, "keepme");
      EXPECT_NE(oldAcl, "<none>");
      break;
    case Layout::DirectoryAcl:
      EXPECT_EQ(oldAcl, "<none>");
      break;
    case Layout::RootsAttribute:  // written in place, as a file of another owner
      EXPECT_EQ(now.st_ino, old.st_ino);
      EXPECT_EQ(Attribute(file, "security.vt_test"), "root's");
      break;
    default:
      break;
  }
  // No temporary file is left beside it.
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

std::vector<SaveCase> AllCases()
{
  std::vector<SaveCase> cases;
  for (const Writer w : {Writer::Ini, Writer::Text})
    for (int l = 0; l <= static_cast<int>(Layout::LongestName); ++l)
      cases.push_back({static_cast<Layout>(l), w});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Saves, SavedFileKeepsItself, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
