/*
 * Runs the welcome window and the background refresh of its page; the static methods share one
 * state object that is made on first use. Init starts a download whose done step marks the page as
 * refreshed, calls the caller back and frees the update. ShowOnboarding makes a controller that
 * opens the local page with the stored choice in its URL, and the page's answer comes back through
 * HandleWebMessage into the settings file. Controller and form point at each other, so whichever
 * goes first must cut the link.
 */
#include "LM.Onboarding.h"

#include <nlohmann/json.hpp>

#include "FMX.Forms.h"
#include "KV.Forms.FMX.h"
#include "KV.PropertySet.h"
#include "KV.VersionInfo.h"
#include "KV.WebUtils.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.FileMgr.h"
#include "LM.Main.Fronts.h"
#include "LMform.Onboarding.FMX.h"
#include "System.IOUtils.h"
#include "System.RegularExpressions.h"

namespace {

const String cSection = u"Onboarding";
const String cKeyPrefix = u"DontShowOnboarding_";
const String cWelcomePage = u"welcome.html";
const String cCaption = u"Getting Started with Lumorascene";

// The module's state, main thread only.
struct TOnboardingState {
  std::unique_ptr<TkvPropertySet> Settings;
  String FileName;
  String Key;
  TkvOnboardingFormController* Open = nullptr;
  std::unique_ptr<TkvOnboardingFileUpdate> Update;
  bool Refreshed = false;
  // Frees a running refresh while the other members still exist, since its done step works on this
  // state.
  ~TOnboardingState() { Update.reset(); }
};

TOnboardingState& State() {
  static TOnboardingState S;
  return S;
}

TkvPropertySet& Settings() {
  TOnboardingState& S = State();
  // LoadSettings fills Settings, FileName and Key together, so after this call all three can be
  // used.
  if (!S.Settings) TkvOnboardingFormController::LoadSettings();
  return *S.Settings;
}

String BoolText(bool Value) { return Value ? u"true" : u"false"; }

}  // namespace

// ---------------------------------------------------------------------------
// The welcome-page refresh
// ---------------------------------------------------------------------------

TkvOnboardingFileUpdate::TkvOnboardingFileUpdate(std::function<void()> OnDone, const String& RemoteURL,
                                                 const String& LocalFile)
    : FOnDone(std::move(OnDone)), FFront(&CloudFront()), FRemoteURL(RemoteURL), FLocalFile(LocalFile) {
  // The run holds copies of what it uses: an action given up on after the abort's wait
  // outlives this object.
  auto Abort = std::make_shared<Ref<IkvEventObj>>();
  // The worker needs the action's abort event, which exists only once the action is made. The
  // shared holder is captured empty here and filled after construction.
  FThread = std::make_unique<TkvThreadAction>(
      u"OnboardingFileUpdate",
      [Front = FFront, Remote = FRemoteURL, Local = FLocalFile, Abort] {
        try {
          Front->UpdateFile(Remote, Local, *Abort);
        } catch (...) {
          // A page that cannot be fetched leaves the local copy; the done step still runs.
        }
      },
      [this] { Execute(); });
  *Abort = FThread->ThreadAbortedEvent();
  // Starting comes last: the worker reads *Abort without a lock, so the event must already be in
  // place.
  FThread->Start();
}

TkvOnboardingFileUpdate::~TkvOnboardingFileUpdate() { FThread.reset(); }

void TkvOnboardingFileUpdate::Execute() {
  // A copy: the done-method may free this update.
  if (std::function<void()> Done = FOnDone) Done();
}

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

String TkvOnboardingFormController::SettingKey(const String& ProductBuild) {
  // The match is greedy and takes the first pair: "3.12.408" gives "3.12" and the key
  // "DontShowOnboarding_3.12". A build of "7" has no pair and leaves the bare prefix.
  const TMatch M = TRegEx::Match(ProductBuild, u"[0-9]+\\.[0-9]+");
  return cKeyPrefix + (M.Success() ? M.Value() : String());
}

