// The online song and media panes of the real main window on the Qt host, over a recording
// stand-in of the cloud browser: the first visit's page (the pre-check page with both
// parameters encoded), later visits only handing over the library's search text, the item
// menus for a page without records and for a record still downloading, the log-out entry
// following the login state, and the menu commands reaching the browser.
#include "LMform.LumorasceneMain.FMX.h"

#include <gtest/gtest.h>

#include "FMX.Layouts.h"
#include "FMX.Menus.h"
#include "FMX.TabControl.h"
#include "KV.WebUtils.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.SearchLocator.FMX.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.FileMgr.h"
#include "LM.LibraryPanes.h"
#include "MainWindowFixture.h"

using namespace lmrtest;

namespace {

// Drives the main window's online panes through two doubles: a cloud front registered before the
// window is built, and the browsers the window then requests from it. Tests work in two
// directions. Either they set a browser's public fields, fire one of its events and read the
// window's menus, or they call a window method and read what the browser recorded. The fields must
// be set before the event fires, because the menus are expected to match the browser's answers.
// The last test rebuilds the window with no front registered.
class TRecordingOnlineBrowser : public TLayout, public IlmOnlinePane, public IlmOnlineBrowser {
 public:
  using TLayout::TLayout;
  // The double is itself a layout, so one object is both the control placed in the pane and the
  // browser behind the interface; the first test compares them by pointer.
  TControl* Control() override { return this; }
  String URL() override { return FURL; }
  int32_t Count() override { return Records; }
  String AvalType() override { return Type; }
  TkvwbcAvailabilityStatus AvalStatus() override { return Status; }
  int64_t AvalRowID() override { return RowID; }
  TkvwbcLoginStatus LoginStatus() override { return Login; }
  bool MoreInfoValid() override { return MoreInfo; }
  int32_t UserZoom() override { return Zoom; }
  void SetUserZoom(int32_t Value) override { Zoom = Value; }
  void SetSearchText(const String& Value) override { Searches.push_back(Value); }
  // Also feeds URL(), which stays empty until the first call and then gives the latest address.
  void Navigate(const String& Value) override {
    FURL = Value;
    Navigated.push_back(Value);
  }
  void Reload() override { Calls.push_back(u"reload"); }
  // Joined with spaces, so kind "song" with action "import" is recorded as "import song import".
  void ImportSelected(const String& Kind, const String& Action) override {
    Calls.push_back(u"import " + Kind + u" " + Action);
  }
  void ShowMoreInfo() override { Calls.push_back(u"more info"); }
  void Logout() override { Calls.push_back(u"logout"); }

  // The defaults describe a page with no records, no login and no further information; a test
  // changes just what it needs.
  int32_t Records = 0;
  String Type;
  TkvwbcAvailabilityStatus Status = csDoesNotExist;
  int64_t RowID = 0;
  TkvwbcLoginStatus Login = wbclsNone;
  bool MoreInfo = false;
  int32_t Zoom = 100;
  std::vector<String> Searches, Navigated, Calls;

