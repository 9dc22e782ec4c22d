#include "LMctrl.OutlineEdit.FMX.h"

#include "KV.AdvEditHTML.h"
#include "LM.Presentations.h"
#include "LM.SlideElementText.h"
#include "System.SysUtils.h"

namespace {

// A function-local static is built on first use, so registering works even during static
// initialisation.
TkvOutlineEdit::TCreateMethod& CreateMethod() {
  static TkvOutlineEdit::TCreateMethod M;
  return M;
}

}  // namespace

TkvOutlineEdit* TkvOutlineEdit::Create(TComponent* AOwner) {
  if (const TCreateMethod& M = CreateMethod())
    if (TkvOutlineEdit* E = M(AOwner)) return E;
  return new TkvOutlineEditEmpty(AOwner);
}

String TkvOutlineEdit::RenderedHTML() const {
  TkvPresentation* P = FRenderedPresentation;
  if (!P) return String();
  String HTML;
  // Held until the return, so all slides are read under one lock.
  TkvLockScope<TkvPresentation> Lock(P);
  for (int32_t I = 0; I < P->SlideCount(); ++I) {
    TkvSlide* S = P->Slides(I);
    TaeHTMLWriter Slide;
    for (int32_t E = 0; E < S->ElementCount(); ++E) {
      TkvSlideElement* Element = S->Elements(E);
      if (!Element->HasText() || !StartsStr(u"CONTENT_", Element->UID())) continue;
      TkvElementPainter* Painter = Element->ForegroundPainter();
      auto* Text = Painter ? dynamic_cast<TkvTextResource*>(Painter->Resource()) : nullptr;
      if (!Text) continue;
      if (TaeTextData* Data = Text->LockTextData()) {
        try {
          Slide.AddTextData(*Data);
        } catch (...) {
          // The rethrow bypasses the unlock below, so this path releases the text itself.
          Text->UnLockTextData();
          throw;
        }
      }
      Text->UnLockTextData();
    }
    String Part = Slide.HTML();
    // Slides without text add no blank line; slides "A" and "B" give "A", CR LF, CR LF, "B", CR
    // LF.
    if (Part.empty()) continue;
    if (!EndsStr(u"\r\n", Part)) Part += u"\r\n";
    if (!HTML.empty()) HTML += u"\r\n";
    HTML += Part;
  }
  return HTML;
}

void TkvOutlineEdit::RegisterDefaultCreateMethod(TCreateMethod Method) { CreateMethod() = std::move(Method); }

TkvOutlineEditEmpty::TkvOutlineEditEmpty(TComponent* AOwner) : TkvOutlineEdit(AOwner) {
  SetCanFocus(false);
  SetHitTest(false);
}

// The count is a snapshot: slides added later are out of reach until the next call, which also
// returns the index to the first slide.
void TkvOutlineEditEmpty::UpdatePresentation(TkvPresentation* Presentation, bool) {
  FSlideCount = Presentation ? Presentation->SlideCount() : 0;
  FActiveSlideIndex = FSlideCount > 0 ? 0 : -1;
}

void TkvOutlineEditEmpty::SetActiveSlideIndex(int32_t Value) {
  if (Value >= 0 && Value < FSlideCount) FActiveSlideIndex = Value;
}
