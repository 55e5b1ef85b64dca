/*
 * Checks how worker threads run, end, fail and pass calls to the main thread. The test itself is
 * that main thread, so a synchronized call completes only while the test waits in WaitFor, calls
 * CheckSynchronize or dispatches messages, and each route has its own test. Bodies capture the
 * test's locals by reference and mostly without locks: the values are read after a wait has
 * ordered the two threads. Such locals must be declared before the thread object, so that its
 * destructor, which waits for the body, runs while they still exist.
 */
#include "platform/rtl/Threads.h"
#include "tools/testsupport/ScopedHook.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace {

// A thread whose body is a lambda given by the test.
class TTestThread : public TThread {
 public:
  // Passing true creates the thread suspended, so Execute cannot run before FBody is set. Tests
  // must call Start themselves.
  explicit TTestThread(std::function<void(TTestThread&)> Body, TThreadHost Host = thOwnThread)
      : TThread(true, Host), FBody(std::move(Body)) {}
  // Waits here and not in the base class, because by then FBody, which Execute is still using,
  // would be gone. A thread never started is skipped, since WaitFor throws for it. Terminate only
  // sets a flag, so a body that does not poll it has to end by itself.
  ~TTestThread() override {
    if (!Suspended()) {
      Terminate();
      WaitFor();
    }
  }
  using TThread::Synchronize;

 protected:
  void Execute() override { FBody(*this); }

 private:
  std::function<void(TTestThread&)> FBody;
};

