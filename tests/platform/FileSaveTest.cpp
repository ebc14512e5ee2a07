// Whole-file saves: temporary files of a process that is gone are removed, a second exit
// signal during a save ends the program only once the file is whole and no temporary file is
// left, and links in world-writable sticky directories are followed as the kernel follows them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/TestUtil.h"
#include "platform/ExitSignals.h"
#include "platform/FileSave.h"
#include "platform/IniFile.h"

namespace fs = std::filesystem;
using vt_test::ReadWholeFile;
using vt_test::WriteWholeFile;

namespace {

std::vector<std::string> FileNames(const fs::path& dir)
{
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The id of a process that has ended and been reaped.
pid_t DeadPid()
{
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

}  // namespace

// A save removes the temporary files of its own name that a process which no longer exists
// left behind; a live process's, another file's and names that only look alike stay.
TEST(FileSave, RemovesTemporaryFilesOfProcessesThatAreGone)
{
  vt_test::TempDir dir;
  const std::string dead = std::to_string(DeadPid());
  const std::string live = std::to_string(::getppid());
  const std::vector<std::string> kept = {
      "S.INI.~" + live + ".0.tmp",          // a process that still runs
      "S.INI.~" + dead + ".x.tmp",          // not a name this program gives
      "S.INI.~" + dead + ".0.tmp.bak",      // not a name this program gives
      "OTHER.INI.~" + dead + ".0.tmp",      // another file's
  };
  const std::vector<std::string> gone = {"S.INI.~" + dead + ".0.tmp", "S.INI.~" + dead + ".17.tmp"};
  for (const auto& n : kept) WriteWholeFile(dir.file(n), "[A]\r\nx=9\r\n");
  for (const auto& n : gone) WriteWholeFile(dir.file(n), "[A]\r\nx=9\r\n");
  WriteWholeFile(dir.file("S.INI"), "[A]\r\nx=1\r\n");
  {
    IniFile ini(dir.file("S.INI"));
    ini.WriteInteger("A", "x", 2);
    ini.UpdateFile();
  }
  std::vector<std::string> expected = kept;
  expected.push_back("S.INI");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FileNames(dir.path()), expected);
  EXPECT_EQ(ReadWholeFile(dir.file("S.INI")), "[A]\r\nx=2\r\n");
}

namespace {

// The child's end of the pipe to the test, while it is caught inside a save.
int g_ChildReport = -1;

void ReportAndWaitForHeldSignal()
{
  const char c = 'i';
  if (::write(g_ChildReport, &c, 1) != 1) ::_exit(3);
  // The test now sends two exit signals; the second is held back until the save ends.
  while (!ExitSignalHeldBack()) sched_yield();
}

}  // namespace

// Run by ASecondExitSignalDuringASaveLeavesNoTemporaryFile in a child process of its own
// (skipped otherwise): installs the program's exit signal handling, then saves a settings file
// from a second thread and is caught inside that save while the test sends the signals.
TEST(FileSave, ChildSavingWhileSignalled)
{
  const char* file = std::getenv("VT_FILESAVE_CHILD_FILE");
  const char* report = std::getenv("VT_FILESAVE_CHILD_FD");
  if (!file || !report) GTEST_SKIP() << "run by ASecondExitSignalDuringASaveLeavesNoTemporaryFile";
  int argc = 1;
  char name[] = "child";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  ASSERT_TRUE(InstallExitSignalHandler([](int) {}));
  g_ChildReport = std::atoi(report);
  SetFileSaveTestHook(ReportAndWaitForHeldSignal);
  std::thread saver([&] {
    IniFile ini(file);
    ini.WriteString("A", "x", std::string(100000, 'n'));
    ini.UpdateFile();
  });
  saver.join();  // the exit signals are handled in this thread meanwhile
  ::_exit(4);    // not reached: the held signal ends the process when the save is done
}

// Two different exit signals while the program saves (the first asks for the orderly close,
// the second for the exit at once): the program ends by the signal, after the save, so the file
// holds the whole new contents and no temporary file is left beside it.
TEST(FileSave, ASecondExitSignalDuringASaveLeavesNoTemporaryFile)
{
  vt_test::TempDir dir;
  const std::string file = dir.file("SETTINGS.INI");
  WriteWholeFile(file, "[A]\r\nx=1\r\n");
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    ::setenv("VT_FILESAVE_CHILD_FILE", file.c_str(), 1);
    ::setenv("VT_FILESAVE_CHILD_FD", std::to_string(fds[1]).c_str(), 1);
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    ::execl(exe.c_str(), exe.c_str(), "--gtest_filter=FileSave.ChildSavingWhileSignalled",
            static_cast<char*>(nullptr));
    ::_exit(5);
  }
  ::close(fds[1]);
  char c = 0;
  ASSERT_EQ(::read(fds[0], &c, 1), 1);  // the child is inside the save
  ::close(fds[0]);
  // Two different signals, so that the second is not merged into the first while pending.
  ::kill(pid, SIGTERM);
  ::kill(pid, SIGHUP);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_TRUE(WTERMSIG(status) == SIGTERM || WTERMSIG(status) == SIGHUP) << WTERMSIG(status);
  EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"SETTINGS.INI"});
  // The whole new contents (not the old ones, nor a part).
  const std::string now = ReadWholeFile(file);
  EXPECT_EQ(now.size(), 100009u);
  EXPECT_TRUE(now == "[A]\r\nx=" + std::string(100000, 'n') + "\r\n");
}

