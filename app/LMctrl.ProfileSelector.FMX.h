// The list of the profiles in the profile manager: one "Detail" list of the profile names
// (sorted by name), the active one marked with "✓", each row carrying the profile's id,
// folder, options set and wanted sort-order language.
//
// The rows are read on the list's refresh thread from the profile files (an unreadable file
// is left out and logged). A profile keeps its row id across refreshes (found by its id),
// a new one gets the next id; the id map is guarded by the data source's own lock.
//
// Renaming in place renames the profile file; deleting asks once and deletes the selected
// profile files (never their data folders).
//
// Main thread, but for LoadDataOnThread (refresh thread).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "KVctrl.BaseSelector.FMX.h"
#include "LM.FileMgr.h"

class TkvProfileSelector;

// One row of the list as the refresh thread read it.
struct TkvProfileRow {
  int64_t RowID = 0;
  TlmProfileRec Rec;
};

class TkvDataSourceProfiles : public TkvDataSourceSelector {
 public:
  // A flat list over the profiles of FileMgr (GetFileMgr() when null).
  explicit TkvDataSourceProfiles(TkvProfileSelector* ParentSelector, TlmFileMgr* FileMgr = nullptr);
  // Stops the refresh thread before the profile manager goes.
  ~TkvDataSourceProfiles() override;

  // The profiles of GetProfilesList, one row each; known ids keep their row ids.
  void LoadDataOnThread(TkvThread* Thread, TkvSelectorRefreshOptions Options, const String& SearchText,
                        int32_t SearchFlag, TkvDataSourceData* NewData) override;
  // Index 1 .. the visible count: the row's eight fields ("active_icon" from the list's
  // active profile).
  bool FillRowData(int32_t Index, TStrings* Fields, TkvBaseDataSet* DataSet) override;
  // The in-place rename: the row's "name" (and "location") written through UpdateProfile;
  // a folder that does not exist becomes the shared folder + the name.
  bool SaveRowData(TkvBaseDataSet* DataSet, int64_t RowID) override;
  bool CanSelect(int32_t Index) override { return Index != 0; }

  TlmProfilesMgr& ProfileMgr() noexcept { return FProfileMgr; }
  TlmFileMgr& FileMgr() const noexcept { return FFileMgr; }
  // The rows shown now (main thread); nil before the first hand-over.
  const std::vector<TkvProfileRow>* ShownRows() const;
  // The shown row of RowID; nil when none.
  const TkvProfileRow* FindRow(int64_t RowID) const;

 private:
  TkvProfileSelector* FProfileSelector;
  TlmFileMgr& FFileMgr;
  TlmProfilesMgr FProfileMgr;
  // FRowIDLock guards FNextRowID and FRowIDs (the row ids the last load gave, by profile id).
  std::mutex FRowIDLock;
  int64_t FNextRowID = 0;
  std::map<String, int64_t> FRowIDs;
};

class TkvProfileSelector : public TkvBaseSelector {
 public:
  explicit TkvProfileSelector(TComponent* AOwner);
  ~TkvProfileSelector() override;

  // The profile manager of the data source; nil before the list is initialised.
  TlmProfilesMgr* ProfileMgr() const;
  TkvDataSourceProfiles* DataSourceProfiles() const noexcept { return FDataSourceProfiles; }
  // The file manager the list reads (GetFileMgr() unless set before initialisation).
  void SetFileMgr(TlmFileMgr* Value) noexcept { FFileMgr = Value; }

  // The profile marked active. Setting a different one while nothing is chosen to be
  // selected also makes it the one to select; otherwise the marks are redrawn.
  const String& ActiveProfile() const noexcept { return FActiveProfile; }
  void SetActiveProfile(const String& Value);
  // The profile to select after each load; setting a different one selects it now.
  const String& SelectedProfile() const noexcept { return FSelectedProfile; }
  void SetSelectedProfile(const String& Value);
  const String& ImageCollectionName() const noexcept { return FImageCollectionName; }
  void SetImageCollectionName(const String& Value) { FImageCollectionName = Value; }

  // The selected rows, in list order.
  std::vector<TkvProfileRow> SelectedRows() const;
  // The names of the items in list order.
  std::vector<String> Names() const;

  // One selected: "Are you sure you want to delete this profile?", several: "... the %d
  // selected profiles?" (default No); Yes deletes each by name and answers true.
  bool DoDeleteSelected() override;
  static String DeleteQuestion(int32_t Count);

 protected:
  void DoInitSelector() override;
  void DoDeInitSelector() override;
  void NewDataApplied(TkvDataSourceData* Data) override;

 private:
  friend class TkvDataSourceProfiles;
  void BuildLayout();
  // Selects the row of FSelectedProfile (when listed) and repaints.
  void MarkRows();

  TkvDataSourceProfiles* FDataSourceProfiles = nullptr;  // owned as the data source
  TlmFileMgr* FFileMgr = nullptr;
  String FImageCollectionName;
  String FActiveProfile;
  String FSelectedProfile;
};

// Registers TkvProfileSelector with the class registry, once.
void RegisterLMctrlProfileSelectorClasses();
