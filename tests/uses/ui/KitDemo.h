// Test support: the kit's demo form, which shows what the kit draws so that a person can
// look at it (the test renders it into PNG files in the build folder). Sections stand in
// columns; each kit module adds its own. It belongs to the tests, not to the program.
// In each scheme the test also checks that every text the form shows stands out from its
// background (ExpectKitDemoTextsContrast).
//
// Sections so far:
//   colours   every colour element of "_kv.resources" as a named swatch, read afresh
//             after each scheme message;
//   pictures  the five picture elements in their states, a nine-slice picture at three
//             widths, and the drag highlight frame;
//   forms     styled layouts on bk0 to bk3, check boxes in four looks, a scroll list of 20
//             frames and a button opening a popup frame (KitDemoForms.h);
//   controls  buttons, edits, glyphs and styled text (KitDemoControls.h);
//   dialogs   labels, the time, media-time and date edits, buttons opening the dialogs
//             (KitDemoDialogs.h);
//   locators  cell edits and search locators in both modes (KitDemoLocator.h);
//   colours   the colour quad, grid, swatches and hex edit (KitDemoColors.h);
//   tracks    track bars, spin boxes and a dial (KitDemoTracks.h);
//   panes     a sorted header and nested splitter panels (KitDemoPanes.h);
//   combos    combo boxes, combo edit, font and colour combos, memo, progress bars and
//             radio buttons (KitDemoCombo.h);
//   rich edit the rich edit control with a selection, and a read-only one (KitDemoRichEdit.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FMX.Edit.Style.h"
#include "FMX.Forms.h"
#include "FMX.Graphics.h"
#include "FMX.Layouts.h"
#include "FMX.Objects.h"
#include "FMX.TextLayout.h"
#include "KV.Bitmap.h"
#include "KV.Forms.FMX.h"
#include "KV.ImageList.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.PictureHelper.h"
#include "KV.SVGImage.h"
#include "KV.StyleResource.FMX.h"
#include "KVctrl.RichEdit.FMX.h"
#include "KitDemoColors.h"
#include "KitDemoCombo.h"
#include "KitDemoControls.h"
#include "KitDemoDialogs.h"
#include "KitDemoForms.h"
#include "KitDemoLocator.h"
#include "KitDemoPanes.h"
#include "KitDemoRichEdit.h"
#include "KitDemoTracks.h"
#include "KitNames.h"
#include "System.Classes.h"
#include "System.Messaging.h"
#include "TestPixels.h"

#include <gtest/gtest.h>

namespace lmrtest {

// Draws a text line in the kit's window text colour.
inline void KitDemoText(TCanvas* C, const TRectF& R, const String& Text, float Size = 10, TAlphaColor Color = 0) {
  C->Font()->SetFamily(u"DejaVu Sans");
  C->Font()->SetSize(Size);
  C->Fill()->SetKind(TBrushKind::Solid);
  C->Fill()->SetColor(Color ? Color : TkvStyleResource::GetColor(u"kv.window.text.clr", u""));
  C->FillText(R, Text, false, 1, {}, TTextAlign::Leading, TTextAlign::Center);
}

// A colour element: a box of its colour (in State) and its name beside it.
class TKitDemoSwatch : public TControl {
 public:
  TKitDemoSwatch(TComponent* AOwner, const String& ALookup, const String& AState = String()) : TControl(AOwner) {
    Resource.SetStyleLookup(ALookup);
    Resource.SetStyleState(AState);
    SetHitTest(false);
    FColorChangedId = TMessageManager::DefaultManager().SubscribeToMessage<TkvInterfaceColorChangedMessage>(
        [this](TObject*, TMessageBase*) { Repaint(); });
  }
  ~TKitDemoSwatch() override {
    TMessageManager::DefaultManager().Unsubscribe<TkvInterfaceColorChangedMessage>(FColorChangedId);
  }
  // The box, in local coordinates.
  TRectF BoxRect() const { return TRectF(1, 1, Height() * 1.6f, Height() - 1); }

  TkvStyleResource Resource;

 protected:
  void Paint() override {
    TCanvas* C = Canvas();
    TBrush Fill(TBrushKind::Solid, Resource.Color());
    C->FillRect(BoxRect(), 0, 0, AllCorners, 1, &Fill);
    TStrokeBrush Frame(TBrushKind::Solid, TkvStyleResource::GetColor(u"kv.border.clr", u""));
    C->DrawRect(BoxRect(), 0, 0, AllCorners, 1, &Frame);
    KitDemoText(C, TRectF(BoxRect().Right + 4, 0, Width(), Height()), Resource.StyleLookup(), 9);
  }

