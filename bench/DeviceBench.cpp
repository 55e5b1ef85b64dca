// The device layer and the device backup run over the stand-in device on
// disk, beside the host's own tools on the same trees:
//   refresh: reading a device of 50,000 objects (the stand-in reads the
//            folder tree, the layer enumerates every object), against find;
//   run:     backing up 2,000 files of 100 KiB (one copy thread per file),
//            against the floor program DeviceFloor (bare calls over the
//            stand-in COM server) and cp -r;
//   steps:   where a run's time goes: each step of the run's work on a file
//            done alone for all 2,000 files (the layer's and the run's own
//            calls), so that the rows add up to about a run without its
//            overlap.
// Prints seconds and ratios.
#include "platform/rtl/Win.h"
#include "bench/BenchSupport.h"
#include "device_backup/DeviceBackup.h"
#include "device_backup/PortableDeviceUtils.h"
#include "platform/com/ComUtils.h"
#include "platform/forms/Forms.h"
#include "copyengine/CopyThreads.h"
#include "copyengine/FileUtils.h"
#include "tools/standin-device/StandinDevice.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/ChildProcess.h"
#include "tools/testsupport/Recorder.h"
#include "tools/testsupport/TestSupport.h"

#include <shlobj.h>

#include <cstdio>
#include <string>

using testsupport::ExeFolder;
using testsupport::RunHostShell;
using testsupport::ShellQuote;
using testsupport::UnixPath;

namespace {

class TStandinFactory : public TPortableDeviceFactory {
 public:
  HRESULT CreateInstance(REFCLSID Clsid, REFIID Iid, void** Object) override {
    return standin::CreateInstance(Clsid, Iid, Object);
  }
};

void MakeTree(const std::wstring& Device, int Folders, int FilesPerFolder, const std::string& Data) {
  SHCreateDirectoryExW(nullptr, Device.c_str(), nullptr);
  testsupport::WriteBytes(Device + L"\\device.ini", "[Device]\r\nName=Phone\r\n");
  for (int f = 0; f < Folders; ++f) {
    const std::wstring folder = Device + L"\\Phone\\DCIM\\F" + std::to_wstring(f);
    SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    for (int i = 0; i < FilesPerFolder; ++i) testsupport::WriteBytes(folder + L"\\p" + std::to_wstring(i) + L".jpg", Data);
  }
}

// A worker's task that does nothing: what handing a copy over costs.
class TIdleThread : public TThread {
 public:
  TIdleThread() : TThread(true, thWorker) {}

