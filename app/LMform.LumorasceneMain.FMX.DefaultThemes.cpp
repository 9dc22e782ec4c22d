// The main window's default themes of songs, scripture passages and presentations for the live
// and the alternate output, and the outputs' black and logo presentations.
#include "LMform.LumorasceneMain.FMX.h"

#include <memory>

#include "KV.SQLDB.h"
#include "KV.Utils.h"
#include "LM.Database.h"
#include "LM.FileBuilder.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.Scopes.h"
#include "LM.PresentationsLoader.h"
#include "LM.Profile.Themes.h"
#include "LM.ShowController.h"
#include "LM.SlideThumbnailBuilder.h"
#include "LMctrl.PresentationSelector.FMX.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMframe.LiveOutput.FMX.h"

using loaderscopes::TTransaction;

namespace {

// Handed to the two transactions that respoil connections. The theme insert and the logo lookup
// open theirs without a count.
constexpr int32_t kAutoCommitCount = 50;

// The settings group of a template's type.
String DefaultThemeGroup(TkvPresentationType TemplateType) {
  // The template's type picks the settings group, not the type of the file chosen. A picture
  // chosen as the song background is therefore still stored under the song group. Types other than
  // the two named share the presentation group.
  switch (TemplateType) {
    case ptSongTheme: return u"Default_Song_BK";
    case ptScriptureTheme: return u"Default_Scripture_BK";
    default: return u"Default_Presentation_BK";
  }
}

// Reads a number from a global theme's style properties. A property that was never written comes
// back null or empty and is read as 0, which the callers take to mean that nothing has been
// chosen.
int64_t StoredInt(TkvPresentation* G, const String& Group, const String& Key) {
  Variant V = G->GetGlobalStylePropertyValue(u"P", Group, Key);
  return VarIsNull(V) || VarIsEmpty(V) ? 0 : V.AsInt64();
}

// The two values form one choice and must be written together. FileType selects the database to
// open and ID is a row in that database, so an ID next to a stale type would point into the wrong
// database. The pair 0, 0 means no choice.
void StoreChoice(TkvPresentation* G, const String& Group, int64_t ID, int32_t FileType) {
  G->SetGlobalStylePropertyValue(u"P", Group, u"ID", dtInt64, Variant(static_cast<long long>(ID)));
  G->SetGlobalStylePropertyValue(u"P", Group, u"FileType", dtInt, Variant(FileType));
}

// Respoils the slides on the default theme of the kind in DB.
void UpdateDefaultThemeConnections(TkvSQLDB& DB, TkvPresentationType TemplateType) {
  TkvPresentationsLoader::UpdateThemeConnections(DB, 0, TemplateType, utaUpdate);
}

}  // namespace

// Answers from the live slots; the alternate output has its own. The pointer still belongs to the
// slot and may be deleted by the next load or choice, so callers should ask again rather than keep
// it.
TkvPresentation* TFormLumorasceneMain::GetDefaultTheme(TkvPresentationType PresentationType) {
  switch (PresentationType) {
    case ptSong: return FLiveSongTheme;
    case ptScripture: return FLiveScriptureTheme;
    default: return FLivePresentationTheme;
  }
}

