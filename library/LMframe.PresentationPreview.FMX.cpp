/*
 * Feeds one presentation window from library picks and keeps the picture and its transport bar
 * arranged. A pick takes one path: a Load method gets the controller through WantPresentationWin,
 * the presentation is built or copied into the controller's list, ShowPresentation chooses between
 * replacing and merging, and PlayPresentation takes a slide live. LoadTheme stands apart and
 * changes the shown presentation in place. The window is made in the constructor, but its
 * controller comes only once InitPreview finds a native handle; until then the loaders return
 * null. Size, mode and bar changes all end in LayoutPreview, whose FSideBySide result also feeds
 * the minimum width in SetBounds.
 */
#include "LMframe.PresentationPreview.FMX.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "KV.SQLDB.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.ScriptureSelectorBase.h"
#include "LM.ShowController.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMframe.VideoControls.FMX.h"
#include "LMframe.VideoControlsMini.FMX.h"

namespace {

// OutputSize scaled (up or down, keeping its proportions) to the largest size inside an area
// of AW x AH, centred there; an area without width or height leaves the size unchanged.
TRectF FitInto(const TRect& OutputSize, float AW, float AH) {
  float W = float(OutputSize.Width()), H = float(OutputSize.Height());
  if (AW > 0 && AH > 0 && W > 0 && H > 0) {
    // The tighter direction decides: 640 x 480 into 300 x 300 gives min(0.469, 0.625), so 300 x
    // 225 with 37.5 free above and below.
    const float Scale = std::min(AW / W, AH / H);
    W *= Scale;
    H *= Scale;
  }
  // For a size left unscaled and larger than the area these offsets are negative, so callers that
  // need a fixed edge shift the result by its own Left or Top.
  const float X = (AW - W) / 2, Y = (AH - H) / 2;
  return TRectF(X, Y, X + W, Y + H);
}

// Rounds the four edges, not the size, so rectangles sharing an edge still meet afterwards. The
// width can differ from the rounded width: edges 0.4 and 10.6 become 0 and 11, although 10.2 alone
// would round to 10.
TRectF Rounded(const TRectF& R) {
  return TRectF(std::round(R.Left), std::round(R.Top), std::round(R.Right), std::round(R.Bottom));
}

// The library row of a list's selection: index above 0 and within the count (0 otherwise).
int64_t SelectedRow(TkvBaseSelector* Selector, bool AnyPositive) {
  // The result 0 doubles as "no row": callers test it directly in their if statement and build
  // nothing then.
  if (!Selector || !Selector->DataSource()) return 0;
  const int32_t I = Selector->SelectedIndex();
  // Indexes count from 1, so an index equal to the record count is still valid. AnyPositive lifts
  // just the upper bound.
  if (I <= 0 || (!AnyPositive && I > Selector->DataSource()->GetRecordCount())) return 0;
  return Selector->DataSource()->GetRowID(I);
}

}  // namespace

// Plain presentations and discs fall to ctNone. As SetComposing asks for ctMain, composing cannot
// be entered from them.
TkvComposedType ComposedTypeOf(TkvPresentationType Kind) {
  switch (Kind) {
    case ptTheme:
    case ptPresentationTheme:
    case ptSongTheme:
    case ptScriptureTheme:
    case ptFoldBack: return TkvComposedType::ctTheme;
    case ptVideo: return TkvComposedType::ctVideo;
    case ptImage: return TkvComposedType::ctImage;
    case ptFeed: return TkvComposedType::ctFeed;
    case ptAudio: return TkvComposedType::ctAudio;
    case ptSong:
    case ptScripture: return TkvComposedType::ctMain;
    default: return TkvComposedType::ctNone;
  }
}

