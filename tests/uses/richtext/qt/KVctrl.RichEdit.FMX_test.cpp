// The rich edit control on the Qt host: a real form window with the control in it, painted by
// the host's canvas, with keys and clicks sent to the window as Qt events. The suite runs on
// the offscreen platform and once more on a real X server (Xvfb, xcb) in a child process.
#include "KVctrl.RichEdit.FMX.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../../common/TestXvfb.h"
#include "../../../platform/fmx/qt/QtHostFixture.h"
#include "../../ui/KitTestStyles.h"
#include "FMX.DragDrop.h"
#include "FMX.Platform.h"
#include "KV.AdvEditAddictSpelling.Linux.h"
#include "KV.AdvEditTextData.h"
#include "KV.DragDrop.DataObject.Linux.h"
#include "KV.InterfaceColor.FMX.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

using namespace lmrtest;

namespace {

// What a descendant (the outline editor) reaches: the change block.
class TProbeRichEdit : public TkvRichEdit {
 public:
  using TkvRichEdit::BeginChange;
  using TkvRichEdit::ContentPaint;
  using TkvRichEdit::EndChange;
  using TkvRichEdit::GetBackgroundColor;
  using TkvRichEdit::TkvRichEdit;
};

// The caret's position (1 = before the first character).
int32_t CaretAt(const TkvRichEdit& E) {
  // Positions count from 1, so a real caret never reads as -1. That value stands for "there is a
  // selection", which makes a comparison with an expected position fail instead of passing on the
  // start of a selected range.
  int32_t Start = 0, Length = 0;
  E.InputManager()->GetSelection(Start, Length);
  return Length == 0 ? Start : -1;
}

// Joins the paragraphs without a separator of its own: each paragraph's text carries its closing
// U+2029, shown here as "|". Two paragraphs "one" and "two" thus read "one|two|", and an empty
// document reads "|".
String PlainText(const TkvRichEdit& E) {
  String R;
  for (int32_t K = 0; K < E.TextData()->ParagraphCount(); ++K) R += E.TextData()->Paragraphs(K)->TextNoObjs();
  for (char16_t& C : R)
    if (C == u'\u2029') C = u'|';
  return R;
}

class RichEditQt : public QtHostTest {
 protected:
  void SetUp() override {
    QtHostTest::SetUp();
    RegisterRichEditClasses();
  }
  // A shown form of 400 x 240 with the control over all of it, focused.
  TProbeRichEdit* Shown(float W = 400, float H = 240) {
    TLoggingForm* F = NewForm();
    F->SetBoundsF(40, 40, W, H);
    auto* E = new TProbeRichEdit(F);
    E->SetParent(F);
    E->SetBounds(0, 0, W, H);
    // Counts into the fixture's Changes, which a test sets back to 0 before the step it measures.
    E->OnChange = [this](TObject*) { ++Changes; };
    // The qualified name is needed because this class's own Shown hides the base's. The window has
    // to be known before Paint, which works on it.
    Window = QtHostTest::Shown(F);
    E->SetFocus();
    Paint();
    return E;
  }
  // Paints the window now.
  void Paint() {
    // repaint draws at once instead of queueing a paint event. Handling the pending events
    // afterwards lets the work that the earlier steps posted finish before a test looks at the
    // result.
    Window->repaint();
    QCoreApplication::processEvents();
  }
  void Type(const char* Text) {
    QTest::keyClicks(Window, QString::fromUtf8(Text));
    QCoreApplication::processEvents();
  }

