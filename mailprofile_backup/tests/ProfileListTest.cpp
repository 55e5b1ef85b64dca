/*
 * Checks how Thunderbird's profiles are found, ranked, offered for choice and written back, using
 * real files in a temporary tree. FakeThunderbird writes profiles.ini and installs.ini;
 * FindProfiles then fills T.List and leaves the encoding it met in T.Tb. The profile folders have
 * to exist before that search, because an entry without its folder is not listed.
 * UpdateProfilesIni is called after a search, since it works on the list and the encoding found
 * there. In the dialog tests a modal handler plays the user and a recorder takes the message
 * boxes.
 */
#include "platform/rtl/Win.h"
#include "mailprofile_backup/ProfileList.h"
#include "mailprofile_backup/ui/SelectProfileDlg.h"
#include "mailprofile_backup/tests/FakeThunderbird.h"
#include "platform/rtl/StrConv.h"
#include "tools/testsupport/Recorder.h"
#include "tools/testsupport/TestSupport.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testsupport::TempDir;
using testsupport::FakeThunderbird;
using testsupport::Section;
using testsupport::Utf16;

// A UTF-8 file read as code page 1252 shows each two-byte letter as two characters: u umlaut is C3
// BC and appears as U+00C3 U+00BC. Just a lead character directly followed by a continuation
// character counts, so a real ANSI umlaut, FC, is no sign of UTF-8.
TEST(ProfileList, Utf8SequencesAreFoundOnlyAsPairs) {
  EXPECT_FALSE(HasUtf8Sequence(L""));
  EXPECT_FALSE(HasUtf8Sequence(L"J\u00fcrgen"));   // one ANSI umlaut
  EXPECT_TRUE(HasUtf8Sequence(L"J\u00c3\u00bcrgen"));  // its UTF-8 bytes read as 1252
  EXPECT_FALSE(HasUtf8Sequence(L"abc\u00c3"));     // the lead byte last
  EXPECT_FALSE(HasUtf8Sequence(L"\u00bc\u00c3"));  // in the wrong order
}

// profiles.ini in each form it is found in, with code page 1252: the names,
// the encoding a rewrite keeps and the default from installs.ini.
TEST(ProfileList, EncodingsOfProfilesIni) {
  ASSERT_EQ(GetACP(), 1252u) << "the tests run with code page 1252";
  // Bytes holds the mark alone, put before the text in the two UTF-8 rows. The UTF-16 and ANSI
  // rows encode the whole text through a helper and do not use it.
  struct {
    const char* What;
    std::string Bytes;
    TTextEncoding Enc;
  } Cases[] = {
      {"UTF-8 without mark", "", teUTF8NoBOM},
      {"UTF-8 with mark", "\xEF\xBB\xBF", teUTF8},
      {"UTF-16 with mark", "", teUTF16LE},
      {"ANSI", "", teAnsi},
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(C.What);
    FakeThunderbird T;
    T.Folder(L"Profiles/j\u00fc.default");
    T.Folder(L"Profiles/b.default");
    // The two signs of a default disagree on purpose: the Default flag is on "b", the install
    // section points to the folder with the umlaut. The expected default can win only if that path
    // was decoded correctly.
    const std::wstring text = L"[Install4F96D1932A9F858E]\r\nDefault=Profiles/j\u00fc.default\r\n\r\n" +
                              Utf8ToWide(Section(0, "b", "Profiles/b.default", true)) +
                              L"[Profile1]\r\nName=J\u00fcrgen\r\nIsRelative=1\r\nPath=Profiles/j\u00fc.default\r\n";
    if (C.Enc == teUTF16LE)
      T.Profiles(Utf16(text));
    else if (C.Enc == teAnsi)
      T.Profiles(WideToAnsi(text));
    else
      T.Profiles(C.Bytes + WideToUtf8(text));
    // installs.ini in the same form
    const std::wstring installs = L"[4F96D1932A9F858E]\r\nDefault=Profiles/j\u00fc.default\r\nLocked=1\r\n";
    T.Installs(C.Enc == teUTF16LE ? Utf16(installs) : C.Enc == teAnsi ? WideToAnsi(installs) : WideToUtf8(installs));

    ASSERT_TRUE(FindProfiles(T.Tb, T.List));
    EXPECT_EQ(T.Tb.TbEnc, C.Enc);
    ASSERT_EQ(T.List.Count(), 2);
    EXPECT_EQ(T.List.Names(1), L"J\u00fcrgen");
    // The relative path is joined to TbApp, which already ends in a separator, and its "/" becomes
    // "\".
    EXPECT_EQ(T.List.Profiles(1).FullPath, T.Tb.TbApp + L"Profiles\\j\u00fc.default");
    // installs.ini names the folder in UTF-8: only a read that got the
    // path right finds it, over the Default flag of Profile0
    EXPECT_EQ(T.List.DefProfile, L"J\u00fcrgen");
    // ProfileName is the text shown to the user, "Default user" for the default entry, while Names
    // keeps the name from the file.
    EXPECT_EQ(T.List.Profiles(1).ProfileName, L"Default user");
    EXPECT_TRUE(T.List.Profiles(1).Default);
    EXPECT_EQ(T.List.Profiles(0).ProfileName, L"b");
    EXPECT_FALSE(T.List.Profiles(0).Default);
  }
}