// Tries the bar beside the picture first when the container is low, otherwise below it, and falls
// back to beside when the picture would be pushed out at the top. P is the bare picture, O the
// same grown by the stroke. All positions are relative to Container, so Title, Output and Bar are
// expected to be its children. Title may be null.
void LayoutOutputAndControls(bool& SideBySide, int32_t& Border, TControl* Container, TControl* Title,
                             TRectangle* Output, TFrame_VideoControls* Bar, const TRect& OutputSize) {
  const float W = Container->Width(), H = Container->Height();
  const float Wb = Bar->MinWidth(), Hb = Bar->MinHeight(), S = Bar->SnapHeight();
  const float TitleH = Title ? Title->Height() : 0;
  SideBySide = false;
  // Too low for two snap heights plus the title makes the side arrangement worth trying; SideTrial
  // still has to confirm that there is room.
  const bool Candidate = 2 * S + TitleH > H;
  float U = W;
  // Takes the missing width from the border first, down to 8. With a bar of 280 and a border of
  // 30, a container 300 wide gives border 20 and U 300; one 250 wide gives border 8 and U 288,
  // wider than the container. Either way U less Border still holds the whole bar.
  if (Wb + float(Border) > W) {
    Border = std::max(8, int32_t(W - Wb));
    U = Wb + float(Border);
  }
  TRectF P;
  // Puts the picture's left edge at Border, centres it over the full height and accepts if more
  // than Border remains to its right. In 800 x 300 with border 30, a 640 x 480 picture becomes
  // about 389 x 292 and ends at 419; 800 exceeds 449, so the bar goes beside it.
  const auto SideTrial = [&] {
    P = FitInto(OutputSize, U - float(Border), H - 8);
    P.Offset(float(Border) - P.Left, (H - P.Height()) / 2 - P.Top);
    SideBySide = Container->Position()->X() + W > Container->Position()->X() + P.Right + float(Border);
  };
  if (Candidate) SideTrial();
  if (!SideBySide) {
    P = FitInto(OutputSize, U - float(Border), H - Hb);
    // The bar below takes the picture's width, so a picture narrower than the bar's minimum is
    // fitted again with enough height to reach it. For a bar of 280 and 640 x 480 that height is
    // 210. The width test keeps the division from a zero divisor.
    if (P.Width() < Wb && OutputSize.Width() > 0)
      P = FitInto(OutputSize, U - float(Border),
                  std::max(H, float(OutputSize.Height()) / float(OutputSize.Width()) * Wb + Hb) - Hb);
    // FitInto centred the picture in U less Border; half the border more centres it in U.
    // Vertically it is centred in the whole height, as if there were no bar, and the next step
    // makes room for the bar.
    P.Offset(float(Border) / 2, (H - P.Height()) / 2 - P.Top);
    const float Needed = P.Bottom + Hb;
    // Moves the picture up by what the bar lacks. With height 300 and a bar of 60, a picture 210
    // high sits at 45, needs 315 and moves up to 30. One 260 high would land at -20, so the side
    // arrangement is then forced, whatever SideTrial answered about the room.
    if (Needed > H) {
      P.Offset(0, -(Needed - H));
      if (P.Top < 0) {
        SideTrial();
        SideBySide = true;
      }
    }
  }
  // A brush of kind None draws nothing, so its thickness must not enlarge the rectangle.
  const float Stroke = Output->Stroke()->Kind() == TBrushKind::None ? 0.f : Output->Stroke()->Thickness();
  TRectF O = P;
  // The stroke is added outside the picture, which keeps its proportions. Inflating comes before
  // rounding so that both rectangles are rounded from exact values.
  O.Inflate(Stroke, Stroke);
  O = Rounded(O);
  P = Rounded(P);
  Output->SetBounds(O.Left, O.Top, O.Width(), O.Height());
  if (SideBySide) {
    // The bar stands 12 to the right of the picture and on the container's bottom edge. Its width
    // is held at 0 or more, since a forced side arrangement may leave no room.
    const float X = P.Right + 12, Y = H - Hb;
    Bar->SetBounds(X, Y, std::max(0.f, W - P.Right - float(Border)), Hb);
    if (Title) {
      // Adds the bar's inner padding and the label's margin so that the title starts at the same
      // left edge as the slide info under it.
      const float TX = X + Bar->Layout_Main->Padding()->Left() + Bar->Label_SlideInfo->Margins()->Left();
      Title->SetBounds(TX, Y - TitleH, std::max(0.f, W - float(Border) - TX), TitleH);
    }
  } else {
    // Starts at O's bottom rather than P's so the bar does not cover the stroke.
    Bar->SetBounds(P.Left, O.Bottom, P.Width(), Hb);
  }
  if (Title) Title->SetVisible(SideBySide);
}

// ---------------------------------------------------------------------------
// Life
// ---------------------------------------------------------------------------

