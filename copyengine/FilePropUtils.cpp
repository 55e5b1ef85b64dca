/*
 * Copies document properties between files in two halves: ReadFileSummary walks the property sets
 * of one file into a TFileSummary, and WriteFileSummary puts such a summary into another. Both get
 * their storage from the installed TPropertyStorageServices and leave the single set to ReadSet
 * and WriteSet. The values travel as PROPVARIANTs owned by TFileProperty, so a summary stays
 * usable after the source storage is closed.
 */
#include "platform/rtl/Win.h"
#include "copyengine/FilePropUtils.h"
#include "platform/com/ComUtils.h"
#include "platform/rtl/Services.h"

namespace {

constinit TService<TPropertyStorageServices> PropertyStorageService;

// The first property id that WriteMultiple may give to a named property.
constexpr PROPID FirstNamedId = 2;

bool ReadSet(IPropertySetStorage* Storage, TFilePropertySet& Set) {
  TComPtr<IPropertyStorage> Props;
  if (FAILED(Storage->Open(Set.FormatId, STGM_READ | STGM_SHARE_EXCLUSIVE, Props.Put()))) return false;
  TComPtr<IEnumSTATPROPSTG> Enum;
  if (FAILED(Props->Enum(Enum.Put()))) return false;
  STATPROPSTG Stat;
  ULONG Fetched = 0;
  for (;;) {
    const HRESULT hr = Enum->Next(1, &Stat, &Fetched);
    if (FAILED(hr)) return false;
    if (Fetched == 0) break;
    // Only the id is kept, but the enumerator allocates the name for the caller, so it has to be
    // freed here.
    if (Stat.lpwstrName) CoTaskMemFree(Stat.lpwstrName);
    TFileProperty Prop;
    Prop.PropId = Stat.propid;
    PROPSPEC Spec;
    Spec.ulKind = PRSPEC_PROPID;
    Spec.propid = Stat.propid;
    if (FAILED(Props->ReadMultiple(1, &Spec, &Prop.PropVariant))) PropVariantInit(&Prop.PropVariant);
    // The vector takes a deep copy, and Prop frees its own value at the end of each pass.
    Set.PropArray.push_back(Prop);
  }
  return true;
}

HRESULT WriteSet(IPropertySetStorage* Storage, const TFilePropertySet& Set, bool& Written) {
  Written = false;
  TComPtr<IPropertyStorage> Props;
  // Opening comes first so that an existing set keeps the properties that Set does not mention;
  // Create is tried only when that fails.
  if (FAILED(Storage->Open(Set.FormatId, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, Props.Put())) &&
      FAILED(Storage->Create(Set.FormatId, &Set.FormatId, PROPSETFLAG_DEFAULT,
                             STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, Props.Put())))
    return S_OK;
  std::vector<PROPSPEC> Specs(Set.PropArray.size());
  std::vector<PROPVARIANT> Values(Set.PropArray.size());
  for (size_t i = 0; i < Set.PropArray.size(); ++i) {
    Specs[i].ulKind = PRSPEC_PROPID;
    Specs[i].propid = Set.PropArray[i].PropId;
    Values[i] = Set.PropArray[i].PropVariant;  // borrowed: WriteMultiple only reads
  }
  // A set without properties skips the write and is still committed, so it exists in the target.
  if (!Specs.empty() &&
      FAILED(Props->WriteMultiple(static_cast<ULONG>(Specs.size()), Specs.data(), Values.data(), FirstNamedId)))
    return S_OK;
  Written = true;
  return Props->Commit(STGC_DEFAULT);
}

}  // namespace

TFileProperty::TFileProperty() { PropVariantInit(&PropVariant); }

TFileProperty::TFileProperty(const TFileProperty& Other) : PropId(Other.PropId) {
  PropVariantInit(&PropVariant);
  PropVariantCopy(&PropVariant, &Other.PropVariant);
}

TFileProperty& TFileProperty::operator=(const TFileProperty& Other) {
  if (this != &Other) {
    // The old value is released first because PropVariantCopy overwrites without freeing; the
    // self-assignment test keeps this from destroying the source.
    PropVariantClear(&PropVariant);
    PropId = Other.PropId;
    PropVariantCopy(&PropVariant, &Other.PropVariant);
  }
  return *this;
}

TFileProperty::~TFileProperty() { PropVariantClear(&PropVariant); }

HRESULT TPropertyStorageServices::Open(const std::wstring& FileName, DWORD Mode, bool ForWrite,
                                       IPropertySetStorage** Storage) {
  return StgOpenStorageEx(FileName.c_str(), Mode, ForWrite ? STGFMT_FILE : STGFMT_ANY, 0, nullptr, nullptr,
                          IID_IPropertySetStorage, reinterpret_cast<void**>(Storage));
}

TPropertyStorageServices& PropertyStorageServices() { return PropertyStorageService.Get(); }

TPropertyStorageServices* SetPropertyStorageServices(TPropertyStorageServices* Services) {
  return PropertyStorageService.Set(Services);
}

HRESULT ReadFileSummary(const std::wstring& FileName, TFileSummary& Summary) {
  Summary.clear();
  // Declared before the interface pointers, so it is destroyed after them and COM is still
  // initialised while they are released.
  TComInit Com(COINIT_MULTITHREADED);
  TComPtr<IPropertySetStorage> Storage;
  HRESULT hr = PropertyStorageServices().Open(FileName, STGM_READ | STGM_SHARE_DENY_WRITE, false, Storage.Put());
  if (FAILED(hr)) return hr;
  TComPtr<IEnumSTATPROPSETSTG> Enum;
  hr = Storage->Enum(Enum.Put());
  if (FAILED(hr)) return hr;
  STATPROPSETSTG Stat;
  ULONG Fetched = 0;
  for (;;) {
    hr = Enum->Next(1, &Stat, &Fetched);
    // Sets gathered before the failure stay in Summary, so a caller must look at the result, not
    // at whether Summary is empty.
    if (FAILED(hr)) return hr;
    if (Fetched == 0) break;
    TFilePropertySet Set;
    Set.FormatId = Stat.fmtid;
    if (ReadSet(Storage.Get(), Set)) Summary.push_back(std::move(Set));
  }
  return S_OK;
}

HRESULT WriteFileSummary(const std::wstring& FileName, const TFileSummary& Summary) {
  if (Summary.empty()) return S_OK;
  TComInit Com(COINIT_MULTITHREADED);
  TComPtr<IPropertySetStorage> Storage;
  HRESULT hr = PropertyStorageServices().Open(FileName, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, true, Storage.Put());
  if (FAILED(hr)) return hr;
  HRESULT Recorded = S_OK;
  for (const TFilePropertySet& Set : Summary) {
    if (FAILED(Recorded)) break;
    bool Written;
    const HRESULT Commit = WriteSet(Storage.Get(), Set, Written);
    // A skipped set reports S_OK with Written false and leaves Recorded alone; a failed commit is
    // recorded and ends the loop at the next pass.
    if (Written) Recorded = Commit;
  }
  return Recorded;
}