// The first, ANSI read of a UTF-8 file fails and is not applied: the second
// read starts from an empty list and an empty default.
TEST(ProfileList, AFailedReadLeavesNoStaleDefault) {
  FakeThunderbird T;
  T.Folder(L"Profiles/a");
  T.Folder(L"Profiles/b");
  T.Profiles(Section(0, "J\xc3\xbcrgen", "Profiles/a", true) + Section(1, "b", "Profiles/b"));
  // The name's bytes C3 BC come out as two characters, so the read reports failure. It has still
  // set DefProfile from the Default flag, and this leftover is what the next read must remove.
  ASSERT_FALSE(ReadProfilesIni(T.Tb, T.List, nullptr));
  EXPECT_EQ(T.List.DefProfile, L"J\u00c3\u00bcrgen");
  // Neither section carries the flag now, so a default surviving from the failed read would show
  // at once. DefaultProfile() then falls back to the first entry.
  T.Profiles(Section(0, "a", "Profiles/a") + Section(1, "b", "Profiles/b"));
  ASSERT_TRUE(ReadProfilesIni(T.Tb, T.List, nullptr));
  EXPECT_EQ(T.List.DefProfile, L"");
  EXPECT_EQ(T.List.DefaultProfile(), L"a");
}

// The order of the ladder is: installs.ini, the Default flag, the name "default-release", the name
// "default", a folder ending in ".default-release", the first entry. Each row lacks a usable match
// on the rungs above the one it tests. Two rows also show that case is ignored: "Profiles/Y" finds
// "Profiles/y", and "b.Default-Release" counts as the folder name.
TEST(ProfileList, DefaultLadder) {
  struct TProf {
    std::string Name, Path;
    bool Default;
  };
  struct {
    const char* What;
    std::vector<TProf> Profiles;
    std::string Install;  // installs.ini's Default, empty: no file
    std::wstring Expected;
  } Cases[] = {
      {"the flag", {{"x", "Profiles/x", false}, {"default-release", "Profiles/r", true}, {"y", "Profiles/y", true}},
       "", L"default-release"},
      {"installs.ini over the flag",
       {{"x", "Profiles/x", true}, {"y", "Profiles/y", false}}, "Profiles/Y", L"y"},
      {"installs.ini naming no entry", {{"x", "Profiles/x", false}, {"y", "Profiles/y", false}}, "Profiles/z",
       L"x"},
      {"default-release over default",
       {{"a", "Profiles/a.default-release", false}, {"default", "Profiles/d", false},
        {"default-release", "Profiles/r", false}},
       "", L"default-release"},
      {"default over the folder name",
       {{"a", "Profiles/a.default-release", false}, {"default", "Profiles/d", false}}, "", L"default"},
      {"the folder name", {{"a", "Profiles/a", false}, {"b", "Profiles/b.Default-Release", false}}, "", L"b"},
      {"the first", {{"a", "Profiles/a", false}, {"b", "Profiles/b", false}}, "", L"a"},
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(C.What);
    FakeThunderbird T;
    std::string ini;
    // The same folder is named in both places, under [InstallABC] in profiles.ini and under [ABC]
    // in installs.ini, so the two files cannot contradict each other.
    if (!C.Install.empty()) {
      ini = "[InstallABC]\r\nDefault=" + C.Install + "\r\n\r\n";
      T.Installs("[ABC]\r\nDefault=" + C.Install + "\r\n");
    }
    for (size_t i = 0; i < C.Profiles.size(); ++i) {
      T.Folder(Utf8ToWide(C.Profiles[i].Path));
      ini += Section(static_cast<int>(i), C.Profiles[i].Name, C.Profiles[i].Path, C.Profiles[i].Default);
    }
    T.Profiles(ini);
    ASSERT_TRUE(FindProfiles(T.Tb, T.List));
    // FindProfiles stores the outcome of the ladder in DefProfile, even when it came from a
    // fallback. ReadProfilesIni alone leaves it empty in that case, as the test above shows.
    EXPECT_EQ(T.List.DefProfile, C.Expected);
    EXPECT_EQ(T.List.DefaultProfile(), C.Expected);
    EXPECT_EQ(T.List.GetProfileName(C.Expected), L"Default user");
    // Exactly one entry may end up as the default. In the first row "y" carries the flag in the
    // file too and has to lose it in the list.
    int defaults = 0;
    for (int i = 0; i < T.List.Count(); ++i) defaults += T.List.Profiles(i).Default;
    EXPECT_EQ(defaults, 1);
  }
}

