/*
 * Feeds the schedule selector's rows from a presentation layout database and connects that
 * selector to the slide thumbnail builder. A refresh pass turns the top-level items and their
 * slides into a node tree, painting fills one row at a time from that tree, and edited titles and
 * notes go back through SaveRowData. Two connections are opened on the same file: FDB serves
 * refresh, painting and saving, while the builder's find, build and save callbacks use FThreadDB.
 * A painted row without a usable picture asks the builder for one, which is rendered through the
 * show controller, stored, and then announced through DoChange. Where locks nest, the order is
 * renderer, controller, then the selector's FPresLock.
 */
#include "LMctrl.ScheduleSelector.FMX.h"

#include <algorithm>
#include <utility>

#include "KV.Bitmap.h"
#include "KV.BucketList.h"
#include "KV.DataSet.h"
#include "KV.DateUtils.h"
#include "KV.FileSearch.h"
#include "KV.GUID.h"
#include "KV.ImageList.h"
#include "KV.SQLDB.h"
#include "KV.SQLFilter.h"
#include "KV.SelectorNodes.h"
#include "KV.Thread.h"
#include "KV.Utils.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.FileMgr.h"
#include "LM.LabelInfo.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.MediaKindNames.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsQuickInfo.h"
#include "LM.PresentationsRenderer.h"
#include "LM.PresentationsShared.h"
#include "LM.ShowController.h"
#include "LM.SlideThumbnailBuilder.h"
#include "System.SysUtils.h"

namespace {

// A null thread counts as not aborted, so the pass can also run without a thread object.
bool Aborted(const TkvThread* Thread) { return Thread && Thread->AbortThread(); }

// The show controller's lock for the scope (nothing without a controller). A render also
// takes the controller's renderer, whose lock comes before the controller's.
class TShowControllerLock {
 public:
  explicit TShowControllerLock(TkvShowController* Controller, bool WithRenderer = false) : FController(Controller) {
    // Without a controller both pointers stay null, which turns Unlock and the destructor into
    // no-ops.
    if (!FController) return;
    FRenderer = WithRenderer ? FController->Renderer() : nullptr;
    if (FRenderer) FRenderer->Lock();
    FController->Lock();
  }
  ~TShowControllerLock() { Unlock(); }
  TShowControllerLock(const TShowControllerLock&) = delete;
  TShowControllerLock& operator=(const TShowControllerLock&) = delete;
  // Releases in the reverse order of the constructor. The pointers are nulled afterwards, so the
  // destructor does nothing more when a caller has already unlocked early, as OnThreadBuildImage
  // does after a failed render.
  void Unlock() {
    if (FController) FController->UnLock();
    if (FRenderer) FRenderer->UnLock();
    FController = nullptr;
    FRenderer = nullptr;
  }

 private:
  TkvShowController* FController;
  TkvPresentationsRenderer* FRenderer = nullptr;
};

// Types whose stored thumbnails also match the item's revision uid.
bool LookupUsesRevUID(TkvPresentationType T) {
  switch (T) {
    case ptPresentation:
    case ptPowerPoint:
    case ptTheme:
    case ptPresentationTheme:
    case ptSongTheme:
    case ptScriptureTheme: return true;
    default: return false;
  }
}

// The profile's presentation layouts database ("PresentationLayouts.db").
constexpr int32_t kPresentationLayoutsDBIndex = 11;
// The error number of a PowerPoint item whose file or library row is missing.
constexpr int32_t cPowerPointMissingError = 107;

// An existing field is returned as it is. Type and Calculated apply only when the field has to be
// added, so a repeated call for the same name adds no second field.
TkvField* EnsureField(TkvBaseDataSet* DataSet, const String& Name, TkvFieldType Type, bool Calculated) {
  if (TkvField* F = DataSet->FindField(Name)) return F;
  return DataSet->AddDefaultField(Name, Type, Calculated);
}

}  // namespace

// --- TkvScheduleExtraData ------------------------------------------------------------------

TkvScheduleExtraData::TkvScheduleExtraData(int32_t Count)
    : ErrorList(std::make_unique<TkvBucketList>(std::max(Count, 1), 1)) {
  // Count may be zero or negative: nothing is reserved then, while the bucket list above still
  // gets a size of at least 1.
  RevList.reserve(static_cast<size_t>(std::max(Count, 0)));
}

TkvScheduleExtraData::~TkvScheduleExtraData() = default;

// --- TkvDataSourceSchedule -----------------------------------------------------------------

TkvDataSourceSchedule::TkvDataSourceSchedule(TkvScheduleSelector* ParentSelector)
    : TkvDataSourceSelector(ParentSelector, true), FScheduleSelector(ParentSelector) {}

// CloseDB returns early when the source is not active, so the handle and the refresh thread are
// dealt with here once more. After a full CloseDB the handle pointer is already null and the
// delete has no effect.
TkvDataSourceSchedule::~TkvDataSourceSchedule() {
  CloseDB();
  delete FThumbnailBuilder;
  FThumbnailBuilder = nullptr;
  StopRefreshThread();
}

// Any database already open is closed first, so the call also serves to switch files. Without a
// thumbnail builder the source still works as active; GetThumbnail then supplies blank pictures of
// the right size.
void TkvDataSourceSchedule::OpenDB(const String& AFileName) {
  CloseDB();
  const String DataPath = GetFileMgr() ? GetFileMgr()->DataPath() : String();
  FDB = TlmDatabase::OpenPresentationLayout(AFileName, DataPath);
  FThreadDB = TlmDatabase::OpenPresentationLayout(AFileName, DataPath);
  FActive = true;
  TkvSlideThumbnailBuilder* Builder = FScheduleSelector ? FScheduleSelector->ThumbnailBuilder() : nullptr;
  if (!Builder) return;
  TkvSlideThumbnailBuilderHandle* H = Builder->CreateHandle();
  // The handle can be destroyed from elsewhere. Clearing the field here keeps GetThumbnail and
  // CloseDB from using a dangling pointer, and the comparison protects a newer handle that may
  // have taken its place.
  H->SetOnDestroy([this](TkvSlideThumbnailBuilderHandle* Sender) {
    if (FThumbnailBuilder == Sender) FThumbnailBuilder = nullptr;
  });
  H->SetOnFindImage([this](TkvSlideThumbnailBuilderHandle* Sender, TkvSlideThumbnailInfo* Info, TkvBitmap* Image) {
    return DoFindImage(Sender, Info, Image);
  });
  H->SetOnThreadSaveImages([this](TkvSlideThumbnailBuilderHandle* Sender, TkvSlideThumbnailInfo* Info) {
    DoThreadSaveImages(Sender, Info);
  });
  // The thumbnail size is asked for when the picture is built, not when it was requested, so a
  // size changed in between is respected.
  H->SetOnThreadBuildImage([this](TkvSlideThumbnailBuilderHandle* Sender, TkvSlideThumbnailInfo* Info) {
    int32_t W = 0, Ht = 0;
    FScheduleSelector->GetThumbnailSize(W, Ht);
    OnThreadBuildImage(Sender, Info, W, Ht);
  });
  H->SetOnChange([this](TkvSlideThumbnailBuilderHandle* Sender) { DoChange(Sender); });
  // Published last, once all callbacks are set, so no row can request a picture through a
  // half-prepared handle.
  FThumbnailBuilder = H;
}

