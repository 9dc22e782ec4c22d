/*
 * Works out what the user is looking at from the current resource tab, the node selected in that
 * tab's library tree and the selection in its item list. LibraryResourceSelectorType turns tab and
 * node into a kind; the other resource queries and ActiveItemControl start from that kind and
 * refine it or pick a control by it. Nothing derived is cached, so answers follow the controls at
 * the moment of the call. The setters store a changed value first and then call the matching hook
 * of the derived window. The ViewIn methods steer the controls the other way, towards a given row.
 */
#include "LM.Main.h"

#include <algorithm>

#include "FMX.Platform.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "LM.LibraryPanes.h"
#include "LM.Presentations.Scopes.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.ShowController.h"

TlmMain::TlmMain(TComponent* AOwner) : TkvForm(AOwner) {}

bool TlmMain::UseContiguousSchedule(bool IgnoreCount) {
  // These conditions come before the IgnoreCount test, so IgnoreCount waives only the need for
  // items, and the schedule control is not touched unless they hold.
  if (!FContiguousScheduleEnabled || FInterfaceMode != imStacked || FGoLiveContext != glcSchedule) return false;
  if (IgnoreCount) return true;
  TkvBaseSelector* Schedule = GetScheduleSelectorCtrl();
  return Schedule && Schedule->GetCount() > 0;
}

TkvInterfaceMode TlmMain::InterfaceMode() {
  const TkvInterfaceMode Stored = FInterfaceMode == imStackedContiguous ? imStacked : FInterfaceMode;
  // The contiguous mode depends on the schedule's item count, so the result can change between
  // calls without any setter running: a stacked window that qualifies reports imStacked while the
  // schedule is empty and imStackedContiguous once it has one item.
  if (Stored == imStacked && UseContiguousSchedule(false)) return imStackedContiguous;
  return Stored;
}

void TlmMain::SetGoLiveContext(TkvGoLiveContext Value) {
  if (Value != FGoLiveContext) {
    FGoLiveContext = Value;
    GoLiveContextChanged(Value);
  }
  // Cleared after the hook, which therefore still sees the flag as it was, along with the new
  // context. Setting the current context again runs no hook but still drops a pending change.
  FWantNewGoLiveContext = false;
}

TControl* TlmMain::GetLibraryCtrl() {
  switch (GetResourceTab()) {
    case 0: return GetSongLibraryCtrl();
    case 1: return GetScriptureLibraryCtrl();
    case 2: return GetMediaLibraryCtrl();
    case 3: return GetPresentationLibraryCtrl();
    case 4: return GetThemeLibraryCtrl();
    default: return nullptr;
  }
}

void TlmMain::SetAltEnabled(bool Value) {
  if (Value == FAltEnabled) return;
  // Stored before the hook runs, so a nested call with the same value returns at once instead of
  // recursing.
  FAltEnabled = Value;
  AltEnabledChanged(Value);
}

void TlmMain::SetFoldBackEnabled(bool Value) {
  if (Value == FFoldBackEnabled) return;
  FFoldBackEnabled = Value;
  FoldBackEnabledChanged(Value);
}

namespace {

// The tab of each library.
constexpr int32_t cSongsTab = 0;
constexpr int32_t cMediaTab = 2;
// The tag of the scripture tree's entry of more translations to download.
constexpr int32_t cMoreAvailableTag = 256;

// A tree's selected node and library item; a control that is no library tree has none.
TkvLibraryType SelectedType(TControl* Tree) {
  auto* T = dynamic_cast<IlmLibraryTree*>(Tree);
  return T ? T->SelectedType() : ltNone;
}
int32_t LibrarySelection(TControl* Tree) {
  // The -1 for a control that is no tree, or for null, stays distinct from tag 0, which is a real
  // library item.
  auto* T = dynamic_cast<IlmLibraryTree*>(Tree);
  return T ? T->LibrarySelection() : -1;
}

int32_t SelectedCount(TkvBaseSelector* List) { return List ? List->SelectedCount() : 0; }

// An online pane's item count; a control that is no online pane shows none.
int32_t OnlineCount(TControl* Pane) {
  auto* P = dynamic_cast<IlmOnlinePane*>(Pane);
  return P ? P->Count() : 0;
}

// A media type as a resource kind; Other for a value outside 1 to 5.
TkvResourceContext MediaKind(int32_t MediaType, TkvResourceContext Other) {
  switch (MediaType) {
    case mtVideo: return rVideo;
    case mtImage: return rImage;
    case mtFeed: return rFeed;
    case mtDVD: return rDVD;
    case mtAudio: return rAudio;
    default: return Other;
  }
}

// A theme type as a resource kind; Other for another presentation type.
TkvResourceContext ThemeKind(int32_t ThemeType, TkvResourceContext Other) {
  switch (ThemeType) {
    case ptPresentationTheme: return rPresentationTheme;
    case ptSongTheme: return rSongTheme;
    case ptScriptureTheme: return rScriptureTheme;
    default: return Other;
  }
}

}  // namespace