TFrame_PresentationPreview::TFrame_PresentationPreview(TComponent* AOwner) : TFrame(AOwner) {
  SetSize(480, 400);
  Layout_Main = new TkvStyledLayout(this);
  Layout_Main->SetName(u"Layout_Main");
  Layout_Main->SetParent(this);
  Layout_Main->SetAlign(TAlignLayout::Client);
  Layout_Main->SetStyleLookup(u"kv.window.bk1.style");
  // Stays hidden until SetReady(true).
  Layout_Main->SetVisible(false);

  Layout_PreviewArea = new TLayout(this);
  Layout_PreviewArea->SetName(u"Layout_PreviewArea");
  Layout_PreviewArea->SetParent(Layout_Main);
  Layout_PreviewArea->SetAlign(TAlignLayout::Client);
  // Can fire while the constructor is still running; LayoutPreview returns at once as long as
  // Frame_VideoControls is null.
  Layout_PreviewArea->OnResized = [this](TObject*) { LayoutPreview(); };
  Layout_Output = new TRectangle(this);
  Layout_Output->SetName(u"Layout_Output");
  Layout_Output->SetParent(Layout_PreviewArea);
  // No alignment, because LayoutPreview sets the bounds itself and an aligned control would be
  // moved back by its parent.
  Layout_Output->SetAlign(TAlignLayout::None);
  Layout_Output->Fill()->SetColor(0xFF000000);
  Layout_Output->Stroke()->SetKind(TBrushKind::None);
  Panel_Empty = new TLayout(this);
  Panel_Empty->SetName(u"Panel_Empty");
  Panel_Empty->SetParent(Layout_Output);
  Panel_Empty->SetAlign(TAlignLayout::Client);
  Panel_Preview = new TLayout(this);
  Panel_Preview->SetName(u"Panel_Preview");
  Panel_Preview->SetParent(Layout_Output);
  Panel_Preview->SetAlign(TAlignLayout::Client);
  // Shown from the start: the presentation window makes its native window (and can be
  // initialised) only while it is visible.
  Panel_Empty->SetVisible(false);
  Layout_Title = new TkvStyledLayout(this);
  Layout_Title->SetName(u"Layout_Title");
  Layout_Title->SetParent(Layout_PreviewArea);
  Layout_Title->SetStyleLookup(u"kv.window.bk1.style");
  Layout_Title->SetHeight(20);
  Layout_Title->SetVisible(false);
  Label_Title = new TkvLabel(this);
  Label_Title->SetName(u"Label_Title");
  Label_Title->SetParent(Layout_Title);
  Label_Title->SetAlign(TAlignLayout::Client);
  Label_Title->SetText(u"");
  Frame_VideoControls = new TFrame_VideoControls(this);
  Frame_VideoControls->SetName(u"Frame_VideoControls");
  Frame_VideoControls->SetParent(Layout_PreviewArea);
  Frame_VideoControls->SetAlign(TAlignLayout::None);
  Frame_VideoControls->OnTypeChange = [this](TObject*) { LayoutPreview(); };
  Timer_MouseLeave = new TTimer(this);
  Timer_MouseLeave->SetEnabled(false);
  Timer_MouseLeave->SetOnTimer([](TObject*) {});
  ToolBar_ResourcePreview = new TkvStyledLayout(this);
  ToolBar_ResourcePreview->SetName(u"ToolBar_ResourcePreview");
  ToolBar_ResourcePreview->SetParent(Layout_Main);
  ToolBar_ResourcePreview->SetAlign(TAlignLayout::Bottom);
  ToolBar_ResourcePreview->SetStyleLookup(u"kv.toolbar.mini.tl.style");
  ToolBar_ResourcePreview->SetHeight(32);
  Layout_PlayerControls = new TLayout(this);
  Layout_PlayerControls->SetName(u"Layout_PlayerControls");
  Layout_PlayerControls->SetParent(ToolBar_ResourcePreview);
  Layout_PlayerControls->SetAlign(TAlignLayout::Client);
  Frame_VideoControlsMini = new TFrame_VideoControlsMini(this);
  Frame_VideoControlsMini->SetName(u"Frame_VideoControlsMini");
  Frame_VideoControlsMini->SetParent(Layout_PlayerControls);
  Frame_VideoControlsMini->SetAlign(TAlignLayout::Client);
  // Has to follow the creation of both bars and precede UpdatePlayerMode, which gives the window
  // to the bar in use and does nothing while either bar is missing.
  InitPreview();
  UpdatePlayerMode();
}

// The bars and the window are owned components, freed later by the base class. Both bars let go of
// the window here, while all of them still exist, so the order of that freeing does not matter.
TFrame_PresentationPreview::~TFrame_PresentationPreview() {
  if (Frame_VideoControlsMini) Frame_VideoControlsMini->SetPresentationWin(nullptr);
  if (Frame_VideoControls) Frame_VideoControls->SetPresentationWin(nullptr);
}

