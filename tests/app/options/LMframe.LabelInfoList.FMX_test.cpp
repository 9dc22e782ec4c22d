// The song-part label list and its name popup on the Qt host, over the global label set:
// rows filled sorted ("<" names last) in the interface colour in effect; SaveList drops rows
// without a name, keeps one label for names equal after upper-casing (the later row's), and
// takes only the current colour's pair from a row (the other pair kept, or for a new label
// the same pair in dark and a derived one in light, 0 staying 0); the special names are
// read-only, also when chosen in the popup; the text colour needs a background; names are
// upper-cased in the user's locale; the name block's insets in the painted row.
#include <QColor>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "FMX.ListBox.h"
#include "KV.InterfaceColor.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.ColorCombo.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.ComboBoxEdit.FMX.h"
#include "KVctrl.Header.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "LMframe.ColorPicker.FMX.h"
#include "LMframe.LabelInfoList.FMX.h"
#include "LMframe.PopupLabelInfoNames.FMX.h"
#include "LMframe.PopupShortCuts.FMX.h"
#include "LMframe.ShortCutList.FMX.h"
#include "LabelListsQtFixture.h"
#include "System.SysUtils.h"

namespace {

using lmrtest::LabelListsQt;

// Opaque colours as 0xAARRGGBB. They lie far enough apart that the pixel checks below, with a
// tolerance of 8 per channel, can't take one for another.
constexpr TAlphaColor Red = 0xFFD02020u, White = 0xFFFFFFFFu, Blue = 0xFF2040C0u, Yellow = 0xFFF0E040u;

// Sets one environment variable for the scope, restoring it after.
class ScopedEnv {
 public:
  // Only the pointer to the name is kept, so the name must outlive the object, as a literal does.
  // The old value is copied before setenv, which may invalidate what getenv returned.
  ScopedEnv(const char* Name, const char* Value) : FName(Name) {
    if (const char* Old = std::getenv(Name)) FOld = Old;
    setenv(Name, Value, 1);
  }
  ~ScopedEnv() {
    // An empty optional means the variable was not set at all, which is restored by unsetting it;
    // a variable set to an empty text is put back as such.
    if (FOld)
      setenv(FName, FOld->c_str(), 1);
    else
      unsetenv(FName);
  }