// Runs the main thread's messages as a modal loop does (no CheckSynchronize)
// until Done is set; gives up after a generous while, so that a fault fails
// the test instead of hanging it.
void PumpUntil(const std::atomic<bool>& Done) {
  // 1200 waits of at most 50 ms make about a minute when no message arrives.
  for (int i = 0; i < 1200 && !Done; ++i) {
    // With no handles this sleeps until input or the timeout. The timeout matters because setting
    // Done posts no message and must still be noticed.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

}  // namespace

TEST(Threads, MainThreadIsTheProcessFirstThread) {
  // gtest runs the tests on the thread that ran main().
  EXPECT_EQ(MainThreadID(), GetCurrentThreadId());
}

TEST(Threads, SynchronizeIsServedWhileTheMainThreadWaitsFor) {
  std::vector<DWORD> ranOn;
  TTestThread t([&](TTestThread& self) {
    // The worker is blocked during each call, so the vector needs no lock.
    for (int i = 0; i < 3; ++i) self.Synchronize([&] { ranOn.push_back(GetCurrentThreadId()); });
    self.ReturnValue = 7;
  });
  t.Start();
  // If WaitFor merely blocked, the worker would wait for the main thread and the main thread for
  // the worker.
  EXPECT_EQ(t.WaitFor(), 7u);
  EXPECT_TRUE(t.Finished());
  EXPECT_EQ(ranOn, std::vector<DWORD>(3, MainThreadID()));
}

TEST(Threads, SynchronizeIsServedByAnyMessageLoop) {
  std::atomic<bool> done{false};
  DWORD ranOn = 0;
  TTestThread t([&](TTestThread& self) {
    self.Synchronize([&] { ranOn = GetCurrentThreadId(); });
    done = true;
  });
  t.Start();
  // Dispatched messages alone serve the call here; WaitFor comes only after the check.
  PumpUntil(done);
  EXPECT_TRUE(done);
  EXPECT_EQ(ranOn, MainThreadID());
  t.WaitFor();
}

TEST(Threads, CheckSynchronizeWaitsForAndRunsTheQueue) {
  std::atomic<bool> done{false};
  std::vector<int> order;
  TTestThread t([&](TTestThread& self) {
    TThread::Queue(&self, [&] { order.push_back(1); });
    TThread::Queue(&self, [&] { order.push_back(2); });
    // Queue returns at once while Synchronize waits, so its return proves that the two earlier
    // calls have run too.
    self.Synchronize([&] { order.push_back(3); });
    done = true;
  });
  t.Start();
  // At most 600 rounds of 100 ms, so a lost call fails the test after a minute.
  for (int i = 0; i < 600 && !done; ++i) CheckSynchronize(100);
  EXPECT_TRUE(done);
  t.WaitFor();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(CheckSynchronize(0));
}

TEST(Threads, SynchronizeOnTheMainThreadRunsDirectly) {
  int calls = 0;
  // On the main thread both calls run before they return, as waiting for the queue would block the
  // very thread that serves it. An exception therefore goes straight to the caller.
  TThread::Synchronize(nullptr, [&] { ++calls; });
  TThread::Queue(nullptr, [&] { ++calls; });
  EXPECT_EQ(calls, 2);
  EXPECT_THROW(TThread::Synchronize(nullptr, [] { throw EConvertError(L"direct"); }), EConvertError);
}

TEST(Threads, ExceptionOfTheSynchronizedMethodReachesTheWorker) {
  std::wstring caught;
  DWORD thrownOn = 0;
  TTestThread t([&](TTestThread& self) {
    try {
      self.Synchronize([&] {
        thrownOn = GetCurrentThreadId();
        throw EConvertError(L"bad value");
      });
    } catch (const EConvertError& e) {
      caught = e.Message;
    }
  });
  t.Start();
  t.WaitFor();
  EXPECT_EQ(thrownOn, MainThreadID());
  EXPECT_EQ(caught, L"bad value");
  // The body caught the exception itself, so nothing escaped Execute to be recorded.
  EXPECT_FALSE(t.FatalException);
}

TEST(Threads, ExceptionsOfQueuedMethodsReachTheHandlerAfterTheirBatch) {
  std::vector<int> ran;
  // What the handler got, and how many methods had run by then.
  std::vector<std::pair<std::wstring, size_t>> reported;
  testsupport::TScopedHook handler(SetQueueExceptionHandler, [&](const std::exception_ptr& E) {
    // Noting how many methods have run shows the timing: a count of 3 with the first error means
    // that the batch was finished before anything was reported.
    reported.emplace_back(testsupport::MessageOf(E), ran.size());
  });
  TEvent queued;
  std::atomic<bool> done{false};
  std::wstring caught;
  TTestThread t([&](TTestThread& self) {
    TThread::Queue(&self, [&] {
      ran.push_back(1);
      throw EConvertError(L"first");
    });
    TThread::Queue(&self, [&] { ran.push_back(2); });
    TThread::Queue(&self, [&] {
      ran.push_back(3);
      throw EConvertError(L"second");
    });
    queued.SetEvent();
    // A waiting caller still gets its own exception back.
    try {
      self.Synchronize([] { throw EConvertError(L"synchronized"); });
    } catch (const EConvertError& e) {
      caught = e.Message;
    }
    done = true;
  });
  t.Start();
  // One batch: all three are waiting before the message loop runs.
  ASSERT_EQ(queued.WaitFor(60000), wrSignaled);
  PumpUntil(done);
  t.WaitFor();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  // The synchronized exception is missing here because it went back to its waiting caller instead.
  EXPECT_EQ(reported, (std::vector<std::pair<std::wstring, size_t>>{{L"first", 3}, {L"second", 3}}));
  EXPECT_EQ(caught, L"synchronized");
}

TEST(Threads, CheckSynchronizeRaisesTheFirstQueuedErrorAndReportsTheRest) {
  std::vector<std::wstring> reported;
  testsupport::TScopedHook handler(SetQueueExceptionHandler,
                                   [&](const std::exception_ptr& E) { reported.push_back(testsupport::MessageOf(E)); });
  TTestThread t([&](TTestThread& self) {
    // The body ends without waiting for its calls; they stay queued after the thread has finished.
    TThread::Queue(&self, [] { throw EConvertError(L"first"); });
    TThread::Queue(&self, [] { throw EConvertError(L"second"); });
  });
  t.Start();
  // Waits without serving the queue, so that both come in one batch.
  ASSERT_EQ(WaitForSingleObject(t.Handle(), 60000), WAIT_OBJECT_0);
  try {
    // One call can raise only one exception, so the first is thrown here and the second goes to
    // the handler.
    CheckSynchronize();
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, L"first");
  }
  EXPECT_EQ(reported, std::vector<std::wstring>{L"second"});
  t.WaitFor();
}

TEST(Threads, ExceptionInExecuteLandsInFatalException) {
  TTestThread t([](TTestThread&) { throw EInOutError(L"disk gone", 21); });
  t.Start();
  // WaitFor does not rethrow what ended the body. The exception is kept with its type, so the
  // error code 21 survives.
  t.WaitFor();
  ASSERT_TRUE(t.FatalException);
  try {
    std::rethrow_exception(t.FatalException);
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Message, L"disk gone");
    EXPECT_EQ(e.ErrorCode, 21u);
  }
  EXPECT_TRUE(t.Finished());
}

TEST(Threads, TerminateSetsTheFlagThatExecutePolls) {
  TEvent running;
  TTestThread t([&](TTestThread& self) {
    running.SetEvent();
    while (!self.Terminated()) Sleep(1);
    self.ReturnValue = -1;
  });
  EXPECT_TRUE(t.Suspended());
  t.Start();
  EXPECT_FALSE(t.Suspended());
  // Makes sure the body is running before the flag is checked and set.
  ASSERT_EQ(running.WaitFor(), wrSignaled);
  EXPECT_FALSE(t.Terminated());
  t.Terminate();
  EXPECT_TRUE(t.Terminated());
  // The body's -1 comes back as an unsigned 32-bit value.
  EXPECT_EQ(t.WaitFor(), 0xFFFFFFFFu);
}