// Drops pointers to components being freed; this is why the mode, layout and focus methods test
// them before use.
void TFrame_PresentationPreview::Notification(TComponent* AComponent, TOperation Operation) {
  TFrame::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FPresentationWin) FPresentationWin = nullptr;
  if (AComponent == FFocusedControl) FFocusedControl = nullptr;
  if (AComponent == Frame_VideoControls) Frame_VideoControls = nullptr;
  if (AComponent == Frame_VideoControlsMini) Frame_VideoControlsMini = nullptr;
}

// Works in two stages and may be called repeatedly: the window is made once, and its controller is
// initialised on the first call that finds a native handle.
void TFrame_PresentationPreview::InitPreview() {
  if (!FPresentationWin) {
    FPresentationWin = new TkvPresentationWin(this);
    FPresentationWin->SetName(u"PresentationWin");
    FPresentationWin->SetParent(Panel_Preview);
    FPresentationWin->SetAlign(TAlignLayout::Client);
    FPresentationWin->SetCanDrag(true);
    FPresentationWin->SetDisplayMode(dmPreview);
    FPresentationWin->SetSimpleOutput(true);
    FPresentationWin->SetOutputSize(FOutputSize);
    FPresentationWin->SetTargetSize(FOutputSize);
    FPresentationWin->OnMouseDown = [](TObject*, TMouseButton, TShiftState, float, float) {};
    // A focus target set before the window existed was kept in the field and is handed over here.
    FPresentationWin->SetFocusedControl(FFocusedControl);
  }
  // The renderer needs the native window: initialised once the frame is on a shown form.
  if (!FPresentationWin->ShowController() && FPresentationWin->Handle()) {
    FPresentationWin->Init(dtMain, nullptr);
    if (TkvShowController* SC = FPresentationWin->ShowController()) SC->SetHideFeedIcon(true);
    // The bar may have received the window when it had no controller yet, so it is given the
    // window again now.
    UpdatePlayerMode();
  }
}

// The loaders that take a list or a presentation come through here, so each load retries an
// initialisation that was too early before. The window returned may still lack a controller;
// callers test for that.
TkvPresentationWin* TFrame_PresentationPreview::WantPresentationWin() {
  InitPreview();
  return FPresentationWin;
}

// ---------------------------------------------------------------------------
// Properties
// ---------------------------------------------------------------------------

void TFrame_PresentationPreview::SetComposing(bool Value) {
  if (Value == FComposing) return;
  // Composing needs a song or scripture as the base to merge into.
  if (Value && !FComposedTypes.Contains(TkvComposedType::ctMain)) return;
  FComposing = Value;
  // With the set emptied, composing can be turned on again only after another song or scripture
  // has been shown.
  if (!Value) FComposedTypes = {};
}

void TFrame_PresentationPreview::SetOutputSize(const TRect& Value) {
  if (Value == FOutputSize) return;
  FOutputSize = Value;
  if (FPresentationWin) {
    // Output and target size are kept equal; the update bracket lets the window take both as one
    // change.
    FPresentationWin->BeginUpdate();
    FPresentationWin->SetOutputSize(Value);
    FPresentationWin->SetTargetSize(Value);
    FPresentationWin->EndUpdate();
  }
  LayoutPreview();
}

void TFrame_PresentationPreview::SetFocusedControl(TControl* Value) {
  FFocusedControl = Value;
  if (Frame_VideoControls) Frame_VideoControls->SetFocusedControl(Value);
  if (Frame_VideoControlsMini) Frame_VideoControlsMini->SetFocusedControl(Value);
  if (FPresentationWin) FPresentationWin->SetFocusedControl(Value);
}

void TFrame_PresentationPreview::SetFullPlayer(bool Value) {
  if (Value == FFullPlayer) return;
  FFullPlayer = Value;
  UpdatePlayerMode();
}

void TFrame_PresentationPreview::SetReady(bool Value) {
  if (Value == FReady) return;
  FReady = Value;
  // Turning ready off again does not hide the content.
  if (Value) Layout_Main->SetVisible(true);
  Repaint();
}

TkvPresentation* TFrame_PresentationPreview::CurrentPresentation() const {
  TkvShowController* SC = FPresentationWin ? FPresentationWin->ShowController() : nullptr;
  return SC ? SC->CurrentPresentation() : nullptr;
}