 private:
  const char* FName;
  std::optional<std::string> FOld;
};

// Helpers over the global label set. Tests fill the set, show the form, make a list and then read
// or edit its rows through Row.
class LabelInfoListQt : public LabelListsQt {
 protected:
  // The returned list already holds rows for the global set, so labels and the interface colour
  // must be in place before the call. The form owns the list.
  TFrame_LabelInfoList* MakeList() {
    TFrame_LabelInfoList* L = TFrame_LabelInfoList::Create(Form.get());
    L->SetParent(Form.get());
    L->SetBounds(10, 10, 480, 300);
    return L;
  }
  static TFrame_LabelInfoItem* Row(TFrame_LabelInfoList* L, int32_t I) { return L->FrameList()->Items(I); }
  static std::vector<String> Names(TFrame_LabelInfoList* L) {
    std::vector<String> R;
    for (int32_t I = 0; I < L->FrameList()->Count(); ++I) R.push_back(Row(L, I)->LabelName());
    return R;
  }
  // A missing name is reported as a failure but does not end the test; the caller then gets a
  // default label.
  static TlmLabelInfo Label(const String& Name) {
    TlmLabelInfo Info;
    EXPECT_TRUE(GetLabelInfos().Find(Name, Info)) << UTF16ToUTF8(Name);
    return Info;
  }
  void SetDark(bool Dark) {
    // Made on first use and kept, so later calls switch the same selector. The form owns it.
    if (!Selector) Selector = new TkvInterfaceColorSelector(Form.get());
    Selector->SetActiveColor(Dark ? icDark : icLight);
  }
  TkvInterfaceColorSelector* Selector = nullptr;
};

TEST_F(LabelInfoListQt, RowsComeSortedAndSaveListReplacesTheSet) {
  TlmLabelInfos& Set = GetLabelInfos();
  // Added out of order, so the row order below can only come from sorting. The arguments after the
  // name are background and text for light, the same pair for dark, then the shortcuts.
  Set.AddLabelInfo(u"VERSE", Blue, White, 0, 0, u"86");
  Set.AddLabelInfo(u"<EMPTY>", 0, 0xFF000000u, 0, 0, u"");
  Set.AddLabelInfo(u"CHORUS", Red, White, 0, 0, u"67,C-67");
  Set.AddLabelInfo(u"BRIDGE", 0, 0xFF000000u, 0, 0, u"");
  ShowForm();
  TFrame_LabelInfoList* L = MakeList();
  EXPECT_EQ(L->hc_Label->Text(), u"Label");
  EXPECT_EQ(L->hc_Colors->Text(), u"Colors");
  EXPECT_EQ(L->hc_ShortCut->Text(), u"ShortCut");
  // By character code "<" comes before the letters, so plain sorting would put <EMPTY> first.
  EXPECT_EQ(Names(L), (std::vector<String>{u"BRIDGE", u"CHORUS", u"VERSE", u"<EMPTY>"}));
  EXPECT_EQ(Row(L, 1)->BKColor(), Red);
  // The row keeps the key string as stored and shows it in readable form: 67 is the code of C, and
  // the prefix C- stands for CTRL.
  EXPECT_EQ(Row(L, 1)->KeyString(), u"67,C-67");
  EXPECT_EQ(Row(L, 1)->ComboBox_ShortCut->Text(), u"C, CTRL+C");
  EXPECT_TRUE(Row(L, 3)->ComboBox_LabelName->ReadOnly()) << "a special name";
  EXPECT_FALSE(Row(L, 0)->ColorCombo_TXColor->Enabled()) << "no background, no text colour";
  EXPECT_TRUE(Row(L, 1)->ColorCombo_TXColor->Enabled());
  EXPECT_NE(Row(L, 0)->Name(), Row(L, 1)->Name());
  EXPECT_EQ(Row(L, 0)->Name().substr(0, 13), u"LabelInfoItem");

  // The rows are independent of the set until SaveList.
  L->AddItem();
  TFrame_LabelInfoItem* Blank = Row(L, 4);
  EXPECT_EQ(Blank->LabelName(), u"");
  EXPECT_EQ(Blank->BKColor(), 0u);
  EXPECT_EQ(Blank->TXColor(), 0xFF000000u);
  EXPECT_EQ(Blank->KeyString(), u"");
  L->AddItem();
  // "tag" and "Tag" are both TAG once upper-cased. They differ in colour and shortcut, so the
  // saved label tells which row won.
  Row(L, 5)->ComboBox_LabelName->SetText(u"tag");
  Row(L, 5)->ColorCombo_BKColor->SetSelectedColor(Yellow);
  Row(L, 5)->SetKeyString(u"84");
  L->AddItem();
  Row(L, 6)->ComboBox_LabelName->SetText(u"Tag");
  Row(L, 6)->ColorCombo_BKColor->SetSelectedColor(Blue);
  Row(L, 6)->SetKeyString(u"C-84");
  // Seven rows by now, yet the set still has its four labels.
  EXPECT_EQ(Set.Count(), 4);
  // VERSE's row goes: its label with it.
  L->FrameList()->RemoveItem(2);
  L->SaveList();

  // Six rows are left; the blank one is dropped and the two tags become one, which makes four.
  // That equals the count before saving, so the lookups below are what show the change.
  EXPECT_EQ(Set.Count(), 4) << "BRIDGE, CHORUS, <EMPTY>, TAG";
  TlmLabelInfo Info;
  EXPECT_FALSE(Set.Find(u"VERSE", Info));
  EXPECT_FALSE(Set.Find(u"", Info)) << "the row without a name is dropped";
  const TlmLabelInfo Tag = Label(u"TAG");
  EXPECT_EQ(Tag.FBKColor[0], Blue) << "the later row of the same name";
  EXPECT_EQ(Tag.ShortCut, u"C-84");
  EXPECT_EQ(Label(u"CHORUS").ShortCut, u"67,C-67");
  // CHORUS has 67 and C-67, and the set reports the first. VERSE is gone, so its shortcut falls
  // back to 0.
  EXPECT_EQ(Set.ChorusShortCut(), TShortCut(67)) << "the set's chorus shortcut comes with the new labels";
  EXPECT_EQ(Set.VerseShortCut(), TShortCut(0));

  L->ClearList();
  EXPECT_EQ(L->FrameList()->Count(), 0);
  // The remove button's row goes once the click is over.
  L->AddItem();
  // The handler runs on a button inside the row it removes, so the row must outlive the call: the
  // count is still 1 until the pumped events take it away.
  Row(L, 0)->Button_RemoveClick(Row(L, 0)->Button_Remove);
  EXPECT_EQ(L->FrameList()->Count(), 1);
  Pump();
  EXPECT_EQ(L->FrameList()->Count(), 0);
}

// Each case saves one VERSE row and compares all four colours. Edited in dark, Red and White go to
// index 1 while index 0 keeps the old pair; new in dark, they fill both; new in light, the dark
// pair is derived from them.
TEST_F(LabelInfoListQt, OnlyTheCurrentInterfaceColoursPairIsTakenFromARow) {
  struct Case {
    const char* What;
    bool Dark;
    bool Existing;
    TAlphaColor RowBK, RowTX;
    std::array<TAlphaColor, 2> BK, TX;  // light, dark after SaveList
  };
  // Four different values, so a colour kept in the wrong place shows up.
  constexpr TAlphaColor OldBK = 0xFF112233u, OldTX = 0xFF445566u, OldBKDK = 0xFF778899u, OldTXDK = 0xFFAABBCCu;
  const Case Cases[] = {
      {"edited in light", false, true, Red, White, {Red, OldBKDK}, {White, OldTXDK}},
      {"edited in dark", true, true, Red, White, {OldBK, Red}, {OldTX, White}},
      {"new in dark", true, false, Red, White, {Red, Red}, {White, White}},
      {"new in light",
       false,
       false,
       Red,
       White,
       {Red, TlmLabelInfos::GetBKColorDK(Red)},
       {White, TlmLabelInfos::GetTXColorDK(White)}},
      {"new in light without background", false, false, 0, White, {0, 0}, {White, TlmLabelInfos::GetTXColorDK(White)}},
  };
  ShowForm();
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    lmrtest::EmptyGlobalLabelSet();
    if (C.Existing) GetLabelInfos().AddLabelInfo(u"VERSE", OldBK, OldTX, OldBKDK, OldTXDK, u"86");
    // Must come before MakeList, because the rows are filled with the pair of the colour in effect
    // at that time.
    SetDark(C.Dark);
    TFrame_LabelInfoList* L = MakeList();
    if (C.Existing) {
      ASSERT_EQ(L->FrameList()->Count(), 1);
      EXPECT_EQ(Row(L, 0)->BKColor(), C.Dark ? OldBKDK : OldBK) << "filled in the colour in effect";
    } else {
      L->AddItem();
      // In lower case on purpose: the label is looked up as VERSE after saving.
      Row(L, 0)->ComboBox_LabelName->SetText(u"verse");
    }
    Row(L, 0)->ColorCombo_BKColor->SetSelectedColor(C.RowBK);
    // In the last case the row has no background, yet its text colour is still saved.
    Row(L, 0)->ColorCombo_TXColor->SetSelectedColor(C.RowTX);
    L->SaveList();
    const TlmLabelInfo V = Label(u"VERSE");
    EXPECT_EQ(V.FBKColor, C.BK);
    EXPECT_EQ(V.FTXColor, C.TX);
    // Removes this case's list from the form before the next one is made at the same place.
    delete L;
  }
  // 0 means no background, so the derived colour must not turn it into a real one.
  EXPECT_EQ(TlmLabelInfos::GetBKColorDK(0), 0u);
}

