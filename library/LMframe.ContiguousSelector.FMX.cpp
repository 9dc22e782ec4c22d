/*
 * Shows the items of a schedule as one scrolling column, each item a frame with a header bar and
 * its own slide list. UpdateList matches these frames to the root nodes of the schedule by row id
 * and creates, refreshes, renumbers or deletes them as needed. A live header pinned at the top
 * mirrors the top frame, which is cached until the viewport moves or the frames change. Selection
 * changes made by the code run under a lock, so DoSelChange reacts only to the user's. Drags go
 * through DoDragOver, whose stored drop mode the header and scroll box drops hand to DoDragDrop.
 */
#include "LMframe.ContiguousSelector.FMX.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "FMX.DragDrop.h"
#include "FMX.Platform.h"
#include "FMX.Screenshot.h"
#include "FMX.Types.h"
#include "KV.Int64List.h"
#include "KV.SelectorNodes.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Glyph.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.ScrollBox.FMX.h"
#include "LM.MediaKindNames.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LMctrl.PresentationSelector.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.ScriptureSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "LMframe.SlideViewSizer.FMX.h"
#include "LmrStreams_library.h"
#include "System.Classes.h"
#include "System.SysUtils.h"
#include "mainIntf.h"

namespace {

// The resource string of the live header without an item.
const char16_t* const SLive = u"Live";

// Distance the pointer must travel from the press point, on either axis, before a header press
// turns into a drag.
constexpr float kDragStart = 6.0f;
// Height of the strips at the top and bottom of the selector in which a drag scrolls the content.
// It also sets the greatest step per timer tick.
constexpr float kEdgeZone = 14.0f;

// Tolerates a missing glyph or picture helper, so callers can pass controls that were not found by
// name.
void SetGlyphImage(TkvGlyph* Glyph, const String& Name) {
  if (Glyph && Glyph->PictureHelper()) Glyph->PictureHelper()->SetImageName(Name);
}
String GlyphImage(TkvGlyph* Glyph) {
  return Glyph && Glyph->PictureHelper() ? Glyph->PictureHelper()->ImageName() : String();
}
String LabelText(TkvLabel* L) { return L ? L->Text() : String(); }

// Releases a selection lock on every way out.
class TSelectionLock {
 public:
  // The frame must outlive the lock. Locks nest, as DoSelChange holds one while ClearSelection
  // takes another.
  explicit TSelectionLock(TFrame_ContiguousSelector* F) : FF(F) { FF->LockSelection(); }
  ~TSelectionLock() { FF->UnLockSelection(); }
  // A copy would unlock a second time for a single LockSelection call, so copying is ruled out.
  TSelectionLock(const TSelectionLock&) = delete;
  TSelectionLock& operator=(const TSelectionLock&) = delete;

 private:
  TFrame_ContiguousSelector* FF;
};

}  // namespace

// --- TFrame_ContiguousSelectorItem ----------------------------------------------------------------

TFrame_ContiguousSelectorItem::~TFrame_ContiguousSelectorItem() { FFrame = nullptr; }

// Resolves the streamed controls by name, then builds the slide list in code. The list must exist
// when Loaded ends, because Create uses it without a null check.
void TFrame_ContiguousSelectorItem::Loaded() {
  TFrame::Loaded();
  Panel_Main = FindComponentAs<TkvStyledLayout>(u"Panel_Main");
  Panel_ToolBar = FindComponentAs<TkvStyledLayout>(u"Panel_ToolBar");
  ToolBar_Left = FindComponentAs<TkvStyledLayout>(u"ToolBar_Left");
  Glyph_Next = FindComponentAs<TkvGlyph>(u"Glyph_Next");
  Label_ItemNo = FindComponentAs<TkvLabel>(u"Label_ItemNo");
  Glyph_Icon = FindComponentAs<TkvGlyph>(u"Glyph_Icon");
  Label_Title = FindComponentAs<TkvLabel>(u"Label_Title");
  // The item's slide list, below the header bar.
  SlideSelectorSchedule = new TkvSlideSelectorSchedule(this);
  SlideSelectorSchedule->SetName(u"SlideSelectorSchedule");
  SlideSelectorSchedule->SetParent(Panel_Main ? static_cast<TFmxObject*>(Panel_Main) : this);
  SlideSelectorSchedule->SetAlign(TAlignLayout::Top);
  // The list starts without height; once it is filled, auto sizing gives it one, and the resize
  // handlers pass that on to the item frame.
  SlideSelectorSchedule->SetHeight(0);
  // Controls aligned to the top stack in order of their Y, so a large value places the list after
  // the header bar instead of before it.
  SlideSelectorSchedule->Position()->SetY(1000);
  SlideSelectorSchedule->SetBackSpaceDelete(true);
  SlideSelectorSchedule->SetCanDrag(true);
  SlideSelectorSchedule->SetDragDropNoSelect(true);
  // First half of the height chain: the panel's resize sets the height of the whole item frame,
  // which in turn shifts the frames below it.
  if (Panel_Main) Panel_Main->OnResized = [this](TObject* S) { Panel_MainResize(S); };
}

// Builds one item frame and wires its list and header bar to the selector. The component owner is
// the selector's own Owner while the parent is its scroll box, and the handlers keep a raw pointer
// to the selector. The items must therefore not outlive it, which is why its destructor deletes
// them through ClearItems.
TFrame_ContiguousSelectorItem* TFrame_ContiguousSelectorItem::Create(TFrame_ContiguousSelector* Frame,
                                                                     int64_t PresRowID, const String& Hash,
                                                                     TFrame_ContiguousSelectorItem* After,
                                                                     int32_t Index) {
  auto* F = TFrame::Create<TFrame_ContiguousSelectorItem>(Frame->Owner());
  F->FFrame = Frame;
  F->SetName(u"ContiguousSelectorItem" + IntToStr(Index));
  F->SetParent(Frame->ScrollBox);
  // With a predecessor the frame goes right below it: After at Y 100 with height 80 gives Y 181.
  // Without one it starts at Y 0 with tab order 0, and UpdateList, which passes null, then sets
  // both values itself.
  if (After) {
    F->Position()->SetY(After->Position()->Y() + After->Height() + 1);
    F->SetTabOrder(After->TabOrder() + 1);
  } else {
    F->Position()->SetY(0);
    F->SetTabOrder(0);
  }
  F->SetAlign(TAlignLayout::Top);
  TkvSlideSelectorSchedule* L = F->SlideSelectorSchedule;
  L->SetVisible(true);
  L->SetOnSelChange([Frame](TObject* S) { Frame->DoSelChange(S); });
  L->OnDragOverEx = [Frame](TObject* S, const TDragObject& D, const TPointF& P, int32_t I, bool& N, bool& O, bool& Nd) {
    Frame->SelectorDragOver(S, D, P, I, N, O, Nd);
  };
  L->OnDragDrop = [Frame](TObject* S, const TDragObject& D, const TPointF& P) { Frame->SelectorDragDrop(S, D, P); };
  L->OnDragLeave = [Frame](TObject* S) { Frame->DoDragLeave(S); };
  // Header bars share the mouse handlers of the live header; these tell the bars apart by Sender.
  // The drop handler captures the item as well, since it needs that item's row id.
  if (TkvStyledLayout* Bar = F->Panel_ToolBar) {
    Bar->OnMouseDown = [Frame](TObject* S, TMouseButton B, TShiftState Sh, float X, float Y) {
      Frame->Panel_ToolBarLiveMouseDown(S, B, Sh, X, Y);
    };
    Bar->OnMouseMove = [Frame](TObject* S, TShiftState Sh, float X, float Y) {
      Frame->Panel_ToolBarLiveMouseMove(S, Sh, X, Y);
    };
    Bar->OnMouseUp = [Frame](TObject* S, TMouseButton B, TShiftState Sh, float X, float Y) {
      Frame->Panel_ToolBarLiveMouseUp(S, B, Sh, X, Y);
    };
    Bar->OnDragLeave = [Frame](TObject* S) { Frame->DoDragLeave(S); };
    Bar->OnDragOver = [Frame](TObject* S, const TDragObject& D, const TPointF& P, TDragOperation& Op) {
      Frame->PanelDragOver(S, D, P, Op);
    };
    Bar->OnDragDrop = [Frame, F](TObject* S, const TDragObject& D, const TPointF& P) {
      Frame->Panel_ToolBarDragDrop(F, S, D, P);
    };
  }
  // The list's thumbnail handle comes from the builder of the schedule list.
  if (TkvScheduleSelector* S = Frame->ScheduleSelector()) L->SetThumbnailBuilderOwner(S->ThumbnailBuilder());
  L->InitSelector();
  L->SetScheduleSelector(Frame->ScheduleSelector());
  L->Refresh(PresRowID, Hash);
  // Starting value only: UpdateList replaces it with the selector's current zoom right after
  // Create returns.
  L->SetUserZoom(25);
  L->SetAutoSize(true);
  L->SetNoSelectionValid(true);
  L->SetEditorMode(emPartial);
  L->BringToFront();
  // The frame follows the list's new height.
  L->OnResized = [F](TObject*) {
    if (!F->Panel_Main) return;
    // Switching auto size off and on again applies it anew to the list's changed height. The
    // panel's own OnResized then copies the result to the item frame through Panel_MainResize.
    F->Panel_Main->SetAutoSize(false);
    F->Panel_Main->SetAutoSize(true);
  };
  return F;
}

