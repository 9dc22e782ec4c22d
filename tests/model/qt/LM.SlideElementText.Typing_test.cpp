// Typing into a text element on the Qt host (offscreen): keys come from the window system's
// entry points, wait in the host's input queue and reach the focused text through a form, as
// the presentation window hands typed characters to its focused element.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>
#include <QWindow>

#include "../../platform/fmx/qt/QtHostFixture.h"
#include "KV.Forms.FMX.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementText.h"
#include "ModelTestSupport.h"
#include "TestShowController.h"

namespace {

class TController : public lmrtest::TTestShowController {
 public:
  TController() {
    FPresentationList = new TkvPresentationList(this);
    FDisplayMode = dmEdit;
  }
  ~TController() override { delete FPresentationList; }
  TkvPresentationList* List() const { return FPresentationList; }
  int32_t Count(const std::string& Name) const {
    int32_t N = 0;
    for (const std::string& C : CallNames()) N += C == Name;
    return N;
  }
};

class TextTyping : public lmrtest::QtHostTest {
 protected:
  void SetUp() override {
    QtHostTest::SetUp();
    TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
    TkvSlide* S = lmrtest::AddSlide(P);
    E = TkvPresentationsLoaderOps::CreateTextElement(S, u"CONTENT");
    T = dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource());
    ASSERT_NE(T, nullptr);
    T->SetPlainText(u"Amazing grace");
    E->ForegroundPainter()->InitResourceData();
    Data = T->ExistingResourceData();
    ASSERT_NE(Data, nullptr);
    Data->FocusChanged(true);
    ASSERT_TRUE(T->InputManager()->CaretValid());
    Form = NewForm();
    Form->OnKeyDown = [this](TObject*, uint16_t&, char16_t& KeyChar, TShiftState) {
      if (KeyChar != 0) Data->InsertText(String(1, KeyChar));
    };
    QWidget* W = Shown(Form);
    Window = W->windowHandle();
    ASSERT_NE(Window, nullptr);
  }
  void TearDown() override {
    Data = nullptr;
    QtHostTest::TearDown();
  }

  TController SC;
  TkvSlideElement* E = nullptr;
  TkvTextResource* T = nullptr;
  TkvTextResourceData* Data = nullptr;
  lmrtest::TLoggingForm* Form = nullptr;
  QWindow* Window = nullptr;
};

// Four keys that arrive together change the text four times and ask for one render: while a
// further key waits, an edit does not invalidate the texture. Keys that arrive one by one ask
// for a render each.
TEST_F(TextTyping, ABurstOfKeysRendersOnce) {
  struct Case {
    const char* Name;
    bool Burst;
    int32_t Renders;
  } Cases[] = {{"together", true, 1}, {"one by one", false, 4}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    T->SetPlainText(u"Amazing grace");
    T->InputManager()->CaretMoveToEnd();
    SC.ClearCalls();
    const String Before = T->PlainText();
    int32_t Typed = 0;
    for (char Ch : std::string("abcd")) {
      const QString Text(QChar::fromLatin1(Ch));
      const int Key = Qt::Key_A + (Ch - 'a');
      qt_handleKeyEvent(Window, QEvent::KeyPress, Key, Qt::NoModifier, Text);
      qt_handleKeyEvent(Window, QEvent::KeyRelease, Key, Qt::NoModifier, Text);
      ++Typed;
      if (!C.Burst) {
        ASSERT_TRUE(lmrtest::RunUntil([&] { return T->PlainText().size() == Before.size() + size_t(Typed); }));
      }
    }
    ASSERT_TRUE(lmrtest::RunUntil([&] { return T->PlainText() == Before + u"abcd"; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(SC.Count("ResourceDataChanged"), C.Renders);
    EXPECT_FALSE(T->Prepared());
    EXPECT_TRUE(E->IsMasterOverride(mofText)) << "the last key of a burst marks the slide's text";
    E->SetMasterOverrides({});
    Form->Log.clear();
  }
}

}  // namespace
