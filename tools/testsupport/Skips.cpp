/*
 * Builds the message of a permitted skip and recognises it again from the same table and marker,
 * so that what a test writes and what the test run accepts cannot drift apart.
 */
#include "tools/testsupport/Skips.h"

namespace testsupport {

namespace {

struct TEntry {
  TSkip Gap;
  const char *Name, *Meaning;
};

constexpr TEntry Entries[] = {
    {TSkip::WineTriggers, "WineTriggers", "Wine's Task Scheduler makes daily triggers only"},
    {TSkip::WineTaskSchedulerTypeLibrary, "WineTaskSchedulerTypeLibrary",
     "Wine's Task Scheduler type library declares none of its interfaces"},
    {TSkip::WindowsBehavesOtherwise, "WindowsBehavesOtherwise",
     "a check of Wine's own behaviour, which Windows does not share"},
    {TSkip::NoMount, "NoMount", "the tests run as a user that may mount no file system"},
};

constexpr char Marker[] = "skipped for: ";

}  // namespace

std::string SkipText(TSkip Gap) {
  for (const TEntry& e : Entries)
    if (e.Gap == Gap) return std::string(Marker) + e.Name + ": " + e.Meaning;
  return {};
}

bool IsListedSkip(const std::string& Message) {
  // The colon after the name keeps a longer, unlisted name that merely begins like an entry from
  // passing as that entry.
  for (const TEntry& e : Entries)
    if (Message.find(std::string(Marker) + e.Name + ":") != std::string::npos) return true;
  return false;
}

}  // namespace testsupport
