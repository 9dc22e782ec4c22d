// In-place editing of a list item's cell: a popup editor over the cell, saved through the
// list's data source.
#include "KVctrl.BaseSelector.FMX.h"

#include <algorithm>
#include <memory>

#include "FMX.Forms.h"
#include "KV.DataSet.h"
#include "KVctrl.PopupEdit.FMX.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

// Lets the user change one text field of a list item: checks that the container may be edited,
// opens a modal popup editor over the cell and writes the entered text back through the data
// source. A flag on the selector is held for the whole edit, so a second call in the meantime
// returns false. A saved change leads to a repaint; otherwise a refresh noted in
// FWantRefreshOptions is carried out, and neither happens once the application is terminating.
bool TkvSelectorContainer::EditData(int32_t Index) {
  TkvSelectorLayout* L = Layout();
  if (!L || !FOptions.Contains(scoEditable)) return false;
  TkvBaseSelector* S = L->Selector();
  if (S->FInEditData) return false;
  bool Changed = false;
  {
    struct TEditing {
      TkvBaseSelector* S;
      explicit TEditing(TkvBaseSelector* AS) : S(AS) { S->FInEditData = true; }
      ~TEditing() { S->FInEditData = false; }
    } Editing(S);
    Changed = DoEditData(Index);
  }
  if (Application()->Terminated()) return Changed;
  if (Changed)
    S->Repaint();
  else if (!S->FWantRefreshOptions.Empty())
    S->DoRefresh(TkvSelectorRefreshOptions());
  return Changed;
}

bool TkvSelectorTextCell::DoEditData(int32_t Index) {
  TkvSelectorLayout* L = Layout();
  if (!L || !FView) return false;
  TkvBaseSelector* S = L->Selector();
  TkvDataSourceSelector* DS = S->DataSource();
  if (!DS) return false;
  FView->AlignItem(Index);
  TRectF R = GetClientRect(Index);
  const TRectF P = ClientPadding();
  const float MarginX = 1 + P.Left;
  float MarginY = 1 + P.Top;
  if (P.Top < 0) {
    MarginY = 1;
    R.Offset(0, P.Top);
  }
  R.Right = std::min(R.Right, S->Width() - S->VScrollBarInfo()->VisibleSize()) - 1;
  R = S->LocalToAbsolute(R);
  if (auto* Form = dynamic_cast<TCommonCustomForm*>(S->Root())) {
    const TPointF TL = Form->ClientToScreen(R.TopLeft()), BR = Form->ClientToScreen(R.BottomRight());
    R = TRectF(TL.X, TL.Y, BR.X, BR.Y);
  }
  auto Editor = std::make_unique<TkvPopupEdit>(S->Owner(), R);
  Editor->SetParent(S->Parent());
  Editor->SetTextMargins(MarginX, MarginY);
  auto Row = std::make_unique<TkvDataSet>();
  TStringList Fields;
  Fields.Add(FFieldName);
  // Declared after Editor and Row, so on each return from here on the selector drops its popup
  // pointer before the editor itself is freed.
  struct TPopupEditing {
    TkvBaseSelector* S;
    ~TPopupEditing() {
      S->FEditDataPopup = nullptr;
      S->SetInPopupEdit(false);
    }
  } PopupEditing{S};
  if (!DS->PrepareRowData(Index, &Fields, Row.get())) {
    if (S->MsgHandle()) S->MsgHandle()->PostMessage(KVSELECTOR_MSG_REFRESH_DATA, 0, 0);
    return false;
  }
  TkvField* Field = Row->FindField(FFieldName);
  if (!Field) return false;
  const String Unedited = Field->AsString();
  const int64_t RowID = DS->GetRowID(Index);
  for (;;) {
    // A rejected update opens the popup again with the value read before the first try, not with
    // the rejected text.
    Editor->SetText(Unedited);
    S->FEditDataPopup = Editor.get();
    S->SetInPopupEdit(true);
    if (Editor->ShowModal() == TkvPopupEdit::ResultCancel) return false;
    const String Text = TrimRight(Editor->Text());
    // An emptied required field ends the edit just as a cancel does; after TrimRight a text of
    // blanks counts as empty too.
    if (Text.empty() && FRequired) return false;
    Field->SetAsString(Text);
    if (DS->UpdateRowData(Row.get(), RowID)) return true;
  }
}
