/*
 * Ties a paragraph-based text model, the memo control and its scrolling presentation together. The
 * model holds one LF-separated string; TCustomMemo offers it as a string list that is compared
 * with the text on reading and written back on change, while FSyncing stops one direction from
 * setting off the other. TStyledMemo pairs a multi-line TTextEditor with two scroll bars made into
 * the style, and FScrolling plays the same part between the bars and the editor's viewport.
 */
#include "FMX.Memo.h"

#include <algorithm>
#include <cmath>

#include "FMX.Layouts.h"
#include "System.TypInfo.h"

namespace {

// The paragraphs of a text whose breaks are LF (an empty text is one empty paragraph).
std::vector<String> SplitParagraphs(const String& S) {
  // A break at the very end yields a last empty paragraph, so joining the result with LF gives
  // back the same text: "a\n\nb" becomes "a", "", "b", and "a\n" becomes "a", "".
  std::vector<String> R;
  size_t Start = 0;
  for (;;) {
    const size_t End = S.find(u'\n', Start);
    R.push_back(S.substr(Start, End == String::npos ? String::npos : End - Start));
    if (End == String::npos) break;
    Start = End + 1;
  }
  return R;
}

}  // namespace

// ---------------------------------------------------------------------------
// TCustomMemoModel
// ---------------------------------------------------------------------------

TCustomMemoModel::TCustomMemoModel(TComponent* AOwner) : TCustomEditModel(AOwner) { SetMultiLine(true); }

// Setting the current value sends nothing. A real change reaches the presentation through the
// handler that TStyledMemo's constructor installs.
void TCustomMemoModel::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  SendMessage(MM_MEMO_WORDWRAP_CHANGED);
}

TCaretPosition TCustomMemoModel::TextPosToPos(int32_t APos) const {
  const String& T = Text();
  APos = std::clamp<int32_t>(APos, 0, int32_t(T.size()));
  TCaretPosition P;
  size_t LineStart = 0;
  for (size_t I = 0; I < size_t(APos); ++I)
    if (T[I] == u'\n') {
      ++P.Line;
      LineStart = I + 1;
    }
  P.Pos = APos - int32_t(LineStart);
  return P;
}

int32_t TCustomMemoModel::PosToTextPos(const TCaretPosition& APos) const {
  const String& T = Text();
  size_t Start = 0;
  for (int32_t L = 0; L < APos.Line; ++L) {
    const size_t Next = T.find(u'\n', Start);
    if (Next == String::npos) return int32_t(T.size());
    Start = Next + 1;
  }
  size_t End = T.find(u'\n', Start);
  if (End == String::npos) End = T.size();
  return int32_t(Start) + std::clamp<int32_t>(APos.Pos, 0, int32_t(End - Start));
}

// ---------------------------------------------------------------------------
// TCustomMemo
// ---------------------------------------------------------------------------

TCustomMemo::TCustomMemo(TComponent* AOwner) : TCustomEdit(AOwner) {
  ApplyDefaultSize();
  SetHideSelectionOnExit(true);
}

TCustomMemo::~TCustomMemo() = default;

TStrings* TCustomMemo::Lines() {
  // The list is made on first use. OnChange is already set when TextChanged fills it, but FSyncing
  // is up during the fill, so nothing is written back to the model.
  if (!FLines) {
    FLines = std::make_unique<TStringList>();
    FLines->SetLineBreak(u"\n");
    FLines->OnChange = [this](TObject*) { LinesChanged(); };
    TextChanged();
  }
  // The list follows the text on reading (typing does not rebuild it key by key).
  if (!FSyncing) {
    String Joined;
    for (int32_t I = 0; I < FLines->Count(); ++I) {
      if (I > 0) Joined += u'\n';
      Joined += FLines->Get(I);
    }
    // Also catches a text that the model altered while taking it from LinesChanged. A cleared list
    // and a list of one empty line both join to an empty text, so a cleared list stays cleared.
    if (Joined != Model()->Text()) TextChanged();
  }
  return FLines.get();
}

