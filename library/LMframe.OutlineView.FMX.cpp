/*
 * Builds the outline editor, owned by the frame, and passes selector mode straight through to it;
 * the frame keeps no copy of that state.
 */
#include "LMframe.OutlineView.FMX.h"

#include "LMctrl.OutlineEdit.FMX.h"

TFrame_OutlineView::TFrame_OutlineView(TComponent* AOwner) : TFrame(AOwner) {
  OutlineEdit = TkvOutlineEdit::Create(this);
  OutlineEdit->SetName(u"OutlineEdit");
  OutlineEdit->SetParent(this);
  OutlineEdit->SetAlign(TAlignLayout::Client);
  OutlineEdit->SetImageCollectionName(u"buttons_small");
}

bool TFrame_OutlineView::SelectorMode() const { return OutlineEdit->SelectorMode(); }
void TFrame_OutlineView::SetSelectorMode(bool Value) { OutlineEdit->SetSelectorMode(Value); }
