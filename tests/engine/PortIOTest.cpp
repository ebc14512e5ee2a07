// Serial keying lines through a pseudo-terminal and a fake ioctl back end; the PC speaker
// through a fake tone device.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/input.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/TestUtil.h"
#include "engine/DebugU1.h"
#include "engine/MachineConfig.h"
#include "engine/PortIO.h"
#include "engine/SoundThdMsgQueue.h"
#include "interp/CliCommands.h"
#include "platform/SerialLines.h"
#include "platform/SerialPortLock.h"
#include "platform/Speaker.h"

namespace {

// A pseudo-terminal pair; the slave's name stands in for a serial device.
struct Pty {
  int master = -1;
  std::string slave;
  Pty()
  {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) slave = ::ptsname(master);
  }
  ~Pty()
  {
    if (master >= 0) ::close(master);
  }
};

// The lock file the serial-device convention gives /dev/pts/<n>.
std::string PtyLockFile(const std::string& slave)
{
  std::string name = slave.substr(5);  // below /dev
  for (char& c : name)
    if (c == '/') c = '_';
  const bool varLock = std::filesystem::is_directory("/var/lock");
  return std::string(varLock ? "/var/lock" : "/run/lock") + "/LCK.." + name;
}

// Fake modem lines: the state a real port has after open (both raised), changed by the
// modem-control ioctls; every request is logged.
struct FakeLines {
  static inline int state = 0;
  static inline std::vector<unsigned long> log;
  static int Ioctl(int fd, unsigned long request, void* arg)
  {
    log.push_back(request);
    if (request == TIOCMBIS) state |= *static_cast<int*>(arg);
    else if (request == TIOCMBIC) state &= ~*static_cast<int*>(arg);
    else if (request == TIOCSBRK) state |= 0x10000;
    else if (request == TIOCCBRK) state &= ~0x10000;
    else return ::ioctl(fd, request, arg);
    return 0;
  }
};
constexpr int kBreak = 0x10000;

class PortIOTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_FALSE(m_pty.slave.empty());
    setenv("VARTUMO_COM2", m_pty.slave.c_str(), 1);
    FakeLines::state = TIOCM_RTS | TIOCM_DTR;  // Linux raises both when a port is opened
    FakeLines::log.clear();
    SerialLines_SetIoctlHook(FakeLines::Ioctl);
    MachineConfig.PttPortNumber = 2;
  }
  void TearDown() override
  {
    ComPort_CloseIfOpen();
    SerialLines_SetIoctlHook(nullptr);
    unsetenv("VARTUMO_COM2");
  }
  Pty m_pty;
};

// Opened: the lines drop at once, the lock file names this process until the close, and a
// pseudo-terminal is not held with the exclusive flag (it would outlive a copy killed with -9).
TEST_F(PortIOTest, OpenLocksThePortAndDropsRtsAndDtrAtOnce)
{
  ASSERT_TRUE(ComPort_Open());
  ASSERT_GE(FakeLines::log.size(), 1u);
  EXPECT_EQ(FakeLines::log[0], static_cast<unsigned long>(TIOCMBIC)) << "lines dropped first";
  EXPECT_EQ(FakeLines::state, 0);
  int excl = 1;
  ASSERT_EQ(::ioctl(g_ComPortHandle, TIOCGEXCL, &excl), 0);
  EXPECT_EQ(excl, 0);
  const std::string lockFile = PtyLockFile(m_pty.slave);
  EXPECT_EQ(std::stoi(vt_test::ReadWholeFile(lockFile)), ::getpid());

  // Keying by line number: 1 TXD, 2 RTS, 3 DTR; others nothing. Each keeps the other lines.
  struct Case { int line; int bit; };
  for (Case c : {Case{1, kBreak}, Case{2, TIOCM_RTS}, Case{3, TIOCM_DTR}, Case{0, 0}, Case{4, 0}}) {
    SCOPED_TRACE(c.line);
    MachineConfig.PttLineNr = c.line;
    FakeLines::state = TIOCM_CD;  // an unrelated line that must stay
    ComPort_SetKeyingOutput(true);
    EXPECT_EQ(FakeLines::state, TIOCM_CD | c.bit);
    ComPort_SetKeyingOutput(false);
    EXPECT_EQ(FakeLines::state, TIOCM_CD);
  }
  FakeLines::state = TIOCM_RTS | TIOCM_DTR | kBreak;
  EXPECT_TRUE(ComPort_Close());
  EXPECT_EQ(FakeLines::state, 0) << "closing leaves no line keyed";
  EXPECT_EQ(g_ComPortHandle, -1);
  EXPECT_FALSE(std::filesystem::exists(lockFile));
  EXPECT_FALSE(ComPort_Close());
}