String TlmMain::DefaultFontFamilyName() {
  Ref<IFMXSystemFontService> Fonts;
  if (TPlatformServices::Current().SupportsPlatformService(Fonts)) return Fonts->GetDefaultFontFamilyName();
  return u"Tahoma";
}

TkvResourceContext TlmMain::LibraryResourceSelectorType() {
  switch (GetResourceTab()) {
    case 0: return SelectedType(GetSongLibraryCtrl()) == ltOnline ? rSongOnline : rSong;
    case 1: {
      TControl* Tree = GetScriptureLibraryCtrl();
      const TkvLibraryType Type = SelectedType(Tree);
      // The tag counts only on an ltLibrary node. Such a node with tag 256 gives rScriptureOnline,
      // with tag 3 rScripture.
      if (Type == ltOnline || (Type == ltLibrary && LibrarySelection(Tree) == cMoreAvailableTag))
        return rScriptureOnline;
      // Only the scripture tab reports rNone for a missing selection; the song and media tabs fall
      // back to rSong and rMedia.
      return Type == ltNone ? rNone : rScripture;
    }
    case 2: return SelectedType(GetMediaLibraryCtrl()) == ltOnline ? rMediaOnline : rMedia;
    case 3: return rPresentation;
    case 4: return rTheme;
    default: return rNone;
  }
}

TkvResourceContext TlmMain::LibraryResourceType() {
  const TkvResourceContext R = LibraryResourceSelectorType();
  // The media and theme trees' library items are tagged with their media and theme types;
  // a selection that is no library item counts as type 0.
  if (R == rMedia) return MediaKind(std::max(LibrarySelection(GetMediaLibraryCtrl()), 0), rMedia);
  // With no library item selected, -1 is raised to 0, which matches no theme type, so the result
  // stays rTheme.
  if (R == rTheme) return ThemeKind(std::max(LibrarySelection(GetThemeLibraryCtrl()), 0), rTheme);
  return R;
}

TkvResourceContext TlmMain::SelectedItemResourceType() {
  const TkvResourceContext R = LibraryResourceSelectorType();
  // The kind for 0, 1 and more selected items of List.
  auto ByCount = [](TkvBaseSelector* List, TkvResourceContext None, auto One, TkvResourceContext More) {
    const int32_t N = SelectedCount(List);
    // One is a callable, so the selected item is examined only when the count is exactly 1. For
    // songs, counts of 0, 1 and 3 give rNone, rSong and rMultipleSong; a null list counts as 0.
    return N == 0 ? None : N == 1 ? One() : More;
  };
  switch (R) {
    case rSong:
      return ByCount(
          GetSongSelectorCtrl(), rNone, [] { return rSong; }, rMultipleSong);
    case rScripture:
      return ByCount(
          GetScriptureSelectorCtrl(), rNone, [] { return rScripture; }, rMultipleScripture);
    case rMedia: {
      TkvBaseSelector* List = GetMediaSelectorCtrl();
      return ByCount(
          List, rNone,
          [List] {
            auto* M = dynamic_cast<IlmMediaList*>(List);
            if (!M) return rMedia;
            const TkvMediaType Type = M->SelectedMediaType();
            // One selected row may still have no type, which reads as nothing selected. A type
            // without a kind of its own stays rMedia.
            return Type == mtNone ? rNone : MediaKind(Type, rMedia);
          },
          rMultipleMedia);
    }
    case rPresentation:
      return ByCount(
          GetPresentationSelectorCtrl(), rPresentation, [] { return rPresentation; }, rMultiplePresentation);
    case rTheme: {
      TkvBaseSelector* List = GetThemeSelectorCtrl();
      return ByCount(
          List, rNone,
          [List] {
            auto* T = dynamic_cast<IlmThemeList*>(List);
            if (!T) return rTheme;
            const TkvPresentationType Type = T->SelectedPresentationType();
            return Type == ptNone ? rNone : ThemeKind(Type, rTheme);
          },
          rMultipleTheme);
    }
    case rSongOnline: return OnlineCount(GetSongSelectorWebCtrl()) != 0 ? rSongOnline : rNone;
    case rMediaOnline: return OnlineCount(GetMediaSelectorWebCtrl()) != 0 ? rMediaOnline : rNone;
    // The download list never counts as a selection here, although ActiveItemControl does return
    // it.
    case rScriptureOnline: return rNone;
    default: return R;
  }
}

