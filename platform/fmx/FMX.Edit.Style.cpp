/*
 * Paints a single-line edit and turns its input into changes of the edit's model. Keys, mouse and
 * input method text pass through the presentation to a text editor made on first use, or straight
 * to the model; the model answers with MM_ messages, whose handlers bring the editor up to date.
 * ApplyStyle borrows elements of the style and hooks the content's events, and FreeStyle must undo
 * both before the style goes. When the style has no content element, the presentation itself takes
 * its place for painting, layout and coordinates.
 */
#include "FMX.Edit.Style.h"

#include <algorithm>

#include "FMX.Graphics.h"

TStyledEdit::TStyledEdit(TComponent* AOwner)
    : TStyledPresentation(AOwner), FTextService(std::make_unique<TTextService>(this)) {
  // The edit takes the input and hands it on.
  SetHitTest(false);
  SetMessageHandler(MM_EDIT_TEXT_CHANGED, [this](TDispatchMessage&) { MMTextChanged(); });
  SetMessageHandler(MM_EDIT_PROMPT_TEXT_CHANGED, [this](TDispatchMessage&) { MMPromptTextChanged(); });
  SetMessageHandler(MM_EDIT_CARETPOSITION_CHANGED, [this](TDispatchMessage&) { MMCaretPositionChanged(); });
  SetMessageHandler(MM_EDIT_READONLY_CHANGED, [this](TDispatchMessage&) { MMReadOnlyChanged(); });
  SetMessageHandler(MM_EDIT_TEXT_SETTINGS_CHANGED, [this](TDispatchMessage&) { MMTextSettingsChanged(); });
  // Case, filter and length limit act only on text inserted later (the model reads them in
  // ReplaceRange), so the text on show stays as it is and these three need no work.
  SetMessageHandler(MM_EDIT_CHARCASE_CHANGED, [](TDispatchMessage&) {});
  SetMessageHandler(MM_EDIT_FILTERCHAR_CHANGED, [](TDispatchMessage&) {});
  SetMessageHandler(MM_EDIT_MAXLENGTH_CHANGED, [](TDispatchMessage&) {});
}

TStyledEdit::~TStyledEdit() {
  // The editor paints through the content's event: it goes first.
  if (FContent) FContent->OnPaint = nullptr;
  // Members are destroyed in reverse order of declaration, so without this reset the text service
  // would go before the editor.
  FEditor.reset();
}

TTextEditor* TStyledEdit::Editor() {
  // CreateEditor is virtual, and a call from the constructor would not reach an override; making
  // the editor on first use does. FEditor is set before UpdateTextSettings, which returns at once
  // without an editor.
  if (!FEditor) {
    FEditor = CreateEditor();
    UpdateTextSettings();
  }
  return FEditor.get();
}

std::unique_ptr<TTextEditor> TStyledEdit::CreateEditor() {
  return std::make_unique<TTextEditor>(this, PresentedControl(), FContent ? FContent : this, Model(), this, false);
}

bool TStyledEdit::ShowSelection() const {
  TCustomEdit* E = Edit();
  if (!E) return false;
  if (E->IsFocused()) return true;
  const TCustomEditModel* M = Model();
  // SelLength is negative for a selection that runs backwards, hence the test against 0 rather
  // than for a positive length.
  return !E->HideSelectionOnExit() && M && M->SelLength() != 0;
}

void TStyledEdit::UpdateSelectionState() {
  if (FEditor) FEditor->SetShowSelection(ShowSelection());
}

void TStyledEdit::UpdateTextSettings() {
  if (!FEditor) return;
  TCustomEditModel* M = Model();
  TCustomEdit* E = Edit();
  if (!M) return;
  TTextSettings* S = M->TextSettings();
  FEditor->SetFont(S->Font());
  // The style's colour wins only while the edit leaves FontColor to the style and the style has a
  // foreground; otherwise the model's own colour is used. The caret takes the same colour as the
  // text.
  const bool StyleColor = (!E || E->StyledSettings().Contains(TStyledSetting::FontColor)) && FForeground;
  const TAlphaColor Color = StyleColor ? FForeground->Brush()->Color() : S->FontColor();
  FEditor->SetFontColor(Color);
  FEditor->Caret()->SetColor(Color);
  FEditor->SetHorzAlign(S->HorzAlign());
  if (FSelectionBrush) FEditor->SetSelectionFill(FSelectionBrush->Brush());
}

