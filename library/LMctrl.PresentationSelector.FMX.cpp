/*
 * Runs the list control over the presentation or theme database: its layouts, zoom, selection,
 * editing checks, and the adding, exporting and deleting of items. Init fixes the kind of library
 * and starts DoInitSelector, which makes the show controller, the layouts and then the data
 * source, in that order. The data source loads rows and renders thumbnails on other threads.
 * Themes, output size and aspect ratio are shared with the thumbnail thread under the show
 * controller's lock, and the loaded revision with the refresh thread under FRevisionLock. Actions
 * on the selection take its row ids first and work on that list.
 */
#include "LMctrl.PresentationSelector.FMX.h"

#include <cmath>
#include <mutex>

#include "KV.Collections.h"
#include "KV.Context.DX9.Host.h"
#include "KV.DataSet.h"
#include "KV.FileUtils.h"
#include "KV.GUID.h"
#include "KV.Globals.h"
#include "KV.MessageDlg.h"
#include "KV.PleaseWaitDlg.h"
#include "KV.SQLDB.h"
#include "KV.ThumbnailCache.h"
#include "KV.Utils.h"
#include "KV.XMLDoc.h"
#include "LM.Database.Check.h"
#include "LM.FileBuilder.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.Selector.Helper.FMX.h"
#include "LM.ShowController.h"
#include "LM.SlideThumbnailBuilder.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMform.CollectionItemRemoveDlg.FMX.h"
#include "System.Math.h"
#include "System.SysUtils.h"

namespace {

using T = TlmSelectorType;

// A deep copy of Src (nil for none) owned by the caller: a new presentation of its type.
std::unique_ptr<TkvPresentation> CopyOf(TkvPresentation* Src) {
  if (!Src) return nullptr;
  // The source stays locked while it is copied, so the copy cannot mix two states of it.
  TkvLockScope<TkvPresentation> L(Src);
  auto P = std::make_unique<TkvPresentation>(nullptr, Src->PresentationType());
  P->Assign(Src, true, false);
  return P;
}

}  // namespace

// Leaves the list empty: rows appear after Init, because DoInitSelector does nothing until
// FValuesInited is set.
TkvPresentationSelector::TkvPresentationSelector(TComponent* AOwner)
    : TkvBaseSelector(AOwner), FRevisionLock(new TkvCriticalSection()) {
  SetLibraryID(-1);
  SetCollectionID(-1);
  SetAllowsDelete(true);
  SetBackSpaceDelete(true);
  SetPopupMenuOptions(TkvSelectorPopupMenuOptions{spmiRefresh, spmiView, spmiSort});
  SetSettingsSaveFlags(TkvSelectorSettingsSaveFlags{sfShareColSettings, sfShareColLayout});
}

TkvPresentationSelector::~TkvPresentationSelector() {
  // The data source ends its thumbnail thread and its refresh thread before anything of the
  // list they use goes.
  SetDataSource(nullptr);
  FDataSourcePresentation = nullptr;
  // The renderer goes first, as for every controller a thumbnail thread rendered through
  // (that thread took the controller's lock before the renderer's).
  if (FShowController) FShowController->SetRenderer(nullptr);
  FShowController.reset();
  FGlobalTheme.reset();
  FPresentationTheme.reset();
}

// The kind must be stored before InitSelector, since the data source picks its database by it.
// FFolderType is reduced to ptTheme or ptPresentation; a narrower theme kind goes into
// FSpecificType and acts as a filter in ThemeTypeFilter.
void TkvPresentationSelector::Init(TkvLibraryResourceType LibraryResourceType, TkvPresentationType SpecificType) {
  SetLibraryResourceType(LibraryResourceType);
  FFolderType = LibraryResourceType == lrtThemes ? ptTheme : ptPresentation;
  FSpecificType = SpecificType;
  FValuesInited = true;
  InitSelector();
}

// May be called repeatedly: SetGlobals and DoInitSelector both call it, and whichever comes first
// makes the controller.
void TkvPresentationSelector::CreateShowController() {
  if (FShowController) return;
  auto SC = std::make_unique<TkvShowController>();
  SC->SetDisplayMode(dmThumbs);
  SC->SetHideFeedIcon(true);
  SC->SetOutputSize(FOutputSize);
  SC->SetTargetSize(FOutputSize);
  // No window: the thumbnails are read back from the renderer's own buffers.
  Ref<IkvContextHandle> Handle(new TkvDirectXHandle());
  Handle->UpdateNativeBounds(float(FOutputSize.Width()), float(FOutputSize.Height()), 1, true);
  try {
    SC->CreateRenderer(Handle, FOutputSize, true);
  } catch (const Exception&) {
    // No rendering context in this process (none started): the list works without
    // thumbnails, each row showing black.
  }
  // Published even when the renderer could not be created, because its lock is needed for the
  // shared fields either way. Code that uses Renderer() must therefore expect null.
  FShowController = std::move(SC);
}