TControl* TlmMain::ActiveItemControl() {
  switch (LibraryResourceSelectorType()) {
    case rSong: return GetSongSelectorCtrl();
    case rScripture: return GetScriptureSelectorCtrl();
    case rMedia: return GetMediaSelectorCtrl();
    case rPresentation: return GetPresentationSelectorCtrl();
    case rTheme: return GetThemeSelectorCtrl();
    case rSongOnline: return GetSongSelectorWebCtrl();
    case rScriptureOnline: return GetScriptureDownloadSelectorCtrl();
    case rMediaOnline: return GetMediaSelectorWebCtrl();
    default: return nullptr;
  }
}

TkvBaseSelector* TlmMain::ActiveItemSelector() { return dynamic_cast<TkvBaseSelector*>(ActiveItemControl()); }

TkvResourceContext TlmMain::PreviewItemResourceType() {
  TkvResourceContext R = rNone;
  if (InterfaceMode() == imResourcePreview) {
    R = LibraryResourceSelectorType();
  } else if (FGoLiveContext == glcResource) {
    R = LibraryResourceSelectorType();
    // The replaced kind also decides which list is checked below. If the last kind was rSong, the
    // theme tab yields rSong while a song is selected and rNone otherwise. In the resource-preview
    // mode rTheme is kept.
    if (R == rTheme) R = FLastPreviewItemResourceType;
  }
  // Captures R by value, so it must be defined after R has its final value.
  auto Selected = [R](TkvBaseSelector* List) { return SelectedCount(List) > 0 ? R : rNone; };
  switch (R) {
    case rSong: return Selected(GetSongSelectorCtrl());
    case rScripture: return Selected(GetScriptureSelectorCtrl());
    case rMedia: return Selected(GetMediaSelectorCtrl());
    case rPresentation: return Selected(GetPresentationSelectorCtrl());
    case rTheme: return Selected(GetThemeSelectorCtrl());
    case rSongOnline: return OnlineCount(GetSongSelectorWebCtrl()) != 0 ? R : rNone;
    case rMediaOnline: return OnlineCount(GetMediaSelectorWebCtrl()) != 0 ? R : rNone;
    default: return rNone;
  }
}

void TlmMain::ViewInSongLibrary(int64_t RowID, bool SwitchTo) {
  TkvBaseSelector* List = GetSongSelectorCtrl();
  if (!List) return;
  // Must precede the tab, tree and refresh calls below, since the row is picked up by the next
  // refresh.
  List->SetNextRowID(RowID);
  if (SwitchTo) {
    SetResourceTab(cSongsTab);
    // The whole library is the tree's one library item ("All Songs", tag 0).
    if (auto* Tree = dynamic_cast<IlmLibraryTree*>(GetSongLibraryCtrl())) Tree->SetLibrarySelection(0);
    List->SetFocus();
  } else if (List->LibraryID() != -1 || List->CollectionID() != -1) {
    List->RefreshData();
  }
}

void TlmMain::ViewInMediaLibrary(int64_t RowID, bool SwitchTo) {
  TkvBaseSelector* List = GetMediaSelectorCtrl();
  auto* Media = dynamic_cast<IlmMediaList*>(List);
  if (!Media) return;
  const TkvMediaType MediaType = Media->GetMediaTypeFromId(RowID);
  if (SwitchTo) {
    SetResourceTab(cMediaTab);
    SetMediaSelectorTab(0);
    // Set before the tree selection and search text change, so that a refresh caused by either
    // finds the row.
    List->SetNextRowID(RowID);
    if (auto* Tree = dynamic_cast<IlmLibraryTree*>(GetMediaLibraryCtrl())) Tree->SetLibrarySelection(MediaType);
    if (TkvSearchLocator* Locator = List->SearchLocator()) Locator->SetSearchText(String());
    List->SetFocus();
  } else if (List->LibraryID() == int32_t(MediaType)) {
    List->SetNextRowID(RowID);
    List->RefreshData();
  }
}

TkvPresentation* CreateEmptyBlackPresentation(TkvShowController* ShowController, TkvPresentation* Template) {
  TkvPresentation* P = ShowController->CreatePresentation(ptPresentation);
  // The scope lasts until the function returns, so the uid, slide and theme changes all happen
  // inside it.
  TkvPresentationLoadScope Load(P);
  P->SetUID(u"EMPTYBLACK");
  P->CreateSlide();
  if (Template) {
    TkvPresentation* Theme = P->Themes()->CreatePresentation(Template->PresentationType());
    // The theme is created with the template's own type and then filled from it. The connection is
    // fixed only if the copy succeeds; P is returned either way.
    if (TkvPresentationsLoader::UpdatePresentation(Theme, Template)) P->FixThemeConnection(false);
  }
  return P;
}