// Does nothing while the list is hidden, in line with PresRowID and Hash, which then report 0 and
// an empty string.
void TFrame_ContiguousSelectorItem::Refresh(int64_t PresRowID, const String& Hash) {
  if (SlideSelectorSchedule && SlideSelectorSchedule->Visible()) SlideSelectorSchedule->Refresh(PresRowID, Hash);
}

void TFrame_ContiguousSelectorItem::SetSlideNo(int32_t Value) {
  if (Value == FSlideNo) return;
  FSlideNo = Value;
  UpdateCaption();
}

void TFrame_ContiguousSelectorItem::SetTitle(const String& Value) {
  if (Value == FTitle) return;
  FTitle = Value;
  UpdateCaption();
}

void TFrame_ContiguousSelectorItem::SetPresentationType(TkvPresentationType Value) {
  if (Value == FPresentationType) return;
  FPresentationType = Value;
  UpdateCaption();
}

// A hidden list counts as having no presentation. UpdateList deletes a frame that reports 0 here,
// so hiding the list of an item also gives up its frame at the next update.
int64_t TFrame_ContiguousSelectorItem::PresRowID() const {
  return SlideSelectorSchedule && SlideSelectorSchedule->Visible() ? SlideSelectorSchedule->PresRowID() : 0;
}

String TFrame_ContiguousSelectorItem::Hash() const {
  return SlideSelectorSchedule && SlideSelectorSchedule->Visible() ? SlideSelectorSchedule->Hash() : String();
}

// Writes number, title and icon together, whichever of them changed. UpdateLiveHeader copies its
// texts and icon from these controls, not from the fields, so the live header shows what was last
// written here.
void TFrame_ContiguousSelectorItem::UpdateCaption() {
  if (Label_ItemNo) Label_ItemNo->SetText(Format(u"%d", {FSlideNo}));
  if (Label_Title) Label_Title->SetText(FTitle);
  SetGlyphImage(Glyph_Icon, PresentationTypeToName(FPresentationType));
}

void TFrame_ContiguousSelectorItem::Panel_MainResize(TObject*) {
  if (Panel_Main) SetHeight(Panel_Main->Height());
}

// --- TFrame_ContiguousSelector --------------------------------------------------------------------

TFrame_ContiguousSelector::TFrame_ContiguousSelector(TComponent* AOwner) : TFrame(AOwner) {}

// Sets FDestroying first so that later callbacks no longer rebuild or clear the list, and stops
// the timer whose handler uses this object. The schedule selector must forget this object before
// it goes away, and the items must be deleted here because their handlers point back to it.
TFrame_ContiguousSelector::~TFrame_ContiguousSelector() {
  FDestroying = true;
  if (DragScrollTimer) DragScrollTimer->SetEnabled(false);
  if (FScheduleSelector) FScheduleSelector->RemoveFreeNotification(this);
  FScheduleSelector = nullptr;
  ClearItems();
}

// The classes must be registered before the frame is created, as creation loads its controls from
// the registered streams.
TFrame_ContiguousSelector* TFrame_ContiguousSelector::Create(TComponent* AOwner) {
  RegisterLMframeContiguousSelectorClasses();
  return TFrame::Create<TFrame_ContiguousSelector>(AOwner);
}

// Finds the streamed controls, creates the drag scroll timer and connects the handlers. Controls
// may be missing, so each block checks its own. UpdateLiveHeader comes last because it lays out
// controls whose alignment is switched off above it.
void TFrame_ContiguousSelector::Loaded() {
  TFrame::Loaded();
  Panel_Empty = FindComponentAs<TkvStyledLayout>(u"Panel_Empty");
  Panel_Main = FindComponentAs<TkvStyledLayout>(u"Panel_Main");
  ScrollBox = FindComponentAs<TkvScrollBox>(u"ScrollBox");
  ToolBar_Floating = FindComponentAs<TkvStyledLayout>(u"ToolBar_Floating");
  Panel_ToolBarLive = FindComponentAs<TkvStyledLayout>(u"Panel_ToolBarLive");
  ToolBar_LiveLeft = FindComponentAs<TkvStyledLayout>(u"ToolBar_LiveLeft");
  Glyph_Next = FindComponentAs<TkvGlyph>(u"Glyph_Next");
  Label_ItemNo = FindComponentAs<TkvLabel>(u"Label_ItemNo");
  Glyph_Icon = FindComponentAs<TkvGlyph>(u"Glyph_Icon");
  Label_Title = FindComponentAs<TkvLabel>(u"Label_Title");
  ToolBar_LiveRight = FindComponentAs<TkvStyledLayout>(u"ToolBar_LiveRight");
  ToolButton_LiveSelectorViewSizer = FindComponentAs<TkvSpeedButton>(u"ToolButton_LiveSelectorViewSizer");
  ToolButton_LiveSelectorViewSizerDD = FindComponentAs<TkvSpeedButton>(u"ToolButton_LiveSelectorViewSizerDD");
  DragLine = FindComponentAs<TkvStyledLayout>(u"DragLine");
  DragRect = FindComponentAs<TkvStyledLayout>(u"DragRect");
  DragScrollTimer = new TTimer(this);
  DragScrollTimer->SetEnabled(false);
  // A tick every 10 ms moves the content by at most kEdgeZone, which gives an even scroll during a
  // drag.
  DragScrollTimer->SetInterval(10);
  DragScrollTimer->SetOnTimer([this](TObject* S) { DragScrollTimerTimer(S); });
  if (ScrollBox) {
    ScrollBox->OnDragLeave = [this](TObject* S) { DoDragLeave(S); };
    ScrollBox->OnDragOver = [this](TObject* S, const TDragObject& D, const TPointF& P, TDragOperation& Op) {
      PanelDragOver(S, D, P, Op);
    };
    ScrollBox->OnDragDrop = [this](TObject* S, const TDragObject& D, const TPointF& P) { ScrollBoxDragDrop(S, D, P); };
    ScrollBox->OnViewportPositionChange = [this](TObject* S) { ScrollBoxViewportPositionChange(S); };
    ScrollBox->OnCalcContentBounds = [this](TObject*, TRectF& Bounds) {
      // Extends the content so that even a short last item can be scrolled up to the top edge.
      // With the last frame at Y 900 and a selector height of 600 the content reaches down to
      // 1500, so the view can start at 900.
      if (TFrame_ContiguousSelectorItem* Last = GetLastFrame())
        Bounds.Bottom = std::max(Bounds.Bottom, Last->Position()->Y() + Height());
    };
    // The floating corner lives in the content, placed by UpdateLiveHeader.
    if (ToolBar_Floating) ToolBar_Floating->SetParent(ScrollBox);
  }
  if (TkvStyledLayout* Live = Panel_ToolBarLive) {
    // Alignment is off because UpdateLiveHeader sets the bounds itself; an aligned bar could not
    // be pushed up by the next item.
    Live->SetAlign(TAlignLayout::None);
    Live->OnDragLeave = [this](TObject* S) { DoDragLeave(S); };
    Live->OnDragOver = [this](TObject* S, const TDragObject& D, const TPointF& P, TDragOperation& Op) {
      PanelDragOver(S, D, P, Op);
    };
    Live->OnDragDrop = [this](TObject* S, const TDragObject& D, const TPointF& P) {
      Panel_ToolBarLiveDragDrop(S, D, P);
    };
    Live->OnMouseDown = [this](TObject* S, TMouseButton B, TShiftState Sh, float X, float Y) {
      Panel_ToolBarLiveMouseDown(S, B, Sh, X, Y);
    };
    Live->OnMouseMove = [this](TObject* S, TShiftState Sh, float X, float Y) {
      Panel_ToolBarLiveMouseMove(S, Sh, X, Y);
    };
    Live->OnMouseUp = [this](TObject* S, TMouseButton B, TShiftState Sh, float X, float Y) {
      Panel_ToolBarLiveMouseUp(S, B, Sh, X, Y);
    };
  }
  if (ToolBar_Floating) ToolBar_Floating->SetAlign(TAlignLayout::None);
  if (ToolButton_LiveSelectorViewSizer)
    ToolButton_LiveSelectorViewSizer->OnClick = [this](TObject* S) { ToolButton_LiveSelectorViewSizerClick(S); };
  if (ToolButton_LiveSelectorViewSizerDD)
    ToolButton_LiveSelectorViewSizerDD->OnSelect = [this](TObject* S) { ToolButton_LiveSelectorViewSizerDropDown(S); };
  // Assigned directly, not through SetUserZoom: there are no item frames yet, and UpdateList
  // passes the value to each frame it creates.
  FUserZoom = 52;
  UpdateLiveHeader();
}