// The order matters. The refresh thread reads FDB and the handle's callbacks read FThreadDB, so
// both are shut down before the two connections are released. A second call does nothing, because
// FActive is already false.
void TkvDataSourceSchedule::CloseDB() {
  if (!FActive) return;
  StopRefreshThread();
  if (TkvSlideThumbnailBuilderHandle* H = FThumbnailBuilder) {
    H->Reset(true);
    // Cleared before the delete, so the OnDestroy callback finds no match and leaves the field
    // alone.
    FThumbnailBuilder = nullptr;
    delete H;
  }
  FActive = false;
  if (FScheduleSelector) FScheduleSelector->NotifyConnections();
  FDB.reset();
  FThreadDB.reset();
}

TkvSQLiteDB* TkvDataSourceSchedule::GetDB() { return FDB.get(); }

String TkvDataSourceSchedule::GetDataPath() { return FDB ? FDB->DBFilePath() : String(); }

// The reference is copied under FPresLock, so the caller can go on using the theme after the lock
// is gone, even if the selector switches to another one meanwhile.
TkvPresentationRef TkvDataSourceSchedule::GlobalThemeOf(TkvScheduleSelector* S) {
  if (!S) return nullptr;
  std::lock_guard<TkvCriticalSection> Guard(*S->FPresLock);
  return S->FIGlobalTheme;
}

// Forces OnThreadBuildImage to load the presentation again for its next picture. The hash is read
// and written there under the controller's lock, so it is cleared under the same lock.
void TkvDataSourceSchedule::ClearLastPresHash() {
  TkvShowController* SC = FScheduleSelector ? FScheduleSelector->ShowController() : nullptr;
  TShowControllerLock Guard(SC);
  FLastPresHash.clear();
}

// --- the refresh pass ------------------------------------------------------------------------

void TkvDataSourceSchedule::LoadDataOnThread(TkvThread* Thread, TkvSelectorRefreshOptions, const String&, int32_t,
                                             TkvDataSourceData* NewData) {
  // Leaving here keeps NewData without nodes and without extra data.
  if (Aborted(Thread) || !FActive || !FDB) return;
  TkvSelectorRootNode* Root = NewData->RootNode.get();
  if (!Root) return;
  const bool CheckView = FScheduleSelector && FScheduleSelector->ScheduleCheckView();
  Root->BeginUpdate();
  // Ends the update on each way out, including the early return on abort and an exception from a
  // query.
  struct TEndUpdate {
    TkvSelectorRootNode* R;
    ~TEndUpdate() { R->EndUpdate(); }
  } EndUpdate{Root};
  std::unique_ptr<TkvDataSet> Items = FDB->ExecSQLResultTable(
      u"SELECT rowid, thumbnail_desired_rev, presentation_type FROM presentation WHERE group_level=0 ORDER BY "
      u"group_level, order_index");
  // Holds what the pass learns besides the nodes: the revisions of items and slides, and the row
  // ids of items without slides.
  auto* Extra = new TkvScheduleExtraData(Items->RecordCount());
  NewData->ExtraData = Extra;
  TkvField* ItemRowID = Items->GetField(0);
  TkvField* ItemRev = Items->GetField(1);
  TkvField* ItemType = Items->GetField(2);
  auto Slides = std::make_unique<TkvDataSet>();
  for (bool More = Items->First(); More; More = Items->Next()) {
    // Checked once per item. On abort the tree holds just the items read so far.
    if (Aborted(Thread)) return;
    const int64_t RowID = ItemRowID->AsInt64();
    FDB->ExecSQLWithTable(SQLFormat(u"SELECT rowid, thumbnail_desired_rev FROM slide WHERE presentation_id=%d AND "
                                    u"modified_theme_id is NULL ORDER BY order_index",
                                    {RowID}),
                          *Slides, false);
    // An item without slides gets neither a node nor a revision entry. Outside the check view its
    // row id goes to the error list instead.
    if (Slides->RecordCount() == 0) {
      if (!CheckView) Extra->ErrorList->Add(RowID);
      continue;
    }
    // The reference points into the vector. It stays valid while the slides are added below,
    // because the next entry is appended only in the next turn of the loop.
    TkvScheduleRevItem& Rev = Extra->RevList.emplace_back();
    Rev.RowID = RowID;
    Rev.Revision = ItemRev->AsInt64();
    TkvSelectorNode* Node = Root->AddChild(new TkvSelectorNode(RowID));
    // The check view shows items without their slides, so the revision entry keeps an empty slide
    // list and the node gets no children.
    if (CheckView) continue;
    const bool Media = IsMediaPresentationType(static_cast<TkvPresentationType>(ItemType->AsInteger()));
    // Media items get no expand button and no slide nodes, yet their slide revisions are still
    // recorded below.
    if (!Media) Node->SetOptions(TkvSelectorNodeOptions{snoAlwaysShowButton});
    TkvField* SlideRowID = Slides->GetField(0);
    TkvField* SlideRev = Slides->GetField(1);
    Rev.Slides.reserve(static_cast<size_t>(Slides->RecordCount()));
    for (bool S = Slides->First(); S; S = Slides->Next()) {
      const int64_t SID = SlideRowID->AsInt64();
      Rev.Slides.push_back({SID, SlideRev->AsInt64(), {}});
      // Slides and presentations are numbered by separate tables, so the record type is packed
      // into a slide's node row id. GetTrueRowID and GetRecTypeRowID take the two parts out again.
      if (!Media) Node->AddChild(new TkvSelectorNode(DBRowIDToRowID(SID, ScheduleRecTypeSlide)));
    }
  }
}

int32_t TkvDataSourceSchedule::GetRecType(int32_t Index) { return GetRecTypeRowID(GetRowID(Index)); }

// --- look-ups ---------------------------------------------------------------------------------

