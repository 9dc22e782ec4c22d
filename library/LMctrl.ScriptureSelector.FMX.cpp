/*
 * Shows scripture rows and carries a selection from one translation to another. DoInitSelector
 * creates the data source once a data path is set; new data then passes through NewDataApplied,
 * which remaps the earlier selection and afterwards serves a range left waiting in
 * FSetScriptureRangeID. Verses without a row in the shown translation are kept in
 * FOverflowSelections and tried again at the next remap. Copying walks the selected rows run by
 * run, while slide building passes the selector itself to the presentations loader. The data
 * source belongs to the base list, so FDataSourceScripture is a plain pointer that has to be
 * cleared whenever that source goes.
 */
#include "LMctrl.ScriptureSelector.FMX.h"

#include <algorithm>
#include <vector>

#include "FMX.Menus.h"
#include "FMX.Platform.h"
#include "KV.BucketList.h"
#include "KV.Collections.h"
#include "KV.MenuUtils.FMX.h"
#include "KV.XMLDoc.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.Selector.Helper.FMX.h"
#include "LMform.CollectionItemRemoveDlg.FMX.h"
#include "System.SysUtils.h"

namespace {

// AppendPopupMenuItems recognises its own entries by these tags, so they must differ from the tags
// of other items in the same menu.
constexpr NativeInt cTagCopySeparator = 10999;
constexpr NativeInt cTagCopyScripture = 10998;

TMenuItem* FindByTag(TPopupMenu* Menu, NativeInt Tag) {
  for (int32_t I = 0; I < Menu->ItemsCount(); ++I)
    if (Menu->Items(I)->Tag() == Tag) return Menu->Items(I);
  return nullptr;
}

TMenuItem* AddItem(TPopupMenu* Menu, const String& Text, NativeInt Tag) {
  auto* Item = new TMenuItem(Menu->Owner());
  Item->SetText(Text);
  Item->SetTag(Tag);
  Menu->AddObject(Item);
  return Item;
}

IXMLNodeRef ChildElement(const IXMLNodeRef& Node, const String& Name) {
  IXMLNodeListRef Children = Node->ChildNodes();
  for (int32_t I = 0; I < Children->Count(); ++I) {
    IXMLNodeRef Child = Children->Nodes(I);
    if (Child->NodeType() == ntElement && Child->NodeName() == Name) return Child;
  }
  return nullptr;
}

// An id with its translation bits (57-63) replaced.
uint64_t WithTranslation(uint64_t ID, uint8_t Translation) {
  // Masking with 0x7F keeps the number inside its seven bits: translation 3 sets bits 57 and 58,
  // and 130 would come out as 2. The lower 57 bits, which hold the rest of the reference, are
  // untouched.
  return (ID & ~(uint64_t(0x7F) << 57)) | (uint64_t(Translation & 0x7F) << 57);
}

}  // namespace

TkvScriptureSelector::TkvScriptureSelector(TComponent* AOwner)
    : TkvBaseSelector(AOwner), FOverflowSelections(std::make_unique<TkvInt64List>()) {
  SetLibraryResourceType(lrtScriptures);
  SetAllowsDelete(true);
  SetBackSpaceDelete(true);
  SetPopupMenuOptions(TkvSelectorPopupMenuOptions{spmiRefresh, spmiView, spmiSort});
  SetSettingsSaveFlags(TkvSelectorSettingsSaveFlags{sfShareLibSettings, sfShareLibLayout, sfShareColSettings,
                                                    sfShareColLayout, sfShareLibSelections});
  if (!ComponentState().Contains(csDesigning))
    if (TkvBibleTranslations* BT = BibleTranslations())
      FBibleCallBackHandle =
          BT->CreateCallBackHandle([this](TObject* Sender, TkvBibleTranslations*, TkvBibleCallBackReasonType Reason) {
            BibleTranslationsChanged(Sender, Reason);
          });
}