// A link in a world-writable sticky directory (such as /tmp) is followed only as the kernel
// follows it there (fs.protected_symlinks): when it belongs to the one who saves or to the
// directory's owner. Otherwise the save is refused (EACCES) and nothing is written where the
// link leads, also by root; a link to a directory on the way counts as well. The links of
// other users are made as root, so the cases run as root (and as an ordinary user, through
// the effective user id).
TEST(FileSave, LinksInWorldWritableStickyDirectoriesAreFollowedAsTheKernelFollowsThem)
{
  if (::geteuid() != 0) GTEST_SKIP() << "links of other users can only be made as root";
  constexpr uid_t kRoot = 0, kUserA = 65534, kUserB = 65533;
  const struct {
    const char* what;
    mode_t dirMode;
    uid_t dirOwner, linkOwner, saver;
    bool dirLink;   // the link leads to the directory of the file, not to the file
    bool dangling;  // the file is not there yet
    bool followed;
  } cases[] = {
      {"another user's link, root saves", 01777, kRoot, kUserA, kRoot, false, false, false},
      {"another user's dangling link, root saves", 01777, kRoot, kUserA, kRoot, false, true, false},
      {"another user's link to a directory, root saves", 01777, kRoot, kUserA, kRoot, true, false, false},
      {"root's own link", 01777, kRoot, kRoot, kRoot, false, false, true},
      {"the directory owner's link", 01777, kUserA, kUserA, kRoot, false, false, true},
      {"not sticky", 00777, kRoot, kUserA, kRoot, false, false, true},
      {"sticky, not world-writable", 01775, kRoot, kUserA, kRoot, false, false, true},
      {"a user's own link", 01777, kRoot, kUserA, kUserA, false, true, true},
      {"another user's link, a user saves", 01777, kRoot, kUserB, kUserA, false, false, false},
      {"the directory owner's link, a user saves", 01777, kRoot, kRoot, kUserA, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vt_test::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string sticky = dir.file("sticky"), real = dir.file("real");
    const std::string file = real + "/s.ini";
    ASSERT_EQ(::mkdir(sticky.c_str(), 0700), 0);
    ASSERT_EQ(::chown(sticky.c_str(), c.dirOwner, c.dirOwner), 0);
    ASSERT_EQ(::chmod(sticky.c_str(), c.dirMode), 0);
    ASSERT_EQ(::mkdir(real.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(real.c_str(), 0777), 0);
    if (!c.dangling) {
      WriteWholeFile(file, "old");
      ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    }
    const std::string link = sticky + (c.dirLink ? "/d" : "/s.ini");
    const std::string text = c.dirLink ? "../real" : "../real/s.ini";
    ASSERT_EQ(::symlink(text.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    const std::string given = c.dirLink ? sticky + "/d/s.ini" : link;

    ASSERT_EQ(::seteuid(c.saver), 0);
    const int err = SaveFileKeepingOwner(given, "new");
    ASSERT_EQ(::seteuid(kRoot), 0);

    EXPECT_EQ(err, c.followed ? 0 : EACCES) << std::strerror(err);
    EXPECT_EQ(fs::read_symlink(link).string(), text);
    if (c.followed)
      EXPECT_EQ(ReadWholeFile(file), "new");
    else if (c.dangling)
      EXPECT_FALSE(fs::exists(file));
    else
      EXPECT_EQ(ReadWholeFile(file), "old");
  }
}
