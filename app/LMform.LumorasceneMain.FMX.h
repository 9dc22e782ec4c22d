// TFormLumorasceneMain: the program's main window. It builds itself from its form text, owns
// the show controllers, the message handle and the process-wide objects of the running
// program (thumbnail builder, clipboard access, default themes, remote delegate), loads the
// start-up profile, and tears it all down again when it closes. One header; the
// implementation is split into files of this module by group of members
// (LMform.LumorasceneMain.FMX.cpp for construction and shutdown, .Messages.cpp for the
// window's messages and activation, and one file for each further group). Main thread
// only, but for what the message handle and the show controllers' callbacks post to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "FMX.Menus.h"
#include "FMX.Types.h"
#include "KV.MsgHandler.h"
#include "LM.Main.h"
#include "LM.Profile.Themes.h"
#include "mainIntf.h"
#include "mainIntf_Remote.h"

class TCustomAction;
class IlmPresentationEditor;
class TActionList;
class TFrame;
class TFrame_ContiguousSelector;
class TReport_ScheduleDetails;
class TReport_ScheduleSummary;
class TFrame_LivePreview;
class TFrame_LoadingStatus;
class TFrame_OutlineView;
class TFrame_PresentationPreview;
class TForm_LiveOutput;
class TlmFileMgr;
class TForm_Splash8;
class TkvButton;
class TkvFileSelector;
class TkvInterfaceColorSelector;
class TkvLibrarySelector;
class TkvBaseSelector;
class TkvPresentationSelector;
class TkvScheduleSelector;
class TkvScriptureSelector;
class TkvSearchLocator;
class TkvSlideSelector;
class TkvSlide;
class TkvSlideThumbnailInfo;
class TkvShowControllerShared;
class TkvSlideThumbnailBuilder;
class TkvSongSelector;
class TkvSpeedButton;
class TkvSplitterItem;
class TkvSplitterPanel;
struct TMainHookEvent;
class TLabel;
class TLayout;
class TMenuBar;
class TMenuItem;
class IlmOnlineBrowser;
class TPopupMenu;
class TTabControl;
class TTabItem;
class TTimer;
enum TCloseAction : uint8_t;
enum TkvAlertFocus : uint8_t;

// The main window's private message numbers on its handle.
constexpr uint32_t LM_HELPER_MESSAGE = 36901;
constexpr uint32_t LM_CHECK_FOR_UPDATES = 36902;
constexpr uint32_t LM_UPDATE_CHECK_DONE = 36903;
constexpr uint32_t LM_SHOW_PROFILE_MANAGER = 36920;
constexpr uint32_t LM_OPEN_PENDING_FILE = 36926;
constexpr uint32_t LM_MAIN_COMMAND = 36927;
// Its sub-code that shows the live content again (clear text, black and logo off).
constexpr int32_t LM_MAIN_SHOW_LIVE_CONTENT = 5;
// Its sub-code that refreshes the live preview's thumbnail mirroring (the web pane closed).
constexpr int32_t LM_MAIN_REFRESH_PREVIEW_MIRROR = 6;
constexpr uint32_t LM_RESET_SEARCH_FOCUS = 36928;
constexpr uint32_t LM_FOCUS_ACTIVE_ITEM_SELECTOR = 36929;

// Interface modes: where the live preview sits, beside the schedule (left) or with the live
// list (right).
enum TkvLivePreviewLoc : uint8_t { lplLeft, lplRight };

class TFormLumorasceneMain : public TlmMain, public IkvMain_Remote {
 public:
  explicit TFormLumorasceneMain(TComponent* AOwner);
  ~TFormLumorasceneMain() override;

  // Makes the window from its form text (Application()->CreateForm does the same).
  static TFormLumorasceneMain* CreateMainForm(TComponent* AOwner);

  // --- Controls (named in the form text) -------------------------------------------------
  TLayout* Layout_Hidden = nullptr;
  TLayout* Layout_Form = nullptr;
  TLayout* Layout_Main = nullptr;
  TLayout* Layout_Background = nullptr;
  TMenuBar* MenuBar_Main = nullptr;
  TMenuItem* MItem_File = nullptr;
  TMenuItem* MItem_Reopen = nullptr;
  TMenuItem* MItem_Profiles = nullptr;
  TMenuItem* MItem_Help = nullptr;
  TPopupMenu* PopupMenu_Reopen = nullptr;
  TPopupMenu* PopupMenu_Outputs = nullptr;
  TActionList* ActionList_Main = nullptr;
  TkvInterfaceColorSelector* InterfaceColorSelector = nullptr;
  TTimer* Timer_Live = nullptr;
  TTimer* Timer_ResourceSelectionChange = nullptr;

  TkvSplitterPanel* SplitterPanel_Main = nullptr;
  TkvSplitterPanel* SplitterPanel_Top = nullptr;
  TkvSplitterPanel* SplitterPanel_Live = nullptr;
  TkvSplitterPanel* SplitterPanel_Preview = nullptr;
  TkvSplitterPanel* SplitterPanel_LiveAndPreview = nullptr;
  TkvSplitterPanel* SplitterPanel_Resources = nullptr;
  TkvSplitterPanel* SplitterPanel_LiveOutputAndSchedule = nullptr;
  TkvSplitterPanel* SplitterPanel_Songs = nullptr;
  TkvSplitterPanel* SplitterPanel_Scriptures = nullptr;
  TkvSplitterPanel* SplitterPanel_Media = nullptr;
  TkvSplitterPanel* SplitterPanel_Presentations = nullptr;
  TkvSplitterPanel* SplitterPanel_Themes = nullptr;

  TLayout* Panel_Schedule = nullptr;
  TLayout* Panel_Preview = nullptr;
  TLayout* Panel_LivePreview = nullptr;
  TLayout* Panel_LiveSelector = nullptr;
  TLayout* Panel_Resources = nullptr;
  TLayout* Panel_ResourcePreview = nullptr;
  TLabel* Label_Schedule = nullptr;
  TLabel* Label_Preview = nullptr;
  TLabel* Label_Live = nullptr;
  TLabel* Label_LiveOutput = nullptr;

  TTabControl* TabControl_Resources = nullptr;
  TTabControl* TabControl_SongSearchLocatorBars = nullptr;
  TTabControl* TabControl_Scriptures = nullptr;
  TTabControl* TabControl_ScriptureSearchLocatorBars = nullptr;
  TTabControl* TabControl_ScriptureDownload = nullptr;
  TTabControl* TabControl_MediaSearchLocatorBars = nullptr;
  TTabControl* TabControl_PreviewSelector = nullptr;
  TTabControl* TabControl_LiveSelector = nullptr;
  TkvSpeedButton* Button_Songs = nullptr;
  TkvSpeedButton* Button_Scripture = nullptr;
  TkvSpeedButton* Button_Media = nullptr;
  TkvSpeedButton* Button_Presentations = nullptr;
  TkvSpeedButton* Button_Themes = nullptr;

  // The lists.
  TkvScheduleSelector* ScheduleSelector = nullptr;
  TkvSongSelector* SongSelector = nullptr;
  TkvScriptureSelector* ScriptureSelector = nullptr;
  TkvScriptureSelector* ScriptureDownloadSelector = nullptr;
  TkvFileSelector* MediaSelector = nullptr;
  TkvPresentationSelector* PresentationSelector = nullptr;
  TkvPresentationSelector* ThemeSelector = nullptr;
  // The library trees (empty panes until their lists are wired into the window) and the
  // contiguous schedule strip.
  TControl* SongLibrary = nullptr;
  TControl* ScriptureLibrary = nullptr;
  TControl* MediaLibrary = nullptr;
  TControl* PresentationLibrary = nullptr;
  TControl* ThemeLibrary = nullptr;
  TFrame_ContiguousSelector* ContiguousSelector = nullptr;
  // The preview and live slide lists (page 1 of their tab controls) and their outline views
  // (page 0), and the resource preview.
  TkvSlideSelector* SlideSelector_Prev = nullptr;
  TkvSlideSelector* SlideSelector_Live = nullptr;
  TFrame_OutlineView* Frame_PrevOutlineView = nullptr;
  TFrame_OutlineView* Frame_LiveOutlineView = nullptr;
  TFrame_PresentationPreview* Frame_ResourcePreview = nullptr;
  TFrame_LivePreview* Frame_LivePreview = nullptr;
  // The alerts popup while it is open (ShowAlertsPopup), else nil.
  TFrame* Frame_AlertsList = nullptr;
  TFrame* Frame_WebBrowser = nullptr;
  // The online song and media panes (blank without a browser).
  TControl* WebBrowser_SongOnline = nullptr;
  TControl* WebBrowser_MediaOnline = nullptr;

  TkvSearchLocator* SearchLocator_Songs = nullptr;
  TkvSearchLocator* SearchLocator_Scriptures = nullptr;
  TkvSearchLocator* SearchLocator_ScriptureDownload = nullptr;
  TkvSearchLocator* SearchLocator_Media = nullptr;
  TkvSearchLocator* SearchLocator_Presentations = nullptr;
  TkvSearchLocator* SearchLocator_Themes = nullptr;
  TkvSearchLocator* SearchLocator_SongsOnline = nullptr;
  TkvSearchLocator* SearchLocator_MediaOnline = nullptr;
  TFrame_LoadingStatus* Frame_LoadingStatusSong = nullptr;
  TFrame_LoadingStatus* Frame_LoadingStatusScriptures = nullptr;
  TFrame_LoadingStatus* Frame_LoadingStatusMedia = nullptr;
  TFrame_LoadingStatus* Frame_LoadingStatusPresentations = nullptr;
  TFrame_LoadingStatus* Frame_LoadingStatusThemes = nullptr;

  TkvSpeedButton* ToolButton_GoLive = nullptr;
  TkvSpeedButton* ToolButton_Live = nullptr;
  TkvSpeedButton* ToolButton_Logo = nullptr;
  TkvSpeedButton* ToolButton_BlackScreen = nullptr;
  TkvSpeedButton* ToolButton_Alerts = nullptr;
  TkvSpeedButton* ToolButton_Remote = nullptr;
  TkvSpeedButton* ToolButton_Web = nullptr;
  TkvSpeedButton* ToolButton_LiveFoldBackOuputSelect = nullptr;
  TkvSpeedButton* ToolButton_ResourceGoLive = nullptr;
  TkvSpeedButton* ToolButton_ResourceAddToSchedule = nullptr;
  TkvSpeedButton* ToolButton_ScheduleAction = nullptr;
  TLayout* kvSpacer_AlertsLogo = nullptr;
  TLayout* kvSpacer_GoLive = nullptr;
  TLayout* Spacer_Remote = nullptr;
  // The go-back tool bar of the live list (its button runs Action_GoBack).
  TLayout* ToolBar_GoBackLeft = nullptr;

  // The actions of the window, by name.
  TCustomAction* Action_ProfileMgr = nullptr;
  TCustomAction* Action_Options = nullptr;
  TCustomAction* Action_AutoExpandScheduleItemsOnDrag = nullptr;
  TCustomAction* Action_LogoOnLiveOutput = nullptr;
  TCustomAction* Action_BackoutLiveOutput = nullptr;
  TCustomAction* Action_ClearTextOnLiveOutput = nullptr;
  TCustomAction* Action_ShowLiveOutput = nullptr;
  TCustomAction* Action_GoLive = nullptr;
  TCustomAction* Action_ResourceMediaSetAsLogoBK = nullptr;
  TCustomAction* Action_ResourcePresentationSetAsLogoBK = nullptr;
  TCustomAction* Action_GoBack = nullptr;
  TCustomAction* Action_ScheduleClose = nullptr;
  // An action of the window by its name; nil when there is none.
  TCustomAction* FindAction(const String& Name);
  // The action named Name, made in the window's action list when there is none yet.
  TCustomAction* FindOrCreateAction(const String& Name);

