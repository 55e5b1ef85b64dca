// The check of the Task Scheduler on a thread of its own: where its work
// and its end run, what happens to an error, and to a check whose owner
// goes first.
#include "platform/rtl/Win.h"
#include "scheduling/SchedulerCheck.h"
#include "platform/com/ComUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"

#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <objbase.h>

TEST(SchedulerCheck, WorksInAnApartmentOfItsOwnAndEndsOnTheMainThread) {
  APTTYPE apartment = APTTYPE_CURRENT;
  DWORD workThread = 0, doneThread = 0;
  int seen = 0;
  auto data = std::make_shared<int>(0);
  {
    TSchedulerCheck check(
        [&, data] {
          workThread = GetCurrentThreadId();
          APTTYPEQUALIFIER qualifier;
          if (FAILED(CoGetApartmentType(&apartment, &qualifier))) apartment = APTTYPE_CURRENT;
          *data = 42;
        },
        [&, data] {
          doneThread = GetCurrentThreadId();
          seen = *data;
        });
    check.Wait();
    EXPECT_EQ(42, seen);  // Wait returns once the end has run
  }
  EXPECT_NE(GetCurrentThreadId(), workThread);
  EXPECT_EQ(APTTYPE_MTA, apartment);
  EXPECT_EQ(GetCurrentThreadId(), doneThread);
}

TEST(SchedulerCheck, AnErrorOfTheWorkGoesToTheQueueInsteadOfTheEnd) {
  std::exception_ptr reported;
  const TQueueExceptionHandler previous =
      SetQueueExceptionHandler([&](const std::exception_ptr& E) { reported = E; });
  bool done = false;
  {
    TSchedulerCheck check([] { throw EOleSysError(E_ACCESSDENIED); }, [&] { done = true; });
    check.Wait();
  }
  try {
    CheckSynchronize();  // raises what the queue still holds
  } catch (...) {
    reported = std::current_exception();
  }
  SetQueueExceptionHandler(previous);
  EXPECT_FALSE(done);
  ASSERT_TRUE(reported) << "the error was dropped";
  try {
    std::rethrow_exception(reported);
  } catch (const EOleSysError& e) {
    EXPECT_EQ(E_ACCESSDENIED, e.ErrorCode);
  }
}

TEST(SchedulerCheck, ItsOwnerGoingFirstWaitsForTheWorkAndDropsTheEnd) {
  TEvent started, answer;
  std::atomic<bool> working{false};
  bool done = false;
  {
    TSchedulerCheck check(
        [&] {
          working = true;
          started.SetEvent();
          answer.WaitFor(60000);
          working = false;
        },
        [&] { done = true; });
    ASSERT_EQ(wrSignaled, started.WaitFor(60000));
    answer.SetEvent();
  }
  EXPECT_FALSE(working);
  CheckSynchronize();
  EXPECT_FALSE(done);
}
