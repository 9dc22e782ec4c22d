// What the main window reaches of the program's later parts (remote control, MIDI, the
// cloud browser and its downloads, program updates, the web pane, the hook program's client,
// device players and the alert windows), each as a narrow front with the answer the window
// gets while that part is not in the program: no remote clients and an inactive delegate,
// no MIDI controls, downloads that end at once with nothing, no update check, no web browser,
// no device players, alert commands off and no alert manager. A part that arrives registers
// its own front (Register...Front), which replaces the default; nil gives the default back.
// Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "KV.EventObj.h"
#include "KV.MsgHandler.h"
#include "KV.TokenTypes.h"
#include "LM.Main.Types.h"
#include "LM.PresentationsTypes.h"
#include "System.Types.h"
#include "System.h"

class TComponent;
class TControl;
class TkvBitmap;
class IkvMain;

// A row the remote clients see (an item or one of its slides) at the revision of its
// thumbnail; an item lists its slides.
struct TkvRSClientRowItem {
  int64_t RowID = 0;
  int64_t Revision = 0;
  std::vector<TkvRSClientRowItem> Slides;
};
struct TkvRSClientRowItems {
  TkvRSRecordType RecType = rsrtSchedule;
  std::vector<TkvRSClientRowItem> Items;
};

// One slide information request of a remote client, or its answer: the row (SlideRowID 0 asks
// for the item itself), its texts, the revision and image hash of the row, the client that
// asked (empty for the program's own requests), the byte count of an attached image and the
// colours of the slide's label as 32-bit GDI colour values held in 64 bits.
struct TkvRSSlideInfo {
  TkvRSRecordType RecType = rsrtSchedule;
  int64_t PresRowID = 0;
  int64_t SlideRowID = 0;
  String Title;
  String ReferenceNum;
  String Content;
  String Notes;
  int64_t Revision = 0;
  String ImageHash;
  String ClientDataUID;
  int32_t Size = 0;
  int64_t LabelBKColor = 0;
  int64_t LabelTXColor = 0;
};

// The remote-control server and the main window's delegate on it.
class IlmRemoteControlFront {
 public:
  virtual ~IlmRemoteControlFront() = default;
  // Makes the delegate for Main; false when there is no server to delegate to.
  virtual bool CreateDelegate(IkvMain* Main) = 0;
  // Switches the delegate off and releases it.
  virtual void FreeDelegate() = 0;
  // The change handles the server posts its revisions to.
  virtual void AddChangeHandle(const Ref<IkvMsgHandle>& Handle) = 0;
  virtual void RemoveChangeHandle(const Ref<IkvMsgHandle>& Handle) = 0;
  // Whether the process-wide delegate exists (from a successful CreateDelegate until
  // FreeDelegate).
  virtual bool HasDelegate() { return false; }
  // The delegate: whether an attached server really is active after the last SetActive, which
  // passes the operator's wish to every attached server.
  virtual bool Active() = 0;
  virtual void SetActive(bool) {}
  // The server's paired clients that are connected.
  virtual int32_t ClientCount() = 0;
  // The server, read and written under its lock (re-entrant): the name it announces itself
  // under, its clients that are not paired, and the revisions raised when its client list or
  // its non-paired clients change.
  virtual void Lock() {}
  virtual void UnLock() {}
  virtual void SetDisplayName(const String&) {}
  virtual int32_t NonPairedCount() { return 0; }
  virtual int64_t ChangeRev() { return 0; }
  virtual int64_t NonPairedRev() { return 0; }
  // Clear text on the live output, stored in the remote status and announced.
  virtual void SetClearScreen(bool) {}
  // Answers to the clients' requests; the delegate copies what it is given and queues it.
  // UpdateSlideImage is also called on the shared show controller's thumbnail thread, and may
  // still be called there after FreeDelegate until the window's shared controller has gone:
  // a delegate that has gone queues nothing.
  virtual void UpdateSlideImage(TkvRSRecordType, int64_t /*PresRowID*/, int64_t /*SlideRowID*/, int32_t /*Width*/,
                                int32_t /*Height*/, TkvBitmap* /*Bitmap*/) {}
  virtual void UpdateSlideInfo(const TkvRSSlideInfo&) {}
  virtual void SlideInfoError(const TkvRSSlideInfo&) {}
  // What is live, told to the delegate's clients (without a server nobody hears it): the live
  // slide (row ids of its item and slide), the rows of the live item, and whether the live item
  // is a slide show of the office program.
  virtual void SlideChanged(TkvRSRecordType, int64_t /*PresID*/, int64_t /*SlideRowID*/) {}
  virtual void UpdateDataRowIDs(const TkvRSClientRowItems&, bool /*Live*/) {}
  virtual void SetLivePreview(bool) {}
  // The delegate's live state as the remote clients see it: black, logo (setting one clears
  // the other) and whether a client wants the live preview. False without a delegate.
  virtual bool BlackScreen() { return false; }
  virtual void SetBlackScreen(bool) {}
  virtual bool LogoScreen() { return false; }
  virtual void SetLogoScreen(bool) {}
  virtual bool LivePreview() { return false; }
  // The remote-devices popup below Anchor, with the server's clients and the MIDI control
  // list, run until it closes; true when a client's setting was changed there. Without a
  // server nothing shows and nothing changed.
  virtual bool PopupRemote(TControl* /*Anchor*/) { return false; }
  // Writes the server's client list to the remote-control settings (nothing without a server).
  virtual void SaveClients() {}
};

