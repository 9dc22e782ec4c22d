#include "LMctrl.OutlineEdit.FMX.h"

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
