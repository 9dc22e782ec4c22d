/*
 * Sends Qt input-method events to the window that shows a form and checks what arrives in the
 * form's focused edit. Composition text must leave the edit alone, while committed text must land
 * in it and move the caret.
 */
#include "KVctrl.Edit.FMX.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>

#include "../../../platform/fmx/qt/QtHostFixture.h"
#include "FMX.Styles.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.StyleResource.FMX.h"

namespace {

using lmrtest::QtHostTest;

// The input method's text reaches the kit's edit through the Qt host's window.
TEST_F(QtHostTest, AnInputMethodCommitReachesTheKitsEdit) {
  ResetInterfaceColorState();
  TForm* F = NewForm();
  CreateKitStyleBook(F);
  CreateKitControlStyleBook(F);
  auto* E = new TkvEdit(F);
  E->SetParent(F);
  E->SetBounds(20, 30, 160, 24);
  int Tracking = 0, Changes = 0;
  E->OnChangeTracking = [&](TObject*) { ++Tracking; };
  E->OnChange = [&](TObject*) { ++Changes; };
  QWidget* W = Shown(F);
  E->SetFocus();
  ASSERT_TRUE(E->IsFocused());
  EXPECT_TRUE(W->inputMethodQuery(Qt::ImEnabled).toBool());

  QInputMethodEvent Preedit(QString::fromUtf16(u"にほん"), {});
  QApplication::sendEvent(W, &Preedit);
  EXPECT_EQ(E->Text(), u"") << "a preedit is not the edit's text";
  QInputMethodEvent Commit;
  Commit.setCommitString(QString::fromUtf16(u"日本"));
  QApplication::sendEvent(W, &Commit);
  EXPECT_EQ(E->Text(), u"日本");
  // The caret stands behind both committed characters, each one UTF-16 unit long.
  EXPECT_EQ(E->CaretPosition(), 2);
  // Counted after both events, so the preedit must not have raised a tracking event either.
  EXPECT_EQ(Tracking, 1);
  E->ResetFocus();
  EXPECT_EQ(Changes, 1);
  ResetInterfaceColorState();
}

}  // namespace
