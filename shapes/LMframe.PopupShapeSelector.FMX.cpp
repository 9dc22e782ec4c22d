/*
 * Builds the picker's controls in code, fills them from a gallery opened when the popup loads, and
 * turns a click on a thumbnail into container text for the editor. A pick travels from a group's
 * grid through its item and the scrolling frame to the popup, with the grid itself passed along as
 * Sender; the search grid reports to the same handler directly. The list box and the scrolling
 * groups follow each other by category index, and a selection lock keeps the two directions from
 * answering one another. Order matters in the setup: controls before gallery, and a grid's
 * category before its gallery.
 */
#include "LMframe.PopupShapeSelector.FMX.h"

#include <cmath>

#include "FMX.Edit.h"
#include "FMX.ListBox.h"
#include "FMX.StdCtrls.h"
#include "KV.Forms.FMX.h"
#include "KV.Globals.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.LogList.h"
#include "KV.ShapeList.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Glyph.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "LM.FileMgr.h"
#include "LMctrl.ShapeSelector.FMX.h"
#include "LmrStreams_shapes.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

// Owner frees the control and Parent shows it, so callers keep plain pointers and never delete
// them. A null Name leaves the control unnamed.
template <typename T>
T* Make(TComponent* Owner, TFmxObject* Parent, const char16_t* Name) {
  auto* C = new T(Owner);
  if (Name) C->SetName(Name);
  C->SetParent(Parent);
  return C;
}

TkvStyledLayout* Bevel(TComponent* Owner, TFmxObject* Parent, const char16_t* Name, TAlignLayout Align) {
  auto* L = Make<TkvStyledLayout>(Owner, Parent, Name);
  L->SetAlign(Align);
  // The line is 1 thick across its docking side: Left and Right fix the width, other alignments
  // fix the height, and the alignment stretches the rest.
  if (Align == TAlignLayout::Left || Align == TAlignLayout::Right)
    L->SetWidth(1);
  else
    L->SetHeight(1);
  // The line takes no mouse input of its own.
  L->SetHitTest(false);
  L->SetStyleLookup(u"kv.bevel.down.style");
  return L;
}

}  // namespace

// --- TFrame_ShapeSelectorItem ----------------------------------------------------------------

TFrame_ShapeSelectorItem::TFrame_ShapeSelectorItem(TComponent* AOwner, TControl* OwnerFrame,
                                                   const std::shared_ptr<TkvShapeList>& ShapeList, int32_t Index)
    : TFrame(AOwner) {
  // The index makes the name differ between groups under one owner: index 3 gives
  // "ShapeSelectorItem3".
  SetName(u"ShapeSelectorItem" + IntToStr(Index));
  Panel_ToolBar = Make<TkvStyledLayout>(this, this, u"Panel_ToolBar");
  Panel_ToolBar->SetAlign(TAlignLayout::Top);
  Panel_ToolBar->SetHeight(22);
  Label_Title = Make<TLabel>(this, Panel_ToolBar, u"Label_Title");
  Label_Title->SetAlign(TAlignLayout::Client);
  Label_Title->Margins()->SetLeft(8);
  Label_Title->SetText(u"Title");
  Bevel_Label = Bevel(this, Panel_ToolBar, u"Bevel_Label", TAlignLayout::Bottom);
  Panel_Main = Make<TkvStyledLayout>(this, this, u"Panel_Main");
  Panel_Main->SetAlign(TAlignLayout::Top);
  ShapeSelector = Make<TkvShapeSelector>(this, Panel_Main, u"ShapeSelector");
  ShapeSelector->SetAlign(TAlignLayout::Top);
  ShapeSelector->SetStyleLookup(u"kv.baseselector.transparent.style");
  ShapeSelector->SetOnSelChange([this](TObject* S) { ShapeSelectorSelChange(S); });

  Label_Title->SetText(ShapeList ? ShapeList->GetCategoryName(Index) : String());
  const float W = OwnerFrame ? OwnerFrame->Width() : Width();
  SetWidth(W);
  Panel_Main->SetWidth(W);
  SetAlign(TAlignLayout::Top);
  // The grid's height (it sizes itself to its items) makes the group's.
  ShapeSelector->OnResized = [this](TObject*) {
    // Heights closer than half a unit count as equal, so rounding in the layout cannot keep the
    // grid and its panel resizing each other.
    if (std::abs(Panel_Main->Height() - ShapeSelector->Height()) > 0.5f) Panel_Main->SetHeight(ShapeSelector->Height());
  };
  Panel_Main->OnResized = [this](TObject*) { FollowPanelHeight(); };
  // EndUpdate has to match this call on both paths, hence the catch that ends the update and
  // rethrows.
  ShapeSelector->BeginUpdate();
  try {
    ShapeSelector->SetNoSelectionValid(true);
    ShapeSelector->SetVisible(true);
    // Must come before SetShapeList, which makes the data source; the category is read at that
    // moment, so setting it later would not change what this grid shows.
    ShapeSelector->SetCategoryRowID(ShapeList ? ShapeList->GetCategoryID(Index) : 0);
    ShapeSelector->SetShapeList(ShapeList);
  } catch (...) {
    ShapeSelector->EndUpdate();
    throw;
  }
  ShapeSelector->EndUpdate();
  // Without a gallery there is no data source and nothing to load.
  if (ShapeSelector->DataSource()) ShapeSelector->RefreshDataInline(nullptr);
  // Rows count from 1, so 0 means that nothing is picked. FOnShapeSelected is still empty here, so
  // a change raised during construction goes no further than this item.
  ShapeSelector->SetSelectedIndex(0);
}

