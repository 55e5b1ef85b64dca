// Entry point of every test executable. ctest judges an executable by its
// exit code, which is not zero when a test failed, when a test skipped for a
// reason that is not on the list of Skips.h, or when the filter ran no test.
// The closing line "N passed, N failed, N skipped" is for people.
//
// Without a --gtest_filter of its own, a run leaves out the tests that run
// only from ctest entries of their own (SUITE_EXCLUDE, a ':' list of
// patterns that those entries add to the executable's main entry) and the
// test suites named "...Child", which tests start as child processes by name.
#include "platform/rtl/Win.h"
#include "tools/testsupport/Skips.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class Summary : public testing::EmptyTestEventListener {
 public:
  std::vector<std::string> Unlisted;  // skipped tests, not for a reason of the list

 private:
  void OnTestPartResult(const testing::TestPartResult& Result) override {
    if (!Result.skipped() || testsupport::IsListedSkip(Result.message())) return;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    Unlisted.push_back(std::string(info ? info->test_suite_name() : "?") + "." + (info ? info->name() : "?") +
                       ": " + Result.message());
  }
  void OnTestProgramEnd(const testing::UnitTest& Unit) override {
    if (Unit.test_to_run_count() == 0)
      std::printf("no test matches the filter \"%s\"\n", testing::GTEST_FLAG(filter).c_str());
    for (const std::string& s : Unlisted) std::printf("skipped for no reason of the list: %s\n", s.c_str());
    std::printf("%d passed, %d failed, %d skipped\n", Unit.successful_test_count(), Unit.failed_test_count(),
                Unit.skipped_test_count());
    std::fflush(stdout);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // A crashing test must end the process, not wait for a dialog.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  testing::InitGoogleTest(&argc, argv);
  std::string& filter = testing::GTEST_FLAG(filter);
  if (filter == "*") {
    filter = "*-*Child.*";
    if (const char* exclude = std::getenv("SUITE_EXCLUDE"); exclude && *exclude) filter += std::string(":") + exclude;
  }
  auto* summary = new Summary;
  testing::UnitTest::GetInstance()->listeners().Append(summary);
  const int result = RUN_ALL_TESTS();
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  if (result != 0 || unit.test_to_run_count() == 0 || !summary->Unlisted.empty()) return 1;
  return 0;
}