// Sections whose folder is missing, repeated names and numbers above 9 are
// skipped; missing keys take their defaults; each entry keeps its number.
TEST(ProfileList, WhatIsListed) {
  FakeThunderbird T;
  T.Folder(L"Profiles/a");
  T.Folder(L"Profiles/b");
  T.Folder(L"Profiles/ten");
  const std::wstring outside = T.Dir / L"elsewhere";
  CreateDirectoryW(outside.c_str(), nullptr);
  // Of the six sections 1, 3 and 5 remain: 0 has no folder, 2 is named "a" when "A" is already
  // listed, and 10 is above 9. Section 3 can use the folder Profiles/b because section 2 was
  // dropped for its name.
  T.Profiles(Section(0, "gone", "Profiles/missing") + Section(1, "A", "Profiles/a") +
             Section(2, "a", "Profiles/b") + "[Profile3]\r\nPath=Profiles/b\r\n\r\n" +
             "[Profile5]\r\nName=abs\r\nIsRelative=0\r\nPath=" + WideToAnsi(outside) + "\r\n\r\n" +
             Section(10, "ten", "Profiles/ten"));
  ASSERT_TRUE(FindProfiles(T.Tb, T.List));
  ASSERT_EQ(T.List.Count(), 3);
  EXPECT_EQ(T.List.Names(0), L"A");
  EXPECT_EQ(T.List.Profiles(0).Number, 1);
  // Section 3 has neither Name nor IsRelative, so it gets the name "default-release" and counts as
  // relative. Its position in the list is 1 but its Number stays 3; a rewrite needs the number to
  // find the section again.
  EXPECT_EQ(T.List.Names(1), L"default-release");
  EXPECT_EQ(T.List.Profiles(1).Number, 3);
  EXPECT_TRUE(T.List.Profiles(1).Relative);
  EXPECT_EQ(T.List.Profiles(1).FullPath, T.Tb.TbApp + L"Profiles\\b");
  EXPECT_EQ(T.List.Names(2), L"abs");
  EXPECT_EQ(T.List.Profiles(2).Number, 5);
  // An absolute path is given back as it is, a relative one gets "<Thunderbird>/" in front and
  // keeps its "/". A name that is not listed gives an empty text, and the lookups ignore case.
  EXPECT_EQ(T.List.GetPathName(L"abs"), outside);
  EXPECT_EQ(T.List.GetPathName(L"a"), L"<Thunderbird>/Profiles/a");
  EXPECT_EQ(T.List.GetPathName(L"ten"), L"");
  EXPECT_EQ(T.List.GetFullPath(L"ABS"), outside);
  EXPECT_TRUE(T.List.IsInList(L"DEFAULT-release"));

  // The list still holds the three entries from above, so the final count of 0 proves that a
  // failed search empties it.
  T.Profiles(Section(0, "gone", "Profiles/missing"));
  EXPECT_FALSE(FindProfiles(T.Tb, T.List));
  DeleteFileW(T.Tb.TbProf.c_str());
  EXPECT_FALSE(FindProfiles(T.Tb, T.List));
  EXPECT_EQ(T.List.Count(), 0);
}

// Sets up a profile list for the selection tests. The profiles are numbered from 0 and none is
// flagged, so with the names used here the first becomes the default. Boxes answers each message
// box with OK and keeps it in Reports.
class SelectProfileTest : public ::testing::Test {
 protected:
  // Returns void because ASSERT_TRUE requires it; a failed search leaves just Make, and the
  // calling test goes on.
  void Make(std::initializer_list<const char*> Names) {
    std::string ini;
    int n = 0;
    for (const char* name : Names) {
      T.Folder(L"Profiles/" + Utf8ToWide(name));
      ini += Section(n++, name, std::string("Profiles/") + name);
    }
    T.Profiles(ini);
    ASSERT_TRUE(FindProfiles(T.Tb, T.List));
  }
  FakeThunderbird T;
  testsupport::TRecorder Boxes{raOk};
};