TFrame_ShapeSelectorItem::~TFrame_ShapeSelectorItem() {
  // The grid's refresh thread stops before its gallery reference goes.
  if (ShapeSelector) ShapeSelector->SetShapeList(nullptr);
}

// The group is as high as its title bar plus its grid: 22 + 100 gives 122, or 100 when the title
// bar is hidden. A difference of half a unit or less is ignored, as in the grid's own handler.
void TFrame_ShapeSelectorItem::FollowPanelHeight() {
  const float H = (Panel_ToolBar->Visible() ? Panel_ToolBar->Height() : 0) + Panel_Main->Height();
  if (std::abs(Height() - H) > 0.5f) SetHeight(H);
}

void TFrame_ShapeSelectorItem::ShapeSelectorSelChange(TObject* Sender) {
  if (FOnShapeSelected) FOnShapeSelected(Sender);
}

// --- TFrame_ShapeSelectorList ----------------------------------------------------------------

void TFrame_ShapeSelectorList::AddItems() {
  // The items must exist before the loop below can size their grids; they are made by BuildItems,
  // reached through DoAddItems.
  TkvScrollList<TFrame_ShapeSelectorItem>::AddItems();
  for (int32_t I = 0; I < Count(); ++I) {
    TFrame_ShapeSelectorItem* Item = Items(I);
    Item->ShapeSelector->SetAutoSize(true);
    Item->ShapeSelector->UpdateLayoutFull();
  }
}

// Hands the building to the frame, which holds the gallery. Without FParentFrame the list stays
// empty, so the frame sets it before the first AddItems.
void TFrame_ShapeSelectorList::DoAddItems() {
  if (FParentFrame) FParentFrame->BuildItems();
}

// --- TFrame_ShapeSelector --------------------------------------------------------------------

TFrame_ShapeSelector::TFrame_ShapeSelector(TComponent* AOwner) : TFrame(AOwner) {
  SetWidth(320);
  SetHeight(240);
  FFrameList = new TFrame_ShapeSelectorList(this);
  FFrameList->SetParent(this);
  FFrameList->SetAlign(TAlignLayout::Client);
  FFrameList->FParentFrame = this;
  FFrameList->OnScroll = [this](TObject* S) { FrameListScroll(S); };
  // New content bounds mean that group heights may have changed; the sums are dropped here and
  // added up again at the next CategoryHeights call.
  FFrameList->OnCalcContentBounds = [this](TObject*, TRectF&) { FCatHeights.reset(); };
}

TFrame_ShapeSelector::~TFrame_ShapeSelector() {
  FCatHeights.reset();
  // The groups' lists let the gallery go before this frame's reference does.
  if (FFrameList) FFrameList->ClearItems();
}

// Makes one group per category, in gallery order, so that a group's position in the list equals
// its category index. A hidden frame or a missing gallery gives no groups.
void TFrame_ShapeSelector::BuildItems() {
  if (!Visible() || !FShapeList) return;
  const int32_t Count = FShapeList->CategoryCount();
  for (int32_t I = 0; I < Count; ++I) {
    auto* Item = new TFrame_ShapeSelectorItem(this, FFrameList, FShapeList, I);
    // FOnShapeSelect is looked up when the pick happens, so a handler assigned after the groups
    // were built, as OpenGallery does, still gets it.
    Item->FOnShapeSelected = [this](TObject* S) {
      if (FOnShapeSelect) FOnShapeSelect(S);
    };
    // The first group goes without its title bar, and FollowPanelHeight then counts that bar as 0.
    if (I == 0) Item->Panel_ToolBar->SetVisible(false);
    FFrameList->AddItem(Item);
  }
  FCatHeights.reset();
}