 private:
  int32_t FColorChangedId = 0;
};

// A line of text.
class TKitDemoLabel : public TControl {
 public:
  TKitDemoLabel(TComponent* AOwner, const String& AText) : TControl(AOwner), Text(AText) { SetHitTest(false); }
  String Text;

 protected:
  void Paint() override { KitDemoText(Canvas(), LocalRect(), Text, 9); }
};

// A picture at a size: a picture element of the style in a state, or a helper of its own.
class TKitDemoPicture : public TControl {
 public:
  TKitDemoPicture(TComponent* AOwner, const String& ALookup, const String& AState) : TControl(AOwner) {
    Resource.SetStyleLookup(ALookup);
    Resource.SetStyleState(AState);
    SetHitTest(false);
  }
  TkvStyleResource Resource;
  TkvPictureHelper* Own = nullptr;

 protected:
  void Paint() override {
    TkvPictureHelper* P = Own ? Own : Resource.PictureHelper();
    if (!P) return;
    TkvBitmap* B = P->GetCachedBitmap(FCache, int32_t(Width()), int32_t(Height()));
    if (B) Canvas()->DrawBitmap(B, B->BoundsF(), TRectF(0, 0, float(B->Width()), float(B->Height())), 1);
  }

 private:
  std::unique_ptr<TkvBitmap> FCache;
};

// A control that shows the drag highlight frame around itself.
class TKitDemoDropTarget : public TControl {
 public:
  using TControl::TControl;

 protected:
  void Paint() override {
    TBrush Fill(TBrushKind::Solid, TkvStyleResource::GetColor(u"kv.window.bk1.clr", u""));
    Canvas()->FillRect(LocalRect(), 0, 0, AllCorners, 1, &Fill);
    KitDemoText(Canvas(), TRectF(8, 0, Width(), Height()), u"drop here", 9);
    DrawDragHighlightFrame(this, LocalRect());
  }
};

// A section: a title above its content, one column of the form.
class TKitDemoSection : public TLayout {
 public:
  TKitDemoSection(TComponent* AOwner, const String& ATitle) : TLayout(AOwner), Title(ATitle) {
    Padding()->SetRect(TRectF(8, 28, 8, 8));
  }
  String Title;

 protected:
  void Paint() override {
    KitDemoText(Canvas(), TRectF(8, 4, Width(), 24), Title, 13,
                TkvStyleResource::GetColor(u"kv.window.text.semibold.clr", u""));
  }
};

// The demo form, a base form of the kit. Colours are read from the style book that Make
// loads (the kit's own), in the scheme the test sets.
class TKitDemoForm : public TkvForm {
 public:
  using TkvForm::TkvForm;

  static constexpr float SwatchHeight = 14;
  static constexpr float SwatchWidth = 250;