 protected:
  void Execute() override {}
};

// The rows of the steps of a run, over the files of Content (read before),
// each step's seconds per round for all files, in alternated rounds.
void PrintSteps(TPortableDeviceContent& Content, TDeviceBackup& Backup, const std::wstring& Dir) {
  std::vector<TPortableDeviceObject*> files;
  int i = 0;
  while (TPortableDeviceObject* o = Content.FindNextObject(otFile, i)) {
    files.push_back(o);
    ++i;
  }
  int round = 0;
  // The run's shape: a folder of a round, 20 folders of 100 files each (a
  // folder of thousands of files makes every file's creation slower).
  auto folder = [&](size_t I) { return Dir + L"\\" + std::to_wstring(round) + L"\\" + std::to_wstring(I / 100); };
  auto target = [&](size_t I) { return folder(I) + L"\\" + std::to_wstring(I); };
  auto makeFolders = [&] {
    for (size_t f = 0; f < files.size(); f += 100) SHCreateDirectoryExW(nullptr, folder(f).c_str(), nullptr);
  };
  makeFolders();
  auto timed = [&](auto&& Step) {
    return [&, Step]() {
      const double start = Seconds();
      for (size_t f = 0; f < files.size(); ++f) Step(f);
      return Seconds() - start;
    };
  };
  TDeviceClock clock;
  std::vector<char> buffer(65536);
  int renameFailures = 0;
  FILETIME stamp{};
  SYSTEMTIME st{2024, 5, 0, 17, 12, 0, 0, 0};
  SystemTimeToFileTime(&st, &stamp);
  const std::vector<std::pair<const char*, std::function<double()>>> steps = {
      {"names and type (cached)", timed([&](size_t F) { files[F]->ObjectType(), files[F]->DisplayName(); })},
      {"last-write time", timed([&](size_t F) { files[F]->LastWriteTime(); })},
      {"file data without stream", timed([&](size_t F) {
         TFileData data;
         files[F]->GetFileData(data, false, &clock);
       })},
      {"stream open", timed([&](size_t F) {
         TFileStreamData stream;
         files[F]->GetFileStream(stream);
       })},
      {"stream open and read", timed([&](size_t F) {
         TFileStreamData stream;
         if (FAILED(files[F]->GetFileStream(stream))) return;
         ULONG got = 0;
         while (SUCCEEDED(stream.FileStream->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &got)) && got)
           ;
       })},
      {"destination create and write", timed([&](size_t F) {
         TFileHandle out(CreateFileW(target(F).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
         DWORD written = 0;
         for (int k = 0; k < 2 && out; ++k) WriteFile(out.get(), buffer.data(), 51200, &written, nullptr);
       })},
      {"time stamp", timed([&](size_t F) { SetFileDate(target(F), 45000.5); })},
      {"temporary create, write, stamp, rename (MoveFileEx)", timed([&](size_t F) {
         const std::wstring temp = folder(F) + L"\\~t" + std::to_wstring(F) + L".tmp";
         {
           TFileHandle out(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_POSIX_SEMANTICS, nullptr));
           DWORD written = 0;
           for (int k = 0; k < 2 && out; ++k) WriteFile(out.get(), buffer.data(), 51200, &written, nullptr);
           if (out) SetFileTime(out.get(), nullptr, nullptr, &stamp);
         }
         MoveFileExW(temp.c_str(), (target(F) + L"m").c_str(), MOVEFILE_WRITE_THROUGH | MOVEFILE_REPLACE_EXISTING);
       })},
      {"temporary create, write, stamp, rename (by its handle)", timed([&](size_t F) {
         const std::wstring temp = folder(F) + L"\\~h" + std::to_wstring(F) + L".tmp";
         TFileHandle out(CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_POSIX_SEMANTICS, nullptr));
         DWORD written = 0;
         for (int k = 0; k < 2 && out; ++k) WriteFile(out.get(), buffer.data(), 51200, &written, nullptr);
         if (!out) return;
         SetFileTime(out.get(), nullptr, nullptr, &stamp);
         if (!RenameOpenFile(out.get(), target(F) + L"h", true)) ++renameFailures;
       })},
      {"worker hand-over, nothing done", timed([&](size_t) {
         TIdleThread idle;
         idle.Start();
         WaitForSingleObject(idle.Handle(), INFINITE);
       })},
      {"copy thread over the stream", timed([&](size_t F) {
         TFileData data;
         if (FAILED(files[F]->GetFileData(data, true, &clock))) return;
         TWinCopyThread copy(data, target(F) + L"c", nullptr, TCopyOptions{coOverwrite}, true, tpNormal);
         copy.Start();
         WaitForSingleObject(copy.Handle(), INFINITE);
       })},
      {"copy thread made and freed, not run", timed([&](size_t F) {
         TFileData data;
         if (FAILED(files[F]->GetFileData(data, true, &clock))) return;
         TWinCopyThread copy(data, target(F) + L"n", nullptr, TCopyOptions{coOverwrite}, true, tpNormal);
       })},
      {"three log lines", timed([&](size_t F) {
         for (int k = 0; k < 3; ++k) Backup.AddLogLine(L"+ Copied: " + files[F]->DisplayName(), 4);
       })},
      {"window poll", timed([&](size_t) { Application->ProcessMessages(); })},
      {"", [&] {
         ++round;  // fresh destinations for the next round
         makeFolders();
         return -1.0;
       }},
  };
  std::vector<std::function<double()>> work;
  for (const auto& [name, step] : steps) work.push_back(step);
  const TAlternation a = Alternate(3, work);
  PrintRowHeader("steps of a run, each alone for every file (medians; per file: the figure / 2000)");
  for (size_t s = 0; s + 1 < steps.size(); ++s)
    PrintRow(std::string(steps[s].first) + " (2000 files)", a.Figures[s], {}, {}, a, Milliseconds, a.Failures[s]);
  if (renameFailures) std::printf("  renames by handle that failed: %d\n", renameFailures);
}

double HostSeconds(const std::string& Command) {
  const double start = Seconds();
  if (RunHostShell(Command, 600000) != 0) std::printf("  host command failed: %s\n", Command.c_str());
  return Seconds() - start;
}

}  // namespace

