// The main window's online song and media panes: the cloud browsers in the song and media
// tabs, their pages, search text, status lines and item menus.
#include "LMform.LumorasceneMain.FMX.h"

#include "FMX.Menus.h"
#include "FMX.TabControl.h"
#include "KV.WebUtils.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.SearchLocator.FMX.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.FileMgr.h"
#include "LM.Main.Fronts.h"
#include "LMframe.LoadingStatus.FMX.h"

namespace {

// Fills the song and media tabs' cloud browsers with pages and keeps the controls around them in
// step. CreateOnlinePanes builds the item menus first, then the browsers, then binds the browser
// events, so the handlers find their menu items in place. OpenOnlinePane loads a page on the first
// opening and later at most carries the library's search text over. From then on the browsers'
// events drive the loading status, the item menus and the login entries, and menu clicks go back
// to the browser. Either browser may be null, so the pointers are tested before use.
const String cSongFeaturePath =
    u"CCLI?accessToken=kvpc_ccliAccessToken&refreshToken=kvpc_ccliRefreshToken&search=%s&outputaspectratio=%s"
    u"&ccliSongsPreviewWidth=kvpu_ccliSongsPreviewWidth&ccliSongsResultsWidth=kvpu_ccliSongsResultsWidth"
    u"&autoReportPrompted=kvpc_provider_reporting_prompted_2&autoReport=kvpc_provider_reporting_2"
    u"&expires=kvpc_ccliExpires";
// Takes three values where the song path takes two. FillPlaceholders matches by position only, so
// a change in the order of the %s marks needs the same change in OnlinePageURL.
const String cMediaFeaturePath =
    u"IntegratedMediaSearch/?search=%s&imagesize=%s&outputaspectratio=%s"
    u"&premiumMediaPreviewWidth=kvpu_premiumMediaPreviewWidth&premiumMediaResultsWidth=kvpu_premiumMediaResultsWidth";

// Each "%s" of Path filled by the next of Values, in order.
String FillPlaceholders(const String& Path, std::initializer_list<const char16_t*> Values) {
  // Inserted values are not scanned again, so a %s inside a value stays as it is. With too few
  // values the remaining marks are copied literally: "a=%s&b=%s" with only "x" gives "a=x&b=%s".
  // Surplus values are ignored.
  String R;
  auto V = Values.begin();
  for (size_t I = 0; I < Path.size(); ++I) {
    if (Path[I] == u'%' && I + 1 < Path.size() && Path[I + 1] == u's' && V != Values.end()) {
      R += *V++;
      ++I;
    } else {
      R += Path[I];
    }
  }
  return R;
}

// The owner frees the item, while the parent decides where it shows: in a popup menu, or under
// another item as a submenu.
TMenuItem* AddItem(TComponent* Owner, TFmxObject* Parent, const String& Name, const String& Text) {
  auto* Item = new TMenuItem(Owner);
  Item->SetName(Name);
  Item->SetText(Text);
  Item->SetParent(Parent);
  return Item;
}

// Brings the status line up to date when a pane opens, because the record events leave it alone
// while their pane is not the selected one.
void ShowCount(TFrame_LoadingStatus* Status, IlmOnlineBrowser* Browser) {
  if (Status && Browser) Status->DataChanged(1, Browser->Count(), clcAll);
}

}  // namespace

TControl* TFormLumorasceneMain::GetSongSelectorWebCtrl() {
  return FSongOnlineBrowser ? FSongOnlineBrowser->Control() : WebBrowser_SongOnline;
}

TControl* TFormLumorasceneMain::GetMediaSelectorWebCtrl() {
  return FMediaOnlineBrowser ? FMediaOnlineBrowser->Control() : WebBrowser_MediaOnline;
}