TkvScriptureSelector::~TkvScriptureSelector() {
  // The callback captures this, so it is closed before any other part of the selector is taken
  // down.
  if (FBibleCallBackHandle != 0)
    if (TkvBibleTranslations* BT = BibleTranslations()) BT->CloseCallBackHandle(FBibleCallBackHandle);
  FBibleCallBackHandle = 0;
  // The data source stops its refresh thread before its connections go.
  SetDataSource(nullptr);
  FDataSourceScripture = nullptr;
}

void TkvScriptureSelector::SetDataPath(const String& Value) {
  if (Value == FDataPath) return;
  FDataPath = Value;
  ReInitSelector();
}

void TkvScriptureSelector::SetWordWrap(bool Value) {
  if (Value == FWordWrap) return;
  // Stored before the layout refresh, which reads FWordWrap. The early return above means the
  // event fires on real changes only.
  FWordWrap = Value;
  RefreshWordWrapLayout();
  if (FOnWordWrapChange) FOnWordWrapChange(this);
}

void TkvScriptureSelector::BuildDetailLayout() {
  auto* L = new TkvSelectorLayout(this, u"Detail", sltList);
  L->SetAutoVarDims(false);
  L->SetMinItemSpacing(1);
  L->SetOptions(TkvSelectorLayoutOptions{sloVertLines, sloShowColumns});
  L->SetAutoResizeColumnFlag(arcfLast);
  auto* View = new TkvSelectorView(L, u"Main");
  struct TColumn {
    const char16_t* Name;
    const char16_t* Caption;
    float Desired;
    TkvHeaderColumnOptions Options;
    float CellMinWidth;
  };
  // The names link columns, cells and other methods: RefreshWordWrapLayout finds its cell by
  // "scripture", and the sort field "reference" is compared by name too. Only the reference column
  // is clickable and sortable.
  const TColumn Columns[] = {
      {u"translation", u"Translation", 50, TkvHeaderColumnOptions{hcoMovable, hcoResizable, hcoHidable}, 50},
      {u"reference", u"Reference", 105, TkvHeaderColumnOptions{hcoMovable, hcoResizable, hcoClickable, hcoSortable},
       105},
      {u"scripture", u"Scripture", 200, TkvHeaderColumnOptions{hcoMovable, hcoResizable}, 0},
  };
  for (const TColumn& C : Columns) {
    new TkvSelectorColumn(L, C.Name, C.Caption, 50, C.Desired, C.Options);
    auto* Cell = new TkvSelectorTextCell(View, C.Name);
    Cell->SetAlignVert(taAlignTop);
    Cell->Padding()->SetLeft(2);
    if (C.CellMinWidth > 0) Cell->SetMinWidth(C.CellMinWidth);
    if (String(C.Name) == u"scripture") Cell->SetWordWrap(FWordWrap);
  }
}

