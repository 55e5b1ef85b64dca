// What a test may skip for: the one list. Everything else a test needs, the
// test environment provides (the SMTP server, the stand-in programs and
// device, Debian's outside readers, mapped drives, a mount where the machine
// runs the tests as root), so a test that misses it fails. A test skips only
// through SUITE_SKIP(gap), whose message names the entry of this list; the
// test executable fails on any other skip (TestMain.cpp).
#pragma once
#include <gtest/gtest.h>
#include <string>

namespace testsupport {

enum class TSkip {
  // Wine's Task Scheduler makes daily triggers only.
  WineTriggers,
  // Wine registers no Task Scheduler type library with the interfaces'
  // slots, or one that declares none of them.
  WineTaskSchedulerTypeLibrary,
  // Checks of a behaviour of Wine's own (its drive Z:, its tray window, its
  // Task Scheduler): on Windows the same call behaves otherwise.
  WindowsBehavesOtherwise,
  // The machine runs the tests as a user that may mount no file system (a
  // full disk is a small tmpfs mounted into the test's folder).
  NoMount,
};

// "skipped for: <entry>: <what it means>"; the entry's name is what the
// harness looks for.
std::string SkipText(TSkip Gap);
// True when Message is a SkipText (followed by any detail).
bool IsListedSkip(const std::string& Message);

}  // namespace testsupport

#define SUITE_SKIP(gap) GTEST_SKIP() << ::testsupport::SkipText(::testsupport::TSkip::gap)