// Keeps copies, so the caller remains the owner of both themes and may change them afterwards. The
// slow copying is done before the lock is taken; under it the pointers are merely swapped, and the
// thumbnail thread waits briefly.
void TkvPresentationSelector::SetGlobals(TkvPresentation* GlobalTheme, TkvPresentation* PresentationTheme) {
  CreateShowController();
  std::unique_ptr<TkvPresentation> G = CopyOf(GlobalTheme), P = CopyOf(PresentationTheme);
  FShowController->Lock();
  FGlobalTheme.swap(G);
  FPresentationTheme.swap(P);
  FShowController->UnLock();
  // The old copies go outside the lock.
  G.reset();
  P.reset();
  if (Inited()) Repaint();
}

// Gives the theme a presentation of this type falls back on, or null for the theme types up to
// ptFoldBack, web and PowerPoint items, which get none. The selector keeps ownership, and the next
// SetGlobals frees the object, so another thread may use it only while holding the controller's
// lock.
TkvPresentation* TkvPresentationSelector::DefaultThemeFor(TkvPresentationType Type) const {
  if ((Type >= ptTheme && Type <= ptFoldBack) || Type == ptWeb || Type == ptPowerPoint) return nullptr;
  return FPresentationTheme.get();
}

// The size is four numbers; the lock keeps a reader from seeing half of a new value.
TRect TkvPresentationSelector::OutputSize() const {
  if (!FShowController) return FOutputSize;
  FShowController->Lock();
  const TRect R = FOutputSize;
  FShowController->UnLock();
  return R;
}

// The thumbnail handle is reset before the new size is stored. The controller needs no call here,
// since ThreadBuildImage passes FOutputSize to it for each render; UpdateLayouts then works out
// the new aspect ratio.
void TkvPresentationSelector::SetOutputSize(const TRect& Value) {
  if (Value == FOutputSize) return;
  if (FDataSourcePresentation)
    if (TkvSlideThumbnailBuilderHandle* H = FDataSourcePresentation->ThumbnailBuilder()) H->Reset(false);
  if (FShowController) FShowController->Lock();
  FOutputSize = Value;
  if (FShowController) FShowController->UnLock();
  if (Inited()) UpdateLayouts();
}

float TkvPresentationSelector::ScreenAspectRatio() const {
  if (!FShowController) return FScreenAspectRatio;
  FShowController->Lock();
  const float R = FScreenAspectRatio;
  FShowController->UnLock();
  return R;
}

// A value of -1 means the details layout and -2 the tiles; other values are a percentage. Setting
// the present value again does nothing and fires no event.
void TkvPresentationSelector::SetUserZoom(int32_t Value) {
  if (Value == FUserZoom) return;
  FUserZoom = Value;
  UpdateLayouts();
  if (OnZoomChange) OnZoomChange(this);
}

void TkvPresentationSelector::SetImageCollectionName(const String& Value) {
  if (Value == FImageCollectionName) return;
  FImageCollectionName = Value;
  if (Inited()) Repaint();
}

// The height depends on the display scale and not on the zoom, so zooming does not call for new
// thumbnails.
int32_t TkvPresentationSelector::ThumbnailSize() const {
  return TkvSlideThumbnailBuilder::GetThumbnailHeight(CurrentScale());
}