  // --- TlmMain ----------------------------------------------------------------------------
  int32_t GetResourceTab() override;
  void SetResourceTab(int32_t Value) override;
  int32_t GetSongSelectorTab() override;
  void SetSongSelectorTab(int32_t Value) override;
  int32_t GetScriptureSelectorTab() override;
  void SetScriptureSelectorTab(int32_t Value) override;
  int32_t GetMediaSelectorTab() override;
  void SetMediaSelectorTab(int32_t Value) override;
  TControl* GetSongLibraryCtrl() override { return SongLibrary; }
  TControl* GetScriptureLibraryCtrl() override { return ScriptureLibrary; }
  TControl* GetMediaLibraryCtrl() override { return MediaLibrary; }
  TControl* GetPresentationLibraryCtrl() override { return PresentationLibrary; }
  TControl* GetThemeLibraryCtrl() override { return ThemeLibrary; }
  TkvBaseSelector* GetScheduleSelectorCtrl() override;
  TkvBaseSelector* GetSongSelectorCtrl() override;
  TkvBaseSelector* GetScriptureSelectorCtrl() override;
  TkvBaseSelector* GetScriptureDownloadSelectorCtrl() override;
  TkvBaseSelector* GetMediaSelectorCtrl() override;
  TkvBaseSelector* GetPresentationSelectorCtrl() override;
  TkvBaseSelector* GetThemeSelectorCtrl() override;
  // The online panes' browsers (their hosts while the browser is not in the program).
  TControl* GetSongSelectorWebCtrl() override;
  TControl* GetMediaSelectorWebCtrl() override;
  TkvInterfaceColorType GetInterfaceColorType() override;
  void GoLiveContextChanged(TkvGoLiveContext Value) override;
  void AltEnabledChanged(bool Value) override;
  void FoldBackEnabledChanged(bool Value) override;

  // --- IkvMain ----------------------------------------------------------------------------
  TkvPresentation* GetLiveGlobalTheme() override;
  TkvPresentation* GetSongTheme() override;
  TkvPresentation* GetLiveNurseryGlobalTheme() override;
  TkvPresentation* GetLiveMessageGlobalTheme() override;
  TkvPresentation* GetFoldBackMessageGlobalTheme() override;
  int64_t GetUserID() override { return FUserID; }
  // (RemoteControlActive, also of IkvMain_Remote: LMform.LumorasceneMain.FMX.Remote.cpp.)
  bool GetRemoteControlActive() override;
  void SetRemoteControlActive(bool Value) override;
  bool GetLiveShowing() override;
  void SetLiveShowing(bool Value) override;
  void GoLivePresentation(TkvPresentation* Presentation, bool IsResource, bool WantPrev, bool FromRemote) override;
  void UpdateLiveFoldBackOutputButton() override;
  void WebReady() override;