  // Makes the form and its sections; Owner frees it.
  static TKitDemoForm* Make(const std::vector<String>& ColorNames, const std::vector<String>& PictureNames) {
    auto* F = TCommonCustomForm::CreateNew<TKitDemoForm>(nullptr);
    F->Book = CreateKitStyleBook(F);
    F->SetBoundsF(0, 0, 8 + 4 * SwatchWidth + 8 + 260 + 8 + FormsWidth, 24 + 640 + 4);
    F->Fill()->SetKind(TBrushKind::Solid);
    F->AddColourSection(ColorNames);
    F->AddFormsSection();
    F->AddPictureSection(PictureNames);
    F->SetWidth(F->Width() + int32_t(KitDemoControlsWidth));
    auto* Controls = new TKitDemoSection(F, u"Buttons, edits, glyphs, text");
    Controls->SetParent(F);
    Controls->SetAlign(TAlignLayout::Right);
    Controls->SetWidth(KitDemoControlsWidth);
    AddKitDemoControls(F, Controls);
    F->SetWidth(F->Width() + int32_t(KitDemoDialogsWidth));
    auto* Dialogs = new TKitDemoSection(F, u"Labels, time and date, dialogs");
    Dialogs->SetParent(F);
    Dialogs->SetAlign(TAlignLayout::Right);
    Dialogs->SetWidth(KitDemoDialogsWidth);
    AddKitDemoDialogs(F, Dialogs);
    F->SetWidth(F->Width() + int32_t(KitDemoLocatorWidth));
    auto* Locators = new TKitDemoSection(F, u"Cell edit, search locator");
    Locators->SetParent(F);
    Locators->SetAlign(TAlignLayout::Right);
    Locators->SetWidth(KitDemoLocatorWidth);
    AddKitDemoLocator(F, Locators);
    F->SetWidth(F->Width() + int32_t(KitDemoColorsWidth));
    auto* Colors = new TKitDemoSection(F, u"Colour controls");
    Colors->SetParent(F);
    Colors->SetAlign(TAlignLayout::Right);
    Colors->SetWidth(KitDemoColorsWidth);
    AddKitDemoColors(F, Colors);
    F->SetWidth(F->Width() + int32_t(KitDemoTracksWidth));
    auto* Tracks = new TKitDemoSection(F, u"Track bars, spin boxes, dial");
    Tracks->SetParent(F);
    Tracks->SetAlign(TAlignLayout::Right);
    Tracks->SetWidth(KitDemoTracksWidth);
    AddKitDemoTracks(F, Tracks);
    F->SetWidth(F->Width() + int32_t(KitDemoPanesWidth));
    auto* Panes = new TKitDemoSection(F, u"Header, splitter panels");
    Panes->SetParent(F);
    Panes->SetAlign(TAlignLayout::Right);
    Panes->SetWidth(KitDemoPanesWidth);
    AddKitDemoPanes(F, Panes);
    F->SetWidth(F->Width() + int32_t(KitDemoComboWidth));
    auto* Combos = new TKitDemoSection(F, u"Combos, memo, progress, radios");
    Combos->SetParent(F);
    Combos->SetAlign(TAlignLayout::Right);
    Combos->SetWidth(KitDemoComboWidth);
    AddKitDemoCombo(F, Combos);
    F->SetWidth(F->Width() + int32_t(KitDemoRichEditWidth));
    auto* RichEdits = new TKitDemoSection(F, u"Rich edit");
    RichEdits->SetParent(F);
    RichEdits->SetAlign(TAlignLayout::Right);
    RichEdits->SetWidth(KitDemoRichEditWidth);
    AddKitDemoRichEdit(F, RichEdits);
    F->SchemeChanged();
    F->FColorChangedId = TMessageManager::DefaultManager().SubscribeToMessage<TkvInterfaceColorChangedMessage>(
        [F](TObject*, TMessageBase*) { F->SchemeChanged(); });
    return F;
  }
  ~TKitDemoForm() override {
    TMessageManager::DefaultManager().Unsubscribe<TkvInterfaceColorChangedMessage>(FColorChangedId);
  }

  // Paints the whole client area into the buffer and writes it to FileName.
  void Render(const String& FileName) {
    Invalidate();
    PaintUpdateRects();
    Buffer()->SaveToFile(FileName);
  }

  TKitDemoSwatch* Swatch(const String& Name) const {
    for (TKitDemoSwatch* S : Swatches)
      if (S->Resource.StyleLookup() == Name) return S;
    return nullptr;
  }

  TStyleBook* Book = nullptr;
  std::vector<TKitDemoSwatch*> Swatches;
  TKitDemoForms Forms;
  static constexpr float FormsWidth = 290;

 private:
  void SchemeChanged() {
    Fill()->SetColor(TkvStyleResource::GetColor(u"kv.window.bk0.clr", u""));
    Invalidate();
  }

  void AddColourSection(const std::vector<String>& Names) {
    auto* S = new TKitDemoSection(this, u"Colours (" + IntToStr(int32_t(Names.size())) + u")");
    S->SetParent(this);
    S->SetAlign(TAlignLayout::Left);
    S->SetWidth(16 + 4 * SwatchWidth);
    const int32_t PerColumn = int32_t((Names.size() + 3) / 4);
    for (size_t I = 0; I < Names.size(); ++I) {
      auto* W = new TKitDemoSwatch(this, Names[I], u"normal");
      W->SetParent(S);
      W->SetBounds(8 + float(int32_t(I) / PerColumn) * SwatchWidth,
                   28 + float(int32_t(I) % PerColumn) * (SwatchHeight + 2), SwatchWidth - 6, SwatchHeight);
      Swatches.push_back(W);
    }
  }

  void AddFormsSection() {
    auto* S = new TKitDemoSection(this, u"Forms");
    S->SetParent(this);
    S->SetAlign(TAlignLayout::Right);
    S->SetWidth(FormsWidth);
    Forms.Fill(this, S);
  }

