// The main window's drops: the rule table that says what a drag may do at a row of the
// schedule list, the contiguous strip or a slide list; those lists' drops; and the library
// trees' drops (folders and collections moved, library items added to a collection, media
// files from the desktop imported).
#include "LMform.LumorasceneMain.FMX.h"

#include <memory>
#include <vector>

#include "FMX.DragDrop.h"
#include "KV.DragDrop.DataObject.h"
#include "KV.Globals.h"
#include "KV.SelectorNodes.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "KVctrl.LibrarySelector.FMX.h"
#include "LM.Presentations.h"
#include "LM.Profile.Themes.h"
#include "LM.ShowController.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMctrl.PresentationSelector.FMX.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMctrl.ScriptureSelector.FMX.h"
#include "LMctrl.SlideSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "LMframe.ContiguousSelector.FMX.h"
#include "System.Classes.h"

namespace {

// Theme kinds change the look of an item and do not become items themselves; DropRule refuses a
// new item when one of them is in the drag.
const TkvPresentationTypes cThemeTypes{ptTheme, ptPresentationTheme, ptSongTheme, ptScriptureTheme};
// Media that can be applied onto an item. It differs from cMediaTypes by ptDVD, which may be
// merged into an item but not applied to one.
const TkvPresentationTypes cApplyMediaTypes{ptVideo, ptImage, ptFeed, ptAudio};
const TkvPresentationTypes cMediaTypes{ptVideo, ptImage, ptFeed, ptDVD, ptAudio};

// The types that may be merged into an item of type Target.
TkvPresentationTypes MergeableInto(TkvPresentationType Target) {
  // A song takes songs, scriptures and media; a scripture takes no songs or presentations; a
  // presentation or media item takes presentations but no songs. Theme kinds appear in no set, so
  // a drag that contains one fails the subset test for every target.
  switch (Target) {
    case ptVideo:
    case ptImage:
    case ptFeed:
    case ptDVD:
    case ptAudio:
    case ptPresentation: return cMediaTypes + TkvPresentationTypes{ptScripture, ptPresentation};
    case ptSong: return cMediaTypes + TkvPresentationTypes{ptSong, ptScripture};
    case ptScripture: return cMediaTypes + TkvPresentationTypes{ptScripture};
    default: return {};
  }
}

// The lowest member of Types; ptNone for an empty set.
TkvPresentationType LowestMember(const TkvPresentationTypes& Types) {
  // Walks the whole range of the set. DropRule asks for it when a single item is dragged, where
  // the lowest member is that item's type. ptNone from an empty set then fits no target.
  for (int32_t I = 0; I < 256; ++I)
    if (Types.Contains(static_cast<TkvPresentationType>(I))) return static_cast<TkvPresentationType>(I);
  return ptNone;
}

// The rule's inputs of a drag from one of the library lists (the rows of the source table
// that do not depend on the target list).
struct TDropSource {
  // Stays false for a source that is not one of the five library lists. Callers must test it,
  // because an empty Dragged has a meaning of its own in DropRule.
  bool Known = false;
  TkvPresentationTypes Dragged;
  // True for exactly one selected item whose kind can be applied onto a target. Without it
  // DropRule leaves Over as it was.
  bool Single = false;
  bool NodeAllowed = false;
  // Merging into an existing item then takes the Ctrl key; without it the same drag can still make
  // a new item.
  bool NeedCtrl = false;
  TkvMediaUsageType Usage = mutAutomatic;
};

TDropSource LibrarySource(TFormLumorasceneMain& F, TObject* Source) {
  TDropSource R;
  // A null source must stop here, or it would compare equal to a selector that has not been
  // created.
  if (!Source) return R;
  if (Source == F.MediaSelector) {
    // Media is the one source that carries a usage type, merges without Ctrl and, with a single
    // selection, can also be applied onto an item.
    R = {true,  F.MediaSelector->SelectedTypes(),    F.MediaSelector->SelectedCount() == 1, true,
         false, F.MediaSelector->SelectedUsageType()};
  } else if (Source == F.SongSelector) {
    // Single is false even for one selected song, because songs are added or merged and not
    // applied onto an item. The same holds for scriptures and presentations.
    R = {true, {ptSong}, false, true, true, mutAutomatic};
  } else if (Source == F.ScriptureSelector) {
    R = {true, {ptScripture}, false, true, true, mutAutomatic};
  } else if (Source == F.PresentationSelector) {
    R = {true, F.PresentationSelector->SelectedTypes(), false, true, true, mutAutomatic};
  } else if (Source == F.ThemeSelector) {
    // Themes may not become nodes, and DropRule refuses them as new items, so in the schedule they
    // can only be dropped onto an item, one at a time.
    R = {true, F.ThemeSelector->SelectedTypes(), F.ThemeSelector->SelectedCount() == 1, false, false, mutAutomatic};
  }
  return R;
}

// What the schedule (or an item's list in the strip) answers to a drag from a presentation
// window, from the schedule list itself or from a library list, over an item of Target.
void ScheduleDropAnswer(TFormLumorasceneMain& F, TkvPresentationType Target, bool Interactive, int64_t PresRowID,
                        const TDragObject& Data, bool& AcceptNew, bool& AcceptOver, bool& AcceptNode) {
  TkvScheduleSelector* S = F.ScheduleSelector;
  const bool Ctrl = Data.Shift.Contains(ssCtrl);
  // A presentation window offers its current presentation as a new item, so neither the target nor
  // the rule table matters.
  if (dynamic_cast<TkvPresentationWin*>(Data.Source)) {
    AcceptNew = true;
    return;
  }
  // Checked before the library lists: a drag within the schedule is a move, and its types come
  // from the selected rows. The validation flag takes the place of the Ctrl requirement, and
  // Single is false, so Over is not set here.
  if (Data.Source && Data.Source == S) {
    bool CanDropNode = false, NeedKeyValidation = false, PresSelected = false;
    const TkvPresentationTypes Types = S->GetSelectedTypes(PresRowID, CanDropNode, NeedKeyValidation, PresSelected);
    TFormLumorasceneMain::DropRule(Target, Interactive, Types, false, CanDropNode, NeedKeyValidation, mutAutomatic,
                                   Ctrl, AcceptNew, AcceptOver, AcceptNode);
    // The rule allows a new item for anything without themes. A move must also have PresSelected
    // reported by the selector.
    AcceptNew = AcceptNew && PresSelected;
    return;
  }
  const TDropSource Src = LibrarySource(F, Data.Source);
  // An unknown source leaves the three answers as they came in.
  if (!Src.Known) return;
  TFormLumorasceneMain::DropRule(Target, Interactive, Src.Dragged, Src.Single, Src.NodeAllowed, Src.NeedCtrl, Src.Usage,
                                 Ctrl, AcceptNew, AcceptOver, AcceptNode);
}

bool IsCollectionRoot(TkvLibrarySelector* Tree, int64_t RowID) {
  // The two groups are recognised by fixed row IDs that the tree supplies, not by a library type.
  const TkvLibrarySelectorRowIDConsts& C = Tree->RowIDConsts();
  return RowID == C.RowIDCollections || RowID == C.RowIDMyCollections;
}

// The node of the tree's visible row Index; nil when none.
TkvSelectorNode* TreeNode(TkvLibrarySelector* Tree, int32_t Index) {
  TkvDataSourceSelector* DS = Tree->DataSource();
  // Index 0 is excluded along with negative values, so the first visible row is not a node for
  // these drops.
  return DS && Index > 0 ? DS->GetNodeAtIndex(Index) : nullptr;
}

// A node that may hold collections: a folder or one of the two collection groups.
bool HoldsCollections(TkvLibrarySelector* Tree, const TkvSelectorNode* Node) {
  if (!Node) return false;
  // The groups are tested first. The type is looked up for positive row IDs only, as other special
  // rows are not folders.
  return IsCollectionRoot(Tree, Node->RowID()) ||
         (Node->RowID() > 0 && Tree->GetTypeFromRowID(Node->RowID()) == ltFolder);
}

}  // namespace

