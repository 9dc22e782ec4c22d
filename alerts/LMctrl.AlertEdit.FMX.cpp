/*
 * Turns the rich edit into the alert text editor and, in selector mode, into a sorted list of tags
 * with one selected entry. A load runs the base first and then hands the held default attributes
 * to the input manager again. When runs are drawn, InitDefaultTextAttributes passes their
 * attributes to AdjustRunAttributes, which bends them to the display style. In selector mode a
 * paragraph index is an entry's position; the mouse, SelectTag and DeleteTag go through
 * SetSelectedIndex, which sets FSelectedIndex and FSelectedUID together.
 */
#include "LMctrl.AlertEdit.FMX.h"

#include <algorithm>
#include <cmath>

#include "KV.AdvEditUtils.h"
#include "KV.Types.h"
#include "LM.Presentations.h"
#include "LM.SlideElementColor.h"
#include "System.SysUtils.h"

namespace {

// Clears the bits in both the run's style and its default style and leaves the others: bold and
// italic, with bold, stroke and shadow cleared, leaves italic.
void ClearStyleBits(TaeTextAttributes& A, std::initializer_list<TaeTextStyle> Bits) {
  TaeTextStyles S = A.Style();
  TaeTextStyles D = A.DefaultStyle();
  for (TaeTextStyle B : Bits) {
    S.Exclude(B);
    D.Exclude(B);
  }
  A.SetStyle(S);
  A.SetDefaultStyle(D);
}

}  // namespace

TkvAlertEdit::TkvAlertEdit(TComponent* AOwner) : TkvRichEdit(AOwner) {
  FLocaleStringCompare = CreateLocaleStringCompare();
  FDefTextAttrib = std::make_unique<TaeTextAttributes>();
  FDefParaAttrib = std::make_unique<TaeParagraphAttributes>();
  FkvAlertEditDisplayStyle = aedsRich;
  FElementBackgroundColor = 0;
  Clear();
  OnCustomPaintBK = [](TObject*, TBitmap*, const TPointF&) {};
}

TkvAlertEdit::~TkvAlertEdit() = default;

// --- Loading ---------------------------------------------------------------------------------

void TkvAlertEdit::DefaultsToInputManager() {
  InputManager()->SetDefaultAttributes(*FDefTextAttrib, *FDefParaAttrib, -1);
  InputManager()->CaretMoveToStart();
}

void TkvAlertEdit::SetRTF(const String& Value) {
  TkvRichEdit::SetRTF(Value);
  DefaultsToInputManager();
}

void TkvAlertEdit::SetText(const String& Value) {
  TkvRichEdit::SetText(Value);
  DefaultsToInputManager();
}

void TkvAlertEdit::AssignTextData(const TaeTextData& Source) {
  TkvRichEdit::AssignTextData(Source);
  DefaultsToInputManager();
}

void TkvAlertEdit::Clear() {
  TkvRichEdit::Clear();
  FSelectedUID.clear();
  FSelectedIndex = -1;
}

// A null element changes nothing. If the lookup fails or yields just one of the two attribute
// sets, the other keeps its earlier value, so the pointers dereferenced below are not null.
void TkvAlertEdit::SetDefaultsFromElement(TkvSlideElement* Element, int32_t TextStyle) {
  if (!Element) return;
  std::unique_ptr<TaeTextAttributes> Text;
  std::unique_ptr<TaeParagraphAttributes> Para;
  if (Element->GetTextStyleDefaults(TextStyle, Text, Para, 0)) {
    if (Text) FDefTextAttrib = std::move(Text);
    if (Para) FDefParaAttrib = std::move(Para);
  }
  // Zero stands for no colour in GetBackgroundColor. Resetting it first keeps an element without a
  // colour background from showing the colour of the element before it.
  FElementBackgroundColor = 0;
  if (TkvElementPainter* Painter = Element->BackgroundPainter())
    if (auto* Color = dynamic_cast<TkvColorResource*>(Painter->Resource()))
      FElementBackgroundColor = GDIColorToAlphaColor(Color->Color());
  InputManager()->SetDefaultAttributes(*FDefTextAttrib, *FDefParaAttrib, -1);
  InvalidateBuffer();
}

// --- Display styles --------------------------------------------------------------------------

void TkvAlertEdit::SetAlertEditDisplayStyle(TkvAlertEditDisplayStyle Value) {
  FkvAlertEditDisplayStyle = Value;
  if (ComponentState().Contains(csLoading)) return;
  Reformat(true);
  InvalidateBuffer();
}