void TkvOnboardingFormController::LoadSettings(const String& FileName, const String& ProductBuild) {
  TOnboardingState& S = State();
  auto Set = std::make_unique<TkvPropertySet>();
  // A missing file leaves the set empty, which reads as "show the page". Reading into a new set
  // first means that an exception here leaves the former settings, file name and key in place.
  if (FileExists(FileName)) Set->ReadFile(FileName);
  S.Settings = std::move(Set);
  S.FileName = FileName;
  S.Key = SettingKey(ProductBuild);
}

void TkvOnboardingFormController::LoadSettings() {
  LoadSettings(IncludeTrailingPathDelimiter(GetFileMgr()->LocalUserSettingsPath()) + u"Onboarding.ini",
               AppVersionInfo().ProductBuild);
}

bool TkvOnboardingFormController::GetDontShowOnStartup() {
  // Must come before State().Key is read, because the first call loads the settings and sets the
  // key.
  const TkvPropertySet& Set = Settings();
  // The key carries the version, so a 1 stored under 3.12 is not found by 3.13 and the page shows
  // again.
  if (!Set.Contains(cSection, State().Key)) return false;
  return Set.GetPropertyValue(cSection, State().Key, int32_t(0)).AsInteger() == 1;
}

void TkvOnboardingFormController::SetDontShowOnStartup(bool Value) {
  // A missing entry counts as false, so storing false on a fresh file writes nothing. The call
  // also makes sure that S.Key is loaded before it is used below.
  if (GetDontShowOnStartup() == Value) return;
  TOnboardingState& S = State();
  TkvPropertyValue* V = Settings().Field(cSection, S.Key, true, dtInt);
  V->SetAsInteger(Value ? 1 : 0);
  Settings().WriteFile(S.FileName);
}

bool TkvOnboardingFormController::HandleWebMessage(const String& Message) {
  // The last argument turns exceptions off: malformed text gives a discarded value, which is
  // tested next, instead of raising from the browser's callback.
  const nlohmann::json J = nlohmann::json::parse(UTF16ToUTF8(Message), nullptr, false);
  if (J.is_discarded() || !J.is_object()) return false;
  const auto Show = J.find("show");
  if (Show == J.end() || !Show->is_boolean()) return false;
  // The page says "show" while the file keeps "don't show", hence the negation: {"show":false}
  // stores 1. A number such as {"show":1} is not a Boolean and was turned away above.
  SetDontShowOnStartup(!Show->get<bool>());
  return true;
}

// ---------------------------------------------------------------------------
// The refresh and the window
// ---------------------------------------------------------------------------

void TkvOnboardingFormController::Init(std::function<void()> OnFileUpdateDone) {
  TOnboardingState& S = State();
  S.Update.reset();
  // The done step must know its own update, which does not exist yet when the lambda is made. This
  // shared cell receives the pointer after construction.
  auto Self = std::make_shared<TkvOnboardingFileUpdate*>(nullptr);
  S.Update = std::make_unique<TkvOnboardingFileUpdate>(
      [Self, OnFileUpdateDone] {
        TOnboardingState& St = State();
        // Set before the callback, so that WelcomePageRefreshed is already true inside it. A
        // failed download ends here too and also counts.
        St.Refreshed = true;
        if (OnFileUpdateDone) OnFileUpdateDone();
        // The callback may have called Init again or aborted. The update is freed only when it is
        // still this one, so a newer refresh keeps running.
        if (St.Update.get() == *Self) St.Update.reset();
      },
      GetWebBaseURL() + cWelcomePage, IncludeTrailingPathDelimiter(GetFileMgr()->WebPath()) + cWelcomePage);
  *Self = S.Update.get();
}

void TkvOnboardingFormController::ThreadAbort() { State().Update.reset(); }

bool TkvOnboardingFormController::WelcomePageRefreshed() { return State().Refreshed; }