TkvSlide* TFrame_PresentationPreview::CurrentSlide() const {
  TkvShowController* SC = FPresentationWin ? FPresentationWin->ShowController() : nullptr;
  return SC ? SC->CurrentSlide() : nullptr;
}

void TFrame_PresentationPreview::SetCurrentSlide(TkvSlide* Value) {
  if (TkvShowController* SC = FPresentationWin ? FPresentationWin->ShowController() : nullptr)
    SC->SetCurrentSlide(Value);
}

// The height the frame must keep for the bar, the title and a gap of 8; SetBounds derives its
// minimum size from it.
float TFrame_PresentationPreview::SnapHeight() const {
  return Frame_VideoControls->SnapHeight() + Layout_Title->Height() + 8;
}

String TFrame_PresentationPreview::Title() const { return Label_Title->Text(); }
void TFrame_PresentationPreview::SetTitle(const String& Value) { Label_Title->SetText(Value); }

bool TFrame_PresentationPreview::ValidPlayer() const {
  return FPreviewType == ptVideo || FPreviewType == ptFeed || FPreviewType == ptDVD || FPreviewType == ptAudio;
}

void TFrame_PresentationPreview::SetFocus() {
  if (FFocusedControl && FFocusedControl->CanFocus())
    FFocusedControl->SetFocus();
  else
    TFrame::SetFocus();
}

// ---------------------------------------------------------------------------
// Showing
// ---------------------------------------------------------------------------

void TFrame_PresentationPreview::ShowPresentation(TkvPresentation* Presentation, bool FromStart) {
  // Null and a presentation without slides are treated alike for the panels and the lock: the
  // empty panel shows and the player controls are locked.
  const bool HasSlides = Presentation && Presentation->SlideCount() > 0;
  FLockPlayerControls = !HasSlides;
  Panel_Preview->SetVisible(HasSlides);
  Panel_Empty->SetVisible(!HasSlides);
  TkvShowController* SC = FPresentationWin ? FPresentationWin->ShowController() : nullptr;
  if (FComposing && Presentation && SC) {
    const TkvComposedType T = ComposedTypeOf(Presentation->PresentationType());
    // Read before T joins the set below; otherwise a newly picked theme would count as one already
    // there.
    const bool KeepTheme = FComposedTypes.Contains(TkvComposedType::ctTheme);
    // There is one background at a time, so a new one displaces the old: {ctMain, ctVideo} plus a
    // picture becomes {ctMain, ctImage}. A sound or a theme leaves the background alone.
    if (T == TkvComposedType::ctVideo || T == TkvComposedType::ctImage || T == TkvComposedType::ctFeed) {
      FComposedTypes.Exclude(TkvComposedType::ctVideo);
      FComposedTypes.Exclude(TkvComposedType::ctImage);
      FComposedTypes.Exclude(TkvComposedType::ctFeed);
    }
    FComposedTypes.Include(T);
    TkvPresentation* Shown = SC->CurrentPresentation();
    TkvPresentation* Merged =
        TkvPresentationsLoader::MergePresentations(SC->PresentationList(), Shown, Presentation, KeepTheme);
    // A pick that was merged into another presentation is no longer needed; it leaves the list
    // before it is deleted so that the list keeps no dead pointer. The second test matters when
    // LoadPresentation passes the shown presentation itself, which must survive.
    if (Presentation != Merged && Presentation != Shown) {
      SC->PresentationList()->ExtractPresentation(Presentation);
      delete Presentation;
    }
    PlayPresentation(Merged, true);
    return;
  }
  // Outside composing the set starts over with this one part, which is what SetComposing later
  // checks. A null presentation also ends here while composing.
  FComposedTypes = HasSlides ? TkvComposedTypes{ComposedTypeOf(Presentation->PresentationType())}
                             : TkvComposedTypes{TkvComposedType::ctNone};
  PlayPresentation(Presentation, FromStart);
}