TAlphaColor TkvAlertEdit::GetBackgroundColor() {
  if (FElementBackgroundColor != 0 &&
      (FkvAlertEditDisplayStyle == aedsPreview || FkvAlertEditDisplayStyle == aedsKitchenSink))
    return FElementBackgroundColor;
  return TkvRichEdit::GetBackgroundColor();
}

void TkvAlertEdit::AdjustRunAttributes(TaeTextAttributes& A) const {
  String FontName;
  float FontSize = 0;
  TColor FontColor = 0;
  GetDefaultFont(FontName, FontSize, FontColor);
  switch (FkvAlertEditDisplayStyle) {
    case aedsPlain:
      A.SetColor(FontColor);
      A.SetFont(FontName);
      A.SetSize(FontSize);
      A.SetStyle(TaeTextStyles{});
      A.SetDefaultStyle(TaeTextStyles{});
      break;
    case aedsRich:
      ClearStyleBits(A, {tsStrokeOn, tsShadowOn});
      A.SetSize(FontSize);
      A.SetColor(FontColor);
      break;
    case aedsRichMinimal:
      ClearStyleBits(A, {tsBoldOn, tsStrokeOn, tsShadowOn});
      A.SetSize(FontSize);
      A.SetDefaultFont(FontName);
      A.SetFont(FontName);
      A.SetColor(FontColor);
      break;
    case aedsPreview:
      A.SetSize(FontSize);
      break;
    case aedsKitchenSink:
      break;
  }
}

void TkvAlertEdit::InitDefaultTextAttributes(TObject*, const TaeRawParagraph&, TaeTextAttributes& RunAttributes) {
  AdjustRunAttributes(RunAttributes);
}

// --- Selector mode ---------------------------------------------------------------------------

String TkvAlertEdit::ParagraphTagID(int32_t ParaIndex) const {
  TaeTextData* D = TextData();
  // An index out of range, a paragraph without runs and a first run that is not a tag all give an
  // empty string; the result does not tell them apart.
  if (ParaIndex < 0 || ParaIndex >= D->ParagraphCount()) return String();
  TaeRawParagraph* P = D->Paragraphs(ParaIndex);
  if (P->RunCount() == 0) return String();
  PaeTextRunAttributes Run = P->RunAttributeList().GetRunPtr(0);
  if (!Run || Run->ImmutableType != itTagText) return String();
  return Run->TagGUID;
}

// Strictly greater, so InsertTag places a caption after the entries that compare equal to it.
// CompareText stands in when there is no locale comparer.
bool TkvAlertEdit::SortsAfter(const String& Text, const String& Caption) const {
  if (FLocaleStringCompare) return FLocaleStringCompare->CompareText(Text, Caption) > 0;
  return CompareText(Text, Caption) > 0;
}

void TkvAlertEdit::InsertTag(const String& TagCaption, const String& TagGUID) {
  TaeInputManager* IM = InputManager();
  if (!SelectorMode()) {
    IM->InsertImmutable(itTagText, TagCaption, TagGUID);
    return;
  }
  TaeTextData* D = TextData();
  int32_t At = 0;
  // Stops at the first entry that sorts after the caption, or at the empty closing paragraph. With
  // Alpha, Delta and the empty paragraph, Charlie gets At = 1 and Delta moves to 2, while Echo
  // gets At = 2.
  for (; At < D->ParagraphCount(); ++At) {
    TaeRawParagraph* P = D->Paragraphs(At);
    if (P->EmptyParagraph()) break;
    if (SortsAfter(TrimParagraphText(P->TextNoObjs()), TagCaption)) break;
  }
  IM->CaretMoveToParagraph(At);
  IM->InsertImmutable(itTagText, TagCaption, TagGUID);
  // Pushes what stood at At into the next paragraph; without it the new tag would share a
  // paragraph with the old entry.
  IM->TypeLinefeed(false);
  // A text size of 20 gives 2.5, which std::round takes away from zero to 3.
  const float Margin = std::round(IM->CaretTextAttributes().Size() / 8);
  if (At < D->ParagraphCount()) {
    TaeParagraphAttributes& PA = D->Paragraphs(At)->ParagraphAttributes();
    PA.SetMarginTopRaw(Margin);
    PA.SetMarginBottomRaw(Margin);
  }
  Reformat(true);
}

