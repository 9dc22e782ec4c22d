// The import of an older version's library: its Paradox tables of songs, song history and
// backgrounds written into the fresh databases of the temporary folder.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "KV.BucketList.h"
#include "KV.BucketListData.h"
#include "KV.ConvertOldRTF.h"
#include "KV.DataSet.h"
#include "KV.DataSetParadox.h"
#include "KV.DemoDownloadHelper.h"
#include "KV.FileUtils.h"
#include "KV.Globals.h"
#include "KV.LogList.h"
#include "KV.SQLDB.h"
#include "KV.SQLSavepoint.h"
#include "KV.Utils.h"
#include "LM.ConvertMain.h"
#include "LM.Database.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.RTFSong.h"
#include "LM.SlideElementImage.h"
#include "LM.SlideElementVideo.h"
#include "OS.CaselessPath.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

// The databases the import writes, by item index.
constexpr int32_t kThemesDB = 9, kThemeKeysDB = 10, kLayoutsDB = 11, kSongHistoryDB = 12;

// The older version's table files in its data folder.
const char16_t* const kOldSongs = u"Songs.db";
const char16_t* const kOldHistory = u"SongHistory.DB";
const char16_t* const kOldBackgrounds = u"Backgrounds.db";

// One record of an older table read by field name; a field the table lacks reads as empty.
class TOldRecord {
 public:
  explicit TOldRecord(TkvBaseDataSet& Table) : FTable(Table) {}
  TkvField* Field(const char16_t* Name) const { return FTable.FindField(Name); }
  bool Has(const char16_t* Name) const { return Field(Name) != nullptr; }
  String Str(const char16_t* Name) const {
    TkvField* F = Field(Name);
    return F && !F->IsNull() ? F->AsString() : String();
  }
  int64_t Int(const char16_t* Name) const {
    TkvField* F = Field(Name);
    return F && !F->IsNull() ? F->AsInt64() : 0;
  }
  // The selectors are compared on their low byte.
  uint8_t Sel(const char16_t* Name) const { return static_cast<uint8_t>(Int(Name) & 0xFF); }
  bool Bool(const char16_t* Name) const {
    TkvField* F = Field(Name);
    return F && !F->IsNull() && F->AsBoolean();
  }
  double Num(const char16_t* Name) const {
    TkvField* F = Field(Name);
    return F && !F->IsNull() ? F->AsDouble() : 0;
  }

 private:
  TkvBaseDataSet& FTable;
};

// A table of the older folder, its name found caselessly; it has no records when it cannot
// be opened.
std::unique_ptr<TkvDataSetParadox> OpenOldTable(const String& Folder, const char16_t* Name, int32_t CodePage) {
  String File = OSCaselessPath(Folder + Name);
  if (File.empty()) File = Folder + Name;
  auto T = std::make_unique<TkvDataSetParadox>(File);
  T->SetAnsiCodePage(CodePage);
  if (FileExists(File) && !T->OpenTable() && !T->LastError().empty())
    TroubleshootingLog().AddListFromString(u"Import: " + T->LastError());
  return T;
}

int32_t RecordCount(const TkvDataSetParadox& T) { return T.Active() ? T.GetRecordCount() : 0; }

// Applies an older row's look (background and text settings) to a song presentation or to a
// song or scripture theme.
class TOldLookWriter {
 public:
  TOldLookWriter(TlmFileMgr* FileMgr, TlmProfile* Profile, const String& WorkFolder, TkvBitmap& Bitmap)
      : FFileMgr(FileMgr), FProfile(Profile), FWorkFolder(WorkFolder), FBitmap(Bitmap) {}

