/*
 * Lists printers and runs one print job at a time over a printer device context held in FDC.
 * TPrinter checks its own state, asks the installed device for the job and points its canvas at
 * the context that comes back; a new page sets the handle again. A job runs as BeginDoc, NewPage
 * as often as needed, then EndDoc or Abort. The context is gone once the job has ended, so the
 * canvas is detached first.
 */
#include "platform/forms/Printers.h"
#include "platform/rtl/Services.h"

#include <winspool.h>

#include <memory>
#include <vector>

// ---- the spooler ----

std::vector<std::wstring> TPrintDevice::PrinterNames() {
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  DWORD needed = 0, count = 0;
  // Called twice: this pass has no buffer and reports the bytes needed, the second fills a buffer
  // of that size.
  EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count);
  std::vector<std::wstring> names;
  if (needed == 0) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER && GetLastError() != 0) throw EPrinter("printers cannot be listed");
    return names;
  }
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersW(flags, nullptr, 4, buffer.data(), needed, &needed, &count))
    throw EPrinter("printers cannot be listed");
  const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
  // The names lie in the same buffer as the records, so they are copied out before it is freed.
  for (DWORD i = 0; i < count; ++i) names.emplace_back(info[i].pPrinterName ? info[i].pPrinterName : L"");
  return names;
}

std::wstring TPrintDevice::DefaultPrinter() {
  DWORD size = 0;
  GetDefaultPrinterW(nullptr, &size);
  if (size == 0) return L"";
  std::wstring name(size, L'\0');
  if (!GetDefaultPrinterW(name.data(), &size)) return L"";
  // The size counts the closing null: a name of 3 characters asks for 4 and is cut back to 3 here.
  name.resize(wcslen(name.c_str()));
  return name;
}

HDC TPrintDevice::StartJob(const std::wstring& Printer, const std::wstring& Title, TPrinterOrientation Orientation) {
  // The printer's default mode with our orientation.
  std::unique_ptr<BYTE[]> mode;
  HANDLE printer = nullptr;
  if (OpenPrinterW(const_cast<LPWSTR>(Printer.c_str()), &printer, nullptr)) {
    // A driver may keep private data behind DEVMODEW, so the size comes from the driver and not
    // from sizeof.
    const LONG size = DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(Printer.c_str()), nullptr, nullptr, 0);
    if (size > 0) {
      mode = std::make_unique<BYTE[]>(static_cast<size_t>(size));
      auto* dm = reinterpret_cast<DEVMODEW*>(mode.get());
      if (DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(Printer.c_str()), dm, nullptr, DM_OUT_BUFFER) ==
          IDOK) {
        dm->dmFields |= DM_ORIENTATION;
        dm->dmOrientation = Orientation == poLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
      } else {
        // A null mode makes CreateDCW use the driver's defaults.
        mode.reset();
      }
    }
    ClosePrinter(printer);
  }
  FDC.reset(CreateDCW(L"WINSPOOL", Printer.c_str(), nullptr, reinterpret_cast<DEVMODEW*>(mode.get())));
  if (!FDC) return nullptr;
  DOCINFOW doc{};
  doc.cbSize = sizeof(doc);
  doc.lpszDocName = Title.c_str();
  if (StartDocW(FDC.get(), &doc) <= 0 || StartPage(FDC.get()) <= 0) FDC.reset();
  return FDC.get();
}

HDC TPrintDevice::NextPage() {
  if (!FDC) return nullptr;
  EndPage(FDC.get());
  StartPage(FDC.get());
  return FDC.get();
}

void TPrintDevice::EndJob(bool Abort) {
  if (!FDC) return;
  if (Abort) {
    AbortDoc(FDC.get());
  } else {
    EndPage(FDC.get());
    EndDoc(FDC.get());
  }
  FDC.reset();
}

TSize TPrintDevice::PageSizeMM() {
  if (!FDC) return TSize{0, 0};
  return TSize{GetDeviceCaps(FDC.get(), HORZSIZE), GetDeviceCaps(FDC.get(), VERTSIZE)};
}

namespace {
constinit TService<TPrintDevice> Device;
}  // namespace

TPrintDevice& PrintDevice() { return Device.Get(); }
TPrintDevice* SetPrintDevice(TPrintDevice* D) { return Device.Set(D); }

// ---- TPrinter ----

std::vector<std::wstring> TPrinter::Printers() const { return PrintDevice().PrinterNames(); }

void TPrinter::SetPrinterIndex(int Value) {
  if (Value < -1 || Value >= static_cast<int>(Printers().size())) throw EPrinter("printer index out of range");
  FIndex = Value;
}

std::wstring TPrinter::PrinterName() const {
  if (FIndex < 0) return PrintDevice().DefaultPrinter();
  const std::vector<std::wstring> names = Printers();
  // The list is read anew and may have shrunk since the index was set; an empty name then makes
  // BeginDoc raise.
  return FIndex < static_cast<int>(names.size()) ? names[static_cast<size_t>(FIndex)] : L"";
}

void TPrinter::BeginDoc() {
  if (FPrinting) throw EPrinter("printing in progress");
  const std::wstring name = PrinterName();
  if (name.empty()) throw EPrinter("no printer");
  HDC dc = PrintDevice().StartJob(name, Title, Orientation);
  if (!dc) throw EPrinter("the print job could not start");
  // The state changes only once the job has started, so a failed BeginDoc leaves the printer idle.
  FCanvas.SetHandle(dc);
  FPrinting = true;
  FPage = 1;
}

void TPrinter::NewPage() {
  if (!FPrinting) throw EPrinter("not printing");
  HDC dc = PrintDevice().NextPage();
  if (!dc) throw EPrinter("the page could not start");
  FCanvas.SetHandle(dc);
  ++FPage;
}

void TPrinter::EndDoc() {
  if (!FPrinting) return;
  FPrinting = false;
  // The canvas lets go of the context before EndJob deletes it.
  FCanvas.SetHandle(nullptr);
  PrintDevice().EndJob(false);
}

void TPrinter::Abort() {
  if (!FPrinting) return;
  FPrinting = false;
  FCanvas.SetHandle(nullptr);
  PrintDevice().EndJob(true);
}

TSize TPrinter::PageSizeMM() const { return PrintDevice().PageSizeMM(); }

TPrinter& Printer() {
  static TPrinter printer;
  return printer;
}