// --- The rule ---------------------------------------------------------------------------------

void TFormLumorasceneMain::DropRule(TkvPresentationType Target, bool TargetInteractive,
                                    const TkvPresentationTypes& Dragged, bool Single, bool NodeAllowed, bool NeedCtrl,
                                    TkvMediaUsageType Usage, bool CtrlDown, bool& New, bool& Over, bool& Node) {
  // Decides three answers: New, a separate item; Node, merged into the target; Over, applied onto
  // it. New depends on the dragged types alone, so it is set before the target is looked at. One
  // theme in a mixed selection is enough to refuse it.
  New = (Dragged * cThemeTypes).Empty();
  // Without a target there is nothing to merge into or apply to. Node and Over keep the caller's
  // values.
  if (Target == ptNone) return;
  // With no types known, only the source's permission counts and Ctrl is not asked for.
  if (Dragged.Empty())
    Node = NodeAllowed;
  else
    Node = NodeAllowed && Dragged <= MergeableInto(Target) && (!NeedCtrl || CtrlDown);
  if (!Single) return;
  const TkvPresentationType E = LowestMember(Dragged);
  // Automatic usage fits everywhere. Otherwise foreground media needs an interactive target and
  // background media one that is not. A background image over an interactive slide is refused,
  // while over a plain song slide it is accepted.
  const bool MediaFits =
      cApplyMediaTypes.Contains(E) && (Usage == mutAutomatic || (Usage == mutForeground && TargetInteractive) ||
                                       (Usage == mutBackground && !TargetInteractive));
  // A theme fits only the item kind it is made for. The general ptTheme is in none of the pairs
  // and so cannot be applied by this rule.
  const bool ThemeFits = (E == ptSongTheme && Target == ptSong) || (E == ptScriptureTheme && Target == ptScripture) ||
                         (E == ptPresentationTheme && Target == ptPresentation);
  // A media item can take other media but no theme. Targets outside both groups, such as ptDVD,
  // refuse the drop.
  if (cApplyMediaTypes.Contains(Target))
    Over = MediaFits;
  else if (Target == ptSong || Target == ptScripture || Target == ptPresentation)
    Over = MediaFits || ThemeFits;
  else
    Over = false;
}