// The integration address, with its own query, becomes the featureUrl parameter of the precheck
// page, so one URL is nested in the other. The kvpb_ names are put in as literal tokens, not as
// current values; the search text travels separately through SetSearchText.
String TFormLumorasceneMain::OnlinePageURL(bool Songs) {
  String URL = WebPathURL(*GetFileMgr());
  // Adds the slash only where it is missing: "x/web" and "x/web/" both end as
  // "x/web/precheck.html". An empty base gets none, which leaves the bare page name.
  if (!URL.empty() && URL.back() != u'/') URL += u'/';
  URL += u"precheck.html";
  String Feature = IntegratedContentBaseURL();
  if (Songs)
    Feature += FillPlaceholders(cSongFeaturePath, {u"kvpb_searchtext", u"kvpb_outputaspectratio"});
  else
    Feature += FillPlaceholders(cMediaFeaturePath, {u"kvpb_searchtext", u"kvpb_imagesize", u"kvpb_outputaspectratio"});
  SetURLQueryParam(URL, u"featureText", Songs ? u"SongSelect by CCLI" : u"Premium Media");
  SetURLQueryParam(URL, u"featureUrl", Feature);
  return URL;
}

// A second call would add the items and browsers again, since nothing here checks for existing
// ones. A menu that is not found leaves its item pointers untouched, so the code that uses them
// later tests them first.
void TFormLumorasceneMain::CreateOnlinePanes() {
  auto* SongMenu = FindComponentAs<TPopupMenu>(u"PopupMenu_SongOnlineItemAction");
  auto* MediaMenu = FindComponentAs<TPopupMenu>(u"PopupMenu_MediaOnlineItemAction");
  if (SongMenu) {
    MenuItem_SongOnlineImport = AddItem(this, SongMenu, u"MenuItem_SongOnlineImport", u"Import &Song");
    MenuItem_SongOnlineViewInLibrary =
        AddItem(this, SongMenu, u"MenuItem_SongOnlineViewInLibrary", u"View In &Library");
    MItem_SongsOnlineInfo = AddItem(this, SongMenu, u"MItem_SongsOnlineInfo", u"Integration Settings...");
    MenuItem_SongOnlineRefresh = AddItem(this, SongMenu, u"MenuItem_SongOnlineRefresh", u"Refresh");
    MItem_SongsOnlineLogout = AddItem(this, SongMenu, u"MItem_SongsOnlineLogout", u"&Logout");
    // Both stay hidden until the browser reports: the variables event can show the settings entry
    // and the login event the logout entry.
    MItem_SongsOnlineInfo->SetVisible(false);
    MItem_SongsOnlineLogout->SetVisible(false);
    MenuItem_SongOnlineImport->OnClick = [this](TObject* S) { MenuItem_SongOnlineImportClick(S); };
    MenuItem_SongOnlineViewInLibrary->OnClick = [this](TObject* S) { MenuItem_SongOnlineViewInLibraryClick(S); };
    MItem_SongsOnlineInfo->OnClick = [this](TObject* S) { MItem_SongsOnlineInfoClick(S); };
    MenuItem_SongOnlineRefresh->OnClick = [this](TObject* S) { MenuItem_SongOnlineRefreshClick(S); };
    MItem_SongsOnlineLogout->OnClick = [this](TObject* S) { MItem_SongsOnlineLogoutClick(S); };
  }
  if (MediaMenu) {
    MenuItem_MediaOnlineImport = AddItem(this, MediaMenu, u"MenuItem_MediaOnlineImport", u"&Import Media");
    MenuItem_MediaOnlineViewInLibrary =
        AddItem(this, MediaMenu, u"MenuItem_MediaOnlineViewInLibrary", u"View in &Library");
    MItem_MediaOnlineView = AddItem(this, MediaMenu, u"MItem_MediaOnlineView", u"View");
    // Tag holds the zoom value that the click handler hands to SetUserZoom, so the handler needs
    // no case for each size.
    struct TSize {
      const char16_t* Name;
      const char16_t* Text;
      int32_t Tag;
    };
    for (const TSize& Z : {TSize{u"MenuItem_MediaOnlineLargeIcons", u"Large Icons", 100},
                           TSize{u"MenuItem_MediaOnlineMediumIcons", u"Medium Icons", 50},
                           TSize{u"MenuItem_MediaOnlineSmallIcons", u"Small Icons", 0}}) {
      TMenuItem* Item = AddItem(this, MItem_MediaOnlineView, Z.Name, Z.Text);
      Item->SetTag(Z.Tag);
      Item->SetRadioItem(true);
      Item->SetGroupIndex(1);
      Item->SetAutoCheck(true);
      Item->SetIsChecked(Z.Tag == 100);
      Item->OnClick = [this](TObject* S) { PopupMenuItem_MediaOnlineViewClick(S); };
    }
    MenuItem_MediaOnlineRefresh = AddItem(this, MediaMenu, u"MenuItem_MediaOnlineRefresh", u"&Refresh");
    MenuItem_MediaOnlineImport->OnClick = [this](TObject* S) { MenuItem_MediaOnlineImportClick(S); };
    MenuItem_MediaOnlineViewInLibrary->OnClick = [this](TObject* S) { MenuItem_MediaOnlineViewInLibraryClick(S); };
    MenuItem_MediaOnlineRefresh->OnClick = [this](TObject* S) { MenuItem_MediaOnlineRefreshClick(S); };
  }

  FSongOnlineBrowser = CloudFront().CreateOnlineBrowser(this);
  FMediaOnlineBrowser = CloudFront().CreateOnlineBrowser(this);
  for (auto [Browser, Host] :
       {std::pair{FSongOnlineBrowser, WebBrowser_SongOnline}, std::pair{FMediaOnlineBrowser, WebBrowser_MediaOnline}}) {
    if (!Browser) continue;
    TControl* C = Browser->Control();
    C->SetParent(Host);
    C->SetAlign(TAlignLayout::Client);
  }
  if (IlmOnlineBrowser* B = FSongOnlineBrowser) {
    B->OnRecordChanged = [this](int32_t I, int32_t N) { WebBrowser_SongOnlineRecordChanged(I, N); };
    B->OnStatusChanged = [this](int32_t T, int64_t R) { WebBrowser_SongOnlineStatusChanged(T, R); };
    B->OnSearchChanged = [this] { WebBrowser_SongOnlineSearchChanged(); };
    B->OnRightClick = [this](const TPointF& P) { WebBrowser_SongOnlineRightClick(P); };
    B->OnLoginStatus = [this] { WebBrowser_SongOnlineLoginStatus(); };
    B->OnVariablesChanged = [this] { WebBrowser_SongOnlineVariablesChanged(); };
  }
  if (IlmOnlineBrowser* B = FMediaOnlineBrowser) {
    B->OnRecordChanged = [this](int32_t I, int32_t N) { WebBrowser_MediaOnlineRecordChanged(I, N); };
    B->OnStatusChanged = [this](int32_t T, int64_t R) { WebBrowser_MediaOnlineStatusChanged(T, R); };
    B->OnSearchChanged = [this] { WebBrowser_MediaOnlineSearchChanged(); };
    B->OnRightClick = [this](const TPointF& P) { WebBrowser_MediaOnlineRightClick(P); };
    B->OnZoomChange = [this] { WebBrowser_MediaOnlineZoomChange(); };
  }
  // Sets the first state before relying on any event; a browser that could not be created leaves
  // both of its items disabled.
  UpdateOnlineItemMenu(FSongOnlineBrowser, MenuItem_SongOnlineImport, MenuItem_SongOnlineViewInLibrary);
  UpdateOnlineItemMenu(FMediaOnlineBrowser, MenuItem_MediaOnlineImport, MenuItem_MediaOnlineViewInLibrary);
}

