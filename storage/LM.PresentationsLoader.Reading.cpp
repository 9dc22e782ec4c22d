// The reader of the presentation model: a "presentation" row with its slides, elements,
// properties, tokens and resources becomes a live presentation; the themes its slides name
// are read on demand, and media files that changed on disk update their stored rows.
#include <memory>
#include <vector>

#include "KV.AdvEditUtils.h"
#include "KV.DataSet.h"
#include "KV.PropertySet.h"
#include "KV.SQLBase.h"
#include "KV.SQLDB.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.Scopes.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsShared.h"
#include "LM.SlideElementImage.h"
#include "LM.SlideElementPowerPoint.h"
#include "LM.TokenData.h"
#include "System.SysUtils.h"

namespace {

using loaderscopes::TLoadScope;
using loaderscopes::TUpdateScope;

// Field values of the current record; NULL and a missing field read as 0 or empty.
int64_t FInt64(TkvDataSet& Set, int32_t Index) {
  TkvField* F = Set.GetField(Index);
  return F && !F->IsNull() ? F->AsInt64() : 0;
}
double FDouble(TkvDataSet& Set, int32_t Index) {
  TkvField* F = Set.GetField(Index);
  return F && !F->IsNull() ? F->AsDouble() : 0.0;
}
String FString(TkvDataSet& Set, int32_t Index) {
  TkvField* F = Set.GetField(Index);
  return F && !F->IsNull() ? F->AsString() : String();
}
bool FBool(TkvDataSet& Set, int32_t Index) { return FInt64(Set, Index) != 0; }
// Keeps only the low 32 bits, so it suits columns whose values fit an int32_t.
int32_t FInt32(TkvDataSet& Set, int32_t Index) { return static_cast<int32_t>(FInt64(Set, Index)); }
TDateTime FDate(TkvDataSet& Set, int32_t Index) {
  TkvField* F = Set.GetField(Index);
  return F && !F->IsNull() ? F->AsDateTime() : TDateTime(0);
}
// A copy of a stored picture; nil for NULL or an empty picture.
std::unique_ptr<TkvBitmap> FBitmap(TkvDataSet& Set, int32_t Index) {
  TkvField* F = Set.GetField(Index);
  // Only blob fields are asked for a bitmap; a column of another type reads as no picture.
  if (!F || F->IsNull() || !IsBlobFieldType(F->FieldType())) return nullptr;
  TkvFieldBitmap* B = F->GetBitmap();
  if (!B || B->Empty()) return nullptr;
  // The caller gets a bitmap of its own, independent of the field and of the record the set stands
  // on.
  auto Copy = std::make_unique<TkvBitmap>();
  Copy->Assign(B);
  return Copy;
}

// Stored ordinals beyond the kinds read as the kind's none value.
TkvPresentationType PresentationTypeOf(int64_t V) {
  // Negative values are caught too: -1 and ptMessage + 1 both read as ptNone. A type added after
  // ptMessage needs this bound moved, or its stored rows lose their type.
  return V >= 0 && V <= ptMessage ? static_cast<TkvPresentationType>(V) : ptNone;
}
TkvSlideElementType ElementTypeOf(int64_t V) {
  return V >= 0 && V <= etBuildVideo ? static_cast<TkvSlideElementType>(V) : etNone;
}
TkvSlideElementStyleType StyleTypeOf(int64_t V) {
  return V >= 0 && V <= estFoldBackSI ? static_cast<TkvSlideElementStyleType>(V) : estNone;
}

// A deep copy of Src appended to the theme list of P.
TkvPresentation* AddThemeCopy(TkvPresentation* P, TkvPresentation* Src) {
  TkvPresentation* Copy = P->Themes()->CreatePresentation(Src->PresentationType());
  Copy->Assign(Src, true, false);
  return Copy;
}

// The theme of a stored uid and revision uid in P's theme list; "BLANK" is the copy of the
// blank theme of P's kind (added when missing).
TkvPresentation* FindTheme(TkvPresentation* P, TkvPresentation* Blank, const String& UID, const String& RevUID) {
  // Returns null for an empty UID and for a theme not in the list; nothing is read from the
  // database here. Without a blank theme, "BLANK" is looked up like any other UID.
  TkvPresentation* Theme = nullptr;
  if (UID == u"BLANK" && Blank != nullptr) {
    Theme = P->Themes()->FindPresentationByUID(Blank->UID(), Blank->RevUID());
    if (Theme == nullptr) Theme = AddThemeCopy(P, Blank);
  }
  if (Theme == nullptr && !UID.empty()) Theme = P->Themes()->FindPresentationByUID(UID, RevUID);
  return Theme;
}

}  // namespace