// A check by type alone. Unlike DropRule it ignores usage, interactivity and selection count, and
// it does not accept media as a target.
bool TFormLumorasceneMain::CanApplyToPresentationType(TkvPresentationType Target, TkvPresentationType Applied) {
  if (cApplyMediaTypes.Contains(Applied)) return Target == ptSong || Target == ptScripture || Target == ptPresentation;
  return (Applied == ptSongTheme && Target == ptSong) || (Applied == ptScriptureTheme && Target == ptScripture) ||
         (Applied == ptPresentationTheme && Target == ptPresentation);
}

// --- The schedule list and the contiguous strip ---------------------------------------------

void TFormLumorasceneMain::ScheduleSelectorDragOverEx(TObject*, const TDragObject& Data, const TPointF&, int32_t Index,
                                                      bool& AcceptNew, bool& AcceptOver, bool& AcceptNode) {
  TkvScheduleSelector* S = ScheduleSelector;
  if (!S) return;
  // An inactive or empty schedule leaves the target at ptNone, so the rule answers New alone. That
  // is what allows a first item to be dropped before a schedule exists; the drop then creates it.
  TkvPresentationType Target = ptNone;
  int64_t PresRowID = 0, SlideRowID = 0;
  bool Interactive = false;
  if (S->Active() && S->DataSource() && S->DataSource()->GetRecordCount() > 0)
    S->GetScheduleInfo(Index, Target, PresRowID, SlideRowID, Interactive);
  ScheduleDropAnswer(*this, Target, Interactive, PresRowID, Data, AcceptNew, AcceptOver, AcceptNode);
}