void TFrame_PresentationPreview::PlayPresentation(TkvPresentation* Presentation, bool FromStart) {
  TkvShowController* SC = FPresentationWin ? FPresentationWin->ShowController() : nullptr;
  if (!SC) return;
  // Nothing to show empties the controller and repaints, so the last picture does not linger.
  if (!Presentation || Presentation->SlideCount() == 0) {
    FPreviewType = ptNone;
    SC->ClearPresentations();
    SC->Paint();
    return;
  }
  FPreviewType = Presentation->PresentationType();
  SC->PreparePresentationForShowController(Presentation);
  Presentation->ThemeContextChanged();
  // Slide numbers count from 1 and are held within the presentation: a kept number of 12 with 10
  // slides becomes 10, and 0 becomes 1. This must happen before CurrentSlide is read below.
  const int32_t Num = FromStart ? 1 : std::max(1, Presentation->CurrentSlideNum());
  Presentation->SetCurrentSlideNumLow(std::min(Num, Presentation->SlideCount()));
  // Muted before GoLive so no sound slips out at the start. SetLiveMute merely stores the flag, so
  // turning it on takes hold at the next presentation played.
  if (FLiveMute) SC->SetMute(true);
  TkvSlide* Slide = Presentation->CurrentSlide();
  // Marks the feed resources of both painters as unprepared before the slide goes live, so a state
  // left from an earlier showing is not taken as current. Either painter, or its resource, may be
  // null.
  if (FPreviewType == ptFeed && Slide)
    for (int32_t I = 0; I < Slide->ElementCount(); ++I)
      if (TkvSlideElement* E = Slide->Elements(I); E->ElementType() == etFeed)
        for (TkvElementPainter* P : {E->BackgroundPainter(), E->ForegroundPainter()})
          if (P && P->Resource()) P->Resource()->SetPrepared(false);
  SC->GoLive(lsNextPresentation, Slide, false, true);
  // A feed that did not start playing is shown in preview mode instead.
  if (FPreviewType == ptFeed && SC->PlayState() != pbsPlaying) SC->SetPreviewMode(true);
  // The title, and with it the arrangement, may have changed.
  LayoutPreview();
}

TkvPresentation* TFrame_PresentationPreview::LoadPresentation(TkvPresentation* Presentation) {
  TkvShowController* SC = WantPresentationWin() ? FPresentationWin->ShowController() : nullptr;
  if (!SC || !Presentation) return nullptr;
  TkvPresentation* Shown = SC->CurrentPresentation();
  // An equal uid means the same presentation was edited or picked again; updating it in place
  // keeps the object that the controller is showing.
  if (Shown && Shown->UID() == Presentation->UID()) {
    TkvPresentationsLoader::UpdatePresentation(Shown, Presentation);
    Shown->SetCurrentSlideNumLow(Presentation->CurrentSlideNum());
    Shown->UpdateRowIDsAndSelected(Presentation, true);
    ShowPresentation(Shown, false);
    return Shown;
  }
  TkvPresentation* Copy = SC->AddPresentation(Presentation);
  // The slide number is carried over because ShowPresentation is told not to start at the first
  // slide. A failed copy goes on as null and clears the preview.
  if (Copy) Copy->SetCurrentSlideNumLow(Presentation->CurrentSlideNum());
  ShowPresentation(Copy, false);
  return Copy;
}

// Common end of the four list loaders. With no usable selection they arrive with null, which
// ShowPresentation turns into an empty preview.
TkvPresentation* TFrame_PresentationPreview::ShowBuilt(TkvPresentation* Presentation) {
  ShowPresentation(Presentation, true);
  return Presentation;
}

TkvPresentation* TFrame_PresentationPreview::LoadMedia(TkvBaseSelector* MediaSelector, TkvPresentation* GlobalTheme,
                                                       TkvPresentation* DefaultTheme) {
  TkvShowController* SC = WantPresentationWin() ? FPresentationWin->ShowController() : nullptr;
  if (!SC) return nullptr;
  TkvPresentation* P = nullptr;
  if (const int64_t Row = SelectedRow(MediaSelector, false))
    if (TkvSQLiteDB* DB = MediaSelector->DataSource()->GetDB())
      P = TkvPresentationsLoader::MediaToPresentation(GetFileMgr(), SC->PresentationList(), *DB, Row, nullptr, nullptr,
                                                      false, 0, GlobalTheme, DefaultTheme);
  return ShowBuilt(P);
}

TkvPresentation* TFrame_PresentationPreview::LoadPresentationFromSelector(TkvBaseSelector* PresentationSelector,
                                                                          TkvPresentation* GlobalTheme,
                                                                          TkvPresentation* DefaultTheme) {
  TkvShowController* SC = WantPresentationWin() ? FPresentationWin->ShowController() : nullptr;
  if (!SC) return nullptr;
  TkvPresentation* P = nullptr;
  // The loader needs a TkvSQLDB; a list on another kind of database leaves P null, the same as no
  // selection.
  if (const int64_t Row = SelectedRow(PresentationSelector, false))
    if (auto* DB = dynamic_cast<TkvSQLDB*>(PresentationSelector->DataSource()->GetDB()))
      P = TkvPresentationsLoader::PresentationSelectorToPresentation(GetFileMgr(), SC->PresentationList(), *DB,
                                                                     ptPresentation, Row, GlobalTheme, DefaultTheme,
                                                                     false, false, false);
  return ShowBuilt(P);
}

