// Settings file speed: UTF-16LE INI files of 10,000, 20,000 and 40,000
// sections of four keys each, shaped like the watchdog's settings, read by
// TMemIniFile (reading, decoding and parsing) and then looked up key by key.
// Usage: IniFileBench [folder]. With a folder the files stay there as
// ini-<sections>.ini, so that bench/run.sh can read the same files with
// Python's configparser; without one they go to a temporary folder.
#include "bench/BenchSupport.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StringList.h"
#include <algorithm>
#include <cstdio>
#include <string>

namespace {

std::wstring SectionName(int I) { return L"Monitor" + std::to_wstring(I); }

std::wstring Content(int Sections) {
  std::wstring text = L"[Unicode]\r\nEncoding=UTF-16LE\r\n\r\n";
  for (int i = 0; i < Sections; ++i) {
    const std::wstring n = std::to_wstring(i);
    text += L"[" + SectionName(i) + L"]\r\n";
    text += L"Task=C:\\Users\\Someone\\Documents\\Tasks\\task" + n + L".buj\r\n";
    text += L"Dir=D:\\Data\\Projects\\folder " + n + L"\r\n";
    text += L"Status=" + std::to_wstring(i % 3) + L"\r\n";
    text += L"File000=sub\\report " + n + L".docx\r\n\r\n";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::wstring dir;
  bool keep = argc > 1;
  if (keep) {
    std::string arg = argv[1];
    dir.assign(arg.begin(), arg.end());
  } else {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    dir = std::wstring(temp) + L"inibench-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(dir.c_str(), nullptr);
  }

  std::printf("TMemIniFile: read and parse a UTF-16LE file, then look up every section's key (best of 3)\n");
  std::printf("%9s %10s %11s %13s %12s\n", "sections", "KiB", "parse ms", "us/section", "lookup ms");
  int status = 0;
  for (int sections : {10000, 20000, 40000}) {
    const std::wstring name = dir + L"\\ini-" + std::to_wstring(sections) + L".ini";
    const std::string bytes = EncodeText(Content(sections), teUTF16LE);
    WriteFileReplacing(name, bytes);
    double parse = 1e30, lookup = 1e30;
    int found = 0;
    for (int round = 0; round < 3; ++round) {
      double start = Seconds();
      TMemIniFile ini(name);
      double parsed = Seconds();
      found = 0;
      for (int i = 0; i < sections; ++i) found += !ini.ReadString(SectionName(i), L"dir", L"").empty();
      double done = Seconds();
      parse = std::min(parse, parsed - start);
      lookup = std::min(lookup, done - parsed);
    }
    if (found != sections) {
      std::printf("only %d of %d sections found\n", found, sections);
      status = 1;
    }
    std::printf("%9d %10zu %11.1f %13.2f %12.1f\n", sections, bytes.size() / 1024, parse * 1000,
                parse * 1e6 / sections, lookup * 1000);
    if (!keep) DeleteFileW(name.c_str());
  }
  if (!keep) RemoveDirectoryW(dir.c_str());
  return status;
}