TEST_F(LabelInfoListQt, SpecialNamesAreReadOnlyAlsoWhenChosenInThePopup) {
  ShowForm();
  TFrame_LabelInfoList* L = MakeList();
  L->AddItem();
  TFrame_LabelInfoItem* R = Row(L, 0);
  // Read-only follows the text on each change: a special name sets it, an ordinary one clears it
  // again.
  R->ComboBox_LabelName->SetText(u"<SCRIPTURE>");
  EXPECT_TRUE(R->ComboBox_LabelName->ReadOnly());
  R->ComboBox_LabelName->SetText(u"chorus");
  EXPECT_FALSE(R->ComboBox_LabelName->ReadOnly());
  Pump();

  std::vector<String> Entries;
  // -2 is neither an entry's index nor the list box's -1 for no selection, so it shows if the
  // popup code never ran.
  int32_t Selected = -2;
  float Height = 0, Expected = 0;
  // The action has to be set up before the popup opens; it runs while the popup is showing. What
  // it reads goes into locals for the checks after the popup has closed.
  DuringPopup<TFrame_PopupLabelInfoNames>(
      [&](TFrame_PopupLabelInfoNames* P) {
        TListBox* List = P->ListBox_LabelNames;
        for (int32_t I = 0; I < List->Count(); ++I) Entries.push_back(List->ListItems(I)->Text());
        Selected = List->ItemIndex();
        Height = P->Height();
        Expected = P->BaseHeight() + List->ListItems(0)->Height() * float(List->Count());
        EXPECT_EQ(P->Label_Header->Text(), u"Suggested Labels");
        QWidget* W = PopupWidget(P);
        ASSERT_NE(W, nullptr);
        // The last but one of the 16 entries, <OTHER>: a special name, so choosing it must also
        // make the field read-only again.
        TListBoxItem* Other = List->ListItems(List->Count() - 2);
        const QPoint Pt = At(Other, 10, Other->Height() / 2);
        QTest::mouseMove(W, Pt);
        Pump();
        EXPECT_EQ(List->ItemIndex(), List->Count() - 2) << "the entry under the pointer is selected";
        QTest::mouseClick(W, Qt::LeftButton, {}, Pt);
        // mrNone means the popup is still open. It is then closed by hand, so a missed click gives
        // a failure and not a test that waits forever.
        if (P->PopupResult() == mrNone) {
          ADD_FAILURE() << "the click did not close the popup";
          P->SetPopupResult(mrCancel);
        }
      },
      R);
  R->ComboBox_LabelNamePopup(R->ComboBox_LabelName);
  EXPECT_EQ(Entries, (std::vector<String>{u"BRIDGE", u"CHORUS", u"END", u"ENDING", u"INTERLUDE", u"INTRO",
                                          u"INTRODUCTION", u"MISC", u"PRE-CHORUS", u"SLIDE", u"TAG", u"VAMP", u"VERSE",
                                          u"<SCRIPTURE>", u"<OTHER>", u"<EMPTY>"}));
  // The name is "chorus", and CHORUS is the entry at index 1.
  EXPECT_EQ(Selected, 1) << "the entry equal to the name, case ignored";
  EXPECT_NEAR(Height, Expected, 0.5) << "every entry shows without scrolling";
  EXPECT_EQ(R->LabelName(), u"<OTHER>");
  EXPECT_TRUE(R->ComboBox_LabelName->ReadOnly());

  // Closing the popup without a click keeps the name.
  DuringPopup<TFrame_PopupLabelInfoNames>([&](TFrame_PopupLabelInfoNames* P) { P->SetPopupResult(mrCancel); }, R);
  R->ComboBox_LabelNamePopup(R->ComboBox_LabelName);
  EXPECT_EQ(R->LabelName(), u"<OTHER>");
}

