// The schedule list's layout and views, the thumbnail size by zoom and output size, the refresh
// of selected thumbnails, the updates of resource and PowerPoint connections and the thumbnails
// served to remote-control clients.
#include "LMctrl.ScheduleSelector.FMX.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "FMX.Effects.h"
#include "KV.Bitmap.h"
#include "KV.GUID.h"
#include "KV.SQLDB.h"
#include "KV.SQLFilter.h"
#include "KV.StyleResource.FMX.h"
#include "KV.Types.h"
#include "KVctrl.Button.FMX.h"
#include "LM.Database.Check.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.FileMgr.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsQuickInfo.h"
#include "LM.Selector.Helper.FMX.h"
#include "LM.ShowController.h"
#include "LM.SlideThumbnailBuilder.h"
#include "System.SysUtils.h"

namespace {

void SetRect(TBounds* B, float L, float T, float R, float Bo) { B->SetRect(TRectF(L, T, R, Bo)); }

void SetRadii(TkvSelectorContainer* Box, float Radius) {
  Box->SetXRadius(Radius);
  Box->SetYRadius(Radius);
}

// Delphi's Round: to the nearest integer, ties to even.
int32_t RoundEven(double Value) { return static_cast<int32_t>(std::nearbyint(Value)); }

// Width divided by height; 0 for an empty height (no floating-point trap either way).
double AspectOf(const TRect& R) {
  // An empty output has ratio 0, which UpdateLayouts turns into a thumbnail width of 0. A 1920 by
  // 1080 output gives about 1.78.
  const int32_t H = R.Height();
  return H != 0 ? static_cast<double>(R.Width()) / H : 0.0;
}

// Returns nullptr both when the view has no item of that name and when the item is not a text
// cell, so callers must test the result.
TkvSelectorTextCell* CellOf(TkvSelectorView* View, const String& Name) {
  return dynamic_cast<TkvSelectorTextCell*>(View->GetItemByName(Name));
}

}  // namespace

// --- Layout ----------------------------------------------------------------------------------