TkvPresentation* TFrame_PresentationPreview::LoadSong(TkvBaseSelector* SongSelector, TkvPresentation* GlobalTheme,
                                                      TkvPresentation* DefaultTheme) {
  TkvShowController* SC = WantPresentationWin() ? FPresentationWin->ShowController() : nullptr;
  if (!SC) return nullptr;
  TkvPresentation* P = nullptr;
  // Songs are loaded by data path and row, so no database cast is needed here.
  if (const int64_t Row = SelectedRow(SongSelector, false))
    P = TkvPresentationsLoader::SongToPresentation(GetFileMgr(), SC->PresentationList(),
                                                   SongSelector->DataSource()->GetDataPath(), Row, GlobalTheme,
                                                   DefaultTheme);
  return ShowBuilt(P);
}

TkvPresentation* TFrame_PresentationPreview::LoadScripture(TkvBaseSelector* ScriptureSelector,
                                                           TkvPresentation* GlobalTheme,
                                                           TkvPresentation* DefaultTheme) {
  TkvShowController* SC = WantPresentationWin() ? FPresentationWin->ShowController() : nullptr;
  if (!SC) return nullptr;
  TkvPresentation* P = nullptr;
  // Scripture has no library row: the selector itself describes the passage, so SelectedRow is not
  // used and just an index above 0 is required. A null selector casts to null and fails the first
  // test.
  auto* Base = dynamic_cast<TkvScriptureSelectorBase*>(ScriptureSelector);
  if (Base && ScriptureSelector->SelectedIndex() > 0)
    P = TkvPresentationsLoader::ScriptureToPresentation(SC->PresentationList(), *Base, GlobalTheme, DefaultTheme,
                                                        SC->OutputSize(), SC->TargetSize());
  return ShowBuilt(P);
}

// Alters the shown presentation without merging or going live again, so the current slide is not
// restarted.
void TFrame_PresentationPreview::LoadTheme(TkvPresentation* Theme) {
  TkvPresentation* P = CurrentPresentation();
  if (!P || P->SlideCount() == 0 || !Theme) return;
  if (Theme->IsGlobal())
    P->UpdateTheme(Theme, nullptr, false);
  else
    P->UpdateTheme(nullptr, Theme, true);
}

void TFrame_PresentationPreview::LoadThemeFromSelector(TkvBaseSelector* PresentationSelector) {
  TkvPresentation* Theme = nullptr;
  if (const int64_t Row = SelectedRow(PresentationSelector, false))
    if (auto* DB = dynamic_cast<TkvSQLDB*>(PresentationSelector->DataSource()->GetDB()))
      Theme = TkvPresentationsLoader::PresentationSelectorToPresentation(GetFileMgr(), nullptr, *DB, ptTheme, Row,
                                                                         nullptr, nullptr, false, false, false);
  // Built with no presentation list, so this method owns the theme and frees it on return; it
  // lives just for the LoadTheme call. Null passes through harmlessly.
  std::unique_ptr<TkvPresentation> Owned(Theme);
  LoadTheme(Theme);
}

void TFrame_PresentationPreview::RemoveBK() {
  if (!FComposing) return;
  TkvShowController* SC = FPresentationWin ? FPresentationWin->ShowController() : nullptr;
  if (!SC) return;
  // The types are dropped as well as the elements, so the set still matches what the presentation
  // holds.
  for (TkvComposedType T : {TkvComposedType::ctVideo, TkvComposedType::ctImage, TkvComposedType::ctFeed})
    FComposedTypes.Exclude(T);
  // RemoveElements answers the presentation to go on with, which is played from the first slide;
  // null or one without slides clears the preview.
  PlayPresentation(TkvPresentationsLoader::RemoveElements(SC, SC->CurrentPresentation(), true, false, false, nullptr),
                   true);
}

void TFrame_PresentationPreview::RemoveAudio() {
  if (!FComposing) return;
  TkvShowController* SC = FPresentationWin ? FPresentationWin->ShowController() : nullptr;
  if (!SC) return;
  FComposedTypes.Exclude(TkvComposedType::ctAudio);
  PlayPresentation(TkvPresentationsLoader::RemoveElements(SC, SC->CurrentPresentation(), false, true, false, nullptr),
                   true);
}

