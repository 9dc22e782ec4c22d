/*
 * Builds three property submenus from a static table and turns each click into one UPDATE on the
 * media table. The constructor takes a menu id and fills a shared state block; AddMenus walks the
 * table, queries the current values and gives every sub-item a handler holding that block.
 * Handlers run later, possibly after the helper is gone, so they read the connection, the
 * condition and the callback from the block and not from the helper. The destructor switches the
 * block off, and a newer helper makes older menus inert by advancing the id counter.
 */
#include "LMctrl.FileSelector.PropertyHelper.FMX.h"

#include <initializer_list>
#include <vector>

#include "FMX.Menus.h"
#include "KV.DataSet.h"
#include "KV.GUID.h"
#include "KV.SQLDB.h"
#include "System.SysUtils.h"

namespace {

// The id of the newest property-menu object of the process.
std::atomic<int64_t>& MenuIDCounter() {
  static std::atomic<int64_t> Counter{0};
  return Counter;
}

struct TPropertyValue {
  int32_t Value;
  const char16_t* Text;
};

// One property menu: its top item, the media types that enable it, its values in menu order,
// its column, the media types its update writes, and the types whose presence leaves every
// value unchecked.
struct TPropertyMenu {
  // EnabledBy and NoCheckWith are tested against the selected types when the menu is built.
  // UpdatedTypes fills the media_type placeholders of UpdateSQL, so its length must match them:
  // four numbers or two, the only shapes the click handler formats.
  const char16_t* Caption;
  std::initializer_list<TkvPresentationType> EnabledBy;
  std::initializer_list<TPropertyValue> Values;
  const char16_t* Column;
  const char16_t* UpdateSQL;
  std::initializer_list<int32_t> UpdatedTypes;
  std::initializer_list<TkvPresentationType> NoCheckWith;
};

const TPropertyMenu kMenus[] = {
    {u"Media Usage",
     {ptVideo, ptImage, ptFeed, ptAudio},
     {{0, u"Automatic"}, {1, u"Background"}, {2, u"Foreground"}},
     u"usage_type",
     u"UPDATE media SET usage_type=%d, revision=%d WHERE %s AND media_type IN (%d, %d, %d, %d) AND (usage_type IS NOT "
     u"NULL)",
     {1, 2, 3, 5},
     {ptDVD}},
    {u"Aspect Ratio",
     {ptVideo, ptImage, ptFeed, ptDVD},
     {{0, u"Automatic"}, {2, u"Stretch"}, {1, u"Maintain"}, {3, u"Zoom"}},
     u"aspect_type",
     u"UPDATE media SET aspect_type=%d, revision=%d WHERE %s AND media_type IN (%d, %d, %d, %d) AND (aspect_type IS "
     u"NOT NULL)",
     {1, 2, 3, 4},
     {ptAudio}},
    {u"Repeating",
     {ptVideo, ptAudio},
     {{0, u"Automatic"}, {1, u"Repeating On"}, {2, u"Repeating Off"}},
     u"repeating_type",
     u"UPDATE media SET repeating_type=%d, revision=%d WHERE %s AND media_type IN (%d, %d) AND (repeating_type IS NOT "
     u"NULL)",
     {1, 5},
     {ptImage, ptFeed, ptDVD}},
};

// An empty list answers false, so a menu with an empty NoCheckWith would never suppress its check
// mark.
bool HasAnyOf(TkvPresentationTypes Types, std::initializer_list<TkvPresentationType> Any) {
  for (TkvPresentationType T : Any)
    if (Types.Contains(T)) return true;
  return false;
}

// AIndex is a reference and moves on after each insertion, which keeps successive items in table
// order: starting at 2 in a menu of five, the three top items land at 2, 3 and 4. A negative index
// stays negative, so every item is appended.
void InsertItem(TPopupMenu* Menu, TMenuItem* Item, int32_t& AIndex) {
  if (AIndex < 0 || AIndex >= Menu->ItemsCount()) {
    Menu->AddObject(Item);
  } else {
    Menu->InsertObject(AIndex, Item);
    ++AIndex;
  }
}

}  // namespace

// Held by shared_ptr in the helper and in each handler, so the block lives until the last menu
// item lets go of it.
struct TkvFileSelectorPropertyHelper::TClickState {
  int64_t MenuID = 0;
  bool Alive = true;
  TkvSQLDB* DB = nullptr;
  String WhereSQL;
  TNotifyEvent OnPropertyChanged;
};

