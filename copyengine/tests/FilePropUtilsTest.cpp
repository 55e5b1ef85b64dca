/*
 * Tests that ReadFileSummary and WriteFileSummary carry property sets from one file to another,
 * using COM objects that live in memory. TFiles is hooked in as the storage service and hands out
 * a TSetStorage per opened file, which in turn hands out a TProps per set. These objects come and
 * go with their reference counts, while the values stay in TValues and the call logs in TFileSets
 * and TFiles, where the test looks at them afterwards. Writes become visible to readers only after
 * Commit.
 */
#include "copyengine/FilePropUtils.h"
#include "platform/com/ComUtils.h"
#include "tools/testsupport/ScopedHook.h"
#include <gtest/gtest.h>
#include <atomic>
#include <map>
#include <memory>

namespace {

// Property storage in memory, standing in for a file's (Wine's property
// sets cannot be opened). It keeps what was written and committed.
template <class... I>
class TUnknown : public I... {
 public:
  // Release deletes through this class, so the destructor must be virtual for the derived object's
  // members to be destroyed.
  virtual ~TUnknown() = default;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++FRefs; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because FRefs is gone once the object has deleted itself.
    const ULONG n = --FRefs;
    if (n == 0) delete this;
    return n;
  }

 private:
  // Starts at one: the reference belongs to whoever receives the new object, so the creating
  // methods do not call AddRef.
  std::atomic<ULONG> FRefs{1};
};

// One property set's values, shared by the file and every TProps opened on it. Props takes what
// WriteMultiple stores, and Commit copies it to Committed, which is what reads and enumeration
// use. Both maps own their variants, so the struct must not be copied: two destructors would free
// the same strings.
struct TValues {
  std::map<PROPID, PROPVARIANT> Props;
  std::map<PROPID, PROPVARIANT> Committed;
  int Commits = 0;
  ~TValues() {
    for (auto& P : Props) PropVariantClear(&P.second);
    for (auto& P : Committed) PropVariantClear(&P.second);
  }
};

class TIdEnum : public TUnknown<IEnumSTATPROPSTG> {
 public:
  explicit TIdEnum(std::vector<PROPID> Ids) : FIds(std::move(Ids)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** Obj) override {
    *Obj = nullptr;
    return E_NOINTERFACE;
  }
  // Returns S_FALSE as soon as fewer than Count entries are left. With two ids fetched one at a
  // time, the results are S_OK, S_OK, S_FALSE. Only propid is filled in; the other fields, the
  // name pointer among them, stay zero.
  HRESULT STDMETHODCALLTYPE Next(ULONG Count, STATPROPSTG* Stat, ULONG* Fetched) override {
    ULONG n = 0;
    for (; n < Count && FNext < FIds.size(); ++n) {
      Stat[n] = STATPROPSTG{};
      Stat[n].propid = FIds[FNext++];
    }
    if (Fetched) *Fetched = n;
    return n == Count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumSTATPROPSTG**) override { return E_NOTIMPL; }

 private:
  std::vector<PROPID> FIds;
  size_t FNext = 0;
};