void TFormLumorasceneMain::ScheduleSelectorDragDrop(TObject*, const TDragObject& Data, const TPointF&) {
  TkvScheduleSelector* S = ScheduleSelector;
  if (!S || !Data.Source) return;
  TObject* Source = Data.Source;
  // A drop from anywhere else does nothing, and opens no schedule either.
  auto* Win = dynamic_cast<TkvPresentationWin*>(Source);
  // The source is checked before CreateNewSchedule, because a foreign drag must not leave an empty
  // schedule behind.
  if (!Win && !LibrarySource(*this, Source).Known && Source != S) return;
  if (!S->Active() && !S->CreateNewSchedule()) return;
  const int32_t Index = S->DragIndex();
  // The drop acts on the index and flags the selector holds, so the rule is not evaluated a second
  // time here.
  const bool New = S->DropNew(), Node = S->DropNode(), Over = S->DropOver();
  if (Source == MediaSelector) {
    // Media is passed on without testing the flags, since it may be added, merged or applied.
    S->AddMediaFromSelector(MediaSelector, Index);
  } else if (Source == SongSelector) {
    if (New || Node) S->AddSongsFromSelector(SongSelector, Index);
  } else if (Source == ScriptureSelector) {
    if (New || Node) S->AddScripturesFromSelector(ScriptureSelector, Index);
  } else if (Source == S) {
    if (New || Node || Over) S->MoveSelectedItems(Index);
  } else if (Source == PresentationSelector) {
    if (New || Node) S->AddPresentationFromSelector(PresentationSelector, Index);
  } else if (Source == ThemeSelector) {
    // Themes act only when dropped onto an item, matching the rule that refuses them as new items
    // and nodes.
    if (Over) S->AddPresentationFromSelector(ThemeSelector, Index);
  } else if (Win) {
    TkvShowController* SC = Win->ShowController();
    // The window is a source, not a list, so what gets added is the presentation its controller is
    // showing. With none there, nothing is added.
    if (New && SC && SC->CurrentPresentation()) S->AddPresentation(SC->CurrentPresentation(), Index);
  }
  if (S->ParentedVisible()) S->SetFocus();
}

void TFormLumorasceneMain::ContiguousDragOverEx(TObject* Sender, const TDragObject& Data, const TPointF&, int32_t Index,
                                                bool& AcceptNew, bool& AcceptOver, bool& AcceptNode) {
  TkvScheduleSelector* S = ScheduleSelector;
  // Unlike the schedule list, the strip refuses drops while there is no schedule or it is empty.
  if (!S || !S->Active() || !S->DataSource() || S->DataSource()->GetRecordCount() == 0) return;
  auto* List = dynamic_cast<TkvSlideSelectorSchedule*>(Sender);
  // The strip calls this for one of its item lists or with no sender at all. No sender gives
  // PresRowID 0, and a sender of another class is refused.
  if (Sender && !List) return;
  const int64_t PresRowID = List ? List->PresRowID() : 0;
  TkvPresentationType Target = ptNone;
  int64_t SlideRowID = 0;
  bool Interactive = false;
  S->GetScheduleInfo(PresRowID, Index, Target, SlideRowID, Interactive);
  const bool Ctrl = Data.Shift.Contains(ssCtrl);
  TFrame_ContiguousSelector* Strip = ContiguousSelector;
  // A drag between the strip's own lists takes its types from the source list and is then judged
  // like a move within the schedule, including the PresSelected condition on New. Other sources go
  // through the shared schedule answer.
  if (auto* SourceList = dynamic_cast<TkvSlideSelectorSchedule*>(Data.Source); SourceList && Strip) {
    bool CanDropNode = false, NeedKeyValidation = false, PresSelected = false;
    const TkvPresentationTypes Types =
        Strip->GetSelectedTypes(SourceList, PresRowID, CanDropNode, NeedKeyValidation, PresSelected);
    DropRule(Target, Interactive, Types, false, CanDropNode, NeedKeyValidation, mutAutomatic, Ctrl, AcceptNew,
             AcceptOver, AcceptNode);
    AcceptNew = AcceptNew && PresSelected;
    return;
  }
  ScheduleDropAnswer(*this, Target, Interactive, PresRowID, Data, AcceptNew, AcceptOver, AcceptNode);
}

void TFormLumorasceneMain::ContiguousDragDrop(TObject*, const TDragObject&, const TPointF&) {
  // The strip performs the drop itself; a context requested for later gives way to the
  // schedule's.
  if (GoLiveContext() == glcSchedule && FWantGoLiveContext != glcSchedule) FWantGoLiveContext = glcSchedule;
}

// --- The slide lists ----------------------------------------------------------------------------

void TFormLumorasceneMain::SlideSelectorDragOverEx(TObject* Sender, const TDragObject& Data, const TPointF&,
                                                   int32_t Index, bool& AcceptNew, bool& AcceptOver, bool&) {
  auto* L = dynamic_cast<TkvSlideSelector*>(Sender);
  if (!L) return;
  TkvPresentation* P = L->CurrentPresentation();
  if (!P) return;
  // The live list takes drops in the stacked mode only. The drop handler repeats the test, so both
  // must be changed together.
  if (L == SlideSelector_Live && InterfaceMode() != imStacked) return;
  // An index outside the slides, such as the gap after the last one, gives no slide and is treated
  // as not interactive.
  TkvSlide* Slide = Index >= 0 && Index < P->SlideCount() ? P->Slides(Index) : nullptr;
  SlideDropAnswer(L, P, Slide, Data, AcceptNew, AcceptOver);
}

