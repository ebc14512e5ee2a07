// The command line m=, u=, t= and the instance locks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "common/TestUtil.h"
#include "mainwin/CommandLine.h"
#include "mainwin/InstanceLock.h"
#include "platform/RuntimeDir.h"

TEST(CommandLine, SwitchesAndIgnoredArguments)
{
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> machine, user, caption;
  };
  const std::string tooLong = "u=" + std::string(254, 'a');  // 256 characters
  const Case cases[] = {
      {{"m=lab.ini", "u=lab.ini"}, "lab.ini", "lab.ini", {}},
      {{"t=Test"}, {}, {}, {}},  // 4 characters: ignored
      {{"t=Tests"}, {}, {}, "Tests"},
      {{"x=foo", "m", "m=", "M=file", "mu=x", ""}, {}, {}, {}},
      {{"u=a.ini", "u=b.ini"}, {}, "b.ini", {}},  // the later one wins
      {{tooLong, "u=" + std::string(253, 'b')}, {}, std::string(253, 'b'), {}},
      {{"m=x"}, "x", {}, {}},  // 3 characters is enough
  };
  for (const Case& c : cases) {
    const CommandLineSettings s = ParseCommandLineArgs(c.args);
    EXPECT_EQ(s.machineFile, c.machine) << c.args[0];
    EXPECT_EQ(s.userFile, c.user) << c.args[0];
    EXPECT_EQ(s.caption, c.caption) << c.args[0];
  }
}

TEST(InstanceLocks, NumbersInstancesAndFreesOnRelease)
{
  vt_test::TempDir dir;
  auto first = std::make_unique<CInstanceLocks>();
  CInstanceLocks second, third, fourth;
  EXPECT_EQ(first->Acquire(dir.path().string()), 0);
  EXPECT_EQ(second.Acquire(dir.path().string()), 1);
  EXPECT_EQ(third.Acquire(dir.path().string()), 2);
  EXPECT_EQ(fourth.Acquire(dir.path().string()), 2);  // shares the third's number
  first.reset();                                     // the first instance ends
  CInstanceLocks next;
  EXPECT_EQ(next.Acquire(dir.path().string()), 0);
}

TEST(InstanceLocks, UnusableDirectoryCountsAsFirst)
{
  CInstanceLocks locks;
  EXPECT_EQ(locks.Acquire("/nonexistent/dir/for/locks"), 0);
}

// A link in place of a lock file is never followed (another user could have planted it where
// the locks used to live, in the shared /tmp): neither its target nor anything else is created
// or locked, the instance counts as it stands, and Problem() names the file.
TEST(InstanceLocks, ALinkInPlaceOfALockIsNotFollowed)
{
  namespace fs = std::filesystem;
  const struct {
    const char* what;
    const char* lock;     // where the link stands
    bool targetExists;    // the link points at an existing file of the user
    int index;            // the instance's number (with "Vartumo1" held by another copy)
  } cases[] = {
      {"dangling link as the first lock", "Vartumo1", false, 0},
      {"link to a file as the first lock", "Vartumo1", true, 0},
      {"dangling link as the second lock", "Vartumo2", false, 1},
      {"link to a file as the second lock", "Vartumo2", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vt_test::TempDir dir;
    const std::string target = dir.file("victim");
    if (c.targetExists) vt_test::WriteWholeFile(target, "precious");
    fs::create_symlink(target, dir.path() / c.lock);
    CInstanceLocks other;  // a copy already running holds the first lock
    if (std::string(c.lock) == "Vartumo2") {
      ASSERT_EQ(other.Acquire(dir.path().string()), 0);
    }

    CInstanceLocks locks;
    EXPECT_EQ(locks.Acquire(dir.path().string()), c.index);
    EXPECT_TRUE(fs::is_symlink(dir.path() / c.lock));
    if (!c.targetExists) {
      EXPECT_FALSE(fs::exists(target));
    } else {
      EXPECT_EQ(vt_test::ReadWholeFile(target), "precious");
      const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the link's target was locked";
      ::close(fd);
    }
    EXPECT_NE(locks.Problem().find((dir.path() / c.lock).string()), std::string::npos)
        << locks.Problem();
  }
}

// The lock files live in the private directory the sockets use: $XDG_RUNTIME_DIR only when it
// is an absolute path to a directory (not a link) of this user that others cannot write, else
// /tmp/vartumo-<uid> (mode 0700), never /tmp itself.
TEST(InstanceLocks, LockDirectoryIsPrivateToTheUser)
{
  namespace fs = std::filesystem;
  vt_test::TempDir temp;
  const std::string fallback = "/tmp/vartumo-" + std::to_string(::geteuid());
  const fs::path own = temp.path() / "own", open = temp.path() / "open",
                 other = temp.path() / "other", link = temp.path() / "link";
  for (const fs::path& d : {own, open, other}) fs::create_directory(d);
  fs::permissions(own, fs::perms::owner_all, fs::perm_options::replace);
  fs::permissions(open, fs::perms::all, fs::perm_options::replace);
  fs::permissions(other, fs::perms::owner_all, fs::perm_options::replace);
  const bool otherOwned = ::geteuid() == 0 && ::chown(other.c_str(), 65534, 65534) == 0;
  fs::create_directory_symlink(own, link);

  const char* old = std::getenv("XDG_RUNTIME_DIR");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  const struct {
    const char* what;
    std::optional<std::string> runtime;  // $XDG_RUNTIME_DIR; none: unset
    std::string expected;
  } cases[] = {
      {"private runtime directory", own.string(), own.string()},
      {"unset", std::nullopt, fallback},
      {"empty", std::string(), fallback},
      {"others may write", open.string(), fallback},
      {"a link to a private directory", link.string(), fallback},
      {"relative path", "own", fallback},
      {"another user's directory", other.string(), otherOwned ? fallback : other.string()},
  };
  const fs::path oldCwd = fs::current_path();
  fs::current_path(temp.path());  // "own" names a private directory from here
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.runtime) {
      ::setenv("XDG_RUNTIME_DIR", c.runtime->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    std::string error;
    const std::string dir = PrivateRuntimeDir(&error);
    EXPECT_EQ(dir, c.expected) << error;
    struct stat st {};
    ASSERT_EQ(::lstat(dir.c_str(), &st), 0) << dir;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & (S_IWGRP | S_IWOTH), 0u);
  }
  fs::current_path(oldCwd);
  if (saved) {
    ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}
