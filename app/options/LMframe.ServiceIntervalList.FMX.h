// The "Service Intervals" editor of the options window: one row per weekly service interval
// of the program's clock (GlobalClock), each a day of the week, a start and a stop time and
// a remove button, below a header "Day", "Start Time", "Stop Time". The list is filled from
// the clock once, when it is made; edits live in the rows' controls until SaveList replaces
// the clock's intervals by the rows and has the clock store them.
//
// A row holds one day: its interval is read back from its controls with both times on the
// row's day. A row made from a stored interval whose end falls on a later day (one that runs
// past midnight) gives that stored interval back for as long as its day and both times are
// as they were shown; once one of them is edited the row's one day applies.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "FMX.Forms.h"
#include "KVctrl.ScrollList.FMX.h"
#include "System.h"

class TLayout;
class TkvButton;
class TkvComboBox;
class TkvHeader;
class TkvHeaderColumn;
class TkvTimeEdit;

class TFrame_ServiceIntervalItem : public TFrame {
 public:
  explicit TFrame_ServiceIntervalItem(TComponent* AOwner);
  ~TFrame_ServiceIntervalItem() override;

  // A row for the interval StartTime..EndTime: the ISO weekday of StartTime, the time of day
  // of each. The component name is "ServiceIntervalItem" and a process-wide running number.
  static TFrame_ServiceIntervalItem* Create(TComponent* AOwner, TDateTime StartTime, TDateTime EndTime);

  // The row's day with the start (stop) edit's time in the clock's reference week; for a
  // row still showing a stored overnight interval, that interval's own times.
  TDateTime StartTime() const;
  TDateTime EndTime() const;

  // Frees the row from the main thread's queue, once this click has been handled.
  void Button_RemoveClick(TObject* Sender);

  static constexpr float RowHeight = 28;

  TLayout* Layout_Main = nullptr;
  TkvComboBox* ComboBox_DayOfWeek = nullptr;
  TLayout* Space1 = nullptr;
  TkvTimeEdit* TimeEdit_StartTime = nullptr;
  TLayout* Space2 = nullptr;
  TkvTimeEdit* TimeEdit_EndTime = nullptr;
  TkvButton* Button_Remove = nullptr;

 private:
  TDateTime ShownStartTime() const;
  TDateTime ShownEndTime() const;

  // The interval the row was made from and the values its controls gave right then.
  TDateTime FLoadedStart = 0, FLoadedEnd = 0;
  TDateTime FShownStart = 0, FShownEnd = 0;
  // Cleared when the row is freed, so that a queued removal of a row already gone does
  // nothing.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

class TFrame_ServiceIntervalList;

class TFrame_FrameListServiceInterval : public TkvScrollList<TFrame_ServiceIntervalItem> {
 public:
  // Fills itself from the clock's intervals.
  explicit TFrame_FrameListServiceInterval(TComponent* AOwner);

 protected:
  // One row per interval of the clock, in the clock's order, under the clock's interval lock.
  void DoAddItems() override;
};

class TFrame_ServiceIntervalList : public TFrame {
 public:
  explicit TFrame_ServiceIntervalList(TComponent* AOwner);

  // Appends a row for Sunday 10:00 to 12:00.
  void AddItem();
  // Removes every row.
  void ClearList();
  // Under the clock's lock: the clock's intervals become the rows (in list order; a row the
  // clock refuses is left out) and the clock stores them. A storing failure is raised with
  // the lock released; the clock then holds the rows while its table keeps its old rows.
  void SaveList();

  TFrame_FrameListServiceInterval* FrameList() const noexcept { return FFrameList; }

  TkvHeader* HeaderControl = nullptr;
  TkvHeaderColumn* hc_LeftBorder = nullptr;
  TkvHeaderColumn* hc_Day = nullptr;
  TkvHeaderColumn* hc_StartTime = nullptr;
  TkvHeaderColumn* hc_StopTime = nullptr;

 private:
  TFrame_FrameListServiceInterval* FFrameList = nullptr;
};