TEST_F(PortIOTest, PortNumbersDevicesAndFailuresAreReportedNotPretended)
{
  EXPECT_EQ(SerialLines_DeviceName(2), m_pty.slave);
  EXPECT_EQ(SerialLines_DeviceName(1), getenv("VARTUMO_COM1") ? getenv("VARTUMO_COM1") : "/dev/ttyS0");
  EXPECT_EQ(SerialLines_DeviceName(4), getenv("VARTUMO_COM4") ? getenv("VARTUMO_COM4") : "/dev/ttyS3");
  EXPECT_EQ(SerialLines_DeviceName(5), "");

  ASSERT_TRUE(ComPort_Open());
  MachineConfig.PttPortNumber = 0;  // no port: closes the open one
  EXPECT_FALSE(ComPort_Open());
  EXPECT_EQ(g_ComPortHandle, -1);
  EXPECT_EQ(g_ComPortBaseAddress, 0);
  EXPECT_FALSE(ComPort_SetRTS(true));
  MachineConfig.PttPortNumber = -1;
  EXPECT_FALSE(ComPort_Open());

  // A port that cannot be opened: the setters say so instead of claiming success.
  vt_test::TempDir dir;
  vt_test::WriteWholeFile(dir.file("notatty"), "x");
  setenv("VARTUMO_COM3", dir.file("notatty").c_str(), 1);
  MachineConfig.PttPortNumber = 3;
  EXPECT_FALSE(ComPort_Open());
  EXPECT_EQ(errno, ENOTTY);
  EXPECT_FALSE(ComPort_SetDTR(true));
  EXPECT_FALSE(ComPort_SetTXD(true));
  // Keying then says so once, as a port not opened (nobody holds it), with the system's reason.
  std::vector<std::pair<std::string, bool>> notices;
  ComPort_SetNoticeHook([&](const std::string& text, bool inUse) { notices.emplace_back(text, inUse); });
  MachineConfig.PttLineNr = 2;
  ComPort_SetKeyingOutput(true);
  ComPort_SetKeyingOutput(false);
  ComPort_SetKeyingOutput(true);
  ComPort_SetNoticeHook(nullptr);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_FALSE(notices[0].second);
  EXPECT_NE(notices[0].first.find(std::strerror(ENOTTY)), std::string::npos) << notices[0].first;
  unsetenv("VARTUMO_COM3");
}

// ---- Who else holds the port

// Opens of a device as the kernel reports them (inotify), by whichever process.
class OpenWatch {
public:
  explicit OpenWatch(const std::string& path)
  {
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd >= 0) ::inotify_add_watch(m_fd, path.c_str(), IN_OPEN);
  }
  ~OpenWatch()
  {
    if (m_fd >= 0) ::close(m_fd);
  }
  bool Valid() const { return m_fd >= 0; }
  // Opens since the last call.
  int Opens()
  {
    int n = 0;
    alignas(inotify_event) char buf[4096];
    for (ssize_t len; (len = ::read(m_fd, buf, sizeof buf)) > 0;) {
      for (ssize_t off = 0; off < len;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + off);
        n += (e->mask & IN_OPEN) != 0;
        off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return n;
  }

private:
  int m_fd = -1;
};

constexpr uid_t kRoot = 0;
constexpr uid_t kNobody = 65534;

// The users a case runs as: this one, and a normal user too when this is root.
std::vector<uid_t> Users()
{
  if (::geteuid() == kRoot) return {kRoot, kNobody};
  return {::geteuid()};
}

// A child process becomes uid (from root), as a program started by that user: dumpable, so
// that the user's other processes may look at its descriptors.
void BecomeUser(uid_t uid)
{
  if (uid == ::geteuid()) return;
  if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(97);
  ::prctl(PR_SET_DUMPABLE, 1);
}