void TFrame_ShapeSelector::SetShapeList(std::shared_ptr<TkvShapeList> Value) {
  // Compares the pointers, so handing over the same gallery object again rebuilds nothing.
  if (Value == FShapeList) return;
  // Stored before AddItems because BuildItems reads the member; with null it returns early and no
  // groups are made.
  FShapeList = std::move(Value);
  FFrameList->AddItems();
}

void TFrame_ShapeSelector::SetSelectedCategory(int32_t Value) {
  if (Value == FSelectedCategory) return;
  // The value is kept even when the lock is held. FrameListScroll relies on this: it calls here
  // under its own lock to record the category without the list jumping to that group's top.
  FSelectedCategory = Value;
  if (IsSelectionLocked()) return;
  // Scrolling the list may run FrameListScroll, which returns at once under the lock and so cannot
  // replace the category just chosen.
  LockSelection();
  try {
    FFrameList->ScrollIntoView(Value);
  } catch (...) {
    UnLockSelection();
    throw;
  }
  UnLockSelection();
}

// Each entry is the rounded bottom edge of a group: heights 100, 150 and 50 give 100, 250 and 300,
// with FTotHeight 300. The returned reference holds only until FCatHeights is reset.
const std::vector<int32_t>& TFrame_ShapeSelector::CategoryHeights() {
  if (!FCatHeights) {
    FCatHeights = std::make_unique<std::vector<int32_t>>();
    int32_t Sum = 0;
    for (int32_t I = 0; I < FFrameList->Count(); ++I) {
      Sum += static_cast<int32_t>(std::lround(FFrameList->Items(I)->Height()));
      FCatHeights->push_back(Sum);
    }
    FTotHeight = Sum;
  }
  return *FCatHeights;
}

// Finds the first group whose bottom edge, as a fraction of the total, reaches the scroll
// position. With edges 100, 250 and 300 and a position of 0.5, 0.33 falls short and 0.83 reaches
// it, so category 1 is recorded. FOnCategoryChange runs on each such scroll, even when the
// category stays the same.
void TFrame_ShapeSelector::FrameListScroll(TObject*) {
  if (IsSelectionLocked()) return;
  const std::vector<int32_t>& Heights = CategoryHeights();
  // Guards the division below; FTotHeight is current only after the CategoryHeights call above.
  if (FTotHeight <= 0) return;
  LockSelection();
  try {
    const float Pos = FFrameList->ScrollPos();
    for (size_t I = 0; I < Heights.size(); ++I) {
      if (float(Heights[I]) / float(FTotHeight) >= Pos) {
        SetSelectedCategory(int32_t(I));
        if (FOnCategoryChange) FOnCategoryChange(this);
        break;
      }
    }
  } catch (...) {
    UnLockSelection();
    throw;
  }
  UnLockSelection();
}

// --- TFrame_PopupShapeSelector ---------------------------------------------------------------

TFrame_PopupShapeSelector::~TFrame_PopupShapeSelector() {
  // Every list stops its refresh thread and lets the gallery go first; this reference last.
  if (ShapeSelectorSearch) ShapeSelectorSearch->SetShapeList(nullptr);
  if (Frame_ShapeSelector) Frame_ShapeSelector->SetShapeList(nullptr);
  FShapeList.reset();
}

void TFrame_PopupShapeSelector::Loaded() {
  TFrame_Popup::Loaded();
  // -1 means that no category is put aside for a running search.
  FSavCatIndex = -1;
  BuildContent();
  OpenGallery();
}