bool TFrame_ContiguousSelector::VisibleThroughParents() const { return ParentedVisible(); }

// Moves the free notification from the old schedule selector to the new one, so that Notification
// can clear the pointer when that component is destroyed. Setting null empties the list.
void TFrame_ContiguousSelector::SetScheduleSelector(TkvScheduleSelector* Value) {
  if (Value == FScheduleSelector) return;
  if (FScheduleSelector) FScheduleSelector->RemoveFreeNotification(this);
  FScheduleSelector = Value;
  if (Value) static_cast<TComponent*>(Value)->FreeNotification(this);
  if (FDestroying) return;
  if (Value)
    UpdateList();
  else
    ClearItems();
}

void TFrame_ContiguousSelector::Notification(TComponent* AComponent, TOperation Operation) {
  TFrame::Notification(AComponent, Operation);
  // The schedule selector is being destroyed, so the pointer is dropped before the items are
  // cleared and nothing can call into it any more.
  if (Operation == opRemove && AComponent == FScheduleSelector) {
    FScheduleSelector = nullptr;
    if (!FDestroying) ClearItems();
  }
}

void TFrame_ContiguousSelector::AncestorVisibleChanged(bool Visible) {
  TFrame::AncestorVisibleChanged(Visible);
  // Compares the effective visibility through all parents, not the argument. When the selector
  // becomes hidden UpdateList returns at once; when it is shown again the same call catches up
  // with changes made in between.
  const bool Now = ParentedVisible();
  if (Now != FLastVisible) {
    FLastVisible = Now;
    UpdateList();
  }
}

void TFrame_ContiguousSelector::SetUserZoom(int32_t Value) {
  if (Value == FUserZoom) return;
  FUserZoom = Value;
  ApplyViewSize(FUserZoom, FShowText);
}

void TFrame_ContiguousSelector::SetShowText(bool Value) {
  if (Value == FShowText) return;
  FShowText = Value;
  ApplyViewSize(FUserZoom, FShowText);
}

// Only the list in FNextSlideSelector shows the mark, all the others are reset. A caller that
// wants a mark must set FNextSlideSelector first, and niNone forgets that list too. An unchanged
// value returns early even if the list is a different one; SelectNextPresentation works around
// this.
void TFrame_ContiguousSelector::SetNextIndicator(TkvNextIndicator Value) {
  if (Value == FNextIndicator) return;
  FNextIndicator = Value;
  if (Value == niNone) FNextSlideSelector = nullptr;
  for (int32_t I = 0, N = ItemCount(); I < N; ++I) {
    TkvSlideSelectorSchedule* L = GetItems(I)->SlideSelectorSchedule;
    L->SetNextIndicator(FNextIndicator != niNone && L == FNextSlideSelector ? FNextIndicator : niNone);
  }
}

// Counts by type because the content has other children as well, such as ToolBar_Floating.
int32_t TFrame_ContiguousSelector::ItemCount() {
  if (!ScrollBox || !ScrollBox->Content()) return 0;
  int32_t N = 0;
  for (int32_t I = 0; I < ScrollBox->Content()->ChildrenCount(); ++I)
    if (dynamic_cast<TFrame_ContiguousSelectorItem*>(ScrollBox->Content()->Children()[I])) ++N;
  return N;
}

// The index is zero-based and follows the order of the children. UpdateList moves and renumbers
// frames without rearranging the children, so this index need not equal SlideNo - 1. Returns null
// outside the range.
TFrame_ContiguousSelectorItem* TFrame_ContiguousSelector::GetItems(int32_t Value) {
  if (!ScrollBox || !ScrollBox->Content() || Value < 0) return nullptr;
  int32_t N = 0;
  for (int32_t I = 0; I < ScrollBox->Content()->ChildrenCount(); ++I)
    if (auto* F = dynamic_cast<TFrame_ContiguousSelectorItem*>(ScrollBox->Content()->Children()[I])) {
      if (N == Value) return F;
      ++N;
    }
  return nullptr;
}

int32_t TFrame_ContiguousSelector::SelectedCount() {
  int32_t N = 0;
  for (int32_t I = 0, C = ItemCount(); I < C; ++I) N += GetItems(I)->SlideSelectorSchedule->SelectedCount();
  return N;
}

// True also when the focus is on a descendant, for example on one of the slide lists.
bool TFrame_ContiguousSelector::IsFocused() {
  auto* R = dynamic_cast<IRootControls*>(Root());
  auto* Focused = R ? dynamic_cast<TFmxObject*>(R->GetFocused()) : nullptr;
  return Focused && (Focused == this || IsChild(Focused));
}

// Returns the same zero-based child index that GetItems takes, or -1. If several frames report the
// row id, the first one wins.
int32_t TFrame_ContiguousSelector::IndexOfPresRowID(int64_t PresRowID) {
  if (!ScrollBox || !ScrollBox->Content()) return -1;
  int32_t N = 0;
  for (TFmxObject* Child : ScrollBox->Content()->Children())
    if (auto* F = dynamic_cast<TFrame_ContiguousSelectorItem*>(Child)) {
      if (F->PresRowID() == PresRowID) return N;
      ++N;
    }
  return -1;
}

// Brings the frames in line with the schedule in two passes: the first creates or refreshes a
// frame for each root node, the second deletes frames whose row is gone. Without a usable data
// source Count is 0 and the first pass is skipped. Existing frames are reused, so their lists and
// selection objects survive a reorder.
void TFrame_ContiguousSelector::UpdateList() {
  // While hidden nothing is built; AncestorVisibleChanged calls again when the selector is shown.
  if (!FScheduleSelector || !ScrollBox || !VisibleThroughParents()) return;
  TkvDataSourceSchedule* DS = FScheduleSelector->DataSourceSchedule();
  FInited = true;
  bool Changed = false;
  ScrollBox->ApplyStyleLookup();
  ScrollBox->BeginUpdate();
  // Ends the update on every way out, also when loading a presentation throws. The frames are thus
  // realigned once, after all changes.
  struct TEnd {
    TkvScrollBox* B;
    ~TEnd() { B->EndUpdate(); }
  } End{ScrollBox};
  TkvSelectorRootNode* Root = DS && DS->Active() && DS->Data() ? DS->Data()->RootNode.get() : nullptr;
  TkvSQLDB* DB = DS ? DS->DB() : nullptr;
  const int32_t Count = Root && DB ? Root->ChildCount() : 0;
  // The frames by row id, looked up once per item (the first frame of a row id, as
  // IndexOfPresRowID finds it).
  std::unordered_map<int64_t, TFrame_ContiguousSelectorItem*> ByRowID;
  for (TFmxObject* Child : ScrollBox->Content()->Children())
    if (auto* F = dynamic_cast<TFrame_ContiguousSelectorItem*>(Child)) ByRowID.emplace(F->PresRowID(), F);
  for (int32_t I = 0; I < Count; ++I) {
    const int64_t RowID = Root->Children(I)->RowID();
    const String Hash = TkvPresentationsLoader::PresDBToHash(*DB, RowID);
    const auto Found = ByRowID.find(RowID);
    TFrame_ContiguousSelectorItem* F = Found != ByRowID.end() ? Found->second : nullptr;
    String Title;
    TkvPresentationType Type = ptImage;
    // Title and type are read from the schedule only for a new frame or a changed hash. Otherwise
    // the values held by the frame are used again, which spares a lookup per item. Failed lookups
    // give an empty title and ptImage.
    if (!F || F->Hash() != Hash) {
      String Ref, Content, Notes;
      int32_t Style = 0;
      if (!FScheduleSelector->GetScheduleInfo(RowID, 0, Title, Ref, Content, Notes, Style)) Title.clear();
      if (!FScheduleSelector->GetScheduleInfo(RowID, Type)) Type = ptImage;
    } else {
      Title = F->Title();
      Type = F->PresentationType();
    }
    if (!F) {
      F = TFrame_ContiguousSelectorItem::Create(this, RowID, Hash, nullptr, FIndex);
      F->SlideSelectorSchedule->SetUserZoom(FUserZoom);
      F->SlideSelectorSchedule->SetShowText(FShowText);
      ++FIndex;
    } else {
      F->Refresh(RowID, Hash);
    }
    // Has to stand before SetSlideNo, which would make the comparison always equal. A moved item
    // therefore counts as a change and drops the cached frames below.
    Changed = Changed || F->SlideNo() != I + 1;
    F->SetSlideNo(I + 1);
    F->SetTitle(Title);
    F->SetPresentationType(Type);
    // This is a rank, not a pixel position: the third item gets Y 2. The frames are aligned to the
    // top, so only their order counts, and the realignment gives them their real positions.
    F->Position()->SetY(float(I));
    F->SetTabOrder(I);
  }
  // Frames whose item is gone, from the last child to the first.
  TFmxObject* Content = ScrollBox->Content();
  // Going backwards keeps the remaining indexes valid while DeleteFrame takes children out of the
  // list.
  for (int32_t I = Content->ChildrenCount() - 1; I >= 0; --I) {
    auto* F = dynamic_cast<TFrame_ContiguousSelectorItem*>(Content->Children()[I]);
    if (!F) continue;
    const int64_t RowID = F->PresRowID();
    // A frame stays only if it has a row id that the data source still knows; GetIndex gives 0 for
    // an unknown row. Frames with a hidden list report row id 0 and are deleted.
    if (RowID != 0 && FScheduleSelector->DataSource() && FScheduleSelector->DataSource()->GetIndex(RowID) != 0)
      continue;
    // Both pointers would dangle after the delete, so they are cleared while the frame still
    // exists.
    if (F->SlideSelectorSchedule == FCurrSlideSelector) FCurrSlideSelector = nullptr;
    if (F->SlideSelectorSchedule == FNextSlideSelector) FNextSlideSelector = nullptr;
    DeleteFrame(F);
    Changed = true;
  }
  const bool HasItems = ItemCount() > 0;
  if (Panel_Main) Panel_Main->SetVisible(HasItems);
  if (Panel_Empty) Panel_Empty->SetVisible(!HasItems);
  // The cached top and last frames depend on order and positions, so any renumbering or deletion
  // makes them stale. They are looked up again on next use.
  if (Changed) {
    FTopFrame = nullptr;
    FLastFrame = nullptr;
  }
}