void TkvScriptureSelector::DoInitSelector() {
  // Without a data path no source is created; SetDataPath starts the initialisation again when a
  // path arrives.
  if (FDataPath.empty()) return;
  BeginUpdate();
  try {
    // The old source goes first and the plain pointer is cleared with it, so an exception while
    // building the new one leaves null rather than a dangling pointer.
    SetDataSource(nullptr);
    FDataSourceScripture = nullptr;
    // Layouts outlive a re-initialisation; building them again would add a second "Detail".
    if (LayoutCount() == 0) BuildDetailLayout();
    auto Source = std::make_unique<TkvDataSourceScripture>(this);
    // The pointer is taken before release() passes ownership to the list, since Source is empty
    // afterwards.
    FDataSourceScripture = Source.get();
    SetDataSource(Source.release());
    FDataSourceScripture->SetSortField(u"reference");
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  TkvBaseSelector::DoInitSelector();
}

void TkvScriptureSelector::DoDeInitSelector() {
  TkvBaseSelector::DoDeInitSelector();
  FDataSourceScripture = nullptr;
}

void TkvScriptureSelector::RefreshWordWrapLayout() {
  // Before the first initialisation there is no layout to change; BuildDetailLayout picks up
  // FWordWrap itself later.
  if (LayoutCount() == 0) return;
  BeginUpdate();
  try {
    if (TkvSelectorView* View = GetLayouts(0)->FindView(u"Main"))
      if (auto* Cell = dynamic_cast<TkvSelectorTextCell*>(View->GetItemByName(u"scripture")))
        Cell->SetWordWrap(FWordWrap);
    UpdateLayoutFull();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  // Wrapping can change row heights and move the selected row out of view. Rows count from 1, so 0
  // or less means there is none to scroll to.
  if (SelectedIndex() > 0) ScrollInView(SelectedIndex());
}

void TkvScriptureSelector::SaveSelectorSettings(TkvXMLDocument& Document, const IXMLNodeRef& Root) {
  Document.AddElement(Root, u"wordwrap", FWordWrap ? u"-1" : u"0");
}

void TkvScriptureSelector::LoadSelectorSettings(const IXMLNodeRef& Root) {
  // A missing element leaves the current setting alone; a present one turns wrapping on only for
  // the exact text "-1".
  if (IXMLNodeRef Node = ChildElement(Root, u"wordwrap")) SetWordWrap(Node->Text() == u"-1");
}

void TkvScriptureSelector::SaveSortSettingsExtra(TkvXMLDocument& Document, const IXMLNodeRef& Root) {
  TkvBaseSelector::SaveSortSettingsExtra(Document, Root);
  SaveSelectorSettings(Document, Root);
}

void TkvScriptureSelector::LoadSortSettingsExtra(TkvXMLDocument& Document, const IXMLNodeRef& Root) {
  TkvBaseSelector::LoadSortSettingsExtra(Document, Root);
  LoadSelectorSettings(Root);
}

void TkvScriptureSelector::AttachSearchLocator() {
  TkvBaseSelector::AttachSearchLocator();
  if (TkvSearchLocator* Locator = SearchLocator()) {
    Locator->SetAllowPartialSelect(true);
    // The format follows the sort field at the moment the locator is attached; without a data
    // source the plain "A" is used.
    const bool ByReference = FDataSourceScripture && SameText(FDataSourceScripture->SortField(), u"reference");
    Locator->SetFormat(ByReference ? u"A nn:nn\\-nn)" : u"A");
  }
}

void TkvScriptureSelector::NewDataApplied(TkvDataSourceData* Data) {
  // The base keeps the selection across a change of translation only by its row ids, which
  // name the translation: the state before is remapped onto the new rows here.
  std::unique_ptr<TkvSelectorState> Before;
  int32_t BeforeLibraryID = -1;
  int64_t BeforeCollectionID = 0;
  TkvDataSourceData* Old = DataSource() ? DataSource()->Data() : nullptr;
  if (Old && Data && Data != Old) {
    // The snapshot must be taken before the base class call, while the old rows and their
    // selection are still in place.
    Before = CreateSelectorState();
    BeforeLibraryID = Old->LibraryID;
    BeforeCollectionID = Old->CollectionID;
  }
  TkvBaseSelector::NewDataApplied(Data);
  // Read again after the base class has run, so that the steps below work on the data the source
  // now holds.
  Data = DataSource() ? DataSource()->Data() : nullptr;
  // Remapping applies only between two different translations within the same collection id. A
  // library id of -1 on either side rules it out, as do two loads of the same translation.
  if (Before && Data && BeforeLibraryID != -1 && Data->LibraryID != -1 && BeforeLibraryID != Data->LibraryID &&
      BeforeCollectionID == Data->CollectionID) {
    AdaptSharedSelectorState(Data, Before.get());
    ApplySelectorState(Before.get());
  }
  // Connections are trimmed only now that the new data, with its list of translations in use, has
  // been applied.
  if (FDataSourceScripture && Data)
    if (auto* Ex = dynamic_cast<TkvDataSourceScriptureExData*>(Data->ExtraData))
      FDataSourceScripture->BibleConnections().CloseUnusedBibleTranslations(Ex->TranslationList);
  if (FSetScriptureRangeID == 0 || !Data) return;
  // A range of another translation: that translation is loaded first (a refresh of its own,
  // not one inside this hand-over), and the range applied when its data arrives.
  const TkvBibleIDRec Rec = ParseBibleIDRange(FSetScriptureRangeID);
  if (Rec.Translation != Data->LibraryID && !ScriptureTranslationAbbrevName(Rec.Translation).empty()) {
    SetCollectionID(-1);
    // FSetScriptureRangeID stays set here, so the next hand-over finds the library id matching and
    // goes on to select the range instead of loading again.
    SetLibraryID(Rec.Translation);
    RefreshData();
    return;
  }
  // Also reached when the range's translation is not installed: the call then clears the waiting
  // range and returns -1, so later loads do not retry it.
  SetScriptureRangeID(FSetScriptureRangeID);
}

void TkvScriptureSelector::SelectIndexClamped(int32_t Value, TShiftState Shift, bool KeyEvent) {
  // A new selection made by index replaces the old one entirely, including verses still waiting
  // for a translation that has them.
  FOverflowSelections->Clear();
  TkvBaseSelector::SelectIndexClamped(Value, Shift, KeyEvent);
}

void TkvScriptureSelector::BibleTranslationsChanged(TObject*, TkvBibleCallBackReasonType Reason) {
  // The refresh thread reads the Bible connections, so it is stopped on a disconnect; a reconnect
  // builds the source anew.
  if (Reason == bcrtDisconnect) {
    if (FDataSourceScripture) FDataSourceScripture->StopRefreshThread();
  } else if (Reason == bcrtReConnect) {
    ReInitSelector();
  }
}

int32_t TkvScriptureSelector::SetScriptureRangeID(uint64_t RangeID) {
  if (!FDataSourceScripture || !FDataSourceScripture->Data()) {
    FSetScriptureRangeID = RangeID;
    return -1;
  }
  // Cleared before RefreshDataInline below: a NewDataApplied during that refresh sees 0 and
  // returns instead of entering this method again. RangeID is a copy, so the range itself is not
  // lost.
  FSetScriptureRangeID = 0;
  const TkvBibleIDRec Rec = ParseBibleIDRange(RangeID);
  if (ScriptureTranslationAbbrevName(Rec.Translation).empty()) return -1;
  SetCollectionID(-1);
  // The lock spans both the translation change and the selection, and each way out releases it.
  LockSelection();
  try {
    if (Rec.Translation != LibraryID()) {
      SetLibraryID(Rec.Translation);
      RefreshDataInline(nullptr);
    }
    FDataSourceScripture->SelectBibleRange(Rec);
  } catch (...) {
    UnLockSelection();
    throw;
  }
  UnLockSelection();
  return Rec.Translation;
}

TkvBibleIDRec TkvScriptureSelector::GetBibleIDRecFromIndex(int32_t Index, int32_t& SelStart, int32_t& SelCount) {
  // SelStart and SelCount stay as the caller set them in this case, so callers should preset them.
  if (!FDataSourceScripture) return TkvBibleIDRec{};
  return FDataSourceScripture->GetBibleIDRecFromIndex(Index, SelStart, SelCount);
}

String TkvScriptureSelector::ScriptureBookName(const TkvBibleIDRec& BibleIDRec, bool WantAltName) {
  return FDataSourceScripture ? FDataSourceScripture->BibleConnections().GetBookName(BibleIDRec, WantAltName)
                              : String();
}

String TkvScriptureSelector::ScriptureVerseText(const TkvBibleIDRec& BibleIDRec) {
  return FDataSourceScripture ? FDataSourceScripture->BibleConnections().GetScriptureText(BibleIDRec) : String();
}

String TkvScriptureSelector::ScriptureTranslationAbbrevName(int32_t Translation) {
  TkvBibleTranslations* BT = BibleTranslations();
  if (!BT || Translation < 0 || Translation >= BT->Count()) return String();
  TkvBibleTranslationRef T = BT->Items(Translation);
  // An index in range is not enough: an entry that is null or not Valid gives an empty name too,
  // which callers read as "not installed".
  return T && T->Valid ? T->AbbrevName : String();
}

String TkvScriptureSelector::SelectedScriptureText() {
  String Result;
  const int32_t Count = GetCount();
  int32_t I = 1;
  while (I <= Count) {
    if (!GetSelected(I)) {
      ++I;
      continue;
    }
    int32_t SelStart = I, SelCount = 1;
    const TkvBibleIDRec Run = GetBibleIDRecFromIndex(I, SelStart, SelCount);
    const String Abbrev = ScriptureTranslationAbbrevName(Run.Translation);
    // A run whose translation has no name is skipped whole, heading and text.
    if (Abbrev.empty()) {
      I = SelStart + SelCount;
      continue;
    }
    const String Book = ScriptureBookName(Run, false);
    if (SelCount > 1)
      Result += Format(u"%s %d:%d-%d (%s)",
                       {Book, int32_t(Run.ChapterNo), int32_t(Run.VerseNo), int32_t(Run.ThruVerse), Abbrev});
    else
      Result += Format(u"%s %d:%d (%s)", {Book, int32_t(Run.ChapterNo), int32_t(Run.VerseNo), Abbrev});
    Result += u"\r\n";
    for (int32_t R = SelStart; R < SelStart + SelCount; ++R)
      Result += ScriptureVerseText(ParseBibleID(uint64_t(FDataSourceScripture->GetRowID(R)))) + u" ";
    Result += u"\r\n\r\n";
    I = SelStart + SelCount;
  }
  return Result;
}

void TkvScriptureSelector::CopyScriptureToClipboard() {
  Ref<IFMXClipboardService> Svc;
  if (!TPlatformServices::Current().SupportsPlatformService(Svc)) return;
  Svc->SetClipboard(SelectedScriptureText());
}

void TkvScriptureSelector::AppendPopupMenuItems(TPopupMenu* PopupMenu) {
  TkvBaseSelector::AppendPopupMenuItems(PopupMenu);
  if (!PopupMenu) return;
  // Each item is looked for first, so a menu passed in repeatedly does not collect duplicates.
  if (!FindByTag(PopupMenu, cTagCopySeparator)) AddItem(PopupMenu, u"-", cTagCopySeparator);
  if (!FindByTag(PopupMenu, cTagCopyScripture))
    AddItem(PopupMenu, u"Copy Scripture to Clipboard", cTagCopyScripture)->OnClick = [this](TObject*) {
      CopyScriptureToClipboard();
    };
  TkvMenuUtils::AutoLineReduction(PopupMenu);
}

// A library id of -1 means that no single translation is shown, which is the state a collection is
// listed in.
bool TkvScriptureSelector::CanDelete() { return TkvBaseSelector::CanDelete() && LibraryID() == -1; }

String TkvScriptureSelector::DeleteQuestion(TkvCollectionLoadContext Context, int32_t Count) {
  // A scripture list deletes only from a collection.
  return TlmSelectorHelper::DeleteQuestion(true, Context, Count, u"reference", u"references");
}

bool TkvScriptureSelector::DoDeleteSelected() {
  // False means that deleting was not allowed or the question was not answered with Yes. After a
  // Yes the result is true, even when there was no list of ids to work on.
  if (!CanDelete()) return false;
  bool WantsDelete = false;
  if (CollectionItemRemoveDlg(DeleteQuestion(CollectionLoadCtx(), SelectedCount()), mtConfirmation, mbYesNo, 0, false,
                              WantsDelete, mrNo) != mrYes)
    return false;
  std::unique_ptr<TkvInt64List> IDs = BuildSelectionOrderedList();
  if (!IDs || !FDataSourceScripture) return true;
  // Cur holds BaseIDs for as long as All points into it, so it has to live until the loader calls
  // below are done.
  const TkvShownIDLists Cur = FDataSourceScripture->ShownIDLists();
  const TkvInt64List* All = Cur.BaseIDs.get();
  const String Path = IncludeTrailingPathDelimiter(FDataPath);
  // The way the collection is loaded decides what deleting means: excluding the ids, or taking
  // back an inclusion or an exclusion.
  switch (CollectionLoadCtx()) {
    case clcAll: TkvCollectionLoader::ExcludeCollectionIds(CollectionID(), *IDs, All, Path, lrtScriptures); break;
    case clcInclusions:
      TkvCollectionLoader::UnIncludeCollectionIds(CollectionID(), *IDs, All, Path, lrtScriptures);
      break;
    case clcExclusions:
      TkvCollectionLoader::UnExcludeCollectionIds(CollectionID(), *IDs, All, Path, lrtScriptures);
      break;
  }
  return true;
}

void TkvScriptureSelector::AddSelectedToPresentationAtIndex(TkvPresentation* DstPresentation, int32_t& Index,
                                                            TkvPresentation* GlobalTheme, const TRect& OutputSize) {
  DstPresentation->Lock();
  DstPresentation->BeginUpdate();
  std::unique_ptr<TkvPresentation> Built;
  try {
    // The theme comes from the slide before the insertion point: Index 5 asks for slide 4, while 0
    // and 1 both ask for slide 0.
    TkvPresentation* DefaultTheme = DstPresentation->GetNearestTheme(Index <= 1 ? 0 : Index - 1);
    Built.reset(TkvPresentationsLoader::ScriptureToPresentation(nullptr, *this, GlobalTheme, DefaultTheme, OutputSize,
                                                                OutputSize));
    if (Built) {
      TkvSlideList* Slides = Built->SlideList();
      // The elements are fixed on the built slides, before these are added to the destination.
      for (int32_t I = 0; I < Slides->Count(); ++I) Slides->Items(I)->FixScriptureElementsLow();
      DstPresentation->AddPresentationAtIndex(Built.get(), Index, false);
      DstPresentation->UpdateRevision();
    }
  } catch (...) {
    // Built is declared outside the try so that both paths can free it before the update ends and
    // the destination is unlocked.
    Built.reset();
    DstPresentation->EndUpdate();
    DstPresentation->UnLock();
    throw;
  }
  Built.reset();
  DstPresentation->EndUpdate();
  DstPresentation->UnLock();
}

void TkvScriptureSelector::AdaptSharedSelectorState(TkvDataSourceData* Data, TkvSelectorState* State) {
  TkvBaseSelector::AdaptSharedSelectorState(Data, State);
  // Runs after the base class's adaptation, because the remap replaces the selection and bookmarks
  // in State.
  RemapSavedSelection(Data, State);
}

void TkvScriptureSelector::RemapSavedSelection(TkvDataSourceData* Data, TkvSelectorState* State) {
  if (!Data || !State || !Data->VisibleIDs) return;
  const uint8_t Shown = uint8_t(Data->LibraryID & 0x7F);
  std::vector<uint64_t> Ids;
  if (State->SelectedRecIDs)
    State->SelectedRecIDs->ForEach(
        [&](void*, int64_t Value, bool&) { Ids.push_back(WithTranslation(uint64_t(Value), Shown)); }, nullptr);
  // Verses left over from earlier switches join the saved ones, so a verse missing in one
  // translation can be selected again in the next.
  for (int32_t I = 0; I < FOverflowSelections->Count(); ++I)
    Ids.push_back(WithTranslation(FOverflowSelections->Items()[I], Shown));
  // RowOf moves its cursor only forward, so verses must arrive in ascending order. The overflow
  // list is emptied once its content is in Ids and refilled below.
  std::sort(Ids.begin(), Ids.end());
  FOverflowSelections->Clear();
  const TkvInt64List& Rows = *Data->VisibleIDs;
  const int32_t RowCount = Rows.Count();
  // The row (1-based) covering a verse: walked with a cursor when the rows ascend by
  // reference, else looked for in every row.
  const bool Ascending = SameText(Data->SortField, u"reference") && Data->SortOrder == soAscending;
  const auto Covers = [&](int32_t Row, uint64_t Verse) {
    const uint64_t R = Rows.Items()[Row - 1];
    if (CompareTranBookChapter(R, Verse) != 0) return false;
    const int32_t V = ParseBibleIDVerseNo(R), W = ParseBibleIDVerseNo(Verse);
    // A row may hold several verses: one starting at 16 with a thru count of 2 covers 16, 17 and
    // 18, but not 19.
    return W >= V && W <= V + ParseBibleIDThruVerseCount(R);
  };
  int32_t Cursor = 1;
  const auto RowOf = [&](uint64_t Verse) {
    if (Ascending) {
      while (Cursor <= RowCount && CompareTranBookChapter(Rows.Items()[Cursor - 1], Verse) < 0) ++Cursor;
      // The cursor stops at the first row of the chapter and R searches on from there, so later
      // verses of the same chapter can still be matched from its start.
      for (int32_t R = Cursor; R <= RowCount && CompareTranBookChapter(Rows.Items()[R - 1], Verse) == 0; ++R)
        if (Covers(R, Verse)) return R;
      return 0;
    }
    // With another sort order the rows of a chapter need not be adjacent, so each lookup starts
    // from row 1.
    for (int32_t R = 1; R <= RowCount; ++R)
      if (Covers(R, Verse)) return R;
    return 0;
  };
  auto Selection = std::make_unique<TkvBucketList>(std::max<int32_t>(int32_t(Ids.size()), 16), 8);
  for (uint64_t ID : Ids) {
    // A saved id can span verses that are separate rows here: verse 16 with an extra count of 2 is
    // looked up as 16, 17 and 18, and each may be found or wait independently.
    const int32_t Extra = ParseBibleIDThruVerseCount(ID);
    TkvBibleIDRec Rec = ParseBibleID(ID);
    for (int32_t K = 0; K <= Extra; ++K) {
      TkvBibleIDRec V = Rec;
      V.VerseNo = uint8_t(Rec.VerseNo + K);
      V.ThruVerse = 0;
      const uint64_t Verse = ParseBibleIDRec(V);
      if (const int32_t Row = RowOf(Verse)) {
        const int64_t RowID = int64_t(Rows.Items()[Row - 1]);
        // Several verses can fall into one row, which must be listed only once.
        if (!Selection->Exists(RowID)) Selection->Add(RowID);
      } else {
        FOverflowSelections->Add(int64_t(Verse));
      }
    }
  }
  const auto Remap = [&](TkvSelectorBookMark& BookMark) {
    if (BookMark.RowID == 0) return;
    // Bookmarks do not follow the order of the ids above, so the forward-only cursor is put back
    // to the start for each.
    Cursor = 1;
    const int32_t Row = RowOf(WithTranslation(uint64_t(BookMark.RowID), Shown));
    // Without a covering row both index and row id become 0, so the bookmark does not keep
    // pointing at a row of the old translation.
    BookMark.Index = Row;
    BookMark.RowID = Row ? int64_t(Rows.Items()[Row - 1]) : 0;
  };
  Remap(State->ScrollBookMark);
  State->ScrollIndex = State->ScrollBookMark.Index;
  Remap(State->SelectedBookMark);
  // State takes over the new list, which frees the old one; its ids were copied into Ids at the
  // start.
  State->SelectedRecIDs = std::move(Selection);
}
