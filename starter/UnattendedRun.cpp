/*
 * Reads the command line into options and carries out an unattended run, from ending programs to
 * the closing power action. The constructor parses the arguments; Settings, SettingsError, QvPath,
 * LogName and Window must be filled in before CheckForce, which drives the other steps. They share
 * Options, which the action prompt may rewrite, and Log, whose lines feed both the log file and
 * the mail and whose error count decides whether mail is sent. The power action comes last because
 * it may end the session.
 */
#include "platform/rtl/Win.h"
#include "starter/UnattendedRun.h"
#include "crypto_mail/mail/mMailer10.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/PowerActions.h"
#include "foundation/QvUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/WinApiUtils.h"
#include "platform/i18n/GetText.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/StrConv.h"
#include "platform/rtl/SysUtils.h"
#include <algorithm>
#include <iterator>
#include <set>

namespace ostrelo {

namespace {

// The value's leading decimal number; Default when it has none.
int LeadingNumber(const std::wstring& S, int Default) {
  // At most nine digits are taken, so std::stoi cannot overflow: 999999999 still fits an int.
  // "12x" gives 12; "x12", "-1" and an empty value give Default.
  size_t n = 0;
  while (n < S.size() && n < 9 && S[n] >= L'0' && S[n] <= L'9') ++n;
  return n ? std::stoi(S.substr(0, n)) : Default;
}

}  // namespace

TStarterOptions ReadStarterOptions(const std::vector<std::wstring>& Args) {
  static const wchar_t* const options[] = {L"force",      L"term", L"logmode", L"prompt", L"lockscreen",
                                           L"dark",       L"end",  L"suspend", L"ini"};
  TStarterOptions o;
  std::vector<std::wstring> groups;
  for (const auto& arg : Args) {
    if (arg.empty()) continue;
    if (arg[0] != L'/' && arg[0] != L'-') {
      groups.push_back(arg);
      continue;
    }
    const std::wstring option = arg.substr(1);
    // Without a colon, substr takes the whole text as the name. "/end:Restart" gives the name
    // "end"; a lone "/" or "/:x" gives an empty one and is skipped.
    const size_t colon = option.find(L':');
    const std::wstring name = LowerCase(option.substr(0, colon));
    if (name.empty()) continue;
    const auto* found = std::find_if(std::begin(options), std::end(options),
                                     [&](const wchar_t* N) { return TextMatchesOption(name, N); });
    if (found == std::end(options)) continue;
    const std::wstring key = *found;
    const std::wstring value = colon == std::wstring::npos ? L"" : option.substr(colon + 1);
    const std::wstring lvalue = LowerCase(value);
    if (key == L"force")
      o.Force = true;
    else if (key == L"term")
      o.TermProgs = true;
    else if (key == L"logmode") {
      // A bare "logmode" changes nothing. "logmode:" and "logmode:2" turn the log file on,
      // "logmode:0" turns it off.
      if (colon != std::wstring::npos) o.WriteLog = LeadingNumber(value, 1) != 0;
    } else if (key == L"prompt")
      o.ActPrompt = true;
    else if (key == L"lockscreen")
      o.FLockScreen = true;
    else if (key == L"dark")
      o.UseDarkMode = true;
    else if (key == L"end") {
      // An unknown value keeps what an earlier option set. LogOffMode and SuspendMode are set
      // independently, so the command line can leave both in force.
      if (lvalue == L"shutdown")
        o.LogOffMode = dmShutdown;
      else if (lvalue == L"lockdown") {
        o.LogOffMode = dmShutdown;
        o.FLockScreen = true;
      } else if (lvalue == L"logoff")
        o.LogOffMode = dmLogOff;
      else if (lvalue == L"restart")
        o.LogOffMode = dmRestart;
      else if (lvalue == L"poweroff")
        o.LogOffMode = dmPowerOff;
    } else if (key == L"suspend") {
      if (lvalue == L"standby")
        o.SuspendMode = smStandby;
      else if (lvalue == L"hibernate")
        o.SuspendMode = smHibernate;
    } else if (key == L"ini" && colon != std::wstring::npos)
      o.IniOption = value;
  }
  for (size_t i = 0; i < groups.size(); ++i) o.ConfigList += (i ? L"," : L"") + groups[i];
  if (!groups.empty()) o.LastTask = groups[0];
  return o;
}

// Log is built on Reports and Run on Log, so these members must stay declared in that order.
// Reports is held by reference and must outlive the run.
TStarterRun::TStarterRun(const std::vector<std::wstring>& Args, TStarterReports& Reports)
    : Options(ReadStarterOptions(Args)), Reports(Reports) {}

bool TStarterRun::AskAction() {
  std::wstring names = Options.ConfigList;
  // For display, "A,B" becomes "A, B"; the search resumes at p + 2, behind the inserted space.
  // ConfigList itself keeps the form RunGroups splits.
  for (size_t p = names.find(L','); p != std::wstring::npos; p = names.find(L',', p + 2)) names.insert(p + 1, L" ");
  TActionChoice choice;
  if (!Reports.AskAction(names, choice)) return false;
  // The answer replaces the command line's choice, so false here switches off a given "term".
  Options.TermProgs = choice.TermProgs;
  // Choosing a power action clears the other mode: after "end:restart", standby leaves smStandby
  // with dmNone.
  switch (choice.Action) {
    case actStandby: Options.SuspendMode = smStandby; Options.LogOffMode = dmNone; break;
    case actHibernate: Options.SuspendMode = smHibernate; Options.LogOffMode = dmNone; break;
    case actLogOff: Options.LogOffMode = dmLogOff; Options.SuspendMode = smNone; break;
    case actRestart: Options.LogOffMode = dmRestart; Options.SuspendMode = smNone; break;
    case actShutdown: Options.LogOffMode = dmShutdown; Options.SuspendMode = smNone; break;
    case actOnlyBackup: break;  // the command line's actions
  }
  return true;
}

bool TStarterRun::CheckForce() {
  if (QvPath.empty()) {
    Reports.Error(SafeFormat(_(L"\"%s\" not found on this system!"), {L"Velmora.exe"}));
    return Options.Force;
  }
  if (!Options.Force) return false;
  // A closed prompt calls off the whole run before anything is logged, ended or powered down. The
  // result is still true, since this was a "force" start.
  if (Options.ActPrompt && !AskAction()) return true;

  Log.LogList.clear();
  Log.ErrCount = 0;
  Log.LogLine(ProgramName + BitnessText() + L" (" + GetProgramVersion(4, L"4.4.0.0") + L")");
  Log.LogLine(L"  ==> " + _(L"Start: ") + DateTimeToStr(Now()));
  if (!SettingsError.empty()) {
    // No group is known: nothing to end programs or lock the screen for.
    Log.Error(SettingsError);
    ExitCode = StarterSettingsUnread;
  } else {
    RunGroups();
  }

  Log.LogLine(L"  ==> " + _(L"End") + L": " + DateTimeToStr(Now()));
  // Logged before the file is written and the mail sent, so both carry it. This part also runs
  // after unread settings, so a requested power action still follows.
  const std::wstring announcement = PowerStepAnnouncement(Options.LogOffMode, Options.SuspendMode);
  if (!announcement.empty()) Log.LogLine(L"  ==> " + announcement);

  if (Options.WriteLog) WriteLogFile();
  if (Settings.Mail.Enabled && Log.ErrCount > 0) SendErrorMail(Settings.Mail);
  if (Window && IsVistaOrLater()) DestroyShutdownBlockReason(Window);
  RunPowerStep(Options.LogOffMode, Options.SuspendMode, Reports);
  return true;
}

void TStarterRun::RunGroups() {
  if (Options.TermProgs) TerminatePrograms(false);
  if (Options.FLockScreen) PowerApi().LockWorkStation();
  std::wstring list = Options.ConfigList;
  do {
    // CutNextItem shortens list, which ends the loop. The body runs once even for an empty list,
    // which then looks up an empty name.
    const std::wstring name = CutNextItem(list, L',');
    const int n = FindGroup(Settings.Groups, name);
    if (n < 0) {
      Log.Error(_(L"Unknown group: ") + name);
      continue;
    }
    const TTaskProperties& group = Settings.Groups[n];
    Log.LogLine(L"  ->  " + _(L"Backup group:") + L" " + group.Desc + L" - " + _(L"User name: ") + group.User);
    // False skips the remaining groups, but CheckForce still finishes the log and performs the
    // power action.
    if (!Run.RunGroup(group, false)) {
      // The user's own choice: a line of the log, no error to mail.
      Log.LogLine(L"  *** " + _(L"Canceled by user"));
      break;
    }
  } while (!list.empty());
}

bool TStarterRun::WriteLogFile() {
  TFileHandle file;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // OPEN_ALWAYS creates a missing file and keeps an existing one's content. Each failed attempt
    // is followed by the wait, so two failures at 2000 ms take about four seconds.
    file.reset(CreateFileW(LogName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) break;
    Sleep(RetryWait);
  }
  if (!file) return false;
  std::string text;
  for (const auto& line : Log.LogList) text += WideToAnsi(line) + "\r\n";
  text += "\r\n";
  // A newly opened file is positioned at 0; without this move the text would overwrite earlier
  // runs.
  SetFilePointer(file.get(), 0, nullptr, FILE_END);
  DWORD written = 0;
  return WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

void TStarterRun::ReportTermError(const std::wstring& Name, DWORD Error, bool Interactive) {
  const std::wstring text = SafeFormat(_(L"Terminating of \"%s\" failed:"), {Name});
  if (Interactive) {
    Reports.Error(text + L"\r\n" + SystemErrorText(Error));
    return;
  }
  Log.Error(text);
  Log.LogLine(L"      " + SystemErrorText(Error));
}

void TStarterRun::TerminatePrograms(bool Interactive) {
  constexpr DWORD Access = PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;  // 0x411
  TAppWindowApi& api = AppWindowApi();
  const std::vector<TWindowFacts> windows = api.TopLevelWindows();
  const HWND desktop = api.DesktopWindow();
  const HWND shell = api.ShellWindow();
  std::set<DWORD> handled{api.CurrentProcessId()};
  // This needs its own pass, because other windows of the shell's process may come before the
  // shell window in the list.
  for (const auto& w : windows)
    if (shell && w.Handle == shell) handled.insert(w.ProcessId);  // the desktop and the taskbar
  for (const auto& w : windows) {
    // The insert must stay last, so that only a window passing the other tests marks its process.
    // If process 40 has an untitled window and then a titled one, the second still gets it ended;
    // later windows of 40 are skipped, even after a failure.
    if (!IsAppWindow(w, desktop) || w.Title.empty() || !handled.insert(w.ProcessId).second) continue;
    const HANDLE process = api.OpenProcess(Access, w.ProcessId);
    if (!process) {
      ReportTermError(w.Title, GetLastError(), Interactive);
      continue;
    }
    std::wstring name = api.ProcessImageName(process);
    if (name.empty()) name = w.Title;
    // The program ends at once with exit code 5 and cannot save its data. GetLastError is read
    // here, before CloseProcess could change it.
    if (!api.TerminateProcess(process, 5)) ReportTermError(name, GetLastError(), Interactive);
    api.CloseProcess(process);
  }
}

void TStarterRun::SendErrorMail(const TMailData& MailData) {
  wchar_t exe[MAX_PATH + 1] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  TmMailer mailer(ExtractFilePath(exe), L"velmoraroot.pem", L"velmora.crt", L"velmora.key",
                  L"QuillStoneMark");
  mailer.ContentType = ctUtf8;
  mailer.Subject = MailData.Subject.empty() ? _(L"Ostrelo error report") : MailData.Subject;
  mailer.Recipients.SetEMailAddresses(MailData.Recipients);
  mailer.Host = MailData.SMTP;
  mailer.Port = MailData.Port;
  mailer.UserId = MailData.Username;
  mailer.Password = AnsiToWide(MailData.Password);
  mailer.SetSecureTransfer(MailData.SecureMode);
  mailer.HeloName = L"Velmora";
  mailer.SetLogname(AddPathDelimiter(GetLogDirectory()) + L"QvSmtp.log");
  mailer.SetWriteLogFile(MailData.WriteLog);
  // A Sender with "@" is the address itself. Otherwise it is just a display name, such as "Backup
  // PC", and ReplyTo supplies the address.
  if (MailData.Sender.find(L'@') == std::wstring::npos) {
    mailer.From.Name = MailData.Sender;
    mailer.From.Address = MailData.ReplyTo;
  } else {
    mailer.From.Name = L"Ostrelo";
    mailer.From.Address = MailData.Sender;
  }
  mailer.ClearExtraHeaders();
  mailer.AddExtraHeader(L"User-Agent", ProgramNameVersion(4));
  mailer.AddExtraHeader(L"Sender", mailer.From.Address);
  mailer.AddExtraHeader(L"Reply-To", MailData.ReplyTo);
  const int n = Log.ErrCount;
  // For 3 errors the untranslated text becomes "3 errors". Text without "%u", such as the
  // singular, is left as it is.
  std::wstring count = n == 1 ? _(L"1 error") : _(L"%u errors");
  if (const size_t p = count.find(L"%u"); p != std::wstring::npos)
    count.replace(p, 2, Format(L"%.0n", {static_cast<double>(n)}));
  mailer.ClearBody();
  mailer.AddToBody(_(L"Ostrelo error report") + L" " + count + L":");
  mailer.AddToBody(L"");
  for (const auto& line : Log.LogList) mailer.AddToBody(line);
  mailer.Send();
  mailer.SetWriteLogFile(false);
}

}  // namespace ostrelo