// Judges a drag over a presentation's slides. Self is the list being dragged over and is compared
// with the source to recognise a reorder. The answers are left untouched when the drag is refused
// early.
void TFormLumorasceneMain::SlideDropAnswer(TObject* Self, TkvPresentation* Target, TkvSlide* Slide,
                                           const TDragObject& Data, bool& AcceptNew, bool& AcceptOver) {
  TObject* Source = Data.Source;
  if (!Source || !Target) return;
  // Moving slides within their own list is a reorder, so it may go between slides but not onto
  // one.
  if (Source == Self) {
    AcceptNew = true;
    return;
  }
  // Songs, scriptures and presentations join a slide list only while the schedule drives the
  // preview; media and themes always.
  const bool ScheduleContext = GoLiveContext() == glcSchedule;
  if (!(Source == MediaSelector || Source == ThemeSelector ||
        (ScheduleContext && (Source == SongSelector || Source == ScriptureSelector || Source == PresentationSelector))))
    return;
  const TDropSource Src = LibrarySource(*this, Source);
  if (!Src.Known) return;
  const bool Interactive = Slide && Slide->Interactive();
  bool New = false, Over = false, Node = false;
  // The source's own node and Ctrl settings are replaced by true and false, because adding to a
  // slide list already means merging into its presentation.
  DropRule(Target->PresentationType(), Interactive, Src.Dragged, Src.Single, true, false, Src.Usage,
           Data.Shift.Contains(ssCtrl), New, Over, Node);
  // The rule's Node becomes the list's New, and its own New is dropped. A scripture dragged over a
  // song can be merged and is accepted between slides; a song over a scripture is not, although
  // DropRule sets New for it.
  AcceptNew = Node;
  AcceptOver = Over;
}

void TFormLumorasceneMain::SlideSelectorDragDrop(TObject* Sender, const TDragObject& Data, const TPointF&) {
  auto* L = dynamic_cast<TkvSlideSelector*>(Sender);
  if (!L || !Data.Source) return;
  if (L == SlideSelector_Live && InterfaceMode() != imStacked) return;
  const int32_t Index = L->DragIndex();
  const bool New = L->DropNew();
  TObject* Source = Data.Source;
  if (Source == MediaSelector) {
    // Media and themes go through without the New test, because they may also have been dropped
    // onto a slide. The other sources need New.
    L->AddMedia(MediaSelector, Index);
  } else if (Source == SongSelector) {
    if (New) L->AddSongsFromSelector(SongSelector, Index);
  } else if (Source == ScriptureSelector) {
    // Scriptures get the live output's global theme along with the drop position.
    if (New) L->AddScripture(ScriptureSelector, Index, TlmProfileThemes::GetTheme(ptcLive, pttNormal));
  } else if (Source == PresentationSelector) {
    if (New) L->AddPresentationFromSelector(PresentationSelector, Index);
  } else if (Source == ThemeSelector) {
    L->AddTheme(ThemeSelector, Index);
  } else if (Source == L) {
    if (New) L->MoveSelectedItems(Index);
  }
  if (L->ParentedVisible()) L->SetFocus();
  // Editing slides while the schedule drives the preview keeps the schedule as the wanted context,
  // replacing another one still waiting.
  if (GoLiveContext() == glcSchedule && FWantGoLiveContext != glcSchedule) FWantGoLiveContext = glcSchedule;
}

// --- The library trees --------------------------------------------------------------------------