void TkvDataSourceSchedule::GetPresIDAndSlideNumFromIndex(int32_t Index, int64_t& PresID, int32_t& SlideNum) {
  // Index counts visible rows from 1, nodes from 0. If the first item is expanded, row 1 is the
  // item, row 2 its first slide and row 3 its second, so Index 3 gives that item's row id and
  // SlideNum 2. An item row gives SlideNum 1, and a row that does not exist gives PresID 0.
  PresID = 0;
  SlideNum = 1;
  TkvSelectorRootNode* Root = Data()->RootNode.get();
  TkvSelectorNode* Node = Root ? Root->GetNodeAtIndex(Index - 1) : nullptr;
  if (!Node) return;
  if (GetRecTypeRowID(Node->RowID()) == ScheduleRecTypeSlide) {
    TkvSelectorNode* Parent = Node->ParentNode();
    if (!Parent) return;
    PresID = Parent->RowID();
    SlideNum = Parent->IndexOfNode(Node) + 1;
  } else {
    PresID = Node->RowID();
  }
}

// Index is the slide number from 1. For an item with three child nodes, 1 to 3 give the slide's
// node row id, while 0 or 4 falls back to the item itself. The result is 0 when the source is
// inactive or the item is not found in the tree.
int64_t TkvDataSourceSchedule::GetSlideNodeRowID(int64_t PresRowID, int32_t Index) {
  if (!FActive) return 0;
  TkvSelectorRootNode* Root = Data()->RootNode.get();
  // IndexOf counts visible rows: the item's node is the visible node there (the slides of
  // an expanded item above come before it).
  const int32_t At = Root ? Root->IndexOf(PresRowID) : -1;
  TkvSelectorNode* Item = At >= 0 ? Root->GetNodeAtIndex(At) : nullptr;
  if (!Item) return 0;
  if (Index >= 1 && Index <= Item->ChildCount()) return Item->Children(Index - 1)->RowID();
  return PresRowID;
}

// --- row data ---------------------------------------------------------------------------------