// Common path of the load and set methods. With a NewType it first stores the choice; with ptNone
// it works from the stored one. It then resolves the choice to a theme, falls back to Template,
// and puts the result in Slot. Returns true when Slot now points to another object, which is the
// caller's cue to pass the new pointer on.
bool TFormLumorasceneMain::UpdateDefaultTheme(TForm_LiveOutput* OutputWin, TkvPresentation* GlobalTheme,
                                              TkvPresentation*& Slot, TkvPresentation* Template, int64_t NewID,
                                              TkvPresentationType NewType, bool Reload, bool UpdateConnections) {
  // An output window or global theme that does not exist yet leaves the slot and the stored choice
  // untouched.
  if (!OutputWin || !GlobalTheme || !Template) return false;
  TlmFileMgr* FM = GetFileMgr();
  const String DataPath = FM->DataPath();
  const TkvPresentationType TemplateType = Template->PresentationType();
  const String Group = DefaultThemeGroup(TemplateType);
  bool Changed = NewType != ptNone;
  bool ChoiceCleared = false;
  int64_t ID = NewID;
  int32_t FileType = int32_t(NewType);
  if (NewType != ptNone) {
    // Choosing works as a toggle. With 7 and ptTheme stored, a call with NewID 7 turns the choice
    // into 0, 0, while a call with NewID 8 replaces it with 8. The comparison must come before
    // StoreChoice, which overwrites the old pair.
    if (StoredInt(GlobalTheme, Group, u"ID") == NewID && StoredInt(GlobalTheme, Group, u"FileType") == ptTheme) {
      // The current theme chosen again clears the choice.
      if (NewType > 5) {
        // The slides must be respoiled here, because with ID set to 0 below neither of the later
        // branches runs and no database would be opened for it.
        std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(DataPath, NewType);
        TTransaction T(*DB, kAutoCommitCount);
        UpdateDefaultThemeConnections(*DB, TemplateType);
        T.Commit();
      }
      ID = 0;
      FileType = 0;
      ChoiceCleared = true;
    }
    StoreChoice(GlobalTheme, Group, ID, FileType);
  } else {
    ID = StoredInt(GlobalTheme, Group, u"ID");
    FileType = int32_t(StoredInt(GlobalTheme, Group, u"FileType"));
  }

  TkvPresentation* Result = nullptr;
  // The stored type decides how the row is read: above 5 it leads to a stored presentation,
  // otherwise to a media resource. An ID of 0 skips both branches and ends at the template.
  if (ID != 0 && FileType > 5) {
    String Table;
    String Field;
    std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(DataPath, TkvPresentationType(FileType), &Table, &Field);
    TTransaction T(*DB, kAutoCommitCount);
    // The stored ID is the row of the file item, not of the presentation, so the join is needed to
    // reach the presentation. Items with an error or not yet ready yield no row and count as
    // missing.
    std::unique_ptr<TkvDataSet> Row = DB->ExecSQLResultTable(
        SQLFormat(u"SELECT presentation.rowid, presentation.presentation_type, presentation.presentation_uid, "
                  u"presentation.presentation_rev_uid FROM %s INNER JOIN presentation ON "
                  u"presentation.rowid=file_item.presentation_id WHERE file_item.rowid=%d AND file_item.error_no=0 AND "
                  u"file_item.ready=1 LIMIT 1",
                  {Table, ID}));
    bool Found = false;
    if (Row->RecordCount() > 0) {
      Row->SetRecNo(1);
      // The row must be of the template's own type. A scripture theme stored as the song choice
      // leaves Found false, and the choice is cleared below.
      if (Row->GetField(1)->AsInteger() == int32_t(TemplateType)) {
        Found = true;
        const int64_t PresID = Row->GetField(0)->AsInt64();
        const String UID = Row->GetField(2)->AsString();
        const String RevUID = Row->GetField(3)->AsString();
        // An unchanged revision keeps the object already in the slot, so a refresh neither
        // rebuilds the theme nor reports a swap. Reload skips this test and forces a new object.
        // The shared template is excluded because it is not a copy loaded for this slot.
        if (!Reload && Slot && Slot != Template && Slot->UID() == UID && Slot->RevUID() == RevUID)
          Result = Slot;
        else
          Result = TkvPresentationsLoader::DBToPresentation(FM, nullptr, DB.get(), String(), GlobalTheme, nullptr,
                                                            FM->MediaDataPath(), String(), PresID, false, false);
      }
    }
    if (!Found) {
      // A missing, unready or other kind of row: the choice is cleared.
      StoreChoice(GlobalTheme, Group, 0, 0);
      Changed = true;
    }
    // A plain load leaves the slides alone. They are respoiled when the caller asks for it, or
    // when the choice was just set or cleared.
    if (UpdateConnections || Changed) UpdateDefaultThemeConnections(*DB, TemplateType);
    T.Commit();
    // The database work is committed before the profile is saved, and a load that changed nothing
    // does not write the profile.
    if (Changed) TlmProfileThemes::SaveProfileOptions();
  } else if (ID != 0) {
    // A picture or video becomes a theme of the theme library.
    std::unique_ptr<TkvSQLDB> MediaDB = TlmDatabase::OpenFileTypeDB(DataPath, TkvPresentationType(FileType));
    std::unique_ptr<TkvShowResource> Resource(TkvPresentationsLoader::MediaDBToResource(FM, *MediaDB, ID));
    if (Resource) {
      // The resource is released into the call, so the local pointer no longer frees it. The
      // Template argument supplies the kind of theme to build around the picture or video.
      std::unique_ptr<TkvPresentation> Theme(
          TkvPresentationsLoader::CreateThemeFromResource(nullptr, Resource.release(), Template));
      // The new theme gets an identity of its own before it is written, since slots and change
      // notices are matched by UID.
      Theme->SetUID(NewGUIDString());
      String Table;
      String Field;
      std::unique_ptr<TkvSQLDB> ThemesDB = TlmDatabase::OpenFileTypeDB(DataPath, ptTheme, &Table, &Field);
      TTransaction T(*ThemesDB);
      Theme->Setdbid(TkvPresentationsLoader::PresentationToDB(FM, *ThemesDB, Theme.get(), 0, 0, false, false));
      // Two rows are involved: PresentationToDB gives the theme's own id, and
      // UpdatePresentationInfo gives the row that is stored as the choice. The lookup above
      // searches by the latter, so storing the former would find the wrong item or none.
      const int64_t RowID = GetFileBuilder()->UpdatePresentationInfo(FM, *ThemesDB, Theme.get(), String(), 0, false);
      T.Commit();
      StoreChoice(GlobalTheme, Group, RowID, ptTheme);
      TlmProfileThemes::SaveProfileOptions();
      Changed = true;
    }
  }

  // Reached without a theme when there is no choice or it could not be resolved. A blank theme the
  // slot already holds is kept; otherwise the shared template is used. The slot is therefore
  // filled after this point even with nothing chosen.
  if (!Result) Result = Slot && Slot->IsBlankTheme() && Slot != Template ? Slot : Template;
  bool Swapped = false;
  if (Result != Slot) {
    // Frees the theme this slot loaded. The three default themes are held by smart pointers of the
    // form and are shared by the live and alternate slots, so deleting one here would free it
    // twice.
    if (Slot && Slot != Template && Slot != FDefaultSongTheme.get() && Slot != FDefaultScriptureTheme.get() &&
        Slot != FDefaultPresentationTheme.get())
      delete Slot;
    Slot = Result;
    // Announced after the assignment, so that the slot already holds the new theme.
    TlmThemeBase::ThemeContextChanged(Slot);
    Swapped = true;
  }
  // A cleared choice passed through neither branch above, so the profile is saved here. The nested
  // call passes ptNone, which cannot clear a choice again, so the recursion ends after one level.
  if (Changed && ChoiceCleared) {
    TlmProfileThemes::SaveProfileOptions();
    LoadDefaultTheme(OutputWin, GlobalTheme, Slot, Template, Reload, UpdateConnections);
  }
  return Swapped;
}