  QWidget* Window = nullptr;
  int Changes = 0;
};

TEST_F(RichEditQt, ANewControlAndItsChangeNotices) {
  TProbeRichEdit* E = Shown();
  EXPECT_EQ(E->TextData()->ParagraphCount(), 1);
  EXPECT_EQ(PlainText(*E), u"|");
  ASSERT_TRUE(E->InputManager()->CaretValid());
  EXPECT_EQ(CaretAt(*E), 1);
  EXPECT_FALSE(E->CanCopyAll());
  EXPECT_EQ(E->FormatScale(), 1.f);

  // The rows run in order on one control, and some build on the one before: typing "abc" gives
  // "abccopied|" because AssignTextData left the caret in front of "copied". A null Text skips the
  // text check.
  struct TCase {
    const char* What;
    std::function<void()> Act;
    int Changes;
    const char16_t* Text;
  } Cases[] = {
      {"SetText", [&] { E->SetText(u"one\rtwo"); }, 1, u"one|two|"},
      {"Clear", [&] { E->Clear(); }, 0, u"|"},
      {"SetRTF", [&] { E->SetRTF(u"{\\rtf1 rich\\par}"); }, 1, nullptr},
      {"AssignTextData",
       [&] {
         TaeTextData D;
         D.SetText(u"copied");
         E->AssignTextData(D);
       },
       1, u"copied|"},
      {"typing three characters", [&] { Type("abc"); }, 3, u"abccopied|"},
      {"a change block of two edits",
       [&] {
         // Blocks nest. The first EndChange closes only the inner block, so the count is still 0
         // there, and the second reports both edits as one change.
         E->BeginChange();
         E->BeginChange();
         E->SetText(u"x");
         E->EndChange();
         EXPECT_EQ(Changes, 0) << "nothing before the outermost end";
         E->SetText(u"y");
         E->EndChange();
       },
       1, u"y|"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    // Reset before the action, not after it, because the change block row reads the counter while
    // it is still running.
    Changes = 0;
    C.Act();
    EXPECT_EQ(Changes, C.Changes);
    if (C.Text) {
      EXPECT_EQ(PlainText(*E), C.Text);
    }
    // Typing reports three changes and moves the caret on, and Clear reports none, so the start
    // position is checked just for the rows with a single notice.
    if (C.Changes == 1) {
      EXPECT_EQ(CaretAt(*E), 1) << "caret at the start";
    }
  }
  EXPECT_TRUE(E->CanCopyAll());
}

TEST_F(RichEditQt, PaintingRendersOnlyWhenSomethingChanged) {
  TProbeRichEdit* E = Shown();
  E->SetText(u"Amazing grace");
  Paint();
  const int32_t After = E->RenderCount();
  ASSERT_GT(After, 0);
  ASSERT_NE(E->Buffer(), nullptr);
  // The buffer has whole pixels, so a fractional client width is rounded up: 399.5 would need 400
  // columns.
  EXPECT_EQ(E->Buffer()->Width(), int32_t(std::ceil(E->RealClientWidth())));
  for (int K = 0; K < 3; ++K) Paint();
  EXPECT_EQ(E->RenderCount(), After) << "an unchanged control draws its buffer";

  Type("!");
  Paint();
  // Type handles events itself, so the render may already have happened there. The explicit Paint
  // must then reuse the buffer, which makes the total exactly one more.
  EXPECT_EQ(E->RenderCount(), After + 1);

  // The anti-aliased renderer after a full layout; its picture differs from the plain one.
  auto Snapshot = [&] {
    // A grab paints the window too, but from the buffer. The count of After + 2 below, one for the
    // typed "!" and one for the switch of renderer, holds only if grabbing adds no render.
    const QImage I = Window->grab().toImage();
    return I.copy(0, 0, 200, 40);
  };
  const QImage Plain = Snapshot();
  E->SetPlatformRendering(false);
  EXPECT_FALSE(E->TextFormatter()->FormatFontsForPlatformRender());
  Paint();
  EXPECT_EQ(E->RenderCount(), After + 2);
  const QImage Smooth = Snapshot();
  EXPECT_NE(Plain, Smooth);
  // Two pictures also differ when one of them is blank, so the dark pixels are counted to show
  // that the second renderer really drew text.
  int Dark = 0;
  for (int Y = 0; Y < Smooth.height(); ++Y)
    for (int X = 0; X < Smooth.width(); ++X) Dark += qGray(Smooth.pixel(X, Y)) < 100;
  EXPECT_GT(Dark, 30) << "the text is drawn";
}

TEST_F(RichEditQt, ReadOnlyAndSelectorMode) {
  TProbeRichEdit* E = Shown();
  E->SetText(u"fixed words");
  E->SetReadOnly(true);
  Type("zz");
  E->SelectAll();
  EXPECT_TRUE(E->CanCopy());
  EXPECT_FALSE(E->CanCut());
  EXPECT_FALSE(E->CanPaste());
  E->Paste();
  E->PasteSource();
  EXPECT_EQ(PlainText(*E), u"fixed words|");

  E->SetReadOnly(false);
  E->SetSelectorMode(true);
  EXPECT_TRUE(E->ReadOnly()) << "selector mode is read-only";
  // SelectAll above left a selection, for which CaretAt gives -1. It is dropped first so that the
  // position compared after the click is a real one.
  E->DeSelect();
  const int32_t Caret = CaretAt(*E);
  QTest::mouseClick(Window, Qt::LeftButton, Qt::NoModifier, QPoint(60, 14));
  QCoreApplication::processEvents();
  EXPECT_EQ(CaretAt(*E), Caret) << "a click does not edit";
  EXPECT_FALSE(E->SelectionExists());

  E->SetSelectorMode(false);
  // Selector mode turned read-only on, so the test clears that property explicitly as well before
  // it expects a click to move the caret.
  E->SetReadOnly(false);
  QTest::mouseClick(Window, Qt::LeftButton, Qt::NoModifier, QPoint(200, 14));
  QCoreApplication::processEvents();
  // "fixed words" has 11 characters, so the position after the last one is 12.
  EXPECT_EQ(CaretAt(*E), 12) << "a click after the text puts the caret after it";
}

TEST_F(RichEditQt, TheMenuKeysOpenTheContextMenuAtTheCaret) {
  TProbeRichEdit* E = Shown();
  E->SetText(u"Ths line");
  auto* Own = new TPopupMenu(E);
  auto* Item = new TMenuItem(Own);
  Item->SetText(u"Own command");
  Item->SetParent(Own);
  int Popups = 0;
  Own->OnPopup = [&](TObject*) { ++Popups; };
  E->SetPopupMenu(Own);
  struct TCase {
    const char* What;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
  } Cases[] = {{"Shift+F10", Qt::Key_F10, Qt::ShiftModifier}, {"the menu key", Qt::Key_Menu, Qt::NoModifier}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    Popups = 0;
    std::vector<String> Seen;
    bool WasOpen = false;
    // Set up before the key press, so that it runs as soon as events are handled, while the menu
    // is open, and closes it again. It captures locals of this loop pass by reference and so has
    // to fire before the pass ends; the processEvents below sees to that.
    QTimer::singleShot(0, [&] {
      if (TPopupMenu* M = E->ContextPopup()) {
        WasOpen = M->IsOpen();
        for (int32_t I = 0; I < M->ItemsCount(); ++I) Seen.push_back(M->Items(I)->Text());
        M->CloseMenu();
      }
    });
    QTest::keyClick(Window, C.Key, C.Modifiers);
    QCoreApplication::processEvents();
    EXPECT_EQ(Popups, 1);
    EXPECT_TRUE(WasOpen);
    // No speller is set in this test, so the misspelled "Ths" brings no spelling items and the
    // control's own command stands alone.
    EXPECT_EQ(Seen, (std::vector<String>{u"Own command"}));
    EXPECT_EQ(PlainText(*E), u"Ths line|") << "the key typed nothing";
  }
}

TEST_F(RichEditQt, FilesLoadByNameAndBytes) {
  const std::string Dir = MakeTempDir("richedit");
  TProbeRichEdit* E = Shown();
  // An RTF file written by the control comes back as it was.
  E->SetText(u"saved text");
  const String Saved = UTF8ToUTF16(Dir + "/saved.rtf");
  E->SaveToFile(Saved);
  // Literals are split where a hex escape would swallow the next letter, as with \x9F before "e".
  // The UTF-16 row passes its length, 6, because its bytes contain zeros that would otherwise end
  // the string: two for the byte order mark and two for each letter.
  struct TCase {
    const char* Name;
    std::string Bytes;
    bool Loaded;
    const char16_t* Text;
  } Cases[] = {
      {"song.TXT",
       "Gr\xC3\xBC\xC3\x9F"
       "e\r\nzwei",
       true, u"Gr\u00FC\u00DFe|zwei|"},
      {"ansi.txt", "caf\xE9", true, u"caf\u00E9|"},
      {"bom16.txt",
       std::string("\xFF\xFE"
                   "h\0i\0",
                   6),
       true, u"hi|"},
      {"empty.txt", "", false, nullptr},
      {"notes.dat", "{\\rtf1 from rtf\\par}", true, u"from rtf|"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteFileBytes(Dir + "/" + C.Name, C.Bytes);
    // Known text goes in before each load, so that a load which does nothing cannot pass on what
    // the previous row left behind.
    E->SetText(u"before");
    EXPECT_EQ(E->LoadFromFile(UTF8ToUTF16(Dir + "/" + C.Name)), C.Loaded);
    if (C.Text) {
      EXPECT_EQ(PlainText(*E), C.Text);
    }
  }
  EXPECT_FALSE(E->LoadFromFile(UTF8ToUTF16(Dir + "/missing.txt")));
  ASSERT_TRUE(E->LoadFromFile(Saved));
  EXPECT_EQ(PlainText(*E), u"saved text|");

  // Past the first 100,000 bytes the UTF-8 test no longer looks.
  std::string Long(100000, 'a');
  // This byte has offset 100,000 and is the first one beyond the tested part. In ansi.txt the same
  // byte lies inside that part and is read as an accented letter.
  Long += "\xE9";
  WriteFileBytes(Dir + "/long.txt", Long);
  ASSERT_TRUE(E->LoadFromFile(UTF8ToUTF16(Dir + "/long.txt")));
  // The length is 100,000 letters, one character for the bad byte and the closing U+2029.
  EXPECT_EQ(E->TextData()->Paragraphs(0)->TextNoObjs().size(), 100002u) << "read as UTF-8, the bad byte replaced";
}

TEST_F(RichEditQt, AScreenshotWithSelectionAndMisspelling) {
  const std::string Root = MakeTempDir("richedit-speller");
  Ref<IaeSpeller> Speller = CreateAddictSpellWrap(UTF8ToUTF16(Root + "/Dictionaries/"),
                                                  UTF8ToUTF16(Root + "/Spelling/"), UTF8ToUTF16(Root + "/program/"));
  TProbeRichEdit* E = Shown();
  int Resets = 0;
  // Installed before the text and the speller are set, since those are the steps whose timer
  // resets are counted.
  E->OnResetLiveSpellTimer = [&](TObject*, bool) { ++Resets; };
  E->SetDefaultFont(u"DejaVu Sans", 16);
  E->SetText(u"Amazing grace, how sweet the sound\rThat saved a wretch lik me");
  E->SetLiveSpeller(Speller);
  EXPECT_GT(Resets, 0);
  // Runs the check now instead of waiting for the live spelling timer. "lik" is the one word it
  // should mark.
  ASSERT_TRUE(E->DoLiveSpellCheck());
  EXPECT_EQ(E->InputManager()->MisspelledWordCount(), 1);
  E->InputManager()->SetSelection(9, 5);  // "grace"
  Paint();
  const QImage Shot = Window->grab().toImage();
  // One picture per platform, so that the two runs never write the same file.
  ASSERT_TRUE(Shot.save(std::getenv("LMR_TEST_QT_PLATFORM") ? QStringLiteral("richedit-control-xcb.png")
                                                            : QStringLiteral("richedit-control.png")));
  // The selection is drawn in its fill, the misspelling's zigzag in red.
  int Blue = 0, Red = 0;
  for (int Y = 0; Y < Shot.height(); ++Y)
    for (int X = 0; X < Shot.width(); ++X) {
      const QRgb P = Shot.pixel(X, Y);
      Blue += qBlue(P) > 200 && qRed(P) < 60 && qGreen(P) < 60;
      Red += qRed(P) > 200 && qBlue(P) < 60 && qGreen(P) < 60;
    }
  // The selection fills the ground of a whole word while the zigzag is a thin line, hence the much
  // lower bound for red.
  EXPECT_GT(Blue, 100);
  EXPECT_GT(Red, 5);
}

// The caret's pixels: how many of them are dark in the window now.
int DarkPixelsIn(QWidget* Window, const TRectF& R) {
  const QImage Shot = Window->grab().toImage();
  int Dark = 0;
  // R must be in window coordinates. Its edges are widened to whole pixels, with one more column
  // on the left: a Top of 4 and a Bottom of 22.5 cover rows 4 to 22. Pixels outside the picture
  // are skipped.
  for (int Y = int(R.Top); Y < int(std::ceil(R.Bottom)); ++Y)
    for (int X = int(R.Left) - 1; X <= int(R.Right); ++X) Dark += Shot.valid(X, Y) && qGray(Shot.pixel(X, Y)) < 80;
  return Dark;
}

TEST_F(RichEditQt, TheCaretBlinksWhileFocusedAndShowsAgainWhenItMoves) {
  TProbeRichEdit* E = Shown();
  E->SetText(u"Psalm");
  E->InputManager()->SetSelection(3, 0);
  Paint();
  TTimer* Blink = E->CaretBlinkTimer();
  ASSERT_NE(Blink, nullptr);
  EXPECT_TRUE(Blink->Enabled());
  EXPECT_EQ(Blink->Interval(), CaretBlinkInterval);
  TRectF Caret = E->Caret()->Rect();
  // The caret's rectangle is relative to the control, while the grabbed picture is relative to the
  // window.
  Caret.Offset(E->LocalToAbsolute(TPointF(0, 0)).X, E->LocalToAbsolute(TPointF(0, 0)).Y);
  const int On = DarkPixelsIn(Window, Caret);
  EXPECT_GT(On, 5) << "the caret is drawn";

  // Each tick of the timer flips it; the window shows the change.
  Blink->OnTimer()(Blink);
  Paint();
  EXPECT_FALSE(E->CaretBlinkOn());
  // Compared with the earlier count, not with 0, because ink of the neighbouring letters may fall
  // into the rectangle.
  EXPECT_LT(DarkPixelsIn(Window, Caret), On) << "the caret is off";
  Blink->OnTimer()(Blink);
  EXPECT_TRUE(E->CaretBlinkOn());

  // A move in the hidden half shows the caret at once.
  Blink->OnTimer()(Blink);
  ASSERT_FALSE(E->CaretBlinkOn());
  QTest::keyClick(Window, Qt::Key_Right);
  QCoreApplication::processEvents();
  EXPECT_TRUE(E->CaretBlinkOn());
  EXPECT_TRUE(Blink->Enabled());

  // Without the focus the timer stops; selector mode never starts it.
  E->ResetFocus();
  EXPECT_FALSE(Blink->Enabled());
  E->SetSelectorMode(true);
  E->SetFocus();
  EXPECT_FALSE(Blink->Enabled());
}

TEST_F(RichEditQt, TheKitStyleColoursTheTextInBothSchemes) {
  std::unique_ptr<TStyleBook> Kit, Controls;
  LoadKitStyles(Kit, Controls);
  {
    TProbeRichEdit* E = Shown();
    E->SetDefaultFont(u"DejaVu Sans", 16);
    E->SetText(u"Amazing grace");
    Paint();
    // A blank spot below the text, and the ink of the text.
    auto Look = [&] {
      const QImage Shot = Window->grab().toImage();
      int Ink = 0;
      // Ink is measured by its distance from the ground's grey, in either direction, so the same
      // count serves dark text on light and light text on dark.
      for (int Y = 0; Y < 40; ++Y)
        for (int X = 0; X < 200; ++X) Ink += std::abs(qGray(Shot.pixel(X, Y)) - qGray(Shot.pixel(300, 200))) > 100;
      return std::pair{qGray(Shot.pixel(300, 200)), Ink};
    };
    const auto [LightGround, LightInk] = Look();
    EXPECT_GT(LightGround, 200);
    EXPECT_GT(LightInk, 50);
    auto* Scheme = new TkvInterfaceColorSelector(Forms.back());
    Scheme->SetParent(Forms.back());
    Scheme->SetActiveColor(icDark);
    Paint();
    const auto [DarkGround, DarkInk] = Look();
    EXPECT_LT(DarkGround, 80) << "the background follows the dark scheme";
    EXPECT_GT(DarkInk, 50) << "and the text stays readable on it";
    Scheme->SetActiveColor(icLight);
  }
  // The forms go before the styles their controls are drawn with. Clearing the list leaves no
  // pointers to deleted forms in the fixture.
  for (TCommonCustomForm* F : Forms) delete F;
  Forms.clear();
  FreeKitStyles(Kit, Controls);
}

// The drag service's fake that keeps the size and ink of each drag's image.
class TImageDragService : public TFakeDragDropService {
 public:
  uint32_t BeginDragDrop(const Ref<IFMXDragData>& Data, uint32_t AllowedEffects, const TBitmap* Image,
                         const TPointF& HotSpot) override {
    Sizes.push_back(Image ? std::to_string(Image->Width()) + "x" + std::to_string(Image->Height()) : "none");
    // Starts again with each drag and stays 0 for one without an image, so a test has to copy the
    // value before it begins the next drag.
    Opaque = 0;
    TBitmapMapping M;
    if (Image && M.Map(*const_cast<TBitmap*>(Image)))
      for (int32_t Y = 0; Y < Image->Height(); ++Y)
        for (int32_t X = 0; X < Image->Width(); ++X) Opaque += M.Data().GetPixel(X, Y) != M.Data().GetPixel(0, 0);
    return TFakeDragDropService::BeginDragDrop(Data, AllowedEffects, Image, HotSpot);
  }
  std::vector<std::string> Sizes;
  int Opaque = 0;  // pixels unlike the top-left one: the glyphs on their ground
};

TEST_F(RichEditQt, ATextDragCarriesTheSelectionAsItsImage) {
  TProbeRichEdit* E = Shown();
  E->SetDefaultFont(u"DejaVu Sans", 16);
  E->SetText(u"Amazing grace");
  Ref<TImageDragService> Fake = new TImageDragService();
  TPlatformServices& P = TPlatformServices::Current();
  // The registered service is kept, if there is one, and put back before the first ASSERT: a
  // failing ASSERT leaves the test at once and would otherwise leave the fake registered for later
  // tests.
  Ref<IFMXDragDropService> Real = P.GetPlatformService<IFMXDragDropService>();
  P.RemovePlatformService<IFMXDragDropService>();
  P.AddPlatformService<IFMXDragDropService>(Fake);
  E->InputManager()->SetSelection(9, 5);  // "grace"
  E->BeginAdvEditTextDrag(u"grace", E->InputManager()->SelectedRTF(true), E->InputManager()->SourceID());
  // Read now, because the second drag resets the count.
  const int Ink = Fake->Opaque;
  E->InputManager()->DeSelect();
  E->BeginAdvEditTextDrag(u"", u"", E->InputManager()->SourceID());  // nothing selected: no image
  P.RemovePlatformService<IFMXDragDropService>();
  if (Real) P.AddPlatformService<IFMXDragDropService>(Real);
  ASSERT_EQ(Fake->Sizes.size(), 2u);
  EXPECT_NE(Fake->Sizes[0], "none");
  EXPECT_GT(Ink, 20) << "the selected word is drawn: " << Fake->Sizes[0];
  EXPECT_EQ(Fake->Sizes[1], "none");
  EXPECT_EQ(Fake->LastEffects, DragEffectCopy | DragEffectMove);
}

// The form's canvas paints at scale 1 here; a canvas of scale 2 stands for a window moved to a
// display of twice the density.
TEST_F(RichEditQt, ACanvasOfAnotherScaleRebuildsTheDPIHelper) {
  TProbeRichEdit* E = Shown();
  E->SetText(u"Scaled text that wraps somewhere along its way across the control's width");
  // Holding a reference keeps the old helper alive, so a new one cannot turn up at the same
  // address and look unchanged.
  const Ref<IkvDPIHelper> Before = E->DPIHelper();
  const float Width1 = E->TextFormatter()->FormatWidth();
  const float Height1 = E->TextFormatter()->FormatHeight();
  // The control's 400 x 240 at scale 2 takes 800 x 480 pixels.
  TBitmap Target(800, 480);
  Target.SetBitmapScale(2);
  TCanvas* C = Target.Canvas();
  ASSERT_TRUE(C->BeginScene());
  E->ContentPaint(nullptr, C, E->RealClientRect());
  C->EndScene();
  EXPECT_EQ(E->CanvasScale(), 2.f);
  EXPECT_EQ(E->FormatScale(), 2.f);
  EXPECT_NE(E->DPIHelper(), Before);
  // Twice the 96 DPI of scale 1.
  EXPECT_EQ(E->DPIHelper()->GetDPI(), 192);
  EXPECT_EQ(E->TextFormatter()->DPIHelper(), E->DPIHelper());
  EXPECT_FLOAT_EQ(E->TextFormatter()->FormatWidth(), Width1 * 2);
  EXPECT_NEAR(E->TextFormatter()->FormatHeight(), Height1 * 2, Height1 * 0.2) << "laid out at the new density";
  ASSERT_NE(E->Buffer(), nullptr);
  EXPECT_EQ(E->Buffer()->Width(), int32_t(std::ceil(E->RealClientWidth() * 2)));
  EXPECT_EQ(E->Buffer()->BitmapScale(), 2.f);
  // The text is a single paragraph with index 0, so index 1 is already one past the end.
  const float Y = E->ParaIndexToYPos(1);
  EXPECT_NEAR(Y, E->EditorHeight() - E->MarginY(), 0.5) << "past the end: the bottom of the last line";
}

// The suite again on a real X server.
TEST(RichEditXcb, TheControlCasesOnAnXServer) {
  // The child run sets this variable, so it also keeps the suite from starting another child from
  // within one.
  if (std::getenv("LMR_TEST_QT_PLATFORM")) GTEST_SKIP() << "already on the X server";
  TXvfb X;
  ASSERT_FALSE(X.Display().empty()) << "Xvfb did not start";
  // Qt's X11 platform leaves one allocation of libdbus behind at exit; the leak check stays on
  // for everything else.
  const std::string Suppressions = MakeTempDir("lsan") + "/dbus.supp";
  WriteFileBytes(Suppressions, "leak:libdbus-1.so\n");
  // The child's exit code stands for the whole suite, so a failed case there fails this test. X
  // lives until the end of this test, which keeps the server running for as long as the child
  // needs it.
  EXPECT_EQ(RunTestInChild("RichEditQt.*", {{"LMR_TEST_QT_PLATFORM", "xcb"},
                                            {"DISPLAY", X.Display()},
                                            {"WAYLAND_DISPLAY", ""},
                                            {"LSAN_OPTIONS", "suppressions=" + Suppressions}}),
            0);
}

}  // namespace