void TFrame_PresentationPreview::Clear() { PlayPresentation(nullptr, true); }

// Unlike Clear, this leaves the preview type and the presentation list as they are.
void TFrame_PresentationPreview::Reset() {
  if (TkvShowController* SC = FPresentationWin ? FPresentationWin->ShowController() : nullptr) SC->Stop();
}

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

void TFrame_PresentationPreview::UpdatePlayerMode() {
  if (!Frame_VideoControls || !Frame_VideoControlsMini) return;
  // One bar at a time holds the window. Each branch detaches the other bar before attaching its
  // own, so the two do not drive the same window together.
  if (FFullPlayer) {
    Frame_VideoControlsMini->SetPresentationWin(nullptr);
    Frame_VideoControlsMini->OnResize = nullptr;
    // The full bar's layout handles its own border and needs the whole area; the compact mode
    // keeps 15 free on each side instead.
    for (auto M : {&TBounds::SetLeft, &TBounds::SetTop, &TBounds::SetRight, &TBounds::SetBottom})
      (Layout_PreviewArea->Margins()->*M)(0);
    Frame_VideoControls->SetPresentationWin(FPresentationWin);
    Frame_VideoControls->OnResize = [B = Frame_VideoControls](TObject*) { B->FrameResize(); };
    Frame_VideoControls->SetVisible(true);
    Layout_PlayerControls->SetVisible(false);
  } else {
    Frame_VideoControls->SetPresentationWin(nullptr);
    Frame_VideoControls->SetVisible(false);
    for (auto M : {&TBounds::SetLeft, &TBounds::SetTop, &TBounds::SetRight, &TBounds::SetBottom})
      (Layout_PreviewArea->Margins()->*M)(15);
    Frame_VideoControlsMini->SetPresentationWin(FPresentationWin);
    Frame_VideoControlsMini->OnResize = [B = Frame_VideoControlsMini](TObject*) { B->FrameResize(); };
    Layout_PlayerControls->SetVisible(true);
  }
  LayoutPreview();
}

void TFrame_PresentationPreview::LayoutPreview() {
  // Moving the controls can raise resize events that lead back here; the flag stops that
  // recursion. It is cleared at the end, so a return added in between would block later layouts.
  if (FInLayout || !Frame_VideoControls) return;
  FInLayout = true;
  if (FFullPlayer) {
    TkvPresentation* P = CurrentPresentation();
    Label_Title->SetText(P ? P->Title() : String());
    // The bar settles its own arrangement first, because its minimum sizes are read in the next
    // call.
    Frame_VideoControls->FrameResize();
    LayoutOutputAndControls(FSideBySide, FBorder, Layout_PreviewArea, Layout_Title, Layout_Output, Frame_VideoControls,
                            FOutputSize);
  } else {
    Layout_Title->SetVisible(false);
    // Leaves 2 free on each side: an area of 324 x 244 gives a 640 x 480 output 320 x 240 at (2,
    // 2).
    const TRectF R = FitInto(FOutputSize, Layout_PreviewArea->Width() - 4, Layout_PreviewArea->Height() - 4);
    Layout_Output->SetBounds(std::round(R.Left + 2), std::round(R.Top + 2), std::round(R.Width()),
                             std::round(R.Height()));
  }
  FInLayout = false;
}

void TFrame_PresentationPreview::SetBounds(float X, float Y, float AWidth, float AHeight) {
  // Raises a too small request to the least usable size. During construction there is no bar yet,
  // and the height test avoids dividing by zero.
  if (Frame_VideoControls && FOutputSize.Height() > 0) {
    const float B = SnapHeight() - (Margins()->Top() + Margins()->Bottom());
    // The width that suits the least height: 200 high at 640 x 480 gives 267. Beside the picture,
    // the bar's minimum width is added; FSideBySide is still the answer of the previous layout
    // here.
    float C = std::round(B * float(FOutputSize.Width()) / float(FOutputSize.Height()));
    if (FSideBySide) C += Frame_VideoControls->MinWidth();
    AWidth = std::max(AWidth, C - (Margins()->Left() + Margins()->Right()));
    AHeight = std::max(AHeight, B);
  }
  TFrame::SetBounds(X, Y, AWidth, AHeight);
  // Runs even when the size is unchanged, so each SetBounds also attaches the right bar and lays
  // the preview out again.
  if (Frame_VideoControls) UpdatePlayerMode();
}