void TFormLumorasceneMain::CollectionTreeDragOver(TObject*, const TDragObject& Data, TkvLibrarySelector* Tree,
                                                  TkvBaseSelector* Items, int32_t Index, bool& Accept) {
  Accept = false;
  if (!Data.Source || !Tree || Index <= 0) return;
  const bool FromTree = Data.Source == static_cast<TObject*>(Tree);
  const bool FromItems = Items && Data.Source == static_cast<TObject*>(Items);
  if (!FromTree && !FromItems) return;
  TkvSelectorNode* Target = TreeNode(Tree, Index);
  if (!Target) return;
  const bool TargetRoot = IsCollectionRoot(Tree, Target->RowID());
  // A group has no library type of its own, so ltNone stands in and TargetRoot carries the
  // information.
  const TkvLibraryType TargetType = TargetRoot ? ltNone : Tree->GetTypeFromRowID(Target->RowID());
  if (!TargetRoot && TargetType != ltFolder && TargetType != ltCollection) return;
  if (FromItems) {
    // Items may go onto folders and groups as well as collections, because the drop creates a
    // collection there when the target is not one.
    Accept = true;
    return;
  }
  TkvSelectorNode* Moved = TreeNode(Tree, Tree->SelectedIndex());
  // The dragged node is the tree's selected one. It cannot be dropped on itself, and rows without
  // a positive ID, such as the two groups, cannot be moved.
  if (!Moved || Moved == Target || Moved->RowID() <= 0) return;
  switch (Tree->GetTypeFromRowID(Moved->RowID())) {
    case ltCollection: Accept = TargetRoot || TargetType == ltFolder; break;
    // A folder may go into a group or another folder. The search below the moved node refuses its
    // own descendants, since moving a folder into its own branch would cut that branch off from
    // the tree.
    case ltFolder: Accept = TargetType != ltCollection && !Moved->FindNode(Target->RowID()); break;
    default: break;
  }
}

void TFormLumorasceneMain::CollectionTreeDragDrop(TObject*, const TDragObject& Data, TkvLibrarySelector* Tree,
                                                  TkvBaseSelector* Items) {
  if (!Data.Source || !Tree) return;
  TkvSelectorNode* Target = TreeNode(Tree, Tree->DragIndex());
  if (!Target) return;
  const bool Onto = Tree->DropOver();
  // Dropped between nodes the target's parent takes the drop; the groups' own parent (the
  // tree's root) holds no collections, so a drop beside a group does nothing.
  TkvSelectorNode* Parent = Onto ? Target : Target->ParentNode();
  if (Data.Source == static_cast<TObject*>(Tree)) {
    TkvSelectorNode* Moved = TreeNode(Tree, Tree->SelectedIndex());
    // The new parent must be able to hold collections. Dropping a node onto a collection fails
    // here, while dropping it beside that collection uses the collection's folder.
    if (!Moved || !HoldsCollections(Tree, Parent)) return;
    Tree->MoveCollection(Moved, Parent);
    return;
  }
  if (!Items || Data.Source != static_cast<TObject*>(Items) || !Items->DataSource()) return;
  // The selection is read before a collection is created, so an empty one does not leave a new
  // collection without items.
  std::unique_ptr<TkvInt64List> IDs = Items->BuildSelectionOrderedList();
  if (!IDs || IDs->Count() == 0) return;
  int64_t Collection = 0;
  // Items dropped onto a collection join it. Anywhere else that can hold collections, a new one is
  // created first: dropped onto a folder it goes into that folder, dropped beside a collection it
  // goes into that collection's parent.
  if (Onto && Target->RowID() > 0 && Tree->GetTypeFromRowID(Target->RowID()) == ltCollection)
    Collection = Target->RowID();
  else if (HoldsCollections(Tree, Parent))
    Collection = Tree->AddCollectionItem(Parent);
  // Still 0 when the place cannot hold collections, and not positive when no collection was added.
  // Nothing is included then.
  if (Collection <= 0) return;
  Items->DataSource()->IncludeIdsInCollection(Collection, IDs.get());
}

namespace {

// A library tree's drag-over: a target the collection rule accepts takes a drop onto it or
// beside it.
void TreeDragOver(TFormLumorasceneMain& F, TObject* Sender, const TDragObject& Data, TkvBaseSelector* Items,
                  int32_t Index, bool& AcceptNew, bool& AcceptOver) {
  // A sender that is not a library tree leaves the answers unchanged.
  auto* Tree = dynamic_cast<TkvLibrarySelector*>(Sender);
  if (!Tree) return;
  bool Accept = false;
  F.CollectionTreeDragOver(Sender, Data, Tree, Items, Index, Accept);
  // Both answers are the same because the drop itself tells the cases apart:
  // CollectionTreeDragDrop reads DropOver and picks the target or its parent.
  AcceptNew = Accept;
  AcceptOver = Accept;
}

}  // namespace

