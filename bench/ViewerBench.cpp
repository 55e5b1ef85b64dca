// The text viewer and the directory dialog's file list on large inputs,
// beside the host's own tools on the same files:
//   log:   a 50 MB log of 500,000 lines with 1 % error marks, loaded and
//          shown, then stepped with "Next error" (from the top and from the
//          last tenth), against iconv (decoding) and grep -n (finding the
//          marks);
//   files: a folder of 10,000 files listed in the shell file list, against
//          ls -l.
// Prints seconds and ratios.
#include "platform/rtl/Win.h"
#include "bench/BenchSupport.h"
#include "foundation/ui/ShowTextDlg.h"
#include "platform/forms/ShellCtrls.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/TestSupport.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

using testsupport::RunHostShell;
using testsupport::ShellQuote;
using testsupport::UnixPath;

namespace {

double HostSeconds(const std::string& Command) {
  const double start = Seconds();
  if (RunHostShell(Command, 600000) != 0) std::printf("  host command failed: %s\n", Command.c_str());
  return Seconds() - start;
}

}  // namespace

int main() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  testsupport::TempDir dir;

  {
    // About 100 bytes a line, UTF-8 with a mark and a few non-ASCII letters.
    std::string log = "\xEF\xBB\xBF";
    log.reserve(51 * 1000 * 1000);
    int errors = 0;
    for (int i = 0; i < 500000; ++i) {
      if (i % 100 == 50) {
        log += "  *** Fehler beim \xC3\x96" "ffnen von C:\\Daten\\Projekte\\Bericht " + std::to_string(i) +
               ".docx: Zugriff verweigert (5)\r\n";
        ++errors;
      } else {
        log += "12.12.2026 02:00:00  Kopiert: C:\\Daten\\Projekte\\Unterordner\\Datei-" + std::to_string(i) +
               ".txt (2.345 KiB)  \r\n";
      }
    }
    const std::wstring file = dir / L"big.log";
    testsupport::WriteBytes(file, log);

    double start = 0, shown = 0;
    PushModalHandler([&](TForm& F) {
      auto& v = dynamic_cast<TShowTextDialog&>(F);
      shown = Seconds() - start;
      std::printf("load and show: %.2f s\n", shown);
      std::fflush(stdout);
      // The edit control walks its lines to place the caret, so a step
      // costs more the further down it lands: 500 steps from the top, and
      // 100 from the last tenth.
      auto steps = [&](size_t From, int Count) {
        v.Memo->SetSel(From, From);
        const double stepStart = Seconds();
        int found = 0;
        while (found < Count) {
          v.NextError();
          if (!v.StatusBar->PanelText(1).empty()) break;
          ++found;
        }
        const double step = Seconds() - stepStart;
        std::printf("next error from character %zu: %d marks in %.2f s (%.1f ms a step)\n", From, found, step,
                    1000 * step / std::max(found, 1));
        std::fflush(stdout);
      };
      // What a step costs in the edit control: selecting, scrolling to the
      // caret, scrolling by lines, the status bar.
      auto probe = [&](const char* Name, const std::function<void(int)>& Op) {
        const double t = Seconds();
        for (int i = 0; i < 20; ++i) Op(i);
        std::printf("  %s: %.1f ms\n", Name, (Seconds() - t) * 1000 / 20);
      };
      probe("EM_SETSEL", [&](int I) { v.Memo->SetSel(1000000 + I * 5000, 1000000 + I * 5000 + 6); });
      probe("EM_SCROLLCARET", [&](int I) {
        v.Memo->SetSel(2000000 + I * 5000, 2000000 + I * 5000);
        v.Memo->ScrollCaret();
      });
      probe("EM_LINESCROLL", [&](int I) { v.Memo->ScrollLines(I % 2 ? 2 : -2); });
      probe("EM_GETFIRSTVISIBLELINE", [&](int) { (void)v.Memo->FirstVisibleLine(); });
      probe("status panels", [&](int I) { v.StatusBar->SetPanelText(1, I % 2 ? L"" : L"x"); });
      std::fflush(stdout);
      steps(0, 100);
      steps(v.Memo->Content().size() * 9 / 10, 100);
      F.ModalResult = mrCancel;
    });
    start = Seconds();
    TPrinterSettings prt;
    ShowTextFileEx(L"Log", file, L"", L"", L"Velmora -", L"", L"", L"  *** ", L"", TPoint(-1, -1), 1, stModal,
                   sbSection | sbError | sbSearch, prt, 0);
    const double total = Seconds() - start;
    const std::string unix = ShellQuote(UnixPath(file));
    const double iconv = HostSeconds("iconv -f UTF-8 -t UTF-16LE " + unix + " > /dev/null");
    const double grep = HostSeconds("grep -n -F '  *** ' " + unix + " > /dev/null");
    std::printf("log: %.1f MB, 500000 lines, %d marks; load, show and step %.2f s; iconv %.2f s, grep -n %.2f s;"
                " ratio to iconv + grep %.1f\n",
                log.size() / 1e6, errors, total, iconv, grep, total / (iconv + grep));
  }

  {
    const std::wstring folder = dir / L"files";
    CreateDirectoryW(folder.c_str(), nullptr);
    for (int i = 0; i < 10000; ++i) testsupport::WriteBytes(folder + L"\\file" + std::to_wstring(i) + L".dat", "x");
    auto form = MakeForm<TForm>();
    auto* list = new TShellListView(form.get());
    list->SetBounds(0, 0, 600, 400);
    const double start = Seconds();
    list->SetFolder(folder);
    const double listed = Seconds() - start;
    const double ls = HostSeconds("ls -l " + ShellQuote(UnixPath(folder)) + " > /dev/null");
    std::printf("files: %d in the list in %.2f s; ls -l %.2f s; ratio %.1f\n", list->ItemCount(), listed, ls,
                listed / ls);
  }
  return 0;
}
