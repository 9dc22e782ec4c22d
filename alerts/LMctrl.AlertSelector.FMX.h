// The list of the alert templates of one alert type, as the alert manager shows it: one
// "Detail" list whose "name" cell can be edited in place, sorted by name, over the table
// alert of the active profile's "Alerts.db".
//
// Loading runs on the list's refresh thread with the data source's own connection and reads
// the table's revision for the alert type under the selector's revision lock first; once the
// rows are shown the revision is compared again: unchanged, a revision monitor watches the
// table from there (message 36869 reloads when it moves); moved during the load, the list
// loads again at once, so no change made meanwhile (here, in another window or another
// process) is lost.
//
// Renaming in place saves the template under the new name; a name another template of the
// type has is refused with "This alert name already exists.  Please try a different name."
// and the row keeps its old name. Deleting asks once ("Are you sure you want to delete this
// alert?", or "... the %d selected alerts?") and deletes every selected template.
//
// Main thread, but for LoadDataOnThread (refresh thread).
#pragma once

#include <cstdint>
#include <memory>

#include "KV.CriticalSection.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "LM.AlertTypes.h"

class TkvSQLDB;
class TkvAlertSelector;

// The file name of a profile's alerts database (alert templates, their tokens and links).
inline constexpr char16_t cAlertsDBFileName[] = u"Alerts.db";
// The active profile's alerts database file.
String ActiveAlertsDBFileName();

class TkvDataSourceAlerts : public TkvDataSourceSelector {
 public:
  // A flat list over a connection of its own to the active profile's "Alerts.db"; its writes
  // to "alert" raise the revision under AlertType.
  TkvDataSourceAlerts(TkvAlertSelector* ParentSelector, TkvAlertType AlertType);
  // Stops the refresh thread, removes the connection's monitors and closes it.
  ~TkvDataSourceAlerts() override;

  TkvSQLiteDB* GetDB() override;
  void LoadDataOnThread(TkvThread* Thread, TkvSelectorRefreshOptions Options, const String& SearchText,
                        int32_t SearchFlag, TkvDataSourceData* NewData) override;
  // Index 1 .. the visible count: "rowid" and "name" of the loaded row.
  bool FillRowData(int32_t Index, TStrings* Fields, TkvBaseDataSet* DataSet) override;
  // The edited "name" saved as the template's name; false (after the warning) when taken.
  bool SaveRowData(TkvBaseDataSet* DataSet, int64_t RowID) override;
  // Loads again when Revision differs from the one of the last load.
  void RevisionChanged(int64_t Data, int64_t Revision) override;

  TkvSQLDB* DB() const noexcept { return FDB.get(); }
  TkvAlertType AlertType() const noexcept { return FAlertType; }
  // The revision read by the last load (under the selector's revision lock).
  int64_t LastRevision() const;

 private:
  friend class TkvAlertSelector;

  TkvAlertSelector* FParentSelector;
  std::unique_ptr<TkvSQLDB> FDB;
  TkvAlertType FAlertType;
  // Guarded by the selector's FRevisionLock.
  int64_t FLastRevision = 0;
};

class TkvAlertSelector : public TkvBaseSelector {
 public:
  explicit TkvAlertSelector(TComponent* AOwner);
  ~TkvAlertSelector() override;

  TkvAlertType AlertType() const noexcept { return FAlertType; }
  // Stores the type and initialises the list again.
  void SetAlertType(TkvAlertType Value);
  // The data source's connection; nil without one.
  TkvSQLDB* DB() const;
  TkvDataSourceAlerts* DataSourceAlerts() const noexcept { return FDataSourceAlerts; }

  // Refreshes at once keeping that one row selected, then scrolls it into view.
  void SelectAlert(int64_t RowID);
  // The row ids of the selected items, in list order.
  std::vector<int64_t> SelectedRowIDs() const;

  // Asks once, then deletes every selected template.
  bool DoDeleteSelected() override;

  // The question DoDeleteSelected asks for Count selected templates.
  static String DeleteQuestion(int32_t Count);

 protected:
  void DoInitSelector() override;
  void DoDeInitSelector() override;
  void NewDataApplied(TkvDataSourceData* Data) override;

 private:
  friend class TkvDataSourceAlerts;
  void BuildLayout();

  TkvDataSourceAlerts* FDataSourceAlerts = nullptr;  // owned as the data source
  TkvAlertType FAlertType = atLive;
  // FRevisionLock guards FRevisionChanged and the data source's FLastRevision.
  Ref<TkvCriticalSection> FRevisionLock;
  bool FRevisionChanged = false;
};
