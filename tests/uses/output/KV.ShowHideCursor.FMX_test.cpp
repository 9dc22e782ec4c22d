// The hidden-cursor list: forms join and leave it, and the platform cursor follows the form
// the mouse is over.
#include "KV.ShowHideCursor.FMX.h"

#include <gtest/gtest.h>

#include <memory>

#include "FMX.Forms.h"
#include "FMX.Platform.Fakes.h"

namespace {

TEST(ShowHideCursor, TheCursorIsNoneOnlyOverAHiddenForm) {
  // Declared before the forms, so it is destroyed after them.
  TFakePlatform Platform;
  std::unique_ptr<TForm> A(TCommonCustomForm::CreateNew<TForm>(nullptr));
  std::unique_ptr<TForm> B(TCommonCustomForm::CreateNew<TForm>(nullptr));
  struct TStep {
    const char* Name;
    TForm* ShowHideForm;  // none: no change of the list
    bool WantShow;
    TForm* CheckForm;
    TCursor Before, After;
    bool AHidden, BHidden;
  };
  // The rows depend on their order, because the list is not reset between them: the third puts A
  // in, the fourth repeats that, and the fifth still finds A hidden while B is checked. The sixth
  // shows A once; a second entry from the fourth row would keep AHidden true there.
  const TStep Steps[] = {
      {"a shown form leaves a set cursor alone", nullptr, true, A.get(), crArrow, crArrow, false, false},
      {"a shown form takes none back to the default", nullptr, true, A.get(), crNone, crDefault, false, false},
      {"hiding over the form hides the cursor", A.get(), false, A.get(), crArrow, crNone, true, false},
      {"hiding twice keeps one entry", A.get(), false, A.get(), crDefault, crNone, true, false},
      {"another form gets the cursor back", nullptr, true, B.get(), crNone, crDefault, true, false},
      {"showing once takes the form out", A.get(), true, A.get(), crNone, crDefault, false, false},
      {"showing a form not in the list changes nothing", B.get(), true, B.get(), crArrow, crArrow, false, false},
  };
  for (const TStep& S : Steps) {
    SCOPED_TRACE(S.Name);
    if (S.ShowHideForm) TkvShowHideCursor::ShowHide(S.ShowHideForm, S.WantShow);
    // Set after the list change, so After shows what CheckState makes of Before, whatever ShowHide
    // did to the cursor.
    Platform.Cursor->SetCursor(S.Before);
    TkvShowHideCursor::CheckState(S.CheckForm);
    EXPECT_EQ(Platform.Cursor->GetCursor(), S.After);
    EXPECT_EQ(TkvShowHideCursor::IsHidden(A.get()), S.AHidden);
    EXPECT_EQ(TkvShowHideCursor::IsHidden(B.get()), S.BHidden);
  }
}

// No TFakePlatform is created here, and the null form serves as an ordinary list entry: membership
// still changes.
TEST(ShowHideCursor, WithoutACursorServiceNothingHappens) {
  TkvShowHideCursor::ShowHide(nullptr, false);
  TkvShowHideCursor::CheckState(nullptr);
  EXPECT_TRUE(TkvShowHideCursor::IsHidden(nullptr));
  // Also takes the null entry out again, so it does not stay behind in the list.
  TkvShowHideCursor::ShowHide(nullptr, true);
  EXPECT_FALSE(TkvShowHideCursor::IsHidden(nullptr));
}

}  // namespace