std::string ProgramOf(pid_t pid)
{
  std::string comm = vt_test::ReadWholeFile("/proc/" + std::to_string(pid) + "/comm");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

// How a holder uses the port.
enum class Take { Copy, Plain, LockFile, Exclusive };

// A process of its own that takes the device and waits to be killed.
class Holder {
public:
  Holder(const std::string& device, Take how, uid_t uid)
  {
    int ready[2];
    if (::pipe(ready) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(ready[0]);
      BecomeUser(uid);
      bool ok = true;
      if (how == Take::Copy) {
        ok = SerialLines_Open(device) >= 0;  // another copy of this program
      } else if (how == Take::LockFile) {
        // A program that only locks the port (a dialler between calls).
        const int fd = ::open(PtyLockFile(device).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        const std::string pid = std::to_string(::getpid());
        ok = fd >= 0 && ::write(fd, (std::string(10 - pid.size(), ' ') + pid + "\n").c_str(), 11) == 11;
      } else {
        const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ok = fd >= 0 && (how == Take::Plain || ::ioctl(fd, TIOCEXCL, nullptr) == 0);
      }
      const char c = ok ? '1' : '0';
      (void)!::write(ready[1], &c, 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    m_ready = m_pid > 0 && ::read(ready[0], &c, 1) == 1 && c == '1';
    ::close(ready[0]);
  }
  ~Holder() { Kill(); }
  void Kill()
  {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }
  pid_t Pid() const { return m_pid; }
  bool Ready() const { return m_ready; }

private:
  pid_t m_pid = -1;
  bool m_ready = false;
};

// Runs a start of the program's keying port (ComPort_Open on COM2) in a child process as uid,
// as a second copy would. The outcome in words: "opened" or "refused errno=<n>", the number of
// line calls, whether the port was open exclusively, then what went to the Errors page; then
// extra(), when given, while the port is open.
std::string StartCopy(uid_t uid, const std::function<std::string()>& extra = {})
{
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    BecomeUser(uid);
    char text[256];
    while (GetSoundThdMessage(text, sizeof text)) {
    }
    FakeLines::log.clear();
    const bool opened = ComPort_Open();
    const int err = errno;
    std::string r = opened ? "opened" : "refused errno=" + std::to_string(err);
    int excl = 0;
    if (opened) ::ioctl(g_ComPortHandle, TIOCGEXCL, &excl);
    r += " lines=" + std::to_string(FakeLines::log.size()) + " excl=" + std::to_string(excl) + "\n";
    while (GetSoundThdMessage(text, sizeof text)) r += std::string(text) + "\n";
    if (extra) r += extra();
    ComPort_CloseIfOpen();
    (void)!::write(out[1], r.data(), r.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string r;
  char buf[512];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) r.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) r += "child failed";
  return r;
}

// A pseudo-terminal for one case, COM2 pointing at it, usable by uid.
struct CasePort {
  explicit CasePort(uid_t uid)
  {
    setenv("VARTUMO_COM2", pty.slave.c_str(), 1);
    if (uid != ::geteuid() && ::chown(pty.slave.c_str(), uid, uid) != 0) pty.slave.clear();
  }
  ~CasePort()
  {
    if (!pty.slave.empty()) ::unlink(PtyLockFile(pty.slave).c_str());  // a stale one left
  }
  Pty pty;
};

// A port that another copy of the program or another program uses is refused before it is
// opened, as root (whom Linux's exclusive flag does not hold out) and as a user: the refused
// start opens nothing (on a serial port the open alone would raise RTS and DTR under the first
// user's hands), calls nothing on the line, and says once who holds the port.
TEST_F(PortIOTest, APortInUseIsRefusedWithoutAnyOpenOfTheDevice)
{
  const struct {
    const char* what;
    Take how;
  } holders[] = {{"another copy", Take::Copy},
                 {"another program holding it plainly", Take::Plain},
                 {"another program with the lock file only", Take::LockFile},
                 {"another program holding it exclusively", Take::Exclusive}};
  for (const uid_t uid : Users()) {
    for (const auto& h : holders) {
      SCOPED_TRACE(std::string(h.what) + (uid == kRoot ? ", as root" : ", as a user"));
      CasePort port(uid);
      ASSERT_FALSE(port.pty.slave.empty());
      Holder holder(port.pty.slave, h.how, uid);
      ASSERT_TRUE(holder.Ready());
      OpenWatch watch(port.pty.slave);
      ASSERT_TRUE(watch.Valid());
      const std::string said = StartCopy(uid);
      EXPECT_EQ(watch.Opens(), 0) << "the refused copy opened the device: " << said;
      EXPECT_EQ(said.rfind("refused errno=" + std::to_string(EBUSY) + " lines=0 ", 0), 0u) << said;
      EXPECT_NE(said.find("COM2 (" + port.pty.slave + "): in use by another program"), std::string::npos)
          << said;
      EXPECT_NE(said.find(ProgramOf(holder.Pid()) + " (pid " + std::to_string(holder.Pid()) + ")"),
                std::string::npos)
          << said;
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << "said once: " << said;

      // The watch sees an open: once the holder has gone, a start opens the port.
      if (h.how == Take::Exclusive) continue;  // its leftover flag: the next test
      holder.Kill();
      EXPECT_EQ(StartCopy(uid).rfind("opened", 0), 0u);
      EXPECT_GE(watch.Opens(), 1);
    }
  }
}

// A holder killed with -9 leaves nothing that keeps the next start out when no process uses
// the port any more: a stale lock file (its process is gone) is replaced, and an exclusive flag
// left on a pseudo-terminal (it stays while the other side is open) is cleared as root. A user
// cannot clear the flag: the refusal says what it is instead of naming a program that is not
// there. A copy of this program leaves no such flag on a pseudo-terminal.
TEST_F(PortIOTest, AHolderKilledWithMinus9LeavesNothingThatKeepsTheNextStartOut)
{
  for (const uid_t uid : Users()) {
    const bool root = uid == kRoot;
    for (const Take how : {Take::Copy, Take::LockFile, Take::Exclusive}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(how)) + (root ? ", as root" : ", as a user"));
      CasePort port(uid);
      ASSERT_FALSE(port.pty.slave.empty());
      const std::string lockFile = PtyLockFile(port.pty.slave);
      {
        Holder holder(port.pty.slave, how, uid);
        ASSERT_TRUE(holder.Ready());
      }  // kill -9
      const std::string said = StartCopy(uid, [&] {
        // While open, the lock file names the new owner.
        std::ifstream in(lockFile);
        int pid = 0;
        in >> pid;
        return pid == ::getpid() ? std::string("lock=mine\n") : "lock=" + std::to_string(pid) + "\n";
      });
      if (how == Take::Exclusive && !root) {
        EXPECT_EQ(said.rfind("refused errno=" + std::to_string(EBUSY), 0), 0u) << said;
        EXPECT_EQ(said.find("in use by another program"), std::string::npos) << said;
        // Another user's processes are hidden from this one: it says what it cannot tell apart.
        EXPECT_NE(said.find("left"), std::string::npos) << said;
        EXPECT_NE(said.find("root"), std::string::npos) << said;
        continue;
      }
      EXPECT_EQ(said.rfind("opened lines=", 0), 0u) << said;
      EXPECT_NE(said.find(" excl=0\n"), std::string::npos) << "a pseudo-terminal is left without the flag: " << said;
      if (how == Take::Exclusive) {
        EXPECT_NE(said.find("exclusive flag left by a program that ended was cleared"), std::string::npos)
            << said;
      }
      EXPECT_NE(said.find("lock=mine\n"), std::string::npos) << said;
      EXPECT_FALSE(std::filesystem::exists(lockFile)) << "removed at close";
    }
  }
}

// The system's own ioctl, with the modem-control calls counted.
struct CountedLines {
  static inline int modemCalls = 0;
  static int Ioctl(int fd, unsigned long request, void* arg)
  {
    if (request == TIOCMBIS || request == TIOCMBIC) ++modemCalls;
    return ::ioctl(fd, request, arg);
  }
};

// A port that cannot key: a pseudo-terminal answers every modem-control call with ENOTTY. The
// first failure of the opened port is said on the Errors page with the port's name and the
// system's reason, once; keying goes on being tried. Opening the port again says it again, and
// a port whose lines work says nothing.
TEST_F(PortIOTest, ALineThatCannotBeSetIsSaidOnceWithThePortAndTheReason)
{
  SerialLines_SetIoctlHook(CountedLines::Ioctl);
  std::vector<std::string> said;
  SetDebugSink([&](const std::string& line) {
    if (line.find(m_pty.slave) != std::string::npos) said.push_back(line);
  });
  MachineConfig.PttLineNr = 2;  // RTS
  ASSERT_TRUE(ComPort_Open());
  CountedLines::modemCalls = 0;
  for (int i = 0; i < 3; ++i) {
    ComPort_SetKeyingOutput(true);
    ComPort_SetKeyingOutput(false);
  }
  EXPECT_EQ(CountedLines::modemCalls, 6) << "every keying is tried";
  EXPECT_FALSE(ComPort_SetDTR(true)) << "a refused line is not reported as set";
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("COM2"), std::string::npos) << said[0];
  EXPECT_NE(said[0].find("RTS"), std::string::npos) << said[0];
  EXPECT_NE(said[0].find(std::strerror(ENOTTY)), std::string::npos) << said[0];

  ASSERT_TRUE(ComPort_Open());
  EXPECT_FALSE(ComPort_SetDTR(true));
  EXPECT_FALSE(ComPort_SetRTS(true));
  ASSERT_EQ(said.size(), 2u);
  EXPECT_NE(said[1].find("DTR"), std::string::npos) << said[1];

  SerialLines_SetIoctlHook(FakeLines::Ioctl);
  ASSERT_TRUE(ComPort_Open());
  EXPECT_TRUE(ComPort_SetRTS(true));
  EXPECT_TRUE(ComPort_SetRTS(false));
  EXPECT_EQ(said.size(), 2u);
  SetDebugSink(nullptr);
}