// Import needs at least one record; View In Library also needs a status other than csDoesNotExist.
// With 3 songs and csDoesNotExist, Import is enabled as "Import Song" and View In Library is
// disabled; with another status both are enabled and the caption reads "Reimport Song". A null
// browser counts as no records.
void TFormLumorasceneMain::UpdateOnlineItemMenu(IlmOnlineBrowser* Browser, TMenuItem* Import,
                                                TMenuItem* ViewInLibrary) {
  const bool Records = Browser && Browser->Count() > 0;
  const TkvwbcAvailabilityStatus Status = Browser ? Browser->AvalStatus() : csDoesNotExist;
  if (Import) Import->SetEnabled(Records);
  if (ViewInLibrary) ViewInLibrary->SetEnabled(Records && Status != csDoesNotExist);
  if (!Browser || !Import) return;
  // Any other type, including an empty one, keeps the caption set last.
  const String Type = Browser->AvalType();
  if (Type == u"song")
    Import->SetText(Status == csDoesNotExist ? u"&Import Song" : u"Re&import Song");
  else if (Type == u"media")
    Import->SetText(Status == csDoesNotExist ? u"&Import Media" : u"Re&import Media");
}

void TFormLumorasceneMain::OpenOnlinePane(bool Songs) {
  IlmOnlineBrowser* B = Songs ? FSongOnlineBrowser : FMediaOnlineBrowser;
  ShowCount(Songs ? Frame_LoadingStatusSong : Frame_LoadingStatusMedia, B);
  // Runs before the browser test, so the add command is switched off even where no browser exists.
  // Nothing in this method enables it again.
  if (TCustomAction* Add = FindAction(Songs ? u"Action_ResourceSongAdd" : u"Action_ResourceMediaAdd"))
    Add->SetEnabled(false);
  if (Songs) {
    if (SpeedButton_SongsViewSizer) SpeedButton_SongsViewSizer->SetEnabled(false);
    if (auto* DD = FindComponentAs<TControl>(u"SpeedButton_SongsViewSizerDD")) DD->SetEnabled(false);
  }
  if (!B) return;
  TkvSearchLocator* Library = Songs ? SearchLocator_Songs : SearchLocator_Media;
  TkvSearchLocator* Online = Songs ? SearchLocator_SongsOnline : SearchLocator_MediaOnline;
  TTabControl* Bars = Songs ? TabControl_SongSearchLocatorBars : TabControl_MediaSearchLocatorBars;
  // An empty URL marks a pane that has not been loaded yet. The search text is set before Navigate
  // so that the browser already has it when the page loads, and the online search box gets the
  // same text to match.
  if (B->URL().empty()) {
    B->SetSearchText(Library->SearchText());
    Online->SetSearchText(Library->SearchText());
    B->Navigate(OnlinePageURL(Songs));
  } else if (Bars && Bars->TabIndex() == 0 && Library->Mode() == slmSearch) {
    // On later openings the loaded page stays. The library's text is taken over only while the
    // first search bar is still in front and the library's locator is in search mode; otherwise
    // the online search is left as it was.
    B->SetSearchText(Library->SearchText());
    Online->SetSearchText(Library->SearchText());
  }
}

