// The nursery numbers the live output shows, one row per number with a remove button, and
// the way numbers are added. Whatever the operator does here is done to the live output's
// nursery list and then to the alternate output's; the rows follow the live list: every
// change of it (adding, removing, the timer's auto-removal) rebuilds them.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "FMX.Forms.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.ScrollList.FMX.h"
#include "System.Classes.h"
#include "System.h"

class IkvMsgHandle;
class TkvSpeedButton;
class TkvStyledLayout;
class TText;
class TFrame_NurseryList;

// The main button of a list row: a button whose look holds buttons of its own (the remove
// button), which take their own points instead of the look passing them to the row.
class TkvFrameListItemButton : public TkvSpeedButton {
 public:
  using TkvSpeedButton::TkvSpeedButton;
  IControl* ObjectAtPoint(const TPointF& AScreenPoint) override;
};

class TFrame_NurseryListItem : public TFrame {
 public:
  using TFrame::TFrame;
  ~TFrame_NurseryListItem() override;
  // A row (from its stream) owned by AOwner for the number AID, named "NurseryItem" and a
  // process-wide running number.
  static TFrame_NurseryListItem* Create(TComponent* AOwner, const String& AID);

  const String& ID() const noexcept { return FID; }
  TText* TextNumber() const noexcept { return FTextNumber; }
  TkvSpeedButton* ButtonRemove() const noexcept { return FButtonRemove; }

  void Button_MainApplyStyleLookup(TObject* Sender);
  // Defers the removal of the row's number from both nursery lists to the row's handle.
  void ButtonRemoveClick(TObject* Sender);

  TkvFrameListItemButton* Button_Main = nullptr;

 protected:
  void Loaded() override;

 private:
  String FID;
  Ref<IkvMsgHandle> FMsgHandle;
  TText* FTextNumber = nullptr;
  TkvSpeedButton* FButtonRemove = nullptr;
};

class TFrame_FrameListNursery : public TkvScrollList<TFrame_NurseryListItem> {
 public:
  using TkvScrollList<TFrame_NurseryListItem>::TkvScrollList;

  TFrame_NurseryList* FParentFrame = nullptr;

 protected:
  void DoAddItems() override;
};

class TFrame_NurseryList : public TFrame {
 public:
  using TFrame::TFrame;
  ~TFrame_NurseryList() override;
  // The list frame owned by AOwner, following the live output's nursery list, filled.
  static TFrame_NurseryList* Create(TComponent* AOwner);

  // Appends a row for the number.
  void AddItem(const String& ID);
  // Adds the number to the live output's nursery list, then to the alternate output's.
  void AddNurseryID(const String& ID);

  TFrame_FrameListNursery* FrameList() const noexcept { return FFrameList; }

  TkvStyledLayout* Layout_Main = nullptr;

 protected:
  void Loaded() override;

 private:
  friend class TFrame_FrameListNursery;
  void FillItems();

  TFrame_FrameListNursery* FFrameList = nullptr;
};

// Registers the list's classes and streams, once.
void RegisterLMframeNurseryListClasses();
