// The text viewer and the directory dialog's file list on large inputs. Each
// row prints ours, the floor program (bench/Floor*.cpp: the same work with
// plain Win32 calls) and the host's own tools, as medians of alternated
// rounds, with the load average at the row's start and end:
//   log:   a 46 MB log of 500,000 lines with 1 % error marks, loaded, decoded,
//          indexed and painted (peer: iconv), then 100 "Next error" steps
//          from the top and 100 from the last tenth (peer: grep -n);
//   files: a folder of 10,000 files listed in the file list (peer: ls -l).
// Then where our time goes: the phases of loading, a paint, a step.
#include "platform/rtl/Win.h"
#include "bench/BenchSupport.h"
#include "foundation/ui/ShowTextDlg.h"
#include "platform/forms/ShellCtrls.h"
#include "platform/forms/TextView.h"
#include "tools/testsupport/TestSupport.h"

#include <psapi.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

using testsupport::RunHostShell;
using testsupport::ShellQuote;
using testsupport::UnixPath;

namespace {

const int Rounds = 5;

double HostSeconds(const std::string& Command) {
  const double start = Seconds();
  if (RunHostShell(Command, 600000) != 0) std::printf("  host command failed: %s\n", Command.c_str());
  return Seconds() - start;
}

// Runs a floor program of bin/bench/floor with Args and a result file as its
// last argument; the "name value" lines it wrote.
std::map<std::string, double> RunFloor(const std::wstring& Name, const std::wstring& Args, const std::wstring& Dir) {
  std::map<std::string, double> values;
  const std::wstring result = Dir + L"\\" + Name + L".txt";
  DeleteFileW(result.c_str());
  std::wstring cmd = L"\"" + testsupport::ExeFolder() + L"\\floor\\" + Name + L".exe\" " + Args + L" \"" + result + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    std::printf("  cannot start the floor program %ls\n", Name.c_str());
    return values;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (FILE* in = _wfopen(result.c_str(), L"r")) {
    char key[64];
    double value = 0;
    while (std::fscanf(in, "%63s %lf", key, &value) == 2) values[key] = value;
    std::fclose(in);
  }
  return values;
}

size_t PeakBytes() {
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof pmc;
  GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
  return pmc.PeakWorkingSetSize;
}

}  // namespace