// Holds the remote server's lock for the scope (released also when the scope is left by an
// exception).
class TRemoteServerLock {
 public:
  explicit TRemoteServerLock(IlmRemoteControlFront& Remote) : FRemote(Remote) { FRemote.Lock(); }
  ~TRemoteServerLock() { FRemote.UnLock(); }
  TRemoteServerLock(const TRemoteServerLock&) = delete;
  TRemoteServerLock& operator=(const TRemoteServerLock&) = delete;

 private:
  IlmRemoteControlFront& FRemote;
};

// The MIDI controls of the window.
class IlmMidiFront {
 public:
  virtual ~IlmMidiFront() = default;
  // The number of controls loaded.
  virtual int32_t LoadMidiControls() = 0;
  virtual void FreeMidiControls() = 0;
  // Whether a control changed since the last call; the marks are cleared.
  virtual bool ResetChanged() { return false; }
  // Writes the MIDI control list (nothing without MIDI controls).
  virtual void SaveControls() {}
  // The client uid of the control the list asked to edit, cleared by taking it; empty: none.
  virtual String TakeControlToEdit() { return String(); }
  // The MIDI configuration dialog ("MIDI Control") for the control with that client uid;
  // false when there is no such control.
  virtual bool ConfigureMidiControl(const String& /*ClientUID*/) { return false; }
};

// --- An embedded cloud browser as the shell windows use it: a page with the program's
// messages, its preferred size and its request to close. Main thread.
class IlmCloudBrowser {
 public:
  virtual ~IlmCloudBrowser() = default;
  // The browser's control (owned by the component it was made for).
  virtual TControl* Control() = 0;
  // Transparent default background, context menu and status bar.
  virtual void SetDefaultBackgroundTransparent(bool Value) = 0;
  virtual void SetContextMenuEnabled(bool Value) = 0;
  virtual void SetStatusBarEnabled(bool Value) = 0;
  // A message the page posted (its text as sent).
  virtual void SetOnWebMessage(std::function<void(const String& Message)> Handler) = 0;
  // The page's preferred client size.
  virtual void SetOnPreferredSize(std::function<void(int32_t Width, int32_t Height)> Handler) = 0;
  // The page asks to close its window.
  virtual void SetOnCloseRequest(std::function<void()> Handler) = 0;
  virtual void Navigate(const String& URL) = 0;
  virtual void SetFocus() = 0;
};