int main() {
  TComInit com;
  TStandinFactory factory;
  SetPortableDeviceFactory(&factory);
  testsupport::TempDir dir;

  {
    // DEVICE, 1 storage, DCIM, 100 folders of 499 files: 50,003 objects.
    const std::wstring root = dir / L"big";
    MakeTree(root + L"\\phone", 100, 499, "");
    const double start = Seconds();
    standin::SetDevices(standin::LoadDevices(root));
    TPortableDeviceManager manager;
    TPortableDevice* device = manager.GetDevice(0);
    const double opened = Seconds();
    device->Content()->Refresh();
    const int objects = device->Content()->ObjectCount();
    const double walked = Seconds();
    const double layer = walked - start;
    // What the program reads of every object after the walk (the type of
    // each, the names of the folders).
    const int folders = device->Content()->FolderCount();
    const double typed = Seconds();
    const double find = HostSeconds("find " + ShellQuote(UnixPath(root + L"\\phone\\Phone")) + " > /dev/null");
    std::printf("refresh: %d objects in %.2f s; find over the tree %.2f s; ratio %.1f\n", objects, layer, find,
                layer / find);
    std::printf("  of it: the stand-in reading the tree and opening %.2f s, the layer's walk %.2f s; then the "
                "types of all (%d folders) %.2f s\n",
                opened - start, walked - opened, folders, typed - walked);
  }
  {
    // Alternated rounds: ours (in process, the device read before), the floor
    // program sequential and with four copies in flight (each with its own
    // process start and enumeration), cp -r; each into a fresh destination.
    const std::wstring root = dir / L"run";
    MakeTree(root + L"\\phone", 20, 100, std::string(100 * 1024, 'x'));
    standin::SetDevices(standin::LoadDevices(root));
    TDeviceBackup backup;
    backup.LoadDeviceList(L"");
    backup.SelectDevice(0);
    backup.Job.Folders = {L"Phone\\DCIM"};
    // The waits counted, the messages handled as the window does.
    struct TPolls : testsupport::TRecorder, TDeviceReports {
      void KeepResponsive() override {
        TRecorder::KeepResponsive();
        Application->ProcessMessages();
      }
    } polls;
    backup.SetReports(&polls);
    const std::wstring floorExe = ExeFolder() + L"\\floor\\DeviceFloor.exe";
    auto floor = [&](const std::wstring& Dest, int InFlight) {
      testsupport::TChild child;
      const double start = Seconds();
      if (!child.Start(L"\"" + floorExe + L"\" \"" + Dest + L"\" " + std::to_wstring(InFlight),
                       {{L"STANDIN_DEVICE_ROOT", root}}) ||
          child.Wait(600000) != 0)
        std::printf("  the floor program failed\n");
      return Seconds() - start;
    };
    const double loadStart = LoadAverage();
    std::vector<double> ours, floor1, floor4, cp;
    constexpr int kRounds = 3;
    for (int r = 0; r < kRounds; ++r) {
      const std::wstring n = std::to_wstring(r);
      backup.Job.Destination = dir / (L"dest" + n);
      const double start = Seconds();
      backup.BackupDeviceFolders();
      ours.push_back(Seconds() - start);
      floor1.push_back(floor(dir / (L"floor1-" + n), 1));
      floor4.push_back(floor(dir / (L"floor4-" + n), 4));
      cp.push_back(HostSeconds("cp -r " + ShellQuote(UnixPath(root + L"\\phone\\Phone\\DCIM")) + " " +
                               ShellQuote(UnixPath(dir / (L"cpdest" + n)))));
    }
    std::printf("run: 2000 files of 100 KiB, medians of %d alternated rounds: ours %.2f s (%s, %.1f polls a file); "
                "floor %.2f s, with 4 in flight %.2f s; cp -r %.2f s; ours/floor %.1f, ours/floor-4 %.1f, "
                "ours/cp %.1f; load %.1f .. %.1f\n",
                kRounds, Median(ours), backup.Log.empty() ? "" : WideToUtf8(backup.Log.back()).c_str(),
                polls.Waits / (2000.0 * kRounds), Median(floor1), Median(floor4), Median(cp),
                Median(ours) / Median(floor1), Median(ours) / Median(floor4), Median(ours) / Median(cp), loadStart,
                LoadAverage());
    const std::wstring steps = dir / L"steps";
    CreateDirectoryW(steps.c_str(), nullptr);
    PrintSteps(*backup.Device()->Content(), backup, steps);
  }
  standin::SetDevices({});
  SetPortableDeviceFactory(nullptr);
  return 0;
}