// Deletes all item frames and resets the pointers into them. FInited goes back to false, so until
// the next UpdateList a change of view size only updates the button.
void TFrame_ContiguousSelector::ClearItems() {
  if (ScrollBox && ScrollBox->Content()) {
    TFmxObject* Content = ScrollBox->Content();
    for (int32_t I = Content->ChildrenCount() - 1; I >= 0; --I)
      if (auto* F = dynamic_cast<TFrame_ContiguousSelectorItem*>(Content->Children()[I])) DeleteFrame(F);
  }
  FCurrSlideSelector = nullptr;
  FNextSlideSelector = nullptr;
  FInited = false;
  FTopFrame = nullptr;
  FLastFrame = nullptr;
}

// Finds the frame that crosses the upper edge of the viewport and caches it. With the view
// scrolled to 300, a frame at Y 200 with height 150 has Top -100 and its last pixel at 49, so it
// is the one. If none crosses the edge, the first frame in child order is used; without frames the
// result is null and the search repeats each time.
TFrame_ContiguousSelectorItem* TFrame_ContiguousSelector::GetTopFrame() {
  if (FTopFrame) return FTopFrame;
  const float OffsetY = ScrollBox ? -ScrollBox->ViewportPosition().Y : 0;
  TFrame_ContiguousSelectorItem* First = nullptr;
  for (int32_t I = 0, N = ItemCount(); I < N; ++I) {
    TFrame_ContiguousSelectorItem* F = GetItems(I);
    if (!First) First = F;
    const float Top = F->Position()->Y() + OffsetY;
    if (Top <= 0 && Top + F->Height() - 1 >= 0) {
      FTopFrame = F;
      return F;
    }
  }
  FTopFrame = First;
  return First;
}

// The content realigns while a frame is removed, and its bounds ask for the last frame: the
// cached one must not be the frame being freed (the search passes over a frame in its
// destructor).
void TFrame_ContiguousSelector::DeleteFrame(TFrame_ContiguousSelectorItem* Frame) {
  if (FTopFrame == Frame) FTopFrame = nullptr;
  // Cleared both before and after the delete: the realignment during the delete may ask for the
  // last frame and fill the cache again, with a frame whose position is not final yet.
  FLastFrame = nullptr;
  delete Frame;
  FLastFrame = nullptr;
}

// The last frame is the one with the greatest Y, not the last child, because children are not
// rearranged when items move.
TFrame_ContiguousSelectorItem* TFrame_ContiguousSelector::GetLastFrame() {
  if (FLastFrame) return FLastFrame;
  TFrame_ContiguousSelectorItem* Best = nullptr;
  for (int32_t I = 0, N = ItemCount(); I < N; ++I) {
    TFrame_ContiguousSelectorItem* F = GetItems(I);
    if (!Best || F->Position()->Y() > Best->Position()->Y()) Best = F;
  }
  FLastFrame = Best;
  return Best;
}

// Copies the header of the top frame into the live header and places it. While the top item has
// room the header stays at the edge, and when the item's end nears the edge the header is pushed
// out with it. Without items it shows the SLive text and hides icon and title.
void TFrame_ContiguousSelector::UpdateLiveHeader() {
  if (!Panel_ToolBarLive || !Panel_Main) return;
  const float OffsetY = ScrollBox ? -ScrollBox->ViewportPosition().Y : 0;
  float Offset = 0;
  if (TFrame_ContiguousSelectorItem* T = GetTopFrame()) {
    const float BarH = T->ToolBar_Left ? T->ToolBar_Left->Height() : 0;
    // Offset is 0 or negative. For a top frame at Y 200 with height 150 and a bar of 40, scrolling
    // to 300 gives 10, cut to 0; scrolling to 320 gives -10, so the header slides up by 10 and
    // makes way for the next item's bar.
    Offset = std::min(T->Position()->Y() + OffsetY + T->Height() - BarH, 0.0f);
    if (Label_ItemNo) Label_ItemNo->SetText(LabelText(T->Label_ItemNo));
    if (Label_Title) {
      Label_Title->SetText(LabelText(T->Label_Title));
      Label_Title->SetVisible(true);
    }
    if (Glyph_Icon) {
      SetGlyphImage(Glyph_Icon, GlyphImage(T->Glyph_Icon));
      Glyph_Icon->SetVisible(true);
    }
    SetGlyphImage(Glyph_Next, GlyphImage(T->Glyph_Next));
  } else {
    if (Label_ItemNo) Label_ItemNo->SetText(SLive);
    if (Glyph_Icon) Glyph_Icon->SetVisible(false);
    if (Label_Title) Label_Title->SetVisible(false);
    SetGlyphImage(Glyph_Next, String());
  }
  // Each control right after the previous one.
  TControl* Prev = nullptr;
  for (TControl* C : std::initializer_list<TControl*>{Glyph_Next, Label_ItemNo, Glyph_Icon, Label_Title}) {
    if (!C) continue;
    // Label widths change with their texts, so the controls are placed again on each call. The
    // left margin of the first control found is ignored; it starts at X 0.
    const float X = Prev ? Prev->Position()->X() + Prev->Width() + Prev->Margins()->Right() + C->Margins()->Left() : 0;
    C->Position()->SetX(X);
    Prev = C;
  }
  const bool VBar = ScrollBox && ScrollBox->VScrollBar() && ScrollBox->VScrollBar()->Visible();
  // Width the live header leaves free for a visible scroll bar, less an overlap of 2.
  // ToolBar_Floating fills this strip.
  const float B = VBar ? ScrollBox->VScrollBar()->Width() - 2 : 0;
  Panel_ToolBarLive->SetBounds(0, Offset, Panel_Main->Width() - B, Panel_ToolBarLive->Height());
  Panel_ToolBarLive->BringToFront();
  if (ToolBar_Floating) {
    // ToolBar_Floating scrolls with the content, so the scroll offset is added back to keep it
    // beside the live header. With the view at 320 and Offset -10 its Y is 310.
    ToolBar_Floating->SetBounds(Panel_Main->Width() - B, Offset - OffsetY, B, Panel_ToolBarLive->Height());
    ToolBar_Floating->BringToFront();
  }
}

void TFrame_ContiguousSelector::UpdateNextItemMark() {
  TkvDataSourceSchedule* DS = FScheduleSelector ? FScheduleSelector->DataSourceSchedule() : nullptr;
  if (!DS) return;
  // The item that holds the schedule list's focused row, found by its row id: its row index
  // is the item number only while no item above it is expanded.
  int64_t ItemRowID = 0;
  const int32_t Sel = FScheduleSelector->SelectedIndex();
  if (Sel > 0)
    if (TkvSelectorNode* Node = DS->GetNodeAtIndex(DS->IndexOfParent(Sel))) ItemRowID = Node->RowID();
  for (int32_t I = 0, N = ItemCount(); I < N; ++I) {
    TFrame_ContiguousSelectorItem* F = GetItems(I);
    SetGlyphImage(F->Glyph_Next, ItemRowID != 0 && F->PresRowID() == ItemRowID ? u"nextitem_on" : String());
  }
}