bool TkvDataSourceSchedule::FillRowData(int32_t Index, TStrings* Fields, TkvBaseDataSet* DataSet) {
  auto* Table = dynamic_cast<TkvDataSet*>(DataSet);
  if (!FActive || !FDB || !Table || !FScheduleSelector) return false;
  TkvSelectorRootNode* Root = Data()->RootNode.get();
  TkvSelectorNode* Node = Root ? Root->GetNodeAtIndex(Index - 1) : nullptr;
  if (!Node) return false;
  TkvScheduleSelector* S = FScheduleSelector;
  const int64_t NodeRowID = Node->RowID();
  const int64_t RowID = GetTrueRowID(NodeRowID);
  const bool IsSlide = GetRecTypeRowID(NodeRowID) == ScheduleRecTypeSlide;

  // Names that need special work set a flag; the rest become extra columns. Each column starts
  // with a comma, so the text can follow the fixed columns and may be empty. On an item row,
  // title, thumbnail and notes give ", presentation.title, presentation.notes" plus WantThumbnail.
  // SLIDE_NO adds nothing, as it is computed from order_index below.
  bool WantCheck = false, WantAction = false, WantThumbnail = false, WantContent = false, WantIcon = false,
       WantErrorIcon = false, WantTextStyle = false;
  String Columns;
  const int32_t FieldCount = Fields ? Fields->Count() : 0;
  for (int32_t I = 0; I < FieldCount; ++I) {
    const String Name = Fields->Strings(I);
    if (Name.empty()) continue;
    const String U = AnsiUpperCase(Name);
    if (U == u"CHECKBOX") {
      WantCheck = true;
    } else if (U == u"ACTION") {
      WantAction = true;
    } else if (U == u"SLIDE_NO") {
    } else if (U == u"THUMBNAIL") {
      WantThumbnail = true;
    } else if (U == u"CONTENT") {
      WantContent = true;
    } else if (U == u"ICON") {
      WantIcon = true;
    } else if (U == u"TITLE" && IsSlide) {
      // Only slide rows come here. An item's title ends up in the last branch and is read as an
      // ordinary presentation column.
      WantContent = true;
      Columns += u", slide." + Name;
    } else if (U == u"PRESENTATION_TYPE") {
      // The type exists on the presentation, so it is taken from that table for slide rows too.
      Columns += u", presentation." + Name;
    } else if (U == u"ERROR_ICON") {
      WantErrorIcon = true;
    } else if (U == u"TEXTSTYLE") {
      WantTextStyle = true;
    } else if (IsSlide) {
      Columns += u", slide." + Name;
    } else {
      Columns += u", presentation." + Name;
    }
  }

  // The code after the query uses rowid, textstyle, rectype and $enabled without a null check, so
  // they have to exist whatever fields the layout asked for.
  EnsureField(Table, u"$enabled", dtBoolean, true);
  EnsureField(Table, u"slide_no", dtInt, false);
  EnsureField(Table, u"rowid", dtInt64, false);
  EnsureField(Table, u"rectype", dtByte, true);
  EnsureField(Table, u"textstyle", dtInt, false);
  if (WantCheck) EnsureField(Table, u"checkbox", dtStr, false);
  if (WantAction) {
    EnsureField(Table, u"action", dtStr, false);
    EnsureField(Table, u"action:visible", dtBoolean, false);
  }

  TkvPresentationType PresType = ptNone;
  bool Ready = false;
  int32_t ErrorNo = 0;
  int64_t DesiredRev = 0;
  std::unique_ptr<TkvPresentationsQuickInfo> Info;
  String SQL;
  int64_t PresRowID = RowID;
  if (!IsSlide) {
    if (!S->GetScheduleInfo(NodeRowID, PresType, Ready, ErrorNo, DesiredRev)) return false;
    if (!S->LoadPresentationIfNeeded(PresType, 0, RowID, 0, DesiredRev, Info)) return false;
    if (WantIcon) EnsureField(Table, u"icon", dtPNG, false);
    // Both queries name the presentation's row id pres_rowid, so the check list, the thumbnail
    // call and SaveRowData can read it without knowing the kind of row.
    SQL = SQLFormat(
        u"SELECT presentation.rowid as pres_rowid, presentation_type, thumbnail_rev, "
        u"thumbnail_desired_rev, ready, error_no, pptState %s FROM presentation WHERE rowid=%d LIMIT 1",
        {Columns, RowID});
  } else {
    TkvSelectorNode* Parent = Node->ParentNode();
    // A slide node needs an item above it; one that hangs directly below the root has no
    // presentation to read from.
    if (!Parent || Parent == Root) return false;
    PresRowID = Parent->RowID();
    // The item is looked up and loaded first, then the slide. The slide's type and revision go
    // into their own variables, so PresType keeps the presentation's type for the rest of the
    // method.
    if (!S->GetScheduleInfo(PresRowID, PresType, Ready, ErrorNo, DesiredRev)) return false;
    if (!S->LoadPresentationIfNeeded(PresType, 0, PresRowID, 0, DesiredRev, Info)) return false;
    TkvPresentationType SlideType = ptNone;
    int64_t SlideRev = 0;
    if (!S->GetScheduleInfo(NodeRowID, SlideType, Ready, ErrorNo, SlideRev)) return false;
    if (!S->LoadPresentationIfNeeded(PresType, 1, PresRowID, RowID, SlideRev, Info)) return false;
    if (WantContent) {
      EnsureField(Table, u"title", dtStr, true);
      EnsureField(Table, u"content", dtStr, true);
    }
    // order_index is always selected here because the slide number is derived from it. The ready,
    // error and state columns come from the presentation, as slides share them.
    SQL = SQLFormat(
        u"SELECT slide.rowid as slide_rowid, slide.order_index, slide.thumbnail_rev, "
        u"slide.thumbnail_desired_rev, presentation.rowid as pres_rowid, presentation.presentation_type, "
        u"presentation.thumbnail_desired_rev as pres_thumbnail_desired_rev, presentation.ready, "
        u"presentation.error_no, presentation.pptState %s FROM slide JOIN presentation ON "
        u"presentation.rowid = slide.presentation_id WHERE slide.rowid=%d LIMIT 1",
        {Columns, RowID});
  }
  if (WantThumbnail) EnsureField(Table, u"thumbnail", dtJPEG, false);
  FDB->ExecSQLWithTable(SQL, *Table, false);
  if (!Table->First()) return false;

  // The node's row id is stored, record type included, so that SaveRowData can tell a slide row
  // from an item row.
  Table->FindField(u"rowid")->SetAsInt64(NodeRowID);
  Table->FindField(u"textstyle")->SetAsInteger(300);
  Table->FindField(u"rectype")->SetAsByte(IsSlide ? 1 : 0);
  TkvSelectorLayout* Layout = S->ActiveLayout();

  if (IsSlide && WantContent && Info) {
    // Only the first line of the title is shown and used to look up the label colours; an empty
    // title takes the empty label's colours.
    const String Title = FirstLine(Info->Title);
    const String& Content = Info->Content;
    const int32_t SlideNo = Table->FindField(u"order_index")->AsInteger() + 1;
    Table->FindField(u"slide_no")->SetAsInteger(SlideNo);
    Table->FindField(u"title")->SetAsString(Title);
    Table->FindField(u"content")->SetAsString(Content);
    std::unique_ptr<TlmLabelInfo> Label =
        Title.empty() ? GetEmptyLabelInfo() : GetLabelInfo(Title, Info->TextStyle, false);
    const TAlphaColor BK = Label ? Label->BKColor() : 1;
    const TAlphaColor TX = Label ? Label->TXColor() : 1;
    Label.reset();
    TkvSelectorView* View = Layout ? Layout->GetViewByRecType(ScheduleRecTypeSlide) : nullptr;
    // The cell belongs to the layout's view and is reused for each slide row. Both branches
    // therefore set colour, placeholder and font style, otherwise a row would show what the
    // previous one left behind.
    if (auto* Cell = View ? dynamic_cast<TkvSelectorTextCell*>(View->GetItemByName(u"title")) : nullptr) {
      Cell->Fill()->SetKind(TBrushKind::Solid);
      Cell->Fill()->SetColor(BK);
      if (!Title.empty() || !Content.empty()) {
        Cell->SetTextColorNoChange(TX);
        Cell->SetEmptyTextNoChange(String());
        Cell->SetFontStyleLow(TFontStyles{TFontStyle::fsBold});
      } else {
        Cell->SetTextColorNoChange(1);
        // A slide with neither title nor content shows its number instead: order_index 0 reads
        // "Slide 1".
        Cell->SetEmptyTextNoChange(u"Slide " + IntToStr(SlideNo));
        Cell->SetFontStyleLow(TFontStyles());
      }
    }
    if (WantTextStyle) Table->FindField(u"textstyle")->SetAsInteger(Info->TextStyle);
  }

  if (!IsSlide && S->ScheduleCheckList()) {
    // An item is ticked when its row id is in the check list. The action field is hidden when the
    // selector has no action text for the item.
    const int64_t PresID = Table->FindField(u"pres_rowid")->AsInt64();
    if (WantCheck)
      Table->FindField(u"checkbox")->SetAsString(S->ScheduleCheckList()->IndexOf(PresID) >= 0 ? u"\u2713" : u"");
    if (WantAction) {
      const String Action = S->GetActionStr(PresID);
      Table->FindField(u"action")->SetAsString(Action);
      Table->FindField(u"action:visible")->SetAsBoolean(!Action.empty());
    }
  }

  if (!IsSlide && WantIcon) {
    if (TkvField* Icon = Table->FindField(u"icon")) {
      const float Side = static_cast<float>(S->IconSize());
      TkvImageCollectionList::LoadBitmap(*Icon->GetBitmap(), S->ImageCollectionName(), PresentationTypeToName(PresType),
                                         TSizeF(Side, Side), S->Canvas() ? S->Canvas()->Scale() : 1.0f);
    }
  }

  // The values just read from the row replace those from GetScheduleInfo. CheckPowerPointReady may
  // then correct them against the file and the library.
  Ready = Table->FindField(u"ready")->AsBoolean();
  ErrorNo = Table->FindField(u"error_no")->AsInteger();
  int32_t PptState = Table->FindField(u"pptState")->AsInteger();
  int32_t OrderIndex = 0;
  if (!IsSlide) {
    // An item query carries order_index only if the layout asked for it; otherwise 0 stays as the
    // fallback position.
    if (TkvField* F = Table->FindField(u"order_index")) OrderIndex = F->AsInteger();
  }
  // Only an item row may take over library changes. An expanded item with ten slides would
  // otherwise repeat that work for each of its slide rows.
  CheckPowerPointReady(Info.get(), PresType, OrderIndex, PresRowID, Ready, ErrorNo, PptState, !IsSlide);
  Info.reset();

  if (Table->FindField(u"thumbnail")) {
    TkvSelectorView* View = Layout ? Layout->GetViewByRecType(IsSlide ? 1 : 0) : nullptr;
    auto* Cell = View ? dynamic_cast<TkvSelectorImageCell*>(View->GetItemByName(u"thumbnail")) : nullptr;
    int32_t W = 0, H = 0;
    // Node row id and table row ids are passed separately: the first identifies the row in the
    // cell's cache, the others find the data. The slide id is 0 for an item row, which selects the
    // item's own picture.
    S->GetThumbnailSize(W, H);
    GetThumbnail(FThumbnailBuilder, Cell, RowID, NodeRowID, Table->FindField(u"pres_rowid")->AsInt64(),
                 IsSlide ? Table->FindField(u"slide_rowid")->AsInt64() : 0, W, H, Table);
  }
  if (WantErrorIcon && S->ErrorIcon()) S->ErrorIcon()->SetVisible(ErrorNo != 0);
  if (!IsSlide) {
    TkvSelectorView* View = Layout ? Layout->GetViewByRecType(ScheduleRecTypePresentation) : nullptr;
    // The suffix is set on every item row, because an empty one has to remove the text that
    // another row left in the shared cell.
    if (auto* Cell = View ? dynamic_cast<TkvSelectorTextCell*>(View->GetItemByName(u"title")) : nullptr)
      Cell->SetSufix(PresType == ptPowerPoint && ErrorNo == 0 && !Ready ? String(u" - Extracting slides...")
                                                                        : String());
  }
  // A PowerPoint item whose file is missing is reported as ready with error 107, so its row is
  // enabled and shows the error icon. One still being extracted is not ready and is disabled.
  Table->FindField(u"$enabled")->SetAsBoolean(Ready);
  return true;
}

