// The font and colour combos and the memo with the kit's styles: the shared font list and
// its version, the locale-insensitive font name, the fixed text, the preview rows, and the
// faces of the colour combo (sampled from a painting).
#include "KVctrl.FontCombo.FMX.h"

#include <memory>
#include <vector>

#include "FMX.Objects.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.Styles.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.FontList.FMX.h"
#include "KV.Forms.FMX.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "KVctrl.ColorCombo.FMX.h"
#include "KVctrl.Memo.FMX.h"
#include "System.Thread.h"
#include "System.TypInfo.h"
#include "TestPixels.h"
#include "TestScene.h"

#include <gtest/gtest.h>

namespace {

using lmrtest::PixelAt;
using lmrtest::TTestScene;

// A font list a test sets.
class TTestFontList : public TInterfacedObject, public IkvFontList {
 public:
  // Version and Families change independently, so a test can alter the fonts without announcing
  // it.
  int32_t GetVersion() override { return Version; }
  void GetValidFonts(TStrings& Dest) override {
    Dest.Clear();
    for (const String& F : Families) Dest.Add(F);
  }
  int32_t Version = 100;
  std::vector<String> Families{u"DejaVu Sans", u"DejaVu Serif", u"Liberation Mono"};
};

// Runs queued calls until none is left, but for at most 20 rounds, so calls that keep queuing
// others cannot hang a test.
void Pump() {
  for (int I = 0; I < 20 && CheckSynchronize(0); ++I) {
  }
}

class KvFontColorCombo : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetInterfaceColorState();
    RegisterKitControlClasses();
    RegisterKVFormsClasses();
    Fonts = Ref<TTestFontList>(new TTestFontList);
    // Set before a combo exists, because creating a combo is what brings the shared list up to
    // date.
    SetKitFontList(Ref<IkvFontList>(Fonts.get()));
    Kit.reset(CreateKitStyleBook(nullptr));
    Controls.reset(CreateKitControlStyleBook(nullptr));
    Main.reset(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
    Main->SetBoundsF(100, 100, 600, 400);
    Main->Show();
  }
  void TearDown() override {
    // Popups are closed and their queued calls run before the form is freed. The second Pump runs
    // what freeing the form and the scene's controls queued, while the style books still exist.
    TkvPopupForm::CloseActivePopups(nullptr, false, false);
    Pump();
    Main.reset();
    Scene.DeleteChildren();
    Pump();
    Controls.reset();
    Kit.reset();
    // Takes this fixture's list out of the kit, so it does not carry over into another test.
    SetKitFontList(nullptr);
    ResetInterfaceColorState();
  }
  // The control has no owner and is freed by its parent. Applying the style at once lets a test
  // look up style parts without painting first.
  template <typename T>
  T* Make(TFmxObject* Parent, float W = 150, float H = 22) {
    auto* C = new T(nullptr);
    C->SetParent(Parent);
    C->SetBounds(10, 10, W, H);
    C->ApplyStyleLookup();
    return C;
  }

  TFakePlatform Platform;
  Ref<TTestFontList> Fonts;
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  std::unique_ptr<TkvForm> Main;
  TTestScene Scene;
};

TEST_F(KvFontColorCombo, FontCombosShareOneListThatACombosCreationBringsUpToDate) {
  auto* A = Make<TkvFontCombo>(&Scene);
  auto* B = Make<TkvFontCombo>(&Scene);
  EXPECT_EQ(A->Items(), B->Items()) << "one list";
  EXPECT_EQ(A->Count(), 3);
  Fonts->Families.push_back(u"Noto Sans");
  EXPECT_EQ(Make<TkvFontCombo>(&Scene)->Count(), 3) << "the same version: the list stays";
  // The version goes from 100 to 101, so creating C reads the families again. A and B were made
  // earlier but show 4 as well, since all three use the same Items object.
  ++Fonts->Version;
  auto* C = Make<TkvFontCombo>(&Scene);
  for (TkvFontCombo* F : {A, B, C}) {
    EXPECT_EQ(F->Items(), C->Items());
    EXPECT_EQ(F->Count(), 4);
  }
  EXPECT_EQ(C->DropDownCount(), 20);
  EXPECT_FLOAT_EQ(C->ItemWidth(), 320);
  EXPECT_FLOAT_EQ(C->ItemHeight(), 24);
  // Items given to a font combo are ignored.
  TStringList Other;
  Other.Add(u"x");
  // The count stays at 4 and does not become 1: the list comes from the installed fonts alone.
  C->SetItems(&Other);
  EXPECT_EQ(C->Count(), 4);
}