void TCustomMemo::TextChanged() {
  if (!FLines || FSyncing) return;
  FSyncing = true;
  FLines->BeginUpdate();
  FLines->Clear();
  for (const String& P : SplitParagraphs(Model()->Text())) FLines->Add(P);
  // Must come before FSyncing drops, as ending the update can raise OnChange and so LinesChanged.
  FLines->EndUpdate();
  FSyncing = false;
}

void TCustomMemo::LinesChanged() {
  if (FSyncing) return;
  String Joined;
  for (int32_t I = 0; I < FLines->Count(); ++I) {
    if (I > 0) Joined += u'\n';
    Joined += FLines->Get(I);
  }
  // While SetText runs, a handler that reads Lines gets the list as it stands, not one cleared and
  // refilled in the middle of its own change.
  FSyncing = true;
  Model()->SetText(Joined);
  FSyncing = false;
}

void TCustomMemo::SetCaretPosition(const TCaretPosition& Value) {
  const int32_t P = Model()->PosToTextPos(Value);
  Model()->SetSelection(P, 0, P);
}

// ---------------------------------------------------------------------------
// TStyledMemo
// ---------------------------------------------------------------------------

TStyledMemo::TStyledMemo(TComponent* AOwner) : TStyledEdit(AOwner) {
  SetMessageHandler(MM_MEMO_WORDWRAP_CHANGED, [this](TDispatchMessage&) { MMWordWrapChanged(); });
}

TStyledMemo::~TStyledMemo() = default;

std::unique_ptr<TTextEditor> TStyledMemo::CreateEditor() {
  auto E = std::make_unique<TTextEditor>(this, PresentedControl(), Content() ? Content() : this, Model(), this, true);
  // An editor made after a wrap change takes the value here; one that exists already gets it from
  // MMWordWrapChanged.
  if (TCustomMemoModel* M = Model()) E->SetWordWrap(M->WordWrap());
  return E;
}

TScrollBar* TStyledMemo::MakeScrollBar(TFmxObject* Holder, TOrientation Orientation) {
  const bool Vertical = Orientation == TOrientation::Vertical;
  auto* Bar = new TScrollBar(nullptr);
  Bar->SetOrientation(Orientation);
  Bar->SetAlign(Vertical ? TAlignLayout::Right : TAlignLayout::Bottom);
  if (Vertical)
    Bar->SetWidth(14);
  else
    Bar->SetHeight(14);
  Bar->SetLocked(true);
  Bar->SetStored(false);
  Bar->SetVisible(false);
  Bar->OnChange = [this, Bar, Vertical](TObject*) {
    // FScrolling is up when the value was set from the editor's side; passing it back would start
    // a loop.
    if (FScrolling) return;
    FScrolling = true;
    const TPointF V = Editor()->ViewportPosition();
    Editor()->SetViewportPosition(Vertical ? TPointF(V.X, Bar->Value()) : TPointF(Bar->Value(), V.Y));
    FScrolling = false;
  };
  Holder->InsertObject(0, Bar);
  return Bar;
}

void TStyledMemo::ApplyStyle() {
  // The scroll bars go beside and below the content, which takes what is left.
  TControl* C = nullptr;
  FindStyleResource<TControl>(u"content", C);
  TFmxObject* Holder = C && C->Parent() ? C->Parent() : ResourceLink();
  if (Holder) {
    FHScrollBar = MakeScrollBar(Holder, TOrientation::Horizontal);
    FVScrollBar = MakeScrollBar(Holder, TOrientation::Vertical);
  }
  TStyledEdit::ApplyStyle();
  UpdateScrollBar();
}

void TStyledMemo::FreeStyle() {
  // The scroll bars go with the clone.
  FVScrollBar = nullptr;
  FHScrollBar = nullptr;
  // The bar pointers are null by now, so a size or viewport notice during the base call finds no
  // bars to touch.
  TStyledEdit::FreeStyle();
}

