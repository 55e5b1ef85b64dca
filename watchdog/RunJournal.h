// The journal of a run's finished files: one line per file whose copy is in
// place, appended by the backup threads as each file is done, beside the
// settings file. The settings file keeps a name pending until the run has
// reported it and the settings have been saved; a kill in between would copy
// the name again at the next start, and each such copy rotates out the
// oldest real version. At start the journal takes back from the pending
// lists the names whose source has not changed since its copy; after every
// save it keeps only the files not reported yet (the settings file still
// holds them as pending).
//
// A line holds the source's last write time (as read before the copy, so
// that a file changed during its copy is copied again), the task file, the
// monitored folder and the name, tab-separated, in UTF-8; no file name holds
// a tab. Where the versions have been moved aside, the line is written just
// before the new copy takes its place and holds that place as a fifth field:
// the line counts only when a file is there, so that a kill on either side
// of that last rename neither rotates the versions again nor loses the copy.
// Record is called on the backup threads, everything else on the main
// thread.
#pragma once
#include "platform/rtl/Win.h"
#include "platform/rtl/Handles.h"
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct TJournalEntry {
  uint64_t SourceTime = 0;  // last write time of the source as a FILETIME
  std::wstring Task, Dir, Name;
  // The copy's place when recorded before the copy is moved there; empty
  // when recorded after.
  std::wstring Copy;
  // The copy is in place: always for a line written after it was moved
  // there, else when a file is at Copy.
  bool InPlace() const;
};

class TRunJournal {
 public:
  // The journal's file; empty for none (nothing is recorded).
  void SetFileName(const std::wstring& FileName);
  const std::wstring& FileName() const { return FName; }
  // Appends one finished file (any thread). A journal that cannot be
  // written costs nothing but its protection.
  void Record(const TJournalEntry& Entry);
  // The run has reported Name of the task (main thread).
  void Reported(const std::wstring& Task, const std::wstring& Dir, const std::wstring& Name);
  // The settings are saved: the file keeps only the unreported entries.
  void Saved();
  // The entries in the journal's file (main thread, before any run).
  std::vector<TJournalEntry> Read() const;

 private:
  void Append(const std::string& Bytes);
  std::mutex FLock;
  std::wstring FName;
  TFileHandle FFile;
  std::vector<TJournalEntry> FUnreported;
};

// The last write time of a file as a FILETIME value; 0 when it cannot be read.
uint64_t LastWriteTime(const std::wstring& FileName);