// Brings the flags of a PowerPoint item in line with its file and, for a file in the presentations
// folder, with the library's row. The results go back through the three references; other types
// and a missing Info leave them untouched.
void TkvDataSourceSchedule::CheckPowerPointReady(TkvPresentationsQuickInfo* Info, TkvPresentationType PresentationType,
                                                 int32_t OrderIndex, int64_t PresRowID, bool& Ready, int32_t& ErrorNo,
                                                 int32_t& PptState, bool AllowWrite) {
  if (!Info || PresentationType != ptPowerPoint) return;
  const String FileName = Info->PowerPointFileName;
  TkvFileSearch Search(FileName, 0);
  if (FileName.empty() || !Search.Found()) {
    Ready = true;
    ErrorNo = cPowerPointMissingError;
    PptState = 0;
    return;
  }
  bool Changed = false;
  // A different size or date matters only while the item counts as ready. It then falls back to
  // not ready, no error and state 0, because its slides no longer match the file.
  if (!(Search.Size() == Info->PowerPointSize &&
        CompareFileDates(Search.TimeStamp(), Info->PowerPointModifiedDate) == 0) &&
      Ready) {
    Ready = false;
    ErrorNo = 0;
    PptState = 0;
    Changed = true;
  }
  TlmFileMgr* FM = GetFileMgr();
  const String Relative = FM ? AbsolutePathToRelativePath(*FM, FileName) : FileName;
  // The kind of path decides who is in charge: for a file below the presentations folder the
  // library's flags win, for any other file the schedule's own row is updated.
  if (GetRelativePathType(Relative) == rptPresentations) {
    std::unique_ptr<TkvDataSet> Row = FDB->ExecSQLResultTable(
        SQLFormat(u"SELECT rowid, ready, error_no, pptState, presentation_id FROM %s.file_item WHERE file_item_uid=%s "
                  u"OR (path=%s AND filename=%s) LIMIT 1",
                  {FDB->SQLDBPrefix(u"presentations"), QuotedStr(Info->PowerPointUID),
                   QuotedStr(ExtractRelativePath(Relative)), QuotedStr(ExtractFileName(FileName))}));
    // The library row is looked up by uid or by path and name. If neither matches, the outcome is
    // the same as for a missing file, although the file itself is there.
    if (!Row->First()) {
      Ready = true;
      ErrorNo = cPowerPointMissingError;
      PptState = 0;
    } else {
      bool LibReady = false;
      int32_t LibError = 0, LibState = 0;
      // The flags are asked for this computer's row id, or 0 when there is no file manager.
      TlmLocalReadyStateDB::GetReadyFlags(*FDB, *Row, ptPowerPoint, LibReady, LibError, LibState,
                                          FM ? FM->ComputerRowID() : 0);
      if (LibReady != Ready || LibError != ErrorNo || LibState != PptState) {
        Ready = LibReady;
        ErrorNo = LibError;
        PptState = LibState;
        if (AllowWrite) {
          // While the library is unfinished or reports an error there are no new slides to take
          // over, so only the flags are copied. Once it is ready without an error, the whole
          // presentation is fetched from the library and replaces the schedule's copy.
          if (!LibReady || LibError != 0) {
            FDB->ExecSQL(SQLFormat(u"UPDATE presentation SET ready=%d, error_no=%d, pptState=%d WHERE rowid=%d",
                                   {int32_t(Ready), ErrorNo, PptState, PresRowID}));
          } else {
            const int64_t LibPresID = Row->FindField(u"presentation_id")->AsInt64();
            const String DataPath = FM ? FM->DataPath() : String();
            std::unique_ptr<TkvSQLDB> LibDB = TlmDatabase::OpenPresentationLayout(
                DataPath + TlmDatabase::DBFileName(kPresentationLayoutsDBIndex), DataPath);
            // Held in a local reference for the whole load, so the theme object passed below stays
            // alive.
            const TkvPresentationRef Global = GlobalThemeOf(FScheduleSelector);
            std::unique_ptr<TkvPresentation> Lib(TkvPresentationsLoader::DBToPresentation(
                FM, nullptr, LibDB.get(), String(), Global ? Global->GetObject() : nullptr, nullptr,
                FM ? FM->MediaDataPath() : String(), String(), LibPresID, false, false));
            if (Lib) {
              Lib->SetReady(LibReady);
              Lib->SetErrorNo(LibError);
              Lib->SetpptState(LibState);
              // Reading the stored copy and writing the new one share a transaction, so a failure
              // in between leaves the schedule's presentation as it was.
              FDB->BeginTransactionImmediate();
              try {
                std::unique_ptr<TkvPresentation> Old = FScheduleSelector->LoadFromScheduleDB(PresRowID);
                TkvPresentationsLoader::AssignRowIDs(Lib.get(), Old.get());
                // The stored copy's place: the row may not carry "order_index" for this layout.
                TkvPresentationsLoader::PresentationToDB(FM, *FDB, Lib.get(), 0, Old ? Old->OrderIndex() : OrderIndex,
                                                         false, true);
                FDB->Commit();
              } catch (...) {
                FDB->Rollback();
                throw;
              }
              // The row is painting now: the new rows are taken over once this paint pass
              // has ended.
              if (const Ref<IkvMsgHandle>& H = FScheduleSelector->MsgHandle())
                H->PostMessage(KVSELECTOR_MSG_REFRESH_DATA, 0, 0);
            }
          }
        }
      }
    }
  } else if (Changed) {
    // The new desired revision makes the stored picture out of date: DoFindImage looks for a
    // thumbnail_rev equal to the desired revision and no longer finds one, so a fresh picture is
    // built.
    FDB->ExecSQL(SQLFormat(
        u"UPDATE presentation SET thumbnail_desired_rev=%d, ready=%d, error_no=%d, pptState=%d WHERE rowid=%d",
        {GetGlobalGUID()->GetSeq64Int(), int32_t(Ready), ErrorNo, PptState, PresRowID}));
  }
  if (Changed) {
    Info->PowerPointSize = Search.Size();
    Info->PowerPointModifiedDate = Search.TimeStamp();
  }
}

