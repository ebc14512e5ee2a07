// The Qt event loop serves Synchronize() calls once the bridge is installed.
#include "platform/QtSyncBridge.h"
#include "platform/Threads.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

// A suspended worker whose three Synchronize calls only the Qt event loop can serve; the third
// call stops that loop.
class AskingThread : public TThread {
public:
  AskingThread() : TThread(true) {}
  ~AskingThread() override { WaitFor(); }
  std::thread::id ranOn;
  int calls = 0;

protected:
  void Execute() override
  {
    for (int i = 0; i < 3; ++i)
      Synchronize([this] {
        ranOn = std::this_thread::get_id();
        // Quitting on the third call makes app.exec() return only after every queued call has run.
        if (++calls == 3) QCoreApplication::quit();
      });
  }
};

TEST(QtSyncBridge, EventLoopRunsTheQueuedCalls)
{
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  InstallQtSyncBridge();
  bool timedOut = false;
  // If the bridge never serves the calls, this timer still ends the loop after 60 s and timedOut
  // fails the test instead of hanging it.
  QTimer::singleShot(60000, &app, [&] {
    timedOut = true;
    app.quit();
  });
  {
    AskingThread t;
    t.Resume();
    app.exec();
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(t.WaitFor(60000));
    EXPECT_EQ(t.calls, 3);
    // The calls ran on the thread that ran app.exec().
    EXPECT_EQ(t.ranOn, std::this_thread::get_id());
  }
  RemoveQtSyncBridge();
}

}  // namespace
