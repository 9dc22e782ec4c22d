// The list of the tag-fill popup: one row, an edit, per user text token (a token of the text
// type) that an alert's rich text shows, in the order of first use. Typing into a row writes
// the value into the token set at once and calls OnUpdate, so the popup can refresh its
// preview. The token set is the caller's (the popup's copy) and outlives the list.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "FMX.Forms.h"
#include "KVctrl.ScrollList.FMX.h"
#include "System.Classes.h"
#include "System.h"

class TkvEdit;
class TkvStyledLayout;
class TkvTokenData;
class TkvTokenItem;
class TFrame_TagInputList;

// One row: the token's name as the edit's prompt, its value as the edit's text.
class TFrame_TagInputItem : public TFrame {
 public:
  using TFrame::TFrame;
  // A row (from its stream) owned by AOwner for the token Item.
  static TFrame_TagInputItem* Create(TComponent* AOwner, const TkvTokenItem& Item);

  String TagValue() const;
  void SetTagValue(const String& Value);
  const String& TagGUID() const noexcept { return FTagGUID; }

  void Edit_TagValueChangeTracking(TObject* Sender);

  TkvStyledLayout* Panel_Main = nullptr;
  TkvEdit* Edit_TagValue = nullptr;
  // Called with the row on every change of the edit's text while typing.
  TNotifyEvent FOnTagValueChange;

 protected:
  void Loaded() override;

 private:
  String FTagGUID;
};

class TFrame_FrameListTagInput : public TkvScrollList<TFrame_TagInputItem> {
 public:
  using TkvScrollList<TFrame_TagInputItem>::TkvScrollList;

  TFrame_TagInputList* FParentFrame = nullptr;

 protected:
  void DoAddItems() override;
};

class TFrame_TagInputList : public TFrame {
 public:
  using TFrame::TFrame;
  // The list frame (from its stream) owned by AOwner, its scroll list empty.
  static TFrame_TagInputList* Create(TComponent* AOwner);

  // Keeps both and rebuilds the rows.
  void InitList(TkvTokenData* TokenData, const String& RTF);
  // Focuses the first row's edit, when there is a row.
  void SetInitialFocus();

  // The rows made since the frame was made.
  int32_t ItemCount() const noexcept { return FItemCount; }
  TFrame_FrameListTagInput* FrameList() const noexcept { return FFrameList; }
  TkvTokenData* TokenData() const noexcept { return FTokenData; }
  const TNotifyEvent& OnUpdate() const noexcept { return FOnUpdate; }
  void SetOnUpdate(TNotifyEvent Value) { FOnUpdate = std::move(Value); }

  TkvStyledLayout* Layout_TagListMain = nullptr;

 protected:
  void Loaded() override;

 private:
  friend class TFrame_FrameListTagInput;
  void FillItems();
  void TagValueChange(TObject* Sender);

  TFrame_FrameListTagInput* FFrameList = nullptr;
  TkvTokenData* FTokenData = nullptr;
  String FRTF;
  int32_t FItemCount = 0;
  TNotifyEvent FOnUpdate;
};

// Registers the list's classes and streams, once.
void RegisterLMframeTagInputListClasses();
