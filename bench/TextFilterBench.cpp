// Name filter speed: 100,000 file names against a list of ten masks and
// against one regular expression.
#include "bench/BenchSupport.h"
#include "copyengine/TextFilter.h"
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The seed is fixed, so each run and each filter below gets the same names and the rows can be
// compared.
std::vector<std::wstring> Names(int Count) {
  const wchar_t* stems[] = {L"report", L"Backup", L"IMG_", L"notes", L"r\u00e9sum\u00e9", L"data", L"~tmp"};
  const wchar_t* exts[] = {L".txt", L".DOC", L".docx", L".pdf", L".jpg", L".png", L".xlsx", L".tmp",
                           L".log", L".dat", L".bak", L""};
  std::vector<std::wstring> names;
  names.reserve(Count);
  unsigned seed = 12345;
  for (int i = 0; i < Count; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Stem, number and extension come from different parts of one seed: the first step gives
    // 3554416254, so stem 1, number 16254 and extension 8, "Backup16254.log".
    std::wstring name = std::wstring(stems[(seed >> 8) % 7]) + std::to_wstring(seed % 100000) + exts[(seed >> 16) % 12];
    names.push_back(name);
  }
  return names;
}

// Names must not be empty, since the time per name divides by its size.
void Run(const char* Label, TTextFilter& Filter, const std::vector<std::wstring>& Names) {
  int passed = 0;
  // one round to warm up, then the measured rounds
  for (const auto& n : Names) passed += Filter.MatchesFilter(n);
  const int rounds = 5;
  // Drops the warm-up's matches, so that dividing by rounds below gives the count for one pass.
  passed = 0;
  double start = Seconds();
  for (int r = 0; r < rounds; ++r)
    for (const auto& n : Names) passed += Filter.MatchesFilter(n);
  double elapsed = (Seconds() - start) / rounds;
  std::printf("%-34s %8.1f ms per %zu names  %6.0f ns/name  %d passed\n", Label, elapsed * 1000, Names.size(),
              elapsed * 1e9 / static_cast<double>(Names.size()), passed / rounds);
}

}  // namespace

int main() {
  std::vector<std::wstring> names = Names(100000);

  TTextFilter masks(true, true);
  masks.SetMode(fmInclude);
  masks.SetFilter(L"*.txt|*.doc|*.docx|*.xls|*.xlsx|*.pdf|*.jpg|*.png|backup*|[a-c]*.dat");
  Run("file filter, 10 masks", masks, names);

  TTextFilter excluding(false, true);
  excluding.SetMode(fmExclude);
  // The masks from thumbs.db to *.crdownload fit no generated name; they only lengthen the list.
  excluding.SetFilter(L"*.tmp|*.bak|~*|*.log|thumbs.db|desktop.ini|*.swp|*.part|*.crdownload|.*");
  Run("name filter, 10 masks, exclude", excluding, names);

  TTextFilter regex(true, true);
  regex.SetRegular(true);
  regex.SetMode(fmInclude);
  // The same choice as the ten include masks in one pattern; it also takes .jpeg, which no
  // generated name has.
  regex.SetFilter(L"\\.(txt|docx?|xlsx?|pdf|jpe?g|png)$|^backup|^[a-c].*\\.dat$");
  Run("regular expression, caseless", regex, names);
  return 0;
}