  // Song: BlankTheme is the theme whose copy inside Presentation takes the look.
  void Apply(const TOldRecord& R, TkvPresentation* Presentation, TkvPresentationType Type,
             TkvPresentation* BlankTheme) {
    TkvPresentation* Theme = Presentation;
    if (Type == ptSong) {
      Theme =
          BlankTheme ? Presentation->Themes()->FindPresentationByUID(BlankTheme->UID(), BlankTheme->RevUID()) : nullptr;
      if (!Theme) return;
    }
    TkvSlide* Master = Theme->FindSlideByUID(u"MASTER");
    if (!Master) return;
    TkvSlideElement* Background = Master->FindElementByUID(u"BACKGROUND");
    TkvSlideElement* Content =
        Master->FindElementByUID(Type == ptScriptureTheme ? u"CONTENT_SCRIPTURE" : u"CONTENT_SONG");
    const int32_t FirstStyle = Type == ptScriptureTheme ? 201 : 101;

    TkvUpdateBatch PresentationBatch(Presentation);
    TkvUpdateBatch ThemeBatch(Theme != Presentation ? Theme : nullptr);
    if (Type == ptSong) {
      // The song's own look lives in its modified copy of the theme's master slide (the
      // theme's own slide kept as the hidden backup, as the reader of layouts keeps it); a
      // song that followed its theme would be stored without a layout and lose the look.
      Presentation->SetAutoTheme(false);
      if (!Master->IsModifiedTheme()) {
        TkvSlide* Backup = Theme->CreateSlide();
        Backup->Assign(Master, 0, u"$" + Master->UID(), TkvPresentationAssignFlags{patWantTheme});
        Backup->SetHidden(true);
        Master->SetIsModifiedTheme(true);
      }
    }
    {
      TkvUpdateBatch ContentBatch(Content);
      if (Content && R.Bool(u"Override Enabled")) ApplyText(R, Content, Type, FirstStyle);
    }
    if (Background && (!R.Has(u"Default Background") || !R.Bool(u"Default Background")))
      ApplyBackground(R, Presentation, Background, Type);
  }

 private:
  void ApplyBackground(const TOldRecord& R, TkvPresentation* Presentation, TkvSlideElement* Background,
                       TkvPresentationType Type) {
    const bool IsTheme = Type != ptSong;
    switch (R.Sel(u"BK Type")) {
      case 0:
        if (IsTheme) Presentation->SetTitle(u"Color");
        TkvPresentationsLoaderOps::SetElementColor(Background, TColor(R.Int(u"BK Color")), false, true);
        break;
      case 1: {
        if (IsTheme) Presentation->SetTitle(u"Gradient");
        const uint8_t GradientVariant = R.Sel(u"BK Gradient Variant");
        TColor From = TColor(R.Int(u"BK Gradient Color1")), To = TColor(R.Int(u"BK Gradient Color2"));
        if (GradientVariant == 1 || GradientVariant == 3) std::swap(From, To);
        int32_t Angle = 0;
        switch (R.Sel(u"BK Gradient Shading")) {
          case 0: Angle = 270; break;
          case 2: Angle = 315; break;
          case 3: Angle = 45; break;
          default: Angle = 0; break;
        }
        TkvPresentationsLoaderOps::SetElementGradient(Background, Angle, GradientVariant >= 2, From, To, false, true);
        break;
      }
      case 3: {
        if (IsTheme) Presentation->SetTitle(u"Image");
        String File = AbsoluteFile(R.Str(u"BK Bitmap Name"));
        String Hash;
        if (!FileExists(File)) ExtractPicture(R, File, Hash);
        if (File.empty() || !FileExists(File)) return;
        std::unique_ptr<TkvShowResource> Res(TkvPresentationsLoader::CreateResource(rtImage, NewGUIDString()));
        auto* Image = dynamic_cast<TkvImageResource*>(Res.get());
        if (!Image) return;
        FillFileResource(*Image, File, Hash);
        TkvPresentationsLoader::SetElementImageResource(Background, Res.release(),
                                                        TAspectRatio(R.Sel(u"BK AspectRatio")), false, true);
        break;
      }
      case 4: {
        if (IsTheme) Presentation->SetTitle(u"Video");
        const String File = AbsoluteFile(R.Str(u"BK Bitmap Name"));
        if (File.empty() || !FileExists(File)) return;
        std::unique_ptr<TkvShowResource> Res(TkvPresentationsLoader::CreateResource(rtVideo, NewGUIDString()));
        auto* Video = dynamic_cast<TkvVideoResource*>(Res.get());
        if (!Video) return;
        FillFileResource(*Video, File, String());
        Video->SetStartPos(-1);
        Video->SetEndPos(-1);
        Video->SetPosterFramePos(-1);
        TkvPresentationsLoader::SetElementVideoResource(Background, Res.release(), 100, false,
                                                        TAspectRatio(R.Sel(u"BK AspectRatio")), false, false, true);
        break;
      }
      default: break;
    }
  }

  String AbsoluteFile(const String& Stored) const {
    if (Stored.empty()) return String();
    return FProfile ? RelativePathToAbsolutePath(*FProfile, Stored) : Stored;
  }