// --- An online pane's cloud browser (the online song service, the online media catalogue):
// the page's state, its commands and its events. Its control is an IlmOnlinePane (the page's
// record count). Main thread.
enum TkvwbcAvailabilityStatus : uint8_t { csDoesNotExist, csDownloading, csDoesExist };
enum TkvwbcLoginStatus : uint8_t { wbclsNone, wbclsLoggedIn, wbclsLoggedOut };
class IlmOnlineBrowser {
 public:
  virtual ~IlmOnlineBrowser() = default;
  virtual TControl* Control() = 0;
  // The current page; empty until the first visit.
  virtual String URL() = 0;
  // The records the page reports, and the one in focus: its kind ("song", "media"), whether
  // the local library has it, and its local row id.
  virtual int32_t Count() = 0;
  virtual String AvalType() = 0;
  virtual TkvwbcAvailabilityStatus AvalStatus() = 0;
  virtual int64_t AvalRowID() = 0;
  virtual TkvwbcLoginStatus LoginStatus() = 0;
  // Whether the page offers its integration settings.
  virtual bool MoreInfoValid() = 0;
  // The item size of the media page.
  virtual int32_t UserZoom() = 0;
  virtual void SetUserZoom(int32_t Value) = 0;
  virtual void SetSearchText(const String& Value) = 0;
  virtual void Navigate(const String& URL) = 0;
  virtual void Reload() = 0;
  // Imports the selected records of Kind ("song", "media") with Action ("import").
  virtual void ImportSelected(const String& Kind, const String& Action) = 0;
  virtual void ShowMoreInfo() = 0;
  virtual void Logout() = 0;

  std::function<void(int32_t Index, int32_t Count)> OnRecordChanged;
  std::function<void(int32_t MediaType, int64_t RowID)> OnStatusChanged;
  std::function<void()> OnSearchChanged;
  // Position in screen coordinates.
  std::function<void(const TPointF& Position)> OnRightClick;
  std::function<void()> OnLoginStatus;
  std::function<void()> OnVariablesChanged;
  std::function<void()> OnZoomChange;
};

// The cloud browser controller, the start-up downloads and the web pane.
class IlmCloudFront {
 public:
  virtual ~IlmCloudFront() = default;
  virtual void Init() = 0;
  // Starts the background file downloads; OnDone runs on the main thread when they end.
  virtual void StartFileDownloads(std::function<void()> OnDone) = 0;
  virtual void AbortTransfers() = 0;
  // The hook run after the cloud browser's popup closes.
  virtual void SetPopupClosedHook(std::function<void()> Hook) = 0;
  // The controller lets go of its database (before a profile change).
  virtual void CloseDB() = 0;
  // The web browser frame's background work.
  virtual void InitWebBrowser() = 0;
  virtual void StopWebBrowser() = 0;
  // The web base address updates and the online panes use; empty without one.
  virtual String WebBaseAddress() = 0;
  // The demo-data dialog when it is due (always when IsManual); OnDataChanged runs when the
  // profile's data changed. Without the demo package nothing shows: false.
  virtual bool CheckForDemoData(bool /*IsManual*/, std::function<void()> /*OnDataChanged*/) { return false; }
  // Song activity reports: the song-usage reporting providers the user opted in to, and a
  // provider's caption. Without the cloud browser none are opted in and captions are empty.
  virtual std::vector<int32_t> GetOptedInReportingProviderIDs() { return {}; }
  virtual String GetProviderCaption(int32_t /*ProviderID*/) { return String(); }
  // --- The shell windows' pieces of the cloud part (getting started, troubleshooting) ---
  // An embedded cloud browser whose control Owner owns (the caller places it); nil while the
  // browser is not in the program.
  virtual IlmCloudBrowser* CreateBrowser(TComponent* /*Owner*/) { return nullptr; }
  // Refreshes LocalFile from RemoteURL when the server's copy is newer; false when nothing
  // was fetched (the local copy stays as it was). Runs on a background thread; Abort set
  // asks it to stop early.
  virtual bool UpdateFile(const String& /*RemoteURL*/, const String& /*LocalFile*/,
                          const Ref<IkvEventObj>& /*Abort*/) {
    return false;
  }
  // The song-usage auto-reporting's status lines; none without the cloud part.
  virtual std::vector<String> ReportingStatusLines() { return {}; }
  // The browser of an online pane, its control owned by Owner (the caller places it); nil
  // while the browser is not in the program (the pane stays empty).
  virtual IlmOnlineBrowser* CreateOnlineBrowser(TComponent* /*Owner*/) { return nullptr; }
};