TEST_F(SelectProfileTest, OneProfileIsNamedAndTaken) {
  Make({"solo"});
  for (const std::wstring candidate : {L"", L"SOLO", L"sol"}) {
    SCOPED_TRACE(candidate);
    // Drops the report of the previous round; otherwise the count below would grow with each
    // candidate.
    Boxes.Take();
    std::wstring profile = candidate;
    // With a single profile the candidate does not matter: empty, in other case or misspelt, it is
    // replaced by "solo". The caller gets the real name, while the message shows the display name
    // "Default user".
    EXPECT_TRUE(SelectProfile(TPoint{30, 40}, T.List, profile));
    EXPECT_EQ(profile, L"solo");
    ASSERT_EQ(Boxes.Reports.size(), 1u);
    EXPECT_EQ(Boxes.Reports[0].Text, L"Single Thunderbird profile \"Default user\" found!");
    EXPECT_EQ(Boxes.Reports[0].Kind, mdtInformation);
    EXPECT_EQ(Boxes.Reports[0].Place.X, 30);
  }
  // With nothing to choose from the call fails and leaves the caller's text untouched.
  TProfileList empty;
  std::wstring profile = L"x";
  EXPECT_FALSE(SelectProfile(TPoint{0, 0}, empty, profile));
  EXPECT_EQ(profile, L"x");
}

TEST_F(SelectProfileTest, SeveralGoThroughTheDialog) {
  Make({"alpha", "beta", "gamma"});  // the first is the default
  struct {
    std::wstring Candidate;
    int Preselected;
    int Pick;  // -1: cancel
    std::wstring Result;
  } Cases[] = {
      {L"GAMMA", 2, 1, L"beta"},
      {L"", 0, 2, L"gamma"},
      {L"typo", 0, -1, L"typo"},
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(C.Candidate);
    // -2 is neither a line nor the -1 of an empty selection, so a handler that never ran cannot
    // pass for a result.
    int seen = -2;
    std::vector<std::wstring> items;
    // Has to be in place before SelectProfile, which does not return until the dialog is closed;
    // one of the two clicks closes it.
    PushModalHandler([&](TForm& F) {
      auto& d = dynamic_cast<TSelectProfileDialog&>(F);
      seen = d.lbProfiles->ItemIndex();
      for (int i = 0; i < d.lbProfiles->Items.Count(); ++i) items.push_back(d.lbProfiles->Items[i]);
      if (C.Pick < 0) {
        d.btnCancel->Click();
      } else {
        d.lbProfiles->SetItemIndex(C.Pick);
        d.btnOk->Click();
      }
    });
    std::wstring profile = C.Candidate;
    EXPECT_EQ(SelectProfile(TPoint{-1, -1}, T.List, profile), C.Pick >= 0);
    EXPECT_EQ(seen, C.Preselected);
    EXPECT_EQ(items, (std::vector<std::wstring>{L"Default user", L"beta", L"gamma"}));
    EXPECT_EQ(profile, C.Result);
    EXPECT_TRUE(Boxes.Reports.empty());
  }
}

// The second call passes the folder with a trailing "\" and must still reach the same file and
// keep the first entry. Names are found regardless of case, and an unknown name or a missing file
// gives an empty path.
TEST(ProfileList, BackupProfilesIni) {
  TempDir dir;
  WriteBackupProfilesIni(dir.Path(), L"Profile A", L"C:\\Mail\\a");
  WriteBackupProfilesIni(dir.Path() + L"\\", L"other", L"D:\\b");
  const std::wstring file = dir / L"bu-profiles.ini";
  EXPECT_EQ(ReadBackupProfilePath(file, L"profile a"), L"C:\\Mail\\a");
  EXPECT_EQ(ReadBackupProfilePath(file, L"other"), L"D:\\b");
  EXPECT_EQ(ReadBackupProfilePath(file, L"none"), L"");
  EXPECT_EQ(ReadBackupProfilePath(dir / L"missing.ini", L"other"), L"");
  EXPECT_EQ(testsupport::ReadBytes(file).substr(0, 2), "\xFF\xFE");
}