// fetch_add returns the old count, hence the + 1: the first helper of the process gets id 1. From
// this moment the menus of earlier helpers ignore clicks, even before AddMenus is called here.
TkvFileSelectorPropertyHelper::TkvFileSelectorPropertyHelper(TlmFileMgr* FileMgr, TkvSQLDB* DB, const String& WhereSQL,
                                                             TkvPresentationTypes SelectedTypes)
    : FMenuID(MenuIDCounter().fetch_add(1) + 1),
      FFileMgr(FileMgr),
      FDB(DB),
      FWhereSQL(WhereSQL),
      FSelectedTypes(SelectedTypes),
      FState(std::make_shared<TClickState>()) {
  FState->MenuID = FMenuID;
  FState->DB = FDB;
  FState->WhereSQL = FWhereSQL;
}

TkvFileSelectorPropertyHelper::~TkvFileSelectorPropertyHelper() {
  // The connection may go with the list: menus still open must not reach it.
  FState->Alive = false;
  FState->DB = nullptr;
  FState->OnPropertyChanged = nullptr;
}

int64_t TkvFileSelectorPropertyHelper::CurrentMenuID() noexcept { return MenuIDCounter().load(); }

void TkvFileSelectorPropertyHelper::AddMenus(TPopupMenu* PopupMenu, int32_t AIndex, int64_t TagValue,
                                             TNotifyEvent OnPropertyChanged) {
  if (!PopupMenu) return;
  FTagValue = TagValue;
  FOnPropertyChanged = OnPropertyChanged;
  // Moved only after the line above has copied it. The block holds one callback, so a second
  // AddMenus call replaces it for the items built earlier too.
  FState->OnPropertyChanged = std::move(OnPropertyChanged);
  TComponent* Owner = PopupMenu->Owner();
  int32_t Group = 100;
  for (const TPropertyMenu& M : kMenus) {
    auto* Top = new TMenuItem(Owner);
    Top->SetText(M.Caption);
    Top->SetTag(static_cast<NativeInt>(TagValue));
    InsertItem(PopupMenu, Top, AIndex);
    // Without a connection or a condition the menus still appear, but disabled and with no query
    // run.
    bool Enabled = HasAnyOf(FSelectedTypes, M.EnabledBy) && FDB && !FWhereSQL.empty();
    // -1 matches no value in the table, so nothing is checked unless the query below finds one.
    int32_t Checked = -1;
    if (Enabled) {
      try {
        std::unique_ptr<TkvDataSet> Rows =
            FDB->ExecSQLResultTable(SQLFormat(u"SELECT DISTINCT %s FROM media WHERE %s", {M.Column, FWhereSQL}));
        // DISTINCT leaves a single row only when the selected media agree: usage_type 1, 1, 1
        // checks "Background", while 0 and 2 give two rows and no check mark.
        if (Rows->RecordCount() == 1 && Rows->First() && !HasAnyOf(FSelectedTypes, M.NoCheckWith))
          Checked = Rows->GetField(0)->AsInteger();
      } catch (const ESQLException&) {
        // A library without the column: the property cannot be set there.
        Enabled = false;
      }
    }
    Top->SetEnabled(Enabled);
    // Each top item's values get a radio group of their own: 101, 102 and 103.
    ++Group;
    for (const TPropertyValue& V : M.Values) {
      auto* Item = new TMenuItem(Owner);
      Item->SetText(V.Text);
      Item->SetTag(V.Value);
      Item->SetRadioItem(true);
      Item->SetGroupIndex(Group);
      Item->SetEnabled(Enabled);
      Item->SetIsChecked(Checked == V.Value);
      // The table has static storage, so this pointer stays valid however long the item lives.
      const TPropertyMenu* Menu = &M;
      const int32_t Value = V.Value;
      Item->OnClick = [State = FState, Menu, Value](TObject* Sender) {
        // Alive is tested first, then the connection, then the id; a stale menu returns before any
        // SQL is formatted.
        if (!State->Alive || !State->DB || State->MenuID != MenuIDCounter().load()) return;
        const std::vector<int32_t> T(Menu->UpdatedTypes);
        const int64_t Revision = GetGlobalGUID()->GetSeq64Int();
        State->DB->ExecSQL(T.size() == 4
                               ? SQLFormat(Menu->UpdateSQL, {Value, Revision, State->WhereSQL, T[0], T[1], T[2], T[3]})
                               : SQLFormat(Menu->UpdateSQL, {Value, Revision, State->WhereSQL, T[0], T[1]}));
        // Reached only once ExecSQL has returned, so an exception there skips the notification.
        if (State->OnPropertyChanged) State->OnPropertyChanged(Sender);
      };
      Top->AddObject(Item);
    }
  }
}