TkvOnboardingFormController::TkvOnboardingFormController(TComponent* AOwner, bool FreeOnFormClose, bool ShowOnDOMParse,
                                                         bool SkipPrompt)
    : FFreeOnFormClose(FreeOnFormClose), FShowOnDOMParse(ShowOnDOMParse) {
  RegisterLMformOnboardingClasses();
  FForm = TCommonCustomForm::Create<TForm_Onboarding>(AOwner);
  FForm->SetCaption(cCaption);
  FForm->SetFormStyle(TFmxFormStyle::StayOnTop);
  // These handlers and the browser's size and close handlers capture this, so the destructor has
  // to clear them before the form can outlive the controller.
  FForm->OnClose = [this](TObject*, TCloseAction& Action) { FormClose(Action); };
  FForm->OnDestroyed = [this] { FormDestroyed(); };
  FForm->CreateBrowser();
  IlmCloudBrowser* B = FForm->WebBrowser;
  // Leaves a form without a page; ShowOnboarding checks for this and drops the controller.
  if (!B) return;
  B->SetDefaultBackgroundTransparent(true);
  B->SetContextMenuEnabled(false);
  B->SetStatusBarEnabled(false);
  B->SetOnWebMessage([](const String& Message) { HandleWebMessage(Message); });
  B->SetOnPreferredSize([this](int32_t Width, int32_t Height) { PreferredSizeChanged(Width, Height); });
  B->SetOnCloseRequest([this] {
    if (FForm) FForm->Close();
  });
  String URL = WebPathURL(*GetFileMgr());
  // Adds the separator only when it is missing, so a base ending in "web" or in "web/" gives
  // "web/welcome.html" either way.
  if (!URL.empty() && URL.back() != u'/') URL += u'/';
  URL += cWelcomePage;
  SetURLQueryParam(URL, u"show", BoolText(!GetDontShowOnStartup()));
  SetURLQueryParam(URL, u"noprompt", BoolText(SkipPrompt));
  B->Navigate(URL);
}

TkvOnboardingFormController::~TkvOnboardingFormController() {
  TOnboardingState& S = State();
  if (S.Open == this) S.Open = nullptr;
  // FForm is already null when the form's own destruction led here, and the form is then left
  // alone. Otherwise the handlers are cleared before Release, so that a late event cannot reach
  // the freed controller.
  if (TForm_Onboarding* F = FForm) {
    FForm = nullptr;
    F->OnDestroyed = nullptr;
    F->OnClose = nullptr;
    if (IlmCloudBrowser* B = F->WebBrowser) {
      B->SetOnWebMessage(nullptr);
      B->SetOnPreferredSize(nullptr);
      B->SetOnCloseRequest(nullptr);
    }
    F->Release();
  }
}

bool TkvOnboardingFormController::ShowOnboarding(TComponent* AOwner, bool SkipPrompt) {
  TOnboardingState& S = State();
  if (!S.Open) {
    // Held by a unique_ptr until the browser is known to exist; on the early return the
    // controller's destructor releases the form. SkipPrompt has an effect only here, not when a
    // window is already open.
    std::unique_ptr<TkvOnboardingFormController> C(new TkvOnboardingFormController(AOwner, true, true, SkipPrompt));
    // Without the browser there is no page to show.
    if (!C->FForm || !C->FForm->WebBrowser) return false;
    S.Open = C.release();
  }
  S.Open->ShowForm();
  return true;
}

bool TkvOnboardingFormController::IsOpen() { return State().Open != nullptr; }

TkvOnboardingFormController* TkvOnboardingFormController::OpenController() { return State().Open; }

void TkvOnboardingFormController::ShowForm() {
  if (!FForm) return;
  FForm->Show();
  FForm->Activate();
  if (FForm->WebBrowser) FForm->WebBrowser->SetFocus();
}

void TkvOnboardingFormController::PreferredSizeChanged(int32_t Width, int32_t Height) {
  // FShowOnDOMParse is cleared after the first report, so later ones neither resize the window nor
  // bring it forward.
  if (!FForm || !FShowOnDOMParse) return;
  SizeFormInWorkArea(FForm, TSizeF(float(Width), float(Height)));
  FShowOnDOMParse = false;
  ShowForm();
}

void TkvOnboardingFormController::FormClose(TCloseAction& Action) {
  if (!FFreeOnFormClose) {
    Action = caHide;
    return;
  }
  TOnboardingState& S = State();
  // Cleared at close, before the form is destroyed, so that ShowOnboarding makes a new controller
  // instead of showing a window that is going away.
  if (S.Open == this) S.Open = nullptr;
  Action = caFree;
}

void TkvOnboardingFormController::FormDestroyed() {
  // Nulled first so that the destructor does not release a form already being destroyed. After the
  // delete no member may be touched.
  FForm = nullptr;
  if (FFreeOnFormClose) delete this;
}