TEST(SerialLines, BreakOnAPseudoTerminal)
{
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  const int fd = SerialLines_Open(pty.slave);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(SerialLines_SetBreak(fd, true));
  EXPECT_TRUE(SerialLines_SetBreak(fd, false));
  EXPECT_TRUE(SerialLines_Close(fd));
  EXPECT_FALSE(SerialLines_Close(-1));
  EXPECT_FALSE(SerialLines_SetBreak(-1, true));
}

// ---- Speaker

std::vector<input_event> ReadEvents(const std::string& path)
{
  const std::string bytes = vt_test::ReadWholeFile(path);
  std::vector<input_event> out(bytes.size() / sizeof(input_event));
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(input_event));
  return out;
}

TEST(Speaker, TonesReachTheToneDeviceAndExitSilencesIt)
{
  vt_test::TempDir dir;
  const std::string dev = dir.file("event-spkr");
  vt_test::WriteWholeFile(dev, "");
  ASSERT_TRUE(Speaker_OpenDevice(dev.c_str(), SPEAKER_EVENT_DEVICE));
  CLI_SetSpeakerToneFunc(SpeakerTone);  // as the program's start-up does
  ASSERT_EQ(CLI_ExecuteMacro(2, "sound 1000"), 0);
  SpeakerTone(-5);
  std::vector<input_event> ev = ReadEvents(dev);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].type, EV_SND);
  EXPECT_EQ(ev[0].code, SND_TONE);
  EXPECT_EQ(ev[0].value, 1000);
  EXPECT_EQ(ev[1].value, 0);
  Speaker_Close();

  // A program that ends while the speaker sounds leaves it silent: by exit, quick_exit or a
  // fatal signal.
  for (int how = 0; how < 3; ++how) {
    SCOPED_TRACE(how);
    const std::string path = dir.file("spkr" + std::to_string(how));
    vt_test::WriteWholeFile(path, "");
    const pid_t pid = ::fork();
    if (pid == 0) {
      Speaker_OpenDevice(path.c_str(), SPEAKER_EVENT_DEVICE);
      Speaker_Tone(880);
      if (how == 0) std::exit(0);
      if (how == 1) std::quick_exit(0);
      ::raise(SIGTERM);
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (how == 2) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    }
    ev = ReadEvents(path);
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev.front().value, 880);
    EXPECT_EQ(ev.back().value, 0);
  }
}

}  // namespace