// The program's update check.
class IlmUpdateFront {
 public:
  virtual ~IlmUpdateFront() = default;
  // Starts a version check that reports to Handle with message Msg; nil when none can run.
  virtual Ref<IInterface> CreateVersionInfoNoWait(const Ref<IkvMsgHandle>& Handle, uint32_t Msg) = 0;
  // Offers a downloaded version: 1 a new version is downloading, 2 the program must close.
  virtual int32_t CheckForUpdates(IInterface* Running, bool PartialSilence) = 0;
};

// The hook program's client and the device players.
class IlmDevicesFront {
 public:
  virtual ~IlmDevicesFront() = default;
  virtual void SetHookClientMutexName(const String& Name) = 0;
  virtual String HookClientMutexName() = 0;
  virtual void DisconnectAllDevicePlayers() = 0;
};

// The alert windows: the popup and the manager.
class IlmAlertsFront {
 public:
  virtual ~IlmAlertsFront() = default;
  // Whether the alert commands can run.
  virtual bool Available() = 0;
  // Shows the alert template manager of AlertType modally, owned by Owner; false (and
  // nothing shown) when the manager is not in the program.
  virtual bool ShowAlertManager(TComponent* Owner, TkvAlertType AlertType) = 0;
};

IlmRemoteControlFront& RemoteControlFront();
IlmMidiFront& MidiFront();
IlmCloudFront& CloudFront();
IlmUpdateFront& UpdateFront();
IlmDevicesFront& DevicesFront();
IlmAlertsFront& AlertsFront();

void RegisterRemoteControlFront(std::unique_ptr<IlmRemoteControlFront> Front);
void RegisterMidiFront(std::unique_ptr<IlmMidiFront> Front);
void RegisterCloudFront(std::unique_ptr<IlmCloudFront> Front);
void RegisterUpdateFront(std::unique_ptr<IlmUpdateFront> Front);
void RegisterDevicesFront(std::unique_ptr<IlmDevicesFront> Front);
void RegisterAlertsFront(std::unique_ptr<IlmAlertsFront> Front);

// --- Editors: the presentation editor and the feed editor -----------------------------------
// While the editors are not in the program, the presentation editor loads nothing (its
// LoadFrom... answers false, so the caller frees it unshown) and no feed editor can be made.
class TkvPresentation;
class TkvPresentationSelector;
class TkvScheduleSelector;
class TkvSongSelector;
class TkvBaseSelector;

// The presentation editor window; the caller sets it up, loads it, shows it modally when the
// load succeeded, and frees it.
class IlmPresentationEditor {
 public:
  virtual ~IlmPresentationEditor() = default;
  virtual void SetCaption(const String& Value) = 0;
  virtual void SetUserID(int64_t Value) = 0;
  // Run after each save.
  virtual void SetAfterSaveCallback(std::function<void()> Callback) = 0;
  // The song selected in Songs, or a new empty song with New; false when nothing could be
  // loaded.
  virtual bool LoadFromSong(TkvSongSelector* Songs, TkvScheduleSelector* Schedule,
                            TkvPresentationSelector* Presentations, TkvPresentation* GlobalTheme,
                            TkvPresentation* SongTheme, const TRect& OutputSize, bool New,
                            TkvResourceContext ResourceContext) = 0;
  // The modal result (1 OK).
  virtual int32_t ShowModal() = 0;