// The count reaches the status line only while the online songs are selected, but the menu is
// updated in either case, so it already fits when the pane opens.
void TFormLumorasceneMain::WebBrowser_SongOnlineRecordChanged(int32_t, int32_t Count) {
  if (LibraryResourceSelectorType() == rSongOnline && Frame_LoadingStatusSong)
    Frame_LoadingStatusSong->DataChanged(1, Count, clcAll);
  UpdateOnlineItemMenu(FSongOnlineBrowser, MenuItem_SongOnlineImport, MenuItem_SongOnlineViewInLibrary);
}

void TFormLumorasceneMain::WebBrowser_MediaOnlineRecordChanged(int32_t, int32_t Count) {
  if (LibraryResourceSelectorType() == rMediaOnline && Frame_LoadingStatusMedia)
    Frame_LoadingStatusMedia->DataChanged(1, Count, clcAll);
  UpdateOnlineItemMenu(FMediaOnlineBrowser, MenuItem_MediaOnlineImport, MenuItem_MediaOnlineViewInLibrary);
}

void TFormLumorasceneMain::WebBrowser_SongOnlineStatusChanged(int32_t, int64_t) {
  UpdateOnlineItemMenu(FSongOnlineBrowser, MenuItem_SongOnlineImport, MenuItem_SongOnlineViewInLibrary);
}

void TFormLumorasceneMain::WebBrowser_MediaOnlineStatusChanged(int32_t, int64_t) {
  UpdateOnlineItemMenu(FMediaOnlineBrowser, MenuItem_MediaOnlineImport, MenuItem_MediaOnlineViewInLibrary);
}

void TFormLumorasceneMain::WebBrowser_SongOnlineSearchChanged() {
  if (LibraryResourceSelectorType() == rSongOnline && Frame_LoadingStatusSong)
    Frame_LoadingStatusSong->BeforeDataChanged();
}