TEST_F(LabelInfoListQt, TheShortCutPopupClosedWithoutAnEditLeavesTheKeyString) {
  GetLabelInfos().AddLabelInfo(u"CHORUS", Red, White, 0, 0, u"C-67,S-86");
  ShowForm();
  TFrame_LabelInfoList* L = MakeList();
  TFrame_LabelInfoItem* R = Row(L, 0);
  EXPECT_EQ(R->ComboBox_ShortCut->Text(), u"CTRL+C, SHIFT+V");
  // -1 would show that the popup never opened.
  int32_t Rows = -1;
  DuringPopup<TFrame_PopupShortCuts>(
      [&](TFrame_PopupShortCuts* P) {
        Rows = P->Frame_ShortCutList->FrameList()->Count();
        // Confirmed with OK but unedited: the string must come back with the same entries in the
        // same order and spelling.
        P->SetPopupResult(mrOk);
      },
      R);
  R->ComboBox_ShortCutPopup(R->ComboBox_ShortCut);
  EXPECT_EQ(Rows, 2);
  EXPECT_EQ(R->KeyString(), u"C-67,S-86");
  DuringPopup<TFrame_PopupShortCuts>(
      [&](TFrame_PopupShortCuts* P) {
        // 36 is the code of HOME. The new entry goes to the end of the string, and the combo's
        // text follows it.
        P->Frame_ShortCutList->AddItem(u"36");
        P->SetPopupResult(mrOk);
      },
      R);
  R->ComboBox_ShortCutPopup(R->ComboBox_ShortCut);
  EXPECT_EQ(R->KeyString(), u"C-67,S-86,36");
  EXPECT_EQ(R->ComboBox_ShortCut->Text(), u"CTRL+C, SHIFT+V, HOME");
}