void TFrame_PopupShapeSelector::BuildContent() {
  // Without a Layout_Main the controls go straight onto the frame.
  TFmxObject* Main = Layout_Main ? static_cast<TFmxObject*>(Layout_Main) : this;
  Panel_Top = Make<TkvStyledLayout>(this, Main, u"Panel_Top");
  Panel_Top->SetAlign(TAlignLayout::Top);
  Panel_Top->SetHeight(34);
  Panel_Top->Padding()->SetRect(TRectF(6, 6, 6, 6));
  Button_NewShape = Make<TkvButton>(this, Panel_Top, u"Button_NewShape");
  Button_NewShape->SetAlign(TAlignLayout::Left);
  Button_NewShape->SetWidth(130);
  Button_NewShape->SetText(u"Create New Shape");
  Button_NewShape->OnClick = [this](TObject* S) { Button_NewShapeClick(S); };
  Panel_Search = Make<TkvStyledLayout>(this, Panel_Top, u"Panel_Search");
  Panel_Search->SetAlign(TAlignLayout::Client);
  Panel_Search->Margins()->SetLeft(8);
  Panel_Search->SetStyleLookup(u"kv.edit.style");
  Glyph_Search = Make<TkvGlyph>(this, Panel_Search, u"Glyph_Search");
  Glyph_Search->SetAlign(TAlignLayout::Left);
  Glyph_Search->SetWidth(20);
  Glyph_Search->PictureHelper()->SetImageCollectionName(u"buttons_<active_color>");
  Glyph_Search->PictureHelper()->SetImageName(u"search_off");
  Button_CancelSearch = Make<TkvButton>(this, Panel_Search, u"Button_CancelSearch");
  Button_CancelSearch->SetAlign(TAlignLayout::Right);
  Button_CancelSearch->SetWidth(20);
  Button_CancelSearch->SetStyleLookup(u"kv.cancelbutton.style");
  Button_CancelSearch->OnClick = [this](TObject* S) { Button_CancelSearchClick(S); };
  Edit_Search = Make<TEdit>(this, Panel_Search, u"Edit_Search");
  Edit_Search->SetAlign(TAlignLayout::Client);
  Edit_Search->SetStyleLookup(u"kv.edit.embedded.style");
  Edit_Search->SetTextPrompt(u"Search");
  Edit_Search->OnChangeTracking = [this](TObject* S) { Edit_SearchChange(S); };
  Line_Horz = Bevel(this, Main, u"Line_Horz", TAlignLayout::Top);

  Panel_ListBox = Make<TkvStyledLayout>(this, Main, u"Panel_ListBox");
  Panel_ListBox->SetAlign(TAlignLayout::Left);
  Panel_ListBox->SetWidth(130);
  ListBox_Categories = Make<TListBox>(this, Panel_ListBox, u"ListBox_Categories");
  ListBox_Categories->SetAlign(TAlignLayout::Client);
  ListBox_Categories->SetStyleLookup(u"kv.listbox.selector.style");
  ListBox_Categories->OnClick = [this](TObject* S) { ListBox_CategoriesClick(S); };
  Line_Vert = Bevel(this, Main, u"Line_Vert", TAlignLayout::Left);

  Frame_ShapeSelector = Make<TFrame_ShapeSelector>(this, Main, u"Frame_ShapeSelector");
  Frame_ShapeSelector->SetAlign(TAlignLayout::Client);
  // Shares the client area with Frame_ShapeSelector; the search handlers show one and hide the
  // other.
  ShapeSelectorSearch = Make<TkvShapeSelector>(this, Main, u"ShapeSelectorSearch");
  ShapeSelectorSearch->SetAlign(TAlignLayout::Client);
  ShapeSelectorSearch->SetVisible(false);
  ShapeSelectorSearch->SetOnDataChange([this](TObject* S) { ShapeSelectorSearchDataChange(S); });
  ShapeSelectorSearch->SetOnSelChange([this](TObject* S) { ShapeSelectorSelChange(S); });
}

void TFrame_PopupShapeSelector::OpenGallery() {
  TlmFileMgr* FM = GetFileMgr();
  if (FM) {
    auto Gallery = std::make_shared<TkvShapeList>(FM->ShapesListFile(), FM->ShapesListFileExt());
    try {
      Gallery->Init();
      // The member takes the gallery only once Init has succeeded. When Init throws, Gallery still
      // holds the object, so the handlers below can ask it for its file name, and FShapeList stays
      // null.
      FShapeList = std::move(Gallery);
    } catch (const Exception& E) {
      TroubleshootingLog().AddListFromString(u"Shape gallery: cannot open " + Gallery->DBFileName() + u": " +
                                             E.Message());
    } catch (const std::exception& E) {
      TroubleshootingLog().AddListFromString(u"Shape gallery: cannot open " + Gallery->DBFileName() + u": " +
                                             UTF8ToUTF16(E.what()));
    }
  }
  if (FShapeList) FShapeList->SetCategories(*ListBox_Categories->Items());
  for (int32_t I = 0; I < ListBox_Categories->Count(); ++I)
    if (TListBoxItem* Item = ListBox_Categories->ListItems(I)) Item->SetStyleLookup(u"kv.listbox.selector.item.style");
  if (ListBox_Categories->Count() > 0) ListBox_Categories->SetItemIndex(0);
  // With a null gallery this returns at once, since the frame holds none either.
  Frame_ShapeSelector->SetShapeList(FShapeList);
  Frame_ShapeSelector->FOnShapeSelect = [this](TObject* S) { ShapeSelectorSelChange(S); };
  Frame_ShapeSelector->FOnCategoryChange = [this](TObject*) {
    // List box rows and groups share the category index, so the scrolled category is also the row
    // to mark.
    ListBox_Categories->SetItemIndex(Frame_ShapeSelector->SelectedCategory());
  };
  ShapeSelectorSearch->SetNoSelectionValid(true);
  // 0 makes the search cover every category; like in the groups, it is set before the gallery.
  ShapeSelectorSearch->SetCategoryRowID(0);
  ShapeSelectorSearch->SetShapeList(FShapeList);
  if (ShapeSelectorSearch->DataSource()) ShapeSelectorSearch->RefreshDataInline(nullptr);
  ShapeSelectorSearch->SetSelectedIndex(0);
  Button_CancelSearch->SetVisible(false);
  SafeSetFocusControl(ListBox_Categories);
}

