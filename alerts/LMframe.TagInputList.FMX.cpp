/*
 * Builds one edit row for each token that a text uses and writes typed values straight back into
 * the token set. InitList stores the set and the text and starts the frame list, which comes back
 * through DoAddItems to FillItems for the rows. Each change in a row goes through TagValueChange
 * into the set and then to FOnUpdate. The set is borrowed, so it must outlive the list's use of
 * it.
 */
#include "LMframe.TagInputList.FMX.h"

#include <memory>

#include "KV.Forms.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "LM.TokenData.h"
#include "LmrStreams_alerts.h"
#include "System.SysUtils.h"
#include "System.Variants.h"

namespace {

// Gives null when the name is missing or the component has another class, which is why the callers
// test the result.
template <typename T>
T* Find(TComponent* Owner, const char16_t* Name) {
  return dynamic_cast<T*>(Owner->FindComponent(Name));
}

}  // namespace

// --- TFrame_TagInputItem -----------------------------------------------------------------------

TFrame_TagInputItem* TFrame_TagInputItem::Create(TComponent* AOwner, const TkvTokenItem& Item) {
  RegisterLMframeTagInputListClasses();
  auto* Row = TFrame::Create<TFrame_TagInputItem>(AOwner);
  // The UID ties the row to its token; TagValueChange finds the item by it again, so no item
  // pointer is kept.
  Row->FTagGUID = Item.UID;
  if (Row->Edit_TagValue) {
    Row->Edit_TagValue->SetTextPrompt(Item.Name);
    Row->Edit_TagValue->SetTextNoChange(VarToStr(Item.Value));
  }
  return Row;
}

void TFrame_TagInputItem::Loaded() {
  TFrame::Loaded();
  Panel_Main = Find<TkvStyledLayout>(this, u"Panel_Main");
  Edit_TagValue = Find<TkvEdit>(this, u"Edit_TagValue");
  if (Edit_TagValue) Edit_TagValue->OnChangeTracking = [this](TObject* S) { Edit_TagValueChangeTracking(S); };
}

String TFrame_TagInputItem::TagValue() const { return Edit_TagValue ? Edit_TagValue->Text() : String(); }

void TFrame_TagInputItem::SetTagValue(const String& Value) {
  if (Edit_TagValue) Edit_TagValue->SetText(Value);
}

void TFrame_TagInputItem::Edit_TagValueChangeTracking(TObject*) {
  if (FOnTagValueChange) FOnTagValueChange(this);
}

// --- TFrame_FrameListTagInput ------------------------------------------------------------------

void TFrame_FrameListTagInput::DoAddItems() {
  // The parent frame builds the rows, since it holds the set and the text. Its Loaded sets this
  // pointer.
  if (FParentFrame) FParentFrame->FillItems();
}

// --- TFrame_TagInputList -----------------------------------------------------------------------

TFrame_TagInputList* TFrame_TagInputList::Create(TComponent* AOwner) {
  RegisterLMframeTagInputListClasses();
  return TFrame::Create<TFrame_TagInputList>(AOwner);
}

void TFrame_TagInputList::Loaded() {
  TFrame::Loaded();
  Layout_TagListMain = Find<TkvStyledLayout>(this, u"Layout_TagListMain");
  // The list is made in code once, owned by this frame and marked as not stored to keep it out of
  // streaming.
  if (!FFrameList) {
    FFrameList = new TFrame_FrameListTagInput(this);
    FFrameList->SetStored(false);
    FFrameList->SetAlign(TAlignLayout::Client);
    FFrameList->SetParent(Layout_TagListMain ? static_cast<TFmxObject*>(Layout_TagListMain) : this);
    FFrameList->FParentFrame = this;
  }
}

void TFrame_TagInputList::InitList(TkvTokenData* TokenData, const String& RTF) {
  // Both fields must be set before AddItems, because FillItems reads them.
  FTokenData = TokenData;
  FRTF = RTF;
  if (FFrameList) FFrameList->AddItems();
}

void TFrame_TagInputList::FillItems() {
  if (!FTokenData) return;
  TkvTokenDictionary& Dictionary = FTokenData->LockData();
  (void)Dictionary;
  try {
    TStringList Used;
    // Collects the UIDs of the tokens the text uses. The lock stays held until the rows are built,
    // so the item pointers remain valid in the loop.
    FTokenData->LoadFromRTF(String(), FRTF, &Used);
    for (int32_t I = 0; I < Used.Count(); ++I) {
      TkvTokenItem* Item = FTokenData->FindTokenItem(Used.Strings(I));
      if (!Item) continue;
      // Only tokens found are counted. With the used UIDs A, an unknown one and B, two rows are
      // made with the suffixes 1 and 2, which keeps their names distinct under this owner.
      ++FItemCount;
      TFrame_TagInputItem* Row = TFrame_TagInputItem::Create(this, *Item);
      Row->SetAlign(TAlignLayout::Top);
      Row->SetName(Row->Name() + IntToStr(FItemCount));
      Row->FOnTagValueChange = [this](TObject* S) { TagValueChange(S); };
      FFrameList->AddItem(Row);
    }
  } catch (...) {
    FTokenData->UnLockData();
    throw;
  }
  FTokenData->UnLockData();
}

void TFrame_TagInputList::TagValueChange(TObject* Sender) {
  auto* Row = dynamic_cast<TFrame_TagInputItem*>(Sender);
  if (!Row) return;
  if (FTokenData) {
    FTokenData->LockData();
    if (TkvTokenItem* Item = FTokenData->FindTokenItem(Row->TagGUID())) Item->Value = Variant(Row->TagValue());
    // Unlocked before FOnUpdate, so the listener can use the set itself. The update is raised even
    // if the token is no longer in the set.
    FTokenData->UnLockData();
  }
  if (FOnUpdate) FOnUpdate(this);
}

void TFrame_TagInputList::SetInitialFocus() {
  // A text without known tokens has no rows, and the focus then stays where it is.
  if (!FFrameList || FFrameList->Count() == 0) return;
  TFrame_TagInputItem* First = FFrameList->Items(0);
  if (First && First->Edit_TagValue) SafeSetFocusControl(First->Edit_TagValue);
}

void RegisterLMframeTagInputListClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  LmrRegisterStreams_alerts();
  RegisterClass<TFrame_TagInputItem>(u"TFrame_TagInputItem");
  RegisterClass<TFrame_TagInputList>(u"TFrame_TagInputList");
}