TEST_F(LabelInfoListQt, NamesAreUpperCasedInTheUsersLocale) {
  {
    // Turkish upper-cases i to the dotted capital U+0130, while English gives a plain I. Changing
    // LC_ALL between calls takes effect, so the locale must not be remembered from the first one.
    ScopedEnv Env("LC_ALL", "tr_TR.UTF-8");
    EXPECT_EQ(LabelNameUpperCase(u"i"), u"\u0130");
    EXPECT_EQ(LabelNameUpperCase(u"intro"), u"\u0130NTRO");
  }
  {
    ScopedEnv Env("LC_ALL", "en_US.UTF-8");
    EXPECT_EQ(LabelNameUpperCase(u"intro"), u"INTRO");
    // The sharp s becomes two letters, so the result can be longer than the name: 6 characters
    // turn into 7.
    EXPECT_EQ(LabelNameUpperCase(u"stra\u00DFe"), u"STRASSE");
  }
  // Stays in force to the end of the test, since the name is upper-cased while the list is saved
  // and not only by a direct call.
  ScopedEnv Env("LC_ALL", "tr_TR.UTF-8");
  ShowForm();
  TFrame_LabelInfoList* L = MakeList();
  L->AddItem();
  Row(L, 0)->ComboBox_LabelName->SetText(u"ilahi");
  L->SaveList();
  TlmLabelInfo Info;
  EXPECT_TRUE(GetLabelInfos().Find(u"\u0130LAH\u0130", Info));
}

TEST_F(LabelInfoListQt, TheNameBlockIsPaintedWithItsInsets) {
  // Sorted, the rows are CHORUS, TAG and VERSE at 0, 1 and 2: red block, blue block, no block.
  GetLabelInfos().AddLabelInfo(u"CHORUS", Red, White, 0, 0, u"C-67");
  GetLabelInfos().AddLabelInfo(u"VERSE", 0, 0xFF000000u, 0, 0, u"86");
  GetLabelInfos().AddLabelInfo(u"TAG", Blue, Yellow, 0, 0, u"");
  ShowForm();
  TFrame_LabelInfoList* L = MakeList();
  ASSERT_EQ(L->FrameList()->Count(), 3);
  const QImage Img = Grab();
  SaveImage(Img, "label-list.png");
  ASSERT_FALSE(Img.isNull());
  const auto Pixel = [&](TControl* C, float X, float Y) { return Img.pixelColor(At(C, X, Y)); };
  // Compares with a tolerance of 8 per channel, so small rounding differences in painting don't
  // matter.
  const auto Near = [](QColor A, TAlphaColor B) {
    const QColor E = QColor::fromRgba(B);
    return std::abs(A.red() - E.red()) <= 8 && std::abs(A.green() - E.green()) <= 8 &&
           std::abs(A.blue() - E.blue()) <= 8;
  };
  TkvComboBoxEdit* Chorus = Row(L, 0)->ComboBox_LabelName;
  const float W = Chorus->Width(), H = Chorus->Height();
  struct Probe {
    float X, Y;
    bool InBlock;
  };
  // Points half a pixel to either side of each edge. 4.5 is inside and 3.5 outside at the left and
  // top, H - 4.5 and H - 3.5 at the bottom, W - 20.5 and W - 19.5 at the right: insets of 4, 4, 4
  // and 20.
  const Probe Probes[] = {
      {4.5f, 4.5f, true},          {3.5f, H / 2, false},     {W - 20.5f, 4.5f, true}, {W - 19.5f, H / 2, false},
      {W - 20.5f, H - 4.5f, true}, {W / 2, H - 3.5f, false}, {W / 2, 3.5f, false},
  };
  for (const Probe& P : Probes) {
    SCOPED_TRACE(std::to_string(P.X) + "," + std::to_string(P.Y));
    EXPECT_EQ(Near(Pixel(Chorus, P.X, P.Y), Red), P.InBlock);
  }
  // The name in the text colour inside the block: some of its pixels are white.
  int32_t TextPixels = 0;
  // The scan stays inside the block, whose right edge is at W - 20, so white from the field around
  // it is not counted. Smoothed glyph edges are mixed colours and don't count either, hence the
  // low threshold.
  for (float X = 6; X < W - 22; X += 1)
    for (float Y = 5; Y < H - 5; Y += 1)
      if (Near(Pixel(Chorus, X, Y), White)) ++TextPixels;
  EXPECT_GT(TextPixels, 5);
  // A name without a background colour has no block.
  TkvComboBoxEdit* Verse = Row(L, 2)->ComboBox_LabelName;
  ASSERT_EQ(Row(L, 2)->LabelName(), u"VERSE");
  EXPECT_FALSE(Near(Pixel(Verse, 4.5f, 4.5f), Red));
  EXPECT_FALSE(Near(Pixel(Verse, 4.5f, 4.5f), Blue));
  // The same point is blue in TAG's row, so the two checks above don't pass merely because the
  // point misses the block.
  EXPECT_TRUE(Near(Pixel(Row(L, 1)->ComboBox_LabelName, 4.5f, 4.5f), Blue));
}

