// The edit under the Qt host (offscreen): the input method's preedit and commit reach the
// focused edit through the host, and the host reports the caret's rectangle.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QtTest/QTest>
#include <functional>
#include <vector>

#include "FMX.Edit.Style.h"
#include "FMX.Edit.h"
#include "QtHostFixture.h"

using lmrtest::QtHostTest;

namespace {

TEST_F(QtHostTest, TheEditTakesTheInputMethodsTextThroughTheHost) {
  RegisterFmxEditStyleClasses();
  auto* F = NewForm();
  auto* Edit = new TEdit(F);
  Edit->SetBounds(20, 30, 200, 24);
  Edit->SetParent(F);
  QWidget* W = Shown(F);
  Edit->SetText(u"ab");
  Edit->SetFocus();
  Edit->SetCaretPosition(1);
  ASSERT_EQ(F->Focused(), static_cast<IControl*>(Edit));
  ASSERT_TRUE(W->inputMethodQuery(Qt::ImEnabled).toBool());
  const QRect Before = W->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  // In window coordinates, inside the edit, after "a".
  EXPECT_GT(Before.left(), 20 + 3);
  EXPECT_LT(Before.left(), 20 + 30);
  EXPECT_GE(Before.top(), 30);
  EXPECT_LE(Before.bottom(), 30 + 24);

  QInputMethodEvent Preedit(QString::fromUtf16(u"\u306B\u307B"),
                            {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 2, 1)});
  QApplication::sendEvent(W, &Preedit);
  EXPECT_EQ(Edit->Text(), u"ab") << "the preedit is shown, not typed";
  auto* P = dynamic_cast<TStyledEdit*>(Edit->Presentation());
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->Editor()->MarkedText(), u"\u306B\u307B");
  const QRect During = W->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  EXPECT_GT(During.left(), Before.left() + 10) << "the caret follows the preedit's cursor";

  QInputMethodEvent Commit;
  Commit.setCommitString(QString::fromUtf16(u"\u65E5\u672C"));
  QApplication::sendEvent(W, &Commit);
  EXPECT_EQ(Edit->Text(), u"a\u65E5\u672Cb");
  EXPECT_EQ(Edit->CaretPosition(), 3);
  EXPECT_TRUE(P->Editor()->MarkedText().empty());

  // Typed keys through the host go on editing.
  QTest::keyClick(W, Qt::Key_End);
  QTest::keyClick(W, Qt::Key_Backspace);
  EXPECT_EQ(Edit->Text(), u"a\u65E5\u672C");
  QTest::keyClicks(W, QStringLiteral("z"));
  EXPECT_EQ(Edit->Text(), u"a\u65E5\u672Cz");
}

// The focus leaving an edit in the middle of a composition commits what was composed to
// that edit, as Qt's own widgets do: whether the focus moves by the Tab key, by a click on
// another edit or from code, the text is the first edit's (its change event reports it),
// and the edit that takes the focus starts with nothing composed.
TEST_F(QtHostTest, MovingTheFocusCommitsTheCompositionToTheEditThatHadIt) {
  RegisterFmxEditStyleClasses();
  struct TCase {
    const char* Name;
    std::function<void(QWidget*, TEdit*)> MoveFocus;
  };
  const TCase Cases[] = {
      {"Tab", [](QWidget* W, TEdit*) { QTest::keyClick(W, Qt::Key_Tab); }},
      {"click", [](QWidget* W, TEdit*) { QTest::mouseClick(W, Qt::LeftButton, {}, QPoint(60, 82)); }},
      {"code", [](QWidget*, TEdit* Other) { Other->SetFocus(); }},
  };
  for (const TCase& C : Cases) {
    auto* F = NewForm();
    auto* First = new TEdit(F);
    First->SetBounds(20, 30, 200, 24);
    First->SetParent(F);
    auto* Second = new TEdit(F);
    Second->SetBounds(20, 70, 200, 24);
    Second->SetParent(F);
    std::vector<String> Changes;
    First->OnChange = [&](TObject*) { Changes.push_back(First->Text()); };
    QWidget* W = Shown(F);
    First->SetText(u"ab");
    Changes.clear();
    First->SetFocus();
    First->SetCaretPosition(1);
    QInputMethodEvent Preedit(QString::fromUtf16(u"\u306B\u307B"), {});
    QApplication::sendEvent(W, &Preedit);
    ASSERT_EQ(First->Text(), u"ab") << C.Name;

    C.MoveFocus(W, Second);
    ASSERT_EQ(F->Focused(), static_cast<IControl*>(Second)) << C.Name;
    EXPECT_EQ(First->Text(), u"a\u306B\u307Bb") << C.Name;
    EXPECT_EQ(Changes, std::vector<String>{u"a\u306B\u307Bb"}) << C.Name;
    auto* P = dynamic_cast<TStyledEdit*>(First->Presentation());
    ASSERT_NE(P, nullptr);
    EXPECT_TRUE(P->Editor()->MarkedText().empty()) << C.Name;
    EXPECT_FALSE(P->GetTextService()->HasMarkedText()) << C.Name;
    EXPECT_EQ(Second->Text(), u"") << C.Name;
    // What is typed next goes to the edit that has the focus now, composed afresh.
    QInputMethodEvent Commit;
    Commit.setCommitString(QStringLiteral("c"));
    QApplication::sendEvent(W, &Commit);
    EXPECT_EQ(Second->Text(), u"c") << C.Name;
    EXPECT_EQ(First->Text(), u"a\u306B\u307Bb") << C.Name;
  }
}

}  // namespace