TEST_F(KvFontColorCombo, SelectedFontNameIgnoresLetterCase) {
  auto* F = Make<TkvFontCombo>(&Scene);
  int Changes = 0;
  F->OnChange = [&](TObject*) { ++Changes; };
  F->SetSelectedFontName(u"dejavu SERIF");
  EXPECT_EQ(F->ItemIndex(), 1);
  // The name comes back in the list's spelling, not in the one that was passed in.
  EXPECT_EQ(F->SelectedFontName(), u"DejaVu Serif");
  EXPECT_EQ(Changes, 1);
  // Selects like the call above but leaves OnChange silent, so the counter stays at 1.
  F->SetSelectedFontNameNoChange(u"LIBERATION MONO");
  EXPECT_EQ(F->ItemIndex(), 2);
  EXPECT_EQ(Changes, 1);
  // A family that is not in the list clears the selection instead of keeping the previous one, so
  // the name reads as empty.
  F->SetSelectedFontName(u"Comic");
  EXPECT_EQ(F->ItemIndex(), -1);
  EXPECT_EQ(F->SelectedFontName(), u"");
}

TEST_F(KvFontColorCombo, FixedTextIsCentredInPlaceOfTheName) {
  auto* F = Make<TkvFontCombo>(&Scene);
  F->SetSelectedFontNameNoChange(u"DejaVu Sans");
  ASSERT_NE(F->FixedTextObject(), nullptr) << "the style's fixedtext";
  ASSERT_NE(F->TextObject(), nullptr);
  EXPECT_TRUE(F->TextObject()->Visible());
  EXPECT_FALSE(F->FixedTextObject()->Visible());
  EXPECT_EQ(F->TextSettings()->HorzAlign(), TTextAlign::Leading);
  // A non-empty text swaps the two text objects of the style and centres the alignment; the empty
  // one below undoes both.
  F->SetFixedText(u"(mixed)");
  EXPECT_FALSE(F->TextObject()->Visible());
  EXPECT_TRUE(F->FixedTextObject()->Visible());
  EXPECT_EQ(F->FixedTextObject()->Text(), u"(mixed)");
  EXPECT_EQ(F->TextSettings()->HorzAlign(), TTextAlign::Center);
  F->SetFixedText(u"");
  EXPECT_TRUE(F->TextObject()->Visible());
  EXPECT_FALSE(F->FixedTextObject()->Visible());
  EXPECT_EQ(F->TextSettings()->HorzAlign(), TTextAlign::Leading);
}

TEST_F(KvFontColorCombo, PopupRowsShowEachNameInItsOwnFontInTheRightThird) {
  // Parented to the shown form and not to the scene, because this test opens the popup.
  auto* F = Make<TkvFontCombo>(Main.get());
  F->DropDown();
  ASSERT_NE(F->ListBox(), nullptr);
  TListBoxItem* Row = F->ListBox()->ItemByIndex(1);
  ASSERT_NE(Row, nullptr);
  // Applied by hand so that the row's parts exist without a paint of the popup.
  Row->ApplyStyleLookup();
  TText* Preview = nullptr;
  ASSERT_TRUE(Row->FindStyleResource<TText>(u"preview", Preview));
  const float W = Row->Width();
  // The preview takes a third of the row less 2 units and ends at the row's right edge. In a row
  // 320 wide that is about 104.67 units, starting at about 215.33.
  EXPECT_NEAR(Preview->Width(), W / 3 - 2, 0.01);
  EXPECT_NEAR(Preview->Position()->X(), W - (W / 3 - 2), 0.01);
  EXPECT_FLOAT_EQ(Preview->Height(), Row->Height());
  EXPECT_EQ(Preview->Text(), u"DejaVu Serif");
  EXPECT_EQ(Preview->Font()->Family(), u"DejaVu Serif");
  EXPECT_EQ(Preview->Trimming(), TTextTrimming::Character);
  F->CancelPopup();
}

TEST_F(KvFontColorCombo, OlderFormsFontItemsAreReadAndDropped) {
  TComponent* Read = ReadComponentFromText(
      u"object TkvFontCombo\n  Items.Strings = (\n    'Old Font')\n  FixedText = 'x'\nend\n", nullptr, Main.get());
  auto* F = dynamic_cast<TkvFontCombo*>(Read);
  ASSERT_NE(F, nullptr);
  // FixedText stands after the items in the stored text, so reading it shows that the reader got
  // past them without stopping.
  EXPECT_EQ(F->FixedText(), u"x");
  EXPECT_EQ(F->Count(), 3) << "the installed fonts, not the stored ones";
}

