// The main window's splitter panels and view sizers: the stored splits, the libraries shown as
// the collapsed main panel's popup, the view-size buttons, view menus and size popups of the
// schedule, the two slide lists and the library lists.
#include <cmath>
#include <memory>

#include "FMX.Menus.h"
#include "FMX.StdCtrls.h"
#include "FMX.TabControl.h"
#include "KV.Messages.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.SearchLocator.FMX.h"
#include "KVctrl.SplitterPanel.FMX.h"
#include "LM.MediaKindNames.h"
#include "LM.Options.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMctrl.PresentationSelector.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.ScriptureSelector.FMX.h"
#include "LMctrl.SlideSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "LMform.LumorasceneMain.FMX.h"
#include "LMframe.LivePreview.FMX.h"
#include "LMframe.MediaViewSizer.FMX.h"
#include "LMframe.OutlineView.FMX.h"
#include "LMframe.ScriptureViewSizer.FMX.h"
#include "LMframe.SlideViewSizer.FMX.h"
#include "LMframe.SongViewSizer.FMX.h"
#include "System.Messaging.h"

namespace {

// The view-size images by index ("view_large" ... "view_tiles").
constexpr uint8_t cLarge = 0;
// These numbers are what NameToViewSize returns and ViewSizeToName takes. They have to stay in
// step with those functions, because the step handlers below compare against them.
constexpr uint8_t cMedium = 1;
constexpr uint8_t cSmall = 2;
constexpr uint8_t cList = 3;
constexpr uint8_t cDetails = 4;
constexpr uint8_t cTiles = 5;

// The name of the button's image is the only record of the view shown, so a click reads the
// current state from here. A missing button counts as large.
uint8_t ButtonViewSize(TkvSpeedButton* Button) {
  return Button ? NameToViewSize(Button->PictureHelper()->ImageName()) : cLarge;
}

// The counterpart of ButtonViewSize. Whatever is set here decides where the next click on the
// button goes, so the image must match the list's real view.
void SetButtonViewSize(TkvSpeedButton* Button, uint8_t Index) {
  if (Button) Button->PictureHelper()->SetImageName(ViewSizeToName(Index));
}

// Treats the menu as a set of radio items: the item whose Tag equals Value is checked and the
// others are cleared. With -1 only an item tagged -1 is marked, and a zoom that no item carries
// leaves the menu without a mark.
void CheckTag(TPopupMenu* Menu, int32_t Value) {
  if (!Menu) return;
  for (int32_t I = 0; I < Menu->ItemsCount(); ++I)
    if (auto* Item = dynamic_cast<TMenuItem*>(Menu->Items(I))) Item->SetIsChecked(Item->Tag() == Value);
}

// All items of a menu share one handler. It tells them apart by their Tag, which it reads through
// MenuTag.
void BindMenu(TPopupMenu* Menu, const TNotifyEvent& Click) {
  if (!Menu) return;
  for (int32_t I = 0; I < Menu->ItemsCount(); ++I)
    if (auto* Item = dynamic_cast<TMenuItem*>(Menu->Items(I))) Item->OnClick = Click;
}

// The Tag carries the setting itself, such as a zoom. The fallback 0 is a valid zoom too, so
// callers cannot tell a foreign sender from an item tagged 0.
int32_t MenuTag(TObject* Sender) {
  auto* Item = dynamic_cast<TMenuItem*>(Sender);
  return Item ? int32_t(Item->Tag()) : 0;
}

// A size popup made for one use: owned by the window's form for its styles, freed when the
// popup returns.
template <typename T>
std::unique_ptr<T> MakeSizer(TComponent* Owner) {
  // The frame is created without an owner, so the unique_ptr alone decides when it goes, and
  // AdoptFrame links it to the form afterwards. It stays hidden until Popup places it.
  std::unique_ptr<T> Sizer(TFrame::Create<T>(nullptr));
  TFrame_BasePopup::AdoptFrame(Sizer.get(), Owner);
  Sizer->SetVisible(false);
  return Sizer;
}

// Picks the control a popup hangs from: the drop-down part if the form has it, else the main
// button, else the given fallback, which is Layout_Main for every caller here.
TControl* Anchor(TkvSpeedButton* DropDown, TkvSpeedButton* Button, TControl* Other) {
  if (DropDown) return DropDown;
  if (Button) return Button;
  return Other;
}

// The sizer works in floating point while the lists take whole numbers. Rounding matters here,
// since cutting off would turn 65.9 into 65 instead of 66. A sender of another type gives 0.
int32_t SizerValue(TObject* Sender) {
  auto* Sizer = dynamic_cast<TFrame_ResourceViewSizer*>(Sender);
  return Sizer ? int32_t(std::lround(Sizer->GetValue())) : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Binding
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::BindSplittersAndSizers() {
  // The lookups must come before the bindings below, which take these pointers as they are at that
  // moment. A control the form lacks leaves a null pointer, and its binding is skipped.
  ToolButton_ScheduleSelectorViewSizer = FindComponentAs<TkvSpeedButton>(u"ToolButton_ScheduleSelectorViewSizer");
  ToolButton_ScheduleSelectorViewSizerDD = FindComponentAs<TkvSpeedButton>(u"ToolButton_ScheduleSelectorViewSizerDD");
  ToolButton_PrevSelectorViewSizerDD = FindComponentAs<TkvSpeedButton>(u"ToolButton_PrevSelectorViewSizerDD");
  ToolButton_LiveSelectorViewSizerDD = FindComponentAs<TkvSpeedButton>(u"ToolButton_LiveSelectorViewSizerDD");
  SpeedButton_SongsViewSizer = FindComponentAs<TkvSpeedButton>(u"SpeedButton_SongsViewSizer");
  SpeedButton_SongsViewSizerDD = FindComponentAs<TkvSpeedButton>(u"SpeedButton_SongsViewSizerDD");
  SpeedButton_ScriptureViewSizerDD = FindComponentAs<TkvSpeedButton>(u"SpeedButton_ScriptureViewSizerDD");
  SpeedButton_MediaViewSizerDD = FindComponentAs<TkvSpeedButton>(u"SpeedButton_MediaViewSizerDD");
  SpeedButton_PresentationsViewSizerDD = FindComponentAs<TkvSpeedButton>(u"SpeedButton_PresentationsViewSizerDD");
  SpeedButton_ThemesViewSizerDD = FindComponentAs<TkvSpeedButton>(u"SpeedButton_ThemesViewSizerDD");
  PopupMenu_ScheduleViews = FindComponentAs<TPopupMenu>(u"PopupMenu_ScheduleViews");

  // The same handler serves every panel and stores the split of whichever one was sized, so a new
  // panel only has to be added to this list for its split to be remembered.
  for (TkvSplitterPanel* Panel :
       {SplitterPanel_Main, SplitterPanel_Top, SplitterPanel_LiveOutputAndSchedule, SplitterPanel_LiveAndPreview,
        SplitterPanel_Preview, SplitterPanel_Live, SplitterPanel_Resources, SplitterPanel_Songs,
        SplitterPanel_Scriptures, SplitterPanel_Media, SplitterPanel_Presentations, SplitterPanel_Themes})
    if (Panel) Panel->OnAfterSize = [this](TObject* S) { SplitterPanel_AfterSize(S); };
  // OnChange is bound in addition to OnAfterSize: the latter stores the split, while this one
  // shows or hides the live preview.
  if (SplitterPanel_Top) SplitterPanel_Top->OnChange = [this](TObject* S) { SplitterPanel_TopChange(S); };
  if (SplitterPanel_LiveOutputAndSchedule)
    SplitterPanel_LiveOutputAndSchedule->OnChange = [this](TObject* S) {
      SplitterPanel_LiveOutputAndScheduleChange(S);
    };
  if (SplitterPanel_Live) SplitterPanel_Live->OnChange = [this](TObject* S) { SplitterPanel_LiveChange(S); };
  // A change of the split and a step of its animation both move the popup's rectangle, so they run
  // the same handler.
  if (SplitterPanel_Main) {
    SplitterPanel_Main->OnChange = [this](TObject* S) { SplitterPanel_MainAnimate(S); };
    SplitterPanel_Main->OnAnimate = [this](TObject* S) { SplitterPanel_MainAnimate(S); };
    SplitterPanel_Main->OnCloseupException = [this](TObject* S, TControl* C) {
      return SplitterPanel_MainCloseupException(S, C);
    };
  }
  // One handler serves the library buttons and the search edits, so a click on either can bring up
  // the collapsed libraries.
  const TMouseEvent ResourceMouseUp = [this](TObject* S, TMouseButton B, TShiftState Sh, float X, float Y) {
    kvImageButton_ResourceMouseUp(S, B, Sh, X, Y);
  };
  for (TkvSpeedButton* B : {Button_Songs, Button_Scripture, Button_Media, Button_Presentations, Button_Themes})
    if (B) B->OnMouseUp = ResourceMouseUp;
  // The same locators are listed in SplitterPanel_MainCloseupException. A locator added here has
  // to be added there too, or its own popup would not be taken into account.
  for (TkvSearchLocator* L :
       {SearchLocator_Songs, SearchLocator_SongsOnline, SearchLocator_Scriptures, SearchLocator_ScriptureDownload,
        SearchLocator_Media, SearchLocator_MediaOnline, SearchLocator_Presentations, SearchLocator_Themes})
    if (L) L->OnEditMouseUp = ResourceMouseUp;

  // FMX raises this event when a style has been applied to the control. The button's width depends
  // on that style, so it is worked out there and not once at binding time.
  if (ToolButton_LiveFoldBackOuputSelect)
    ToolButton_LiveFoldBackOuputSelect->OnApplyStyleLookup = [this](TObject* S) {
      ToolButton_LiveFoldBackOuputSelectApplyStyleLookup(S);
    };

  // Both small helpers accept a null button, so the list of bindings below needs no tests of its
  // own.
  auto Click = [](TkvSpeedButton* B, TNotifyEvent E) {
    if (B) B->OnClick = std::move(E);
  };
  // The drop-down parts report through OnSelect, while the main buttons use OnClick.
  auto Select = [](TkvSpeedButton* B, TNotifyEvent E) {
    if (B) B->OnSelect = std::move(E);
  };
  Click(ToolButton_ScheduleSelectorViewSizer, [this](TObject* S) { ToolButton_ScheduleSelectorViewSizerClick(S); });
  Select(ToolButton_ScheduleSelectorViewSizerDD,
         [this](TObject* S) { ToolButton_ScheduleSelectorViewSizerDropDown(S); });
  // The preview and live buttons share their handlers, which tell the two sides apart by the Tag
  // of the button: 0 for the preview and 1 for live.
  Click(ToolButton_PrevSelectorViewSizer, [this](TObject* S) { ToolButton_SelectorViewSizerClick(S); });
  Click(ToolButton_LiveSelectorViewSizer, [this](TObject* S) { ToolButton_SelectorViewSizerClick(S); });
  Select(ToolButton_PrevSelectorViewSizerDD, [this](TObject* S) { ToolButton_SelectorViewSizerDropDown(S); });
  Select(ToolButton_LiveSelectorViewSizerDD, [this](TObject* S) { ToolButton_SelectorViewSizerDropDown(S); });
  Click(SpeedButton_ScriptureViewSizer, [this](TObject* S) { SpeedButton_ScriptureViewSizerClick(S); });
  Click(SpeedButton_MediaViewSizer, [this](TObject* S) { SpeedButton_MediaViewSizerClick(S); });
  Click(SpeedButton_PresentationsViewSizer, [this](TObject* S) { SpeedButton_PresentationsViewSizerClick(S); });
  Click(SpeedButton_ThemesViewSizer, [this](TObject* S) { SpeedButton_ThemesViewSizerClick(S); });
  // The song list gets only a drop-down here. There is no click handler for its main button, since
  // its popup offers no view size to step through.
  Select(SpeedButton_SongsViewSizerDD, [this](TObject* S) { SpeedButton_SongViewSizerDropDown(S); });
  Select(SpeedButton_ScriptureViewSizerDD, [this](TObject* S) { SpeedButton_ScriptureViewSizerDropDown(S); });
  Select(SpeedButton_MediaViewSizerDD, [this](TObject* S) { SpeedButton_MediaViewSizerDropDown(S); });
  Select(SpeedButton_PresentationsViewSizerDD, [this](TObject* S) { SpeedButton_PresentationsViewSizerDropDown(S); });
  Select(SpeedButton_ThemesViewSizerDD, [this](TObject* S) { SpeedButton_ThemesViewSizerDropDown(S); });

  // The lists report their own zoom changes, so a button's image follows even when the change did
  // not come from the button. Unlike the buttons and menus, the lists are used without a test and
  // must exist by now.
  ScheduleSelector->SetOnZoomChange([this](TObject* S) { ScheduleSelectorZoomChange(S); });
  // The scripture list has no zoom steps but a word wrap that is on or off, so this event takes
  // the place of the zoom event.
  ScriptureSelector->SetOnWordWrapChange([this](TObject* S) { ScriptureSelectorZoomChange(S); });
  MediaSelector->OnZoomChange = [this](TObject* S) { MediaSelectorZoomChange(S); };
  PresentationSelector->OnZoomChange = [this](TObject* S) { PresentationSelectorZoomChange(S); };
  ThemeSelector->OnZoomChange = [this](TObject* S) { ThemeSelectorZoomChange(S); };

  // Each menu is bound to one handler for the list it belongs to. A menu that the form does not
  // have is skipped by BindMenu.
  BindMenu(PopupMenu_ScheduleViews, [this](TObject* S) { PopupMenuItem_ScheduleViewClick(S); });
  BindMenu(PopupMenu_ScriptureViews, [this](TObject* S) { PopupMenuItem_ScriptureViewClick(S); });
  BindMenu(PopupMenu_MediaViews, [this](TObject* S) { PopupMenuItem_MediaViewClick(S); });
  BindMenu(PopupMenu_PresentationViews, [this](TObject* S) { PopupMenuItem_PresentationViewClick(S); });
  BindMenu(PopupMenu_ThemeViews, [this](TObject* S) { PopupMenuItem_ThemeViewClick(S); });
}

// ---------------------------------------------------------------------------
// Splitter panels
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::SplitterPanel_AfterSize(TObject* Sender) {
  // Without an options object the split simply is not stored.
  if (auto* Panel = dynamic_cast<TkvSplitterPanel*>(Sender))
    if (TlmOptions* Options = GetOptions()) Options->SaveSplitterSize(Panel);
}

void TFormLumorasceneMain::SplitterPanel_MainAnimate(TObject*) {
  // The size available to the live preview changes along with the main split, so its thumbnail
  // settings are refreshed at each step and not only at the end.
  if (Frame_LivePreview) Frame_LivePreview->UpdateThumbnailPreviewProps();
  if (SplitterPanel_Main)
    TMessageManager::DefaultManager().SendMessage(
        this, new TkvPopupAbsoluteRectChanged(SplitterPanel_Main, SplitterPanel_Main->PopupAbsoluteRect()));
}

// Applies only while the live preview sits on the left. Percent runs from 0 to 1, and 0 means that
// the side holding the preview is closed: at 0.3 it is shown, at 0 it is hidden.
void TFormLumorasceneMain::SplitterPanel_TopChange(TObject* Sender) {
  auto* Panel = dynamic_cast<TkvSplitterPanel*>(Sender);
  if (!Panel || !Frame_LivePreview || LivePreviewLoc() != lplLeft) return;
  Frame_LivePreview->SetPreviewVisible(Panel->Percent() != 0);
  Frame_LivePreview->UpdateThumbnailPreviewProps();
}

// Forwarding is enough because the other handler reads the split from Sender, so it looks at this
// panel's percentage and not at that of SplitterPanel_Top.
void TFormLumorasceneMain::SplitterPanel_LiveOutputAndScheduleChange(TObject* Sender) {
  SplitterPanel_TopChange(Sender);
}

// The mirror image of the left case. With the preview on the right it lies in the second part, so
// it is closed at 1 and not at 0.
void TFormLumorasceneMain::SplitterPanel_LiveChange(TObject*) {
  if (!SplitterPanel_Live || !Frame_LivePreview || LivePreviewLoc() != lplRight) return;
  Frame_LivePreview->SetPreviewVisible(SplitterPanel_Live->Percent() != 1);
}

// Answers true while a search locator has its own popup open. That popup lies outside the
// libraries' popup, so using it should not count as leaving them.
bool TFormLumorasceneMain::SplitterPanel_MainCloseupException(TObject*, TControl*) {
  for (TkvSearchLocator* L :
       {SearchLocator_Songs, SearchLocator_SongsOnline, SearchLocator_Scriptures, SearchLocator_ScriptureDownload,
        SearchLocator_Media, SearchLocator_MediaOnline, SearchLocator_Presentations, SearchLocator_Themes})
    if (L && L->InPopup()) return true;
  return false;
}

void TFormLumorasceneMain::kvImageButton_ResourceMouseUp(TObject*, TMouseButton, TShiftState, float, float) {
  TkvSplitterPanel* P = SplitterPanel_Main;
  // If the libraries are already showing as the popup there is nothing to open, and the click only
  // does what the button or edit does by itself.
  if (!P || TkvSplitterPanel::ShownPopup() == P) return;
  // Collapsed to its bar: snapped by a drag, or the libraries' item closed to no length (a
  // side-by-side panel has no snapped bar, only a closed item).
  const bool Collapsed =
      P->BarSnapped() || (P->PopupIndex() == 1 && P->Percent() <= 0) || (P->PopupIndex() == 2 && P->Percent() >= 1);
  // PopupIndex tells which side holds the libraries. On side 1 a split of 0 means they are closed,
  // on side 2 a split of 1 does. At 0.4 neither holds, so the popup opens only if the bar is
  // snapped.
  if (Collapsed) P->Popup();
}

void TFormLumorasceneMain::ToolButton_LiveFoldBackOuputSelectApplyStyleLookup(TObject* Sender) {
  // The width comes from the measured layout plus 10 and not from the current width, so applying
  // the style several times does not make the button grow.
  if (auto* B = dynamic_cast<TkvSpeedButton*>(Sender)) B->SetWidth(B->LayoutWidth() + 10);
}

// ---------------------------------------------------------------------------
// Schedule view size
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::UpdateScheduleViewSizerImage() {
  // Zoom -1 stands for the summary view, which has no slide size and is shown with the details
  // image. Any other zoom gets its image from SlideListViewSizeIcon.
  const int32_t Zoom = ScheduleSelector->UserZoom();
  SetButtonViewSize(ToolButton_ScheduleSelectorViewSizer, Zoom == -1 ? cDetails : uint8_t(SlideListViewSizeIcon(Zoom)));
  // The menu's tags are zoom values, so the list's zoom can be compared with them directly.
  CheckTag(PopupMenu_ScheduleViews, Zoom);
}

void TFormLumorasceneMain::ToolButton_ScheduleSelectorViewSizerClick(TObject*) {
  // Each click goes one step on: from large to 50, from medium to 0, from small to -1, which is
  // the summary view. That view shows the details image, which falls to the default branch and so
  // returns to the starting 100.
  int32_t Zoom = 100;
  switch (ButtonViewSize(ToolButton_ScheduleSelectorViewSizer)) {
    case cLarge: Zoom = 50; break;
    case cMedium: Zoom = 0; break;
    case cSmall: Zoom = -1; break;
    default: break;
  }
  ScheduleSelector->SetUserZoom(Zoom);
  UpdateScheduleViewSizerImage();
}

void TFormLumorasceneMain::ToolButton_ScheduleSelectorViewSizerDropDown(TObject*) {
  // The frame's classes are registered before MakeSizer creates it, so this call has to stay
  // first.
  RegisterLMframeSlideViewSizerClasses();
  auto Sizer = MakeSizer<TFrame_SlideViewSizer>(this);
  // The contiguous option exists only in the two stacked interface modes. In the others the check
  // box gets its state but is not shown.
  const bool Stacked = InterfaceMode() == imStacked || InterfaceMode() == imStackedContiguous;
  Sizer->SetExtraItem(u"Summary View");
  // The list's -1 is also the sizer's position for its extra item, so the summary view needs no
  // conversion in either direction.
  Sizer->SetPosition(ScheduleSelector->UserZoom());
  Sizer->SetCheckBoxText(u"Contiguous");
  Sizer->SetCheckBoxSelected(FContiguousScheduleEnabled);
  Sizer->SetShowCheckOption(Stacked);
  // Attached only after the starting values are set, so that filling in the popup does not run the
  // change handler.
  Sizer->FOnChange = [this](TObject* S) { ScheduleViewSizerChange(S); };
  // Popup returns once the popup has closed, and Sizer is freed right after that. The handler
  // above therefore always runs while the frame still exists.
  Sizer->Popup(Anchor(ToolButton_ScheduleSelectorViewSizerDD, ToolButton_ScheduleSelectorViewSizer, Layout_Main),
               TPlacement::Bottom, false);
}

// Runs for every change made while the popup is open, so the list follows the slider at once.
void TFormLumorasceneMain::ScheduleViewSizerChange(TObject* Sender) {
  auto* Sizer = dynamic_cast<TFrame_SlideViewSizer*>(Sender);
  if (!Sizer) return;
  ScheduleSelector->SetUserZoom(Sizer->Position());
  UpdateScheduleViewSizerImage();
  const bool Stacked = InterfaceMode() == imStacked || InterfaceMode() == imStackedContiguous;
  // Most changes concern the zoom alone and end here. Only a check box that differs from the
  // stored state goes on, so moving the slider does not rebuild the tab or send anything live.
  if (!Stacked || Sizer->CheckBoxSelected() == FContiguousScheduleEnabled) return;
  // Stored before the two calls below, so that they find the new state, and a further change event
  // with the same check box stops at the comparison above.
  FContiguousScheduleEnabled = Sizer->CheckBoxSelected();
  ApplyContiguousTab(true);
  GoLiveFromSchedule(true);
}

void TFormLumorasceneMain::ScheduleSelectorZoomChange(TObject*) { UpdateScheduleViewSizerImage(); }

void TFormLumorasceneMain::ScriptureSelectorZoomChange(TObject*) { UpdateScriptureViewSizer(); }

void TFormLumorasceneMain::MediaSelectorZoomChange(TObject*) {
  // The button's image describes the local media list, so a zoom change of that list leaves the
  // image alone while another media tab is showing.
  if (GetMediaSelectorTab() == 0) UpdateMediaViewSizer();
}

void TFormLumorasceneMain::PresentationSelectorZoomChange(TObject*) { UpdatePresentationViewSizer(); }

void TFormLumorasceneMain::ThemeSelectorZoomChange(TObject*) { UpdateThemeViewSizer(); }

// ---------------------------------------------------------------------------
// View menus
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::PopupMenuItem_ScheduleViewClick(TObject* Sender) {
  // The item's Tag is the zoom to set, so an item tagged -1 switches to the summary view.
  ScheduleSelector->SetUserZoom(MenuTag(Sender));
  UpdateScheduleViewSizerImage();
  ScheduleSelector->Repaint();
}

void TFormLumorasceneMain::PopupMenuItem_ScriptureViewClick(TObject* Sender) {
  // Tag 1 turns word wrap on. Any other value turns it off, including the 0 that MenuTag gives for
  // a foreign sender.
  ScriptureSelector->SetWordWrap(MenuTag(Sender) == 1);
  UpdateScriptureViewSizer();
  ScriptureSelector->Repaint();
}

void TFormLumorasceneMain::PopupMenuItem_MediaViewClick(TObject* Sender) {
  MediaSelector->SetUserZoom(MenuTag(Sender));
  // Goes through the zoom handler instead of updating the button directly, which applies its test
  // for the local media tab here as well.
  MediaSelectorZoomChange(MediaSelector);
  MediaSelector->Repaint();
}

void TFormLumorasceneMain::PopupMenuItem_PresentationViewClick(TObject* Sender) {
  PresentationSelector->SetUserZoom(MenuTag(Sender));
  UpdatePresentationViewSizer();
  PresentationSelector->Repaint();
}

void TFormLumorasceneMain::PopupMenuItem_ThemeViewClick(TObject* Sender) {
  // The theme list has a menu and a zoom of its own, so a choice made here leaves the presentation
  // list as it is.
  ThemeSelector->SetUserZoom(MenuTag(Sender));
  UpdateThemeViewSizer();
  ThemeSelector->Repaint();
}

// ---------------------------------------------------------------------------
// Slide lists
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::SaveSlideListSettings(bool IsPreview) {
  // The settings are kept per presentation type, so the type showing on the chosen side decides
  // where they are stored.
  TkvSlideSelector* List = IsPreview ? SlideSelector_Prev : SlideSelector_Live;
  TTabControl* Tabs = IsPreview ? TabControl_PreviewSelector : TabControl_LiveSelector;
  TkvPresentationType Type = IsPreview ? PrevPresentationType() : LivePresentationType();
  // Side by side the live list shows what the preview showed before it went live.
  if (!IsPreview && Type == ptNone && InterfaceMode() == imSideBySide) Type = PrevPresentationType();
  // With nothing shown there is no type to store under. This test comes after the side-by-side
  // replacement above, which can still supply the preview's type.
  if (Type == ptNone) return;
  // Tab 0 holds the ledger view and tab 1 the slides, so the flag tells which of the two was in
  // use.
  if (TlmOptions* Options = GetOptions()) Options->SaveSelectorSettings(*List, Tabs->TabIndex() == 0, Type);
}

void TFormLumorasceneMain::ToolButton_SelectorViewSizerClick(TObject* Sender) {
  auto* Button = dynamic_cast<TkvSpeedButton*>(Sender);
  // Only the tags 0 for the preview and 1 for live are accepted. Without this test any other
  // button would be treated as the live one.
  if (!Button || (Button->Tag() != 0 && Button->Tag() != 1)) return;
  const bool IsPreview = Button->Tag() == 0;
  TkvSlideSelector* List = IsPreview ? SlideSelector_Prev : SlideSelector_Live;
  bool Ledger = false;
  // The steps are large to 50, medium to 0, small to the ledger view and list back to 100. Going
  // to the ledger leaves the zoom as it was, and coming back sets it and clears the ledger flag.
  switch (ButtonViewSize(Button)) {
    case cLarge: List->SetUserZoom(50); break;
    case cMedium: List->SetUserZoom(0); break;
    case cSmall: Ledger = true; break;
    case cList: List->SetUserZoom(100); break;
    default: return;  // details and tiles are no slide list views
  }
  ApplySlideListView(IsPreview, IsPreview ? TabControl_PreviewSelector : TabControl_LiveSelector, List, Button,
                     IsPreview ? Frame_PrevOutlineView : Frame_LiveOutlineView, Ledger);
  // Comes last because it stores the tab and the list as they are now. Called any earlier it would
  // store the view that was just left.
  SaveSlideListSettings(IsPreview);
}

void TFormLumorasceneMain::ToolButton_SelectorViewSizerDropDown(TObject* Sender) {
  auto* DropDown = dynamic_cast<TkvSpeedButton*>(Sender);
  if (!DropDown || (DropDown->Tag() != 0 && DropDown->Tag() != 1)) return;
  const bool IsPreview = DropDown->Tag() == 0;
  TkvSlideSelector* List = IsPreview ? SlideSelector_Prev : SlideSelector_Live;
  TTabControl* Tabs = IsPreview ? TabControl_PreviewSelector : TabControl_LiveSelector;
  RegisterLMframeSlideViewSizerClasses();
  auto Sizer = MakeSizer<TFrame_SlideViewSizer>(this);
  Sizer->SetExtraItem(u"Ledger View");
  // The ledger view is a tab and not a zoom, so the position is taken from the list only while the
  // slides tab is open. Otherwise -1 selects the extra item.
  Sizer->SetPosition(Tabs->TabIndex() == 1 ? List->UserZoom() : -1);
  // The change handler receives the sizer and not the button, so the tag is passed on to tell it
  // which side to work on.
  Sizer->SetTag(DropDown->Tag());
  Sizer->SetShowCheckOption(true);
  // Here the check box stands for showing the slides' text. In the schedule's popup the same box
  // stands for the contiguous option.
  Sizer->SetCheckBoxSelected(List->ShowText());
  Sizer->FOnChange = [this](TObject* S) { SlideViewSizerChange(S); };
  Sizer->Popup(DropDown, TPlacement::Bottom, false);
  // The change handler stores nothing, so the settings are written once here after the popup has
  // closed, and not for every movement of the slider.
  SaveSlideListSettings(IsPreview);
}

void TFormLumorasceneMain::SlideViewSizerChange(TObject* Sender) {
  auto* Sizer = dynamic_cast<TFrame_SlideViewSizer*>(Sender);
  if (!Sizer || (Sizer->Tag() != 0 && Sizer->Tag() != 1)) return;
  const bool IsPreview = Sizer->Tag() == 0;
  TkvSlideSelector* List = IsPreview ? SlideSelector_Prev : SlideSelector_Live;
  const bool Ledger = Sizer->Position() == -1;
  // Position -1 is the ledger item and no size. It is not passed on, so the slides still have
  // their earlier zoom when the user returns to them.
  if (!Ledger) List->SetUserZoom(Sizer->Position());
  List->SetShowText(Sizer->CheckBoxSelected());
  // The side's main button is passed along and not the drop-down part that opened the popup, since
  // it is the main button that shows the current view.
  ApplySlideListView(IsPreview, IsPreview ? TabControl_PreviewSelector : TabControl_LiveSelector, List,
                     IsPreview ? ToolButton_PrevSelectorViewSizer : ToolButton_LiveSelectorViewSizer,
                     IsPreview ? Frame_PrevOutlineView : Frame_LiveOutlineView, Ledger);
}

// ---------------------------------------------------------------------------
// Library lists
// ---------------------------------------------------------------------------

namespace {

// A click on a media, presentation or theme list's button: the next view after the one its
// image shows (large, medium, small, list, details, large); tiles stay.
void StepLibraryZoom(TkvBaseSelector* List, uint8_t Shown, void (*SetZoom)(TkvBaseSelector*, int32_t)) {
  // The zooms run 100, 66, 33, 1 and -1 and then start again. These lists have different steps
  // from the slide lists: their smallest picture view is 1, and -1 is the details view reached
  // from the list view.
  switch (Shown) {
    case cLarge: SetZoom(List, 66); break;
    case cMedium: SetZoom(List, 33); break;
    case cSmall: SetZoom(List, 1); break;
    case cList: SetZoom(List, -1); break;
    case cDetails: SetZoom(List, 100); break;
    default: break;
  }
}

// SetUserZoom is called on the concrete list type, so StepLibraryZoom receives the fitting setter
// as a pointer. The cast is not checked: the setter must only be paired with a list that really is
// of its type.
void SetFileZoom(TkvBaseSelector* L, int32_t Z) { static_cast<TkvFileSelector*>(L)->SetUserZoom(Z); }
void SetPresentationZoom(TkvBaseSelector* L, int32_t Z) { static_cast<TkvPresentationSelector*>(L)->SetUserZoom(Z); }

}  // namespace

void TFormLumorasceneMain::SpeedButton_ScriptureViewSizerClick(TObject*) {
  // Only two images take part: details leads to word wrap on, and tiles leads back to off. With
  // any other image the click does nothing and the button stays as it is.
  switch (ButtonViewSize(SpeedButton_ScriptureViewSizer)) {
    case cDetails: ScriptureSelector->SetWordWrap(true); break;
    case cTiles: ScriptureSelector->SetWordWrap(false); break;
    default: return;
  }
  UpdateScriptureViewSizer();
}

void TFormLumorasceneMain::SpeedButton_MediaViewSizerClick(TObject*) {
  // The online page's zoom belongs to its web page, which this program does not show yet.
  if (GetMediaSelectorTab() != 0) return;
  // The step is taken from the image and not from the list's zoom, so the image has to be
  // refreshed afterwards or the next click would repeat the same step.
  StepLibraryZoom(MediaSelector, ButtonViewSize(SpeedButton_MediaViewSizer), &SetFileZoom);
  UpdateMediaViewSizer();
}

void TFormLumorasceneMain::SpeedButton_PresentationsViewSizerClick(TObject*) {
  StepLibraryZoom(PresentationSelector, ButtonViewSize(SpeedButton_PresentationsViewSizer), &SetPresentationZoom);
  UpdatePresentationViewSizer();
}

void TFormLumorasceneMain::SpeedButton_ThemesViewSizerClick(TObject*) {
  // The theme list is stepped with the same setter as the presentation list, so it has to be a
  // presentation selector too.
  StepLibraryZoom(ThemeSelector, ButtonViewSize(SpeedButton_ThemesViewSizer), &SetPresentationZoom);
  UpdateThemeViewSizer();
}

namespace {

// Shows a library list's size popup below Target: the collection-load choice only while the
// list shows a collection; a load context chosen differently is taken, and the collection
// loaded again, once the popup has closed.
void RunLibrarySizer(TFrame_ResourceViewSizer* Sizer, TkvBaseSelector* List, TControl* Target) {
  // A LibraryID of -1 means that the list shows a collection.
  Sizer->SetShowCollectionCtx(List->LibraryID() == -1);
  Sizer->SetCollectionLoadCtx(List->CollectionLoadCtx());
  // The lines after this call run when the popup has closed, so the comparison sees the final
  // choice. Zoom changes do not wait for it, as they arrive through FOnChange.
  Sizer->Popup(Target, TPlacement::Bottom, false);
  // Comparing first avoids loading the collection again when the popup was closed without a new
  // choice.
  if (Sizer->CollectionLoadCtx() != List->CollectionLoadCtx()) {
    List->SetCollectionLoadCtx(Sizer->CollectionLoadCtx());
    List->RefreshCollection();
  }
}

}  // namespace

void TFormLumorasceneMain::SpeedButton_SongViewSizerDropDown(TObject*) {
  RegisterLMframeResourceViewSizerClasses();
  // No value and no change handler are set for songs, so this popup serves only the collection
  // choice that RunLibrarySizer handles.
  auto Sizer = MakeSizer<TFrame_SongViewSizer>(this);
  RunLibrarySizer(Sizer.get(), SongSelector,
                  Anchor(SpeedButton_SongsViewSizerDD, SpeedButton_SongsViewSizer, Layout_Main));
}

void TFormLumorasceneMain::SpeedButton_ScriptureViewSizerDropDown(TObject*) {
  RegisterLMframeResourceViewSizerClasses();
  auto Sizer = MakeSizer<TFrame_ScriptureViewSizer>(this);
  // The sizer holds a number, so word wrap is passed as 1 or 0. ScriptureViewSizerChange reads it
  // back by the same rule.
  Sizer->SetValue(ScriptureSelector->WordWrap() ? 1 : 0);
  Sizer->FOnChange = [this](TObject* S) { ScriptureViewSizerChange(S); };
  RunLibrarySizer(Sizer.get(), ScriptureSelector,
                  Anchor(SpeedButton_ScriptureViewSizerDD, SpeedButton_ScriptureViewSizer, Layout_Main));
}

void TFormLumorasceneMain::SpeedButton_MediaViewSizerDropDown(TObject*) {
  // The online page's sizer sets its web page's zoom; that page is not in this program yet.
  if (GetMediaSelectorTab() != 0) return;
  RegisterLMframeResourceViewSizerClasses();
  auto Sizer = MakeSizer<TFrame_MediaViewSizer>(this);
  // Set for the media list alone. The presentation and theme popups use the same frame class and
  // leave this option at its default.
  Sizer->SetShowSizeOnly(false);
  Sizer->SetValue(float(MediaSelector->UserZoom()));
  // As in the other popups, the handler is attached after the value, so setting the current zoom
  // does not count as a change.
  Sizer->FOnChange = [this](TObject* S) { MediaViewSizerChange(S); };
  RunLibrarySizer(Sizer.get(), MediaSelector,
                  Anchor(SpeedButton_MediaViewSizerDD, SpeedButton_MediaViewSizer, Layout_Main));
}

void TFormLumorasceneMain::SpeedButton_PresentationsViewSizerDropDown(TObject*) {
  RegisterLMframeResourceViewSizerClasses();
  auto Sizer = MakeSizer<TFrame_MediaViewSizer>(this);
  // The presentation list has no online page to consider, so there is no test of a tab before the
  // popup is made.
  Sizer->SetValue(float(PresentationSelector->UserZoom()));
  Sizer->FOnChange = [this](TObject* S) { PresentationViewSizerChange(S); };
  RunLibrarySizer(Sizer.get(), PresentationSelector,
                  Anchor(SpeedButton_PresentationsViewSizerDD, SpeedButton_PresentationsViewSizer, Layout_Main));
}

void TFormLumorasceneMain::SpeedButton_ThemesViewSizerDropDown(TObject*) {
  RegisterLMframeResourceViewSizerClasses();
  auto Sizer = MakeSizer<TFrame_MediaViewSizer>(this);
  Sizer->SetValue(float(ThemeSelector->UserZoom()));
  // The frame is the same as for media and presentations. Only the handler attached here ties it
  // to the theme list.
  Sizer->FOnChange = [this](TObject* S) { ThemeViewSizerChange(S); };
  RunLibrarySizer(Sizer.get(), ThemeSelector,
                  Anchor(SpeedButton_ThemesViewSizerDD, SpeedButton_ThemesViewSizer, Layout_Main));
}

void TFormLumorasceneMain::ScriptureViewSizerChange(TObject* Sender) {
  // The value is rounded before the comparison, so a slider at 0.7 counts as 1 and turns word wrap
  // on, while 0.3 turns it off.
  ScriptureSelector->SetWordWrap(SizerValue(Sender) == 1);
  UpdateScriptureViewSizer();
}

void TFormLumorasceneMain::MediaViewSizerChange(TObject* Sender) {
  // Runs while the popup is open, so the list changes size as the slider moves. A value of 66.4
  // sets a zoom of 66.
  MediaSelector->SetUserZoom(SizerValue(Sender));
  MediaSelectorZoomChange(MediaSelector);
}

void TFormLumorasceneMain::PresentationViewSizerChange(TObject* Sender) {
  PresentationSelector->SetUserZoom(SizerValue(Sender));
  // The image is refreshed at each change, so that a click on the main button afterwards steps on
  // from the size chosen in the popup.
  UpdatePresentationViewSizer();
}

void TFormLumorasceneMain::ThemeViewSizerChange(TObject* Sender) {
  ThemeSelector->SetUserZoom(SizerValue(Sender));
  UpdateThemeViewSizer();
}
