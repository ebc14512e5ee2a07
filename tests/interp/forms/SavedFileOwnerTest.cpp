// A save changes the contents of the user's file, never the file: for an INI file and for the
// command window's text files alike, a file of another user keeps its owner and group, a file
// with two hard links keeps both (each name shows the new contents), and a file without write
// permission bits is not written, also by root.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <cerrno>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "common/TestUtil.h"
#include "interp/forms/CommandForm.h"
#include "platform/IniFile.h"
#include "platform/TextFileCodec.h"

namespace {

using vt_test::ReadWholeFile;
using vt_test::WriteWholeFile;

enum class Layout { OtherOwner, TwoLinks, ReadOnly };
enum class Writer { Ini, Text };

struct SaveCase {
  Layout layout;
  Writer writer;
};

std::string CaseName(const ::testing::TestParamInfo<SaveCase>& info)
{
  const char* layout[] = {"OtherOwner", "TwoLinks", "ReadOnly"};
  return std::string(layout[static_cast<int>(info.param.layout)]) +
         (info.param.writer == Writer::Ini ? "Ini" : "Text");
}

class SavedFileKeepsItself : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SavedFileKeepsItself, OnlyTheContentsChange)
{
  const SaveCase c = GetParam();
  if (c.layout == Layout::OtherOwner && ::geteuid() != 0)
    GTEST_SKIP() << "giving a file to another user needs root";
  vt_test::TempDir dir;
  const std::string file = dir.file("f"), other = dir.file("f2");
  const std::string before = "[A]\nx=1\n";
  WriteWholeFile(file, before);
  switch (c.layout) {
    case Layout::OtherOwner: ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0); break;
    case Layout::TwoLinks: ASSERT_EQ(::link(file.c_str(), other.c_str()), 0); break;
    case Layout::ReadOnly: break;
  }
  ASSERT_EQ(::chmod(file.c_str(), c.layout == Layout::ReadOnly ? 0444 : 0640), 0);
  struct stat old {};
  ASSERT_EQ(::stat(file.c_str(), &old), 0);

  bool saved = false;
  if (c.writer == Writer::Ini) {
    IniFile ini(file);
    ini.WriteInteger("A", "x", 2);
    try {
      ini.UpdateFile();
      saved = true;
    } catch (const EIniFileError& e) {
      EXPECT_EQ(std::string(e.what()), "Unable to write to " + file);
    }
  } else {
    QPlainTextEdit editor;
    editor.setPlainText("[A]\nx=2");
    QString error;
    saved = SavePlainTextLines(&editor, QString::fromStdString(file), TextFileFormat{}, true,
                               &error);
    if (!saved) {
      EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EACCES)));
    }
  }

  struct stat now {};
  ASSERT_EQ(::stat(file.c_str(), &now), 0);
  EXPECT_EQ(now.st_uid, old.st_uid);
  EXPECT_EQ(now.st_gid, old.st_gid);
  EXPECT_EQ(now.st_mode, old.st_mode);
  EXPECT_EQ(now.st_nlink, old.st_nlink);
  if (c.layout == Layout::ReadOnly) {
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadWholeFile(file), before);
  } else {
    EXPECT_TRUE(saved);
    EXPECT_EQ(ReadWholeFile(file), "[A]\nx=2\n");
  }
  if (c.layout == Layout::TwoLinks) {
    EXPECT_EQ(now.st_ino, old.st_ino);
    EXPECT_EQ(ReadWholeFile(other), "[A]\nx=2\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Saves, SavedFileKeepsItself,
    ::testing::Values(SaveCase{Layout::OtherOwner, Writer::Ini},
                      SaveCase{Layout::TwoLinks, Writer::Ini},
                      SaveCase{Layout::ReadOnly, Writer::Ini},
                      SaveCase{Layout::OtherOwner, Writer::Text},
                      SaveCase{Layout::TwoLinks, Writer::Text},
                      SaveCase{Layout::ReadOnly, Writer::Text}),
    CaseName);

}  // namespace