void TFormLumorasceneMain::WebBrowser_MediaOnlineSearchChanged() {
  if (LibraryResourceSelectorType() == rMediaOnline && Frame_LoadingStatusMedia)
    Frame_LoadingStatusMedia->BeforeDataChanged();
}

// Popup expects screen coordinates and the position is passed on unchanged, so the browser has to
// report it that way. The type test drops a click that arrives when another list is selected.
void TFormLumorasceneMain::WebBrowser_SongOnlineRightClick(const TPointF& Position) {
  if (LibraryResourceSelectorType() != rSongOnline) return;
  if (TPopupMenu* Menu = ItemPopupMenu(nullptr)) Menu->Popup(Position.X, Position.Y);
}

void TFormLumorasceneMain::WebBrowser_MediaOnlineRightClick(const TPointF& Position) {
  if (LibraryResourceSelectorType() != rMediaOnline) return;
  if (TPopupMenu* Menu = ItemPopupMenu(nullptr)) Menu->Popup(Position.X, Position.Y);
}

// Only the two definite states change the enabled flag. Any other status except wbclsNone shows
// the entry but keeps its last enabled state, and wbclsNone hides it.
void TFormLumorasceneMain::WebBrowser_SongOnlineLoginStatus() {
  if (!FSongOnlineBrowser || !MItem_SongsOnlineLogout) return;
  const TkvwbcLoginStatus S = FSongOnlineBrowser->LoginStatus();
  if (S == wbclsLoggedIn) MItem_SongsOnlineLogout->SetEnabled(true);
  if (S == wbclsLoggedOut) MItem_SongsOnlineLogout->SetEnabled(false);
  MItem_SongsOnlineLogout->SetVisible(S != wbclsNone);
}

void TFormLumorasceneMain::WebBrowser_SongOnlineVariablesChanged() {
  if (FSongOnlineBrowser && MItem_SongsOnlineInfo)
    MItem_SongsOnlineInfo->SetVisible(FSongOnlineBrowser->MoreInfoValid());
}

void TFormLumorasceneMain::WebBrowser_MediaOnlineZoomChange() {
  if (GetMediaSelectorTab() == 1) UpdateMediaViewSizer();
}

void TFormLumorasceneMain::MenuItem_SongOnlineImportClick(TObject*) {
  if (FSongOnlineBrowser) FSongOnlineBrowser->ImportSelected(u"song", u"import");
}

void TFormLumorasceneMain::MenuItem_MediaOnlineImportClick(TObject*) {
  if (FMediaOnlineBrowser) FMediaOnlineBrowser->ImportSelected(u"media", u"import");
}

void TFormLumorasceneMain::MenuItem_SongOnlineRefreshClick(TObject*) {
  if (FSongOnlineBrowser) FSongOnlineBrowser->Reload();
}

void TFormLumorasceneMain::MenuItem_MediaOnlineRefreshClick(TObject*) {
  if (FMediaOnlineBrowser) FMediaOnlineBrowser->Reload();
}

void TFormLumorasceneMain::MenuItem_SongOnlineViewInLibraryClick(TObject*) {
  if (FSongOnlineBrowser) ViewInSongLibrary(FSongOnlineBrowser->AvalRowID(), true);
}

void TFormLumorasceneMain::MenuItem_MediaOnlineViewInLibraryClick(TObject*) {
  if (FMediaOnlineBrowser) ViewInMediaLibrary(FMediaOnlineBrowser->AvalRowID(), true);
}

void TFormLumorasceneMain::MItem_SongsOnlineInfoClick(TObject*) {
  if (FSongOnlineBrowser) FSongOnlineBrowser->ShowMoreInfo();
}

void TFormLumorasceneMain::MItem_SongsOnlineLogoutClick(TObject*) {
  if (FSongOnlineBrowser) FSongOnlineBrowser->Logout();
}

// A sender that is not a menu item is ignored. The item's tag is the zoom itself: Medium Icons
// sends 50.
void TFormLumorasceneMain::PopupMenuItem_MediaOnlineViewClick(TObject* Sender) {
  auto* Item = dynamic_cast<TMenuItem*>(Sender);
  if (FMediaOnlineBrowser && Item) FMediaOnlineBrowser->SetUserZoom(int32_t(Item->Tag()));
}