// Puts the matching size picture on the button, then passes zoom and text option to the visible
// lists. The picture index is 2 up to zoom 33, 1 from 34 to 66 and 0 above; the initial zoom of 52
// gives 1.
void TFrame_ContiguousSelector::ApplyViewSize(int32_t Zoom, bool aShowText) {
  if (ToolButton_LiveSelectorViewSizer && ToolButton_LiveSelectorViewSizer->PictureHelper())
    ToolButton_LiveSelectorViewSizer->PictureHelper()->SetImageName(ViewSizeToName(Zoom <= 33 ? 2 : Zoom > 66 ? 0 : 1));
  // Without built frames only the button changes. FUserZoom and FShowText keep the values, and
  // UpdateList hands them to the frames it creates.
  if (!FInited || !ScrollBox) return;
  ScrollBox->BeginUpdate();
  struct TEnd {
    TkvScrollBox* B;
    ~TEnd() { B->EndUpdate(); }
  } End{ScrollBox};
  for (int32_t I = 0, N = ItemCount(); I < N; ++I) {
    TkvSlideSelectorSchedule* L = GetItems(I)->SlideSelectorSchedule;
    if (!L->Visible()) continue;
    L->SetUserZoom(Zoom);
    L->SetShowText(aShowText);
  }
}

// Steps through the three view sizes, taking the current one from the button's picture instead of
// from FUserZoom. This also gives a sensible next step after the slider has set a value between
// the fixed ones: zoom 70 shows picture 0 and so goes to 50.
void TFrame_ContiguousSelector::ToolButton_LiveSelectorViewSizerClick(TObject*) {
  const String Name = ToolButton_LiveSelectorViewSizer && ToolButton_LiveSelectorViewSizer->PictureHelper()
                          ? ToolButton_LiveSelectorViewSizer->PictureHelper()->ImageName()
                          : String();
  switch (NameToViewSize(Name)) {
    case 0: FUserZoom = 50; break;  // large
    case 1: FUserZoom = 0; break;   // medium
    default: FUserZoom = 100; break;
  }
  ApplyViewSize(FUserZoom, FShowText);
}

void TFrame_ContiguousSelector::ToolButton_LiveSelectorViewSizerDropDown(TObject*) {
  RegisterLMframeSlideViewSizerClasses();
  std::unique_ptr<TFrame_SlideViewSizer> Sizer(TFrame::Create<TFrame_SlideViewSizer>(nullptr));
  TFrame_BasePopup::AdoptFrame(Sizer.get(), Owner());
  Sizer->SetVisible(false);
  Sizer->SetExtraItem(String());
  Sizer->SetPosition(FUserZoom);
  Sizer->SetShowCheckOption(true);
  Sizer->SetCheckBoxSelected(FShowText);
  TFrame_SlideViewSizer* P = Sizer.get();
  Sizer->FOnChange = [this, P](TObject*) {
    // Both fields are written directly and applied with one call; going through SetShowText and
    // SetUserZoom could rescale the lists twice.
    FShowText = P->CheckBoxSelected();
    FUserZoom = P->Position();
    ApplyViewSize(FUserZoom, FShowText);
  };
  TControl* Target = ToolButton_LiveSelectorViewSizerDD ? static_cast<TControl*>(ToolButton_LiveSelectorViewSizerDD)
                                                        : static_cast<TControl*>(this);
  Sizer->Popup(Target, TPlacement::Right, false);
}

// Deselects in all lists but the given one; null clears them all. Index 0 means no selection. The
// lock keeps the resulting change events from reaching the body of DoSelChange.
void TFrame_ContiguousSelector::ClearSelection(TkvSlideSelectorSchedule* CurrentSelector) {
  TSelectionLock Lock(this);
  for (int32_t I = 0, N = ItemCount(); I < N; ++I) {
    TkvSlideSelectorSchedule* L = GetItems(I)->SlideSelectorSchedule;
    if (L != CurrentSelector) L->SetSelectedIndex(0);
  }
}

void TFrame_ContiguousSelector::DoSelChange(TObject* Sender) {
  auto* List = dynamic_cast<TkvSlideSelectorSchedule*>(Sender);
  // Only a change in the focused list counts as the user's choice. Changes made under the lock,
  // such as those by ClearSelection and SelectLiveIndex, stop here, which also prevents recursion.
  if (IsSelectionLocked() || !List || !List->IsFocused()) return;
  FCurrSlideSelector = List;
  TSelectionLock Lock(this);
  // Keeps the selection to one list at a time, so that all items together behave like a single
  // list.
  ClearSelection(List);
  ScrollSelectorIntoView(List, -1, true);
  SetNextIndicator(niNone);
  FSoftAdvance = 0;
  if (OnSelChange) OnSelChange(List);
}

// Passes the focus on to a slide list: the current one if it still belongs to an item, else the
// first one with a selection. The current list is only compared by address until it is found among
// the items.
void TFrame_ContiguousSelector::DoEnter() {
  TFrame::DoEnter();
  TkvSlideSelectorSchedule* Target = nullptr;
  for (int32_t I = 0, N = ItemCount(); I < N && !Target; ++I)
    if (GetItems(I)->SlideSelectorSchedule == FCurrSlideSelector) Target = FCurrSlideSelector;
  for (int32_t I = 0, N = ItemCount(); I < N && !Target; ++I)
    if (GetItems(I)->SlideSelectorSchedule->SelectedCount() > 0) Target = GetItems(I)->SlideSelectorSchedule;
  if (Target && Target->CanFocus()) Target->SetFocus();
}

// Gives the slide's rectangle relative to the scroll box, so Y 0 is its upper edge at the present
// scroll position. Slide indexes start at 1.
TRectF TFrame_ContiguousSelector::ItemRectInScrollBox(TkvSlideSelectorSchedule* List, int32_t Index, bool WithHeader) {
  TRectF R = List->GetItemRect(Index);
  const TPointF TL = List->ConvertLocalPointTo(ScrollBox, R.TopLeft());
  R = TRectF(TL.X, TL.Y, TL.X + R.Width(), TL.Y + R.Height());
  if (WithHeader) {
    auto* F = dynamic_cast<TFrame_ContiguousSelectorItem*>(List->Owner());
    if (F && F->Panel_ToolBar) {
      const TPointF First = List->ConvertLocalPointTo(ScrollBox, List->GetItemRect(1).TopLeft());
      const TPointF Bar = F->Panel_ToolBar->ConvertLocalPointTo(ScrollBox, TPointF(0, 0));
      // Extends the top by the distance from the header bar to the first slide. With the bar at 50
      // and the first slide at 90, a slide at 190 gets Top 150. The same extra is added for each
      // slide, so scrolling to one leaves room for the live header, which would otherwise cover
      // it.
      R.Top -= First.Y - Bar.Y;
    }
  }
  return R;
}

// Index -1 stands for the list's selected slide. WholeItem has an effect only with an explicit
// index: the item frame is then brought into view first, if it starts below the upper edge or lies
// wholly above it. The single slide is scrolled to afterwards.
void TFrame_ContiguousSelector::ScrollSelectorIntoView(TkvSlideSelectorSchedule* List, int32_t Index, bool WholeItem) {
  if (!List || !ScrollBox) return;
  const bool Given = Index != -1;
  if (!Given) Index = List->SelectedIndex();
  if (Given && WholeItem) {
    const TRectF First = ItemRectInScrollBox(List, 1, true);
    const TRectF Last = ItemRectInScrollBox(List, List->GetCount(), true);
    if (First.Top > 0 || Last.Bottom < 0)
      if (auto* F = dynamic_cast<TFrame_ContiguousSelectorItem*>(List->Owner())) ScrollBox->ScrollIntoView(F, true);
  }
  // Index 0 means nothing is selected, so there is no slide to show.
  if (Index < 1) return;
  const TRectF R = ItemRectInScrollBox(List, Index, true);
  const TPointF V = ScrollBox->ViewportPosition();
  // ItemRectInScrollBox is relative to the visible area while this call takes content coordinates,
  // hence the added viewport position: a slide at 40 with the view at 300 becomes 340.
  ScrollBox->ScrollIntoView(TRectF(R.Left + V.X, R.Top + V.Y, R.Right + V.X, R.Bottom + V.Y), false);
}

// Selects the live slide without raising OnSelChange, as DoSelChange ignores changes under the
// lock. The item must match in both row id and hash; if none does, all selections are cleared.
// ForceSelection only decides whether the slide is scrolled into view.
void TFrame_ContiguousSelector::SelectLiveIndex(const String& Hash, int64_t PresRowID, int32_t SlideNo,
                                                bool ForceSelection) {
  if (IsSelectionLocked()) return;
  TSelectionLock Lock(this);
  // A selection of several slides belongs to the user and is left alone, so following the live
  // slide does not destroy it.
  if (SelectedCount() > 1) return;
  SetNextIndicator(niNone);
  TFrame_ContiguousSelectorItem* Found = nullptr;
  for (int32_t I = 0, N = ItemCount(); I < N && !Found; ++I) {
    TFrame_ContiguousSelectorItem* F = GetItems(I);
    if (F->PresRowID() == PresRowID && F->Hash() == Hash) Found = F;
  }
  if (!Found) {
    ClearSelection(nullptr);
    return;
  }
  TkvSlideSelectorSchedule* L = Found->SlideSelectorSchedule;
  if (L != FCurrSlideSelector) {
    // Read before FCurrSlideSelector changes: the focus moves to the new list only if the old one
    // had it, so no focus is taken from other controls.
    const bool HadFocus = FCurrSlideSelector && FCurrSlideSelector->IsFocused();
    FCurrSlideSelector = L;
    ClearSelection(L);
    if (HadFocus && L->CanFocus()) L->SetFocus();
  }
  L->SetSelectedIndex(SlideNo);
  if (ForceSelection) ScrollSelectorIntoView(L, -1, true);
}