bool TFormLumorasceneMain::LoadDefaultTheme(TForm_LiveOutput* OutputWin, TkvPresentation* GlobalTheme,
                                            TkvPresentation*& Slot, TkvPresentation* Template, bool Reload,
                                            bool UpdateConnections) {
  // ptNone tells UpdateDefaultTheme to read the stored choice, and the ID of 0 is then ignored.
  return UpdateDefaultTheme(OutputWin, GlobalTheme, Slot, Template, 0, ptNone, Reload, UpdateConnections);
}

// The six loaders differ in three things: the output window, the global theme that holds the
// choice, and the slot. Live and alternate share the default templates but keep separate choices,
// so the same kind can look different on the two outputs.
bool TFormLumorasceneMain::LoadLiveSongTheme(bool Reload, bool UpdateConnections) {
  return LoadDefaultTheme(FFormLiveOutput, TlmProfileThemes::GetTheme(ptcLive, pttNormal), FLiveSongTheme,
                          FDefaultSongTheme.get(), Reload, UpdateConnections);
}
bool TFormLumorasceneMain::LoadLiveScriptureTheme(bool Reload, bool UpdateConnections) {
  return LoadDefaultTheme(FFormLiveOutput, TlmProfileThemes::GetTheme(ptcLive, pttNormal), FLiveScriptureTheme,
                          FDefaultScriptureTheme.get(), Reload, UpdateConnections);
}
bool TFormLumorasceneMain::LoadLivePresentationTheme(bool Reload, bool UpdateConnections) {
  return LoadDefaultTheme(FFormLiveOutput, TlmProfileThemes::GetTheme(ptcLive, pttNormal), FLivePresentationTheme,
                          FDefaultPresentationTheme.get(), Reload, UpdateConnections);
}
bool TFormLumorasceneMain::LoadAltSongTheme(bool Reload, bool UpdateConnections) {
  return LoadDefaultTheme(FFormAltOutput, TlmProfileThemes::GetTheme(ptcAlternate, pttNormal), FAltSongTheme,
                          FDefaultSongTheme.get(), Reload, UpdateConnections);
}
bool TFormLumorasceneMain::LoadAltScriptureTheme(bool Reload, bool UpdateConnections) {
  return LoadDefaultTheme(FFormAltOutput, TlmProfileThemes::GetTheme(ptcAlternate, pttNormal), FAltScriptureTheme,
                          FDefaultScriptureTheme.get(), Reload, UpdateConnections);
}
bool TFormLumorasceneMain::LoadAltPresentationTheme(bool Reload, bool UpdateConnections) {
  return LoadDefaultTheme(FFormAltOutput, TlmProfileThemes::GetTheme(ptcAlternate, pttNormal), FAltPresentationTheme,
                          FDefaultPresentationTheme.get(), Reload, UpdateConnections);
}