void TkvScheduleSelector::BuildView(TkvSelectorLayout* Layout, TkvScheduleViewType ViewType) {
  // The view and item names set here are the only link to UpdateLayouts, which finds them again by
  // string. A name changed in one place and not in the other is skipped there without an error,
  // because each lookup tolerates a missing item.
  const bool Pres = ViewType == vtPresentation;
  auto* View = new TkvSelectorView(Layout, Pres ? u"Presentation" : u"Slide");
  View->SetRecType(Pres ? u"0" : u"1");

  auto* Highlight = new TkvSelectorContainer(View, u"HighlightArea");
  Highlight->SetAlign(TAlignLayout::Client);
  Highlight->Padding()->SetLeft(2);

  // The check view swaps the editable texts for a check column on the left and an action button on
  // the right. Both are created before the Client aligned RightHolder.
  if (FScheduleCheckView) {
    auto* Check = new TkvSelectorTextCell(Highlight, u"checkbox");
    Check->SetFontStyle(TFontStyles{TFontStyle::fsBold});
    Check->SetTextSizeOffset(-4);
    Check->SetAlign(TAlignLayout::Left);
    Check->Padding()->SetLeft(2);
    Check->SetAlignment(TTextAlign::Center);
    Check->SetMinWidth(25);

    auto* ButtonHolder = new TkvSelectorContainer(Highlight, u"ButtonHolder");
    ButtonHolder->SetAlign(TAlignLayout::Right);
    auto* Action = new TkvSelectorImageButton(ButtonHolder, u"action");
    TkvSpeedButton* Button = Action->Button();
    Button->SetStyleLookup(u"kv.combobox.style");
    // The button is made wide enough for the longest of its three captions, so its width does not
    // depend on which one a row shows. With a widest text of 120 and a glyph 16 wide the minimum
    // is 120 + 28 + 16 = 164. Without a canvas nothing can be measured and only 28 plus the glyph
    // width remains.
    float Widest = 0;
    if (TCanvas* C = Canvas())
      for (const char16_t* Text : {u"Update Schedule", u"Replace in Resource", u"Add to Resource"})
        Widest = std::max(Widest, C->TextWidth(Text));
    Action->SetMinWidth(Widest + 28 + static_cast<float>(Button->GlyphDims().X));
    Action->SetMinHeight(25);
    SetRect(Action->Margins(), 4, 4, 4, 4);
    if (TTextSettings* TS = Button->GetTextSettings()) TS->Font()->SetSize(TS->Font()->Size() - 1);
  }

  auto* LeftHolder = new TkvSelectorContainer(Highlight, u"LeftHolder");
  LeftHolder->SetAlign(TAlignLayout::Left);
  auto* LeftInner1 = new TkvSelectorContainer(LeftHolder, u"LeftInner1");
  LeftInner1->Padding()->SetRight(4);
  LeftInner1->SetAlign(TAlignLayout::Client);
  auto* SlideHolder = new TkvSelectorImagePanel(LeftInner1, u"SlideHolder");
  SlideHolder->SetAlign(TAlignLayout::None);
  SetRadii(SlideHolder, 4);
  SlideHolder->Fill()->SetKind(TBrushKind::Solid);
  SlideHolder->Fill()->SetColor(TkvStyleResource::GetColor(u"kv.window.bk1.clr", String()));
  auto* ThumbnailHolder = new TkvSelectorImagePanel(SlideHolder, u"ThumbnailHolder");
  ThumbnailHolder->SetAlign(TAlignLayout::Client);
  SetRadii(ThumbnailHolder, 4);
  auto* Shadow = new TShadowEffect(nullptr);
  Shadow->SetDirection(90);
  Shadow->SetDistance(0.75f);
  Shadow->SetOpacity(0.8f);
  Shadow->SetSoftness(0.1f);
  ThumbnailHolder->Effects()->Add(Shadow);
  // The square size 4 is only a starting value; UpdateLayouts sets the brush again to suit the
  // zoom.
  SetCheckerboardBrush(ThumbnailHolder->Fill(), 4);
  auto* Thumbnail = new TkvSelectorImageCell(ThumbnailHolder, u"Thumbnail");
  Thumbnail->SetAlign(TAlignLayout::Client);
  Thumbnail->SetCacheImage(true);
  Thumbnail->SetTransparent(true);
  SetRadii(Thumbnail, 4);

  if (Pres) {
    auto* LeftInner2 = new TkvSelectorContainer(LeftHolder, u"LeftInner2");
    LeftInner2->SetAlign(TAlignLayout::Client);
    auto* TopInner = new TkvSelectorContainer(LeftInner2, u"TopInner");
    TopInner->SetAlign(TAlignLayout::Top);
    FIconSize = 18;
    auto* Icon = new TkvSelectorImageCell(TopInner, u"icon");
    Icon->SetAlign(TAlignLayout::Right);
    Icon->SetMinWidth(static_cast<float>(FIconSize));
    Icon->SetMinHeight(static_cast<float>(FIconSize));
    Icon->SetTransparent(true);
    auto* TopInner2 = new TkvSelectorContainer(LeftInner2, u"TopInner2");
    TopInner2->SetAlign(TAlignLayout::Bottom);
    TopInner2->Padding()->SetBottom(4);
    // The cell is kept in a member so that it can be reached after the view is built. It starts
    // hidden, and its size comes from FErrorIconSize, which DoInitSelector must therefore set
    // before it calls this method.
    FErrorIcon = new TkvSelectorImageCollectionCell(TopInner2, u"error_icon");
    FErrorIcon->SetAlign(TAlignLayout::Right);
    FErrorIcon->SetMinWidth(static_cast<float>(FErrorIconSize));
    FErrorIcon->SetMinHeight(static_cast<float>(FErrorIconSize));
    FErrorIcon->SetVisible(false);
    FErrorIcon->SetCollectionName(u"buttons_dark");
    FErrorIcon->SetImageName(u"exclamation");
  }

  auto* RightHolder = new TkvSelectorContainer(Highlight, u"RightHolder");
  RightHolder->SetAlign(TAlignLayout::Client);
  auto* TitleHolder = new TkvSelectorContainer(RightHolder, u"titleholder");
  TitleHolder->SetAlign(TAlignLayout::Top);
  auto* Title = new TkvSelectorTextCell(TitleHolder, u"title");
  Title->SetAlign(TAlignLayout::Client);
  Title->SetFontStyle(TFontStyles{TFontStyle::fsBold});
  if (Pres && !FScheduleCheckView) Title->SetOptions(TkvSelectorContainerOptions{scoEditable});

  // Slides get a read-only "content" text and presentations an editable "notes" text. A
  // presentation in the check view gets neither, which is why UpdateLayouts tests its Text pointer
  // before each use.
  if (!Pres) {
    auto* Content = new TkvSelectorTextCell(RightHolder, u"content");
    Content->SetAlign(TAlignLayout::Top);
    Content->SetAlignVert(taAlignTop);
    Content->Padding()->SetTop(-2);
    Content->Padding()->SetBottom(2);
  } else if (!FScheduleCheckView) {
    auto* NoteHolder = new TkvSelectorContainer(RightHolder, u"NoteHolder");
    NoteHolder->SetAlign(TAlignLayout::Top);
    auto* Notes = new TkvSelectorTextCell(NoteHolder, u"notes");
    Notes->SetAlign(TAlignLayout::Client);
    Notes->SetAlignVert(taAlignTop);
    Notes->SetEmptyText(u"notes");
    Notes->SetOptions(TkvSelectorContainerOptions{scoEditable});
    Notes->Padding()->SetTop(-2);
    Notes->Padding()->SetBottom(2);
  }
}