// Scrolls the next presentation into view and can mark its first or last slide as the coming one.
// It holds off during a drag and under a selection lock. The mark appears only while the selector
// has the focus, and without focus the whole item is brought into view.
void TFrame_ContiguousSelector::SelectNextPresentation(TkvPresentation* Presentation, int32_t SelectedIndexOverride,
                                                       bool WantIndicator) {
  if (ActiveDragSource() || IsSelectionLocked() || !Presentation) return;
  const String H = TkvPresentationsLoader::PresentationToHash(Presentation);
  const int64_t R = Presentation->dbid();
  const bool Focused = IsFocused();
  WantIndicator = WantIndicator && Focused;
  if (!WantIndicator) SetNextIndicator(niNone);
  {
    TSelectionLock Lock(this);
    for (int32_t I = 0, N = ItemCount(); I < N; ++I) {
      TFrame_ContiguousSelectorItem* F = GetItems(I);
      if (F->PresRowID() != R || F->Hash() != H) continue;
      TkvSlideSelectorSchedule* L = F->SlideSelectorSchedule;
      ScrollSelectorIntoView(L, SelectedIndexOverride, !Focused);
      if (WantIndicator) {
        FNextSlideSelector = L;
        if (SelectedIndexOverride == 1) {
          // Resets the field so that SetNextIndicator does not return early when the same kind of
          // mark moves to another list. For a list with a single slide this first branch wins and
          // the mark is niFirst.
          FNextIndicator = niNone;
          SetNextIndicator(niFirst);
        } else if (SelectedIndexOverride == L->GetCount()) {
          FNextIndicator = niNone;
          SetNextIndicator(niLast);
        }
      }
      break;
    }
  }
  UpdateLiveHeader();
  UpdateNextItemMark();
}

void TFrame_ContiguousSelector::ResetToCurrent() {
  FSoftAdvance = 0;
  SetNextIndicator(niNone);
  if (FCurrSlideSelector && FScheduleSelector)
    FScheduleSelector->UpdateSelected(FCurrSlideSelector->PresRowID(), FCurrSlideSelector);
}

// Returns false and leaves the outputs untouched when there is no current list. SlideNum can be 0
// if that list has no selection.
bool TFrame_ContiguousSelector::GetCurrentPresIDAndSlideNum(String& Hash, int64_t& PresID, int32_t& SlideNum) {
  if (!FCurrSlideSelector) return false;
  Hash = FCurrSlideSelector->Hash();
  PresID = FCurrSlideSelector->PresRowID();
  SlideNum = FCurrSlideSelector->SelectedIndex();
  return true;
}

bool TFrame_ContiguousSelector::GetScheduleInfo(int64_t PresRowID, int64_t SlideRowID, String& Title,
                                                String& ReferenceNum, String& Content, String& Notes,
                                                int32_t& TextStyle) {
  if (!FScheduleSelector) return false;
  return FScheduleSelector->GetScheduleInfo(PresRowID, SlideRowID, Title, ReferenceNum, Content, Notes, TextStyle);
}

// Collects the row ids of the selected slides in list order. If none is found, the list holds the
// presentation's own row id and so stands for the whole item: with slides 2 and 4 of item 70
// selected it has their two ids, with none selected just 70. A null selector gives an empty list,
// never a null pointer.
std::unique_ptr<TkvInt64List> TFrame_ContiguousSelector::BuildSelectionOrderedList(TkvSlideSelectorSchedule* Selector) {
  TSelectionLock Lock(this);
  auto List = std::make_unique<TkvInt64List>();
  if (!Selector) return List;
  for (int32_t I = 1; I <= Selector->GetCount(); ++I)
    if (Selector->GetSelected(I) && Selector->DataSource()) List->Add(Selector->DataSource()->GetRowID(I));
  if (List->Count() == 0) List->Add(Selector->PresRowID());
  return List;
}

TkvPresentationTypes TFrame_ContiguousSelector::GetSelectedTypes(TkvSlideSelectorSchedule* SlideSelector,
                                                                 int64_t DstPresRowID, bool& CanDropNode,
                                                                 bool& NeedKeyValidation, bool& aPresSelected) {
  // The three output flags keep the caller's values in this case.
  if (!FScheduleSelector) return TkvPresentationTypes();
  const std::unique_ptr<TkvInt64List> L = BuildSelectionOrderedList(SlideSelector);
  return FScheduleSelector->GetSelectedTypes(L.get(), DstPresRowID, CanDropNode, NeedKeyValidation, aPresSelected);
}

void TFrame_ContiguousSelector::AddMediaFromSelector(TkvBaseSelector* MediaSelector, int64_t PresRowId,
                                                     int64_t SlideRowID) {
  if (FScheduleSelector && MediaSelector)
    FScheduleSelector->AddMediaFromSelector(MediaSelector, PresRowId, SlideRowID, -1);
}

void TFrame_ContiguousSelector::AddSongsFromSelector(TkvBaseSelector* SongSelector, int64_t PresRowId,
                                                     int64_t SlideRowID) {
  // The cast filters the source: a selector of another kind is ignored. The two methods below work
  // the same way.
  if (auto* S = dynamic_cast<TkvSongSelector*>(SongSelector); S && FScheduleSelector)
    FScheduleSelector->AddSongsFromSelector(S, PresRowId, SlideRowID, -1);
}

void TFrame_ContiguousSelector::AddScripturesFromSelector(TkvBaseSelector* ScriptureSelector, int64_t PresRowId,
                                                          int64_t SlideRowID) {
  if (auto* S = dynamic_cast<TkvScriptureSelector*>(ScriptureSelector); S && FScheduleSelector)
    FScheduleSelector->AddScripturesFromSelector(S, PresRowId, SlideRowID, -1);
}

void TFrame_ContiguousSelector::AddPresentationFromSelector(TkvBaseSelector* PresentationSelector, int64_t PresRowId,
                                                            int64_t SlideRowID) {
  if (auto* S = dynamic_cast<TkvPresentationSelector*>(PresentationSelector); S && FScheduleSelector)
    FScheduleSelector->AddPresentationFromSelector(S, PresRowId, SlideRowID, -1);
}

void TFrame_ContiguousSelector::MoveSelectedItems(TkvInt64List& SelectedRecIDs, int64_t PresRowID, int64_t SlideRowID) {
  if (!FScheduleSelector) return;
  TkvScheduleSelector* S = FScheduleSelector;
  S->BeginUpdate();
  // Closes the update even if the move throws. ResetWantSelChange has to come first, while the
  // update is still open.
  struct TEnd {
    TkvScheduleSelector* S;
    ~TEnd() {
      S->ResetWantSelChange();
      S->EndUpdate();
    }
  } End{S};
  S->MoveSelectedItems(SelectedRecIDs, PresRowID, SlideRowID, -1);
}

void TFrame_ContiguousSelector::MoveSelectedItems(TkvSlideSelectorSchedule* SlideSelector, int64_t PresRowID,
                                                  int64_t SlideRowID) {
  const std::unique_ptr<TkvInt64List> L = BuildSelectionOrderedList(SlideSelector);
  MoveSelectedItems(*L, PresRowID, SlideRowID);
}

void TFrame_ContiguousSelector::MoveSelectedPanel(TControl* Panel, int64_t PresRowID, int64_t SlideRowID) {
  TFrame_ContiguousSelectorItem* F = ItemFrameOf(Panel);
  // Accepts only the live header or the item's own header bar, not other controls owned by the
  // frame. The live header stands for the item that is at the top at this moment.
  if (!F || !Panel || (Panel != Panel_ToolBarLive && F->Panel_ToolBar != Panel)) return;
  TkvInt64List L;
  L.Add(F->PresRowID());
  MoveSelectedItems(L, PresRowID, SlideRowID);
}

// Maps a control to its item frame through the component owner, which works for streamed controls
// and for the slide list alike. The live header maps to the top frame, the scroll box to none. The
// check of Frame() rejects items of another selector.
TFrame_ContiguousSelectorItem* TFrame_ContiguousSelector::ItemFrameOf(TObject* Sender) {
  if (!Sender) return nullptr;
  if (Sender == Panel_ToolBarLive) return GetTopFrame();
  if (Sender == ScrollBox) return nullptr;
  if (auto* C = dynamic_cast<TComponent*>(Sender)) {
    auto* F = dynamic_cast<TFrame_ContiguousSelectorItem*>(C->Owner());
    if (F && F->Frame() == this) return F;
  }
  return nullptr;
}