TEST_F(KvFontColorCombo, TheColourComboShowsAWordOrASwatchOrNothing) {
  TBitmap Target(200, 40);
  auto* C = Make<TkvColorCombo>(&Scene, 150, 22);
  auto Paint = [&] { lmrtest::PaintScene(Scene, Target, "kit-color-combo"); };
  // Takes a point in the combo's own coordinates: Make puts the combo at (10, 10), which is added
  // after the fraction is cut off.
  auto Pixel = [&](float X, float Y) { return PixelAt(Target, 10 + int32_t(X), 10 + int32_t(Y)); };
  // LayoutVisible and Swatch are never both true: the combo shows its word, its swatch or neither.
  // A null Text means that the word is not checked.
  struct Case {
    const char* What;
    bool Auto, Grayed, Enabled;
    TAlphaColor Color;
    bool LayoutVisible, Swatch;
    const char16_t* Text;
  };
  const Case Cases[] = {
      {"none", false, false, true, 0, true, false, u"None"},
      {"automatic", true, false, true, 0xFF0000FF, true, false, u"Automatic"},
      {"a colour", false, false, true, 0xFF00FF00, false, true, nullptr},
      {"grayed", false, true, true, 0xFF00FF00, false, false, nullptr},
      {"disabled", false, false, false, 0xFF00FF00, false, false, nullptr},
  };
  // One combo goes through all the rows, so each row sets all four properties and nothing is left
  // over from the row before. In the automatic row a colour is set too, and the word still wins
  // over the swatch.
  for (const Case& K : Cases) {
    C->SetEnabled(K.Enabled);
    C->SetIsAuto(K.Auto);
    C->SetIsGrayed(K.Grayed);
    C->SetSelectedColor(K.Color);
    ASSERT_NE(C->LayoutMain(), nullptr);
    EXPECT_EQ(C->LayoutMain()->Visible(), K.LayoutVisible) << K.What;
    EXPECT_EQ(C->ShowsSwatch(), K.Swatch) << K.What;
    if (K.Text) {
      EXPECT_EQ(C->Text(), String(K.Text)) << K.What;
    }
  }
  // The swatch: inset 4 at the left, top and bottom of the content, not at the right.
  C->SetEnabled(true);
  C->SetIsGrayed(false);
  C->SetIsAuto(false);
  C->SetSelectedColor(0xFF00FF00);
  TControl* Content = nullptr;
  ASSERT_TRUE(C->FindStyleResource<TControl>(u"Content", Content));
  // From the content's coordinates to absolute ones and back into the combo's, which Pixel
  // expects.
  const TRectF R = C->AbsoluteToLocal(Content->LocalToAbsolute(Content->LocalRect()));
  Paint();
  const uint32_t Green = 0xFF00FF00;
  // With an inset of 4, the offset 5 is just inside the swatch and the offset 3 below is still
  // outside it. At the right even the last pixel is green.
  EXPECT_EQ(Pixel(R.Left + 5, R.Top + 5), Green);
  EXPECT_EQ(Pixel(R.Right - 1, R.Bottom - 5), Green) << "no inset at the right";
  EXPECT_NE(Pixel(R.Left + 3, R.Top + 8), Green) << "4 at the left";
  EXPECT_NE(Pixel(R.Left + 8, R.Top + 3), Green) << "4 at the top";
  EXPECT_NE(Pixel(R.Left + 8, R.Bottom - 3), Green) << "4 at the bottom";
}

TEST_F(KvFontColorCombo, TheMemoTakesTheEditsStyleAndStates) {
  auto* M = new TkvMemo(nullptr);
  M->SetParent(&Scene);
  EXPECT_EQ(M->StyleLookup(), u"kv.edit.style");
  EXPECT_TRUE(M->IsEdit());
  // The lookup by name fails if the property is not published, even when the IsEdit() getter
  // works.
  const TPropInfo* P = GetPropInfo(M, u"IsEdit");
  ASSERT_NE(P, nullptr) << "the style selectors read IsEdit by name";
  M->SetBounds(0, 0, 180, 60);
  M->SetText(u"Amazing grace");
  TBitmap Target(200, 80);
  lmrtest::PaintScene(Scene, Target, "kit-memo");
  int Dark = 0;
  for (int32_t Y = 0; Y < 60; ++Y)
    for (int32_t X = 0; X < 180; ++X) {
      const uint32_t Px = PixelAt(Target, X, Y);
      // Adds 1 for each opaque pixel whose green channel is below 0x60, which stands for dark text
      // on a lighter ground.
      Dark += (Px >> 24) == 0xFF && ((Px >> 8) & 0xFF) < 0x60;
    }
  EXPECT_GT(Dark, 20) << "the text is drawn";
}

}  // namespace