 private:
  String FURL;
};

class TOnlineCloudFront : public IlmCloudFront {
 public:
  void Init() override {}
  void StartFileDownloads(std::function<void()>) override {}
  void AbortTransfers() override {}
  void SetPopupClosedHook(std::function<void()>) override {}
  void CloseDB() override {}
  void InitWebBrowser() override {}
  void StopWebBrowser() override {}
  String WebBaseAddress() override { return String(); }
  // Keeps a plain pointer to each browser it hands out, in the order of the requests, and never
  // deletes one.
  IlmOnlineBrowser* CreateOnlineBrowser(TComponent* Owner) override {
    auto* B = new TRecordingOnlineBrowser(Owner);
    Browsers.push_back(B);
    return B;
  }
  std::vector<TRecordingOnlineBrowser*> Browsers;
};

class MainWindowOnline : public MainWindowFixture {
 protected:
  // The front has to be registered before Make(), since the window asks for its browsers while it
  // is being built. The count is asserted before the two are told apart by position: songs first,
  // media second. A failed assertion here keeps the test body from running.
  void SetUp() override {
    MainWindowFixture::SetUp();
    auto F = std::make_unique<TOnlineCloudFront>();
    // Taken before the move below, which leaves F empty.
    Front = F.get();
    RegisterCloudFront(std::move(F));
    ASSERT_NE(Make(), nullptr);
    ASSERT_EQ(Front->Browsers.size(), 2u);
    Songs = Front->Browsers[0];
    Media = Front->Browsers[1];
  }
  // Returns the decoded value. A missing parameter is reported with EXPECT because ASSERT cannot
  // be used in a function that returns a value.
  static String Param(const String& URL, const String& Name) {
    String V;
    EXPECT_TRUE(GetURLQueryParam(URL, Name, V)) << UTF16ToUTF8(Name);
    return V;
  }
  // Not owned here: the registration takes over the front, so these three pointers are of no use
  // once it is replaced.
  TOnlineCloudFront* Front = nullptr;
  TRecordingOnlineBrowser* Songs = nullptr;
  TRecordingOnlineBrowser* Media = nullptr;
};

// Each pane is visited three times: a first visit in search mode, a second with new text, and a
// third in locate mode.
TEST_F(MainWindowOnline, TheFirstVisitOpensThePreCheckPageLaterOnesOnlyHandOverTheSearch) {
  TFormLumorasceneMain& F = *Form;
  EXPECT_EQ(F.GetSongSelectorWebCtrl(), Songs);
  EXPECT_EQ(Songs->Parent(), F.WebBrowser_SongOnline);
  String Base = WebPathURL(*GetFileMgr());
  // The checks below cut the address at Base.size() + 14, where 14 is the length of
  // "precheck.html?", so Base has to end in exactly one slash.
  if (Base.back() != u'/') Base += u'/';
  struct TCase {
    bool SongPane;
    TRecordingOnlineBrowser* Browser;
    TkvSearchLocator* Library;
    TkvSearchLocator* Online;
    const char16_t* FeatureText;
    // Expected with its kvpb_, kvpc_ and kvpu_ words still in place; the search text travels
    // separately, through SetSearchText.
    const char16_t* FeatureUrl;
  };
  for (const TCase& C :
       {TCase{true, Songs, F.SearchLocator_Songs, F.SearchLocator_SongsOnline, u"SongSelect by CCLI",
              u"https://integrated.lumorascene.com/CCLI?accessToken=kvpc_ccliAccessToken&refreshToken="
              u"kvpc_ccliRefreshToken&search=kvpb_searchtext&outputaspectratio=kvpb_outputaspectratio"
              u"&ccliSongsPreviewWidth=kvpu_ccliSongsPreviewWidth&ccliSongsResultsWidth=kvpu_ccliSongsResultsWidth"
              u"&autoReportPrompted=kvpc_provider_reporting_prompted_2&autoReport=kvpc_provider_reporting_2"
              u"&expires=kvpc_ccliExpires"},
        TCase{false, Media, F.SearchLocator_Media, F.SearchLocator_MediaOnline, u"Premium Media",
              u"https://integrated.lumorascene.com/IntegratedMediaSearch/?search=kvpb_searchtext&imagesize="
              u"kvpb_imagesize&outputaspectratio=kvpb_outputaspectratio&premiumMediaPreviewWidth="
              u"kvpu_premiumMediaPreviewWidth&premiumMediaResultsWidth=kvpu_premiumMediaResultsWidth"}}) {
    SCOPED_TRACE(UTF16ToUTF8(C.FeatureText));
    // Search mode is required for the text to be handed over, as the third visit shows.
    C.Library->SetMode(slmSearch);
    C.Library->SetSearchText(u"amazing grace");
    F.OpenOnlinePane(C.SongPane);
    ASSERT_EQ(C.Browser->Navigated.size(), 1u);
    const String URL = C.Browser->Navigated[0];
    EXPECT_EQ(URL.substr(0, Base.size() + 14), Base + u"precheck.html?");
    EXPECT_EQ(Param(URL, u"featureText"), C.FeatureText);
    EXPECT_EQ(Param(URL, u"featureUrl"), C.FeatureUrl);
    // Both values encoded: the query holds exactly the two parameters.
    const String Query = URL.substr(Base.size() + 14);
    // Unencoded, the song address would add eight ampersands of its own and the media address
    // four, giving 9 and 5 here instead of 1, plus a second question mark.
    EXPECT_EQ(std::count(Query.begin(), Query.end(), u'&'), 1) << UTF16ToUTF8(URL);
    EXPECT_EQ(std::count(Query.begin(), Query.end(), u'?'), 0) << UTF16ToUTF8(URL);
    EXPECT_EQ(C.Browser->Searches, (std::vector<String>{u"amazing grace"}));
    EXPECT_EQ(C.Online->SearchText(), u"amazing grace");

    // Again: no new page, only the search text.
    C.Library->SetSearchText(u"be thou my vision");
    F.OpenOnlinePane(C.SongPane);
    EXPECT_EQ(C.Browser->Navigated.size(), 1u);
    EXPECT_EQ(C.Browser->Searches, (std::vector<String>{u"amazing grace", u"be thou my vision"}));
    EXPECT_EQ(C.Online->SearchText(), u"be thou my vision");
    // The library bar in its locate mode keeps its text to itself.
    C.Library->SetMode(slmLocate);
    C.Library->SetSearchText(u"holy");
    F.OpenOnlinePane(C.SongPane);
    // Still the two earlier texts; "holy" was not passed on.
    EXPECT_EQ(C.Browser->Searches.size(), 2u);
  }
  EXPECT_FALSE(F.FindAction(u"Action_ResourceSongAdd")->Enabled());
  EXPECT_FALSE(F.FindAction(u"Action_ResourceMediaAdd")->Enabled());
  EXPECT_FALSE(F.SpeedButton_SongsViewSizer->Enabled());
}

TEST_F(MainWindowOnline, TheItemMenusFollowTheRecordInFocus) {
  TFormLumorasceneMain& F = *Form;
  Songs->Type = u"song";
  Media->Type = u"media";
  struct TCase {
    const char* Name;
    int32_t Records;
    TkvwbcAvailabilityStatus Status;
    bool Import, View;
    const char16_t* SongCaption;
    const char16_t* MediaCaption;
  };
  // Import needs a record, and View also needs a status other than csDoesNotExist, which switches
  // the caption to "Reimport" as well. The last row leaves that caption standing for the check
  // after the loop.
  for (const TCase& C : {
           TCase{"no records", 0, csDoesNotExist, false, false, u"&Import Song", u"&Import Media"},
           TCase{"a new record", 3, csDoesNotExist, true, false, u"&Import Song", u"&Import Media"},
           TCase{"downloading", 3, csDownloading, true, true, u"Re&import Song", u"Re&import Media"},
           TCase{"in the library", 3, csDoesExist, true, true, u"Re&import Song", u"Re&import Media"},
       }) {
    SCOPED_TRACE(C.Name);
    for (TRecordingOnlineBrowser* B : {Songs, Media}) {
      B->Records = C.Records;
      B->Status = C.Status;
    }
    // The song side is refreshed by a record change and the media side by a status change, so both
    // events are covered.
    Songs->OnRecordChanged(0, C.Records);
    Media->OnStatusChanged(1, 7);
    EXPECT_EQ(F.MenuItem_SongOnlineImport->Enabled(), C.Import);
    EXPECT_EQ(F.MenuItem_SongOnlineViewInLibrary->Enabled(), C.View);
    EXPECT_EQ(F.MenuItem_MediaOnlineImport->Enabled(), C.Import);
    EXPECT_EQ(F.MenuItem_MediaOnlineViewInLibrary->Enabled(), C.View);
    EXPECT_EQ(F.MenuItem_SongOnlineImport->Text(), C.SongCaption);
    EXPECT_EQ(F.MenuItem_MediaOnlineImport->Text(), C.MediaCaption);
  }
  // A record of another kind leaves the caption as it was.
  Songs->Type = u"bible";
  // For a song this status would bring back "&Import Song", as in the second row. The unchanged
  // caption therefore comes from the kind, while View is still switched off.
  Songs->Status = csDoesNotExist;
  Songs->OnStatusChanged(0, 0);
  EXPECT_EQ(F.MenuItem_SongOnlineImport->Text(), u"Re&import Song");
  EXPECT_FALSE(F.MenuItem_SongOnlineViewInLibrary->Enabled());
  EXPECT_EQ(F.MenuItem_SongOnlineViewInLibrary->Text(), u"View In &Library");
  EXPECT_EQ(F.MenuItem_MediaOnlineViewInLibrary->Text(), u"View in &Library");
}

TEST_F(MainWindowOnline, LogOutIsHiddenUntilALoginStateArrives) {
  TFormLumorasceneMain& F = *Form;
  TMenuItem* Logout = F.MItem_SongsOnlineLogout;
  EXPECT_FALSE(Logout->Visible());
  struct TStep {
    TkvwbcLoginStatus Login;
    bool Visible, Enabled;
  };
  // The steps build on each other. wbclsNone hides the entry but leaves Enabled alone: it is still
  // true in the first step, and still false in the last, after the log-out.
  for (const TStep& S : {TStep{wbclsNone, false, true}, TStep{wbclsLoggedIn, true, true},
                         TStep{wbclsLoggedOut, true, false}, TStep{wbclsNone, false, false}}) {
    Songs->Login = S.Login;
    Songs->OnLoginStatus();
    EXPECT_EQ(Logout->Visible(), S.Visible) << int(S.Login);
    EXPECT_EQ(Logout->Enabled(), S.Enabled) << int(S.Login);
  }
  EXPECT_FALSE(F.MItem_SongsOnlineInfo->Visible());
  Songs->MoreInfo = true;
  // The entry is expected to appear after this event, which follows the change of the field.
  Songs->OnVariablesChanged();
  EXPECT_TRUE(F.MItem_SongsOnlineInfo->Visible());
}

TEST_F(MainWindowOnline, TheMenuCommandsReachTheBrowsers) {
  TFormLumorasceneMain& F = *Form;
  // The handlers are called directly, with no records and MoreInfo false, so this checks the
  // forwarding and its order, not whether the entries are enabled.
  F.MenuItem_SongOnlineImportClick(nullptr);
  F.MenuItem_SongOnlineRefreshClick(nullptr);
  F.MItem_SongsOnlineInfoClick(nullptr);
  F.MItem_SongsOnlineLogoutClick(nullptr);
  EXPECT_EQ(Songs->Calls, (std::vector<String>{u"import song import", u"reload", u"more info", u"logout"}));
  F.MenuItem_MediaOnlineImportClick(nullptr);
  F.MenuItem_MediaOnlineRefreshClick(nullptr);
  EXPECT_EQ(Media->Calls, (std::vector<String>{u"import media import", u"reload"}));
  // The view sizes: large checked at the start; a size chosen goes to the page.
  ASSERT_EQ(F.MItem_MediaOnlineView->ItemsCount(), 3);
  EXPECT_TRUE(dynamic_cast<TMenuItem*>(F.MItem_MediaOnlineView->Items(0))->IsChecked());
  // Runs downwards to finish on item 0, whose Tag must be 100. Zoom already starts at 100, so
  // beginning there would not show that the click had set anything.
  for (int32_t I : {2, 1, 0}) {
    auto* Item = dynamic_cast<TMenuItem*>(F.MItem_MediaOnlineView->Items(I));
    F.PopupMenuItem_MediaOnlineViewClick(Item);
    EXPECT_EQ(Media->Zoom, int32_t(Item->Tag()));
  }
  EXPECT_EQ(Media->Zoom, 100);
  // A right click while another pane is current shows no menu (it would block here).
  Songs->OnRightClick(TPointF(10, 10));
  Media->OnRightClick(TPointF(10, 10));
}

TEST_F(MainWindowOnline, WithoutTheBrowserThePanesStayEmpty) {
  // The window goes first, because its browsers came from the front that is replaced next.
  Free();
  RegisterCloudFront(nullptr);
  ASSERT_NE(Make(), nullptr);
  // With no browser the getter falls back to the pane's own container, the control that is the
  // browser's parent in the first test.
  EXPECT_EQ(Form->GetSongSelectorWebCtrl(), Form->WebBrowser_SongOnline);
  // Has to return normally with nothing to navigate, leaving both entries disabled.
  Form->OpenOnlinePane(true);
  EXPECT_FALSE(Form->MenuItem_SongOnlineImport->Enabled());
  EXPECT_FALSE(Form->MenuItem_SongOnlineViewInLibrary->Enabled());
}

}  // namespace