// --- dragging ----------------------------------------------------------------------------------

void TFrame_ContiguousSelector::Panel_ToolBarLiveMouseDown(TObject* Sender, TMouseButton, TShiftState, float X,
                                                           float Y) {
  // Remembers the press so that the move handler can measure the distance and the release handler
  // knows which header was clicked.
  FClickPoint = FCursorPos = TPointF(X, Y);
  FMouseDownObject = Sender;
  FWantDrag = true;
}

void TFrame_ContiguousSelector::Panel_ToolBarLiveMouseMove(TObject* Sender, TShiftState, float X, float Y) {
  if (!FWantDrag) return;
  FCursorPos = TPointF(X, Y);
  // Exactly 6 is not enough: from a press at X 20 the drag starts beyond 26. FWantDrag is cleared
  // first, so one press starts at most one drag. The press point, not the current one, goes along,
  // which keeps the drag image under the pointer where it was gripped.
  if (std::abs(X - FClickPoint.X) > kDragStart || std::abs(Y - FClickPoint.Y) > kDragStart) {
    FWantDrag = false;
    if (auto* Panel = dynamic_cast<TControl*>(Sender)) BeginPanelDrag(Panel, FClickPoint);
  }
}

// Scrolls the selected slide of the clicked header's item into view; nothing happens if that item
// has no selection.
void TFrame_ContiguousSelector::Panel_ToolBarLiveMouseUp(TObject*, TMouseButton, TShiftState, float, float) {
  FWantDrag = false;
  if (!dynamic_cast<TkvStyledLayout*>(FMouseDownObject)) return;
  if (FMouseDownObject == Panel_ToolBarLive) {
    if (TFrame_ContiguousSelectorItem* T = GetTopFrame()) ScrollSelectorIntoView(T->SlideSelectorSchedule, -1, true);
  } else if (TFrame_ContiguousSelectorItem* F = ItemFrameOf(FMouseDownObject)) {
    ScrollSelectorIntoView(F->SlideSelectorSchedule, -1, true);
  }
}

namespace {
// The data of a header drag inside the program: no formats (the drop finds its source).
class THeaderDragData : public TInterfacedObject, public IFMXDragData {
 public:
  std::vector<String> FormatNames() override { return {}; }
  bool GetFormat(const String&, TBytes&) override { return false; }
};
}  // namespace

void TFrame_ContiguousSelector::BeginPanelDrag(TControl* Panel, const TPointF& ClickPoint) {
  Ref<IFMXDragDropService> Service = TPlatformServices::Current().GetPlatformService<IFMXDragDropService>();
  if (!Service || !Panel) return;
  // Has to be set before the drag runs, because DoDragOver and DoDragDrop recognize a header drag
  // by this field. DoDragDrop clears it when it ends.
  FDragObject = Panel;
  const std::unique_ptr<TBitmap> Image = MakeScreenshot(Panel);
  // The press point is in the panel's coordinates already: its top-left corner is 0, 0.
  RunDragFrom(*Service, Panel, Ref<IFMXDragData>(new THeaderDragData), DragEffectCopy | DragEffectMove, Image.get(),
              ClickPoint);
}

void TFrame_ContiguousSelector::DoDragLeave(TObject*) {
  HideDragMarks();
  FDragOverActive = false;
}

void TFrame_ContiguousSelector::HideDragMarks() {
  if (DragLine) DragLine->SetVisible(false);
  if (DragRect) DragRect->SetVisible(false);
}

void TFrame_ContiguousSelector::StartDragScroll() {
  // Called on each drag movement, so a running timer is left alone and the marks are hidden only
  // at the start.
  if (!DragScrollTimer || DragScrollTimer->Enabled()) return;
  HideDragMarks();
  DragScrollTimer->SetEnabled(true);
}

// Shows either a frame around the target or an insertion line, never both. StartDragScroll comes
// first because starting the timer hides the marks, which would undo the drawing.
void TFrame_ContiguousSelector::DrawDragLine(TRectF R, bool WantSquare) {
  StartDragScroll();
  R.Top = std::max(R.Top, -2.0f);
  const float S = Scene() ? Scene()->GetSceneScale() : 1.0f;
  // Rounds to whole device pixels so the line stays sharp. At scale 1.5 the value 10.3 becomes
  // 15.45, rounds to 15 and gives 10.
  auto Snap = [S](float V) { return std::round(V * S) / S; };
  const float L = Snap(R.Left), T = Snap(R.Top), W = Snap(R.Width()), H = Snap(R.Height());
  if (WantSquare) {
    if (DragRect) {
      DragRect->SetBounds(L, T, W, H);
      DragRect->SetVisible(true);
      DragRect->BringToFront();
    }
    if (DragLine) DragLine->SetVisible(false);
  } else {
    if (DragLine) {
      DragLine->SetBounds(L, T, W, DragLine->Height());
      DragLine->SetVisible(true);
      DragLine->BringToFront();
    }
    if (DragRect) DragRect->SetVisible(false);
  }
}

// Asks OnDragOverEx whether the data may be dropped, then stores the result in FDropNew and
// FDropOver and draws the mark. The header and scroll box drop handlers read these fields later,
// so they are reset at the start of each call; without a handler nothing is accepted.
void TFrame_ContiguousSelector::DoDragOver(TObject* Sender, const TDragObject& Data, const TPointF& Point,
                                           int32_t Index, bool& AcceptNew, bool& AcceptOver, bool& AcceptNode) {
  FDropNew = FDropOver = AcceptNew = AcceptOver = AcceptNode = false;
  if (auto* C = dynamic_cast<TControl*>(Sender)) {
    // Kept in the selector's coordinates for the scroll timer, which goes on scrolling while the
    // pointer rests and no new events arrive.
    FLastDragPos = C->ConvertLocalPointTo(this, Point);
    FDragOverActive = true;
  }
  if (!OnDragOverEx) return;
  TDragObject Passed = Data;
  // In a header drag the source is a panel. The handler gets the slide list of that panel's item
  // instead, so it deals with slide lists on both sides. If the panel has no item, nothing is
  // accepted.
  if (FDragObject) {
    TFrame_ContiguousSelectorItem* Src = ItemFrameOf(FDragObject);
    if (!Src) return;
    Passed.Source = Src->SlideSelectorSchedule;
  }
  TFrame_ContiguousSelectorItem* Target = ItemFrameOf(Sender);
  const bool Header = dynamic_cast<TkvStyledLayout*>(Sender) != nullptr;
  const bool Box = Sender == ScrollBox;
  TObject* PassedSender = Sender;
  if (Header || Box) PassedSender = Target ? Target->SlideSelectorSchedule : nullptr;
  StartDragScroll();
  OnDragOverEx(PassedSender, Passed, Point, Index, AcceptNew, AcceptOver, AcceptNode);
  if (!(AcceptNew || AcceptOver)) return;
  TRectF R;
  float Hgt = 0;
  auto* SenderControl = dynamic_cast<TControl*>(Sender);
  if ((Header || Box) && SenderControl) {
    const TPointF TL = SenderControl->ConvertLocalPointTo(this, TPointF(0, 0));
    R = TRectF(TL.X, TL.Y, TL.X + SenderControl->Width(), TL.Y + SenderControl->Height());
    Hgt = SenderControl->Height();
    if (Box) {
      if (TFrame_ContiguousSelectorItem* Last = GetLastFrame()) {
        const TPointF LT = Last->ConvertLocalPointTo(this, TPointF(0, Last->Height()));
        // Over the scroll box the line belongs below the last item, so the rectangle starts at
        // that frame's lower edge.
        R = TRectF(LT.X, LT.Y, LT.X + Last->Width(), LT.Y + Last->Height());
      }
    } else if (AcceptNew && AcceptOver) {
      // When both kinds of drop are possible the header is split: with a height of 30, Y 10
      // inserts before the item and Y 20 drops onto it.
      Hgt /= 2;
    }
  }
  // For a slide list as sender Hgt stays 0, so this branch is not taken within its area. Such a
  // list carries its own drop state, which SelectorDragDrop reads.
  if (Point.Y < Hgt && AcceptNew) {
    R.Offset(0, -4);
    DrawDragLine(R, false);
    FDropNew = true;
  } else if (AcceptOver) {
    FDropOver = true;
    if (!dynamic_cast<TkvSlideSelectorSchedule*>(Sender) && Target) {
      const TPointF TL = Target->ConvertLocalPointTo(this, TPointF(0, 0));
      DrawDragLine(TRectF(TL.X, TL.Y, TL.X + Target->Width(), TL.Y + Target->Height()), true);
    }
  }
}