  // The stored picture (JPEG, PNG, GIF or BMP, found by its content) saved as JPEG in the
  // work folder under the name of File; File and Hash become the saved file and its digest.
  void ExtractPicture(const TOldRecord& R, String& File, String& Hash) {
    TkvField* F = R.Field(u"BK Bitmap");
    if (!F || FWorkFolder.empty() || F->FieldType() != dtBlob) return;
    TMemoryStream* S = F->GetBlobStream();
    if (!S || S->Size() == 0) return;
    S->SetPosition(0);
    try {
      if (!FBitmap.LoadFromStream(*S) || FBitmap.IsEmpty()) return;
    } catch (const Exception&) {
      return;  // not a picture this version decodes
    }
    String Name = ChangeFileExt(ExtractFileName(StringReplace(File, u"\\", u"/", {rfReplaceAll})), u"");
    if (Name.empty()) Name = u"Background";
    const String Target = NextFreeFileName(IncludeTrailingPathDelimiter(FWorkFolder), Name, u".JPG", true, u"(%d)");
    FBitmap.SaveToFile(Target);
    File = Target;
    if (!HashFile(2, File, Hash)) Hash.clear();
  }

  void FillFileResource(TkvImageResource& Res, const String& File, const String& Hash) {
    Res.SetTitle(ChangeFileExt(ExtractFileName(File), u""));
    Res.SetFileName(File);
    if (!Hash.empty()) {
      Res.SetFileHash(Hash);
      Res.SetMoveFile(true);
      Res.SetUpdatePath(true);
    } else {
      Res.SetOrgFileName(FProfile ? AbsolutePathToRelativePath(*FProfile, File) : File);
    }
  }

  static void SetOnOffKeep(TkvSlideElement* Content, const String& Key, const TOldRecord& R, const char16_t* OldField,
                           const char16_t* Property) {
    const uint8_t V = R.Sel(OldField);
    if (V != 2) Content->SetStylePropertyValue(Key, Property, dtBoolean, Variant(V != 0));
  }

  static void WriteTextStyle(TkvSlideElement* Content, const String& Key, const TOldRecord& R, bool WithAlignment) {
    if (!R.Bool(u"Font Name Default"))
      Content->SetStylePropertyValue(Key, u"Font_Name", dtStr, Variant(R.Str(u"Font Name")));
    if (!R.Bool(u"Text Color Default"))
      Content->SetStylePropertyValue(Key, u"Font_Color", dtInt, Variant(static_cast<int32_t>(R.Int(u"Text Color"))));
    SetOnOffKeep(Content, Key, R, u"Shadow Text", u"Shadow_Enabled");
    if (!R.Bool(u"Shadow Color Default"))
      Content->SetStylePropertyValue(Key, u"Shadow_Color", dtInt,
                                     Variant(static_cast<int32_t>(R.Int(u"Shadow Color"))));
    SetOnOffKeep(Content, Key, R, u"Outline Text", u"Outline_Enabled");
    if (!R.Bool(u"Outline Color Default"))
      Content->SetStylePropertyValue(Key, u"Outline_Color", dtInt,
                                     Variant(static_cast<int32_t>(R.Int(u"Outline Color"))));
    SetOnOffKeep(Content, Key, R, u"Bold Text", u"Font_Bold");
    SetOnOffKeep(Content, Key, R, u"Italic Text", u"Font_Italic");
    if (!WithAlignment) return;
    const uint8_t Horizontal = R.Sel(u"Text Alignment"), Vertical = R.Sel(u"Vert Alignment");
    if (Horizontal != 3) Content->SetStylePropertyValue(Key, u"Text_Alignment", dtByte, Variant(Horizontal));
    if (Vertical != 3) Content->SetStylePropertyValue(u"Text_Layout", u"Vertical_Alignment", dtByte, Variant(Vertical));
  }