// A lock file that cannot be read (here a link, which is never followed) may name a running
// process: the port is refused without an open, the lock file named; once it is gone a start
// opens the port. It counted as free, and the port was opened under its holder's hands.
TEST_F(PortIOTest, ALockFileThatCannotBeReadHoldsThePort)
{
  CasePort port(kRoot);
  ASSERT_FALSE(port.pty.slave.empty());
  const std::string lockFile = PtyLockFile(port.pty.slave);
  ASSERT_EQ(::symlink("/nonexistent-lock-target", lockFile.c_str()), 0) << std::strerror(errno);
  OpenWatch watch(port.pty.slave);
  ASSERT_TRUE(watch.Valid());
  const std::string said = StartCopy(kRoot);
  EXPECT_EQ(watch.Opens(), 0) << said;
  EXPECT_EQ(said.rfind("refused errno=" + std::to_string(EBUSY), 0), 0u) << said;
  EXPECT_NE(said.find("in use by another program: lock file " + lockFile + " cannot be read"), std::string::npos)
      << said;
  ASSERT_EQ(::unlink(lockFile.c_str()), 0);
  EXPECT_EQ(StartCopy(kRoot).rfind("opened", 0), 0u);
}

// The pid of a lock file's content, as any program may write it: text (ten digits, leading
// blanks), the older binary form of four bytes (also when its first byte reads as a digit), and
// content that names none.
TEST(SerialPortLockTest, PidOfALockFilesContent)
{
  const struct {
    std::string content;
    int pid;
  } cases[] = {
      {"       812\n", 812},
      {"812", 812},
      {std::string("\x2c\x03\x00\x00", 4), 812},
      {std::string("01\x00\x00", 4), 12592},
      {"", 0},
      {"minicom\n", 0},
      {"       -12\n", 0},
      {"99999999999\n", 0},
  };
  for (const auto& k : cases)
    EXPECT_EQ(SerialPortLock_ParsePid(k.content.data(), k.content.size()), k.pid) << k.content;
}