  // --- Construction, start-up and shutdown --------------------------------------------------
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormResize(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormDestroy(TObject* Sender);
  void AfterFirstShow();
  // Opens the command line's pending file (taken and cleared) when it names an existing file.
  void OpenPendingFile();
  void UpdateCaption();
  void SplashClosed(TForm_Splash8* Sender, TCloseAction& Action);
  // Opens a schedule file in the schedule list.
  void OpenScheduleFile(const String& FileName);
  // Writes the Open Recent list (at most ten entries, "0" the newest) to the schedules
  // settings.
  void SaveRecentSchedules();
  void AddToReopenList(const String& FileName);

  TkvShowController* ShowController() const { return FShowController.get(); }
  TkvShowControllerShared* ShowControllerShared() const { return FShowControllerShared.get(); }
  const Ref<IkvMsgHandle>& MsgHandle() const { return FMsgHandle; }
  bool LockUpdate() const { return FLockUpdate; }
  bool WantUpdate() const { return FWantUpdate; }
  // True once the window has closed (its shutdown has run).
  bool Closed() const { return FClosed; }
  bool ContiguousScheduleEnabled() const { return FContiguousScheduleEnabled; }
  bool InitialShownMain() const { return FInitialShownMain; }
  // The three default themes (the blank themes of new presentations).
  TkvPresentation* DefaultPresentationTheme() const { return FDefaultPresentationTheme.get(); }
  TkvPresentation* DefaultSongTheme() const { return FDefaultSongTheme.get(); }
  TkvPresentation* DefaultScriptureTheme() const { return FDefaultScriptureTheme.get(); }

  // --- Messages, activation and update status -----------------------------------------------
  void HandleAppMessage(const Ref<IkvMsgHandleMsg>& Msg);
  void FormActivationHandler(const TObject* Sender, const TMessageBase* Msg);
  void DownloadFilesDone();
  void StartUpdateCheck();
  void UpdateStatusTimer(TObject* Sender);
  bool IsLogoScreen();
  void SetIsLogoScreen(bool Value);
  bool IsBlackScreen();
  void SetIsBlackScreen(bool Value);
  void SetMainCanLogoScreen(bool Value);
  bool AltCanLogoScreen();
  void SetAltCanLogoScreen(bool Value);
  // The update check's result (message 36903).
  void UpdateCheckResult();
  // Message 36927 with its sub-code and value.
  void MainCommand(int32_t SubCode, int64_t Value);
  // When the application terminates: every device player is disconnected.
  void DisconnectDevicePlayers();
  TTimer* PendingUpdateStatusTimer() const { return FPendingUpdateStatusTimer; }

  // --- Profile themes, default themes and profile activation --------------------------------
  // The default theme of songs (ptSong), scripture passages (ptScripture) or anything else
  // for the live output: a theme of the theme library, else the default theme of its kind.
  TkvPresentation* GetDefaultTheme(TkvPresentationType PresentationType);
  // One slot: the stored choice of GlobalTheme's group for Template's kind (or, with NewType
  // ptTheme, the library theme NewID chosen; the current one again clears the choice) is
  // loaded into Slot; a missing, unready or other kind of row clears it; a media item becomes
  // a theme of the theme library. True when Slot now holds another theme. Nothing without an
  // output window.
  bool UpdateDefaultTheme(TForm_LiveOutput* OutputWin, TkvPresentation* GlobalTheme, TkvPresentation*& Slot,
                          TkvPresentation* Template, int64_t NewID, TkvPresentationType NewType, bool Reload,
                          bool UpdateConnections);
  bool LoadDefaultTheme(TForm_LiveOutput* OutputWin, TkvPresentation* GlobalTheme, TkvPresentation*& Slot,
                        TkvPresentation* Template, bool Reload, bool UpdateConnections);
  bool LoadLiveSongTheme(bool Reload, bool UpdateConnections);
  bool LoadLiveScriptureTheme(bool Reload, bool UpdateConnections);
  bool LoadLivePresentationTheme(bool Reload, bool UpdateConnections);
  bool LoadAltSongTheme(bool Reload, bool UpdateConnections);
  bool LoadAltScriptureTheme(bool Reload, bool UpdateConnections);
  bool LoadAltPresentationTheme(bool Reload, bool UpdateConnections);
  void SetLiveSongTheme(int64_t ThemeID);
  void SetLiveScriptureTheme(int64_t ThemeID);
  void SetLivePresentationTheme(int64_t ThemeID);
  bool SetAltSongTheme(int64_t ThemeID);
  bool SetAltScriptureTheme(int64_t ThemeID);
  bool SetAltPresentationTheme(int64_t ThemeID);
  // The black and logo presentations, then the six slots.
  void ApplyThemeDefaults(bool Reload);
  void RefreshThemeDefaults();
  // Reloads the slot (or logo) that shows the saved theme.
  void DefaultThemeChanged(TkvPresentation* Theme);
  // The live global theme and the live defaults to the thumbnail builder and the lists.
  void UpdateSelectorGlobals();
  void UpdateBlackPresentations();
  void UpdateLogoPresentations();
  // Frees the slots' themes that are not default themes and empties the six slots (close).
  void FreeDefaultThemeSlots();
  TkvPresentation* LiveSongTheme() const { return FLiveSongTheme; }
  TkvPresentation* LiveScriptureTheme() const { return FLiveScriptureTheme; }
  TkvPresentation* LivePresentationTheme() const { return FLivePresentationTheme; }
  TkvPresentation* AltSongTheme() const { return FAltSongTheme; }
  TkvPresentation* AltScriptureTheme() const { return FAltScriptureTheme; }
  TkvPresentation* AltPresentationTheme() const { return FAltPresentationTheme; }
  // Profile activation: the handlers of the file manager's change events, the load result's
  // check, the Profiles menu's entries, and the steps that bind and release the profile's data.
  int32_t CheckProfileLoadResult(int32_t Result);
  void ProfileMenuItemClick(TObject* Sender);
  // Raises EAbort (the change does not happen) when the schedule stays open.
  void BeforeProfileChange(TlmFileMgr* Sender);
  void ProfileChange(TlmFileMgr* Sender);
  void AfterProfileChange(TlmFileMgr* Sender);
  void UnloadProfileData(bool SaveSettings);
  void LoadProfileData();
  void ProfileActivated();
  void ShowMainLayout();
  void ResetLibrarySelections();
  // The live global theme's copyright style (slide "SONG", element "COPYRIGHT") onto the
  // alternate one's; values the live element does not have leave the alternate's alone.
  void CopyCopyrightStyleToAlt();
  bool DataLoaded() const { return FDataLoaded; }
  // Two seconds from now, through the main thread's queue also when called on it, the helper
  // program hears that the active profile's data changed (the cloud browser's popup closed).
  void QueueHelperDataChanged();

  // --- Output windows, options and the window's layout pairs --------------------------------
  // What an output window takes from its global theme ("C", Name + "_Output_Monitor" and
  // Name + "_Screen_Margins") for a window of WindowWidth x WindowHeight: sent as NDI video
  // (no monitor, margins or alpha window; the format's size from the desktop's corner), or
  // its custom rectangle, monitor, margins (fractions of the window's size, unusable ones 0)
  // and alpha-key monitor.
  struct TOutputWindowSettings {
    bool NDI = false;
    int32_t Format = 0;
    TRect CustomOutputRect;
    int32_t OutputMonitor = 0;
    TRect ScreenMargins;
    int32_t AlphaMonitor = 0;
  };
  static TOutputWindowSettings ReadOutputWindowSettings(TkvPresentation* GlobalTheme, const String& Name,
                                                        float WindowWidth, float WindowHeight);
  // A hidden output window (owned by the application) set up from GlobalTheme's settings.
  TForm_LiveOutput* CreateOutputWindow(TkvPresentation* GlobalTheme, const String& Caption, const String& Name,
                                       TkvPresentationDisplayMode DisplayMode, TkvPresentationDisplayType DisplayType,
                                       TkvShowController* MasterShowController, int32_t Tag);
  // The live window's nursery layer shows AlertText.
  void UpdateNurseryAlert(const String& AlertText);
  // The user wants optical drives kept spinning during live output: they spin only while it
  // wants that and live output is showing (showing or hiding live output sets it again).
  bool PreventDVDSpinDown() const { return FPreventDVDSpinDown; }
  void SetPreventDVDSpinDown(bool Value);
  // Stores the window's position under "Main_Window" (when it closes).
  void SaveMainWindowPosition();
  // Writes the changed profile themes: which of them changed.
  TkvProfileOptionChangeFlags StoreProfileOptions();
  // Stores the lists' view settings: the schedule list's zoom in the window settings, the
  // sort and layouts of the song, scripture, media, presentation, theme and scripture
  // download lists in their settings store. (The contiguous strip's follow once the strip is
  // wired into the window.)
  void SaveListSettings();
  // The Options command ("&Options...", also the application menu's "Settings..."): on only
  // while an options window can be made (TForm_Options).
  void UpdateOptionsAction();
  // Creates and wires the live, alternate and fold-back output windows, once: their previews,
  // sizes, default themes, the alternate and fold-back switches and the five alert layers.
  void ApplyOutputSettings();
  // Every preview, list and the main and shared show controllers take the live output's size.
  void UpdateOutputSizes();
  // The output windows' and the resource preview's show controllers lay their texts out again.
  void FontFallbacksChanged();
  // The schedule is closed first (a kept modified schedule keeps the window open); then the
  // live preview hides and the live output stops rendering.
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  // The first activation suppresses the system's automatic playing of inserted discs.
  void FormActivate(TObject* Sender);
  // The alternate output's default theme of a presentation's type (nil for web pages and
  // slide shows of the office program).
  TkvPresentation* GetDefaultAltTheme(TkvPresentationType PresentationType);
  // The live preview mirrors the alternate or the fold-back output instead of the live one.
  bool PreviewingAlt() const { return FPreviewingAlt; }
  bool PreviewingFoldBack() const { return FPreviewingFoldBack; }
  // True while the output windows are being made: the outputs' stacking check waits.
  bool BlockZOrderCheck() const { return FBlockZOrderCheck; }
  bool InitialActivated() const { return FInitialActivated; }

  // --- The options window and the profile options -------------------------------------------
  TCustomAction* Action_NurseryAlert = nullptr;
  TCustomAction* Action_MessageAlert = nullptr;
  TCustomAction* Action_FoldBackAlert = nullptr;
  // Runs the options window on the eight profile themes (data it cannot take is reset to the
  // defaults after a warning); OK stores and applies the options.
  void Action_OptionsExecute(TObject* Sender);
  // The options of the profile themes to the window and the outputs; Flags: the themes that
  // changed.
  void ApplyProfileOptions(TkvProfileOptionChangeFlags Flags);
  // Reloads the option files that changed and applies them; while the options window is open
  // it only notes the reload, which runs after a cancel.
  void ReloadProfileOptions();
  void ProfileOptionsChanged(TObject* Sender);
  bool WantLoadProfileOptions() const { return FWantLoadProfileOptions; }
  // The alert kinds the profile themes enable: nursery (the live nursery theme's first slide
  // shows its "NURSERY_ALERT" element), message (the live message theme's switch) and
  // fold-back message (fold-back output on and the fold-back message theme's switch).
  bool GetNurseryEnabled();
  bool GetMessageAlertEnabled();
  bool GetFoldBackMessageAlertEnabled();

  // === Library panes, library previews and the slide lists' pages ===========================
  // (LMform.LumorasceneMain.FMX.Library.cpp)
  TkvSpeedButton* SpeedButton_ScriptureViewSizer = nullptr;
  TkvSpeedButton* SpeedButton_MediaViewSizer = nullptr;
  TkvSpeedButton* SpeedButton_PresentationsViewSizer = nullptr;
  TkvSpeedButton* SpeedButton_ThemesViewSizer = nullptr;
  TkvSpeedButton* ToolButton_PrevSelectorViewSizer = nullptr;
  TkvSpeedButton* ToolButton_LiveSelectorViewSizer = nullptr;
  TPopupMenu* PopupMenu_ScriptureViews = nullptr;
  TPopupMenu* PopupMenu_MediaViews = nullptr;
  TPopupMenu* PopupMenu_PresentationViews = nullptr;
  TPopupMenu* PopupMenu_ThemeViews = nullptr;
  // The item lists' events. A key held in a list (other than Shift, Ctrl, Alt and Delete)
  // defers its preview until the key is released; Enter goes live or adds to the schedule.
  void SongSelectorSelChange(TObject* Sender);
  void SongSelectorBeforeDataChange(TObject* Sender);
  void SongSelectorDataChange(TObject* Sender);
  void SongSelectorKeyDown(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void SongSelectorKeyUp(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void SongSelectorMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void ScriptureSelectorSelChange(TObject* Sender);
  void ScriptureSelectorBeforeDataChange(TObject* Sender);
  void ScriptureSelectorDataChange(TObject* Sender);
  void ScriptureSelectorKeyDown(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void ScriptureSelectorKeyUp(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void ScriptureSelectorMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void MediaSelectorSelChange(TObject* Sender);
  void MediaSelectorBeforeDataChange(TObject* Sender);
  void MediaSelectorDataChange(TObject* Sender);
  void MediaSelectorKeyDown(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void MediaSelectorKeyUp(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void MediaSelectorMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void PresentationSelectorSelChange(TObject* Sender);
  void PresentationSelectorBeforeDataChange(TObject* Sender);
  void PresentationSelectorDataChange(TObject* Sender);
  void PresentationSelectorKeyDown(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void PresentationSelectorKeyUp(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void PresentationSelectorMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void ThemeSelectorSelChange(TObject* Sender);
  void ThemeSelectorBeforeDataChange(TObject* Sender);
  void ThemeSelectorDataChange(TObject* Sender);
  void ThemeSelectorKeyDown(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void ThemeSelectorKeyUp(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void ThemeSelectorMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  // Goes live or adds in the resource preview mode; elsewhere applies the theme chosen to the
  // preview or live list.
  void ThemeSelectorDBLClick(TObject* Sender);
  // The item list's popup menu becomes the item menu of its kind.
  void ItemContextPopup(TObject* Sender, const TPointF& ScreenPoint, bool& Handled);
  void ScriptureDownloadSelectorSelChange(TObject* Sender);
  void ScriptureDownloadSelectorBeforeDataChange(TObject* Sender);
  void ScriptureDownloadSelectorDataChange(TObject* Sender);
  void ItemSelectorDBLClick(TObject* Sender);
  // A double click on the preview slide list or its outline view.
  void PreviewDBLClick(TObject* Sender);
  void TabControl_ResourcesChange(TObject* Sender);
  // Fires 500 ms after a drag last moved over a resource tab button: the tab changes when
  // the pointer is still over that button.
  void Timer_ResourceSelectionChangeTimer(TObject* Sender);
  // The resource tab button under a dragged item (set by the buttons' drag-over handler).
  TkvSpeedButton* ResourceLastControl() const { return FResourceLastControl; }
  void SetResourceLastControl(TkvSpeedButton* Button);
  void UpdateResourceButtons();
  void FocusLibrarySearch();
  // The search locator of the library shown (LibraryResourceSelectorType); nil for others.
  TkvSearchLocator* LibrarySearchLocator();
  void RefreshFeedPreview();
  // The preview-changed handlers: while their list's key is held they only note the change.
  void SchedulePreviewChanged();
  void SongPreviewChanged();
  void ScripturePreviewChanged();
  void MediaPreviewChanged();
  void PresentationPreviewChanged();
  void ThemePreviewChanged();
  // The scripture tab follows the user setting "Scriptures_Enabled".
  void UpdateScriptureTabVisibility();
  void UpdateScriptureViewSizer();
  void UpdateMediaViewSizer();
  void UpdatePresentationViewSizer();
  void UpdateThemeViewSizer();
  void UpdateScheduleCaption();
  // Shows a slide list's ledger (outline) page or its thumbnails and sets its view-size icon.
  void ApplySlideListView(bool IsPreview, TTabControl* TabControl, TkvSlideSelector* List, TkvSpeedButton* Button,
                          TFrame_OutlineView* OutlineView, bool Ledger);
  // The view-size icon index (into "view_large" ... "view_tiles") of a library list's zoom,
  // and of a slide list's thumbnail zoom.
  static int32_t LibraryViewSizeIcon(int32_t UserZoom);
  static int32_t SlideListViewSizeIcon(int32_t UserZoom);
  bool LockSongPreview() const { return FLockSongPreview; }
  bool WantSongPreviewChanged() const { return FWantSongPreviewChanged; }
  int32_t ForceProportionalSize() const { return FForceProportionalSize; }
  // === end of library panes ==================================================================
  // === Going live (LMform.LumorasceneMain.FMX.GoLive.cpp) ===================================
  // One go-live step to the three outputs: live GoLive, the alternate GoLive and the
  // fold-back GoLiveLow unless their state is lsNone, then the live controller prepares (its
  // children with it).
  void GoLiveSlide(TkvGoLiveState GoLiveStateLive, TkvGoLiveState GoLiveStateAlt, TkvGoLiveState GoLiveStateFoldBack,
                   TkvSlide* Slide, TkvSlide* AltSlide, TkvSlide* FoldBackSlide);
  // Another slide of the live presentation on every output that follows it.
  void GoLiveSlide(TkvSlide* Slide);
  // The fold-back output's next-item line (only stored while the fold-back output is off).
  void UpdateFoldBackNextItem(const String& NextItem);
  const String& FoldBackNextItem() const noexcept { return FFoldBackNextItem; }
  bool IsLiveSameAsSelector();
  bool IsLiveSameAsSchedule();
  // The live show controller's slide change: the remote clients and the live selectors follow.
  void LiveSlideChange(TObject* Sender);
  void SyncLiveSelection();
  void SetLiveScriptureRange(int64_t RangeID);
  void ShowScriptureRange(int64_t RangeID);
  int64_t LiveScriptureRangeID() const noexcept { return FLiveScriptureRangeID; }
  // The global themes of the outputs (the active profile's; nil before one is loaded).
  TkvPresentation* GetAltGlobalTheme();
  TkvPresentation* GetFoldBackGlobalTheme();
  TkvPresentation* GetAltOutMessageGlobalTheme();
  TkvPresentation* GetAltOutNurseryGlobalTheme();
  // The schedule's selection, or the library item of the resource preview, to the preview
  // (WantPrev) or live.
  void GoLiveFromSchedule(bool WantPrev);
  void GoLiveFromResource(bool WantPrev);
  // Remote requests: a schedule item (at the slide of that row id, 0 for its own), a slide of a
  // schedule item; false when the item or slide is not there.
  bool GoLiveScheduleItem(int64_t PresID, int64_t SlideRowID);
  bool GoLiveScheduleSlide(int32_t Index, int32_t SlideNo);
  // A double click on a library item or a preview: live while the output shows, else added.
  void GoLiveOrAddToSchedule();
  void AddSelectedToSchedule();
  TkvPresentation* GetPreviewPresentation();
  TkvPresentation* GetLiveSelectorPresentation();
  TkvPresentationType PrevPresentationType();
  TkvPresentationType LivePresentationType();
  void Action_GoLiveExecute(TObject* Sender);
  void Action_GoBackExecute(TObject* Sender);
  int32_t LockSlideSelector_LiveSelChange() const noexcept { return FLockSlideSelector_LiveSelChange; }
  const String& LastLiveHash() const noexcept { return FLastLiveHash; }
  const String& LastPrevHash() const noexcept { return FLastPrevHash; }
  // Emptied so that the next library selection builds its preview again.
  void ClearLastPrevHash() { FLastPrevHash.clear(); }
  TkvRSRecordType LastGoLiveRecType() const noexcept { return FLastGoLiveRecType; }
  TkvRSRecordType RemoteLastGoLiveRecType() const noexcept { return FRemoteLastGoLiveRecType; }
  int32_t RemoteScheduleIndex() const noexcept { return FRemoteScheduleIndex; }
  bool WantLastSlide() const noexcept { return FWantLastSlide; }
  void SetWantLastSlide(bool Value) noexcept { FWantLastSlide = Value; }
  TkvResourceContext LastPrevResourceType() const noexcept { return FLastPrevResourceType; }
  void SetLastPrevResourceType(TkvResourceContext Value) noexcept { FLastPrevResourceType = Value; }
  // === end of going live ====================================================================

  // === Schedule and slide lists (LMform.LumorasceneMain.FMX.Lists.cpp) ======================
  // The schedule list's events. A key held in the list (other than Shift, Ctrl, Alt and
  // Delete) defers its preview until the key is released; Enter sends the selected item live.
  void ScheduleSelectorSelChange(TObject* Sender);
  void ScheduleSelectorKeyDown(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void ScheduleSelectorKeyUp(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void ScheduleSelectorMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void ScheduleSelectorDBLClick(TObject* Sender);
  // Before the list's context menu shows: its menu is the schedule menu, prepared for what
  // the list holds and has selected.
  void ScheduleSelectorContextPopup(TObject* Sender, const TPointF& ScreenPoint, bool& Handled);
  void ScheduleSelectorModifiedChange(TObject* Sender);
  void ScheduleSelectorActiveChange(TObject* Sender);
  void ScheduleSelectorFileNameChanged(TObject* Sender);
  // A modified schedule closes only after the operator's answer: No, or Yes and a save that
  // left it unmodified.
  void ScheduleSelectorCloseSchedule(TObject* Sender, bool& CanClose);
  // The preview and live slide lists: the operator's choice of slides (ignored while the
  // go-live code moves the live selection itself) and an edit of the shown presentation.
  void SlideSelector_SelChange(TObject* Sender);
  void SlideSelectorChange(TObject* Sender);
  // Posts the "show the live content again" command (clear text, black and logo off).
  void SlideSelector_LiveDBLClick(TObject* Sender);
  // The contiguous strip's choice of a slide, and leaving the strip.
  void ContiguousSelChange(TObject* Sender);
  void ContiguousSelectorExit(TObject* Sender);
  // The four slide-navigation keys, once a press has been matched to one of them.
  enum class TSlideNavigation : uint8_t { Next, Prev, First, Last };
  // The preview side: the preview slide list steps (Right, Left, its first or last row), else
  // the preview outline view takes Right, Left, Home or End; all without modifiers. Key
  // becomes 0; true.
  bool PreviewSlideNavigation(TSlideNavigation Which, uint16_t& Key);
  // The live side: swallowed (Key 0, true) while the go-live code moves the live selection;
  // Enter first shows the live content again; without a matched key false; else the live
  // presentation moves by builds (or to its first or last slide), Key 0, true.
  bool LiveSlideNavigation(std::optional<TSlideNavigation> Which, uint16_t& Key);
  // The same, from a press: the slide-navigation hot keys ("SlideNextKeys", "SlidePrevKeys",
  // "SlideFirstKeys", "SlideLastKeys") matched first; a press none matches is left (false),
  // but on the live side Enter still shows the live content again and a press during the
  // go-live code's own move is swallowed.
  bool PreviewNavigationKey(uint16_t& Key, char16_t KeyChar, TShiftState Shift);
  bool LiveNavigationKey(uint16_t& Key, char16_t KeyChar, TShiftState Shift);
  // The live slide list's own key handler (the preview list's passes its keys on).
  void SlideSelector_LiveKeyDown(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  bool LockSchedulePreview() const noexcept { return FLockSchedulePreview; }
  bool WantSchedulePreviewChanged() const noexcept { return FWantSchedulePreviewChanged; }
  // === end of schedule and slide lists ========================================================

  // === Live output: visibility, black and logo, stacking (LMform.LumorasceneMain.FMX.LiveOutput.cpp)
  // Shows the output windows (the live one, or the live preview window while the live output
  // is sent as NDI video; the enabled fold-back and alternate ones not sent as NDI video) and
  // keeps the display and the system awake, or hides them all and ends both the keep-awake
  // request and the drives' keep-alive; then restacks. Nothing without a live output window.
  void ShowOrHideLiveWindow();
  // The go-live state that makes an output with its controller's black and logo flags show
  // what is requested.
  static TkvGoLiveState BlackLogoGoLiveState(bool Black, bool Logo, bool ControllerBlack, bool ControllerLogo);
  // Sends the requested black and logo state to the live and alternate outputs (only what
  // changes) and to the remote-control delegate, and sets the live renderer's remote stream.
  // Nothing unless both windows exist.
  void ApplyBlackLogoState();
  // Every 500 ms: the Live button blinks (empty text in the on phase) while the output shows.
  void Timer_LiveTimer(TObject* Sender);
  bool FlashingLive() const { return FFlashingLive; }
  bool WantWebReady() const { return FWantWebReady; }
  // The remote image stream is wanted: an active delegate that wants the live preview, and
  // neither black nor logo on.
  bool WantRemoteStream();
  // The live output's renderer streams to remote clients exactly when WantRemoteStream says so.
  void ApplyRemoteStream();

  // The stacking of the output windows and the main window: with LiveOutputOnTop the outputs
  // above the main window, else below it.
  struct TLiveOutputStackWindows {
    TCommonCustomForm* Main = nullptr;
    TCommonCustomForm* LivePreview = nullptr;
    TCommonCustomForm* Live = nullptr;
    TCommonCustomForm* LiveLayered = nullptr;
    TCommonCustomForm* FoldBack = nullptr;
    TCommonCustomForm* FoldBackLayered = nullptr;
    TCommonCustomForm* Alt = nullptr;
    TCommonCustomForm* AltLayered = nullptr;
    TCommonCustomForm* LiveAlpha = nullptr;
    TCommonCustomForm* AltAlpha = nullptr;
    // The modal form of the program being shown (nil: none, the main window is current).
    TCommonCustomForm* Modal = nullptr;
  };
  struct TLiveOutputStack {
    std::vector<TCommonCustomForm*> TopFirst;
    TCommonCustomForm* Activate = nullptr;
  };
  // The windows top first (absent ones left out) and the one to activate afterwards.
  static TLiveOutputStack LiveOutputStackOrder(bool OnTop, const TLiveOutputStackWindows& Windows);
  TLiveOutputStackWindows LiveOutputStackWindows();
  bool LiveOutputOnTop() const { return FLiveOutputOnTop; }
  void SetLiveOutputOnTop(bool Value);
  // Restacks the windows now through the host's stacking service.
  void UpdateLiveOutputZOrder();
  // False (and nothing locked) before the first show; else the window's paint lock, with a
  // redraw lock sent first while an online list shows. EndPaintLock only after true.
  bool BeginPaintLock();
  void EndPaintLock();
  // The live preview's type changed: clear text is for songs, scripture and presentations.
  void LivePreviewTypeChange(TObject* Sender);
  void LiveOutputShowHideGDIWin(TObject* Sender);
  void UpdateLiveOutputZOrderEvent(TObject* Sender);
  // The Live actions' handlers and the output frames' events.
  void BindLiveOutputActions();
  void BindLiveOutputWindows();
  TForm_LiveOutput* FormLivePreview() const { return FFormLivePreview; }
  // A click on the program's dock icon restores the window when it is minimized.
  void DockIconClick(TMainHookEvent& Event);
  // === end of live output =====================================================================

  // === Hot keys and the key dispatch (LMform.LumorasceneMain.FMX.Keys.cpp) ====================
  // The listener of the process-wide key and mouse hooks: a key down goes to HotKeyDown, a key
  // up to HotKeyUp, and a handled key goes no further; a button held down defers the go-live
  // context's change to its release (during a drag through message 36927, sub-code 2).
  void MessageHookHandler(TMainHookEvent& Event);
  // The focus moved within the window: the go-live context follows the focused control.
  void FormFocusChanged(TObject* Sender);
  // Which configured key acts where: Ctrl+Tab is swallowed, F10, Esc and Ctrl+Space restack
  // the live output, then black, logo, clear text and go-live, the strip's Esc, the schedule
  // and slide keys, and, while an output window is active, the live slide list's keys.
  bool HotKeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  // The live slide list's key up while the live output window is the active form.
  bool HotKeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  // False while a modal form of the program is open or a web page has the focus; in an edit
  // box only with Alt.
  bool CanUseHotKey(TShiftState Shift);
  bool MouseIsDown() const noexcept { return FMouseDown; }
  TkvGoLiveContext WantGoLiveContext() const noexcept { return FWantGoLiveContext; }
  // === end of hot keys ========================================================================
  // === Drops (LMform.LumorasceneMain.FMX.Drops.cpp) =========================================
  // What a drag may do at the row under the pointer: be inserted as new items (New), applied
  // onto the row's single item (Over: background media or a theme), or merged into the row's
  // item (Node). Target: the row's presentation type (ptNone: no row); Dragged: the dragged
  // types; Single: one item dragged; NodeAllowed/NeedCtrl: whether merging is possible at all
  // and whether it needs Ctrl (CtrlDown: Ctrl held in the drag now); Usage: the dragged media
  // item's usage. Over and Node keep their values where the rule does not decide them.
  static void DropRule(TkvPresentationType Target, bool TargetInteractive, const TkvPresentationTypes& Dragged,
                       bool Single, bool NodeAllowed, bool NeedCtrl, TkvMediaUsageType Usage, bool CtrlDown, bool& New,
                       bool& Over, bool& Node);
  // Whether an item of type Applied (media or a theme) may be applied to a presentation of
  // type Target.
  static bool CanApplyToPresentationType(TkvPresentationType Target, TkvPresentationType Applied);
  // The drag handlers of the schedule list, the slide lists, the contiguous strip and the
  // five library trees (assigned by BindDrops).
  void ScheduleSelectorDragOverEx(TObject* Sender, const TDragObject& Data, const TPointF& Point, int32_t Index,
                                  bool& AcceptNew, bool& AcceptOver, bool& AcceptNode);
  void ScheduleSelectorDragDrop(TObject* Sender, const TDragObject& Data, const TPointF& Point);
  void SlideSelectorDragOverEx(TObject* Sender, const TDragObject& Data, const TPointF& Point, int32_t Index,
                               bool& AcceptNew, bool& AcceptOver, bool& AcceptNode);
  void SlideSelectorDragDrop(TObject* Sender, const TDragObject& Data, const TPointF& Point);
  void ContiguousDragOverEx(TObject* Sender, const TDragObject& Data, const TPointF& Point, int32_t Index,
                            bool& AcceptNew, bool& AcceptOver, bool& AcceptNode);
  void ContiguousDragDrop(TObject* Sender, const TDragObject& Data, const TPointF& Point);
  void SongDragOverEx(TObject* Sender, const TDragObject& Data, const TPointF& Point, int32_t Index, bool& AcceptNew,
                      bool& AcceptOver, bool& AcceptNode);
  void ScriptureDragOverEx(TObject* Sender, const TDragObject& Data, const TPointF& Point, int32_t Index,
                           bool& AcceptNew, bool& AcceptOver, bool& AcceptNode);
  void MediaDragOverEx(TObject* Sender, const TDragObject& Data, const TPointF& Point, int32_t Index, bool& AcceptNew,
                       bool& AcceptOver, bool& AcceptNode);
  void PresentationDragOverEx(TObject* Sender, const TDragObject& Data, const TPointF& Point, int32_t Index,
                              bool& AcceptNew, bool& AcceptOver, bool& AcceptNode);
  void ThemeDragOverEx(TObject* Sender, const TDragObject& Data, const TPointF& Point, int32_t Index, bool& AcceptNew,
                       bool& AcceptOver, bool& AcceptNode);
  void SongLibraryDragDrop(TObject* Sender, const TDragObject& Data, const TPointF& Point);
  void ScriptureLibraryDragDrop(TObject* Sender, const TDragObject& Data, const TPointF& Point);
  // Without a source: files from the desktop, imported into the media kind the media list
  // shows (only the files of that kind).
  void MediaLibraryDragDrop(TObject* Sender, const TDragObject& Data, const TPointF& Point);
  void PresentationLibraryDragDrop(TObject* Sender, const TDragObject& Data, const TPointF& Point);
  void ThemeLibraryDragDrop(TObject* Sender, const TDragObject& Data, const TPointF& Point);
  // A library tree's drop and drag-over: folders and collections moved within the tree, the
  // item list's selection added to a collection (a new one onto a group or folder).
  void CollectionTreeDragDrop(TObject* Sender, const TDragObject& Data, TkvLibrarySelector* Tree,
                              TkvBaseSelector* Items);
  void CollectionTreeDragOver(TObject* Sender, const TDragObject& Data, TkvLibrarySelector* Tree,
                              TkvBaseSelector* Items, int32_t Index, bool& Accept);
  // Assigns the drag handlers to the lists, and to the trees and the strip where the window
  // holds them.
  void BindDrops();
  // === end of drops ===========================================================================
  // === Remote control (LMform.LumorasceneMain.FMX.Remote.cpp) ================================
  // --- IkvMain_Remote: what the remote delegate asks on the main thread ---
  // Logo and black toggle whatever the argument; clear follows it while its action is enabled.
  void RemoteLogoChange(bool Value) override;
  void RemoteBlackChange(bool Value) override;
  void RemoteClearChange(bool Value) override;
  // The pending schedule item (RemoteScheduleIndex) moves; nothing goes live.
  void RemotePrevSchedule() override;
  void RemoteNextSchedule() override;
  // Slide and build steps of the live presentation.
  void RemotePrevSlide() override;
  void RemoteNextSlide() override;
  void RemotePrevBuild() override;
  void RemoteNextBuild() override;
  // Slide 1 of the pending schedule item, else the live presentation's first slide.
  void RemoteGotoStartOfPres() override;
  void RemoteGotoStartOfSlide() override;
  // The live controller's media.
  void RemotePlayPauseToggle() override;
  void RemotePlay() override;
  void RemotePause() override;
  void RemoteGotoScheduleNo(int32_t Value) override;
  // Slide Value of the pending schedule item, else of the live presentation.
  void RemoteGotoSlideNo(int32_t Value) override;
  void RemoteGotoSlideRowID(TkvRSRecordType RecType, int64_t PresRowID, int64_t SlideRowID) override;
  // Answers the delegate (UpdateSlideInfo or SlideInfoError); true when the row was found.
  bool RemoteGetSlideInfo(TkvRSSlideInfo& SlideInfo) override;
  void RemoteGetSlideImage(TkvRSSlideInfo& SlideInfo) override;
  // A picture of the row handed to the delegate when one is cached; none: no answer.
  void RemoteGetSlideImageByRowID(TkvRSRecordType RecType, int64_t PresRowID, int64_t SlideRowID, int32_t Width,
                                  int32_t Height) override;
  // --- the remote-control state of the window ---
  bool RemoteControlEnabled() const noexcept { return FRemoteControlEnabled; }
  void SetRemoteControlEnabled(bool Value);
  const String& RemoteControlDisplayName() const noexcept { return FRemoteControlDisplayName; }
  void SetRemoteControlDisplayName(const String& Value);
  // The operator's stored wish (RemoteControlActive is the delegate's answer).
  bool RemoteControlActiveWanted() const noexcept { return FRemoteControlActive; }
  TCustomAction* Action_RemoteControlEnabled = nullptr;
  void Action_RemoteControlEnabledExecute(TObject* Sender);
  // The server's client list changed (message 36927, sub-code 3).
  void RemoteServerChanged();
  // The server's name and switch, the tool button's picture and place, the action, the live
  // renderer's remote stream, and (with Save, once the window has been shown) the settings.
  // Nothing while there is no delegate.
  void UpdateRemoteControlState(bool Save);
  void SendLiveSlideImageToRemote();
  // The shared show controller's new picture (its thumbnail thread): to the delegate only.
  void OnLiveSharedThreadNewImage(TkvShowControllerShared* Sender, TkvSlideThumbnailInfo* ThumbnailInfo);
  // The remote-control part of the start-up: the delegate, the action, the shared controller's
  // picture event, then the three properties from the remote-control settings.
  void StartRemoteControl();
  int64_t RSLastChangedRev() const noexcept { return FRSLastChangedRev; }
  int64_t RSLastNonPairedRev() const noexcept { return FRSLastNonPairedRev; }
  void SetRSLastNonPairedRev(int64_t Value) noexcept { FRSLastNonPairedRev = Value; }
  // === end of remote control =================================================================
  // === Tool buttons and item menus (LMform.LumorasceneMain.FMX.Menus.cpp) ===================
  // The item action menus of the library lists, the add-theme menu and the output selector's
  // entries (named in the form text); each menu is prepared when it opens.
  TPopupMenu* PopupMenu_AddTheme = nullptr;
  TPopupMenu* PopupMenu_ThemeItemAction = nullptr;
  TPopupMenu* PopupMenu_GenericMediaItemAction = nullptr;
  TPopupMenu* PopupMenu_VideoMediaItemAction = nullptr;
  TPopupMenu* PopupMenu_ImageMediaItemAction = nullptr;
  TPopupMenu* PopupMenu_FeedMediaItemAction = nullptr;
  TPopupMenu* PopupMenu_PresentationItemAction = nullptr;
  TMenuItem* MenuItem_NewThemeItem = nullptr;
  TMenuItem* MenuItem_AddThemeItem = nullptr;
  TMenuItem* MenuItem_EditThemeItem = nullptr;
  TMenuItem* MItem_ThemeSetAsDefault = nullptr;
  TMenuItem* MItem_ThemeSetAsAltDefault = nullptr;
  TMenuItem* MenuItem_EditResourceItem = nullptr;
  TMenuItem* MItem_GenericMediaSetAs = nullptr;
  TMenuItem* MItem_EditPresentation = nullptr;
  TMenuItem* MenuItem_LiveOutput = nullptr;
  TMenuItem* MenuItem_AltOutput = nullptr;
  TMenuItem* MenuItem_FoldBackOutput = nullptr;
  // The library resource actions these menus show (their commands are bound by the library
  // resource and theme commands).
  TCustomAction* Action_ResourceThemeDelete = nullptr;
  TCustomAction* Action_ResourceThemeEdit = nullptr;
  TCustomAction* Action_ResourceSongThemeEdit = nullptr;
  TCustomAction* Action_ResourceScriptureThemeEdit = nullptr;
  TCustomAction* Action_ResourcePresentationThemeEdit = nullptr;
  TCustomAction* Action_ResourceThemeSetAs = nullptr;
  TCustomAction* Action_ResourceThemeSetAsSongTheme = nullptr;
  TCustomAction* Action_ResourceThemeSetAsScriptureTheme = nullptr;
  TCustomAction* Action_ResourceThemeSetAsPresentationTheme = nullptr;
  TCustomAction* Action_ResourceThemeSetAsAltSongTheme = nullptr;
  TCustomAction* Action_ResourceThemeSetAsAltScriptureTheme = nullptr;
  TCustomAction* Action_ResourceThemeSetAsAltPresentationTheme = nullptr;
  TCustomAction* Action_ResourceThemeNew = nullptr;
  TCustomAction* Action_ResourceSongThemeNew = nullptr;
  TCustomAction* Action_ResourceScriptureThemeNew = nullptr;
  TCustomAction* Action_ResourcePresentationThemeNew = nullptr;
  TCustomAction* Action_ResourceVideoEdit = nullptr;
  TCustomAction* Action_ResourceImageEdit = nullptr;
  TCustomAction* Action_ResourceAudioEdit = nullptr;
  TCustomAction* Action_ResourceFeedEdit = nullptr;
  TCustomAction* Action_ResourceDVDEdit = nullptr;
  TCustomAction* Action_CopyToTheme = nullptr;
  // The new-theme action of the theme kind the theme library shows.
  TCustomAction* ThemeNewAction();
  // Tool buttons.
  void ToolButton_ScheduleActionMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void ToolButton_AddThemeItemClick(TObject* Sender);
  void ToolButton_ResourceAddToScheduleClick(TObject* Sender);
  void ToolButton_ResourceGoLiveClick(TObject* Sender);
  void ToolButton_AlertsSelect(TObject* Sender);
  // Menus prepared as they open.
  void PopupMenu_AddThemePopup(TObject* Sender);
  void PopupMenu_ThemeItemActionPopup(TObject* Sender);
  void PopupMenu_GenericMediaItemActionPopup(TObject* Sender);
  // The video, image and feed menus.
  void PopupMenu_MediaItemActionPopup(TObject* Sender);
  void PopupMenu_PresentationItemActionPopup(TObject* Sender);
  // The output the live preview shows: Live, Alternate (1) or FoldBack (2) by the entry's tag.
  void PopupMenu_OutputsPopup(TObject* Sender);
  void MenuItem_OutputClick(TObject* Sender);
  // The alerts popup, anchored to the Alerts button, once at a time; its tab, splitter and
  // size are stored when it closes. Nothing while the alert windows are not in the program.
  void ShowAlertsPopup(TkvAlertFocus AlertFocus);
  // An entry of the recent-schedule lists: its text with "&&" read as "&" is opened.
  void ReopenMenuItemClick(TObject* Sender);
  // The remote-devices popup below the Remote button: the button's tag is 1 while it is open;
  // afterwards the changed clients and MIDI controls are saved, the non-paired revision seen
  // is kept, and a MIDI control the list asked to edit gets its dialog once the popup has gone.
  void ToolButton_RemoteSelect(TObject* Sender);
  // While the remote-devices popup is open (a close of the MIDI controls asked for meanwhile
  // runs after it).
  bool InRemotePopup() const noexcept { return FInRemotePopup; }
  // The compatibility fonts changed (the font dialogs): both outline views lay out again.
  void SuperfontsChanged();
  // The demo-data check (message 36927 code 1, and the demo-data command with IsManual): the
  // song, media, presentation and theme lists are refreshed when it changed the data.
  void RunCheckForDemoData(bool IsManual);
  // The schedule's gear button: its drop-down is the schedule menu prepared for the schedule
  // list.
  void kvSpeedButton_ScheduleActionDropDown(TObject* Sender);
  // The library panes' gear buttons: the collection menu of the current tab's library tree; the
  // lists' gear buttons: the item menu of the active list. A press on a gear (or on the theme
  // list's plus button) first moves the focus to that tree or list, so that the menu's
  // commands act on it.
  void ToolButton_LibraryActionDropDown(TObject* Sender);
  void ToolButton_LibraryActionMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void ToolButton_ItemActionDropDown(TObject* Sender);
  void ToolButton_ItemActionMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void ToolButton_ItemAddMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  // The row id of the list's focused item (0 none).
  static int64_t FocusedRowID(TkvBaseSelector* List);
  // === end of tool buttons and item menus ===================================================
  // === Outline views (LMform.LumorasceneMain.FMX.Outline.cpp) ================================
  // The live and preview outline views' editors (page 0 of TabControl_LiveSelector and
  // TabControl_PreviewSelector; the slide lists are page 1). Events of an editor without the
  // focus are ignored.
  // Moving through the live outline: several (or no) slides selected take the preview path;
  // else the slide goes live, or the editor's presentation when it differs from the live one
  // (or nothing is live). Ignored while the go-live code drives the live selectors.
  void Frame_LiveOutlineViewOutlineEditActiveSlideChange(TObject* Sender);
  // With a slide selected: the "show the live content again" command is posted.
  void Frame_LiveOutlineViewOutlineEditDBLClick(TObject* Sender);
  void Frame_LiveOutlineViewOutlineEditKeyDown(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  // Edited slides: the live outline writes the schedule's item back (stacked layout, schedule
  // context only; the schedule list's write marks the schedule modified); the preview outline
  // writes it back and marks the schedule modified (schedule context), and side by side
  // reloads the resource preview.
  void Frame_LiveOutlineViewOutlineEditShowChanged(TObject* Sender);
  void Frame_PrevOutlineViewOutlineEditShowChanged(TObject* Sender);
  // The resource preview follows the preview outline's slide.
  void Frame_PrevOutlineViewOutlineEditActiveSlideChange(TObject* Sender);
  // Drags onto either editor (the live one only in the stacked layout): the slide lists'
  // sources and answers, and the editor's own slides moved.
  void Frame_OutlineViewOutlineEditDragDrop(TObject* Sender, const TDragObject& Data, const TPointF& Point);
  void Frame_OutlineViewOutlineEditDragOverEx(TObject* Sender, const TDragObject& Data, const TPointF& Point,
                                              int32_t Index, bool& AcceptNew, bool& AcceptOver);
  // A theme (or a media item of the theme list) dragged onto the resource preview: accepted
  // when it suits the previewed presentation's type, and applied to every slide of the
  // preview's slide list or outline, whichever page shows.
  void CanDropPreviewTheme(TObject* Sender, const TDragObject& Data, const TPointF& Point, TDragOperation& Operation);
  void DropPreviewTheme(TObject* Sender, const TDragObject& Data, const TPointF& Point);
  // The theme list's selection applied where the operator works: the live side in the
  // stacked layout, the resource preview in the resource-preview and contiguous layouts, the
  // preview side side by side. Nothing without a selection or when it does not suit.
  void ApplyThemeFromSelector(TkvPresentationSelector* Selector);
  // The resource preview's slide changed: side by side, the preview slide list and outline
  // follow it.
  void PreviewSlideChange(TObject* Sender);
  // The two editors' events and the resource preview's drag events (construction).
  void BindOutlineViews();
  // The resource preview's show controller reports its slide changes to PreviewSlideChange;
  // again whenever the preview's presentation window was made anew.
  void BindPreviewSlideChange();
  // The answers of a slide list or outline showing Target to a drag from the library lists or
  // from Self (the list itself): Slide is the slide under the pointer (nil: none). Songs,
  // scriptures and presentations are taken only in the schedule context.
  void SlideDropAnswer(TObject* Self, TkvPresentation* Target, TkvSlide* Slide, const TDragObject& Data,
                       bool& AcceptNew, bool& AcceptOver);
  // === end of outline views ===================================================================
  // === Context menus and small commands (LMform.LumorasceneMain.FMX.Context.cpp) =============
  // The schedule list's menu (PopupMenu_Schedule) prepared for the list Sender: the title and
  // note entries shown for a whole item, the rest enabled by the selection and the schedule.
  TPopupMenu* SchedulePopupMenu(TObject* Sender);
  // The item menu of the library shown (nil for none), its delete entry shown, enabled and
  // worded for what Selector shows, its one-item (tag 1) and schedule (tag 2) entries enabled,
  // and Selector's standard entries appended.
  TPopupMenu* ItemPopupMenu(TkvBaseSelector* Selector);
  // The collection menu of the library shown (the scripture library has its own).
  TPopupMenu* CollectionPopupMenu(TObject* Sender);
  // The library tree whose collection commands are active (nil: none); a change updates them.
  void SetCollectionContext(TControl* Value);
  // The collection commands enabled (and shown) for the selected node of that tree.
  void UpdateCollectionActions();
  // An open dialog for several existing files (Title; FilterCaption such as "Video Files|",
  // then "*" and each extension, then "|All Files|*.*"; FilterCaption alone without
  // extensions), starting in the folder remembered as "last_resource_path"; the chosen
  // files go to Selector (a media, presentation or schedule list) and their folder is
  // remembered.
  void OpenResourceFiles(const String& Title, const String& FilterCaption, const std::vector<String>& Extensions,
                         TkvBaseSelector* Selector);
  void FocusActiveItemSelector();
  void FocusActiveLibrary();
  // Posts message 36928 to the window's handle: the current library's search field takes the
  // focus back.
  void PostResetSearchFocus();
  // The arrow keys step through the slides (Left a "SlidePrevKeys" key, Right a
  // "SlideNextKeys" key, both without modifiers).
  bool UsingMagicGoLiveKey();
  // The MIDI controls are loaded and bound to the remote-control delegate (only while that
  // exists, once until freed); a close asked for meanwhile frees them again unless the
  // remote-devices popup is open.
  void LoadMidiControls();
  void FreeMidiControls();
  bool MidiControlsLoaded() const noexcept { return FMidiControlsLoaded; }
  // Both thumbnail caches emptied; the media, theme and presentation lists load again.
  void ClearAllThumbnails();
  // === end of context menus and small commands ==============================================

  // === Splitters, view sizers and library trees =============================================
  // (LMform.LumorasceneMain.FMX.Splitters.cpp, LMform.LumorasceneMain.FMX.Trees.cpp)
  TkvSpeedButton* ToolButton_ScheduleSelectorViewSizer = nullptr;
  TkvSpeedButton* ToolButton_ScheduleSelectorViewSizerDD = nullptr;
  TkvSpeedButton* ToolButton_PrevSelectorViewSizerDD = nullptr;
  TkvSpeedButton* ToolButton_LiveSelectorViewSizerDD = nullptr;
  TkvSpeedButton* SpeedButton_SongsViewSizer = nullptr;
  TkvSpeedButton* SpeedButton_SongsViewSizerDD = nullptr;
  TkvSpeedButton* SpeedButton_ScriptureViewSizerDD = nullptr;
  TkvSpeedButton* SpeedButton_MediaViewSizerDD = nullptr;
  TkvSpeedButton* SpeedButton_PresentationsViewSizerDD = nullptr;
  TkvSpeedButton* SpeedButton_ThemesViewSizerDD = nullptr;
  TPopupMenu* PopupMenu_ScheduleViews = nullptr;
  // Every splitter panel stores its split ("Percent", "PopupSize") per splitter layout.
  void SplitterPanel_AfterSize(TObject* Sender);
  // The libraries' panel moved or animates: the live preview's mirror and the popups anchored
  // to the panel follow.
  void SplitterPanel_MainAnimate(TObject* Sender);
  // The live preview on the left: it shows exactly while the top panel (or the panel of the
  // live output and the schedule, Sender) is not closed to its first side, and its mirror is
  // decided again. On the right: it shows exactly while the live panel is not closed to its
  // second side.
  void SplitterPanel_TopChange(TObject* Sender);
  void SplitterPanel_LiveOutputAndScheduleChange(TObject* Sender);
  void SplitterPanel_LiveChange(TObject* Sender);
  // The collapsed libraries shown as a popup stay open while a library search locator's
  // drop-down is open.
  bool SplitterPanel_MainCloseupException(TObject* Sender, TControl* Control);
  // A resource tab button (or a library search field) released while the libraries' panel is
  // collapsed to its bar: the libraries show as the panel's popup.
  void kvImageButton_ResourceMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  // The output choice button of the live preview is as wide as its content and 10 more.
  void ToolButton_LiveFoldBackOuputSelectApplyStyleLookup(TObject* Sender);
  // The schedule's view size: the button's image and the menu's check follow the zoom; a
  // click steps large, medium, small, summary, large; the drop-down opens the size popup.
  void UpdateScheduleViewSizerImage();
  void ToolButton_ScheduleSelectorViewSizerClick(TObject* Sender);
  void ToolButton_ScheduleSelectorViewSizerDropDown(TObject* Sender);
  void ScheduleViewSizerChange(TObject* Sender);
  void ScheduleSelectorZoomChange(TObject* Sender);
  void ScriptureSelectorZoomChange(TObject* Sender);
  void MediaSelectorZoomChange(TObject* Sender);
  void PresentationSelectorZoomChange(TObject* Sender);
  void ThemeSelectorZoomChange(TObject* Sender);
  // The view menus' entries: the list takes the entry's tag.
  void PopupMenuItem_ScheduleViewClick(TObject* Sender);
  void PopupMenuItem_ScriptureViewClick(TObject* Sender);
  void PopupMenuItem_MediaViewClick(TObject* Sender);
  void PopupMenuItem_PresentationViewClick(TObject* Sender);
  void PopupMenuItem_ThemeViewClick(TObject* Sender);
  // The preview (tag 0) and live (tag 1) slide lists' view-size buttons and size popups; the
  // list's view is stored per kind of presentation shown.
  void ToolButton_SelectorViewSizerClick(TObject* Sender);
  void ToolButton_SelectorViewSizerDropDown(TObject* Sender);
  void SlideViewSizerChange(TObject* Sender);
  void SaveSlideListSettings(bool IsPreview);
  // The library lists' view-size buttons (a click steps the list's view by its image) and
  // their size popups (collection-load choice taken after the popup closed).
  void SpeedButton_ScriptureViewSizerClick(TObject* Sender);
  void SpeedButton_MediaViewSizerClick(TObject* Sender);
  void SpeedButton_PresentationsViewSizerClick(TObject* Sender);
  void SpeedButton_ThemesViewSizerClick(TObject* Sender);
  void SpeedButton_SongViewSizerDropDown(TObject* Sender);
  void SpeedButton_ScriptureViewSizerDropDown(TObject* Sender);
  void SpeedButton_MediaViewSizerDropDown(TObject* Sender);
  void SpeedButton_PresentationsViewSizerDropDown(TObject* Sender);
  void SpeedButton_ThemesViewSizerDropDown(TObject* Sender);
  // The size popups' slider changes (Sender: the popup).
  void ScriptureViewSizerChange(TObject* Sender);
  void MediaViewSizerChange(TObject* Sender);
  void PresentationViewSizerChange(TObject* Sender);
  void ThemeViewSizerChange(TObject* Sender);
  // The tree in focus is the one the collection commands act on; its context menu is the
  // collection menu.
  void LibraryEnter(TObject* Sender);
  void LibraryExit(TObject* Sender);
  void LibraryContextPopup(TObject* Sender, const TPointF& ScreenPoint, bool& Handled);
  // The library trees: a double click on a collection edits it; a node chosen shows its
  // library, folder or collection in the pane's list; on the scripture tree a double click on
  // a Bible goes live, once that Bible is loaded when the click came with the switch to it.
  void LibraryDBLClick(TObject* Sender);
  void ScriptureLibraryDBLClick(TObject* Sender);
  void ScriptureLibraryMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void SongLibrarySelChange(TObject* Sender);
  void ScriptureLibrarySelChange(TObject* Sender);
  void MediaLibrarySelChange(TObject* Sender);
  void PresentationLibrarySelChange(TObject* Sender);
  void ThemeLibrarySelChange(TObject* Sender);
  // The scripture pane's page shown while no Bibles are offered for download: its link installs
  // Bibles from disk and looks like a link under the pointer.
  TLabel* Label_InstallFromDisk = nullptr;
  void Label_InstallFromDiskClick(TObject* Sender);
  void LinkEnter(TObject* Sender);
  void LinkLeave(TObject* Sender);
  // Binds the tree events to those of the five library panes that are library trees (called
  // again when a pane is replaced by its tree).
  void BindLibraryTrees();
  bool ScriptureChanged() const noexcept { return FScriptureChanged; }
  bool WantScriptureGoLive() const noexcept { return FWantScriptureGoLive; }
  // === end of splitters, view sizers and library trees ========================================
  // === Interface modes (LMform.LumorasceneMain.FMX.Layout.cpp) ===============================
  // The containers the four layouts move the panes between (named in the form text).
  TTabControl* TabControl_LiveSelectorAndOutput = nullptr;
  TTabControl* TabControl_LivePreviewSchedule = nullptr;
  TTabItem* TabItem_ResourcePreview = nullptr;
  TTabItem* TabItem_Stacked = nullptr;
  TTabItem* TabItem_Schedule = nullptr;
  TkvSplitterItem* SplitterItem_LiveSelector = nullptr;
  TkvSplitterItem* SplitterItem_Live = nullptr;
  TkvSplitterItem* SplitterItem_LivePreview = nullptr;
  TkvSplitterItem* SplitterItem_LivePreviewLeft = nullptr;
  TkvSplitterItem* SplitterItem_Schedule = nullptr;
  TkvSplitterItem* SplitterItem_ResourcesLeft = nullptr;
  TLayout* ToolBar_LivePreview = nullptr;
  TLayout* ToolBar_PreviewOutput = nullptr;
  // The view actions: the three layouts (tag: the mode), the live preview's place (tag: the
  // location) and the two interface colours (tag: the colour).
  TCustomAction* Action_ViewSideBySide = nullptr;
  TCustomAction* Action_ViewResourcePreview = nullptr;
  TCustomAction* Action_ViewPreviewAndLiveCombined = nullptr;
  TCustomAction* Action_ViewLivePreviewLeft = nullptr;
  TCustomAction* Action_ViewLivePreviewRight = nullptr;
  TCustomAction* Action_InterfaceColorLight = nullptr;
  TCustomAction* Action_InterfaceColorDark = nullptr;
  // Lays the window out for InterfaceMode: panes re-parented, snap sizes, the live list's
  // editing, the live preview placed, splitter sizes restored; with SaveSetting the mode is
  // stored. Once the window has been shown it does nothing while neither the mode nor
  // LivePreviewLoc changed. The live preview's place follows the mode only when the mode
  // changed (left when stacked, else right); side by side always has it right.
  void ApplyInterfaceMode(bool SaveSetting);
  void PlaceLivePreview(TkvLivePreviewLoc Loc);
  // Docks the library tabs: beside the resource preview in imResourcePreview (but for the
  // online pages), else straight into Panel_Resources.
  void PlaceResourceTabs();
  void ApplyContiguousTab(bool SaveSetting);
  void ApplyInterfaceColor(bool SaveSetting);
  TkvLivePreviewLoc LivePreviewLoc() const;
  TkvInterfaceMode LastInterfaceMode() const noexcept { return FLastInterfaceMode; }
  void Frame_LivePreviewResize(TObject* Sender);
  void Frame_ResourcePreviewResize(TObject* Sender);
  void Action_ViewInterfaceModeExecute(TObject* Sender);
  void Action_ViewLivePreviewLocExecute(TObject* Sender);
  void Action_InterfaceColorExecute(TObject* Sender);
  // === end of interface modes ================================================================
  // === Library resource and collection commands (LMform.LumorasceneMain.FMX.Collections.cpp) ==
  // New and edited songs in the presentation editor ("Song Editor"): a new song's first save
  // switches the library to the songs tab, and after any save the library's list takes the
  // focus once the editor has closed. An editor that loads nothing is freed unshown.
  void Action_ResourceSongAddExecute(TObject* Sender);
  void Action_ResourceSongEditExecute(TObject* Sender);
  // The songs tab with the song library's online node, the song library focused.
  void Action_ResourceSongAddWebExecute(TObject* Sender);
  // The feed editor of a new feed, or of the selected one (Editing); OK refreshes the media
  // preview, anything else rebuilds it when it shows the edited feed.
  void ShowFeedEditor(bool Editing);
  // The media properties dialog of the media list's selected item (video, image and audio).
  void ShowMediaProperties();
  // The open dialog of video or image files to import into the media library.
  void Action_ResourceVideoAddExecute(TObject* Sender);
  void Action_ResourceImageAddExecute(TObject* Sender);
  // A new theme of Theme's kind (a built-in theme) from the media list's selection: the theme
  // library shows that kind first.
  void AddThemeFromMedia(TkvPresentation* Theme);
  // The library row RowID of Type becomes the logo background of the live output, or stops
  // being it when it is already; the profile's options are saved and the logos rebuilt.
  void ToggleLogoBackground(int64_t RowID, TkvPresentationType Type);
  void Action_ResourceMediaUpdateScheduleExecute(TObject* Sender);
  // The library tree the collection commands act on (nil: none).
  TkvLibrarySelector* CollectionContextTree();
  // The rule editor of the context tree's selected collection; OK refreshes the tree.
  void Action_CollectionEditExecute(TObject* Sender);
  // The scripture tree's selected translation is hidden.
  void Action_HideBibleExecute(TObject* Sender);
  // The scripture tree's "More Available..." entry (the translations offered for download).
  void Action_AddBiblesExecute(TObject* Sender);
  // Bible files ("*.lmb") chosen in an open dialog, installed through the scripture download
  // list; their folder is remembered as "last_bible_path".
  void Action_InstallBiblesFromDiskExecute(TObject* Sender);
  // === end of library resource and collection commands =======================================
  // === Edit, view, live and help commands (LMform.LumorasceneMain.FMX.Commands.cpp) ========
  // The Edit menu's commands act on the window's focused control: an edit box (cut, copy,
  // paste, select all; cut and paste not while it is read-only) or a library list (delete
  // while it can, select all while it selects several). Undo and Redo have nothing to undo.
  TCustomAction* Action_Undo = nullptr;
  TCustomAction* Action_Redo = nullptr;
  TCustomAction* Action_Cut = nullptr;
  TCustomAction* Action_Copy = nullptr;
  TCustomAction* Action_Paste = nullptr;
  TCustomAction* Action_Delete = nullptr;
  TCustomAction* Action_SelectAll = nullptr;
  // Shows or hides the live preview (its splitter share remembered and restored).
  TCustomAction* Action_ShowHidePreview = nullptr;
  TCustomAction* Action_EditAlerts = nullptr;
  // The Web and Store tool buttons' exclusive toggles.
  TCustomAction* Action_Web = nullptr;
  TCustomAction* Action_Store = nullptr;
  TCustomAction* Action_Contents = nullptr;
  TCustomAction* Action_ShowOnboarding = nullptr;
  TCustomAction* Action_Troubleshooting = nullptr;
  TCustomAction* Action_VideoCodecTroubleShooting = nullptr;
  TCustomAction* Action_PowerPointTroubleShooting = nullptr;
  TCustomAction* Action_AutoReportingTroubleshooting = nullptr;
  TCustomAction* Action_LumorasceneHelper = nullptr;
  TCustomAction* Action_CheckForUpdates = nullptr;
  TCustomAction* Action_AboutLumorascene = nullptr;
  TCustomAction* Action_AddRemoveDemoData = nullptr;
  TCustomAction* Action_ClearThumbnails = nullptr;
  TCustomAction* Action_RebuildSearchKeys = nullptr;
  TCustomAction* Action_Exit = nullptr;
  TkvSpeedButton* ToolButton_Store = nullptr;
  TkvSpeedButton* ToolButton_ClearText = nullptr;
  // The control the Edit commands act on: the focused control, or the edit box or list it
  // lies in; nil for anything else.
  TControl* ActiveEditControl();
  void Action_CutUpdate(TObject* Sender);
  void Action_CutExecute(TObject* Sender);
  void Action_CopyUpdate(TObject* Sender);
  void Action_CopyExecute(TObject* Sender);
  void Action_PasteUpdate(TObject* Sender);
  void Action_PasteExecute(TObject* Sender);
  void Action_DeleteUpdate(TObject* Sender);
  void Action_DeleteExecute(TObject* Sender);
  void Action_SelectAllUpdate(TObject* Sender);
  void Action_SelectAllExecute(TObject* Sender);
  void Action_UndoUpdate(TObject* Sender);
  void Action_UndoExecute(TObject* Sender);
  void Action_ShowHidePreviewExecute(TObject* Sender);
  void Action_LogoOnLiveOutputExecute(TObject* Sender);
  void Action_BackoutLiveOutputExecute(TObject* Sender);
  void Action_ClearTextOnLiveOutputExecute(TObject* Sender);
  void Action_NurseryAlertExecute(TObject* Sender);
  void Action_MessageAlertExecute(TObject* Sender);
  void Action_FoldBackAlertExecute(TObject* Sender);
  void Action_EditAlertsExecute(TObject* Sender);
  void Action_WebExecute(TObject* Sender);
  void Action_StoreExecute(TObject* Sender);
  // The web browser frame's close button: Web and Store unchecked, the web pane hidden.
  void Frame_WebBrowserButton_CloseClick(TObject* Sender);
  // The Help menu's own click does nothing (its entries have their commands).
  void MItem_HelpClick(TObject* Sender);
  void Action_ContentsExecute(TObject* Sender);
  void Action_ShowOnboardingExecute(TObject* Sender);
  void Action_TroubleshootingExecute(TObject* Sender);
  void Action_LumorasceneHelperExecute(TObject* Sender);
  void Action_CheckForUpdatesExecute(TObject* Sender);
  void Action_ProfileMgrExecute(TObject* Sender);
  void Action_AddRemoveDemoDataExecute(TObject* Sender);
  void Action_AboutLumorasceneExecute(TObject* Sender);
  void Action_ExitExecute(TObject* Sender);
  void Action_CopyToThemeExecute(TObject* Sender);
  void Action_RebuildSearchKeysExecute(TObject* Sender);
  // Offers a downloaded version of the program: a download started tells the helper program
  // and the operator, an install closes the window.
  void CheckForUpdates();
  // The share of the live splitter the preview had when it was last hidden (0: none yet).
  float LivePreviewShare() const noexcept { return FLivePreviewShare; }
  // === end of edit, view, live and help commands ============================================
  // === Schedule commands (LMform.LumorasceneMain.FMX.Schedule.cpp) ===========================
  // The File and schedule-edit actions: each asks for a file where needed, remembers the
  // folder, hands the work to the schedule list, reports a failed save and keeps Open Recent.
  // Saves with no file yet (or one the list wants renamed) go through save as; a failed save,
  // save as or export that was not cancelled shows a warning and leaves the schedule open.
  void Action_ScheduleNewExecute(TObject* Sender);
  void Action_ScheduleOpenExecute(TObject* Sender);
  void Action_ScheduleSaveExecute(TObject* Sender);
  void Action_ScheduleSaveAsExecute(TObject* Sender);
  void Action_ExportPackedScheduleExecute(TObject* Sender);
  void Action_ScheduleImportFileExecute(TObject* Sender);
  void Action_ScheduleNewPresentationExecute(TObject* Sender);
  void Action_ScheduleAddPresentationExecute(TObject* Sender);
  void Action_ScheduleAddPowerPointExecute(TObject* Sender);
  void Action_ScheduleAddMediaExecute(TObject* Sender);
  void Action_ScheduleTitleEditExecute(TObject* Sender);
  // Nothing while the schedule list shows its compact list (user zoom -1).
  void Action_ScheduleNoteEditExecute(TObject* Sender);
  void Action_ScheduleDeleteExecute(TObject* Sender);
  void Action_ScheduleDuplicateExecute(TObject* Sender);
  // On only while the schedule list is the focused control and can duplicate its selection.
  void Action_ScheduleDuplicateUpdate(TObject* Sender);
  void Action_CheckScheduleForChangesExecute(TObject* Sender);
  // Toggles and stores the user setting "ScheduleItemAutoExpandDrag"; the schedule list
  // follows it.
  void Action_AutoExpandScheduleItemsOnDragExecute(TObject* Sender);
  // The open dialog of media files ("Add Media Item": every video, image and audio extension,
  // then one filter per kind) whose chosen files go to Selector.
  void BrowseMediaFiles(TkvBaseSelector* Selector);
  // The extensions of the media kinds, in the order the dialogs list them (".gif" is in both
  // the video and the image list).
  static const std::vector<String>& VideoFileExtensions();
  static const std::vector<String>& ImageFileExtensions();
  static const std::vector<String>& AudioFileExtensions();
  static const std::vector<String>& PowerPointFileExtensions();
  // === end of schedule commands ==============================================================

  // === Library resource actions and editors (LMform.LumorasceneMain.FMX.Resources.cpp) =====
  // Every song in the profile back on the default song theme, after a question answered Yes;
  // the action is on while the song list has a database.
  void Action_ResetSongsThemeExecute(TObject* Sender);
  void Action_ResetSongsThemeUpdate(TObject* Sender);
  // The import dialogs of audio, PowerPoint, presentation and theme files.
  void Action_ResourceAudioAddExecute(TObject* Sender);
  void Action_ResourcePowerPointImportExecute(TObject* Sender);
  void Action_ResourcePresentationImportExecute(TObject* Sender);
  void Action_ResourceThemeImportExecute(TObject* Sender);
  // The DVD clip editor on a new clip or on the selected one.
  void Action_ResourceDVDAddExecute(TObject* Sender);
  void Action_ResourceDVDEditExecute(TObject* Sender);
  // Add and edit in the media library: what runs depends on the media tree's media type.
  void Action_ResourceMediaAddExecute(TObject* Sender);
  void Action_ResourceSongDeleteExecute(TObject* Sender);
  void Action_ResourceScriptureDeleteExecute(TObject* Sender);
  void Action_ResourceMediaDeleteExecute(TObject* Sender);
  void Action_ResourcePresentationDeleteExecute(TObject* Sender);
  void Action_ResourceThemeDeleteExecute(TObject* Sender);
  // A new presentation in the presentation editor: its first save shows the presentations tab.
  void Action_ResourcePresentationNewExecute(TObject* Sender);
  // The selected presentation in the editor, or its PowerPoint file in the program the
  // desktop opens it with.
  void Action_ResourcePresentationEditExecute(TObject* Sender);
  // The selected presentations or themes written into a chosen folder.
  void Action_ResourcePresentationExportExecute(TObject* Sender);
  void Action_ResourceThemeExportExecute(TObject* Sender);
  void Action_ResourceSongThemeNewExecute(TObject* Sender);
  void Action_ResourceScriptureThemeNewExecute(TObject* Sender);
  void Action_ResourcePresentationThemeNewExecute(TObject* Sender);
  void Action_ResourceSongThemeEditExecute(TObject* Sender);
  void Action_ResourceScriptureThemeEditExecute(TObject* Sender);
  void Action_ResourcePresentationThemeEditExecute(TObject* Sender);
  void Action_ResourceSongUpdateScheduleExecute(TObject* Sender);
  void Action_ResourcePresUpdateScheduleExecute(TObject* Sender);
  void Action_ResourceThemeUpdateScheduleExecute(TObject* Sender);
  void Action_ResourceThemeSetAsSongThemeExecute(TObject* Sender);
  void Action_ResourceThemeSetAsScriptureThemeExecute(TObject* Sender);
  void Action_ResourceThemeSetAsPresentationThemeExecute(TObject* Sender);
  void Action_ResourceThemeSetAsAltSongThemeExecute(TObject* Sender);
  void Action_ResourceThemeSetAsAltScriptureThemeExecute(TObject* Sender);
  void Action_ResourceThemeSetAsAltPresentationThemeExecute(TObject* Sender);
  // A new theme of PresentationType in the theme editor, or the selected theme.
  void NewThemeLow(TkvPresentationType PresentationType);
  void EditThemeLow(TkvPresentationType PresentationType);
  // The selected schedule item in its editor: the feed editor for a feed, else the
  // presentation editor ("Schedule Editor").
  void ScheduleEditExecuteLow();
  // The library tab buttons: a drag resting on one switches to its tab after the timer; a
  // click selects it.
  void ResourceButtonDragOver(TObject* Sender, const TDragObject& Data, const TPointF& Point,
                              TDragOperation& Operation);
  void ResourceButton_Select(TObject* Sender);
  // The global theme the editors paint with and the live output's size.
  TkvPresentation* EditorGlobalTheme();
  TRect EditorOutputSize();
  // === end of library resource actions and editors ===========================================
  // === Reports (LMform.LumorasceneMain.FMX.Reports.cpp) ======================================
  // The File menu's print and save actions of the four reports.
  TCustomAction* Action_PrintSongList = nullptr;
  TCustomAction* Action_SaveSongList = nullptr;
  TCustomAction* Action_PrintSongActivity = nullptr;
  TCustomAction* Action_SaveSongActivity = nullptr;
  TCustomAction* Action_PrintScheduleSummary = nullptr;
  TCustomAction* Action_SaveScheduleSummary = nullptr;
  TCustomAction* Action_PrintScheduleDetails = nullptr;
  TCustomAction* Action_SaveScheduleDetails = nullptr;
  // The schedule reports of the open schedule: details: the live normal global theme, the
  // schedule list, the schedule's file name as title and the file name without folder as
  // name ("UNTITLED" without a file); summary: the schedule list's database, title and name
  // as for the details.
  void SetUpScheduleDetailsReport(TReport_ScheduleDetails* Report);
  void SetUpScheduleSummaryReport(TReport_ScheduleSummary* Report);
  void Action_PrintSongListExecute(TObject* Sender);
  void Action_SaveSongListExecute(TObject* Sender);
  void Action_PrintSongActivityExecute(TObject* Sender);
  void Action_SaveSongActivityExecute(TObject* Sender);
  void Action_PrintScheduleSummaryExecute(TObject* Sender);
  void Action_SaveScheduleSummaryExecute(TObject* Sender);
  void Action_PrintScheduleDetailsExecute(TObject* Sender);
  void Action_SaveScheduleDetailsExecute(TObject* Sender);
  // === end of reports ========================================================================
  // === Online song and media panes ===========================================================
  // The panes' browsers (nil while the cloud browser is not in the program) and their menus.
  IlmOnlineBrowser* FSongOnlineBrowser = nullptr;
  IlmOnlineBrowser* FMediaOnlineBrowser = nullptr;
  TMenuItem* MenuItem_SongOnlineImport = nullptr;
  TMenuItem* MenuItem_SongOnlineViewInLibrary = nullptr;
  TMenuItem* MItem_SongsOnlineInfo = nullptr;
  TMenuItem* MenuItem_SongOnlineRefresh = nullptr;
  TMenuItem* MItem_SongsOnlineLogout = nullptr;
  TMenuItem* MenuItem_MediaOnlineImport = nullptr;
  TMenuItem* MenuItem_MediaOnlineViewInLibrary = nullptr;
  TMenuItem* MItem_MediaOnlineView = nullptr;
  TMenuItem* MenuItem_MediaOnlineRefresh = nullptr;
  // The browsers' events.
  void WebBrowser_SongOnlineRecordChanged(int32_t Index, int32_t Count);
  void WebBrowser_MediaOnlineRecordChanged(int32_t Index, int32_t Count);
  void WebBrowser_SongOnlineStatusChanged(int32_t MediaType, int64_t RowID);
  void WebBrowser_MediaOnlineStatusChanged(int32_t MediaType, int64_t RowID);
  void WebBrowser_SongOnlineSearchChanged();
  void WebBrowser_MediaOnlineSearchChanged();
  void WebBrowser_SongOnlineRightClick(const TPointF& Position);
  void WebBrowser_MediaOnlineRightClick(const TPointF& Position);
  void WebBrowser_SongOnlineLoginStatus();
  void WebBrowser_SongOnlineVariablesChanged();
  void WebBrowser_MediaOnlineZoomChange();
  // The menu entries.
  void MenuItem_SongOnlineImportClick(TObject* Sender);
  void MenuItem_MediaOnlineImportClick(TObject* Sender);
  void MenuItem_SongOnlineRefreshClick(TObject* Sender);
  void MenuItem_MediaOnlineRefreshClick(TObject* Sender);
  void MenuItem_SongOnlineViewInLibraryClick(TObject* Sender);
  void MenuItem_MediaOnlineViewInLibraryClick(TObject* Sender);
  void MItem_SongsOnlineInfoClick(TObject* Sender);
  void MItem_SongsOnlineLogoutClick(TObject* Sender);
  void PopupMenuItem_MediaOnlineViewClick(TObject* Sender);
  // The import entry enabled with records, the view-in-library entry with records whose one
  // in focus is (or is being) in the local library; the import caption by the record's kind.
  void UpdateOnlineItemMenu(IlmOnlineBrowser* Browser, TMenuItem* Import, TMenuItem* ViewInLibrary);
  // The online node of the song (Songs) or media tree selected: the page opened on the first
  // visit, the library's search text handed over on later ones.
  void OpenOnlinePane(bool Songs);
  // The first visit's address of the song or media page.
  static String OnlinePageURL(bool Songs);
  // Makes the panes' browsers through the cloud front and their menu entries (construction).
  void CreateOnlinePanes();
  // === end of online song and media panes ====================================================

 protected:
  void DoCreate() override;
  void SetInitialState() override;
  void StartLoading() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void Startup();
  void BindControls();
  void BindFileBuilder();
  void CreateActions();
  void FillReopenList();
  void ReadUserSettings();
  void UpdateLogoAvailability();

  std::unique_ptr<TkvSlideThumbnailBuilder> FSlideThumbnailBuilder;
  std::unique_ptr<TkvShowController> FShowController;
  std::unique_ptr<TkvShowControllerShared> FShowControllerShared;
  // The default themes, bound to the main show controller; the blank themes of new
  // presentations while the window exists.
  std::unique_ptr<TkvPresentation> FDefaultPresentationTheme;
  std::unique_ptr<TkvPresentation> FDefaultSongTheme;
  std::unique_ptr<TkvPresentation> FDefaultScriptureTheme;
  Ref<IkvMsgHandle> FMsgHandle;
  TMenuBar* FTopMenu = nullptr;
  bool FLockUpdate = false;
  bool FInitialShownMain = false;
  bool FClosed = false;
  // False once the window is destroyed: callbacks queued for later (a front's "done" call) check
  // it on the main thread before they touch the window.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
  bool FLockMenuItems = true;

  // The six default-theme slots (live and alternate song, scripture and presentation
  // defaults); each holds a theme of its own or one of the three default themes.
  TkvPresentation* FLiveSongTheme = nullptr;
  TkvPresentation* FLiveScriptureTheme = nullptr;
  TkvPresentation* FLivePresentationTheme = nullptr;
  TkvPresentation* FAltSongTheme = nullptr;
  TkvPresentation* FAltScriptureTheme = nullptr;
  TkvPresentation* FAltPresentationTheme = nullptr;
  // The lists are bound to the active profile's data.
  bool FDataLoaded = false;
  TRect FWindowPlacementRect;
  bool FScheduleItemAutoExpandDrag = true;
  int64_t FUserID = 0;
  bool FRemoteControlActive = false;
  int32_t FActivateSubscription = 0;
  int32_t FDeactivateSubscription = 0;

  // Messages and update status.
  int32_t FPendingUpdateStatusLParam = 0;
  TTimer* FPendingUpdateStatusTimer = nullptr;
  Ref<IInterface> FIAppUpdateHelperInterface;
  bool FWantUpdate = false;
  bool FUpdatePartialSilence = false;
  bool FDidCheckUpdate = false;
  bool FBlockZOrderCheck = false;
  bool FMainCanLogoScreen = false;
  bool FAltCanLogoScreen = false;
  // The go-live context asked for while a mouse button was down (hot keys).
  TkvGoLiveContext FWantGoLiveContext = glcSchedule;
  int64_t FRSLastChangedRev = 0;

  // Output windows.
  bool FPreventDVDSpinDown = false;
  bool FPreviewingAlt = false;
  bool FPreviewingFoldBack = false;
  bool FInitialActivated = false;
  Ref<IInterface> FAutoPlayInhibitor;
  // The alternate (Alt) or fold-back output switched on or off.
  void OutputEnabledChanged(TForm_LiveOutput* Window, TkvPresentation* GlobalTheme, bool Alt, bool Value);
  // The alert lists let go of the output windows' layers; the fold-back, alternate and live
  // windows are freed, in this order (close).
  void FreeOutputWindows();

  // Options: a reload arrived while the options window was open.
  bool FWantLoadProfileOptions = false;

  // === Schedule and slide lists: state =======================================================
  // Binds the schedule list's and the slide lists' events (construction).
  void BindScheduleLists();
  // Binds the contiguous strip to the schedule list with the window's handlers (start-up).
  void BindContiguousSelector();
  // === end of schedule and slide lists: state ================================================

  // === Library panes: state =================================================================
  // Each list's preview is held while a key is down in it (lock) and rebuilt
  // on its release when the selection changed meanwhile (want).
  void BindLibraryPanes();
  void ItemKeyDown(bool& Lock, uint16_t& Key);
  void ItemKeyUp(bool& Lock, bool Want, void (TFormLumorasceneMain::*PreviewChanged)());
  bool FLockSchedulePreview = false;
  bool FLockSongPreview = false;
  bool FLockScripturePreview = false;
  bool FLockMediaPreview = false;
  bool FLockPresentationPreview = false;
  bool FWantSchedulePreviewChanged = false;
  bool FWantSongPreviewChanged = false;
  bool FWantScripturePreviewChanged = false;
  bool FWantMediaPreviewChanged = false;
  bool FWantPresentationPreviewChanged = false;
  bool FLockThemePreview = false;
  bool FWantThemePreviewChanged = false;
  bool FScriptureChanged = false;
  bool FWantScriptureGoLive = false;
  TkvSpeedButton* FResourceLastControl = nullptr;
  int32_t FForceProportionalSize = 0;
  int64_t FLastPrevResourceRowID = 0;
  // === end of library panes: state ==========================================================
  // === Splitters and view sizers: state =====================================================
  void BindSplittersAndSizers();
  // === end of splitters and view sizers: state ==============================================

  // === Going live: state ==================================================================
  // Above 0 while the program drives the live selectors (nests).
  int32_t FLockSlideSelector_LiveSelChange = 0;
  String FLastLiveHash;
  String FLastPrevHash;
  TkvRSRecordType FLastGoLiveRecType = rsrtSchedule;
  TkvRSRecordType FRemoteLastGoLiveRecType = rsrtSchedule;
  String FFoldBackNextItem;
  int64_t FLiveScriptureRangeID = 0;
  int32_t FRemoteScheduleIndex = 0;
  bool FWantLastSlide = false;
  TkvResourceContext FLastPrevResourceType = rNone;
  // === end of going live: state ===========================================================

  // === Live output: state ===================================================================
  // The live preview window (shown instead of the live output while that is sent as NDI video;
  // none is made yet), the stacking state, the Live button's blink phase and a web-ready
  // notice that came before the output windows.
  TForm_LiveOutput* FFormLivePreview = nullptr;
  bool FLiveOutputOnTop = false;
  bool FFlashingLive = false;
  bool FWantWebReady = false;
  // The form the last restack activated, until its activation has come back.
  TCommonCustomForm* FZOrderActivating = nullptr;
  // === end of live output: state ============================================================

  // === Hot keys: state ========================================================================
  void BindKeyDispatch();
  void UnbindKeyDispatch();
  // The go-live context that focusing Control asks for (FormFocusChanged's rule).
  void FocusChangedTo(TControl* Control);
  bool FMouseDown = false;
  int32_t FKeyHookSubscription = 0;
  int32_t FMouseHookSubscription = 0;
  int32_t FFocusSubscription = 0;
  int32_t FDockIconSubscription = 0;
  // === end of hot keys: state =================================================================
  // === Tool buttons and item menus: state ===================================================
  // The menus' controls and actions, their events and the buttons' (construction).
  void BindMenus();
  void CreateMenuActions();
  // === end of tool buttons and item menus: state ============================================
  // === Remote control: state ================================================================
  // (FRemoteControlActive, FRSLastChangedRev, FRemoteScheduleIndex and FRemoteLastGoLiveRecType
  // are above.) The revision of the server's non-paired clients when the operator last opened
  // the remote pop-up.
  bool FRemoteControlEnabled = false;
  String FRemoteControlDisplayName;
  int64_t FRSLastNonPairedRev = 0;
  // === end of remote control: state =========================================================
  // === Context menus and small commands: state ===============================================
  // The actions and popup menus of the context menus (construction).
  void CreateContextMenus();
  TControl* FCollectionContext = nullptr;
  // The remote-devices popup is open; a close of the MIDI controls was asked for meanwhile.
  bool FInRemotePopup = false;
  bool FWantMidiClose = false;
  bool FMidiControlsLoaded = false;
  // === end of context menus and small commands: state ========================================
  // === Interface modes: state ================================================================
  // Finds the layout containers and binds the view actions and the previews' resize (construction).
  void BindInterfaceLayout();
  // Stores Value under Key in the user settings' "User_Settings" (and the live global theme's).
  void StoreUserSetting(const String& Key, uint8_t FieldType, const Variant& Value);
  TkvInterfaceMode FLastInterfaceMode = imSideBySide;
  TkvLivePreviewLoc FLivePreviewLoc = lplRight;
  TkvLivePreviewLoc FLastLivePreviewLoc = lplRight;
  bool FInterfaceModeApplied = false;
  TkvResourceContext FLastLibraryResourceSelectorType = rNone;
  // === end of interface modes: state =========================================================
  // === Library resource and collection commands: state ======================================
  // The commands' actions: captions, categories and handlers (construction, after the context
  // menus made theirs).
  void CreateCollectionActions();
  // === end of library resource and collection commands: state ================================
  // === Edit, view, live and help commands: state ==============================================
  // Creates the commands' actions and binds them, their menu entries and tool buttons
  // (construction).
  void CreateCommandActions();
  // Web (Store false) or Store pressed: the two toggle exclusively; the web pane shows while
  // either is checked.
  void WebStoreToggle(bool Store);
  // Shows the web pane (the web browser frame focused, the live preview hidden) or hides it
  // (the live preview back and its mirroring refreshed).
  void ShowWebPane(bool Value);
  float FLivePreviewShare = 0;
  // === end of edit, view, live and help commands: state =======================================
  // === Schedule commands: state ==============================================================
  // Creates the schedule actions that do not exist yet, gives every one its caption, category,
  // shortcut, hint and handler, and binds the File menu's entries, the schedule's Save button
  // and the recent popup's "Browse..." entry to them (construction).
  void CreateScheduleActions();
  // "Unable to save schedule! ..." unless the schedule list reports that the user cancelled.
  void ReportScheduleSaveFailure();
  // === end of schedule commands: state =======================================================
  // === Library resource actions and editors: state ===========================================
  // The actions' captions, categories and handlers (construction, after the context menus
  // made theirs).
  void CreateResourceActions();
  // An editor set up, loaded by Load and shown modally when that succeeded; freed in every case.
  void RunPresentationEditor(const String& Caption, std::function<void()> AfterSave,
                             const std::function<bool(IlmPresentationEditor&)>& Load);
  // The export of the selected items of Selector into a chosen folder.
  void ExportSelectedResources(const String& Title, TkvPresentationSelector* Selector);
  // === end of library resource actions and editors: state ====================================
  // === Reports: state ========================================================================
  // Creates the eight report actions with their captions and handlers (the two print schedule
  // actions disabled until a schedule opens) and binds the File menu's report entries.
  void CreateReportActions();
  void RunSongList(bool SaveOnly);
  void RunSongActivity(bool SaveOnly);
  void RunScheduleSummary(bool SaveOnly);
  void RunScheduleDetails(bool SaveOnly);
  // === end of reports: state =================================================================
  // === Getting started: state ================================================================
  // Shows the getting-started window once when it is due: the check is still wanted (from
  // construction until the window closes, or closes for an update), the window has been
  // shown, no update check result is pending, the start-up update check has finished, the
  // welcome page has been refreshed, no form is modal and a profile is active; not when the
  // user chose not to see it at start-up.
  void OnboardingCheck();
  bool FWantOnboardingCheck = false;
  // === end of getting started: state =========================================================
};