  static void ApplyText(const TOldRecord& R, TkvSlideElement* Content, TkvPresentationType Type, int32_t FirstStyle) {
    if (!R.Bool(u"Text Percent Rect Default")) {
      const float Left = static_cast<float>(R.Num(u"Text Percentage Left") / 100),
                  Top = static_cast<float>(R.Num(u"Text Percentage Top") / 100),
                  Right = static_cast<float>(R.Num(u"Text Percentage Right") / 100),
                  Bottom = static_cast<float>(R.Num(u"Text Percentage Bottom") / 100);
      Content->SetPosition(Left, Top, 1 - Right - Left, 1 - Bottom - Top);
      Content->AddMasterOverride(mofDims, false);
    }
    WriteTextStyle(Content, TextStyleKey(FirstStyle), R, true);
    if (Type == ptScriptureTheme) {
      WriteTextStyle(Content, TextStyleKey(202), R, false);
      WriteTextStyle(Content, TextStyleKey(203), R, false);
    } else {
      WriteTextStyle(Content, TextStyleKey(102), R, false);
    }
  }

  TlmFileMgr* FFileMgr;
  TlmProfile* FProfile;
  String FWorkFolder;
  TkvBitmap& FBitmap;
};

// The song record of an older songs row and its uid.
TkvSongData OldSongData(const TOldRecord& R) {
  TkvSongData D;
  D.Title = R.Str(u"title");
  D.Author = R.Str(u"author");
  D.Copyright = R.Str(u"copyright");
  D.Administrator = R.Str(u"administrator");
  D.ReferenceNumber = R.Str(u"Song Number");
  D.VendorID = R.Int(u"Vendor ID");
  D.Words = R.Str(u"words");
  D.LayoutRev = 1;
  D.Revision = 1;
  const String UID = TkvDemoDownloadHelper::DemoSongGlobalUID(D.Title, D.Author, D.Copyright, D.Administrator,
                                                              D.ReferenceNumber, D.VendorID, D.Words);
  D.GlobalUID = UID;
  D.ItemUID = UID;
  return D;
}

void RememberVendor(std::vector<int64_t>& Vendors, int64_t VendorID) {
  if (VendorID != 0 && std::find(Vendors.begin(), Vendors.end(), VendorID) == Vendors.end())
    Vendors.push_back(VendorID);
}

// The converted databases run without a rollback journal, under which neither a failed
// statement nor ROLLBACK TO undoes what was written: a step that rolls back to savepoints keeps
// its journal in memory.
void KeepRollbackJournalInMemory(TkvSQLDB& DB) { DB.ExecSQL(u"PRAGMA journal_mode=MEMORY"); }

// The prepared row set holding one blank record (its fields and calculated fields kept).
void FreshRecord(TkvDataSet& D) {
  while (D.GetRecordCount() > 0 && D.First()) D.DelRecord();
  D.AddRecord();
}

}  // namespace