// Finds one presentation row and returns its rowid, or 0 with both strings empty when there is
// none. GroupLevel -1 searches by RowID; any other value searches by group level and ignores
// RowID, so (0, 2) asks for a row at group level 2.
int64_t TkvPresentationsLoader::DBToPresentationData(TkvSQLBase& DB, int64_t RowID, int32_t GroupLevel, String& UID,
                                                     String& RevUID) {
  UID.clear();
  RevUID.clear();
  const String SQL =
      GroupLevel == -1
          ? SQLFormat(u"SELECT rowid, presentation_uid, presentation_rev_uid FROM presentation WHERE rowid=%d LIMIT 1",
                      {RowID})
          : SQLFormat(
                u"SELECT rowid, presentation_uid, presentation_rev_uid FROM presentation WHERE group_level=%d LIMIT 1",
                {GroupLevel});
  std::unique_ptr<TkvDataSet> Row = DB.ExecSQLResultTable(SQL);
  if (Row->RecordCount() < 1) return 0;
  Row->SetRecNo(1);
  UID = FString(*Row, 1);
  RevUID = FString(*Row, 2);
  return FInt64(*Row, 0);
}

TkvPresentation* TkvPresentationsLoader::DBToPresentation(TlmFileMgr* lmFileMgr, TkvPresentationList* PresentationList,
                                                          TkvSQLDB* SrcDB, const String& PresentationFile,
                                                          TkvPresentation* GlobalTheme, TkvPresentation* DefaultTheme,
                                                          const String& MediaPath, const String& MediaPathAlt,
                                                          int64_t PresentationRowID, bool PreferDBGlobal,
                                                          bool StandAlone) {
  auto Loader = std::make_unique<TkvPresentationsLoader>();
  return Loader->DBToPresentationLow(lmFileMgr, PresentationList, SrcDB, PresentationFile, GlobalTheme, DefaultTheme,
                                     MediaPath, MediaPathAlt, PresentationRowID, PreferDBGlobal, StandAlone);
}

