// The schedule list's answers about its rows (facts, texts, interactive slides, item summaries
// by revision), the check boxes of the check view, the hand-over after a refresh and the
// connections of the slide lists that read the schedule.
#include "LMctrl.ScheduleSelector.FMX.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "KV.BucketList.h"
#include "KV.DataSet.h"
#include "KV.Int64List.h"
#include "KV.SQLDB.h"
#include "KV.SelectorNodes.h"
#include "KV.Utils.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsQuickInfo.h"
#include "LM.SlideThumbnailBuilder.h"
#include "System.SysUtils.h"
#include "System.Thread.h"

namespace {

// The plain pointer holds no share of the object, so a caller keeps the reference itself alive for
// as long as it uses the result.
TkvPresentation* ObjectOf(const TkvPresentationRef& Ref) {
  return TkvInterfaceObjectWrapper<TkvPresentation>::GetObjectSafe(Ref);
}

// Message 36909: a list stops its refresh thread.
constexpr int64_t kMsgStopRefreshThread = 36909;

}  // namespace

// --- Facts and texts -------------------------------------------------------------------------

bool TkvScheduleSelector::GetScheduleInfo(int64_t RowID, TkvPresentationType& PresentationType, bool& Ready,
                                          int32_t& ErrorNo, int64_t& ThumbDesiredRev) {
  // The outputs get neutral values before the first check, so a caller that ignores a false result
  // still reads defined data.
  PresentationType = ptNone;
  Ready = false;
  ErrorNo = 0;
  ThumbDesiredRev = 0;
  if (!Active() || RowID == 0) return false;
  // A row id of the list carries its record type. The tables know only the plain id, so the type
  // is taken from RowID and the query uses the stripped ID.
  const int64_t ID = TkvDataSourceSchedule::GetTrueRowID(RowID);
  // For a slide the thumbnail revision comes from the slide itself, while type, ready state and
  // error come from the presentation it belongs to. Both queries return the same column names, so
  // the reading below serves either case.
  const String SQL =
      TkvDataSourceSchedule::GetRecTypeRowID(RowID) == ScheduleRecTypeSlide
          ? SQLFormat(
                u"SELECT slide.thumbnail_desired_rev, presentation.presentation_type, presentation.ready, "
                u"presentation.error_no FROM slide JOIN presentation ON presentation.rowid = "
                u"slide.presentation_id WHERE slide.rowid=%d LIMIT 1",
                {ID})
          : SQLFormat(
                u"SELECT presentation_type, ready, error_no, thumbnail_desired_rev FROM presentation WHERE "
                u"rowid=%d LIMIT 1",
                {ID});
  std::unique_ptr<TkvDataSet> Table = FDataSourceSchedule->DB()->ExecSQLResultTable(SQL);
  if (!Table || !Table->First()) return false;
  const int32_t Type = Table->FindField(u"presentation_type")->AsInteger();
  // A stored type outside 1 to ptMessage is not cast to the enumeration but becomes ptNone. The
  // function then returns false, although the ready state, error and revision are still filled in.
  PresentationType = Type > 0 && Type <= ptMessage ? static_cast<TkvPresentationType>(Type) : ptNone;
  Ready = Table->FindField(u"ready")->AsInteger() != 0;
  ErrorNo = Table->FindField(u"error_no")->AsInteger();
  ThumbDesiredRev = Table->FindField(u"thumbnail_desired_rev")->AsInt64();
  return PresentationType != ptNone;
}

// For callers that need only the type; the other answers of the full query are dropped.
bool TkvScheduleSelector::GetScheduleInfo(int64_t RowID, TkvPresentationType& PresentationType) {
  bool Ready;
  int32_t ErrorNo;
  int64_t Rev;
  return GetScheduleInfo(RowID, PresentationType, Ready, ErrorNo, Rev);
}