// A picked shape also ends with mrOk, so the event that ran, not the result, tells the two
// outcomes apart.
void TFrame_PopupShapeSelector::Button_NewShapeClick(TObject*) {
  if (FOnNewShape) FOnNewShape(this);
  SetPopupResult(mrOk);
}

// Only empties the text; Edit_SearchChange then brings back the categories.
void TFrame_PopupShapeSelector::Button_CancelSearchClick(TObject*) { Edit_Search->SetText(String()); }

void TFrame_PopupShapeSelector::Edit_SearchChange(TObject*) {
  const String Text = Edit_Search->Text();
  if (!Text.empty()) {
    Button_CancelSearch->SetVisible(true);
    // Saved once per search. With category 3 marked, typing "a" stores 3 and clears the mark;
    // typing "ab" must not store again, or the -1 now in the list box would replace the 3.
    if (FSavCatIndex == -1) {
      FSavCatIndex = ListBox_Categories->ItemIndex();
      ListBox_Categories->SetItemIndex(-1);
    }
    // The grid is not shown here: ShapeSelectorSearchDataChange swaps the views when the data
    // changes, so the categories stay visible until then.
    ShapeSelectorSearch->SetSearchText(Text, 255);
  } else {
    Button_CancelSearch->SetVisible(false);
    // Restores the saved category, or the first when none was saved. A row that is already marked,
    // as after a click in the list box, is left alone.
    if (ListBox_Categories->ItemIndex() == -1) ListBox_Categories->SetItemIndex(FSavCatIndex != -1 ? FSavCatIndex : 0);
    FSavCatIndex = -1;
    Frame_ShapeSelector->SetVisible(true);
    ShapeSelectorSearch->SetVisible(false);
  }
}

void TFrame_PopupShapeSelector::ListBox_CategoriesClick(TObject*) {
  const int32_t Index = ListBox_Categories->ItemIndex();
  // Ending the search first makes the category groups visible again before they are scrolled.
  Edit_Search->SetText(String());
  Frame_ShapeSelector->SetSelectedCategory(Index);
}

void TFrame_PopupShapeSelector::ShapeSelectorSearchDataChange(TObject*) {
  // Data can also change while no search is typed, as in the first load or after the text was
  // cleared; the groups must then stay in view.
  if (Edit_Search->Text().empty()) return;
  ShapeSelectorSearch->SetVisible(true);
  Frame_ShapeSelector->SetVisible(false);
}

// Serves the groups and the search grid alike, so the row is read from the grid in Sender. Index
// 0, the cleared selection, is no pick, and neither is a row whose text cannot be made: in both
// cases the popup stays open.
void TFrame_PopupShapeSelector::ShapeSelectorSelChange(TObject* Sender) {
  auto* Selector = dynamic_cast<TkvShapeSelector*>(Sender);
  if (!Selector) return;
  const int32_t Index = Selector->SelectedIndex();
  if (Index <= 0 || !Selector->DataSource()) return;
  const int64_t RowID = Selector->DataSource()->GetRowID(Index);
  int32_t ShapeType = -1;
  String Text;
  if (!Selector->GetKVShapeXMLFromRowID(RowID, ShapeType, Text)) return;
  // The editor gets the text before the popup result is set.
  if (FOnShapeSelect) FOnShapeSelect(this, Text);
  SetPopupResult(mrOk);
}

void RegisterLMframePopupShapeSelectorClasses() {
  static bool Done = false;
  if (Done) return;
  // Set before the registrations, so a repeated call returns at once, even one made while they
  // run.
  Done = true;
  RegisterKVframePopupClasses();
  LmrRegisterStreams_shapes();
  RegisterClass<TFrame_PopupShapeSelector>(u"TFrame_PopupShapeSelector");
}
