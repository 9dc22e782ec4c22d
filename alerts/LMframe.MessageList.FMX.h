// The running message alerts of one alert type, one row per alert (state icon, count or
// end-type glyph, caption, remove button), with the buttons Show/Hide, Next, Priority, minus
// and plus. Removing and Show/Hide act on the frame's running list and on the alternate
// output's. The rows follow the type's running list (every change rebuilds them) and each row
// its own alert's changes, which may be announced on another thread (the render thread counts
// a pass down): a row then posts its refresh (message 36894) to its own handle.
//
// A row hands its alert a small shared link instead of itself: the row's destruction clears
// the link first, under the link's own lock, so a change announced on another thread while a
// rebuild frees rows finds the link empty, or posts to a handle the dispatcher has dropped;
// it never reaches a freed row.
//
// Main thread only (but for the alerts' change calls described above).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "FMX.Forms.h"
#include "KVctrl.ScrollList.FMX.h"
#include "LM.AlertTypes.h"
#include "System.Classes.h"
#include "System.h"

class IkvMessageAlertItem;
class IkvMsgHandle;
class IkvMsgHandleMsg;
class TkvGlyph;
class TkvHeader;
class TkvHeaderColumn;
class TkvLabel;
class TkvSpeedButton;
class TkvFrameListItemButton;
class TkvStyledLayout;
class TText;
class TFrame_MessageList;
class TFrame_MessageListItem;

// The private message that refreshes a row on the main thread.
inline constexpr int64_t WM_MESSAGELISTITEM_REFRESH = 36894;

// What a row's alert holds of the row: the row while it lives, and the handle its refresh is
// posted to. Lock guards both.
struct TkvMessageListItemLink {
  std::mutex Lock;
  TFrame_MessageListItem* Row = nullptr;
  Ref<IkvMsgHandle> Handle;
  // A refresh is on its way to the row: changes until it is delivered post nothing more (the
  // refresh reads the item as it is then). Cleared before the refresh reads the item.
  std::atomic<bool> RefreshPending{false};
};

class TFrame_MessageListItem : public TFrame, public IkvFrameListItem {
 public:
  using TFrame::TFrame;
  ~TFrame_MessageListItem() override;
  // A row (from its stream) owned by AOwner for the running alert, named "MessageItem_" and a
  // process-wide running number from 1.
  static TFrame_MessageListItem* Create(TComponent* AOwner, const Ref<IkvMessageAlertItem>& MessageItem);

  bool GetSelected() override { return FSelected; }
  void SetSelected(bool Value) override;
  bool Selected() const noexcept { return FSelected; }

  const Ref<IkvMessageAlertItem>& MessageItem() const noexcept { return FMessageItem; }
  // Shows the alert's state; off the main thread, posts 36894 to the row's handle instead.
  void RefreshItem();

  void Button_MainApplyStyleLookup(TObject* Sender);
  void Button_MainClick(TObject* Sender);
  void ButtonRemoveClick(TObject* Sender);

  TkvFrameListItemButton* Button_Main = nullptr;
  TkvGlyph* FGlyphIcon = nullptr;
  TControl* FSpacer1 = nullptr;
  TkvGlyph* FGlyphExp = nullptr;
  TControl* FSpacer2 = nullptr;
  TText* FTextCount = nullptr;
  TText* FTextMessageID = nullptr;
  TkvSpeedButton* FButtonRemove = nullptr;

  TNotifyEvent FOnRemoveItem;
  TNotifyEvent FOnSelectItem;

 protected:
  void Loaded() override;

 private:
  void DoMsg(const Ref<IkvMsgHandleMsg>& Msg);
  void DoRefresh();

  bool FSelected = false;
  Ref<IkvMessageAlertItem> FMessageItem;
  Ref<IkvMsgHandle> FMsgHandle;
  Ref<IkvMsgHandle> FMethodMessageHandle;
  std::shared_ptr<TkvMessageListItemLink> FLink;
};

class TFrame_FrameListMessage : public TkvScrollList<TFrame_MessageListItem> {
 public:
  using TkvScrollList<TFrame_MessageListItem>::TkvScrollList;

  TFrame_MessageList* FParentFrame = nullptr;

 protected:
  void DoAddItems() override;
};

class TFrame_MessageList : public TFrame {
 public:
  using TFrame::TFrame;
  ~TFrame_MessageList() override;
  // The list frame owned by AOwner; its rows appear once AlertType is written.
  static TFrame_MessageList* Create(TComponent* AOwner);

  TkvAlertType AlertType() const noexcept { return FAlertType; }
  // Follows that type's running list and runs the change handler once.
  void SetAlertType(TkvAlertType Value);

  int32_t Count();
  int32_t SelectedIndex();
  void SetSelectedIndex(int32_t Value);
  TFrame_FrameListMessage* FrameList() const noexcept { return FFrameList; }

  void RemMessageID(TObject* Sender);
  void SelectItem(TObject* Sender);
  void Button_NextClick(TObject* Sender);
  void Button_PriorityClick(TObject* Sender);
  void button_plusClick(TObject* Sender);
  void button_minusClick(TObject* Sender);
  void Button_ShowHideClick(TObject* Sender);
  void UpdateButtons();

  TkvStyledLayout* Panel_Buttons = nullptr;
  TkvSpeedButton* Button_ShowHide = nullptr;
  TkvSpeedButton* Button_Next = nullptr;
  TkvSpeedButton* Button_Priority = nullptr;
  TkvSpeedButton* button_minus = nullptr;
  TkvSpeedButton* button_plus = nullptr;
  TkvStyledLayout* Panel_Top = nullptr;
  TkvHeader* HeaderControl = nullptr;
  TkvHeaderColumn* hc_Icon = nullptr;
  TkvHeaderColumn* hc_Count = nullptr;
  TkvHeaderColumn* hc_Message = nullptr;
  TkvLabel* Label_NoMessage = nullptr;

 protected:
  void Loaded() override;

 private:
  friend class TFrame_FrameListMessage;
  void FillItems();
  void MessagesChanged(TObject* Sender);
  void UpdateShowHideCaption();
  IkvMessageAlertItem* SelectedAlert();

  TFrame_FrameListMessage* FFrameList = nullptr;
  TkvAlertType FAlertType = atLive;
  bool FHasAlertType = false;
};

// Registers the list's classes and streams, once.
void RegisterLMframeMessageListClasses();