// A move rewrites only the moved profile's own section, in the file's
// encoding; everything else stays byte for byte.
TEST(ProfileList, UpdateProfilesIniAfterAMove) {
  FakeThunderbird T;
  T.Folder(L"Profiles/a");
  T.Folder(L"Profiles/b");
  const std::string head = "[General]\r\nStartWithLastProfile=1\r\nVersion=2\r\n\r\n" + Section(0, "a", "Profiles/a");
  const std::string tail = "[InstallX]\r\nDefault=Profiles/a\r\nLocked=1\r\n\r\n";
  // The moved profile stands between two blocks that must not change. Its section number is 2 but
  // its place in the list is 1, so a rewrite that mixed them up would miss the section.
  T.Profiles(head + Section(2, "b", "Profiles/b", true) + tail);
  ASSERT_TRUE(FindProfiles(T.Tb, T.List));

  // inside the Thunderbird folder: relative, with "/"
  T.Folder(L"Moved/b2");
  // "B" finds the entry, but the file keeps its own spelling, Name=b. The target loses its
  // trailing "\" and becomes "Moved/b2", and the Default flag survives. The list is updated in the
  // same call, without a new search.
  UpdateProfilesIni(T.Tb, T.List, L"B", T.Tb.TbApp + L"Moved\\b2\\");
  EXPECT_EQ(T.ProfilesBytes(),
            head + "[Profile2]\r\nName=b\r\nIsRelative=1\r\nPath=Moved/b2\r\nDefault=1\r\n\r\n" + tail);
  EXPECT_EQ(T.List.GetPathName(L"b"), L"<Thunderbird>/Moved/b2");
  EXPECT_EQ(T.Tb.TbEnc, teAnsi);

  // outside: absolute
  const std::wstring out = T.Dir / L"Mail";
  CreateDirectoryW(out.c_str(), nullptr);
  UpdateProfilesIni(T.Tb, T.List, L"b", out);
  EXPECT_EQ(T.ProfilesBytes(), head + "[Profile2]\r\nName=b\r\nIsRelative=0\r\nPath=" + WideToAnsi(out) +
                                   "\r\nDefault=1\r\n\r\n" + tail);
  EXPECT_FALSE(T.List.Profiles(1).Relative);
  // Searches again so that the absolute path comes from the file and not from the list just
  // changed.
  ASSERT_TRUE(FindProfiles(T.Tb, T.List));
  EXPECT_EQ(T.List.GetFullPath(L"b"), out);

  // unknown profile: nothing written
  const std::string before = T.ProfilesBytes();
  UpdateProfilesIni(T.Tb, T.List, L"zzz", out);
  EXPECT_EQ(T.ProfilesBytes(), before);
}

// An ANSI file cannot hold a Cyrillic folder: it becomes UTF-8 without mark,
// which the next search reads back; a UTF-16 file stays UTF-16.
TEST(ProfileList, UpdateProfilesIniKeepsWhatTheCodePageCannotHold) {
  for (bool utf16 : {false, true}) {
    SCOPED_TRACE(utf16);
    FakeThunderbird T;
    T.Folder(L"Profiles/a");
    const std::wstring text = L"[Profile0]\r\nName=J\u00fcrgen\r\nIsRelative=1\r\nPath=Profiles/a\r\n";
    T.Profiles(utf16 ? Utf16(text) : WideToAnsi(text));
    ASSERT_TRUE(FindProfiles(T.Tb, T.List));
    // The Cyrillic letters do not exist in code page 1252, while the umlaut in the profile name
    // does. The file can therefore start as ANSI, and it is the new path that forces the change of
    // encoding.
    const std::wstring mail = T.Dir / L"\u041f\u043e\u0447\u0442\u0430";
    CreateDirectoryW(mail.c_str(), nullptr);
    UpdateProfilesIni(T.Tb, T.List, L"J\u00fcrgen", mail);
    EXPECT_EQ(T.Tb.TbEnc, utf16 ? teUTF16LE : teUTF8NoBOM);
    const std::string bytes = T.ProfilesBytes();
    // "[P" is the start of "[Profile0]", so no mark was put before the UTF-8 text.
    EXPECT_EQ(bytes.substr(0, 2), utf16 ? "\xFF\xFE" : "[P");
    TThunderbirdFiles again = T.Tb;
    // An empty list, so the path checked below can come just from the rewritten file.
    TProfileList list;
    ASSERT_TRUE(FindProfiles(again, list));
    EXPECT_EQ(again.TbEnc, utf16 ? teUTF16LE : teUTF8NoBOM);
    EXPECT_EQ(list.GetFullPath(L"J\u00fcrgen"), mail);
  }
}

}  // namespace