void TFrame_ContiguousSelector::PanelDragOver(TObject* Sender, const TDragObject& Data, const TPointF& Point,
                                              TDragOperation& Operation) {
  bool N = false, O = false, Nd = false;
  DoDragOver(Sender, Data, Point, 0, N, O, Nd);
  if (N || O || Nd) Operation = TDragOperation::Copy;
}

void TFrame_ContiguousSelector::SelectorDragOver(TObject* Sender, const TDragObject& Data, const TPointF& Point,
                                                 int32_t Index, bool& AcceptNew, bool& AcceptOver, bool& AcceptNode) {
  DoDragOver(Sender, Data, Point, Index, AcceptNew, AcceptOver, AcceptNode);
  // Inside a slide list an insertion means a slide within the item, not a new schedule item. The
  // node answer is therefore passed on as the list's new answer, and SelectorDragDrop turns the
  // list's DropNew back into aDropNode.
  AcceptNew = AcceptNode;
  AcceptNode = false;
}

// Scrolls while the pointer is near the upper or lower edge. The timer stops itself once the drag
// is over, the pointer leaves the selector or there is no visible scroll bar; the next drag
// movement starts it again.
void TFrame_ContiguousSelector::DragScrollTimerTimer(TObject*) {
  const bool Dragging = FDragOverActive || ActiveDragSource() != nullptr;
  const TPointF P = FLastDragPos;
  TScrollBar* Bar = ScrollBox ? ScrollBox->VScrollBar() : nullptr;
  if (!Dragging || P.X < 0 || P.Y < 0 || P.X > Width() || P.Y > Height() || !Bar || !Bar->Visible()) {
    HideDragMarks();
    if (DragScrollTimer) DragScrollTimer->SetEnabled(false);
    return;
  }
  const float Viewport = Bar->ViewportSize();
  const float Max = Bar->Max();
  const float Top = 0, Bottom = Height();
  const float Y = Bar->Value();
  float Target = Y;
  // The step grows towards the edge: at Y 4 the content moves up by 10 per tick, at Y 14 by 0. The
  // lower edge mirrors this, so with a height of 600 and Y 595 it moves down by 9.
  if (P.Y >= Top && P.Y <= Top + kEdgeZone)
    Target = std::max(Y - (kEdgeZone - (P.Y - Top)), 0.0f);
  else if (P.Y >= Bottom - kEdgeZone && P.Y <= Bottom)
    Target = std::min(Y + (kEdgeZone - (Bottom - P.Y)), Max - Viewport + 1);
  // Limits the value to the last full page. The comparison after it avoids a repaint when the end
  // has been reached.
  const float NewValue = std::min(Target, Max - Viewport);
  if (NewValue != Bar->Value()) {
    Bar->SetValue(NewValue);
    Repaint();
  }
}

void TFrame_ContiguousSelector::ScrollBoxViewportPositionChange(TObject*) {
  // Must come before UpdateLiveHeader, which would otherwise go on using the frame that was at the
  // top before scrolling.
  FTopFrame = nullptr;
  UpdateLiveHeader();
  UpdateNextItemMark();
}

// --- dropping ----------------------------------------------------------------------------------

void TFrame_ContiguousSelector::ScrollBoxDragDrop(TObject* Sender, const TDragObject& Data, const TPointF& Point) {
  // Row id 0 names no target item, as the drop is on the free area and not on a header or slide.
  DoDragDrop(Sender, Data, Point, 0, 0, FDropNew, false, FDropOver);
}

void TFrame_ContiguousSelector::Panel_ToolBarLiveDragDrop(TObject* Sender, const TDragObject& Data,
                                                          const TPointF& Point) {
  if (TFrame_ContiguousSelectorItem* T = GetTopFrame())
    DoDragDrop(Sender, Data, Point, T->PresRowID(), 0, FDropNew, false, FDropOver);
}

void TFrame_ContiguousSelector::Panel_ToolBarDragDrop(TFrame_ContiguousSelectorItem* Item, TObject* Sender,
                                                      const TDragObject& Data, const TPointF& Point) {
  // Only drops on the item's own bar count, and the captured item supplies the row id.
  if (Item && Sender == Item->Panel_ToolBar)
    DoDragDrop(Sender, Data, Point, Item->PresRowID(), 0, FDropNew, false, FDropOver);
}

void TFrame_ContiguousSelector::SelectorDragDrop(TObject* Sender, const TDragObject& Data, const TPointF& Point) {
  auto* L = dynamic_cast<TkvSlideSelectorSchedule*>(Sender);
  if (!L) return;
  // An insertion between slides is passed as aDropNode, with the slide at the drag index as its
  // target; aDropNew is false because no schedule item is inserted here.
  DoDragDrop(Sender, Data, Point, L->PresRowID(), L->SlideNumToRowID(L->DragIndex()), false, L->DropNew(),
             L->DropOver());
}

// Common end of all drops: it tells the kind of source by comparing it with the main program's
// selectors and calls the matching add or move method. An empty or inactive schedule ends it
// early, without a change of focus or a call of OnDragDrop.
void TFrame_ContiguousSelector::DoDragDrop(TObject* Sender, const TDragObject& Data, const TPointF& Point,
                                           int64_t PresRowID, int64_t SlideRowID, bool aDropNew, bool aDropNode,
                                           bool aDropOver) {
  HideDragMarks();
  FDragOverActive = false;
  TkvScheduleSelector* S = FScheduleSelector;
  TkvDataSourceSchedule* DS = S ? S->DataSourceSchedule() : nullptr;
  // Forgets the dragged header on every way out. This happens at the end because the branches
  // below still compare Source with FDragObject.
  struct TEnd {
    TFrame_ContiguousSelector* F;
    ~TEnd() { F->FDragObject = nullptr; }
  } End{this};
  if (!DS || !DS->Active() || S->GetCount() == 0) return;
  // Has to precede the add and move calls. The order of arguments differs from this method's
  // parameters: over comes before node here.
  S->SetDropMode(aDropNew, aDropOver, aDropNode);
  IkvMain* Main = MainIntf();
  TObject* Source = Data.Source;
  const bool NewOrNode = aDropNew || aDropNode;
  // False if there is no main interface or no source, so a drag without a source does not match a
  // selector that is null.
  auto Is = [&](TkvBaseSelector* (IkvMain::*Get)()) { return Main && Source && Source == (Main->*Get)(); };
  if (Is(&IkvMain::GetMediaSelectorCtrl)) {
    AddMediaFromSelector(Main->GetMediaSelectorCtrl(), PresRowID, SlideRowID);
  } else if (Is(&IkvMain::GetSongSelectorCtrl)) {
    if (NewOrNode) AddSongsFromSelector(Main->GetSongSelectorCtrl(), PresRowID, SlideRowID);
  } else if (Is(&IkvMain::GetScriptureSelectorCtrl)) {
    if (NewOrNode) AddScripturesFromSelector(Main->GetScriptureSelectorCtrl(), PresRowID, SlideRowID);
  } else if (Source && Source == Sender && dynamic_cast<TkvSlideSelectorSchedule*>(Source)) {
    // Slides dragged within the same list. Without a selection the whole presentation is moved, as
    // BuildSelectionOrderedList then returns its row id.
    if (NewOrNode || aDropOver)
      MoveSelectedItems(static_cast<TkvSlideSelectorSchedule*>(Source), PresRowID, SlideRowID);
  } else if (FDragObject && Source == FDragObject) {
    // A dragged header moves its whole item, so only an insertion between items makes sense.
    if (aDropNew) MoveSelectedPanel(FDragObject, PresRowID, SlideRowID);
  } else if (Is(&IkvMain::GetPresentationSelectorCtrl)) {
    if (NewOrNode) AddPresentationFromSelector(Main->GetPresentationSelectorCtrl(), PresRowID, SlideRowID);
  } else if (Is(&IkvMain::GetThemeSelectorCtrl)) {
    // Themes apply to an existing item and are taken only when dropped onto it, the opposite of
    // songs, scriptures and presentations.
    if (aDropOver) AddPresentationFromSelector(Main->GetThemeSelectorCtrl(), PresRowID, SlideRowID);
  }
  if (CanFocus()) SetFocus();
  if (OnDragDrop) OnDragDrop(Sender, Data, Point);
}

// Registers the control classes and streams these frames are built from, then the two frame
// classes. Repeated calls are harmless, as Create makes one for each selector.
void RegisterLMframeContiguousSelectorClasses() {
  static bool Done = false;
  if (Done) return;
  // Set before the registrations, so a nested call returns at once.
  Done = true;
  RegisterKVButtonClasses();
  RegisterKVGlyphClasses();
  RegisterKVLabelCtrlClasses();
  RegisterKVLayoutsClasses();
  RegisterKVScrollBoxClasses();
  LmrRegisterStreams_library();
  RegisterClass<TFrame_ContiguousSelector>(u"TFrame_ContiguousSelector");
  RegisterClass<TFrame_ContiguousSelectorItem>(u"TFrame_ContiguousSelectorItem");
}