// Answers by position in the list. A slide row gives itself and its parent item; an item row gives
// itself and its first slide, or 0 as the slide when it has none. The interactive state is looked
// up only for a slide row, so an item row reports false.
void TkvScheduleSelector::GetScheduleInfo(int32_t Index, TkvPresentationType& PresentationType, int64_t& PresRowID,
                                          int64_t& SlideRowID, bool& Interactive) {
  PresRowID = 0;
  SlideRowID = 0;
  PresentationType = ptNone;
  Interactive = false;
  if (!FDataSourceSchedule) return;
  TkvSelectorNode* Node = FDataSourceSchedule->GetNodeAtIndex(Index);
  if (!Node) return;
  const bool Slide = TkvDataSourceSchedule::GetRecTypeRowID(Node->RowID()) == ScheduleRecTypeSlide;
  if (Slide) {
    SlideRowID = TkvDataSourceSchedule::GetTrueRowID(Node->RowID());
    // Without a parent PresRowID stays 0, and the type query below then answers ptNone.
    if (TkvSelectorNode* Item = Node->ParentNode()) PresRowID = TkvDataSourceSchedule::GetTrueRowID(Item->RowID());
  } else {
    PresRowID = TkvDataSourceSchedule::GetTrueRowID(Node->RowID());
    if (Node->ChildCount() > 0) SlideRowID = TkvDataSourceSchedule::GetTrueRowID(Node->Children(0)->RowID());
  }
  GetScheduleInfo(PresRowID, PresentationType);
  Interactive = Slide && SlideRowID != 0 && IsInteractive(SlideRowID);
}

// Answers by row id and slide number. SlideNum starts at 1, so 3 reads Children(2); a number below
// 1 or above the child count leaves SlideRowID at 0. If the id is that of a slide row, SlideNum is
// not used.
void TkvScheduleSelector::GetScheduleInfo(int64_t PresRowID, int32_t SlideNum, TkvPresentationType& PresentationType,
                                          int64_t& SlideRowID, bool& Interactive) {
  SlideRowID = 0;
  PresentationType = ptNone;
  Interactive = false;
  if (!FDataSourceSchedule) return;
  TkvSelectorNode* Node = FDataSourceSchedule->GetNodeAtIndex(FDataSourceSchedule->GetIndex(PresRowID));
  if (!Node) return;
  const bool Slide = TkvDataSourceSchedule::GetRecTypeRowID(Node->RowID()) == ScheduleRecTypeSlide;
  if (Slide)
    SlideRowID = TkvDataSourceSchedule::GetTrueRowID(Node->RowID());
  else if (SlideNum >= 1 && SlideNum <= Node->ChildCount())
    SlideRowID = TkvDataSourceSchedule::GetTrueRowID(Node->Children(SlideNum - 1)->RowID());
  GetScheduleInfo(PresRowID, PresentationType);
  Interactive = Slide && SlideRowID != 0 && IsInteractive(SlideRowID);
}

// Gets the texts in two steps: the database gives the type and the desired revision of the row,
// then LoadPresentationIfNeeded finds or builds the summary for that revision. A SlideRowID of 0
// asks for the item itself. On false the texts are empty and TextStyle is 300.
bool TkvScheduleSelector::GetScheduleInfo(int64_t PresRowID, int64_t SlideRowID, String& Title, String& ReferenceNum,
                                          String& Content, String& Notes, int32_t& TextStyle) {
  Title.clear();
  ReferenceNum.clear();
  Content.clear();
  Notes.clear();
  TextStyle = 300;
  if (!Active()) return false;
  const int32_t RecType = SlideRowID != 0 ? ScheduleRecTypeSlide : ScheduleRecTypePresentation;
  // SlideRowID is a plain database id here, so it needs its record type put back before the row
  // query; PresRowID goes in as it is.
  const int64_t RowID =
      SlideRowID != 0 ? TkvDataSourceSchedule::DBRowIDToRowID(SlideRowID, ScheduleRecTypeSlide) : PresRowID;
  TkvPresentationType Type = ptNone;
  bool Ready = false;
  int32_t ErrorNo = 0;
  int64_t Rev = 0;
  std::unique_ptr<TkvPresentationsQuickInfo> Info;
  if (GetScheduleInfo(RowID, Type, Ready, ErrorNo, Rev))
    LoadPresentationIfNeeded(Type, RecType, PresRowID, SlideRowID, Rev, Info);
  if (!Info) return false;
  // Only the title is cut to its first line; content and notes keep all of theirs.
  Title = FirstLine(Info->Title);
  Content = Info->Content;
  ReferenceNum = Info->ReferenceNum;
  Notes = Info->Notes;
  TextStyle = Info->TextStyle;
  return true;
}