// Follows one row through the picker: previewed, chosen, then opened for the text colour and
// cancelled. A preview changes only what is painted; BKColor stays 0 until SelectAndClose.
TEST_F(LabelInfoListQt, TheColourPickerPreviewsOnTheNameAndAChosenBackgroundEnablesTheTextColour) {
  ShowForm();
  TFrame_LabelInfoList* L = MakeList();
  L->AddItem();
  TFrame_LabelInfoItem* R = Row(L, 0);
  R->ComboBox_LabelName->SetText(u"bridge");
  Pump();
  ASSERT_FALSE(R->ColorCombo_TXColor->Enabled());
  const auto Near = [](QColor A, TAlphaColor B) {
    const QColor E = QColor::fromRgba(B);
    return std::abs(A.red() - E.red()) <= 8 && std::abs(A.green() - E.green()) <= 8 &&
           std::abs(A.blue() - E.blue()) <= 8;
  };
  bool Previewing = false, BlockWhilePreviewing = false, NoneOffered = false;
  DuringPopup<TFrame_ColorPicker>(
      [&](TFrame_ColorPicker* P) {
        Previewing = R->ColorPreview();
        NoneOffered = P->Button_NoColor->Visible();
        P->PreviewColor(Blue);
        // Grabbed while the picker is still open, as the previewed colour is painted only for that
        // time.
        const QImage Img = Grab();
        BlockWhilePreviewing = Near(Img.pixelColor(At(R->ComboBox_LabelName, 4.5f, 4.5f)), Blue);
        EXPECT_EQ(R->BKColor(), 0u) << "a preview chooses nothing";
        P->SetSelectedColor(Blue);
        P->SelectAndClose();
      },
      R);
  R->ColorPopup(R->ColorCombo_BKColor);
  EXPECT_TRUE(Previewing);
  EXPECT_TRUE(NoneOffered) << "the background offers None";
  EXPECT_TRUE(BlockWhilePreviewing);
  EXPECT_FALSE(R->ColorPreview());
  EXPECT_EQ(R->BKColor(), Blue);
  // The new background is not 0, which is what allows a text colour.
  EXPECT_TRUE(R->ColorCombo_TXColor->Enabled());

  DuringPopup<TFrame_ColorPicker>(
      [&](TFrame_ColorPicker* P) {
        // NoneOffered is still true from the background's picker, so the false expected below has
        // to come from this one.
        NoneOffered = P->Button_NoColor->Visible();
        P->SetPopupResult(mrCancel);
      },
      R);
  R->ColorPopup(R->ColorCombo_TXColor);
  EXPECT_FALSE(NoneOffered) << "the text colour offers no None";
  EXPECT_EQ(R->TXColor(), 0xFF000000u) << "closed without a choice";
  // Another sender is ignored.
  R->ColorPopup(R->ComboBox_ShortCut);
  // The shortcut combo is not one of the two colour combos, so the call must return without
  // starting a preview.
  EXPECT_FALSE(R->ColorPreview());
}

}  // namespace