// Makes the four layouts once, with the same columns in each so that sorting works alike in all.
// Sizes are left to UpdateLayouts, which has to follow.
void TkvPresentationSelector::BuildLayouts() {
  struct TColumn {
    const char16_t* Name;
    const char16_t* Header;
    bool Hidden;
  };
  static const TColumn kColumns[] = {
      {u"title", u"Title", false},       {u"author", u"Author", false},
      {u"filesize", u"File Size", true}, {u"modified_date", u"Modified Date", false},
      {u"duration", u"Duration", true},  {u"filename", u"File Name", true},
  };
  const auto AddColumns = [](TlmSelectorLayout* L, bool Details) {
    for (const TColumn& C : kColumns) {
      TkvHeaderColumnOptions O;
      if (Details) {
        O = TkvHeaderColumnOptions{hcoMovable, hcoResizable, hcoClickable, hcoSortable};
        // The title cannot be hidden, so the details layout always keeps a column that names the
        // item.
        if (String(C.Name) != u"title") O.Include(hcoHidable);
      } else {
        O = TkvHeaderColumnOptions{hcoClickable, hcoSortable, hcoNotMenuable};
      }
      if (C.Hidden) O.Include(hcoHidden);
      // Not leaked: the column is created with the layout as its parent, as the cells below are
      // with their holders.
      new TkvSelectorColumn(L, C.Name, C.Header, Details ? 100 : 75, Details ? 100 : 150, O);
    }
  };
  // A missing or null size is shown as empty text, not as zero bytes.
  const auto SizeText = [](TkvSelectorContainer*, TkvField* Field, String& Text) {
    Text = Field && !Field->IsNull() ? FormatByteSize(Field->AsInt64()) : String();
  };
  for (T Kind : {T::Icon, T::List, T::Tiles, T::Details}) {
    TlmSelectorLayout* L = TlmSelectorHelper::BuildLayout(this, Kind);
    const bool Details = Kind == T::Details;
    AddColumns(L, Details);
    TkvSelectorLayoutOptions Options;
    if (!FHideHeader) Options.Include(sloShowColumns);
    if (Details) Options.Include(sloVertLines);
    L->SetOptions(Options);
    L->SetAutoResizeColumnFlag(Details ? arcfLast : arcfAll);
    if (Kind == T::Tiles && L->TextHolder()) {
      auto* Author = new TkvSelectorTextCell(L->TextHolder(), u"author");
      // The author appears as a second line in the tiles and can be edited there; such an edit is
      // stored by SaveRowData.
      Author->SetAlign(TAlignLayout::Top);
      Author->SetMinWidth(125);
      Author->Padding()->SetLeft(1);
      Author->SetOptions(TkvSelectorContainerOptions{scoEditable});
    }
    if (Details) {
      for (const char16_t* Name : {u"author", u"filesize", u"modified_date", u"duration", u"filename"}) {
        auto* Cell = new TkvSelectorTextCell(L->View(), Name);
        Cell->Padding()->SetLeft(2);
        Cell->Padding()->SetTop(2);
        if (String(Name) == u"author") Cell->SetOptions(TkvSelectorContainerOptions{scoEditable});
        if (String(Name) == u"filesize") Cell->OnFormatText = SizeText;
      }
    }
  }
}

// Turns zoom and output size into image sizes, applies them to all four layouts and then picks the
// active one. Does nothing before BuildLayouts has run, so the setters may be called early.
void TkvPresentationSelector::UpdateLayouts() {
  if (LayoutCount() == 0) return;
  // The two special zooms get fixed ratios, 0.01 for details and 0.28 for tiles; a zoom of 50
  // becomes 0.5.
  const float ZoomR = FUserZoom == -1 ? 0.01f : FUserZoom == -2 ? 0.28f : float(FUserZoom) / 100.0f;
  const TlmSelectorLayoutValues DetailsValues(T::Details, ZoomR);
  const float C = 27.0f - float(Round(DetailsValues.TotalPadding().Y));
  const TRect Out = OutputSize();
  // The division does not throw for an output size without height.
  const float Aspect = float(DivideNoExcept(Out.Width(), Out.Height()));
  // The thumbnail thread reads the aspect ratio under this lock.
  if (FShowController) FShowController->Lock();
  FScreenAspectRatio = Aspect;
  if (FShowController) FShowController->UnLock();
  // The height runs in a straight line from C to 192. With C at 24 and a zoom of 50 it is 24 + 168
  // * 0.5 = 108, and an output of 1920 by 1080 then gives a width of 192.
  FImageHeight = C + (192.0f - C) * ZoomR;
  FImageWidth = FImageHeight * Aspect;
  const int32_t W = int32_t(std::lround(FImageWidth)), H = int32_t(std::lround(FImageHeight));
  BeginUpdate();
  try {
    for (T Kind : {T::Icon, T::List, T::Details, T::Tiles}) TlmSelectorHelper::AdjustLayout(this, Kind, W, H, ZoomR);
    // Zooms below 21 that are not special use the list, so 20 shows the list and 21 the icons.
    const T Active = FUserZoom == -1 ? T::Details : FUserZoom == -2 ? T::Tiles : FUserZoom < 21 ? T::List : T::Icon;
    SetActiveLayout(FindLayout(TlmSelectorLayoutValues::GetLayoutName(Active)));
  } catch (...) {
    // Each BeginUpdate needs its EndUpdate, also on an exception, or the control would stay
    // frozen.
    EndUpdate();
    throw;
  }
  EndUpdate();
  // Another layout or size moves the rows, so the selected one is brought back into view.
  if (SelectedIndex() > 0) ScrollInView(SelectedIndex());
  Repaint();
}