void TStyledEdit::ApplyStyle() {
  TStyledPresentation::ApplyStyle();
  FindStyleResource<TControl>(u"content", FContent);
  FindStyleResource<TControl>(u"buttons", FButtonsLayout);
  FindStyleResource<TBrushObject>(u"foreground", FForeground);
  FindStyleResource<TBrushObject>(u"selection", FSelectionBrush);
  FindStyleResource<TBrushObject>(u"prompt", FPromptBrush);
  FindStyleResource<TControl>(u"textprompt", FStylePrompt);
  if (FContent) {
    FContent->SetHitTest(false);
    FContent->OnPaint = [this](TObject* Sender, TCanvas* Canvas, const TRectF& R) { ContentPaint(Sender, Canvas, R); };
    FContent->OnResized = [this](TObject*) { RealignContent(); };
  }
  // An editor made before the style was applied still has the presentation as its content, so it
  // is moved here. The settings follow, since their colours come from the brushes just found.
  Editor()->SetContent(FContent ? FContent : this);
  UpdateTextSettings();
  RealignContent();
}

void TStyledEdit::FreeStyle() {
  // The events are unhooked, the borrowed pointers dropped and the editor moved back to the
  // presentation before the base class runs, so that nothing here points into a style being
  // released.
  if (FContent) {
    FContent->OnPaint = nullptr;
    FContent->OnResized = nullptr;
  }
  FContent = nullptr;
  FButtonsLayout = nullptr;
  FForeground = nullptr;
  FSelectionBrush = nullptr;
  FPromptBrush = nullptr;
  FStylePrompt = nullptr;
  if (FEditor) FEditor->SetContent(this);
  TStyledPresentation::FreeStyle();
}

void TStyledEdit::DoRealign() {
  TStyledPresentation::DoRealign();
  RealignContent();
}

void TStyledEdit::RealignContent() {
  if (FEditor) FEditor->ContentResized();
}

void TStyledEdit::ContentPaint(TObject* /*Sender*/, TCanvas* Canvas, const TRectF& /*ARect*/) {
  if (!Canvas) return;
  TTextEditor* Ed = Editor();
  TControl* C = Ed->Content();
  TCanvasSaveState* State = Canvas->SaveState();
  if (C) Canvas->IntersectClipRect(C->LocalRect());
  // Asked again at each paint because a change of HideSelectionOnExit only repaints the edit and
  // sends no message.
  Ed->SetShowSelection(ShowSelection());
  TCustomEditModel* M = Model();
  // An open composition hides the prompt too: the model's text is still empty then, but the
  // preedit is drawn in the same place.
  if (M && M->Text().empty() && Ed->MarkedText().empty() && !M->TextPrompt().empty() && !FStylePrompt && C) {
    // Without a prompt brush the prompt is the text colour at about half opacity: 0xFF102030
    // becomes 0x80102030.
    const TAlphaColor PromptColor =
        FPromptBrush ? FPromptBrush->Brush()->Color() : TAlphaColor((Ed->FontColor() & 0x00FFFFFF) | 0x80000000);
    auto L = TTextLayoutManager::DefaultTextLayout()->Create(nullptr);
    L->BeginUpdate();
    L->SetFont(Ed->Font());
    L->SetColor(PromptColor);
    L->SetMaxSize(TPointF(C->Width(), C->Height()));
    L->SetVerticalAlign(TTextAlign::Center);
    L->SetHorizontalAlign(Ed->HorzAlign());
    L->SetText(M->TextPrompt());
    L->EndUpdate();
    L->RenderLayout(Canvas);
  }
  Ed->PaintContent(Canvas);
  Canvas->RestoreState(State);
}

void TStyledEdit::Paint() {
  TStyledPresentation::Paint();
  // Without a style's content the presentation is the content.
  if (!FContent) ContentPaint(this, Canvas(), LocalRect());
}

TPointF TStyledEdit::ToContent(float X, float Y) const {
  if (!FContent) return TPointF(X, Y);
  return FContent->ConvertLocalPointFrom(this, TPointF(X, Y));
}

// --- Input ---

