// The layout check of tools/testsupport/Layout.h: a sound form passes at
// both resolutions; each planted fault is a hit that names the control.
#include "platform/forms/FormBuilder.h"
#include "tools/testsupport/Layout.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace {

// Checks testsupport::LayoutHits, which returns one string for each layout fault it finds in a
// form. This form is the clean starting point: its constructor places the controls with gaps
// between them and keeps their pointers public, so a test can spoil exactly one. The tests build a
// form, show it, change it if needed and then ask for hits; an empty list means it passed. The
// last test uses a plain form whose captions are cut until FitWidthToCaption has run.
class TSoundForm : public TForm {
 public:
  TSoundForm() {
    SetClientSize(320, 220);
    Edit = Make<TEdit>(this, {.Bounds = Bounds(10, 10, 200, 21)});
    Other = Make<TEdit>(this, {.Bounds = Bounds(10, 40, 200, 21)});
    Check = Make<TCheckBox>(this, {.Caption = L"&Keep the copies", .Bounds = Bounds(10, 70, 150, 17)});
    // The zero size relies on auto-size, so the cut label case has to turn that off before its
    // width of 20 can hold.
    Label = Make<TLabel>(this, {.Caption = L"Shown in full", .Bounds = Bounds(10, 95, 0, 0)});
    List = Make<TComboBox>(this, {.Bounds = Bounds(10, 115, 150, 21)}, csDropDownList);
    List->Items.Assign(std::vector<std::wstring>{L"daily", L"weekly"});
    Group = Make<TGroupBox>(this, {.Caption = L"Options", .Bounds = Bounds(220, 10, 90, 120)});
    Buttons = AddDialogButtons(this);
  }
  TEdit *Edit, *Other;
  TCheckBox* Check;
  TLabel* Label;
  TComboBox* List;
  TGroupBox* Group;
  TDialogButtons Buttons;
};

// A hit that contains every part of Parts.
bool HasHit(const std::vector<std::string>& Hits, const std::vector<std::string>& Parts) {
  for (const std::string& h : Hits) {
    // Starts true and falls at the first missing part, so all parts must come from one hit. A
    // control named in one hit and a fault named in another do not add up.
    bool all = true;
    for (const std::string& p : Parts) all = all && h.find(p) != std::string::npos;
    if (all) return true;
  }
  return false;
}

TEST(LayoutCheck, SoundFormPassesAtBothResolutions) {
  for (int ppi : {96, 144}) {
    auto f = MakeForm<TSoundForm>();
    f->ScaleForPPI(ppi);
    f->Show();
    // Comparing with an empty vector, not just testing for emptiness, prints the unexpected hits
    // on failure.
    EXPECT_EQ(testsupport::LayoutHits(*f), std::vector<std::string>{}) << ppi;
  }
}

TEST(LayoutCheck, PlantedFaultsAreHits) {
  const struct {
    const char* Name;
    std::function<void(TSoundForm&)> Plant;
    std::vector<std::string> Hit;
  } cases[] = {
      {"overlap", [](TSoundForm& F) { F.Other->SetTop(20); }, {"TEdit", "overlaps TEdit"}},
      {"cut button caption", [](TSoundForm& F) { F.Buttons.Cancel->SetCaption(L"Cancel all the running copies"); },
       {"TButton \"Cancel all", "caption"}},
      {"check box whose text fits only without its box", [](TSoundForm& F) {
         TMeasureCanvas c;
         // Wide enough for the bare text plus 2 pixels, which leaves no room for the box beside
         // it.
         F.Check->SetWidth(MeasureText(c.Handle(), F.Check->Font(), F.Check->Caption(), DT_SINGLELINE).cx + 2);
       }, {"TCheckBox \"&Keep", "needs"}},
      {"cut label", [](TSoundForm& F) { F.Label->SetAutoSize(false); F.Label->SetWidth(20); }, {"TLabel \"Shown"}},
      {"wrapped label too low", [](TSoundForm& F) {
         F.Label->SetWordWrap(true);
         F.Label->SetWidth(40);
       }, {"TLabel \"Shown", "caption needs"}},
      {"cut item of a drop-down list", [](TSoundForm& F) { F.List->Items.Add(L"on the first weekday of every month"); },
       {"TComboBox", "item \"on the first weekday"}},
      {"cut group caption", [](TSoundForm& F) { F.Group->SetCaption(L"Options of the copies"); },
       {"TGroupBox", "caption"}},
      {"outside the parent", [](TSoundForm& F) { F.Edit->SetLeft(200); }, {"TEdit", "outside its parent"}},
      {"wider than the screen", [](TSoundForm& F) { F.SetClientWidth(F.Monitor().WorkareaRect.Width() + 50); },
       {"does not fit the work area"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new form for each case, so that faults do not pile up.
    auto f = MakeForm<TSoundForm>();
    f->Show();
    c.Plant(*f);
    const auto hits = testsupport::LayoutHits(*f);
    // Other hits may come along: the edit moved to 200 ends at 400, outside the client width of
    // 320, but also crosses the group box at 220.
    EXPECT_TRUE(HasHit(hits, c.Hit)) << testing::PrintToString(hits);
  }
}

TEST(LayoutCheck, DesignedOverlapsAreNamed) {
  auto f = MakeForm<TSoundForm>();
  f->Show();
  f->Other->SetTop(20);
  // The same overlap as in the first planted case, edits at 10 to 31 and 20 to 41, yields nothing
  // once the pair is named.
  EXPECT_EQ(testsupport::LayoutHits(*f, {{f->Other, f->Edit}}), std::vector<std::string>{});
}

}  // namespace

// A control of each captioned kind, too narrow for its caption, fitted by
// FitWidthToCaption: the check finds every one cut before and none after,
// at both resolutions.
TEST(LayoutCheck, ControlsFittedToTheirCaptionsPass) {
  for (int ppi : {96, 144}) {
    auto f = MakeForm<TForm>();
    f->SetClientSize(560, 300);
    const std::wstring text = L"Alle laufenden Aufgaben beenden";
    std::vector<TControl*> controls = {
        Make<TButton>(f.get(), {.Caption = text, .Bounds = Bounds(10, 10, 60, 25)}),
        Make<TCheckBox>(f.get(), {.Caption = text, .Bounds = Bounds(10, 40, 60, 19)}),
        Make<TRadioButton>(f.get(), {.Caption = text, .Bounds = Bounds(10, 65, 60, 19)}),
        Make<TGroupBox>(f.get(), {.Caption = text, .Bounds = Bounds(10, 90, 60, 40)}),
    };
    auto* group = Make<TRadioGroup>(f.get(), {.Caption = L"Actions", .Bounds = Bounds(10, 140, 100, 60)});
    // Two columns leave each item at most half of the 100 pixels, so the long item is cut, not the
    // group's own caption.
    group->SetColumns(2);
    group->SetItems({L"None", text});
    auto* list = Make<TComboBox>(f.get(), {.Bounds = Bounds(10, 210, 60, 21)}, csDropDownList);
    list->Items.Assign(std::vector<std::wstring>{L"daily", text});
    controls.push_back(group);
    controls.push_back(list);
    f->ScaleForPPI(ppi);
    f->Show();
    EXPECT_GE(testsupport::LayoutHits(*f).size(), controls.size()) << ppi;
    // The controls are stacked with gaps, all starting at 10 in a client 560 wide, so they can
    // widen without touching each other.
    for (TControl* c : controls) FitWidthToCaption(c);
    EXPECT_EQ(testsupport::LayoutHits(*f), std::vector<std::string>{}) << ppi;
  }
}