TEST(Threads, OnTerminateRunsOnTheMainThreadAfterExecute) {
  std::vector<std::string> steps;
  DWORD ranOn = 0;
  TThread* seen = nullptr;
  TTestThread t([&](TTestThread&) { steps.push_back("execute"); });
  t.OnTerminate = [&](TThread* sender) {
    steps.push_back("terminate");
    ranOn = GetCurrentThreadId();
    seen = sender;
  };
  t.Start();
  // WaitFor must also serve OnTerminate, as the checks right after it expect both steps.
  t.WaitFor();
  EXPECT_EQ(steps, (std::vector<std::string>{"execute", "terminate"}));
  EXPECT_EQ(ranOn, MainThreadID());
  EXPECT_EQ(seen, &t);
}

namespace {

// Deletes itself when it ends. The counter belongs to the test and is held by reference, since the
// object cannot be asked once it is gone.
class TSelfFreeing : public TThread {
 public:
  explicit TSelfFreeing(std::atomic<int>& Deleted) : TThread(true), FDeleted(Deleted) {
    // Set in the constructor because after Start the object may vanish at any moment.
    FreeOnTerminate = true;
  }
  ~TSelfFreeing() override { ++FDeleted; }

 protected:
  // Throwing shows that the object is freed after a failed run as well.
  void Execute() override { throw Exception(L"not fatal for the process"); }

 private:
  std::atomic<int>& FDeleted;
};

}  // namespace

TEST(Threads, FreeOnTerminateDeletesTheObjectAfterOnTerminate) {
  std::atomic<int> deleted{0};
  bool terminated = false;
  auto* t = new TSelfFreeing(deleted);
  t->OnTerminate = [&](TThread* sender) {
    terminated = true;
    EXPECT_TRUE(sender->FatalException);
  };
  t->Start();
  // From Start on, the pointer is not used: WaitFor would touch an object that may already be
  // deleted, so the loop watches the counter while serving OnTerminate.
  for (int i = 0; i < 600 && deleted == 0; ++i) CheckSynchronize(100);
  EXPECT_TRUE(terminated);
  EXPECT_EQ(deleted, 1);
}

TEST(Threads, DestroyingAThreadThatNeverStartedRunsNothing) {
  bool ran = false;
  {
    // The inner block runs the destructor before the flag is checked. WaitFor has to throw here,
    // because waiting for a thread that never started would not end.
    TTestThread t([&](TTestThread&) { ran = true; });
    EXPECT_THROW(t.WaitFor(), Exception);
  }
  EXPECT_FALSE(ran);
}

// A worker is idle again before its task's end shows: tasks started one
// after the other, each as the one before ends, run on one worker.
TEST(Threads, TasksStartedAsEachEndsShareOneWorker) {
  std::vector<DWORD> ranOn;
  for (int i = 0; i < 1000; ++i) {
    // Each round builds a new thread object, but thWorker runs it on a shared worker, so the
    // recorded thread id must stay the same through all 1000 rounds.
    TTestThread t([&](TTestThread&) { ranOn.push_back(GetCurrentThreadId()); }, thWorker);
    t.Start();
    t.WaitFor();
  }
  ASSERT_EQ(ranOn.size(), 1000u);
  EXPECT_NE(ranOn.front(), GetCurrentThreadId());
  EXPECT_EQ(std::count(ranOn.begin(), ranOn.end(), ranOn.front()), 1000);
}

TEST(Threads, PriorityRoundTrips) {
  TEvent release;
  TTestThread t([&](TTestThread&) { release.WaitFor(); });
  // The priorities are set while the thread is still suspended. tpNormal comes last so that the
  // body then runs at the usual level.
  for (TThreadPriority p : {tpIdle, tpLowest, tpLower, tpHigher, tpHighest, tpTimeCritical, tpNormal}) {
    t.SetPriority(p);
    EXPECT_EQ(t.Priority(), p);
  }
  t.Start();
  release.SetEvent();
  t.WaitFor();
}

TEST(Threads, EventResetModes) {
  // The first argument selects manual reset, the second the initial state. A manual event stays
  // signaled through any number of waits until ResetEvent; the automatic one below is used up by
  // its first successful wait.
  TEvent manual(true, false);
  EXPECT_EQ(manual.WaitFor(0), wrTimeout);
  manual.SetEvent();
  EXPECT_EQ(manual.WaitFor(0), wrSignaled);
  EXPECT_EQ(manual.WaitFor(0), wrSignaled);
  manual.ResetEvent();
  EXPECT_EQ(manual.WaitFor(0), wrTimeout);

  TEvent automatic(false, true);
  EXPECT_EQ(automatic.WaitFor(0), wrSignaled);
  EXPECT_EQ(automatic.WaitFor(0), wrTimeout);
}