  void AddPictureSection(const std::vector<String>& Names) {
    auto* S = new TKitDemoSection(this, u"Pictures");
    S->SetParent(this);
    S->SetAlign(TAlignLayout::Client);
    float Y = 32;
    for (const String& Name : Names) {
      float X = 8;
      for (const char16_t* State : {u"normal", u"hot"}) {
        auto* P = new TKitDemoPicture(this, Name, State);
        P->SetParent(S);
        P->SetBounds(X, Y, 24, 24);
        X += 30;
      }
      auto* Label = new TKitDemoLabel(this, Name);
      Label->SetParent(S);
      Label->SetBounds(X, Y + 5, 200, SwatchHeight);
      Y += 30;
    }
    // A nine-slice picture: its rounded ends keep their size while the middle stretches.
    NineSlice = std::make_unique<TkvPictureHelper>();
    static const char Art[] =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect x="1" y="1" width="38" height="18" rx="9")"
        R"( fill="#0078D4" stroke="#003E73" stroke-width="2"/><circle cx="8" cy="10" r="3" fill="#ffffff"/>)"
        R"(<circle cx="32" cy="10" r="3" fill="#ffffff"/></svg>)";
    auto Svg = std::make_unique<TkvSVGImage>();
    TBytesStream Stream(TBytes(Art, Art + sizeof(Art) - 1));
    Stream.SetPosition(0);
    Svg->LoadFromStream(Stream);
    NineSlice->Image()->SetSVGImage(Svg.get());
    NineSlice->SetSVGCutFlag(scfHorz);
    NineSlice->PictureMap()->SetBorders(12, 0, 12, 0);
    Y += 10;
    for (float W : {48.f, 120.f, 240.f}) {
      auto* P = new TKitDemoPicture(this, String(), String());
      P->Own = NineSlice.get();
      P->SetParent(S);
      P->SetBounds(8, Y, W, 24);
      Y += 32;
    }
    auto* Drop = new TKitDemoDropTarget(this);
    Drop->SetParent(S);
    Drop->SetBounds(8, Y + 10, 200, 60);
  }

  std::unique_ptr<TkvPictureHelper> NineSlice;
  int32_t FColorChangedId = 0;
};

// A piece of text the demo form shows: what shows it and the rectangle of the form's
// buffer that holds its glyphs.
struct TKitDemoShownText {
  std::string What;
  TRect Rect;
};

// Every piece of text the enabled, visible controls below Parent show, clipped as painted:
// the text objects (the parts of the controls' styles that draw their captions, values and
// items), the edits' and memos' texts (drawn by their editors into the style's content),
// the rich edits' and the demo's own labels and section titles.
inline void CollectKitDemoTexts(TFmxObject* Parent, const TRectF& Clip, std::vector<TKitDemoShownText>& Out) {
  for (TFmxObject* O : Parent->Children()) {
    auto* C = dynamic_cast<TControl*>(O);
    if (!C || !C->Visible() || !C->AbsoluteEnabled()) continue;
    auto Add = [&](const std::string& What, TRectF R) {
      R = TRectF::Intersect(R, Clip);
      if (R.Width() >= 2 && R.Height() >= 2) Out.push_back({What, R.Round()});
    };
    const std::string Name = UTF16ToUTF8(C->ClassName());
    const std::string Owner = C->ParentControl() ? UTF16ToUTF8(C->ParentControl()->ClassName()) : "";
    TRectF Inner = C->AbsoluteRect();
    Inner.Inflate(-3, -3);
    if (auto* T = dynamic_cast<TText*>(C)) {
      if (!T->Text().empty())
        Add(Owner + " text \"" + UTF16ToUTF8(T->Text()) + "\"", C->LocalToAbsolute(T->Layout()->TextRect()));
    } else if (auto* E = dynamic_cast<TStyledEdit*>(C)) {
      // A mixed value hides the content and shows no text.
      if (E->Model() && !E->Model()->Text().empty() && (!E->Content() || E->Content()->Visible())) {
        TRectF R = E->Content() ? E->Content()->AbsoluteRect() : C->AbsoluteRect();
        R.Inflate(-1, -1);
        Add(Owner + " \"" + UTF16ToUTF8(E->Model()->Text()) + "\"", R);
      }
    } else if (auto* R = dynamic_cast<TkvRichEdit*>(C)) {
      Add(Name + " \"" + UTF16ToUTF8(R->Text().substr(0, 20)) + "\"", Inner);
    } else if (auto* L = dynamic_cast<TKitDemoLabel*>(C)) {
      Add("label \"" + UTF16ToUTF8(L->Text) + "\"", C->AbsoluteRect());
    } else if (auto* W = dynamic_cast<TKitDemoSwatch*>(C)) {
      Add("swatch \"" + UTF16ToUTF8(W->Resource.StyleLookup()) + "\"",
          C->LocalToAbsolute(TRectF(W->BoxRect().Right + 4, 0, C->Width(), C->Height())));
    } else if (dynamic_cast<TKitDemoDropTarget*>(C)) {
      Add("drop target", Inner);
    } else if (auto* S = dynamic_cast<TKitDemoSection*>(C)) {
      Add("section title \"" + UTF16ToUTF8(S->Title) + "\"", C->LocalToAbsolute(TRectF(8, 4, C->Width(), 24)));
    }
    CollectKitDemoTexts(C, C->ClipChildren() ? TRectF::Intersect(Clip, C->AbsoluteRect()) : Clip, Out);
  }
}