// The five tree handlers differ in the item list they pair with the tree. That pairing keeps
// songs, for example, from being dropped into the media collections.
void TFormLumorasceneMain::SongDragOverEx(TObject* Sender, const TDragObject& Data, const TPointF&, int32_t Index,
                                          bool& AcceptNew, bool& AcceptOver, bool&) {
  TreeDragOver(*this, Sender, Data, SongSelector, Index, AcceptNew, AcceptOver);
}

void TFormLumorasceneMain::ScriptureDragOverEx(TObject* Sender, const TDragObject& Data, const TPointF&, int32_t Index,
                                               bool& AcceptNew, bool& AcceptOver, bool&) {
  TreeDragOver(*this, Sender, Data, ScriptureSelector, Index, AcceptNew, AcceptOver);
}

void TFormLumorasceneMain::MediaDragOverEx(TObject* Sender, const TDragObject& Data, const TPointF&, int32_t Index,
                                           bool& AcceptNew, bool& AcceptOver, bool&) {
  TreeDragOver(*this, Sender, Data, MediaSelector, Index, AcceptNew, AcceptOver);
}

void TFormLumorasceneMain::PresentationDragOverEx(TObject* Sender, const TDragObject& Data, const TPointF&,
                                                  int32_t Index, bool& AcceptNew, bool& AcceptOver, bool&) {
  TreeDragOver(*this, Sender, Data, PresentationSelector, Index, AcceptNew, AcceptOver);
}

void TFormLumorasceneMain::ThemeDragOverEx(TObject* Sender, const TDragObject& Data, const TPointF&, int32_t Index,
                                           bool& AcceptNew, bool& AcceptOver, bool&) {
  TreeDragOver(*this, Sender, Data, ThemeSelector, Index, AcceptNew, AcceptOver);
}

// A drop with no source comes from outside the application. This tree and the scripture,
// presentation and theme trees ignore it; the media tree imports files instead.
void TFormLumorasceneMain::SongLibraryDragDrop(TObject* Sender, const TDragObject& Data, const TPointF&) {
  if (Data.Source) CollectionTreeDragDrop(Sender, Data, dynamic_cast<TkvLibrarySelector*>(Sender), SongSelector);
}

void TFormLumorasceneMain::ScriptureLibraryDragDrop(TObject* Sender, const TDragObject& Data, const TPointF&) {
  if (Data.Source) CollectionTreeDragDrop(Sender, Data, dynamic_cast<TkvLibrarySelector*>(Sender), ScriptureSelector);
}

void TFormLumorasceneMain::PresentationLibraryDragDrop(TObject* Sender, const TDragObject& Data, const TPointF&) {
  if (Data.Source)
    CollectionTreeDragDrop(Sender, Data, dynamic_cast<TkvLibrarySelector*>(Sender), PresentationSelector);
}

void TFormLumorasceneMain::ThemeLibraryDragDrop(TObject* Sender, const TDragObject& Data, const TPointF&) {
  if (Data.Source) CollectionTreeDragDrop(Sender, Data, dynamic_cast<TkvLibrarySelector*>(Sender), ThemeSelector);
}

void TFormLumorasceneMain::MediaLibraryDragDrop(TObject* Sender, const TDragObject& Data, const TPointF&) {
  // A source inside the application means a collection drop, and it must not go on to the file
  // import below.
  if (Data.Source) {
    CollectionTreeDragDrop(Sender, Data, dynamic_cast<TkvLibrarySelector*>(Sender), MediaSelector);
    return;
  }
  // From the desktop: the file list the drag data holds.
  if (!MediaSelector) return;
  // The cast fails when the platform data is of another kind or absent, and the drop is then
  // ignored. The data object and the list are also tested, since a drag may carry no file list.
  auto* DragData = dynamic_cast<IFMXDragData*>(Data.PlatformData.get());
  if (!DragData) return;
  Ref<IkvDataObject> DataObject = TkvDataObject::Create(DragData);
  std::unique_ptr<TStringList> List = DataObject ? DataObject->GetAsStringList(ClipboardFormatShellIDList()) : nullptr;
  if (!List) return;
  std::vector<String> Files;
  for (int32_t I = 0; I < List->Count(); ++I) Files.push_back(List->Strings(I));
  const int32_t ID = MediaSelector->LibraryID();
  // The media library's ID doubles as a presentation type when it lies within 1 to 255. Others,
  // such as 0 or 300, give ptNone in place of an invalid type.
  const TkvPresentationType Kind = ID > 0 && ID < 256 ? static_cast<TkvPresentationType>(ID) : ptNone;
  // The filter reduces the list itself, so the emptiness test must follow it. A drop that leaves
  // no files starts no import.
  TkvFileSelector::FilterFilesByPresentationType(Files, true, Kind);
  // The shift state is passed along, leaving the meaning of held keys to the selector.
  if (!Files.empty()) MediaSelector->AddFilesFromList(Files, Data.Shift);
}

