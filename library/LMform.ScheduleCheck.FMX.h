// TForm_ScheduleCheck: compares every item of the open schedule with this computer's
// libraries by uid and layout revision and lists the items that are missing from them or
// differ, in a schedule list of its own (check view) over a new temporary schedule that holds
// copies of them. Per item the operator chooses: do nothing, add the schedule's version to the
// library, replace the library's version, or update the schedule from the library; Import
// carries the checked choices out. Compare shows one item beside its library version.
//
// The check data set has one record per top-level item of the examined schedule: rowid (its
// copy in the check schedule, 0 when not shown), src_rowid, presentation_type,
// presentation_uid, layout_revision, flag (the states below), resource_rowid (the matching
// library row) and hidden (a song whose lyrics equal the library's).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "KV.DataSet.h"
#include "KVform.BaseTitleButtons.FMX.h"
#include "LM.PresentationsTypes.h"

class TkvButton;
class TkvCheckBox;
class TkvHeader;
class TkvHeaderColumn;
class TkvPresentation;
class TkvScheduleSelector;
class TkvSpeedButton;
class TkvSQLDB;
class TkvStyledLayout;
class TMenuItem;
class TPopupMenu;

// The states of a check record.
enum TkvScheduleCheckFlag : int32_t {
  scfNotCompared = 0,   // a type the check does not compare
  scfSame = 1,          // in the library with the same layout revision
  scfReplace = 2,       // another layout revision: the library's version will be replaced
  scfAdd = 3,           // not in the library: the schedule's version will be added
  scfAddNew = 4,        // in the library: the schedule's version will be added as a new item
  scfUpdateSchedule = 5,  // the schedule item will be updated from the library
  scfDuplicate = 6      // a later copy of an earlier item with the same uid and layout revision
};

class TForm_ScheduleCheck : public TForm_BaseTitleButtons {
 public:
  using TForm_BaseTitleButtons::TForm_BaseTitleButtons;
  ~TForm_ScheduleCheck() override;

  TkvStyledLayout* Layout_Top = nullptr;
  TkvScheduleSelector* Selector = nullptr;
  TkvHeader* Header = nullptr;
  TkvHeaderColumn* HeaderColumn_CB = nullptr;
  TkvCheckBox* CheckBox_SelectAllResources = nullptr;
  TkvCheckBox* CheckBox_SelectAllSchedule = nullptr;
  TkvCheckBox* CheckBox_OnlyLyrics = nullptr;
  TPopupMenu* PopupMenu_Action = nullptr;
  TMenuItem* MItem_DoNothing = nullptr;
  TMenuItem* N2 = nullptr;
  TMenuItem* MItem_AddtoResources = nullptr;
  TMenuItem* MItem_ReplaceinResource = nullptr;
  TMenuItem* N1 = nullptr;
  TMenuItem* MItem_UpdateSchedule = nullptr;
  TkvSpeedButton* Button_Compare = nullptr;
  TkvButton* Button_Cancel = nullptr;
  TkvButton* Button_Import = nullptr;
  TkvCheckBox* CheckBox_Popup = nullptr;

  // Creates the dialog, sets it up and, when there is something to show, runs it modally;
  // frees it. Answers the modal result (mrNone when it was not shown). A failure of the set-up
  // passes on.
  static TModalResult LoadIfNeeded(TComponent* Owner, TkvScheduleSelector* ScheduleSelector,
                                   TkvPresentation* LiveGlobalTheme, bool SystemCall);
  // True when there is something to show.
  bool InitializeForm(TkvScheduleSelector* ScheduleSelector, TkvPresentation* LiveGlobalTheme, bool SystemCall);
  // Frees the check data set and closes the dialog list's schedule.
  void DeInit();

  void FormCreate();
  void FormShow();
  void FormCloseQuery(TObject* Sender, bool& CanClose);

  // The dialog list's events.
  void SelectorCheckChange(TObject* Sender);
  void SelectorGetActionStr(TObject* Sender, int64_t RowID, String& ActionStr);
  void SelectorActionToggle(TObject* Sender, int64_t RowID, const TRectF& R);
  void SelectorDataChange(TObject* Sender);
  void SelectorSelChange(TObject* Sender);

  // The form's handlers.
  void HeaderColumn_CBClick(TObject* Sender);
  void CheckBox_SelectAllResourcesChange(TObject* Sender);
  void CheckBox_SelectAllScheduleChange(TObject* Sender);
  void CheckBox_OnlyLyricsChange(TObject* Sender);
  void MItem_DoNothingClick(TObject* Sender);
  void MItem_AddtoResourcesClick(TObject* Sender);
  void MItem_ReplaceinResourceClick(TObject* Sender);
  void MItem_UpdateScheduleClick(TObject* Sender);
  void Button_CompareClick(TObject* Sender);
  void Button_ImportClick(TObject* Sender);

  // What the compare dialog closed with, as Button_CompareClick acts on it (a record that
  // vanished meanwhile changes nothing).
  void ApplyCompareResult(int64_t RowID, TModalResult Result);

  TkvDataSet* DataSet() const noexcept { return FDataSet.get(); }
  int64_t DropDownRowID() const noexcept { return FDropDownRowID; }
  void SetDropDownRowID(int64_t Value) noexcept { FDropDownRowID = Value; }
  // The dialog list delivered rows once (and they were all ticked then).
  bool DataLoaded() const noexcept { return FLoaded; }
  bool SystemCall() const noexcept { return FSystemCall; }
  // Whether the row's record is checked in the dialog list.
  bool IsChecked(int64_t RowID) const;
  // The record whose rowid is RowID becomes current; false when there is none (or RowID 0).
  bool LocateRow(int64_t RowID);

 protected:
  void Loaded() override;
  void DoShow() override;
  bool CloseQuery() override;

 private:
  // Sets up the check; the number of listed items.
  int32_t BuildCheckList();
  // Flag F of the current record R spread over the other records of its uid and type.
  void PropagateAction(bool UserChoice);
  void SetAllActions(int32_t Action);
  void CheckChanged();
  std::unique_ptr<TkvPresentation> LoadScheduleItem(TkvSQLDB& DB, int64_t RowID, TkvPresentationType Type);
  std::unique_ptr<TkvPresentation> LoadLibrarySong(TkvSQLDB& SongDB, TkvPresentation* ScheduleSong);
  // Under the program's default song theme's lock: the song reset to it, its theme automatic.
  void NormaliseSong(TkvPresentation* Song);
  // The program's default song theme.
  TkvPresentation* DefaultSongTheme();
  void WriteSettings();
  void SetRecordFlag(int32_t Flag);
  int32_t RecordFlag() const;
  int64_t RecordRowID() const;

  TkvScheduleSelector* FScheduleSelector = nullptr;  // not owned
  TkvPresentation* FLiveGlobalTheme = nullptr;       // not owned
  std::unique_ptr<TkvDataSet> FDataSet;
  bool FLoaded = false;
  int64_t FDropDownRowID = 0;
  bool FSystemCall = false;
  bool FShown = false;
  bool FClosed = false;
};

// Registers the dialog, its controls and its stream, once.
void RegisterLMformScheduleCheckClasses();