int main() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  testsupport::TempDir dir;
  const std::wstring mark = L"  *** ";

  // About 100 bytes a line, UTF-8 with a mark and a few non-ASCII letters.
  std::string bytes = "\xEF\xBB\xBF";
  bytes.reserve(51 * 1000 * 1000);
  int errors = 0;
  for (int i = 0; i < 500000; ++i) {
    if (i % 100 == 50) {
      bytes += "  *** Fehler beim \xC3\x96" "ffnen von C:\\Daten\\Projekte\\Bericht " + std::to_string(i) +
               ".docx: Zugriff verweigert (5)\r\n";
      ++errors;
    } else {
      bytes += "12.12.2026 02:00:00  Kopiert: C:\\Daten\\Projekte\\Unterordner\\Datei-" + std::to_string(i) +
               ".txt (2.345 KiB)  \r\n";
    }
  }
  const std::wstring log = dir / L"big.log";
  testsupport::WriteBytes(log, bytes);
  std::printf("log: %.1f MB, 500000 lines, %d marks\n", bytes.size() / 1e6, errors);
  std::fflush(stdout);

  // ---- the log ----
  {
    std::vector<double> oursSteps, floorSteps, peerGrep;
    size_t peakBefore = PeakBytes(), peakAfter = 0;
    double floorPeak = 0;
    auto ours = [&] {
      double start = Seconds(), loaded = 0;
      PushModalHandler([&](TForm& F) {
        auto& v = dynamic_cast<TShowTextDialog&>(F);
        RedrawWindow(v.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        loaded = Seconds() - start;
        const double stepStart = Seconds();
        for (size_t from : {size_t{0}, v.Memo->Content().size() * 9 / 10}) {
          v.Memo->SetSel(from, from);
          for (int i = 0; i < 100 && v.StatusBar->PanelText(1).empty(); ++i) v.NextError();
        }
        oursSteps.push_back(Seconds() - stepStart);
        F.ModalResult = mrCancel;
      });
      TPrinterSettings prt;
      ShowTextFileEx(L"Log", log, L"", L"", L"Velmora -", L"", L"", mark, L"", TPoint(-1, -1), 1, stModal,
                     sbSection | sbError | sbSearch, prt, 0);
      if (!peakAfter) peakAfter = PeakBytes();
      return loaded;
    };
    auto floor = [&] {
      auto v = RunFloor(L"FloorTextView", L"\"" + log + L"\" \"" + mark + L"\" 100", dir.Path());
      floorSteps.push_back(v["steps"]);
      floorPeak = v["peak"];
      return v["load"];
    };
    const std::string unix = ShellQuote(UnixPath(log));
    auto peer = [&] {
      peerGrep.push_back(HostSeconds("grep -n -F '  *** ' " + unix + " > /dev/null"));
      return HostSeconds("iconv -f UTF-8 -t UTF-16LE " + unix + " > /dev/null");
    };
    const TAlternation rounds = Alternate(Rounds, {ours, floor, peer});
    const double loadStart = rounds.LoadStart, loadEnd = rounds.LoadEnd;
    const double load[] = {Median(rounds.Figures[0]), Median(rounds.Figures[1]), Median(rounds.Figures[2])};
    PrintRow("log: load, decode, index, first paint", load[0], load[1], load[2], loadStart, loadEnd);
    PrintRow("log: 200 x next error (peer grep -n)", Median(oursSteps), Median(floorSteps), Median(peerGrep),
             loadStart, loadEnd);
    PrintRow("log: load and step (peer iconv + grep -n)", load[0] + Median(oursSteps), load[1] + Median(floorSteps),
             load[2] + Median(peerGrep), loadStart, loadEnd);
    std::printf("  peak working set: ours +%.0f MB over the %.0f MB before (text 92 MB as UTF-16), floor %.0f MB\n",
                (peakAfter - peakBefore) / 1e6, peakBefore / 1e6, floorPeak / 1e6);
    std::fflush(stdout);
  }

  // ---- where our time goes in the log ----
  {
    double t = Seconds();
    std::wstring text;
    DecodeViewerText(bytes, 0, text);
    const double decode = Seconds() - t;
    auto form = MakeForm<TForm>();
    form->SetClientSize(845, 440);
    auto* view = new TTextView(form.get());
    view->SetAlign(alClient);
    form->Show();
    t = Seconds();
    view->TakeText(std::move(text));
    const double index = Seconds() - t;
    t = Seconds();
    RedrawWindow(view->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const double paint = Seconds() - t;
    t = Seconds();
    for (int i = 0; i < 100; ++i) {
      view->SetSel(static_cast<size_t>(i) * 400000, static_cast<size_t>(i) * 400000 + 6);
      view->ScrollCaret();
    }
    const double select = (Seconds() - t) / 100;
    std::printf("  ours, phases: decode %.3f s, index %.3f s, a paint %.1f ms, select and scroll %.2f ms\n", decode,
                index, paint * 1000, select * 1000);
    std::fflush(stdout);
  }
  std::string().swap(bytes);

  // ---- the file list ----
  {
    const std::wstring folder = dir / L"files";
    CreateDirectoryW(folder.c_str(), nullptr);
    for (int i = 0; i < 10000; ++i) testsupport::WriteBytes(folder + L"\\file" + std::to_wstring(i) + L".dat", "x");
    int rows = 0, floorRows = 0;
    auto ours = [&] {
      auto form = MakeForm<TForm>();
      form->SetClientSize(600, 400);
      auto* list = new TShellListView(form.get());
      list->SetAlign(alClient);
      for (const wchar_t* c : {L"Name", L"Size", L"Type", L"Modified"}) list->AddColumn(c, 140);
      form->Show();
      const double start = Seconds();
      list->SetFolder(folder);
      UpdateWindow(list->Handle());
      const double listed = Seconds() - start;
      rows = list->ItemCount();
      return listed;
    };
    auto floor = [&] {
      auto v = RunFloor(L"FloorFileList", L"\"" + folder + L"\"", dir.Path());
      floorRows = static_cast<int>(v["rows"]);
      return v["list"];
    };
    const std::string unix = ShellQuote(UnixPath(folder));
    auto peer = [&] { return HostSeconds("ls -l " + unix + " > /dev/null"); };
    const TAlternation rounds = Alternate(Rounds, {ours, floor, peer});
    PrintRow("files: 10,000 in the list (peer ls -l)", Median(rounds.Figures[0]), Median(rounds.Figures[1]),
             Median(rounds.Figures[2]), rounds.LoadStart, rounds.LoadEnd);
    if (rows != 10000 || floorRows != 10000) std::printf("  rows listed: ours %d, floor %d\n", rows, floorRows);
  }
  return 0;
}