// Writes an edited title and notes of an item row. Slide rows, rows without pres_rowid and rows
// without edits return true with nothing written. A database error is passed on after the
// rollback.
bool TkvDataSourceSchedule::SaveRowData(TkvBaseDataSet* DataSet, int64_t RowID) {
  if (GetRecTypeRowID(RowID) == ScheduleRecTypeSlide || !FDB || !DataSet) return true;
  TkvField* PresField = DataSet->FindField(u"pres_rowid");
  if (!PresField) return true;
  TkvField* TitleField = DataSet->FindField(u"title");
  TkvField* NotesField = DataSet->FindField(u"notes");
  const bool TitleModified = TitleField && TitleField->Modified();
  const bool NotesModified = NotesField && NotesField->Modified();
  if (!TitleModified && !NotesModified) return true;
  const int64_t PresRowID = PresField->AsInt64();
  bool MarkModified = false;
  bool TitleChanged = false;
  String NewTitle;
  FDB->BeginTransactionImmediate();
  try {
    // Ends either UPDATE below, with the WHERE clause included. It is built once, so a title and
    // notes changed together get the same revision uid and layout revision.
    const String Suffix = SQLFormat(u", presentation_rev_uid=%s, layout_revision=%d WHERE rowid=%d",
                                    {QuotedStr(NewGUIDString()), GetGlobalGUID()->GetSeq64Int(), PresRowID});
    if (TitleModified) {
      std::unique_ptr<TkvDataSet> Row = FDB->ExecSQLResultTable(SQLFormat(
          u"SELECT presentation_type, presentation_uid, title FROM presentation WHERE rowid=%d", {PresRowID}));
      NewTitle = TitleField->AsString();
      // A field can be marked as modified and still hold the old text, for example after typing a
      // letter and deleting it. Comparing with the stored title avoids a new revision and a
      // schedule marked as changed for nothing.
      if (Row->First() && NewTitle != Row->GetField(2)->AsString()) {
        FDB->ExecSQL(SQLFormat(u"UPDATE presentation SET title=%s", {QuotedStr(NewTitle)}) + Suffix);
        const auto Type = static_cast<TkvPresentationType>(Row->GetField(0)->AsInteger());
        // Relies on the media types lying together in the enumeration from ptVideo to ptAudio.
        // Their title is kept a second time in the resource table, under the presentation's uid,
        // and both have to agree.
        if (Type >= ptVideo && Type <= ptAudio)
          FDB->ExecSQL(SQLFormat(u"UPDATE resource SET title=%s WHERE resource_uid=%s",
                                 {QuotedStr(NewTitle), QuotedStr(Row->GetField(1)->AsString())}));
        MarkModified = true;
        TitleChanged = true;
      }
    }
    if (NotesModified) {
      const String Old =
          FDB->ExecSQLResultString(SQLFormat(u"SELECT notes FROM presentation WHERE rowid=%d", {PresRowID}));
      const String Notes = NotesField->AsString();
      if (Notes != Old) {
        FDB->ExecSQL(SQLFormat(u"UPDATE presentation SET notes=%s", {QuotedStr(Notes)}) + Suffix);
        MarkModified = true;
      }
    }
    FDB->Commit();
  } catch (...) {
    // The editor opens again with the unedited text.
    FDB->Rollback();
    throw;
  }
  // Reached only after the commit. After a failure the fields stay marked as modified, so the edit
  // can be saved again.
  if (TitleField) TitleField->SetModified(false);
  if (NotesField) NotesField->SetModified(false);
  if (TitleChanged && FScheduleSelector && FScheduleSelector->PresenationInfo())
    FScheduleSelector->PresenationInfo()->UpdateTitle(PresRowID, NewTitle, true);
  if (MarkModified && FScheduleSelector) FScheduleSelector->SetModified(true);
  return true;
}

void TkvDataSourceSchedule::DoPrepareEnd() {
  TkvDataSourceSelector::DoPrepareEnd();
  if (FThumbnailBuilder && FScheduleSelector) {
    TkvScheduleSelector* S = FScheduleSelector;
    // After scrolling, pictures still waiting for rows that are out of view are dropped, so the
    // builder spends its time on rows the user can see.
    FThumbnailBuilder->RemoveInvalidWantedThumbnails([S](int64_t RowID) { return S->IsRowIDInView(RowID); });
  }
}

// --- thumbnails -------------------------------------------------------------------------------

void TkvDataSourceSchedule::GetThumbnail(TkvSlideThumbnailBuilderHandle* ThumbnailBuilder,
                                         TkvSelectorImageCell* ThumbnailCell, int64_t, int64_t NodeRowID,
                                         int64_t PresRowID, int64_t SlideRowID, int32_t ThumbWidth, int32_t ThumbHeight,
                                         TkvBaseDataSet* DataSet) {
  // Tells which revision the row's picture belongs to: empty without a builder or database, 0
  // while the picture is still to be built, otherwise the revision of the picture.
  TkvField* CacheRev = EnsureField(DataSet, u"$cache_rev_thumbnail", dtInt64, false);
  CacheRev->Clear();
  TkvField* Thumb = DataSet->FindField(u"thumbnail");
  if (!ThumbnailBuilder || !FDB) {
    if (Thumb && Thumb->GetBitmap()->Empty()) Thumb->GetBitmap()->SetSize(ThumbWidth, ThumbHeight);
    return;
  }
  std::unique_ptr<TkvSlideThumbnailInfo, void (*)(TkvSlideThumbnailInfo*)> Info(
      ThumbnailBuilder->CreateThumbnailInfo(*FDB, NodeRowID, PresRowID, SlideRowID, ThumbHeight),
      [](TkvSlideThumbnailInfo* I) { delete I; });
  CacheRev->SetAsInt64(Info->Revision);
  // If the cell already caches this row at this revision, the field is left as it is and no
  // picture is read from the database.
  if (!ThumbnailCell || !ThumbnailCell->ThumbnailExistsInCache(NodeRowID, Info->Revision)) {
    if (Thumb) {
      TkvFieldBitmap* Bitmap = Thumb->GetBitmap();
      // A picture that is not available yet is ordered from the builder. The revision goes back to
      // 0, so the blank shown meanwhile is not taken for the finished picture.
      if (!ThumbnailBuilder->GetThumbnail(Info.get(), Bitmap, false)) {
        CacheRev->SetAsInt64(0);
        ThumbnailBuilder->BuildThumbnail(Info.get());
      }
      // A blank of the right size keeps the row's place until DoChange has the cell painted again.
      if (Bitmap->Empty()) Bitmap->SetSize(ThumbWidth, ThumbHeight);
    }
  }
}