void TkvScheduleSelector::DoInitSelector() {
  // The data source pointer doubles as the "already initialized" mark, so a repeated call does
  // nothing.
  if (FDataSourceSchedule) return;
  BeginUpdate();
  try {
    FErrorIconSize = 16;
    SetDataSource(nullptr);
    // The views are built once. The icon size above must already be set, and UpdateLayouts must
    // come after both BuildView calls because it walks the views that exist at that moment.
    if (LayoutCount() == 0) {
      auto* L = new TkvSelectorLayout(this, u"Thumbnail", sltOutline);
      L->SetMinItemSpacing(0);
      L->SetOptions(TkvSelectorLayoutOptions{sloOutlineLines, sloOutlineNoDblClk});
      L->SetHighlightRadiusX(6);
      L->SetHighlightRadiusY(6);
      SetRect(L->Padding(), 6, 0, 6, 0);
      BuildView(L, vtPresentation);
      if (!FScheduleCheckView) BuildView(L, vtSlide);
      UpdateLayouts();
      L->ReAlign();
    }
    // Ownership leaves the unique_ptr with release(); FDataSourceSchedule stays behind as a plain
    // pointer that the other methods use and must not delete.
    auto Source = std::make_unique<TkvDataSourceSchedule>(this);
    FDataSourceSchedule = Source.get();
    SetDataSource(Source.release());
    TkvBaseSelector::DoInitSelector();
  } catch (...) {
    // EndUpdate has to match BeginUpdate on the error path too, or the control would stay locked
    // against updates.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TkvScheduleSelector::UpdateLayouts() {
  // The setters for zoom and output size may run before any layout exists. They have stored their
  // values by then, and DoInitSelector calls this method again once the views are built.
  if (LayoutCount() == 0) return;
  BeginUpdate();
  try {
    // A zoom of -1 selects the compact list. Other values are percentages, so 50 gives A = 0.5.
    const bool Compact = FUserZoom == -1;
    const double A = Compact ? 0.0 : FUserZoom / 100.0;
    const double H = DefaultHeight();
    TkvSelectorLayout* L = GetLayouts(0);
    SetOutlineWidth(FScheduleCheckView ? 0.0f : 16.0f);
    for (int32_t I = 0; I < L->ViewCount(); ++I) {
      TkvSelectorView* View = L->GetView(I);
      const bool Pres = View->Name() == u"Presentation";
      if (TkvSelectorContainer* LeftInner1 = View->GetItemByName(u"LeftInner1")) {
        const float Pad = Compact ? 6.0f : 8.0f;
        LeftInner1->Padding()->SetTop(Pad);
        LeftInner1->Padding()->SetBottom(Pad);
      }
      if (TkvSelectorContainer* SlideHolder = View->GetItemByName(u"SlideHolder")) {
        SlideHolder->Fill()->SetKind(TBrushKind::Solid);
        SlideHolder->Fill()->SetColor(TkvStyleResource::GetColor(u"kv.window.bk1.clr", String()));
      }
      TkvSelectorContainer* RightHolder = View->GetItemByName(u"RightHolder");
      // The text column widens with the zoom: at least 150 at zoom 0 or compact, 225 at zoom 50
      // and 300 at zoom 100.
      if (RightHolder) RightHolder->SetMinWidth(static_cast<float>(std::trunc((A + 1) * 150)));
      // The squares grow with the thumbnail, from 4 towards 16 as A goes from 0 to 1.
      if (TkvSelectorContainer* ThumbnailHolder = View->GetItemByName(u"ThumbnailHolder"))
        SetCheckerboardBrush(ThumbnailHolder->Fill(), InterpolateInt(4, 16, static_cast<float>(A)));
      TkvSelectorTextCell* Title = CellOf(View, u"title");
      TkvSelectorContainer* Text = View->GetItemByName(Pres ? u"notes" : u"content");
      // Compact rows are one text line high: the notes or content are hidden, and only
      // presentation titles stay bold, which sets them apart from slide titles.
      if (Compact) {
        if (RightHolder) {
          RightHolder->Padding()->SetLeft(0);
          RightHolder->Padding()->SetTop(6);
        }
        FImageHeight = static_cast<float>(RoundEven(H));
        if (Title) Title->SetFontStyle(Pres ? TFontStyles{TFontStyle::fsBold} : TFontStyles{});
        if (Text) Text->SetVisible(false);
      } else {
        if (RightHolder) {
          RightHolder->Padding()->SetLeft(4);
          RightHolder->Padding()->SetTop(8);
        }
        // The thumbnail height runs from two to four default heights. With H = 20, F is 40 and G
        // is 80, so zoom 50 gives 40 + 20 = 60. The result depends only on H and the zoom, so each
        // pass of the loop stores the same height.
        const int32_t F = RoundEven(2 * H);
        const int32_t G = RoundEven(4 * H);
        FImageHeight = static_cast<float>(F + RoundEven((G - F) * A));
        if (Title) Title->SetFontStyle(TFontStyles{TFontStyle::fsBold});
        if (Text) Text->SetVisible(true);
      }
      // The title takes one default height and the text gets the rest of the thumbnail height: 60
      // - 20 = 40 in the example above. At zoom 0 the rest is one line, and H is used directly so
      // that the rounding of FImageHeight does not enter into it.
      if (Text) Text->SetMinHeight(FUserZoom == 0 ? static_cast<float>(H) : FImageHeight - static_cast<float>(H));
      // The width follows the output's shape. A height of 60 at 16:9 gives 106.67, rounded to 107.
      FImageWidth = static_cast<float>(RoundEven(FImageHeight * FScreenAspectRatio));
      if (TkvSelectorContainer* Thumbnail = View->GetItemByName(u"Thumbnail")) {
        Thumbnail->SetMinWidth(FImageWidth);
        Thumbnail->SetMinHeight(FImageHeight);
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  // New row heights move the rows, so the selected one is brought back into view once the update
  // has ended and the new sizes apply.
  if (SelectedIndex() > 0) ScrollInView(SelectedIndex());
  Repaint();
}

void TkvScheduleSelector::FirePreSelChange() {
  // Loading comes before the inherited call, so whatever the base class notifies runs after the
  // load for the new selection.
  LoadCurrentPresentation(0);
  TkvBaseSelector::FirePreSelChange();
}

void TkvScheduleSelector::Loaded() {
  // The change handlers run once after streaming, so that dependents start out with the loaded
  // zoom, active and modified states.
  TkvBaseSelector::Loaded();
  DoZoomChange();
  DoActiveChange();
  DoModifiedChange();
}

void TkvScheduleSelector::SetOutputSize(const TRect& Value) {
  if (FOutputSize == Value) return;
  FOutputSize = Value;
  // The ratio must be stored before UpdateLayouts, which derives the thumbnail width from it.
  FScreenAspectRatio = AspectOf(Value);
  UpdateLayouts();
}

void TkvScheduleSelector::SetUserZoom(int32_t Value) {
  if (FUserZoom == Value) return;
  FUserZoom = Value;
  // The layout is updated first, so handlers of the zoom change already find the new thumbnail
  // size.
  UpdateLayouts();
  DoZoomChange();
}

void TkvScheduleSelector::SetScheduleCheckView(bool Value) {
  // BuildView reads this flag while it creates the views, so it has to be set before
  // DoInitSelector for the check column and action button to be there. A later change affects only
  // the outline width and the check list.
  if (FScheduleCheckView == Value) return;
  FScheduleCheckView = Value;
  if (Value) {
    SetOutlineWidth(0);
    // The list exists only while the check view is on. Leaving the mode discards the collected
    // ids, and FScheduleCheckList is null from then on.
    FScheduleCheckList = std::make_unique<TkvInt64List>();
    FScheduleCheckList->SetSorted(true);
  } else {
    SetOutlineWidth(16);
    FScheduleCheckList.reset();
  }
}

TkvScheduleViewType TkvScheduleSelector::ViewTypeForIndex(int32_t Index) {
  // Without a data source, and for any record type other than a slide, the presentation view is
  // the answer.
  if (FDataSourceSchedule && FDataSourceSchedule->GetRecType(Index) == ScheduleRecTypeSlide) return vtSlide;
  return vtPresentation;
}

// --- Thumbnails ------------------------------------------------------------------------------

void TkvScheduleSelector::RefreshThumbnails() {
  if (!Active()) return;
  std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenPresentationLayout(FDBFile, GetFileMgr()->DataPath());
  if (!DB) return;
  // The immediate mode takes SQLite's write lock at the start, so the reads and updates of the
  // whole selection run as one unit and cannot fail halfway on a lock held by another writer.
  DB->BeginTransactionImmediate();
  try {
    // The loop stops at the first row that is not of type 1, the slide type. Slide, slide,
    // presentation ends with Kind 0, so each row is passed on and RefreshThumbnailItem skips the
    // slides. Slides alone leave Kind at 1 and lead to the second branch. An empty selection also
    // leaves it at 1, but Count is then 0 and nothing is refreshed.
    std::unique_ptr<TkvInt64List> Rows = BuildSelectionOrderedList();
    const int32_t Count = Rows ? Rows->Count() : 0;
    int32_t Kind = 1;
    for (int32_t I = 0; I < Count && Kind == 1; ++I)
      Kind = TkvDataSourceSchedule::GetRecTypeRowID(static_cast<int64_t>(Rows->Items()[I]));
    if (Kind == 0) {
      for (int32_t I = 0; I < Count; ++I) RefreshThumbnailItem(*DB, static_cast<int64_t>(Rows->Items()[I]));
    } else if (Count > 0) {
      // Only the item of the first selected slide.
      int64_t PresID = 0;
      int32_t SlideNum = 1;
      FDataSourceSchedule->GetPresIDAndSlideNumFromIndex(
          FDataSourceSchedule->GetIndex(static_cast<int64_t>(Rows->Items()[0])), PresID, SlideNum);
      // PresID keeps its 0 when the lookup finds no presentation; there is nothing to refresh
      // then.
      if (PresID != 0) RefreshThumbnailItem(*DB, PresID);
    }
    DB->Commit();
    Repaint();
  } catch (const std::exception&) {
    // The schedule stays as it was; the refresh reports nothing.
    DB->Rollback();
  }
}

void TkvScheduleSelector::RefreshThumbnailItem(TkvSQLDB& DB, int64_t RowID) {
  // Works inside the caller's transaction and neither commits nor rolls back, so an exception from
  // here undoes the refresh of the whole selection.
  if (TkvDataSourceSchedule::GetRecTypeRowID(RowID) != ScheduleRecTypePresentation) return;
  TkvPresentationType Type = ptNone;
  bool Ready = false;
  int32_t ErrorNo = 0;
  int64_t DesiredRev = 0;
  if (!GetScheduleInfo(RowID, Type, Ready, ErrorNo, DesiredRev)) return;
  // List row ids carry the record type as well, so the plain database id has to be extracted
  // before it is used in SQL.
  const int64_t P = TkvDataSourceSchedule::GetTrueRowID(RowID);
  // Other types only need their stored thumbnails invalidated. PowerPoint items go on, because
  // their ready and error state must be reset too.
  if (Type != ptPowerPoint) {
    TkvPresentationsLoader::SpoilThumbnailsForPresentation(DB, P);
    return;
  }
  std::unique_ptr<TkvPresentationsQuickInfo> Info;
  if (!LoadPresentationIfNeeded(Type, 0, P, 0, DesiredRev, Info) || !Info) return;
  // The text begins with a comma because it is appended to the SET list of the final UPDATE.
  // Emptying it drops the column and leaves the statement valid.
  String Extra = SQLFormat(u", thumbnail_desired_rev=%d", {GetGlobalGUID()->GetSeq64Int()});
  int32_t NewReady = 0, NewError = 0;
  const int32_t PptState = 0;
  TlmFileMgr& FileMgr = *GetFileMgr();
  const String Relative = Info->PowerPointFileName;
  const String FileName = RelativePathToAbsolutePath(FileMgr, Relative);
  // A missing file cannot be converted, so the item is marked as finished with error 107 instead
  // of waiting as not ready.
  if (!FileExists(FileName)) {
    NewReady = 1;
    NewError = 107;
  } else if (GetRelativePathType(AbsolutePathToRelativePath(FileMgr, FileName)) == rptPresentations) {
    // A file of the profile's presentations folder: the library converts it again.
    const String Stored = AbsolutePathToRelativePath(FileMgr, FileName);
    const String Prefix = DB.SQLDBPrefix(u"presentations");
    // The library entry is found by its unique id or, failing that, by folder and file name. Both
    // parts of the path are taken from the stored relative form.
    const int64_t LibRow = DB.ExecSQLResultInt(
        SQLFormat(u"SELECT rowid FROM %s.file_item WHERE file_item_uid=%s OR (path=%s AND filename=%s) LIMIT 1",
                  {Prefix, QuotedStr(Info->PowerPointUID), QuotedStr(ExtractRelativePath(Stored)),
                   QuotedStr(ExtractRelativeFileName(Stored))}));
    if (LibRow > 0) {
      DB.ExecSQL(SQLFormat(u"UPDATE %s.file_item SET ready=%d, error_no=%d, pptState=%d WHERE rowid=%d;",
                           {Prefix, 0, 0, 0, LibRow}));
      DB.ExecSQL(SQLFormat(u"DELETE FROM local_ready_state WHERE link_id=%d", {LibRow}));
    }
    HelperDataChanged(FileMgr.ActiveProfileName(), ptPresentation, 0);
    Extra.clear();
  }
  // For an existing file outside the presentations folder, with P = 7 and a new sequence number
  // 42, this sets ready=0, error_no=0, pptState=0 and thumbnail_desired_rev=42 on row 7.
  DB.ExecSQL(SQLFormat(u"UPDATE presentation SET ready=%d, error_no=%d, pptState=%d %s WHERE rowid=%d",
                       {NewReady, NewError, PptState, Extra, P}));
}

std::unique_ptr<TkvBitmap> TkvScheduleSelector::RequestRemoteThumbnail(int64_t PresRowID, int64_t SlideRowID,
                                                                       int32_t /*Width*/, int32_t Height) {
  // Answers without waiting for a thumbnail to be built. A finished one is returned and belongs to
  // the caller; otherwise a build is requested and the result is nullptr, so the client has to ask
  // again later.
  if (!Active()) return nullptr;
  TkvSlideThumbnailBuilderHandle* Handle = FDataSourceSchedule->ThumbnailBuilder();
  if (!Handle) return nullptr;
  // A SlideRowID of 0 asks for the presentation's own thumbnail. The type is coded into the id
  // because the two kinds are numbered in separate tables.
  const int64_t RowID = SlideRowID != 0 ? TkvDataSourceSchedule::DBRowIDToRowID(SlideRowID, ScheduleRecTypeSlide)
                                        : TkvDataSourceSchedule::DBRowIDToRowID(PresRowID, ScheduleRecTypePresentation);
  // Small requests are raised to a height of 384: 120 becomes 384, while 600 stays 600. The
  // returned bitmap can therefore be larger than requested.
  std::unique_ptr<TkvSlideThumbnailInfo> Info(
      Handle->CreateThumbnailInfo(*FDataSourceSchedule->DB(), RowID, PresRowID, SlideRowID, std::max(Height, 384)));
  auto Bitmap = std::make_unique<TkvBitmap>();
  if (Handle->GetThumbnail(Info.get(), Bitmap.get(), false)) return Bitmap;
  Handle->BuildThumbnail(Info.get());
  return nullptr;
}

void TkvScheduleSelector::UpdatePowerPointReadyStatus() { Repaint(); }

// --- Connections -----------------------------------------------------------------------------

bool TkvScheduleSelector::UpdateResourceConnections(const String& MediaUID, const String& FileName,
                                                    TkvUpdateAction Action) {
  // False can mean an inactive selector, a database that did not open, an exception or simply no
  // affected connection; callers cannot tell these apart.
  if (!Active()) return false;
  std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenPresentationLayout(FDBFile, GetFileMgr()->DataPath());
  if (!DB) return false;
  DB->BeginTransactionImmediate();
  try {
    const bool Result =
        TkvPresentationsLoader::UpdateResourceConnections(GetFileMgr(), *DB, MediaUID, FileName, Action, true);
    if (Result) Repaint();
    DB->Commit();
    return Result;
  } catch (const std::exception&) {
    DB->Rollback();
    return false;
  }
}

bool TkvScheduleSelector::UpdatePowerPointConnections(const String& FileName, TkvUpdateAction Action) {
  // FileName must have the relative form stored in original_filename, since it is compared as text
  // below and resolved to an absolute path only for the check on disk. The result is true as soon
  // as a resource matches, even if no presentation uses it.
  if (!Active()) return false;
  std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenPresentationLayout(FDBFile, GetFileMgr()->DataPath());
  if (!DB) return false;
  DB->BeginTransactionImmediate();
  try {
    TkvInt64List Resources;
    // f.filename="" is the empty text: Debian's SQLite reads a double-quoted word that names no
    // column as a string.
    DB->ExecSQLWithIntArray(SQLFormat(u"SELECT resource_id FROM resource_powerpoint LEFT JOIN file f ON "
                                      u"f.rowid=file_id WHERE original_filename=%s AND ((f.filename is null) or "
                                      u"(f.filename=\"\"))",
                                      {QuotedStr(FileName)}),
                            Resources, false, slaCopy);
    if (Resources.Count() == 0) {
      DB->Commit();
      return false;
    }
    // utaCheck only asks whether a connection exists, so it changes nothing and goes straight to
    // the commit.
    if (Action != utaCheck) {
      TkvInt64List Presentations;
      // Follows the resources upwards from element to slide to presentation. An element counts if
      // it uses one as background, foreground or shape, and DISTINCT lists a presentation once
      // however many of its slides match.
      DB->ExecSQLWithIntArray(
          SQLFormat(u"SELECT DISTINCT presentation_id FROM slide WHERE rowid in (SELECT slide_id FROM element WHERE "
                    u"%s OR %s OR %s)",
                    {IDListToSQLFilter(Resources, u"background_resource_id"),
                     IDListToSQLFilter(Resources, u"foreground_resource_id"),
                     IDListToSQLFilter(Resources, u"shape_resource_id")}),
          Presentations, false, slaCopy);
      if (Presentations.Count() > 0) {
        const String C = IDListToSQLFilter(Presentations, u"rowid");
        String SQL;
        switch (Action) {
          // The whole presentation goes, not just the slides or elements that used the file.
          case utaDelete: SQL = SQLFormat(u"DELETE FROM presentation WHERE %s;", {C}); break;
          case utaUpdate:
            // An update of a file that is no longer on disk records error 107; if the file is
            // there, an earlier error is cleared. Both cases set ready to 0.
            if (!FileExists(RelativePathToAbsolutePath(*GetFileMgr(), FileName)))
              SQL = SQLFormat(u"UPDATE presentation SET ready=0, error_no=%d, pptState=0 WHERE %s;", {107, C});
            else
              SQL = SQLFormat(u"UPDATE presentation SET ready=0, error_no=0, pptState=0 WHERE %s;", {C});
            break;
          // Any other action resets the state without looking at the disk.
          default: SQL = SQLFormat(u"UPDATE presentation SET ready=0, error_no=0, pptState=0 WHERE %s;", {C}); break;
        }
        DB->ExecSQL(SQL);
      }
    }
    DB->Commit();
    return true;
  } catch (const std::exception&) {
    DB->Rollback();
    return false;
  }
}