class TProps : public TUnknown<IPropertyStorage> {
 public:
  explicit TProps(std::shared_ptr<TValues> V) : FValues(std::move(V)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** Obj) override {
    *Obj = nullptr;
    return E_NOINTERFACE;
  }
  // An id that is not in the set leaves its value VT_EMPTY and does not fail the call. A stored
  // VT_ERROR serves as the marker for an unreadable value and ends the whole call, so one such id
  // in a batch also keeps the ids after it from being read.
  HRESULT STDMETHODCALLTYPE ReadMultiple(ULONG Count, const PROPSPEC* Specs, PROPVARIANT* Values) override {
    for (ULONG i = 0; i < Count; ++i) {
      PropVariantInit(&Values[i]);
      auto It = FValues->Committed.find(Specs[i].propid);
      if (It == FValues->Committed.end()) continue;
      // A value that cannot be read.
      if (It->second.vt == VT_ERROR) return STG_E_READFAULT;
      PropVariantCopy(&Values[i], &It->second);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE WriteMultiple(ULONG Count, const PROPSPEC* Specs, const PROPVARIANT* Values,
                                          PROPID FirstId) override {
    // Ids 0 and 1 are reserved in a property set, so 2 is the first one usable for ordinary
    // properties. EXPECT is used since gtest's ASSERT macros need a function returning void.
    EXPECT_EQ(2u, FirstId);
    for (ULONG i = 0; i < Count; ++i) {
      EXPECT_EQ(ULONG(PRSPEC_PROPID), Specs[i].ulKind);
      PROPVARIANT& V = FValues->Props[Specs[i].propid];
      // PropVariantCopy does not free what the target held, so an earlier value is cleared first.
      // An entry the map has just created is zeroed, which is VT_EMPTY, and clearing it does
      // nothing.
      PropVariantClear(&V);
      PropVariantCopy(&V, &Values[i]);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DeleteMultiple(ULONG, const PROPSPEC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ReadPropertyNames(ULONG, const PROPID*, LPOLESTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE WritePropertyNames(ULONG, const PROPID*, const LPOLESTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeletePropertyNames(ULONG, const PROPID*) override { return E_NOTIMPL; }
  // Merges instead of replacing: committed ids that were not written stay as they were. The mode
  // flags are ignored.
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override {
    ++FValues->Commits;
    for (auto& P : FValues->Props) {
      PROPVARIANT& V = FValues->Committed[P.first];
      PropVariantClear(&V);
      PropVariantCopy(&V, &P.second);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Enum(IEnumSTATPROPSTG** Enum) override {
    std::vector<PROPID> Ids;
    // The map is sorted, so ids are listed in ascending order whatever order they were put in. The
    // test relies on this when it expects the title (2) before the page count (14).
    for (auto& P : FValues->Committed) Ids.push_back(P.first);
    *Enum = new TIdEnum(Ids);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetTimes(const FILETIME*, const FILETIME*, const FILETIME*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetClass(REFCLSID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stat(STATPROPSETSTG*) override { return E_NOTIMPL; }

 private:
  std::shared_ptr<TValues> FValues;
};

// One file's property sets; opening a set that does not exist fails,
// creating one is recorded.
struct TFileSets {
  // Kept in a vector because its order is the enumeration order, and so the order of the sets in
  // the summary read.
  std::vector<std::pair<FMTID, std::shared_ptr<TValues>>> Sets;
  std::vector<FMTID> Unopenable;  // listed, but cannot be opened
  std::vector<std::wstring> Calls;
  std::shared_ptr<TValues> Find(const FMTID& Id) {
    for (auto& S : Sets)
      if (S.first == Id) return S.second;
    return nullptr;
  }
};

// The storage of one opened file, which also acts as the enumerator of its own sets. The list and
// position are therefore shared, and a second Enum restarts an enumeration still in progress.
// FFile is a reference, so the file's entry must outlive this object.
class TSetStorage : public TUnknown<IPropertySetStorage, IEnumSTATPROPSETSTG> {
 public:
  explicit TSetStorage(TFileSets& File) : FFile(File) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** Obj) override {
    *Obj = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE Create(REFFMTID Id, const CLSID* Cls, DWORD Flags, DWORD Mode,
                                   IPropertyStorage** Props) override {
    // Records whether the class id passed equals the format id, which the test expects for a new
    // set.
    FFile.Calls.push_back(L"create" + std::wstring(Cls && *Cls == Id ? L" class=id" : L"") +
                          L" flags=" + std::to_wstring(Flags) + L" mode=" + std::to_wstring(Mode));
    auto V = std::make_shared<TValues>();
    FFile.Sets.emplace_back(Id, V);
    *Props = new TProps(V);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Open(REFFMTID Id, DWORD Mode, IPropertyStorage** Props) override {
    // Logged before the lookup, so failed opens appear in Calls as well.
    FFile.Calls.push_back(L"open mode=" + std::to_wstring(Mode));
    *Props = nullptr;
    for (auto& U : FFile.Unopenable)
      if (U == Id) return STG_E_ACCESSDENIED;
    auto V = FFile.Find(Id);
    if (!V) return STG_E_FILENOTFOUND;
    *Props = new TProps(V);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Delete(REFFMTID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Enum(IEnumSTATPROPSETSTG** Enum) override {
    FList.clear();
    for (auto& S : FFile.Sets) FList.push_back(S.first);
    // Unopenable sets are listed after the others, so a reader meets them in the enumeration and
    // fails only when it opens them.
    for (auto& U : FFile.Unopenable) FList.push_back(U);
    FNext = 0;
    // The caller releases the enumerator and the storage separately, although both are this
    // object; without the extra reference the first release could delete it too early.
    AddRef();
    *Enum = this;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Next(ULONG Count, STATPROPSETSTG* Stat, ULONG* Fetched) override {
    ULONG n = 0;
    for (; n < Count && FNext < FList.size(); ++n) {
      Stat[n] = STATPROPSETSTG{};
      Stat[n].fmtid = FList[FNext++];
    }
    if (Fetched) *Fetched = n;
    return n == Count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumSTATPROPSETSTG**) override { return E_NOTIMPL; }

 private:
  TFileSets& FFile;
  std::vector<FMTID> FList;
  size_t FNext = 0;
};

struct TFiles : TPropertyStorageServices {
  std::map<std::wstring, TFileSets> Files;
  std::vector<std::wstring> Opens;
  HRESULT Open(const std::wstring& FileName, DWORD Mode, bool ForWrite, IPropertySetStorage** Storage) override {
    // Failed opens are recorded too. Reading src with STGM_READ and STGM_SHARE_DENY_WRITE gives
    // "src read 32".
    Opens.push_back(FileName + (ForWrite ? L" write " : L" read ") + std::to_wstring(Mode));
    auto It = Files.find(FileName);
    if (It == Files.end()) {
      *Storage = nullptr;
      return STG_E_FILENOTFOUND;
    }
    *Storage = new TSetStorage(It->second);
    return S_OK;
  }
};

// Stores a value as already committed, without touching Props or Commits. Use it once per id, as
// it does not clear a previous value.
void Put(TValues& V, PROPID Id, const PROPVARIANT& Value) {
  PropVariantCopy(&V.Committed[Id], &Value);
}

PROPVARIANT Int(int I) {
  PROPVARIANT V;
  PropVariantInit(&V);
  V.vt = VT_I4;
  V.lVal = I;
  return V;
}

}  // namespace

TEST(FilePropUtils, SummaryCopiedBetweenFiles) {
  TFiles Fs;
  auto Summary = std::make_shared<TValues>();
  auto Doc = std::make_shared<TValues>();
  PROPVARIANT Title;
  PropVariantInit(&Title);
  Title.vt = VT_LPSTR;
  // The literal is only borrowed: Put stores a copy of the string. Title itself must not be passed
  // to PropVariantClear, which would try to free the literal.
  Title.pszVal = const_cast<char*>("Quarterly report");
  Put(*Summary, PIDSI_TITLE, Title);
  Put(*Summary, PIDSI_PAGECOUNT, Int(7));
  PROPVARIANT Broken;
  PropVariantInit(&Broken);
  Broken.vt = VT_ERROR;
  Put(*Doc, 5, Broken);  // cannot be read: kept as empty
  Fs.Files[L"src"].Sets = {{FMTID_SummaryInformation, Summary}, {FMTID_DocSummaryInformation, Doc}};
  Fs.Files[L"src"].Unopenable = {FMTID_UserDefinedProperties};
  auto Existing = std::make_shared<TValues>();
  // The author is not among the source's values, so it shows whether writing keeps what the target
  // already had.
  Put(*Existing, PIDSI_AUTHOR, Int(1));
  Fs.Files[L"dst"].Sets = {{FMTID_SummaryInformation, Existing}};
  // Declared after Fs, so it is destroyed before the object it was given a pointer to.
  testsupport::TScopedHook Storage(SetPropertyStorageServices, &Fs);

  TFileSummary S;
  ASSERT_EQ(S_OK, ReadFileSummary(L"src", S));
  // The set that cannot be opened is left out; the unreadable value is empty.
  ASSERT_EQ(2u, S.size());
  EXPECT_EQ(FMTID_SummaryInformation, S[0].FormatId);
  ASSERT_EQ(2u, S[0].PropArray.size());
  EXPECT_EQ(PROPID(PIDSI_TITLE), S[0].PropArray[0].PropId);
  EXPECT_STREQ("Quarterly report", S[0].PropArray[0].PropVariant.pszVal);
  EXPECT_EQ(7, S[0].PropArray[1].PropVariant.lVal);
  ASSERT_EQ(1u, S[1].PropArray.size());
  EXPECT_EQ(VT_EMPTY, S[1].PropArray[0].PropVariant.vt);

  // Copies are deep: the summary outlives the storage's values.
  TFileSummary Copy = S;
  S.clear();
  ASSERT_EQ(S_OK, WriteFileSummary(L"dst", Copy));
  TFileSets& Dst = Fs.Files[L"dst"];
  // The existing set is opened and keeps its other values, the missing one
  // created with its format id as class; both committed.
  const std::wstring Rw = std::to_wstring(STGM_READWRITE | STGM_SHARE_EXCLUSIVE);
  // The first open finds the summary set. The second fails for the document set, which leads to
  // the create. Rw is 18 here, and the create mode is 4114.
  EXPECT_EQ((std::vector<std::wstring>{L"open mode=" + Rw, L"open mode=" + Rw,
                                       L"create class=id flags=0 mode=" +
                                           std::to_wstring(STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE)}),
            Dst.Calls);
  ASSERT_EQ(2u, Dst.Sets.size());
  EXPECT_EQ(1, Existing->Commits);
  // The author from before plus the title and page count written make three; replacing the set
  // would leave two.
  EXPECT_EQ(3u, Existing->Committed.size());
  EXPECT_STREQ("Quarterly report", Existing->Committed[PIDSI_TITLE].pszVal);
  EXPECT_EQ(FMTID_DocSummaryInformation, Dst.Sets[1].first);
  EXPECT_EQ(1, Dst.Sets[1].second->Commits);
  EXPECT_EQ((std::vector<std::wstring>{L"src read " + std::to_wstring(STGM_READ | STGM_SHARE_DENY_WRITE),
                                       L"dst write " + Rw}),
            Fs.Opens);

  // Nothing to write opens nothing; a file without storage gives its error.
  Fs.Opens.clear();
  // An empty summary returns S_OK before the service is asked for the file, so Opens stays empty.
  EXPECT_EQ(S_OK, WriteFileSummary(L"dst", TFileSummary()));
  EXPECT_TRUE(Fs.Opens.empty());
  // S is already empty at this point, so the check after this one shows that a failed read adds
  // nothing.
  EXPECT_EQ(STG_E_FILENOTFOUND, ReadFileSummary(L"missing", S));
  EXPECT_TRUE(S.empty());
  EXPECT_EQ(STG_E_FILENOTFOUND, WriteFileSummary(L"missing", Copy));
}