// Passing the ID that is already stored clears the choice instead of setting it again. The
// selectors are refreshed only after a swap, because they were handed the previous pointer.
void TFormLumorasceneMain::SetLiveSongTheme(int64_t ThemeID) {
  if (UpdateDefaultTheme(FFormLiveOutput, TlmProfileThemes::GetTheme(ptcLive, pttNormal), FLiveSongTheme,
                         FDefaultSongTheme.get(), ThemeID, ptTheme, false, true))
    UpdateSelectorGlobals();
}
void TFormLumorasceneMain::SetLiveScriptureTheme(int64_t ThemeID) {
  if (UpdateDefaultTheme(FFormLiveOutput, TlmProfileThemes::GetTheme(ptcLive, pttNormal), FLiveScriptureTheme,
                         FDefaultScriptureTheme.get(), ThemeID, ptTheme, false, true))
    UpdateSelectorGlobals();
}
void TFormLumorasceneMain::SetLivePresentationTheme(int64_t ThemeID) {
  if (UpdateDefaultTheme(FFormLiveOutput, TlmProfileThemes::GetTheme(ptcLive, pttNormal), FLivePresentationTheme,
                         FDefaultPresentationTheme.get(), ThemeID, ptTheme, false, true))
    UpdateSelectorGlobals();
}
// The alternate setters return the swap to the caller and refresh no selector, since
// UpdateSelectorGlobals hands out live themes.
bool TFormLumorasceneMain::SetAltSongTheme(int64_t ThemeID) {
  return UpdateDefaultTheme(FFormAltOutput, TlmProfileThemes::GetTheme(ptcAlternate, pttNormal), FAltSongTheme,
                            FDefaultSongTheme.get(), ThemeID, ptTheme, false, true);
}
bool TFormLumorasceneMain::SetAltScriptureTheme(int64_t ThemeID) {
  return UpdateDefaultTheme(FFormAltOutput, TlmProfileThemes::GetTheme(ptcAlternate, pttNormal), FAltScriptureTheme,
                            FDefaultScriptureTheme.get(), ThemeID, ptTheme, false, true);
}
bool TFormLumorasceneMain::SetAltPresentationTheme(int64_t ThemeID) {
  return UpdateDefaultTheme(FFormAltOutput, TlmProfileThemes::GetTheme(ptcAlternate, pttNormal), FAltPresentationTheme,
                            FDefaultPresentationTheme.get(), ThemeID, ptTheme, false, true);
}

// Brings both outputs in line with the stored profile without respoiling slides, apart from
// choices found to be invalid on the way.
void TFormLumorasceneMain::ApplyThemeDefaults(bool Reload) {
  UpdateBlackPresentations();
  UpdateLogoPresentations();
  bool Changed = LoadLiveSongTheme(Reload, false);
  // The load stands left of the operator on purpose. Written as Changed || Load, a swapped song
  // theme would short-circuit and the scripture and presentation themes would not be loaded.
  Changed = LoadLiveScriptureTheme(Reload, false) || Changed;
  Changed = LoadLivePresentationTheme(Reload, false) || Changed;
  if (Changed || Reload) UpdateSelectorGlobals();
  LoadAltSongTheme(Reload, false);
  LoadAltScriptureTheme(Reload, false);
  LoadAltPresentationTheme(Reload, false);
}