  // Library presentations and themes, and schedule items.
  // A presentation or theme (Theme) of List: the selected one, or a new one made from
  // Template with New; false when nothing could be loaded.
  virtual bool LoadFromPresentation(TkvSongSelector* Songs, TkvScheduleSelector* Schedule,
                                    TkvPresentationSelector* List, TkvPresentation* GlobalTheme,
                                    TkvPresentation* Template, const TRect& OutputSize, bool New, bool Theme,
                                    TkvResourceContext ResourceContext) = 0;
  // The schedule's selected item with the default themes of its kinds; false when nothing
  // could be loaded.
  virtual bool LoadFromSchedule(TkvSongSelector* Songs, TkvScheduleSelector* Schedule,
                                TkvPresentationSelector* Presentations, TkvPresentation* GlobalTheme,
                                TkvPresentation* SongTheme, TkvPresentation* ScriptureTheme,
                                TkvPresentation* PresentationTheme, const TRect& OutputSize, bool Flag) = 0;
  // The presentation being edited (nil before a load).
  virtual TkvPresentation* Presentation() = 0;
};

// The feed editor dialog of a new feed or of the feed selected in the media list.
class IlmFeedEditor {
 public:
  virtual ~IlmFeedEditor() = default;
  // Whether live output is showing.
  virtual void SetLiveMute(bool Value) = 0;
  // The modal result (1 OK).
  virtual int32_t ShowModal() = 0;
};

class IlmEditorsFront {
 public:
  virtual ~IlmEditorsFront() = default;
  virtual std::unique_ptr<IlmPresentationEditor> CreatePresentationEditor(TComponent* Owner) = 0;
  // Nil while the feed editor is not in the program.
  virtual std::unique_ptr<IlmFeedEditor> CreateFeedEditor(TComponent* Owner, const TRect& OutputSize,
                                                          TkvBaseSelector* MediaSelector, bool Editing) = 0;
};

IlmEditorsFront& EditorsFront();
void RegisterEditorsFront(std::unique_ptr<IlmEditorsFront> Front);
// The feed editor while one is shown (process-wide; nil: none). The media preview does not
// rebuild a feed that is being edited.
IlmFeedEditor* OpenFeedEditor();
void SetOpenFeedEditor(IlmFeedEditor* Editor);
// The windows the main window's help, profile and web commands open: the web pane's pages,
// getting started, the troubleshooting logs and the profiles manager. Each answers false
// (nothing shown, nothing changed) while its window is not in the program.
// The web pane's page contexts: the page it shows (wcNone) or the media store (wcMedia).
enum TkvWebContext : uint8_t { wcNone, wcMedia };
// The troubleshooting windows: the general log, video codecs, the office program's slide
// shows and the song activity auto-reporting log.
enum TlmTroubleshootingWindow : uint8_t { twGeneral, twVideoCodec, twPowerPoint, twAutoReport };
class IlmShellFormsFront {
 public:
  virtual ~IlmShellFormsFront() = default;
  // Opens the page context in the web pane.
  virtual bool NavigateWebContext(TkvWebContext Context) = 0;
  // The web pane's page goes live.
  virtual bool WebGoLive() = 0;
  // The getting-started window for Owner; SkipPrompt: without asking first.
  virtual bool ShowOnboarding(TComponent* Owner, bool SkipPrompt) = 0;
  // The troubleshooting window shown modally and freed.
  virtual bool ShowTroubleshooting(TComponent* Owner, TlmTroubleshootingWindow Window) = 0;
  // The profiles manager ("Profile Editor") shown modally and freed.
  virtual bool ShowProfileManager(TComponent* Owner) = 0;
};
IlmShellFormsFront& ShellFormsFront();
void RegisterShellFormsFront(std::unique_ptr<IlmShellFormsFront> Front);