// Finds a slide's row, or the presentation's own when SlideUID is empty, by uid instead of row id.
// DoFindImage asks for thumbnail_rev, a picture already stored at this revision.
// DoThreadSaveImages asks for thumbnail_desired_rev, a row that still wants this revision.
// Presentations, PowerPoint items and themes must also match the revision uid; for other types
// that condition is left empty.
String TkvDataSourceSchedule::ThumbnailLookupSQL(TkvSlideThumbnailInfo* ThumbnailInfo, const String& Column,
                                                 const String& RevColumn) {
  const String Cond =
      LookupUsesRevUID(ThumbnailInfo->PresentationType)
          ? SQLFormat(u"AND presentation.presentation_rev_uid=%s", {QuotedStr(ThumbnailInfo->PresentationRevUID)})
          : String();
  if (!ThumbnailInfo->SlideUID.empty())
    return SQLFormat(
        u"SELECT slide.%s FROM slide LEFT JOIN presentation ON slide.presentation_id=presentation.rowid "
        u"WHERE presentation.presentation_uid=%s %s AND slide.slide_uid=%s AND slide.%s=%d LIMIT 1",
        {Column, QuotedStr(ThumbnailInfo->PresentationUID), Cond, QuotedStr(ThumbnailInfo->SlideUID), RevColumn,
         ThumbnailInfo->Revision});
  return SQLFormat(u"SELECT %s FROM presentation WHERE presentation_uid=%s %s AND %s=%d LIMIT 1",
                   {Column, QuotedStr(ThumbnailInfo->PresentationUID), Cond, RevColumn, ThumbnailInfo->Revision});
}

// Media pictures are not looked up here. Image may be null, in which case the call only tells
// whether a usable picture is stored.
bool TkvDataSourceSchedule::DoFindImage(TkvSlideThumbnailBuilderHandle*, TkvSlideThumbnailInfo* ThumbnailInfo,
                                        TkvBitmap* Image) {
  if (ThumbnailInfo->ThumbItemType == sttMedia || !FThreadDB) return false;
  std::unique_ptr<TkvDataSet> Row =
      FThreadDB->ExecSQLResultTable(ThumbnailLookupSQL(ThumbnailInfo, u"thumbnail", u"thumbnail_rev"));
  if (!Row->First()) return false;
  TkvFieldBitmap* Stored = Row->GetField(0)->GetBitmap();
  // The height has to match exactly: a picture stored 90 high is refused when Size is 120, and is
  // built again at the new size.
  if (!Stored || Stored->Empty() || Stored->Height() != ThumbnailInfo->Size) return false;
  if (Image) Image->Assign(Stored);
  return true;
}

// Called once per finished picture and then with null to end the batch. The first picture takes
// the controller's lock and starts a transaction; both stay open across the calls until the null
// call commits. A scoped lock would be released too early, so each failure path has to unlock by
// hand.
void TkvDataSourceSchedule::DoThreadSaveImages(TkvSlideThumbnailBuilderHandle*, TkvSlideThumbnailInfo* ThumbnailInfo) {
  if (!FDB || !FThreadDB) return;
  TkvShowController* SC = FScheduleSelector->ShowController();
  if (ThumbnailInfo) {
    if (!FTNBTranStarted) {
      if (SC) SC->Lock();
      try {
        FThreadDB->BeginTransactionImmediate(50);
      } catch (...) {
        if (SC) SC->UnLock();
        throw;
      }
      FTNBTranStarted = true;
    }
    // A failed write ends the batch here: its pictures are dropped and the controller is
    // free again, so the next batch starts afresh.
    try {
      TkvInt64List IDs;
      FThreadDB->ExecSQLWithIntArray(ThumbnailLookupSQL(ThumbnailInfo, u"rowid", u"thumbnail_desired_rev"), IDs, false,
                                     slaCopy);
      // If the item was edited while its picture was being rendered, its desired revision has
      // moved on and no row matches. The outdated picture is then not stored.
      if (IDs.Count() > 0) {
        const String Filter = IDListToSQLFilter(IDs, u"rowid");
        const String SQL = !ThumbnailInfo->SlideUID.empty()
                               ? SQLFormat(u"UPDATE slide SET thumbnail=?, thumbnail_rev=%d WHERE %s",
                                           {ThumbnailInfo->Revision, Filter})
                               : SQLFormat(u"UPDATE presentation SET thumbnail=?, thumbnail_rev=%d WHERE %s",
                                           {ThumbnailInfo->Revision, Filter});
        TMemoryStream* Stream = ThumbnailInfo->Stream();
        // The blob is read from the current position, so the stream is rewound first.
        Stream->SetPosition(0);
        FThreadDB->UpdateBlob(SQL, *Stream);
      }
    } catch (...) {
      FTNBTranStarted = false;
      FThreadDB->Rollback();
      if (SC) SC->UnLock();
      throw;
    }
  } else if (FTNBTranStarted) {
    // A null call without a started batch skips this branch, so it does not release a lock that
    // was never taken.
    FTNBTranStarted = false;
    try {
      FThreadDB->Commit();
    } catch (...) {
      FThreadDB->Rollback();
      if (SC) SC->UnLock();
      throw;
    }
    if (SC) SC->UnLock();
  }
}

// Turns the builder's list of changed row ids into repaints. Rows that are no longer in the tree
// are skipped; the others go from the tree's count from 0 to the selector's count from 1.
void TkvDataSourceSchedule::DoChange(TkvSlideThumbnailBuilderHandle* Sender) {
  std::unique_ptr<TkvInt64List> List = Sender->GetAndClearChangeList();
  if (!List || !FScheduleSelector) return;
  TkvSelectorRootNode* Root = Data()->RootNode.get();
  if (!Root) return;
  for (int32_t I = 0; I < List->Count(); ++I) {
    const int32_t At = Root->IndexOf(static_cast<int64_t>(List->Items()[I]));
    if (At >= 0) FScheduleSelector->InvalidateCellForIndex(At + 1, u"SlideHolder");
  }
}

// --- rendering --------------------------------------------------------------------------------

bool TkvDataSourceSchedule::RenderThumbnail(TkvShowController* ShowController, TkvPresentation*, TkvSlide* Slide) {
  ShowController->GoLive(lsSlide, Slide, false, true);
  return ShowController->ThumbnailResultGood();
}