// Reads one presentation row and what belongs to it, and calls itself to read themes into the new
// presentation's own theme list. With a PresentationList the result is created in that list;
// without one the caller owns it. Returns null when no row is found.
TkvPresentation* TkvPresentationsLoader::DBToPresentationLow(
    TlmFileMgr* lmFileMgr, TkvPresentationList* PresentationList, TkvSQLDB* SrcDB, const String& PresentationFile,
    TkvPresentation* GlobalTheme, TkvPresentation* DefaultTheme, const String& MediaPath, const String& MediaPathAlt,
    int64_t PresentationRowID, bool PreferDBGlobal, bool StandAlone) {
  TkvShowControllerBracket Bracket(PresentationList);
  std::unique_ptr<TkvSQLDB> OwnDB;
  // A connection opened here lives until the function returns. Nested theme reads are passed
  // SrcDB, which is set by then, so they share the connection and their empty file name is not
  // opened.
  if (SrcDB == nullptr) {
    OwnDB = std::make_unique<TkvSQLDB>(PresentationFile, false, String());
    SrcDB = OwnDB.get();
  }
  TkvSQLDB& DB = *SrcDB;

  String SQL =
      u"SELECT rowid, presentation_uid, presentation_rev_uid, presentation_type, order_index, group_level, "
      u"layout_revision, thumbnail_rev, thumbnail_desired_rev, thumbnail, title, author, copyright, administrator, "
      u"description, notes, tags, reference_number, provider_id, vendor_id, aspect_ratio, auto_theme, looping, "
      u"modified_date, ready, error_no, pptState FROM presentation";
  // Without a positive row id the query takes whichever row the database returns first.
  if (PresentationRowID > 0) SQL += SQLFormat(u" WHERE rowid=%d", {PresentationRowID});
  SQL += u" LIMIT 1";
  std::unique_ptr<TkvDataSet> Row = DB.ExecSQLResultTable(SQL);
  // Tested before a presentation is created, so a missing row leaves the list unchanged.
  if (Row->RecordCount() < 1) return nullptr;
  Row->SetRecNo(1);

  const TkvPresentationType Kind = PresentationTypeOf(FInt64(*Row, 3));
  std::unique_ptr<TkvPresentation> Free;
  TkvPresentation* P = nullptr;
  Ref<IkvUndoStack> UndoStack;
  if (PresentationList != nullptr) {
    P = PresentationList->CreatePresentation(Kind);
    // Undo is prepared only for a presentation that is in a list and not read as stand-alone.
    if (!StandAlone) UndoStack = PresentationList->UndoStack();
  } else {
    // Free owns the presentation only when there is no list; an exception further down then
    // deletes it.
    Free = std::make_unique<TkvPresentation>(nullptr, Kind);
    P = Free.get();
  }

  TkvPresentation* Blank = P->BlankTheme();
  const int64_t PresID = FInt64(*Row, 0);
  {
    // Field numbers follow the SELECT list from 0, so a column added in the middle shifts those
    // after it. Field 5, group_level, is selected but not used here.
    TLoadScope Load(P);
    P->SetUID(FString(*Row, 1));
    P->SetRevUID(FString(*Row, 2));
    // RefreshChangedMedia later uses this id to update the presentation's row.
    P->Setdbid(PresID);
    P->SetOrderIndex(FInt32(*Row, 4));
    P->SetLayoutRev(FInt64(*Row, 6));
    P->SetThumbRev(FInt64(*Row, 7));
    P->SetThumbDesiredRev(FInt64(*Row, 8));
    if (std::unique_ptr<TkvBitmap> Thumb = FBitmap(*Row, 9)) P->SetThumbnail(std::move(Thumb));
    P->SetTitle(JoinLinesWithSpaces(FString(*Row, 10)));
    P->SetAuthor(JoinLinesWithSpaces(FString(*Row, 11)));
    P->SetCopyright(JoinLinesWithSpaces(FString(*Row, 12)));
    P->SetAdministrator(JoinLinesWithSpaces(FString(*Row, 13)));
    P->SetDescription(FString(*Row, 14));
    P->SetNotes(FString(*Row, 15));
    P->SetTags(FString(*Row, 16));
    P->SetReferenceNumber(JoinLinesWithSpaces(FString(*Row, 17)));
    P->SetProviderID(FInt32(*Row, 18));
    P->SetVendorID(FInt64(*Row, 19));
    P->SetAspectRatioStr(FString(*Row, 20));
    P->SetAutoTheme(FBool(*Row, 21));
    P->SetLooping(FBool(*Row, 22));
    P->SetModifiedDate(FDate(*Row, 23));
    // Only a stand-alone read takes over the stored ready flag and error number; otherwise the
    // presentation counts as ready with error 0.
    if (StandAlone) {
      P->SetReady(FBool(*Row, 24));
      P->SetErrorNo(FInt32(*Row, 25));
    } else {
      P->SetReady(true);
      P->SetErrorNo(0);
    }
    P->SetpptState(FInt32(*Row, 26));
    P->TokenData()->LoadFromDB(DB, PresID);

    // Themes.
    TkvPresentation* Fallback = nullptr;
    // A global presentation gets neither a global theme nor a fallback. A theme gets no global
    // one, and no theme type gets a fallback.
    if (!P->IsGlobal()) {
      if (!P->IsTheme()) {
        String GUID, GRevUID;
        // With PreferDBGlobal, a row at group level 2 wins over the caller's GlobalTheme, which is
        // still used when no such row exists. The nested read passes false, so it does not search
        // for a global row in turn.
        const int64_t GlobalRow = PreferDBGlobal ? DBToPresentationData(DB, 0, 2, GUID, GRevUID) : 0;
        if (GlobalRow > 0)
          DBToPresentationLow(lmFileMgr, P->Themes(), SrcDB, String(), nullptr, nullptr, MediaPath, MediaPathAlt,
                              GlobalRow, false, false);
        else if (GlobalTheme != nullptr)
          AddThemeCopy(P, GlobalTheme);
      }
      if (!P->IsThemeType()) {
        // Fallback is the caller's default theme, else the blank theme, else null. Slides whose
        // theme cannot be resolved use it.
        if (DefaultTheme != nullptr)
          Fallback = AddThemeCopy(P, DefaultTheme);
        else if (Blank != nullptr)
          Fallback = AddThemeCopy(P, Blank);
      }
    }

    // Globals.
    if (TkvPropertySet* Globals = P->GlobalsPtr()) {
      TkvPropertyValue* Section = Globals->Field(u"P");
      // A field "P" that is missing or holds another type is requested again as a property set,
      // because the read below fills the set inside it.
      if (Section == nullptr || Section->FieldType() != dtPropSet) Section = Globals->Field(u"P", true, dtPropSet);
      ReadProperties(DB, u"presentation_property_group_global", u"presentation_property_global", PresID,
                     *Section->GetPropSet(), false);
    }

    // The theme a slide row names: found in the theme list, else read when the row is a theme.
    auto ThemeOfRow = [&](int64_t ThemeRowID) -> TkvPresentation* {
      // A nested read puts the theme into P's list, so a later slide naming the same UID and
      // revision finds it there instead of reading it again. A row that does not exist or is no
      // theme gives Fallback.
      String UID, RevUID;
      if (DBToPresentationData(DB, ThemeRowID, -1, UID, RevUID) == 0) return Fallback;
      if (TkvPresentation* Found = FindTheme(P, Blank, UID, RevUID)) return Found;
      const TkvPresentationType RowKind = PresentationTypeOf(
          DB.ExecSQLResultInt(SQLFormat(u"SELECT presentation_type FROM presentation WHERE rowid=%d", {ThemeRowID})));
      // The type is checked before the read, so an ordinary presentation is not loaded into the
      // theme list by a wrong theme_id.
      if (!IsThemePresentationType(RowKind)) return Fallback;
      TkvPresentation* Read = DBToPresentationLow(lmFileMgr, P->Themes(), SrcDB, String(), nullptr, nullptr, MediaPath,
                                                  MediaPathAlt, ThemeRowID, false, false);
      if (Read != nullptr && !Read->IsThemeType()) {
        delete Read;
        Read = nullptr;
      }
      return Read != nullptr ? Read : Fallback;
    };

    // One slide's row (and its elements) into Slide.
    auto FillSlide = [&](TkvSlide* S, TkvDataSet& SlideRow, bool FirstPass) {
      // Serves both passes over the slide rows. FirstPass is true for the presentation's own
      // slides and false when the row is written into a theme's slide, which must not be given a
      // theme of its own.
      TUpdateScope<TkvSlide> Update(S);
      const int64_t SlideID = FInt64(SlideRow, 0);
      S->SetRowID(SlideID);
      S->SetTitle(FString(SlideRow, 1));
      S->SetUID(FString(SlideRow, 2));
      S->SetLayoutFlag(FInt32(SlideRow, 3));
      S->SetLayoutRev(FInt64(SlideRow, 8));
      S->SetThumbRev(FInt64(SlideRow, 9));
      S->SetThumbDesiredRev(FInt64(SlideRow, 10));
      // A row without a picture leaves the slide's present thumbnail alone.
      if (std::unique_ptr<TkvBitmap> Thumb = FBitmap(SlideRow, 11)) S->SetThumbnail(std::move(Thumb));
      if (FirstPass && !P->IsThemeType()) {
        const int64_t ThemeID = FInt64(SlideRow, 4);
        TkvPresentation* Theme = Fallback;
        if (ThemeID > 0) {
          // One slide naming a theme is enough to turn automatic theming off, even if the
          // presentation row had it on.
          P->SetAutoTheme(false);
          Theme = ThemeOfRow(ThemeID);
        }
        S->SetTheme(Theme);
      }
      S->SetThemeSlideUID(FString(SlideRow, 5));
      ReadProperties(DB, u"slide_property_group", u"slide_property", SlideID, *S->StyleProperties(), true);

      // Elements are created in order_index order, so the stored order decides the order of
      // creation.
      std::unique_ptr<TkvDataSet> Elements = DB.ExecSQLResultTable(SQLFormat(
          u"SELECT rowid, element_uid, element_type, element_style_type, x, y, width, height, internal_mute, "
          u"background_resource_id, foreground_resource_id, shape_resource_id, from_master FROM element WHERE "
          u"slide_id=%d ORDER BY order_index",
          {SlideID}));
      for (int32_t I = 1; I <= Elements->RecordCount(); ++I) {
        Elements->SetRecNo(I);
        TkvDataSet& E = *Elements;
        TkvSlideElement* Element = S->CreateElement(ElementTypeOf(FInt64(E, 2)), -1);
        TUpdateScope<TkvSlideElement> ElementUpdate(Element);
        ReadProperties(DB, u"element_property_group", u"element_property", FInt64(E, 0), *Element->StyleProperties(),
                       true);
        Element->SetUID(FString(E, 1));
        Element->SetElementStyleType(StyleTypeOf(FInt64(E, 3)));
        Element->SetPosition(static_cast<float>(FDouble(E, 4)), static_cast<float>(FDouble(E, 5)),
                             static_cast<float>(FDouble(E, 6)), static_cast<float>(FDouble(E, 7)));
        auto ReadResource = [&](int64_t ResourceID) -> std::unique_ptr<TkvShowResource> {
          // An id of 0, which is also how NULL reads, means the painter has no resource.
          if (ResourceID <= 0) return nullptr;
          return std::unique_ptr<TkvShowResource>(
              ResourceDBToResource(lmFileMgr, DB, ResourceID, MediaPath, MediaPathAlt));
        };
        std::unique_ptr<TkvShowResource> Background = ReadResource(FInt64(E, 9));
        // The painter is offered the plain pointer while the unique_ptr still owns it. Only if the
        // resource then reports an element has it been attached, and ownership is let go;
        // otherwise the unique_ptr deletes it at the end of the loop pass. The foreground and
        // shape below work the same way.
        Element->BackgroundPainter()->SetResource(Background.get());
        if (Background && Background->Element() != nullptr) Background.release();
        std::unique_ptr<TkvShowResource> Foreground = ReadResource(FInt64(E, 10));
        Element->ForegroundPainter()->SetResource(Foreground.get());
        if (Foreground && Foreground->Element() != nullptr) Foreground.release();
        // With no stored shape the shape painter is not touched, whereas the other two painters
        // are given null.
        if (FInt64(E, 11) != 0) {
          std::unique_ptr<TkvShowResource> Shape = ReadResource(FInt64(E, 11));
          Element->ShapePainter()->SetResource(Shape.get());
          if (Shape && Shape->Element() != nullptr) Shape.release();
        }
        Element->SetInternalMute(FBool(E, 8));
        Element->SetFromMaster(FBool(E, 12));
      }
    };

    // Slides: ordinary ones, then this presentation's changed copies of theme slides.
    std::unique_ptr<TkvDataSet> Slides = DB.ExecSQLResultTable(SQLFormat(
        u"SELECT rowid, title, slide_uid, layout_flag, theme_id, theme_slide_uid, modified_theme_id, "
        u"modified_theme_layout_revision, layout_revision, thumbnail_rev, thumbnail_desired_rev, thumbnail FROM slide "
        u"WHERE presentation_id=%d ORDER BY order_index",
        {PresID}));
    // The presentation's own slides must come first: reading them brings the themes they name into
    // P's list, and the second pass only searches that list.
    for (int32_t I = 1; I <= Slides->RecordCount(); ++I) {
      Slides->SetRecNo(I);
      // A positive modified_theme_id marks a changed copy of a theme slide, left for the second
      // pass.
      if (FInt64(*Slides, 6) > 0) continue;
      FillSlide(P->CreateSlide(), *Slides, true);
    }
    if (!P->IsThemeType()) {
      for (int32_t I = 1; I <= Slides->RecordCount(); ++I) {
        Slides->SetRecNo(I);
        const int64_t ModifiedThemeID = FInt64(*Slides, 6);
        if (ModifiedThemeID <= 0) continue;
        String UID, RevUID;
        // A changed copy is dropped when its theme row, the loaded theme or the theme's slide
        // cannot be found.
        if (DBToPresentationData(DB, ModifiedThemeID, -1, UID, RevUID) == 0) continue;
        TkvPresentation* Theme = FindTheme(P, Blank, UID, RevUID);
        if (Theme == nullptr) continue;
        // The theme takes the layout revision stored with the changed slide.
        Theme->SetLayoutRev(FInt64(*Slides, 7));
        TkvSlide* ThemeSlide = Theme->FindSlideByUID(FString(*Slides, 2));
        if (ThemeSlide == nullptr) continue;
        // Before it is overwritten, the theme's slide is copied to a hidden slide whose UID has a
        // "$" in front: "TITLE" is kept as "$TITLE".
        TkvSlide* Backup = Theme->CreateSlide();
        Backup->Assign(ThemeSlide, 0, u"$" + ThemeSlide->UID(), TkvPresentationAssignFlags{patWantTheme});
        Backup->SetHidden(true);
        {
          TUpdateScope<TkvSlide> Update(ThemeSlide);
          // FillSlide only adds elements, so without clearing, the stored ones would join those
          // the theme brought along.
          ThemeSlide->ClearElements();
          ThemeSlide->SetIsModifiedTheme(true);
          P->FixThemeConnection(true);
        }
        FillSlide(ThemeSlide, *Slides, false);
      }
    }
    P->SetCurrentSlideNum(1);
  }

  // Runs after the load scope has closed. Nested theme reads pass here too, each for its own
  // presentation.
  RefreshChangedMedia(DB, P, StandAlone);
  // Comes last, so the undo information starts from the fully read presentation.
  if (UndoStack) P->InitUndoStackInfo(UndoStack);
  // Hands ownership to the caller when there is no list; with a list Free is already empty.
  Free.release();
  return P;
}