// Reads the slide's item, type and revision in one join, then takes the flag from the slide's
// summary. No row or no summary counts as not interactive.
bool TkvScheduleSelector::IsInteractive(int64_t SlideRowID) {
  if (!Active()) return false;
  std::unique_ptr<TkvDataSet> Table = FDataSourceSchedule->DB()->ExecSQLResultTable(SQLFormat(
      u"SELECT slide.rowid as slide_rowid, slide.thumbnail_desired_rev, presentation.rowid as pres_rowid, "
      u"presentation.presentation_type FROM slide JOIN presentation ON presentation.rowid = slide.presentation_id "
      u"WHERE slide.rowid=%d LIMIT 1",
      {SlideRowID}));
  if (!Table || !Table->First()) return false;
  std::unique_ptr<TkvPresentationsQuickInfo> Info;
  // The record type 1 asks for the slide's summary; LoadPresentationIfNeeded treats only 0 as a
  // request for the whole item.
  LoadPresentationIfNeeded(static_cast<TkvPresentationType>(Table->FindField(u"presentation_type")->AsInteger()), 1,
                           Table->FindField(u"pres_rowid")->AsInt64(), Table->FindField(u"slide_rowid")->AsInt64(),
                           Table->FindField(u"thumbnail_desired_rev")->AsInt64(), Info);
  return Info && Info->Interactive;
}

// Looks for a summary of the wanted revision first, and only on a miss adds one, from the current
// presentation if it fits or else from a fresh load, and looks again. PresInfo is emptied at the
// start, so after false it holds nothing.
bool TkvScheduleSelector::LoadPresentationIfNeeded(TkvPresentationType PresentationType, int32_t RecType,
                                                   int64_t PresRowID, int64_t SlideRowID, int64_t Revision,
                                                   std::unique_ptr<TkvPresentationsQuickInfo>& PresInfo) {
  PresInfo.reset();
  const bool WantPres = RecType == 0;
  const int64_t InfoRowID = WantPres ? PresRowID : SlideRowID;
  // This first lookup comes before the Active check and the lock, so a summary that is already
  // there costs no database access.
  PresInfo = FPresenationInfo->CreateInfo(InfoRowID, Revision, WantPres);
  if (PresInfo) return true;
  if (!Active()) return false;
  TkvSQLDB& DB = *FDataSourceSchedule->DB();
  {
    // FPresentation is shared with the thumbnail thread. The lock covers the comparison and the
    // use of the object, so it must not be narrowed to the test alone.
    std::lock_guard<TkvCriticalSection> Guard(*FPresLock);
    // The selection and the shown tree belong to the main thread: the thumbnail thread takes the
    // cached item as it is.
    if (IsMainThread()) LoadCurrentPresentation(PresRowID);
    bool FromCache = false;
    // Both id and revision must agree; otherwise the summary would be built from another item or
    // from another state of this one.
    if (FPresentation && FPresentation->dbid() == PresRowID && FPresentation->ThumbDesiredRev() == Revision) {
      FPresenationInfo->AddPresentation(FPresentation.get());
      FromCache = true;
    }
    if (!FromCache) {
      // These two locals keep the themes referenced while the loader works with their plain
      // pointers.
      const TkvPresentationRef Global = FIGlobalTheme;
      const TkvPresentationRef Default = GetDefaultTheme(PresentationType);
      std::unique_ptr<TkvPresentation> P(TkvPresentationsLoader::DBToPresentation(
          GetFileMgr(), nullptr, &DB, String(), ObjectOf(Global), ObjectOf(Default),
          IncludeTrailingPathDelimiter(DB.DBFilePath()) + u"media/", String(), PresRowID, FPreferDBGlobal, true));
      if (!P) return false;
      // The copy just loaded can carry another revision than the one asked for. The second lookup
      // must use the revision of the copy, or it would miss the summary added below. If the slide
      // is not in the copy, the asked revision stays.
      if (!WantPres) {
        if (TkvSlide* S = P->FindSlideByID(SlideRowID)) Revision = S->ThumbDesiredRev();
      } else {
        Revision = P->ThumbDesiredRev();
      }
      FPresenationInfo->AddPresentation(P.get());
    }
  }
  PresInfo = FPresenationInfo->CreateInfo(InfoRowID, Revision, WantPres);
  return PresInfo != nullptr;
}

void TkvScheduleSelector::GetThumbnailSize(int32_t& Width, int32_t& Height) {
  Height = TkvSlideThumbnailBuilder::GetThumbnailHeight(CurrentScale());
  // The width follows from the height and is rounded to whole pixels: a height of 100 with a ratio
  // of 1.3333 gives 133.
  Width = static_cast<int32_t>(std::nearbyint(Height * FScreenAspectRatio));
}

// --- Check boxes -----------------------------------------------------------------------------

void TkvScheduleSelector::DoCheckChange() {
  if (FOnCheckChange) FOnCheckChange(this);
}

// Adds the row only if it is absent and deletes it only if it is present, so repeated calls make
// no duplicates. The change event and the repaint come even when nothing changed. Without a check
// list the call does nothing.
void TkvScheduleSelector::SelectCheckBox(int64_t RowID, bool Checked) {
  if (!FScheduleCheckList) return;
  const int32_t At = FScheduleCheckList->IndexOf(RowID);
  if (At < 0 && Checked)
    FScheduleCheckList->Add(RowID);
  else if (At >= 0 && !Checked)
    FScheduleCheckList->Delete(At);
  DoCheckChange();
  Repaint();
}