// Gives false when there is no renderer or context to reset, and the caller then does not try
// again.
bool TkvDataSourceSchedule::ResetRenderContext(TkvShowController* ShowController) {
  TkvPresentationsRenderer* R = ShowController->Renderer();
  return R && R->Context() && R->Context()->ResetNow();
}

// Renders one picture into ThumbnailInfo. The presentation loaded last stays in the controller, so
// further slides of the same item need no new load. A missing controller, presentation or slide
// ends the call without a picture.
void TkvDataSourceSchedule::OnThreadBuildImage(TkvSlideThumbnailBuilderHandle*, TkvSlideThumbnailInfo* ThumbnailInfo,
                                               int32_t ThumbWidth, int32_t ThumbHeight) {
  TkvScheduleSelector* S = FScheduleSelector;
  TkvShowController* SC = S ? S->ShowController() : nullptr;
  if (!SC || !FThreadDB) return;
  // A render that fails is tried once more after a successful reset of the rendering
  // context; one that fails again ends without a picture.
  for (int32_t Attempt = 0; Attempt < 2; ++Attempt) {
    // Locked anew for each attempt, because the reset between two attempts runs with both locks
    // released.
    TShowControllerLock Guard(SC, true);
    SC->SetOutputSize(TRect(0, 0, ThumbWidth, ThumbHeight));
    SC->SetTargetSize(S->OutputSize());
    const int64_t PresRowID = ThumbnailInfo->PresRowID;
    const int64_t SlideRowID = ThumbnailInfo->SlideRowID;
    TkvPresentation* P = nullptr;
    TkvSlide* Slide = nullptr;
    // A slide that is not found may only mean that the loaded copy is out of date. The first miss
    // clears the hash, so the second turn loads the presentation again; a second miss gives up.
    for (int32_t Load = 0; Load < 2; ++Load) {
      TkvPresentationType PresType = ptNone;
      bool Ready = false;
      int32_t ErrorNo = 0;
      int64_t DesiredRev = 0;
      S->GetScheduleInfo(PresRowID, PresType, Ready, ErrorNo, DesiredRev);
      const String Hash = TkvPresentationsLoader::PresDBToHash(*FThreadDB, PresRowID);
      // Both tests are needed. The hash notices changed data or another item, the search notices
      // that the controller's list was emptied, for example by a load that failed after the
      // clearing below.
      if (Hash != FLastPresHash || !SC->FindPresentationByDBID(PresRowID)) {
        SC->ClearPresentations();
        const TkvPresentationRef Default = S->GetDefaultTheme(PresType);
        const TkvPresentationRef Global = GlobalThemeOf(S);
        // The controller's list owns what it loads.
        TkvPresentationsLoader::DBToPresentation(
            GetFileMgr(), SC->PresentationList(), FThreadDB.get(), String(), Global ? Global->GetObject() : nullptr,
            Default ? Default->GetObject() : nullptr, FThreadDB->DBFilePath() + u"media/", String(), PresRowID,
            S->PreferDBGlobal(), true);
        FLastPresHash = Hash;
      }
      P = SC->FindPresentationByDBID(PresRowID);
      if (!P) return;
      if (SlideRowID == 0) {
        // The revision is taken from the copy being rendered, which may be newer than the request.
        // DoThreadSaveImages matches on it, so it has to describe the picture really drawn.
        ThumbnailInfo->Revision = P->ThumbDesiredRev();
        SC->SetClearScreen(PresType != ptWeb && PresType != ptPowerPoint);
        P->SetWantThumbnail(true);
        P->SetCurrentSlideNumLow(1);
        Slide = P->CurrentSlide();
        break;
      }
      // For a slide the presentation's own thumbnail is switched off, since the picture is read
      // from the slide afterwards.
      Slide = P->FindSlideByID(SlideRowID);
      if (Slide) {
        ThumbnailInfo->Revision = Slide->ThumbDesiredRev();
        P->SetWantThumbnail(false);
        SC->SetClearScreen(false);
        break;
      }
      FLastPresHash.clear();
      if (Load == 1) return;
    }
    // An item without a current slide leaves the loop above with a null pointer and ends here.
    if (!Slide) return;
    // Has to be matched by EndLoad on every way out below: the exception, the failed render and
    // the normal end.
    P->BeginLoad();
    bool Good = false;
    try {
      Good = RenderThumbnail(SC, P, Slide);
    } catch (...) {
      P->EndLoad();
      throw;
    }
    if (!Good) {
      P->EndLoad();
      // Unlock empties the guard, so leaving the loop body does not release the locks a second
      // time.
      Guard.Unlock();
      if (Attempt == 0 && ResetRenderContext(SC)) continue;
      return;
    }
    TkvBitmap* Pic = SlideRowID != 0 ? Slide->Thumbnail() : P->Thumbnail();
    // Copied while the locks are still held, because the source bitmap belongs to the controller's
    // presentation. Without a picture the output is made empty, so nothing from an earlier use
    // remains.
    TkvBitmap* Out = ThumbnailInfo->Image();
    if (Pic)
      Out->Assign(Pic);
    else
      Out->SetSize(0, 0);
    int32_t W = 0, H = 0;
    S->GetThumbnailSize(W, H);
    // The selector may have changed its thumbnail size during the render. The picture then no
    // longer suits the selector's loaded presentation and is not copied there.
    if (W == ThumbWidth && H == ThumbHeight) {
      std::lock_guard<TkvCriticalSection> PresGuard(*S->FPresLock);
      TkvPresentation* Cached = S->FPresentation.get();
      // The selector may have moved on to another presentation, so the ids are compared under
      // FPresLock before anything is written.
      if (Cached && Cached->dbid() == P->dbid()) {
        // The selector's presentation gets its own bitmap, since Out stays with ThumbnailInfo.
        // Revision and desired revision are copied along, so the selector's copy describes the
        // picture it now holds.
        auto Copy = [Out] {
          std::unique_ptr<TkvBitmap> B = TkvBitmap::CreateBitmap(btGUI);
          B->Assign(Out);
          return B;
        };
        if (SlideRowID != 0) {
          if (TkvSlide* CS = Cached->FindSlideByID(SlideRowID)) {
            CS->SetThumbnail(Copy());
            CS->SetThumbRev(Slide->ThumbRev());
            CS->SetThumbDesiredRev(Slide->ThumbDesiredRev());
          }
        } else {
          Cached->SetThumbnail(Copy());
          Cached->SetThumbRev(P->ThumbRev());
          Cached->SetThumbDesiredRev(P->ThumbDesiredRev());
        }
      }
    }
    P->EndLoad();
    // Success ends the attempts; only a failed render followed by a successful reset reaches the
    // second one.
    return;
  }
}