// Without Reload, themes whose UID and revision still match stay in their slots.
void TFormLumorasceneMain::RefreshThemeDefaults() { ApplyThemeDefaults(false); }

void TFormLumorasceneMain::DefaultThemeChanged(TkvPresentation* Theme) {
  if (!Theme) return;
  // The UID is copied before any load, because a load may delete the slot's theme, and that may be
  // the very object passed in. Matching by UID also catches a different object of the same theme.
  const String UID = Theme->UID();
  bool LiveChanged = false;
  if (FLiveSongTheme && FLiveSongTheme->UID() == UID)
    LiveChanged = LoadLiveSongTheme(false, true);
  else if (FLiveScriptureTheme && FLiveScriptureTheme->UID() == UID)
    LiveChanged = LoadLiveScriptureTheme(false, true);
  else if (FLivePresentationTheme && FLivePresentationTheme->UID() == UID)
    LiveChanged = LoadLivePresentationTheme(false, true);
  else if (TkvShowController* SC = OutputShowController(FFormLiveOutput))
    if (SC->LogoPresentation() && SC->LogoPresentation()->UID() == UID) UpdateLogoPresentations();
  if (LiveChanged) UpdateSelectorGlobals();
  // A separate chain, since the same theme may be the default of both outputs.
  if (FAltSongTheme && FAltSongTheme->UID() == UID)
    LoadAltSongTheme(false, true);
  else if (FAltScriptureTheme && FAltScriptureTheme->UID() == UID)
    LoadAltScriptureTheme(false, true);
  else if (FAltPresentationTheme && FAltPresentationTheme->UID() == UID)
    LoadAltPresentationTheme(false, true);
}

// Hands the live themes to the thumbnail builder and the selectors. It must run after a live slot
// is swapped, because the old theme may already have been deleted. Controls that do not exist yet
// are skipped.
void TFormLumorasceneMain::UpdateSelectorGlobals() {
  if (!FFormLiveOutput) return;
  TkvPresentation* Global = TlmProfileThemes::GetTheme(ptcLive, pttNormal);
  if (Global && FSlideThumbnailBuilder) FSlideThumbnailBuilder->SetGlobalRevUID(Global->RevUID());
  if (ScheduleSelector)
    ScheduleSelector->SetGlobals(Global, FLivePresentationTheme, FLiveSongTheme, FLiveScriptureTheme);
  if (PresentationSelector) PresentationSelector->SetGlobals(Global, FLivePresentationTheme);
  if (ThemeSelector) ThemeSelector->SetGlobals(Global, nullptr);
}

void TFormLumorasceneMain::UpdateBlackPresentations() {
  const struct {
    TForm_LiveOutput* Win;
    TkvPresentation* Theme;
  } Outputs[] = {{FFormLiveOutput, TlmProfileThemes::GetTheme(ptcLive, pttNormal)},
                 {FFormAltOutput, TlmProfileThemes::GetTheme(ptcAlternate, pttNormal)}};
  // An output that has no show controller or no global theme is passed over without affecting the
  // other.
  for (const auto& O : Outputs) {
    TkvShowController* SC = OutputShowController(O.Win);
    if (!SC || !O.Theme) continue;
    if (TkvPresentation* Black = SC->BlackPresentation()) {
      TkvPresentation* G = Black->GlobalTheme();
      // An existing black presentation is kept and its own global theme updated in place. The
      // connection is fixed only when UpdatePresentation returns true.
      if (G && TkvPresentationsLoader::UpdatePresentation(G, O.Theme)) Black->FixThemeConnection(true);
    } else {
      TkvPresentation* P = CreateEmptyBlackPresentation(SC, O.Theme);
      SC->SetBlackPresentation(P);
      // On first creation the black slide also becomes the current one. The controller receives
      // the presentation before one of its slides.
      if (P->SlideList()->Count() > 0) SC->SetCurrentSlide(P->Slides(0));
    }
  }
}