// Every text the demo form shows stands out from its background in the form's painted
// buffer: the contrast ratio of its strongest pixel against the colour around it is at
// least 3, WCAG's least for large text and for the parts of controls. Text painted in
// the wrong scheme's colour stays near 1; the kit's dimmest text, an edit's prompt in
// the light scheme, is at 3.3.
inline void ExpectKitDemoTextsContrast(TKitDemoForm& Form, const char* Scheme) {
  std::vector<TKitDemoShownText> Texts;
  TBitmap& B = *Form.Buffer();
  CollectKitDemoTexts(&Form, TRectF(0, 0, float(B.Width()), float(B.Height())), Texts);
  EXPECT_GT(Texts.size(), 150u) << Scheme << ": the walk found the form's texts";
  for (const TKitDemoShownText& T : Texts) {
    const TTextContrast C = MeasureTextContrast(B, T.Rect);
    EXPECT_GE(C.Ratio, 3.0) << Scheme << ": " << T.What << " at " << T.Rect.Left << "," << T.Rect.Top << " "
                            << T.Rect.Width() << "x" << T.Rect.Height() << std::hex << ": text " << C.Text << " on "
                            << C.Background;
  }
}

// Renders the demo in both schemes into <Prefix>-light.png and <Prefix>-dark.png in the
// working folder (the build folder under CTest) on the canvas class in force, and reads
// the window background swatches back. The platform services must be there (fakes or the
// Qt host).
inline void RenderKitDemoInBothSchemes(const std::string& Prefix) {
  ResetInterfaceColorState();
  std::vector<String> Colors(std::begin(KitColorNames), std::end(KitColorNames));
  std::vector<String> Pictures(std::begin(KitPictureNames), std::end(KitPictureNames));
  std::unique_ptr<TKitDemoForm> Form(TKitDemoForm::Make(Colors, Pictures));
  auto* Selector = new TkvInterfaceColorSelector(Form.get());
  Selector->SetParent(Form.get());
  Form->Show();
  struct Case {
    TkvInterfaceColorType Scheme;
    const char* Name;
    uint32_t Bk2;
    uint32_t Bk0;
  };
  for (const Case& C : {Case{icLight, "light", 0xFFF0F0F0, 0xFFF9F9F9}, Case{icDark, "dark", 0xFF363636, 0xFF202020}}) {
    Selector->SetActiveColor(C.Scheme);
    String File = UTF8ToUTF16(Prefix + "-" + C.Name + ".png");
    Form->Render(File);
    TBitmap& B = *Form->Buffer();
    TKitDemoSwatch* S = Form->Swatch(u"kv.window.bk2.clr");
    ASSERT_NE(S, nullptr);
    TPointF P = S->LocalToAbsolute(S->BoxRect().CenterPoint());
    EXPECT_EQ(PixelAt(B, int32_t(P.X), int32_t(P.Y)), C.Bk2) << C.Name;
    EXPECT_EQ(PixelAt(B, B.Width() - 2, B.Height() - 2), C.Bk0) << C.Name;
    ExpectKitDemoTextsContrast(*Form, C.Name);
    // The file is there and reads back at the form's size.
    TBitmap Saved(File);
    EXPECT_EQ(Saved.Width(), B.Width());
    EXPECT_EQ(Saved.Height(), B.Height());
  }
  Selector->SetActiveColor(icLight);
  ResetInterfaceColorState();
}

}  // namespace lmrtest