std::unique_ptr<TkvDataSourcePresentation> TkvPresentationSelector::CreateDataSource() {
  return std::make_unique<TkvDataSourcePresentation>(this);
}

void TkvPresentationSelector::DoInitSelector() {
  if (!FValuesInited) return;
  // The controller exists before the data source's thumbnail thread that renders through it.
  CreateShowController();
  BeginUpdate();
  try {
    // The old source goes first: its destructor ends the threads that render through this list,
    // before layouts and sizes change under them.
    SetDataSource(nullptr);
    FDataSourcePresentation = nullptr;
    FErrorIconSize = 16;
    if (LayoutCount() == 0) BuildLayouts();
    UpdateLayouts();
    std::unique_ptr<TkvDataSourcePresentation> Source = CreateDataSource();
    // The list takes ownership on the next line; FDataSourcePresentation is a plain typed pointer
    // to the same object and has to be cleared wherever the source is removed.
    FDataSourcePresentation = Source.get();
    SetDataSource(Source.release());
    FDataSourcePresentation->SetSortField(u"title");
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  TkvBaseSelector::DoInitSelector();
}

void TkvPresentationSelector::DoDeInitSelector() {
  TkvBaseSelector::DoDeInitSelector();
  FDataSourcePresentation = nullptr;
  for (int32_t I = 0; I < LayoutCount(); ++I) GetLayouts(I)->ThumbnailCache()->Clear();
}

void TkvPresentationSelector::AttachSearchLocator() {
  TkvBaseSelector::AttachSearchLocator();
  if (TkvSearchLocator* Locator = SearchLocator()) {
    Locator->SetAllowPartialSelect(true);
    Locator->SetFormat(u"A");
  }
}

// Works out the types in the selection before the base class runs, so handlers it calls see the
// new values. One row sets both fields. Several rows fill just the set and leave the single type
// at ptNone: a presentation with two PowerPoint files gives a set of two types. Rows of unknown
// type are left out.
void TkvPresentationSelector::FirePreSelChange() {
  FSelectedTypes = TkvPresentationTypes();
  FSelectedPresentationType = ptNone;
  if (FDataSourcePresentation) {
    if (SelectedCount() == 1) {
      FSelectedPresentationType = FDataSourcePresentation->GetPresentationType(SelectedIndex());
      if (FSelectedPresentationType != ptNone) FSelectedTypes.Include(FSelectedPresentationType);
    } else if (SelectedCount() > 1) {
      const std::unique_ptr<TkvInt64List> IDs = BuildSelectionOrderedList();
      for (int32_t I = 0; IDs && I < IDs->Count(); ++I) {
        const TkvPresentationType Type =
            FDataSourcePresentation->GetPresentationTypeFromId(static_cast<int64_t>(IDs->Items()[I]));
        if (Type != ptNone) FSelectedTypes.Include(Type);
      }
    }
  }
  TkvBaseSelector::FirePreSelChange();
}

// Checks after a load whether the table changed while it was being read. The flag is set by loads
// that read the base rows and cleared here, so a search that reuses them brings no check.
void TkvPresentationSelector::NewDataApplied(TkvDataSourceData* Data) {
  TkvBaseSelector::NewDataApplied(Data);
  bool Reload = false;
  {
    std::lock_guard<TkvCriticalSection> Guard(*FRevisionLock);
    if (!FRevisionChanged || !FDataSourcePresentation) return;
    FRevisionChanged = false;
    Reload =
        TlmSelectorHelper::RevisionMovedSinceLoad(*FDataSourcePresentation->DB(), FDataSourcePresentation->TableName(),
                                                  FDataSourcePresentation->FLastRevision, MsgHandle());
  }
  // Called after the lock is released, because the load it starts takes the same lock.
  if (Reload) RefreshData();
}

void TkvPresentationSelector::SaveLayoutSettingsExtra(TkvXMLDocument& Document, const IXMLNodeRef& Root) {
  Document.AddElement(Root, u"userzoom", IntToStr(FUserZoom));
}

// A missing or unreadable value leaves the zoom as it is. The value passes through SetUserZoom, so
// the layouts follow and -1 and -2 come back as details and tiles.
void TkvPresentationSelector::LoadLayoutSettingsExtra(TkvXMLDocument&, const IXMLNodeRef& Root) {
  int32_t Zoom = 0;
  if (TryStrToInt(VarToStr(Root->ChildValues(u"userzoom")), Zoom)) SetUserZoom(Zoom);
}

bool TkvPresentationSelector::GetFileInfo(int64_t RowID, TkvPresentationSelectorInfo& Info, bool Quick) {
  if (!FDataSourcePresentation) return false;
  return TkvPresentationsLoader::GetPresentationInfo(GetFileMgr(), *FDataSourcePresentation->DB(), FFolderType,
                                                     static_cast<int32_t>(RowID), Info, Quick);
}

// Allows editing for exactly one row that is ready and free of errors. A file-based item also
// needs its file on disk, and the presentation record must still exist, since the list may be
// older than the database.
bool TkvPresentationSelector::CanEdit() {
  if (SelectedCount() != 1 || !FDataSourcePresentation) return false;
  TkvPresentationSelectorInfo Info;
  if (!GetFileInfo(FDataSourcePresentation->GetRowID(SelectedIndex()), Info, true)) return false;
  if (!Info.Ready || Info.ErrorNo != 0) return false;
  if (Info.FileBased && !FileExists(Info.FileName)) return false;
  return FDataSourcePresentation->DB()->ExecSQLResultInt(
             SQLFormat(u"SELECT rowid FROM presentation WHERE rowid=%d", {Info.PresentationID})) != 0;
}

// Inserts the selected items into Dst in selection order. Index is handed on by reference from one
// item to the next, and the caller gets back the value the last insertion left.
void TkvPresentationSelector::AddSelectedToPresentationAtIndex(TkvPresentation* Dst, int32_t& Index) {
  if (!Dst || !FDataSourcePresentation) return;
  // Items in error or not ready (a PowerPoint file still being converted) load as nothing
  // and are passed over.
  const std::unique_ptr<TkvInt64List> IDs = BuildSelectionOrderedList();
  if (!IDs || IDs->Count() == 0) return;
  TkvLockScope<TkvPresentation> L(Dst);
  {
    // The batch ends with this block, before UpdateRevision, while the lock on Dst covers both.
    TkvUpdateBatch B(Dst);
    for (int32_t I = 0; I < IDs->Count(); ++I) {
      std::unique_ptr<TkvPresentation> P(TkvPresentationsLoader::PresentationSelectorToPresentation(
          GetFileMgr(), nullptr, *FDataSourcePresentation->DB(), FFolderType, static_cast<int64_t>(IDs->Items()[I]),
          nullptr, nullptr, true, false, false));
      // P keeps its ownership and is freed at the end of each turn.
      if (P) TkvPresentationsLoader::AddPresentationAtIndex(P.get(), Dst, Index, false);
    }
  }
  Dst->UpdateRevision();
}

// Writes presentations and themes as package files and copies PowerPoint files as they are; other
// types are passed over. One failure does not stop the rest: the names are collected and shown
// together at the end. A cancel ends the loop and suppresses that message.
void TkvPresentationSelector::ExportSelectedPresentations(const String& ADirectory) {
  if (!FDataSourcePresentation) return;
  const std::unique_ptr<TkvInt64List> IDs = BuildSelectionOrderedList();
  if (!IDs || IDs->Count() == 0) return;
  TlmFileMgr* FM = GetFileMgr();
  TkvSQLDB& DB = *FDataSourcePresentation->DB();
  const bool ThemeLibrary = FFolderType == ptTheme;
  std::vector<String> Failed;
  bool Cancelled = false;
  // A title with no characters usable in a file name is exported as "Presentation"; in both cases
  // a free name in the folder is looked for.
  const auto FreeName = [&ADirectory](const String& Title, const String& Ext) {
    const String Name = SanitizeFileName(Title);
    return Name.empty() ? NextFreeFileName(ADirectory, u"Presentation", Ext, false, u"(%d)")
                        : NextFreeFileName(ADirectory, Name, Ext, true, u"(%d)");
  };
  for (int32_t I = 0; I < IDs->Count() && !Cancelled; ++I) {
    const int64_t RowID = static_cast<int64_t>(IDs->Items()[I]);
    const TkvPresentationType Type = FDataSourcePresentation->GetPresentationTypeFromId(RowID);
    if (Type == ptPresentation || (Type >= ptTheme && Type <= ptScriptureTheme)) {
      Ref<IkvPleaseWaitDlg> Wait = TkvPleaseWaitDlg::CreatePleaseWaitDlg(ThemeLibrary ? u"Exporting Theme File"
                                                                                      : u"Exporting Presentation File");
      Wait->SetAllowCancel(true);
      TkvPresentationSelectorInfo Info;
      if (!GetFileInfo(RowID, Info, false)) continue;
      // Loaded with no parent list, so the unique pointer is the sole owner.
      std::unique_ptr<TkvPresentation> P(TkvPresentationsLoader::DBToPresentation(
          FM, nullptr, &DB, String(), FGlobalTheme.get(), DefaultThemeFor(Type), FM->MediaDataPath(), String(),
          Info.PresentationID, false, false));
      if (!P) continue;
      const String Title = P->Title();
      bool Saved = false;
      try {
        TkvPresentationFile File;
        File.SetCleanUpOnClose(true);
        File.SetPackFiles(true);
        File.SetGlobalTheme(FGlobalTheme.get());
        const TkvPleaseWaitProgressEvent Progress = Wait->GetOnProgressEvent();
        File.SetOnProgress([Progress](TkvPresentationFile*, const String& Status, int64_t Total, int64_t Written) {
          return Progress ? Progress(nullptr, Status, Total, Written) : false;
        });
        std::unique_ptr<TkvSQLDB> PackageDB = File.CreateDB(*FM);
        TkvPresentationsLoader::PresentationToDB(FM, *PackageDB, P.get(), 0, 0, true, true);
        // The package database has to be closed before SaveAs packs it, so that its content is
        // completely written.
        PackageDB.reset();
        Saved = File.SaveAs(FM, FreeName(Title, ThemeLibrary ? u".lmtx" : u".lmpx"), nullptr);
        Cancelled = File.Cancelled() || Wait->GetCancelled();
        File.Close();
      } catch (const Exception&) {
        Saved = false;
      }
      // An item interrupted by the user is not counted as a failure.
      if (!Saved && !Cancelled) Failed.push_back(Title);
    } else if (Type == ptPowerPoint) {
      TkvPresentationSelectorInfo Info;
      if (!GetFileInfo(RowID, Info, false)) continue;
      // A PowerPoint file keeps its own name and extension instead of taking the title.
      const String Target = FreeName(ExtractFileNameNoExt(Info.FileName), ExtractFileExt(Info.FileName));
      if (!CopyFileWithProgress(Info.FileName, Target, nullptr)) Failed.push_back(Info.Title);
    }
  }
  if (!Cancelled && !Failed.empty()) {
    String Text = u"These items could not be exported:";
    for (const String& F : Failed) Text += u"\r\n" + F;
    TkvMessageDlg::kvMessageDlg(Text, mtWarning, TMsgDlgButtons{mbOK}, 0, mrOk);
  }
}

// Makes one theme from each selected media item and stores them all in one transaction, so an
// exception leaves none behind. Items that yield no resource or no theme are skipped.
void TkvPresentationSelector::AddThemeFromMediaSelector(TkvBaseSelector* MediaSelector, TkvPresentation* BlankTheme,
                                                        bool DragDrop) {
  if (!MediaSelector || !MediaSelector->DataSource() || !FDataSourcePresentation) return;
  const std::unique_ptr<TkvInt64List> MediaIDs = MediaSelector->BuildSelectionOrderedList();
  if (!MediaIDs || MediaIDs->Count() == 0) return;
  // Dropping several media items is accepted only where the drop means new themes; a call without
  // drag and drop has no such limit.
  if (DragDrop && MediaIDs->Count() > 1 && !DropNew()) return;
  TkvSQLiteDB* MediaDB = MediaSelector->DataSource()->GetDB();
  if (!MediaDB) return;
  TlmFileMgr* FM = GetFileMgr();
  TkvSQLDB& DB = *FDataSourcePresentation->DB();
  auto NewRows = std::make_unique<TkvBucketList>(16, 16);
  TkvPresentationsLoader Loader;
  DB.BeginTransactionImmediate();
  try {
    for (int32_t I = 0; I < MediaIDs->Count(); ++I) {
      std::unique_ptr<TkvShowResource> Resource(
          TkvPresentationsLoader::MediaDBToResource(FM, *MediaDB, static_cast<int64_t>(MediaIDs->Items()[I])));
      if (!Resource) continue;
      // The resource goes with the presentation the theme is made around.
      std::unique_ptr<TkvPresentation> Theme(
          TkvPresentationsLoader::CreateThemeFromResource(nullptr, Resource.release(), BlankTheme));
      if (!Theme) continue;
      Theme->SetUID(NewGUIDString());
      const int64_t PresID = TkvPresentationsLoader::PresentationToDB(FM, DB, Theme.get(), 0, 0, true, false);
      // The theme must know its record id before UpdatePresentationInfo, which is given just the
      // theme and links the list row to that record.
      Theme->Setdbid(PresID);
      const int64_t Row = TkvPresentationsLoader::UpdatePresentationInfo(FM, DB, Theme.get(), String(), 0, false);
      if (Row > 0) NewRows->Add(Row);
    }
    DB.Commit();
  } catch (...) {
    DB.Rollback();
    throw;
  }
  // The refresh takes over the list of new rows, hence the release.
  RefreshDataInline(NewRows.release());
}

// Marks the selected items for rebuilding, in a database connection of its own and one
// transaction. What is reset depends on the item's state.
void TkvPresentationSelector::RefreshClick(TObject*) {
  const std::unique_ptr<TkvInt64List> IDs = BuildSelectionOrderedList();
  if (!IDs || IDs->Count() == 0 || !FDataSourcePresentation) return;
  TlmFileMgr* FM = GetFileMgr();
  String Table;
  std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(
      IncludeTrailingPathDelimiter(FM->DataPath()), FFolderType == ptPresentation ? ptPresentation : ptTheme, &Table);
  DB->BeginTransactionImmediate(500);
  try {
    for (int32_t I = 0; I < IDs->Count(); ++I) {
      const int64_t RowID = static_cast<int64_t>(IDs->Items()[I]);
      TkvPresentationSelectorInfo Info;
      if (!TkvPresentationsLoader::GetPresentationInfo(FM, *DB, FFolderType, static_cast<int32_t>(RowID), Info, true))
        continue;
      // A PowerPoint item goes back to not ready. Its ready state is kept per computer, so the
      // local_ready_state rows are deleted by link_id, for all computers at once.
      if (Info.PresentationType == ptPowerPoint) {
        DB->ExecSQL(SQLFormat(u"UPDATE %s SET ready=0, error_no=0, pptState=0 WHERE rowid=%d", {Table, RowID}));
        DB->ExecSQL(SQLFormat(u"DELETE FROM local_ready_state WHERE link_id=%d", {RowID}));
      } else if (Info.Ready || Info.ErrorNo == 0) {
        DB->ExecSQL(
            SQLFormat(u"UPDATE %s SET revision=%d WHERE rowid=%d", {Table, GetGlobalGUID()->GetSeq64Int(), RowID}));
        TkvPresentationsLoader::SpoilThumbnailsForPresentation(*DB, Info.PresentationID);
      } else {
        DB->ExecSQL(SQLFormat(u"UPDATE %s SET error_no=0 WHERE rowid=%d", {Table, RowID}));
      }
    }
    DB->Commit();
  } catch (...) {
    DB->Rollback();
    throw;
  }
  // The connection is closed after the commit and before others are told of the change.
  DB.reset();
  Repaint();
  HelperDataChanged(FM->ActiveProfileName(), ptPresentation, 0);
  if (OnRefreshThumbnails) OnRefreshThumbnails(this);
}

// In a collection the dialog offers a choice between removing and deleting; anywhere else there is
// nothing to remove from, so a yes deletes. True means that the user confirmed, not that every
// item is gone.
bool TkvPresentationSelector::DoDeleteSelected() {
  if (!CanDelete() || !FDataSourcePresentation) return false;
  const bool CollectionShown = LibraryID() == -1;
  const String Question =
      TlmSelectorHelper::DeleteQuestion(CollectionShown, CollectionLoadCtx(), SelectedCount(), u"item", u"items");
  bool WantsDelete = false;
  if (CollectionItemRemoveDlg(Question, mtConfirmation, mbYesNo, 0, CollectionShown, WantsDelete, mrNo) != mrYes)
    return false;
  if (!CollectionShown || WantsDelete)
    DeleteSelectedItems();
  else
    RemoveSelectedFromCollection();
  return true;
}

void TkvPresentationSelector::DeleteSelectedItems() {
  const std::unique_ptr<TkvInt64List> IDs = BuildSelectionOrderedList();
  if (!IDs || IDs->Count() == 0) return;
  TkvFileBuilder6* Builder = FileBuilder();
  // The first attempt refuses items still in use and reports that with false. Only then is the
  // user asked, and a yes repeats the call for the same ids without that check.
  if (Builder->DeleteFiles(*IDs, FFolderType, true)) return;
  if (TkvMessageDlg::kvMessageDlg(
          u"Some of the items you are trying to delete are still being used.\r\nDo you still want to delete them?",
          mtConfirmation, mbYesNo, 0, mrNo) == mrYes)
    Builder->DeleteFiles(*IDs, FFolderType, false);
}

// What removing means depends on the part of the collection on show. In the full view the items
// are excluded, which also keeps out those a rule brings in. Among the inclusions or the
// exclusions the stored entry is taken back, so an item removed from the exclusions can appear in
// the collection again.
void TkvPresentationSelector::RemoveSelectedFromCollection() {
  const std::unique_ptr<TkvInt64List> IDs = BuildSelectionOrderedList();
  if (!IDs || !FDataSourcePresentation) return;
  const std::shared_ptr<const TkvInt64List> All = FDataSourcePresentation->GetAllIDs();
  const String DataPath = IncludeTrailingPathDelimiter(GetFileMgr()->DataPath());
  switch (CollectionLoadCtx()) {
    case clcAll:
      TkvCollectionLoader::ExcludeCollectionIds(CollectionID(), *IDs, All.get(), DataPath, LibraryResourceType());
      break;
    case clcInclusions:
      TkvCollectionLoader::UnIncludeCollectionIds(CollectionID(), *IDs, All.get(), DataPath, LibraryResourceType());
      break;
    case clcExclusions:
      TkvCollectionLoader::UnExcludeCollectionIds(CollectionID(), *IDs, All.get(), DataPath, LibraryResourceType());
      break;
  }
}

// A builder set on this selector goes before the shared one.
TkvFileBuilder6* TkvPresentationSelector::FileBuilder() const { return FFileBuilder ? FFileBuilder : GetFileBuilder(); }

// Theme kinds use their type number as LibraryID, so a drop on such a list accepts that kind; an
// id outside 0 to ptMessage, such as -1 for a collection, gives ptNone.
TkvPresentationType TkvPresentationSelector::DropFileType() const {
  const int32_t ID = LibraryID();
  return ID >= 0 && ID <= ptMessage ? static_cast<TkvPresentationType>(ID) : ptNone;
}

void TkvPresentationSelector::DragOver(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation) {
  Operation = TDragOperation::None;
  TkvBaseSelector::DragOver(Data, Point, Operation);
  // A drag from inside the program has a source, and the base class has already decided on it; the
  // file check is for files from outside.
  if (Data.Source) return;
  // The filter shortens the list it is given, so it works on a copy and the drag data stays whole.
  std::vector<String> Files = Data.Files;
  if (TkvFileSelector::FilterFilesByPresentationType(Files, false, DropFileType()))
    Operation = GetKeyboardShiftState().Contains(ssAlt) ? TDragOperation::Link : TDragOperation::Copy;
}

// Applies the same type filter as DragOver, so what was offered is what gets added. The base class
// is called in either case, after the files have been added.
void TkvPresentationSelector::DragDrop(const TDragObject& Data, const TPointF& Point) {
  if (!Data.Source) {
    std::vector<String> Files = Data.Files;
    TkvFileSelector::FilterFilesByPresentationType(Files, true, DropFileType());
    if (!Files.empty()) {
      TStringList List;
      for (const String& F : Files) List.Add(F);
      AddFilesFromList(List, GetKeyboardShiftState());
    }
  }
  TkvBaseSelector::DragDrop(Data, Point);
}

// Adds files to the library and refreshes the list with the rows they became. Alt links the files
// instead of copying them, matching the cursor DragOver shows.
void TkvPresentationSelector::AddFilesFromList(TStrings& FileList, TShiftState ShiftState) {
  if (FileList.Count() == 0) return;
  const TCursor Old = SwapCursor(crHourGlass);
  auto Selected = std::make_unique<TkvBucketList>(16, 16);
  try {
    FileBuilder()->AddFiles(FileList, FFolderType, *Selected, ShiftState.Contains(ssAlt), UserID());
  } catch (...) {
    // The old cursor is put back on both ways out; otherwise the hourglass would stay after an
    // error.
    SwapCursor(Old);
    throw;
  }
  SwapCursor(Old);
  RefreshDataInline(Selected.release());
}