void TFormLumorasceneMain::UpdateLogoPresentations() {
  TkvPresentation* LiveGlobal = TlmProfileThemes::GetTheme(ptcLive, pttNormal);
  // The logo choice is stored in the live global theme and serves both outputs, so without that
  // theme the alternate logo is not updated either.
  if (!LiveGlobal) return;
  const int64_t ID = StoredInt(LiveGlobal, u"Default_Logo_BK", u"ID");
  const int32_t FileType = int32_t(StoredInt(LiveGlobal, u"Default_Logo_BK", u"FileType"));
  TlmFileMgr* FM = GetFileMgr();
  const struct {
    TForm_LiveOutput* Win;
    TkvPresentation* Theme;
  } Outputs[] = {{FFormLiveOutput, LiveGlobal}, {FFormAltOutput, TlmProfileThemes::GetTheme(ptcAlternate, pttNormal)}};
  for (const auto& O : Outputs) {
    TkvShowController* SC = OutputShowController(O.Win);
    if (!SC || !O.Theme) continue;
    TkvPresentation* Current = SC->LogoPresentation();
    TkvPresentation* Result = nullptr;
    if (ID != 0) {
      String Table;
      String Field;
      std::unique_ptr<TkvSQLDB> DB =
          TlmDatabase::OpenFileTypeDB(FM->DataPath(), TkvPresentationType(FileType), &Table, &Field);
      TTransaction T(*DB);  // read only: rolled back at the end
      if (FileType > 5) {
        std::unique_ptr<TkvDataSet> Row = DB->ExecSQLResultTable(
            SQLFormat(u"SELECT presentation.rowid, presentation.presentation_uid, presentation.presentation_rev_uid "
                      u"FROM file_item INNER JOIN presentation ON presentation.rowid=file_item.presentation_id WHERE "
                      u"file_item.rowid=%d AND file_item.error_no=0 AND file_item.ready=1 LIMIT 1",
                      {ID}));
        if (Row->RecordCount() > 0) {
          Row->SetRecNo(1);
          // The same UID and revision keep the current logo, as with the default themes, and avoid
          // loading it again.
          if (Current && Current->UID() == Row->GetField(1)->AsString() &&
              Current->RevUID() == Row->GetField(2)->AsString())
            Result = Current;
          else
            Result = TkvPresentationsLoader::DBToPresentation(FM, SC->PresentationList(), DB.get(), String(), O.Theme,
                                                              nullptr, FM->MediaDataPath(), String(),
                                                              Row->GetField(0)->AsInt64(), false, false);
        }
      } else if (TkvShowResource* Resource = TkvPresentationsLoader::MediaDBToResource(FM, *DB, ID)) {
        Result =
            TkvPresentationsLoader::CreatePresentationFromResource(SC->PresentationList(), Resource, O.Theme, false);
      }
    }
    // No choice, or one that could not be resolved, gives an empty black logo. The UID test reuses
    // one that is already there, so repeated updates do not keep creating new ones.
    if (!Result)
      Result = Current && Current->UID() == u"EMPTYBLACK" ? Current : CreateEmptyBlackPresentation(SC, O.Theme);
    if (Result == Current) {
      TkvPresentation* G = Current->GlobalTheme();
      if (G && TkvPresentationsLoader::UpdatePresentation(G, O.Theme)) Current->FixThemeConnection(true);
    } else {
      // The replaced logo came from the controller's side, so it is marked as deleted rather than
      // freed here, before the new one takes its place.
      if (Current) Current->SetDeleted(true);
      SC->SetLogoPresentation(Result);
    }
  }
}

// Empties the six slots and deletes what they loaded. Several slots may hold the same default
// template, for example both song slots, so those are skipped and left to their smart pointers.
void TFormLumorasceneMain::FreeDefaultThemeSlots() {
  for (TkvPresentation** Slot : {&FLiveSongTheme, &FLiveScriptureTheme, &FLivePresentationTheme, &FAltSongTheme,
                                 &FAltScriptureTheme, &FAltPresentationTheme}) {
    // The pointer is taken out and the slot cleared before the delete, so the slot does not refer
    // to a dying theme. A second call finds nulls and does nothing.
    TkvPresentation* T = *Slot;
    *Slot = nullptr;
    if (T && T != FDefaultSongTheme.get() && T != FDefaultScriptureTheme.get() && T != FDefaultPresentationTheme.get())
      delete T;
  }
}