void TkvScheduleSelector::SelectAllCheckBoxes() {
  if (!FScheduleCheckList) return;
  // Clearing first lets the loop add each row without testing for duplicates. Row positions run
  // from 1 to GetCount().
  FScheduleCheckList->Clear();
  if (FDataSourceSchedule)
    for (int32_t I = 1, N = GetCount(); I <= N; ++I) FScheduleCheckList->Add(FDataSourceSchedule->GetRowID(I));
  DoCheckChange();
  Repaint();
}

void TkvScheduleSelector::DeSelectAllCheckBoxes() {
  if (!FScheduleCheckList) return;
  FScheduleCheckList->Clear();
  DoCheckChange();
  Repaint();
}

// Returns 0 for nothing checked, 1 for everything and -1 for a part: with 5 rows, 3 checked give
// -1 and 5 give 1. Only the counts are compared, so the check list must hold no vanished rows;
// NewDataApplied removes those.
int32_t TkvScheduleSelector::GetCheckBoxStatus() {
  if (!FScheduleCheckList || FScheduleCheckList->Count() == 0) return 0;
  return FScheduleCheckList->Count() == GetCount() ? 1 : -1;
}

// Without a handler the text is empty, which HandleCheckViewPoint takes as a row with no button.
String TkvScheduleSelector::GetActionStr(int64_t RowID) {
  String ActionStr;
  if (FOnGetActionStr) FOnGetActionStr(this, RowID, ActionStr);
  return ActionStr;
}

// --- After a refresh -------------------------------------------------------------------------

void TkvScheduleSelector::NewDataApplied(TkvDataSourceData* Data) {
  // No remote-control delegate takes the row list yet: nothing is handed over.
  if (auto* Extra = Data ? dynamic_cast<TkvScheduleExtraData*>(Data->ExtraData) : nullptr) {
    if (Extra->ErrorList && Extra->ErrorList->Count() > 0) {
      // The ids are copied so that the list can be dropped from the data before DeleteRows runs;
      // the same data then cannot ask for these deletions twice.
      TkvInt64List Rows;
      for (int32_t I = 0; I < Extra->ErrorList->Count(); ++I) Rows.Add(Extra->ErrorList->Items(I));
      Extra->ErrorList.reset();
      DeleteRows(Rows);
    } else {
      Extra->ErrorList.reset();
    }
  }
  TkvBaseSelector::NewDataApplied(Data);
  if (FScheduleCheckList && FDataSourceSchedule) {
    // Drops checked rows that the list no longer finds, since GetIndex gives a position of at
    // least 1 for a row it has. The loop runs backwards because Delete shifts the later entries
    // down.
    for (int32_t I = FScheduleCheckList->Count() - 1; I >= 0; --I)
      if (FDataSourceSchedule->GetIndex(static_cast<int64_t>(FScheduleCheckList->Items()[I])) <= 0)
        FScheduleCheckList->Delete(I);
    DoCheckChange();
  }
}

// --- Connections -----------------------------------------------------------------------------

void TkvScheduleSelector::AddConnection(const Ref<IkvMsgHandle>& MsgHandler) {
  // Empty references are kept out here, so NotifyConnections can call each entry without a test.
  if (!MsgHandler) return;
  std::lock_guard<TkvCriticalSection> Guard(*FConnectionsLock);
  // Duplicates are not filtered: a handler added twice gets the message twice and has to be
  // removed twice.
  FConnectionHandles.push_back(MsgHandler);
}

void TkvScheduleSelector::RemoveConnection(const Ref<IkvMsgHandle>& MsgHandler) {
  std::lock_guard<TkvCriticalSection> Guard(*FConnectionsLock);
  // Takes out the first matching entry only; an unknown handler is ignored.
  auto It = std::find(FConnectionHandles.begin(), FConnectionHandles.end(), MsgHandler);
  if (It != FConnectionHandles.end()) FConnectionHandles.erase(It);
}

void TkvScheduleSelector::NotifyConnections() {
  // The lock stays held while the messages go out, so no other thread can change the vector under
  // the loop.
  std::lock_guard<TkvCriticalSection> Guard(*FConnectionsLock);
  for (const Ref<IkvMsgHandle>& Handle : FConnectionHandles) Handle->SendMessage(kMsgStopRefreshThread, 0, 0);
}
