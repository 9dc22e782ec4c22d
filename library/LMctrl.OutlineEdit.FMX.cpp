#include "LMctrl.OutlineEdit.FMX.h"

#include "LM.Presentations.h"

namespace {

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

void TkvOutlineEdit::RegisterDefaultCreateMethod(TCreateMethod Method) { CreateMethod() = std::move(Method); }

TkvOutlineEditEmpty::TkvOutlineEditEmpty(TComponent* AOwner) : TkvOutlineEdit(AOwner) {
  SetCanFocus(false);
  SetHitTest(false);
}

void TkvOutlineEditEmpty::UpdatePresentation(TkvPresentation* Presentation, bool) {
  FSlideCount = Presentation ? Presentation->SlideCount() : 0;
  FActiveSlideIndex = FSlideCount > 0 ? 0 : -1;
}

void TkvOutlineEditEmpty::SetActiveSlideIndex(int32_t Value) {
  if (Value >= 0 && Value < FSlideCount) FActiveSlideIndex = Value;
}