// Writes new hashes, sizes and dates for images marked as needing a refresh, then renews the
// thumbnail revisions of the slides that show them. All updates share one transaction. Database
// errors are swallowed, so a presentation that cannot be updated on disk is still returned to the
// reader's caller.
void TkvPresentationsLoader::RefreshChangedMedia(TkvSQLDB& DB, TkvPresentation* P, bool StandAlone) {
  P->Lock();
  try {
    DB.BeginTransaction();
    try {
      std::vector<TkvSlide*> Touched;
      bool PowerPointChanged = false;
      for (int32_t S = 0; S < P->SlideList()->Count(); ++S) {
        TkvSlide* Slide = P->SlideList()->Items(S);
        bool SlideTouched = false;
        for (int32_t E = 0; E < Slide->ElementCount(); ++E) {
          TkvSlideElement* Element = Slide->Elements(E);
          for (TkvElementPainter* Painter : {Element->BackgroundPainter(), Element->ForegroundPainter()}) {
            auto* R = Painter ? dynamic_cast<TkvImageResource*>(Painter->OwnResource()) : nullptr;
            if (R == nullptr || !R->NeedsRefresh()) continue;
            const String Table = ResourceTableName(R->ResourceType());
            // Without a table for its type the resource is skipped and keeps its refresh mark.
            if (Table.empty()) continue;
            // The hash is stored as a signed 32-bit number, so a value with the top bit set is
            // written as a negative one.
            DB.ExecSQL(SQLFormat(u"UPDATE resource SET resource_hash=%d WHERE rowid=%d",
                                 {static_cast<int32_t>(R->ResourceHash()), R->RowID()}));
            // The general row was updated by rowid; the table for the resource's type refers to it
            // through resource_id.
            DB.ExecSQL(SQLFormat(u"UPDATE %s SET filesize=%d, modified_date=%d WHERE resource_id=%d",
                                 {Table, R->FileSize(), DateTimeToSQLTimeUTC(R->ModifiedDate()), R->RowID()}));
            // Cleared so that the same resource, met again through another painter, is not written
            // twice.
            R->SetNeedsRefresh(false);
            SlideTouched = true;
            if (StandAlone && dynamic_cast<TkvPowerPointResource*>(R) != nullptr) PowerPointChanged = true;
          }
        }
        // Added once for each slide, however many of its resources changed.
        if (SlideTouched) Touched.push_back(Slide);
      }
      for (TkvSlide* Slide : Touched) {
        // Must come before the UPDATE, which stores the desired revision the slide has after its
        // thumbnail is spoiled.
        Slide->SpoilThumbnail();
        DB.ExecSQL(SQLFormat(u"UPDATE slide SET thumbnail_desired_rev=%d WHERE rowid=%d",
                             {Slide->ThumbDesiredRev(), Slide->RowID()}));
      }
      if (!Touched.empty()) {
        // Built after the loop, so the presentation's revision is read once every touched slide
        // has been spoiled.
        String SQL = SQLFormat(u"UPDATE presentation SET thumbnail_desired_rev=%d", {P->ThumbDesiredRev()});
        // Changed PowerPoint media sends a ready stand-alone presentation back to not ready, in
        // memory and in its row alike. One that is not ready keeps its error number and state.
        if (PowerPointChanged && P->Ready()) {
          P->SetReady(false);
          P->SetErrorNo(0);
          P->SetpptState(0);
          SQL += u", ready=0, error_no=0, pptState=0";
        }
        SQL += SQLFormat(u" WHERE rowid=%d", {P->dbid()});
        DB.ExecSQL(SQL);
      }
      DB.Commit();
    } catch (const Exception&) {
      // A failing rollback is ignored too, so that P is still unlocked below.
      try {
        DB.Rollback();
      } catch (const Exception&) {
      }
    }
  } catch (const Exception&) {
    // Not even a transaction could begin: the stored rows stay as they are.
  }
  P->UnLock();
}