void TkvAlertEdit::UpdateTag(const String& TagCaption, const String& TagGUID) {
  if (!SelectorMode()) return;
  DeleteTag(TagGUID);
  InsertTag(TagCaption, TagGUID);
}

void TkvAlertEdit::SelectTag(const String& TagGUID) {
  if (!SelectorMode()) return;
  const int32_t Count = TextData()->ParagraphCount();
  // An empty id selects nothing, because ParagraphTagID also returns empty for paragraphs not led
  // by a tag.
  for (int32_t I = 0; I < Count; ++I)
    if (!TagGUID.empty() && ParagraphTagID(I) == TagGUID) {
      SetSelectedIndex(I);
      return;
    }
  SetSelectedIndex(-1);
}

void TkvAlertEdit::DeleteTag(const String& TagGUID) {
  if (!SelectorMode()) return;
  TaeTextData* D = TextData();
  // Runs from the end so that a deletion does not shift the indices still to be visited.
  for (int32_t I = D->ParagraphCount() - 1; I >= 0; --I)
    if (D->Paragraphs(I)->RunCount() > 0 && ParagraphTagID(I) == TagGUID) D->DeleteParagraph(I);
  if (D->ParagraphCount() == 0) D->NewParagraph(-1, paPrior);
  const int32_t Old = FSelectedIndex;
  Reformat(true);
  InputManager()->CaretMoveToStart();
  // The selection is kept by position, and the count less 2 is the last entry before the empty
  // paragraph. With three entries, deleting the selected last one (2) leaves three paragraphs and
  // gives min(2, 1) = 1; with no entries left the result is -1.
  SetSelectedIndex(std::max(-1, std::min(Old, D->ParagraphCount() - 2)));
}

int32_t TkvAlertEdit::SelectedIndex() const {
  if (!SelectorMode() || FSelectedIndex == -1) return -1;
  TaeTextData* D = TextData();
  int32_t I = std::min(FSelectedIndex, D->ParagraphCount() - 1);
  if (I >= 0 && D->Paragraphs(I)->EmptyParagraph()) --I;
  return I;
}

void TkvAlertEdit::SetSelectedIndex(int32_t Value) {
  if (!SelectorMode()) return;
  TaeTextData* D = TextData();
  const int32_t Last = D->ParagraphCount() - 1;
  // Two entries make three paragraphs: 5 is cut to 2, which is the empty one, and then becomes 1.
  // With no entries, 0 steps back to -1.
  if (Value > Last) Value = Last;
  if (Value != -1 && Value >= 0 && D->Paragraphs(Value)->EmptyParagraph()) --Value;
  if (Value < -1) Value = -1;
  FSelectedIndex = Value;
  TaeInputManager* IM = InputManager();
  if (Value == -1) {
    IM->DeSelect();
    FSelectedUID.clear();
  } else {
    IM->SelectWordAtSelPoint(TextFormatter()->GetSelectionPointForParagraph(Value));
    // Read back from the paragraph, so the uid belongs to the index just stored, however the
    // caller arrived at it.
    FSelectedUID = ParagraphTagID(Value);
  }
  InvalidateBuffer();
}

void TkvAlertEdit::SelectAt(TMouseButton Button, float X, float Y) {
  if (!SelectorMode() || (Button != mbLeft && Button != mbRight)) return;
  const TPointF P = LocalToDocument(TPointF(X, Y));
  TCursor C = Cursor();
  InputManager()->MouseDown(Button, TShiftState{}, P.X, P.Y, C);
  InputManager()->MouseUp(Button, TShiftState{}, P.X, P.Y, C);
  Ref<IaeFormattedItem> Item = TextFormatter()->GetItemPtrAtXY(P.X, P.Y);
  // The bounds test turns down a point outside the tag's padded box even when the lookup has
  // returned an item for it.
  if (Item && Item->GetImmutableType() == itTagText && Item->GetLayoutBoundsPadded().Contains(P))
    SetSelectedIndex(Item->GetParagraphIndex());
  else
    SetSelectedIndex(-1);
}

void TkvAlertEdit::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TkvRichEdit::MouseDown(Button, Shift, X, Y);
  SelectAt(Button, X, Y);
}

void TkvAlertEdit::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TkvRichEdit::MouseUp(Button, Shift, X, Y);
  SelectAt(Button, X, Y);
}

void RegisterLMctrlAlertEditClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterRichEditClasses();
  RegisterClass<TkvAlertEdit>(u"TkvAlertEdit");
}
