// Groups of Ostrelo and its settings file.
//
// A group (TTaskProperties) holds a Windows account, the options of the main
// program's run and an ordered list of task files, each checked or not. The
// settings file keeps the window's place, the error-mail record and the
// groups as the sections "Task00", "Task01", ...; TStarterSettings is that
// file as a plain record, which the main window edits.
#pragma once
#include "foundation/QvCommandLine.h"
#include "starter/MailData.h"
#include <string>
#include <vector>

namespace ostrelo {

// The modes of the main program's status window, in the order of their list.
enum TStatusMode { stmNone, stmCloseAutomatically, stmAlwaysWait, stmWaitOnErrors, stmOnlyOnErrors };

struct TTaskEntry {
  std::wstring FileName;
  bool Checked = true;
};

class TTaskProperties {
 public:
  explicit TTaskProperties(std::wstring ADesc = L"");

  // The defaults below, and no task files.
  void Reset();
  void ClearTasks() { Tasks.clear(); }
  // Appends a file; returns its index.
  int AddTask(const std::wstring& AFilename, bool AEnabled);
  bool IsChecked(int AIndex) const { return Tasks.at(AIndex).Checked; }
  void RemoveTask(int AIndex);
  int CheckedCount() const;

  std::wstring Desc;       // group name
  std::wstring User;       // "user" or "domain\user"
  std::string Pwd;         // fixed password, ANSI code page
  std::wstring AltLogDir;  // folder of the main program's logs
  bool PwdPrompt = true;   // ask for the password at each start
  bool NoSplash = false;   // option "hide"
  bool PlaySound = false;  // without it the option "nosound"
  bool ParProc = false;    // one process per task, side by side
  bool RunAs = false;      // option "elevate"
  int Index = 0;           // position at which the group was read or added
  int Delay = 5;           // seconds the status window stays (see StatusModeWaits)
  int StartDelay = 0;      // seconds between parallel starts
  int Status = stmCloseAutomatically;  // status-window mode (TStatusMode)
  std::vector<TTaskEntry> Tasks;
};

// ---- status-window modes ----

constexpr int StatusModeCount = 5;
// The list text of a mode (untranslated): "None", "Close automatically",
// "Always wait for prompt", "Wait for prompt only on errors", "Show only on
// errors".
const wchar_t* StatusModeText(int Mode);
// The value of the option "prompt": quiet, delay, wait, error, silent.
TStatusPrompt StatusModePrompt(int Mode);
// The seconds of the status window count in the modes stmCloseAutomatically
// and stmWaitOnErrors.
bool StatusModeWaits(int Mode);

// ---- accounts and names ----

// The index of the group named Name (the case of letters aside), or -1.
int FindGroup(const std::vector<TTaskProperties>& Groups, const std::wstring& Name);

// "domain\user": the domain is the text before the first backslash, the user
// the rest; without a backslash all of it is the user.
void SplitAccount(const std::wstring& Account, std::wstring& Domain, std::wstring& User);

// The characters that keep Name from being passed on a command line (a
// comma or double quote anywhere, a leading "/" or "-"), each once; empty
// when the name can be used.
std::wstring InvalidGroupNameChars(const std::wstring& Name);

// ---- settings file ----

struct TStarterSettings {
  int Top = 0, Left = 0;       // read and written
  int Height = 0, Width = 0;   // client size, written only
  TMailData Mail;
  std::wstring LastTask;       // name of the current group
  std::wstring LastDir;        // last folder of the task-file dialog
  std::vector<TTaskProperties> Groups;
};

// Reads the file over Settings, whose values stand for missing keys (the
// window's position, the mail defaults). The groups are the sections
// "Task00", "Task01", ... below TaskCount that the file holds, and a group's
// task files its keys "TaskFile00", ... below Count: a count bounds the
// reading but names nothing that is not there. Every group gets its position
// as Index. A task file that does not exist (yet) is kept. Raises when an
// existing file cannot be read or gave nothing (TMemIniFile::Unreadable).
void ReadStarterSettings(const std::wstring& FileName, TStarterSettings& Settings);
// Writes the settings into the file, keeping its other sections: "Global"
// erased, "Unicode", "Config", "Mail" and every group's section, erased
// before it is written. Raises ESecretError before the file is touched for
// a password that cannot be kept, and EWriteError (or the read error of an
// existing file that cannot be read) without writing.
void WriteStarterSettings(const std::wstring& FileName, const TStarterSettings& Settings,
                          const std::wstring& ProgramName, const std::wstring& Version);

// The settings file named by the option "ini" (Option, empty without it):
// a full path, its placeholders replaced and expanded, names the file, or a
// folder when it ends with "\" or has no extension (the file is then the
// folder + Name + ".ini"), and AIniPath is the file's folder; another name is
// placed in AppPath (".ini" added without a dot) and AIniPath stays empty.
// Without the option the file is SettingsDir + Name + ".ini".
struct TIniChoice {
  std::wstring IniName, AIniPath;
};
TIniChoice StarterIniFile(const std::wstring& Option, const std::wstring& AppPath, const std::wstring& SettingsDir,
                          const std::wstring& Name);

// "Task" + N with at least two digits.
std::wstring GroupSection(int N);

// ---- logs of the main program ----

// The log file of a task file of a group: empty for a missing file; the
// task's LogName with its placeholders replaced, else the main program's exe
// name (QvPath) with the extension "log"; a relative name is placed in
// LogDir (the group's log folder) when that folder exists, else in the log
// folder of the suite.
std::wstring GetBackupLogName(const std::wstring& TaskFile, const std::wstring& LogDir, const std::wstring& QvPath);

}  // namespace ostrelo