// --- Binding ------------------------------------------------------------------------------------

void TFormLumorasceneMain::BindDrops() {
  // Turns a member function into a handler. The returned closure copies the form pointer and the
  // member pointer, so it stays valid after this method's local helpers are gone.
  auto OverEx = [this](void (TFormLumorasceneMain::*M)(TObject*, const TDragObject&, const TPointF&, int32_t, bool&,
                                                       bool&, bool&)) {
    return [this, M](TObject* Sender, const TDragObject& Data, const TPointF& Point, int32_t Index, bool& New,
                     bool& Over, bool& Node) { (this->*M)(Sender, Data, Point, Index, New, Over, Node); };
  };
  auto Drop = [this](void (TFormLumorasceneMain::*M)(TObject*, const TDragObject&, const TPointF&)) {
    return
        [this, M](TObject* Sender, const TDragObject& Data, const TPointF& Point) { (this->*M)(Sender, Data, Point); };
  };
  if (ScheduleSelector) {
    ScheduleSelector->OnDragOverEx = OverEx(&TFormLumorasceneMain::ScheduleSelectorDragOverEx);
    ScheduleSelector->OnDragDrop = Drop(&TFormLumorasceneMain::ScheduleSelectorDragDrop);
  }
  // Preview and live lists share one pair of handlers, which tell them apart by the sender.
  for (TkvSlideSelector* L : {SlideSelector_Prev, SlideSelector_Live}) {
    if (!L) continue;
    L->OnDragOverEx = OverEx(&TFormLumorasceneMain::SlideSelectorDragOverEx);
    L->OnDragDrop = Drop(&TFormLumorasceneMain::SlideSelectorDragDrop);
  }
  if (TFrame_ContiguousSelector* Strip = ContiguousSelector) {
    Strip->OnDragOverEx = OverEx(&TFormLumorasceneMain::ContiguousDragOverEx);
    Strip->OnDragDrop = Drop(&TFormLumorasceneMain::ContiguousDragDrop);
  }
  // One row ties a tree to its drag-over and drop methods. A new library tree needs a row here and
  // a handler pair that names its item list.
  struct TTree {
    TControl* Control;
    void (TFormLumorasceneMain::*Over)(TObject*, const TDragObject&, const TPointF&, int32_t, bool&, bool&, bool&);
    void (TFormLumorasceneMain::*Dropped)(TObject*, const TDragObject&, const TPointF&);
  };
  const TTree Trees[] = {
      {SongLibrary, &TFormLumorasceneMain::SongDragOverEx, &TFormLumorasceneMain::SongLibraryDragDrop},
      {ScriptureLibrary, &TFormLumorasceneMain::ScriptureDragOverEx, &TFormLumorasceneMain::ScriptureLibraryDragDrop},
      {MediaLibrary, &TFormLumorasceneMain::MediaDragOverEx, &TFormLumorasceneMain::MediaLibraryDragDrop},
      {PresentationLibrary, &TFormLumorasceneMain::PresentationDragOverEx,
       &TFormLumorasceneMain::PresentationLibraryDragDrop},
      {ThemeLibrary, &TFormLumorasceneMain::ThemeDragOverEx, &TFormLumorasceneMain::ThemeLibraryDragDrop},
  };
  for (const TTree& T : Trees)
    if (auto* Tree = dynamic_cast<TkvLibrarySelector*>(T.Control)) {
      Tree->OnDragOverEx = OverEx(T.Over);
      Tree->OnDragDrop = Drop(T.Dropped);
    }
}
