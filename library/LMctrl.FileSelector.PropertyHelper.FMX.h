// The property menus of the media list's context menu: "Media Usage", "Aspect Ratio" and
// "Repeating", each a top item with radio sub-items whose tags are the stored values. The
// menus are enabled by the media types of the selected rows and check the value those rows
// share; a click writes the value to the selected rows of the media types it applies to.
//
// A process-wide counter holds the id of the newest property-menu object. Menus may outlive
// the object that built them (a context menu kept open while another one is built): a click
// acts only while its object is still the newest one and alive.
//
// Main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "LM.PresentationsTypes.h"
#include "System.Classes.h"

class TPopupMenu;
class TMenuItem;
class TkvSQLDB;
class TlmFileMgr;

class TkvFileSelectorPropertyHelper : public TObject {
 public:
  // The helper takes the next menu id. DB (not owned) must outlive the helper; WhereSQL is
  // the condition that selects the chosen rows.
  TkvFileSelectorPropertyHelper(TlmFileMgr* FileMgr, TkvSQLDB* DB, const String& WhereSQL,
                                TkvPresentationTypes SelectedTypes);
  // Menus built by this object do nothing from now on.
  ~TkvFileSelectorPropertyHelper() override;

  // Inserts the three top items at AIndex (appended when AIndex is negative or beyond the
  // end), each tagged TagValue; OnPropertyChanged runs after a click wrote its value.
  void AddMenus(TPopupMenu* PopupMenu, int32_t AIndex, int64_t TagValue, TNotifyEvent OnPropertyChanged);

  int64_t MenuID() const noexcept { return FMenuID; }
  // The id of the newest property-menu object of the process.
  static int64_t CurrentMenuID() noexcept;

  const String& WhereSQL() const noexcept { return FWhereSQL; }
  TkvPresentationTypes SelectedTypes() const noexcept { return FSelectedTypes; }
  int64_t TagValue() const noexcept { return FTagValue; }
  TlmFileMgr* FileMgr() const noexcept { return FFileMgr; }
  const TNotifyEvent& OnPropertyChanged() const noexcept { return FOnPropertyChanged; }

 private:
  // What a menu's click needs, shared with the menu items' handlers.
  struct TClickState;

  int64_t FMenuID = 0;
  TlmFileMgr* FFileMgr = nullptr;
  TkvSQLDB* FDB = nullptr;
  String FWhereSQL;
  TkvPresentationTypes FSelectedTypes;
  TNotifyEvent FOnPropertyChanged;
  int64_t FTagValue = 0;
  std::shared_ptr<TClickState> FState;
};