bool TlmConvertMain::ImportOldData() {
  if (!Profile() || Profile()->OldDataPath().empty()) {
    SetErrorResult(u"Unable to import the data of the older version: no older data folder.");
    return false;
  }
  const String OldPath = IncludeTrailingPathDelimiter(Profile()->OldDataPath());
  TlmFileMgr* FM = lmFileMgr() ? lmFileMgr() : GetFileMgr();

  // 1. The work folder of the pictures taken out of the older tables.
  // The cache of the profile being converted (it need not be the active one yet).
  String CacheTemp = Profile()->DataCacheTempPath();
  if (CacheTemp.empty() && FM) CacheTemp = FM->DataCacheTempPath();
  const String WorkFolder =
      CacheTemp.empty() ? CreateUniqueTempDir(u"pcMedia.") : CreateUniqueSubDir(CacheTemp, u"pcMedia.");

  // 2. The three tables.
  const int32_t CodePage = GetKeyboardCodePage();
  std::unique_ptr<TkvDataSetParadox> Songs = OpenOldTable(OldPath, kOldSongs, CodePage);
  if (Songs->Active())
    if (auto* Words = dynamic_cast<TkvParadoxField*>(Songs->FindField(u"words"))) Words->SetRichTextFormat(true);
  std::unique_ptr<TkvDataSetParadox> History = OpenOldTable(OldPath, kOldHistory, CodePage);
  std::unique_ptr<TkvDataSetParadox> Backgrounds = OpenOldTable(OldPath, kOldBackgrounds, CodePage);
  SetProgress(0);
  SetProgressMax(RecordCount(*Songs));
  SetProgressMax(ProgressMax() + RecordCount(*History));
  SetProgressMax(ProgressMax() + RecordCount(*Backgrounds));
  SetProgressText(u"Converting database to latest version...");

  std::vector<int64_t> Vendors;
  TkvBitmap Bitmap;
  TOldLookWriter Look(FM, Profile(), WorkFolder, Bitmap);

  // 3-4. Themes: one song theme and one scripture theme per background row.
  {
    std::unique_ptr<TkvSQLDB> DB = OpenConvertDB(TempPath(), {kThemesDB, kThemeKeysDB, kLayoutsDB});
    KeepRollbackJournalInMemory(*DB);
    DB->BeginTransactionImmediate(500);
    try {
      if (Backgrounds->Active()) {
        const TOldRecord R(*Backgrounds);
        for (bool Ok = Backgrounds->First(); Ok && !Backgrounds->Eof(); Ok = Backgrounds->Next()) {
          for (const TkvPresentationType Type : {ptSongTheme, ptScriptureTheme}) {
            try {
              WriteUndoable(*DB, u"old_theme", [&] {
                if (TkvPresentation* Blank = BlankThemeForPresentationType(Type)) {
                  auto P = std::make_unique<TkvPresentation>(nullptr, Blank->PresentationType());
                  P->Assign(Blank, true, false);
                  P->SetUID(NewGUIDString());
                  P->SetRevUID(NewGUIDString());
                  Look.Apply(R, P.get(), Type, nullptr);
                  P->SetVendorID(R.Int(u"Vendor ID"));
                  RememberVendor(Vendors, P->VendorID());
                  P->Setdbid(TkvPresentationsLoader::PresentationToDB(FM, *DB, P.get(), 0, 0, false, false));
                  TkvPresentationsLoader::UpdatePresentationInfo(FM, *DB, P.get(), String(), 0, false);
                }
              });
            } catch (const std::exception& E) {
              // A theme that cannot be made is left out, with what it wrote; the others are
              // imported.
              TroubleshootingLog().AddListFromString(u"Import: a background was skipped: " + UTF8ToUTF16(E.what()));
            }
          }
          SetProgress(Progress() + 1);
        }
      }
      TkvPresentationsLoader::CleanupMediaFiles(FM, *DB);
      DB->Commit();
    } catch (...) {
      DB->Rollback();
      throw;
    }
  }

  // 5. The songs the history names.
  TkvBucketList HistorySongs(1024, 16);
  if (History->Active())
    for (bool Ok = History->First(); Ok && !History->Eof(); Ok = History->Next())
      if (TkvField* F = History->FindField(u"SongID"); F && !F->IsNull()) HistorySongs.Add(F->AsInt64());

  // 6-7. Songs.
  std::unique_ptr<TkvSQLDB> HistoryDB = OpenConvertDB(TempPath(), {kSongHistoryDB});
  std::unique_ptr<TkvDataSet> HistorySong = HistoryDB->ExecSQLResultTable(u"SELECT * FROM song LIMIT 0");
  TkvPresentationsLoader Loader;
  Loader.InitSongLoading(TempPath(), false, true);
  TkvSQLDB& SongDB = *Loader.SongDB();
  // A song whose first write fails is retried under a savepoint: the journal it needs.
  KeepRollbackJournalInMemory(SongDB);
  SongDB.ExecSQL(u"PRAGMA synchronous=OFF");
  SongDB.BeginTransactionImmediate(500);
  HistoryDB->BeginTransactionImmediate(500);
  // Old "RecID" -> new song row.
  TkvBucketListData NewSongIDs(1024, 16);
  std::vector<std::unique_ptr<int64_t>> NewSongIDStore;
  try {
    std::unique_ptr<TkvDataSet> SongRow = SongDB.ExecSQLResultTable(u"SELECT * FROM song LIMIT 0");
    SongRow->AddCalculatedField(u"words", dtStr);
    const String WordsPrefix = SongDB.SQLDBPrefix(u"songwords");
    TkvPresentation* BlankSongTheme = BlankThemeForPresentationType(ptSong);
    if (Songs->Active()) {
      const TOldRecord R(*Songs);
      for (bool Ok = Songs->First(); Ok && !Songs->Eof(); Ok = Songs->Next()) {
        const TkvSongData Data = OldSongData(R);
        RememberVendor(Vendors, Data.VendorID);
        int64_t RowID = 0;
        // A song is written whole or not at all: a failure that gets past the retries below ends
        // the import with none of the song's rows left.
        WriteUndoable(SongDB, u"old_song", [&] {
          if (!R.Bool(u"Default Background") || R.Bool(u"Override Enabled")) {
            // A song with its own look becomes a song presentation.
            TkvPresentation* P = nullptr;
            TkvPresentationsLoader::CreateUpdateSongPresentation(nullptr, P, nullptr, BlankSongTheme, Data, ptSong);
            std::unique_ptr<TkvPresentation> Owned(P);
            try {
              Look.Apply(R, P, ptSong, BlankSongTheme);
            } catch (const std::exception&) {
              // The look keeps what was applied before the failure.
            }
            RowID = Loader.PresentationToSongLow(FM, P, 0, true);
          } else {
            FreshRecord(*SongRow);
            TkvPresentationsLoader::SongDataToSongDataSet(Data, *SongRow);
            try {
              SongDB.Insert(*SongRow, u"song", u"rowid");
            } catch (const std::exception&) {
              SongRow->FieldByName(u"song_item_uid")->SetAsString(NewGUIDString());
              SongDB.Insert(*SongRow, u"song", u"rowid");  // a second failure ends the import
            }
            RowID = SongDB.GetLastInsertRowID();
            TaeRTFSong Splitter;
            Splitter.SetRTF(Data.Words);
            String SlideUIDs;
            for (int32_t S = 0; S < Splitter.SlideCount(); ++S) SlideUIDs += (S > 0 ? u"," : u"") + NewGUIDString();
            SongDB.ExecSQL(SQLFormat(u"INSERT INTO %s.word (song_id, words, slide_uids) VALUES(%d, %s, %s)",
                                     {WordsPrefix, RowID, QuotedStr(Data.Words), QuotedStr(SlideUIDs)}));
            TlmDatabase::AddSongWords(SongDB, *SongRow, RowID);
          }
        });
        // One history song row per older song number that the history names.
        const int64_t RecID = R.Int(u"RecID");
        if (RowID > 0 && HistorySongs.Exists(RecID)) {
          try {
            FreshRecord(*HistorySong);
            HistorySong->FieldByName(u"song_uid")->SetAsString(Data.GlobalUID);
            HistorySong->FieldByName(u"title")->SetAsString(Data.Title);
            HistorySong->FieldByName(u"author")->SetAsString(Data.Author);
            HistorySong->FieldByName(u"copyright")->SetAsString(Data.Copyright);
            HistorySong->FieldByName(u"administrator")->SetAsString(Data.Administrator);
            HistorySong->FieldByName(u"reference_number")->SetAsString(Data.ReferenceNumber);
            HistoryDB->Insert(*HistorySong, u"song", u"rowid");
            NewSongIDStore.push_back(std::make_unique<int64_t>(HistoryDB->GetLastInsertRowID()));
            NewSongIDs.Add(RecID, NewSongIDStore.back().get());
          } catch (const std::exception& E) {
            TroubleshootingLog().AddListFromString(u"Import: a history song was skipped: " + UTF8ToUTF16(E.what()));
          }
          HistorySongs.Remove(RecID);
        }
        SetProgress(Progress() + 1);
      }
    }
    SongDB.Commit();

    // 8. History actions of the songs imported.
    std::unique_ptr<TkvDataSet> Action = HistoryDB->ExecSQLResultTable(u"SELECT * FROM action LIMIT 0");
    if (History->Active()) {
      const TOldRecord R(*History);
      for (bool Ok = History->First(); Ok && !History->Eof(); Ok = History->Next()) {
        if (const auto* NewID = static_cast<const int64_t*>(NewSongIDs.FindData(R.Int(u"SongID")))) {
          FreshRecord(*Action);
          Action->FieldByName(u"song_id")->SetAsInt64(*NewID);
          if (TkvField* Date = R.Field(u"Date"); Date && !Date->IsNull())
            Action->FieldByName(u"date")->SetAsDateTime(Date->AsDateTime());
          Action->FieldByName(u"action_type")->SetAsString(R.Str(u"Action"));
          HistoryDB->Insert(*Action, u"action", u"rowid");
        }
        SetProgress(Progress() + 1);
      }
    }
    HistoryDB->Commit();
  } catch (...) {
    try {
      HistoryDB->Rollback();
    } catch (...) {
    }
    try {
      SongDB.Rollback();
    } catch (...) {
    }
    throw;
  }
  HistoryDB.reset();
  Loader.FreeSongLoading();

  // 9. The demo content of every vendor named counts as installed.
  for (const int64_t VendorID : Vendors) TkvDemoDownloadHelper::SetStatus(TempPath(), ddhsInstalled, Now(), VendorID);
  return true;
}