void TStyledMemo::PMInit() {
  TStyledEdit::PMInit();
  MMWordWrapChanged();
}

// Also run from PMInit, so the editor starts with the model's wrap setting and text.
void TStyledMemo::MMWordWrapChanged() {
  if (TCustomMemoModel* M = Model()) Editor()->SetWordWrap(M->WordWrap());
  Editor()->TextChanged();
}

void TStyledMemo::UpdateScrollBar() {
  if (!FVScrollBar || !FHScrollBar) return;
  TTextEditor* E = Editor();
  TControl* C = E->Content();
  const TSizeF View = C ? TSizeF(C->Width(), C->Height()) : TSizeF(Width(), Height());
  const TSizeF Whole = E->ContentSize();
  FScrolling = true;
  // Half a unit of slack keeps rounding in the text's height from showing a bar with nothing to
  // scroll.
  FVScrollBar->SetVisible(Whole.cy > View.cy + 0.5f);
  // The range is at least the view, and it is set before the value that has to fit in it.
  FVScrollBar->SetMax(std::max(Whole.cy, View.cy));
  FVScrollBar->SetViewportSize(View.cy);
  FVScrollBar->SetSmallChange(E->LineHeight());
  FVScrollBar->SetValue(E->ViewportPosition().Y);
  // The view goes as far as the caret after the widest line.
  const float Wide = Whole.cx + (E->Caret() ? E->Caret()->Width() : 0);
  FHScrollBar->SetVisible(Wide > View.cx + 0.5f);
  FHScrollBar->SetMax(std::max(Wide, View.cx));
  FHScrollBar->SetViewportSize(View.cx);
  FHScrollBar->SetSmallChange(E->LineHeight());
  FHScrollBar->SetValue(E->ViewportPosition().X);
  FScrolling = false;
}

void TStyledMemo::ContentSizeChanged(const TSizeF& /*ASize*/) { UpdateScrollBar(); }

void TStyledMemo::ViewportPositionChanged(const TPointF& APosition) {
  if (!FVScrollBar || !FHScrollBar || FScrolling) return;
  FScrolling = true;
  FVScrollBar->SetValue(APosition.Y);
  FHScrollBar->SetValue(APosition.X);
  FScrolling = false;
}

void TStyledMemo::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  // Enter types a paragraph break here: the edit's commit on Enter is skipped.
  TStyledPresentation::KeyDown(Key, KeyChar, Shift);
  // Both cleared means the base call used the key, so it must not be typed as well.
  if (Key == 0 && KeyChar == 0) return;
  Editor()->KeyDown(Key, KeyChar, Shift);
}

void TStyledMemo::MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) {
  TStyledEdit::MouseWheel(Shift, WheelDelta, Handled);
  if (Handled) return;
  TTextEditor* E = Editor();
  const TPointF V = E->ViewportPosition();
  // One wheel notch (120) moves three lines: at a line height of 16, a delta of 120 takes 48 off
  // Y.
  E->SetViewportPosition(TPointF(V.X, V.Y - float(WheelDelta) / 120.0f * 3 * E->LineHeight()));
  // At either end the position does not change and the wheel stays unhandled.
  Handled = E->ViewportPosition().Y != V.Y;
}

void RegisterFmxMemoClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxEditStyleClasses();
  RegisterFmxStdCtrlsClasses();
  Publish<TCustomMemo, TCustomEdit>().Ordinal(u"WordWrap", &TCustomMemo::WordWrap, &TCustomMemo::SetWordWrap, false);
  Publish<TMemo, TCustomMemo>();
  RegisterClass<TMemo>(u"TMemo");
  TPresentationProxyFactory::Current().Register(u"Memo-Style",
                                                PresentationProxyClass<TStyledPresentationProxy<TStyledMemo>>());
}