IControl* TStyledEdit::ObjectAtPoint(const TPointF& AScreenPoint) {
  if (FButtonsLayout && GetVisible() && AbsoluteEnabled() && FButtonsLayout->GetVisible()) {
    const TFmxChildrenList& Kids = FButtonsLayout->Children();
    // Last child first, so that where controls overlap the later one takes the point.
    for (int32_t I = Kids.Count() - 1; I >= 0; --I)
      if (auto* C = dynamic_cast<TControl*>(Kids[I]))
        if (IControl* Hit = C->ObjectAtPoint(AScreenPoint)) return Hit;
  }
  return TStyledPresentation::ObjectAtPoint(AScreenPoint);
}

void TStyledEdit::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  TStyledPresentation::KeyDown(Key, KeyChar, Shift);
  // The base class may have used up the key, which it shows by zeroing both values.
  if (Key == 0 && KeyChar == 0) return;
  if (Key == vkReturn) {
    // Commits; the form still sees Enter (a default button).
    if (TCustomEditModel* M = Model()) M->Change();
    return;
  }
  Editor()->KeyDown(Key, KeyChar, Shift);
}

void TStyledEdit::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TStyledPresentation::MouseDown(Button, Shift, X, Y);
  const TPointF P = ToContent(X, Y);
  Editor()->MouseDown(Button, Shift, P.X, P.Y);
}

void TStyledEdit::MouseMove(TShiftState Shift, float X, float Y) {
  TStyledPresentation::MouseMove(Shift, X, Y);
  const TPointF P = ToContent(X, Y);
  Editor()->MouseMove(Shift, P.X, P.Y);
}

void TStyledEdit::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TStyledPresentation::MouseUp(Button, Shift, X, Y);
  const TPointF P = ToContent(X, Y);
  Editor()->MouseUp(Button, Shift, P.X, P.Y);
}

void TStyledEdit::DoEnter() {
  TStyledPresentation::DoEnter();
  Editor()->CaretChanged();
  UpdateSelectionState();
}

// TCustomEdit::DoExit makes the same commit earlier, before the model's Change; this one acts only
// when a composition is still marked by then.
void TStyledEdit::DoExit() {
  // A composition still open is committed to the edit the focus leaves.
  if (FTextService->HasMarkedText()) FTextService->Commit(FTextService->MarkedText());
  TStyledPresentation::DoExit();
  Editor()->CaretChanged();
  UpdateSelectionState();
}

// --- Input method ---

void TStyledEdit::IMEStateUpdated() {
  Editor()->SetMarkedText(FTextService->MarkedText(), FTextService->MarkedTextCursor());
}

void TStyledEdit::CommitText(const String& AText) {
  TCustomEditModel* M = Model();
  if (!M) return;
  // Committed text obeys the model's read-only state, filter and length limit like other input,
  // and its kind makes each commit an undo step of its own.
  M->ReplaceRange(M->SelStart(), M->SelLength(), AText, TTextEditKind::InputMethod);
}

TRectF TStyledEdit::GetSelectionRect() {
  TTextEditor* Ed = Editor();
  TRectF R = Ed->GetSelectionRect();
  TControl* C = Ed->Content();
  TControl* Target = PresentedControl() ? PresentedControl() : this;
  if (!C || C == Target) return R;
  // The editor answers in the content's coordinates, so both corners are converted to those of the
  // edit.
  const TPointF A = Target->ConvertLocalPointFrom(C, R.TopLeft());
  const TPointF B = Target->ConvertLocalPointFrom(C, R.BottomRight());
  return TRectF(A.X, A.Y, B.X, B.Y);
}

// --- Messages ---

void TStyledEdit::PMInit() {
  TStyledPresentation::PMInit();
  // The model may already hold text set before this presentation was attached, which the editor
  // has to pick up.
  Editor()->TextChanged();
}

void TStyledEdit::MMTextChanged() {
  Editor()->TextChanged();
  UpdateSelectionState();
}

// A repaint is enough, as ContentPaint reads the prompt from the model each time.
void TStyledEdit::MMPromptTextChanged() { Repaint(); }

void TStyledEdit::MMCaretPositionChanged() {
  Editor()->CaretChanged();
  UpdateSelectionState();
}

void TStyledEdit::MMReadOnlyChanged() { Editor()->CaretChanged(); }

void TStyledEdit::MMTextSettingsChanged() {
  // The settings go first, so that the editor handles TextChanged with the new font and alignment.
  UpdateTextSettings();
  Editor()->TextChanged();
}

void RegisterFmxEditStyleClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxEditClasses();
  TPresentationProxyFactory::Current().Register(u"Edit-Style",
                                                PresentationProxyClass<TStyledPresentationProxy<TStyledEdit>>());
}
