// Moves the presentation model between memory and SQLite databases: the "main.db" of
// packages, the library databases and the song layout database. This is the loader's one
// header; its implementation is split by area (LM.PresentationsLoader.cpp the frame, the
// version gate and the disc names; .Properties.cpp the property tables; .Resources.cpp the
// resource rows and the file table; .Cleanup.cpp the clean-ups, the thumbnail revisions and
// the connections of themes and resources; .Reading.cpp the reader of presentations;
// .Writing.cpp the writers of presentations, songs and database files; .NewContent.cpp new
// presentations, elements and their resources; .Media.cpp the media library's rows, media
// and library items into presentations and the presentations built from resources;
// .Library.cpp the search words and revision bumps of library items, content hashes and row
// ids; .Songs.cpp the song data record and songs into presentations; .Themes.cpp themes and
// updates in memory; .Scripture.cpp scripture passages into presentations and elements).
//
// The frame:
//   TkvPresentationInfo   the version gate every reader of a presentation database asks
//                         first. It never raises: an unreadable database, no "info" table or
//                         row, or a version part that is neither a number nor "A"/"B" leaves
//                         Valid false. Versions compare as packed 16-bit parts ("A" 0, "B" 1,
//                         n n + 2): below "6.B.5" ctConvertBlock, below "8.0.7.0" ctConvertUP,
//                         a minimum above "8.0.7.0" ctConvertUpgradeReq, else ctNone. A file
//                         name that does not exist is not created.
//   Entry operations      class-level operations create a loader, run it and free it in every
//                         case; no loader state outlives a call.
//   Show-controller bracket  TkvShowControllerBracket: Lock, then BeginUpdate; at the end,
//                         also on failure, EndUpdate, then UnLock.
//   Disc names            AddDVDDisk and GetDVDDiskName on the "dvd_disk" table of a database
//                         file opened for the call (values bound as quoted literals).
//   Properties            presentation globals, slides and elements keep their property sets
//                         as a group table (one row per section) and a property table (one row
//                         per value, its text and the ordinal of its kind): "%g" numbers with
//                         "." whatever the locale, "1"/"0" Booleans, NULL for a null value.
//                         Keys "" and "$..." are never stored; "@..." change markers are
//                         stored and read only on request; "AutoSizeFactor",
//                         "AutoSizeBaseLine" and "AutoSizeTextStyle" of "Text_Format" read
//                         back as "!" + key.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "KV.Base.h"
#include "KV.Types.h"
#include "LM.ConvertBase.h"
#include "LM.PresentationsTypes.h"
#include "System.Variants.h"
#include "System.h"

class TkvBitmap;
class TkvDataSet;
class TkvElementPainter;
class TkvInt64List;
class TkvPresentation;
class TkvPresentationList;
class TkvPropertySet;
class TkvShowControllerBase;
class TkvShowResource;
class TkvSlide;
class TkvSlideElement;
class TkvSQLBase;
class TkvSQLDB;
class TkvSQLiteDB;
class TlmFileMgr;
class TkvScriptureGroupList;
class TkvScriptureSelectorBase;

// What happened to a theme or resource whose connections are maintained.
enum TkvUpdateAction : uint8_t { utaUpdate, utaDelete, utaCheck, utaAdd };
// How a package is imported into the library.
enum class TkvImportFlag : uint8_t { None, Replace, Add, AddNew, AddIfNotExist };

// The version facts of one presentation database.
class TkvPresentationInfo : public TObject {
 public:
  // Reads the gate from the open database DB, or, when FileName is not empty, from that
  // database file (opened read-only as outside input, and closed again; DB is then ignored).
  TkvPresentationInfo(TkvSQLBase* DB, const String& FileName);
  // Valid false, both versions "6.A.0", ctNone.
  void Clear();

  bool Valid = false;
  String Version = u"6.A.0";
  String VersionMin = u"6.A.0";
  TlmDatabaseConvertType ConvertType = ctNone;

 private:
  void Read(TkvSQLBase& DB);
};

// Lock, then BeginUpdate on a controller (nil: nothing); the destructor undoes both in the
// other order.
class TkvShowControllerBracket {
 public:
  explicit TkvShowControllerBracket(TkvShowControllerBase* ShowController);
  // The controller of the list (none for a list without one).
  explicit TkvShowControllerBracket(TkvPresentationList* List);
  ~TkvShowControllerBracket();
  TkvShowControllerBracket(const TkvShowControllerBracket&) = delete;
  TkvShowControllerBracket& operator=(const TkvShowControllerBracket&) = delete;

 private:
  TkvShowControllerBase* FShowController;
};

// The rows of one resource in their slots: 0 the resource row, then the rows of its kind (the
// kind row; the file row and the library row of file-backed kinds; the disc and bookmark rows
// of a disc; the device rows of a feed; the colour rows of a gradient). A media library item
// keeps its rows in the same list: 0 the media row; a disc's title, disc and bookmark rows; a
// feed's feed row and video and audio device rows. Owns its sets.
class TkvResourceDataSetList {
 public:
  TkvResourceDataSetList();
  ~TkvResourceDataSetList();
  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  TkvDataSet* Items(int32_t Index) const { return FList.at(static_cast<size_t>(Index)).get(); }
  void Add(std::unique_ptr<TkvDataSet> Set);
  // The sets in slot order, as the resources' Assign and AssignTo take them.
  std::vector<TkvDataSet*> Sets() const;

 private:
  std::vector<std::unique_ptr<TkvDataSet>> FList;
};

// A song as one plain record, as the song library, the model, the song editor and the
// importers hand it on. The slide fields are by slide position; SlideUIDs is a comma list.
struct TkvSongData {
  int64_t RowID = 0;           // the song row
  int64_t PresentationID = 0;  // the presentation row in a presentation database; <= 0 none
  String ItemUID;              // the song presentation's uid
  String GlobalUID;            // the song's uid across libraries
  String Title;
  String Author;
  String Copyright;
  String Administrator;
  String Description;
  String Tags;
  String ReferenceNumber;
  int32_t ProviderID = 0;
  int64_t VendorID = 0;
  String Words;  // rich text
  bool PlainText = false;
  int64_t LayoutRev = 0;
  int64_t Revision = 0;  // the desired thumbnail revision
  String SlideUIDs;
  std::vector<uint64_t> SlideLayoutRevs;
  std::vector<uint64_t> SlideRevisions;
};

// The library row of a presentation, PowerPoint file or theme as the selectors show it.
struct TkvPresentationSelectorInfo {
  int64_t RowID = 0;           // the file_item row
  String FileName;             // the item's file, folder token resolved
  int64_t PresentationID = 0;  // its presentation row
  String FileUID;              // file_item_uid
  bool FileBased = false;      // a file in a library folder
  bool Ready = false;
  int64_t VendorID = 0;
  int32_t ErrorNo = 0;
  TDateTime ModifiedDate = 0;  // local time
  String Title, Author, Copyright, Description, Tags;
  TkvPresentationType PresentationType = ptNone;
};

// The media of what is being imported into the library, one item per media resource uid, so
// that media many slides, presentations or themes show are imported once. An item is the
// sets of a media library item as the resource exports them (its first set carries
// resource_uid, resource_type and resource_filename beside the media row's columns). Owns
// its items.
class TkvMediaImportList {
 public:
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  int32_t High() const { return Count() - 1; }
  // EListError for an index outside 0 to High.
  TkvResourceDataSetList* GetItem(int32_t Index) const;
  // The replaced item is freed.
  void SetItem(int32_t Index, std::unique_ptr<TkvResourceDataSetList> Item);
  int32_t Add(std::unique_ptr<TkvResourceDataSetList> Item);
  // The first item whose resource_uid is UID (exact), or -1.
  int32_t IndexOf(const String& UID) const;
  // The item of the painter's video, picture, feed, disc or audio resource (-1 for any other
  // painter). Force first gives the resource its presentation's layout revision; WantNew
  // gives the item a fresh uid. An item of the same uid is replaced when Force is set or its
  // modified_date is earlier (two-second steps count as equal); else the new one is dropped.
  int32_t AddPainter(TlmFileMgr* lmFileMgr, TkvElementPainter* Painter, TkvSQLDB& DB, bool Force, bool WantNew);

 private:
  std::vector<std::unique_ptr<TkvResourceDataSetList>> FItems;
};

class TkvPresentationsLoader : public TkvObject {
 public:
  TkvPresentationsLoader();
  // FreeSongLoading first.
  ~TkvPresentationsLoader() override;
  TkvPresentationsLoader(const TkvPresentationsLoader&) = delete;
  TkvPresentationsLoader& operator=(const TkvPresentationsLoader&) = delete;

  // --- Song loading ----------------------------------------------------------------------
  // The songs database of DataPath (a folder with its delimiter) with "SongWords.db" attached,
  // then "PresentationLayouts.db" when WantLayout and "SongKeys.db" when WantKeys; its song
  // table is registered for revision bumps. Owned by the caller; the SQLite layer's errors
  // pass on.
  static std::unique_ptr<TkvSQLDB> OpenSongDB(const String& DataPath, bool WantLayout, bool WantKeys);
  // With WantShowController a private controller (the registered class) whose presentation
  // list receives presentations built from songs; then the songs database with the layouts,
  // and with the keys when WantKeys.
  void InitSongLoading(const String& DataPath, bool WantShowController, bool WantKeys);
  // Frees the songs database and then the controller; safe when nothing is open.
  void FreeSongLoading();
  TkvSQLDB* SongDB() const { return FSongDB.get(); }
  TkvShowControllerBase* ShowController() const { return FShowController.get(); }
  // While set, a theme found in the target database by uid is left as it is.
  bool Importing() const { return FImporting; }
  void SetImporting(bool Value) { FImporting = Value; }

  // --- Disc names ------------------------------------------------------------------------
  // Stores NewName for the disc; answers the disc's row id (the existing one when the disc had
  // a row, whose name is then replaced).
  static int64_t AddDVDDisk(const String& DBFileName, const String& SerialNumber, const String& NewName);
  // The stored name; empty when none.
  static String GetDVDDiskName(const String& DBFileName, const String& SerialNumber);

  // --- Resources -------------------------------------------------------------------------
  // A new, empty resource of the kind with its uid and kind set, owned by the caller: a video
  // resource for rtDVD (carrying rtDVD); nil for rtNone and rtCommentBK.
  static TkvShowResource* CreateResource(TkvShowResourceType ResourceType, const String& UID);
  // The rows of resource RowID (its kind taken from its row; ResourceType ignored), or with
  // RowID 0 the template of ResourceType: every query limited to no row and one blank record
  // in each set but the gradient colours. A set whose query finds no row gets one blank
  // record too. The library row (slot 3 of file-backed kinds) and a feed's device rows come
  // from the profile's "Media.db" or "Presentations.db", through DB when it is attached there,
  // else through a connection of their own; without that database the list is shorter.
  // FileMgr may be nil (no library rows then).
  static std::unique_ptr<TkvResourceDataSetList> ResourceDBToDataSetList(TlmFileMgr* FileMgr, TkvSQLDB& DB,
                                                                         int64_t RowID,
                                                                         TkvShowResourceType ResourceType);
  // The resource of a resource row filled by its Assign, owned by the caller; nil for a
  // missing row or a kind without a class. MediaPath and MediaPathAlt are where Assign looks
  // for a package's media.
  static TkvShowResource* ResourceDBToResource(TlmFileMgr* FileMgr, TkvSQLDB& DB, int64_t RowID,
                                               const String& MediaPath, const String& MediaPathAlt);
  // Writes Resource into DB inside the caller's transaction and answers its resource row id
  // (0 for nil). Resources with the same hash, uid and kind share one row, which the second
  // write updates; media files are shared by content hash (file rows), copied or moved into
  // the media folder ("media/" beside a stand-alone database such as a package's "main.db",
  // else the profile's media folder) when the resource asks for it, and disc rows are shared
  // by disc uid. A copy or move of an existing source that fails raises EFCreateError naming
  // the target (and writes no file row); a source that is missing is written as found, and
  // copied by the next write of the same content. A stored name that is not bare counts as a
  // missing copy. A file under a library folder is used where it lies.
  static int64_t ResourceToDB(TlmFileMgr* FileMgr, TkvSQLDB& DB, TkvShowResource* Resource, bool StandAloneDB);

  // --- Media library rows ----------------------------------------------------------------
  // The select list of the media row, to which callers append their conditions.
  static String GetMediaSQL();
  // A new set with the media row RowID (at most one row; none for RowID 0), no blank record.
  static std::unique_ptr<TkvDataSet> MediaDBToDataSet(TkvSQLBase& DB, int64_t RowID);
  // The sets of media item RowID (its type taken from its row; MediaType ignored), or with
  // RowID 0 the template of MediaType: every query limited to no row. Each set holds one
  // current record, a blank one when its query found none. A feed's device rows are those
  // this computer's link names.
  static std::unique_ptr<TkvResourceDataSetList> MediaDBToResourceDataSetList(TkvSQLBase& DB, int64_t RowID,
                                                                              TkvMediaType MediaType);
  // The resource of media row RowID filled by its Assign, owned by the caller; nil for a
  // missing row or a media type without a resource kind.
  static TkvShowResource* MediaDBToResource(TlmFileMgr* lmFileMgr, TkvSQLiteDB& DB, int64_t RowID);
  // A new resource describing a video, picture or audio file (a "*.lnk" link: its target),
  // owned by the caller: a fresh uid, its name as title, its path as original name, its size
  // and date, two fresh revisions; nil when the file is not there or for another type. The
  // library is not touched.
  static TkvShowResource* MediaFileToResource(TlmFileMgr* lmFileMgr, TkvSQLiteDB* DB, const String& FileName,
                                              TkvMediaType MediaType);
  // Writes the sets of a media item (the media row updated as RowID, or inserted when RowID is
  // 0) and answers its row id. NULL options default to 0 by type; disc rows are shared by disc
  // uid; a feed's device rows and link are this computer's (a device row whose uid is empty
  // goes, its link NULL). Only the sets' columns of each table are written. No transaction of
  // its own; the data layer's errors pass on.
  static int64_t DataSetListToMediaDB(TkvSQLBase& DB, TkvResourceDataSetList& DataSetList, int64_t RowID,
                                      TkvMediaType MediaType);
  // The painter's video, picture, feed, disc or audio resource written as a media item (the
  // row of its uid updated, else a new one); its row id, or 0 for any other painter.
  static int64_t PainterToMediaDB(TkvSQLiteDB& DB, TkvElementPainter* Painter);

  // --- Media and library items into presentations; presentations built from resources ----
  // (LM.PresentationsLoader.Media.cpp, like the media rows above.)
  // The resource of media row RowID of MediaDB put into presentations, all under the bracket
  // of PresentationList's controller (when there is one). Without DstPres: a new one-slide
  // presentation around it (CreatePresentationFromResource with GlobalTheme). With DstSlide:
  // that slide takes the media. With NewSlide: a new unthemed slide at SlideOrderIndex takes
  // it as interactive media, and a single-media DstPres (video, picture, feed, disc, audio)
  // becomes ptPresentation under a new uid. Otherwise every slide of DstPres that is not
  // interactive takes it. A change gives DstPres a fresh desired thumbnail revision and vendor
  // id 0. Answers DstPres (nil without one when the row is missing: then nothing changes).
  // DefaultTheme is taken and not used.
  static TkvPresentation* MediaToPresentation(TlmFileMgr* lmFileMgr, TkvPresentationList* PresentationList,
                                              TkvSQLiteDB& MediaDB, int64_t RowID, TkvPresentation* DstPres,
                                              TkvSlide* DstSlide, bool NewSlide, int32_t SlideOrderIndex,
                                              TkvPresentation* GlobalTheme, TkvPresentation* DefaultTheme);
  // In one immediate transaction on DB (rolled back on failure): with DstPresRowID the stored
  // presentation read, given the media (onto its slide DstSlideRowID; else on a new slide at
  // OrderIndex when DstRecType is 1, else onto its slides that are not interactive) and stored
  // again under its own order index with a new revision, also when no slide has that row id;
  // without it a new presentation of the media row stored at OrderIndex. The entry form makes
  // a loader for the call.
  static void MediaToDB(TlmFileMgr* lmFileMgr, TkvSQLDB& DB, TkvPresentation* GlobalTheme,
                        TkvPresentation* DefaultTheme, const String& MediaPath, const String& MediaPathAlt,
                        int64_t DstPresRowID, int64_t DstSlideRowID, int32_t DstRecType, TkvSQLiteDB& MediaDB,
                        int64_t SrcRowID, int32_t OrderIndex, bool PreferDBGlobal);
  void MediaToDBLow(TlmFileMgr* lmFileMgr, TkvSQLDB& DB, TkvPresentation* GlobalTheme, TkvPresentation* DefaultTheme,
                    const String& MediaPath, const String& MediaPathAlt, int64_t DstPresRowID, int64_t DstSlideRowID,
                    int32_t DstRecType, TkvSQLiteDB& MediaDB, int64_t SrcRowID, int32_t OrderIndex,
                    bool PreferDBGlobal);
  // Under ShowController's bracket: the media row as an element of Slide at ElementPos (its
  // centre there when Centered), selected as SelectElement. Its natural size is a picture's or
  // a feed's own size, else the file's media details (read only for a bare file name inside
  // the profile's video, picture and audio folders), the controller's output for a feed, 720 x
  // 480 for a disc, 75 x 75 for audio, else 320 x 240; fitted into the controller's output when
  // larger. Audio is 0.06 world units high at the audio icon's aspect and becomes the slide's
  // free "AUDIO" element (the uid "AUDIO" when the slide has none). Answers the element; nil
  // for a missing row.
  TkvSlideElement* MediaToSlideLow(TlmFileMgr* lmFileMgr, TkvShowControllerBase* ShowController, TkvSlide* Slide,
                                   TkvSQLiteDB& MediaDB, int64_t RowID, const TPointF& ElementPos, bool SelectElement,
                                   bool Centered);
  // The presentation of library item RowID (a "file_item" row of DB) when its error_no is 0
  // and, with MustBeReady, its ready is 1; else nil. With ReApply a presentation of the same
  // uid and revision uid in PresentationList is brought up to the stored one and returned;
  // otherwise the stored one is read into PresentationList (media from the profile's media
  // folder). FolderType is taken and not used: the lookup is the same for both libraries.
  static TkvPresentation* PresentationSelectorToPresentation(TlmFileMgr* lmFileMgr,
                                                             TkvPresentationList* PresentationList, TkvSQLDB& DB,
                                                             TkvPresentationType FolderType, int64_t RowID,
                                                             TkvPresentation* GlobalTheme,
                                                             TkvPresentation* DefaultTheme, bool MustBeReady,
                                                             bool PreferDBGlobal, bool ReApply);
  TkvPresentation* PresentationSelectorToPresentationLow(TlmFileMgr* lmFileMgr, TkvPresentationList* PresentationList,
                                                         TkvSQLDB& DB, TkvPresentationType FolderType, int64_t RowID,
                                                         TkvPresentation* GlobalTheme, TkvPresentation* DefaultTheme,
                                                         bool MustBeReady, bool PreferDBGlobal, bool ReApply);
  // Under the presentation's controller lock, in one immediate transaction on the media
  // library DB: the background, then the foreground media of every element of every slide,
  // in order, written as media items (PainterToMediaDB).
  static void PresentationToMediaDB(TkvSQLiteDB& DB, TkvPresentation* Presentation);
  void PresentationToMediaDBLow(TkvSQLiteDB& DB, TkvPresentation* Presentation);
  // With both controllers locked through the pair lock and Dst loading: copies of Src's
  // slides that are not hidden inserted at Index (clamped to 0 ... Dst's slide count), Index
  // left behind the last. A single-media Dst becomes ptPresentation (its uid kept); Src's
  // tokens Dst lacks are merged in; a copy keeps Src's row id with ReUseRowIDs and its uid
  // unless Dst has it already; its theme elements show as they showed on Src.
  static void AddPresentationAtIndex(TkvPresentation* Src, TkvPresentation* Dst, int32_t& Index, bool ReUseRowIDs);

  // A new free presentation of type ptWeb titled Title, owned by the caller: one slide with a
  // hidden "WEB" element showing URL and an image element showing Image, saved as a JPEG
  // under a unique name in the file manager's temporary folder (its SHA-256 hash, size and
  // date in the resource), both covering the slide. Saving errors raise.
  static TkvPresentation* CreateWebPresentation(TlmFileMgr* lmFileMgr, const String& Title, const String& URL,
                                                bool RemoveScrollBars, TkvBitmap* Image);
  // A one-slide presentation around Resource (the kind's presentation type, ptNone for other
  // kinds), made in PresentationList under its controller's bracket (the list owns it), else
  // free (the caller owns it): the resource's metadata, uid and revisions, a copy of
  // GlobalTheme in its themes, and the slide filled by UpdateSlideWithResource. A resource no
  // element owns is taken by the slide, else copied.
  static TkvPresentation* CreatePresentationFromResource(TkvPresentationList* PresentationList,
                                                         TkvShowResource* Resource, TkvPresentation* GlobalTheme,
                                                         bool ForceNonInteractive);
  // A theme made of BlankTheme with the media of a presentation around Resource (which goes
  // with that presentation when no element owned it), titled and described as the resource.
  static TkvPresentation* CreateThemeFromResource(TkvPresentationList* PresentationList, TkvShowResource* Resource,
                                                  TkvPresentation* BlankTheme);
  // A free deep copy of Presentation (made under its lock) on slide SlideNum.
  static TkvPresentation* CopyPresentation(TkvPresentation* Presentation, int32_t SlideNum);
  // The model's lookups of an element of the first slide (TkvPresentationsLoaderOps).
  static TkvSlideElement* GetElementFromType(TkvPresentation* aPresentation, TkvSlideElementType aType);
  static TkvShowResource* GetPowerPointResource(TkvPresentation* aPresentation, TkvSlideElementType aType);
  static TkvShowResource* GetPowerPointResource(TkvPresentation* aPresentation);
  // With both controllers locked through the pair lock and Dst in one update: the media of
  // Src's first slide given to Dst's slide DstSlideRowID, or with 0 to every slide of Dst that
  // is not interactive; a change gives Dst a fresh desired thumbnail revision and vendor id 0.
  // Nothing when Src has no slides.
  static void UpdatePresentationSlide(TkvPresentation* Dst, TkvPresentation* Src, int64_t DstSlideRowID);

  // --- Property tables -------------------------------------------------------------------
  // Clears PropertySet and fills it from the group rows of LinkID (0: of every owner).
  static void ReadProperties(TkvSQLBase& DB, const String& GroupTable, const String& PropertyTable, int64_t LinkID,
                             TkvPropertySet& PropertySet, bool WantChangeFlag);
  // Inserts the group and property rows of PropertySet for LinkID; deletes nothing.
  static void WriteProperties(TkvSQLBase& DB, const String& GroupTable, const String& PropertyTable, int64_t LinkID,
                              TkvPropertySet& PropertySet);
  // The raw value column of FieldName in Section of LinkID; unassigned when either is missing.
  static Variant ReadProperty(TkvSQLBase& DB, const String& GroupTable, const String& PropertyTable, int64_t LinkID,
                              const String& Section, const String& FieldName);

  // --- Themes and updates in memory -----------------------------------------------------
  // Theme as the default theme of the whole presentation with its layouts reset (DstRecType
  // 0), or as the theme of the slide with row id DstSlideRowID (DstRecType 1; its theme slide
  // SlideUID when given; with WantThemeReset its theme changes forgotten; a scripture slide
  // shows its scripture content again). Either way the presentation's AutoTheme goes off, its
  // desired thumbnail revision is renewed and its vendor id becomes 0, also when no slide has
  // that row id. Any other DstRecType, or 1 with row id 0, changes nothing.
  static void ThemeToPresentation(TkvPresentation* Presentation, TkvPresentation* Theme, int64_t DstSlideRowID,
                                  int32_t DstRecType, const String& SlideUID);
  void ThemeToPresentationLow(TkvPresentation* Presentation, TkvPresentation* Theme, int64_t DstSlideRowID,
                              int32_t DstRecType, const String& SlideUID, bool WantThemeReset);
  // Under both controllers' locks: Dst brought up to date from Src, a newer copy of itself.
  // Themes are matched by uid (and revision uid but for the global and blank themes) and
  // updated the same way or added. Dst changes only when its uid, layout or desired thumbnail
  // revision differs from Src's, a theme changed, or (for presentations, slide shows and
  // themes) its revision uid differs. Slides of Src's uid whose revisions and themes are
  // equal stay (taking Src's row id and selection), the others are copied in; slides Src does
  // not have go, the order becomes Src's, themes no longer held go when unused. True when Dst
  // changed.
  static bool UpdatePresentation(TkvPresentation* Dst, TkvPresentation* Src);
  // A new presentation combining CurPresentation with NewPresentation (in PresentationList,
  // else free-standing and the caller's), under the list's controller's lock and update batch.
  // A song or scripture NewPresentation is copied and takes the media of CurPresentation; else
  // CurPresentation is copied and a theme NewPresentation replaces its themes of the same
  // global-ness (a global theme re-links the slides, another becomes every slide's theme),
  // while a video, image, feed or audio NewPresentation lends its media: each slide gets a
  // "BACKGROUND" copy of the first slide's last element of that type (muted when audio comes
  // too), or an "AUDIO" copy of its last audio element, which mutes the slide's "BACKGROUND".
  // The entry form makes a loader for the call.
  static TkvPresentation* MergePresentations(TkvPresentationList* PresentationList, TkvPresentation* CurPresentation,
                                             TkvPresentation* NewPresentation, bool KeepTheme);
  TkvPresentation* MergePresentationsLow(TkvPresentationList* PresentationList, TkvPresentation* CurPresentation,
                                         TkvPresentation* NewPresentation, bool KeepTheme);
  // A new copy of CurPresentation made by ShowController's list, with, on every slide,
  // "BACKGROUND" elements hidden (RemoveBK) and "AUDIO" elements hidden and "BACKGROUND" ones
  // unmuted (RemoveAudio).
  // The entry form makes a loader for the call; RemoveTheme and DefaultTheme are taken and
  // not used.
  static TkvPresentation* RemoveElements(TkvShowControllerBase* ShowController, TkvPresentation* CurPresentation,
                                         bool RemoveBK, bool RemoveAudio, bool RemoveTheme,
                                         TkvPresentation* DefaultTheme);
  static TkvPresentation* RemoveElementsLow(TkvShowControllerBase* ShowController, TkvPresentation* CurPresentation,
                                            bool RemoveBK, bool RemoveAudio);
  // Under the presentation's lock: the text resources of its "CONTENT_SONG" elements joined
  // slide by slide into one song text of the presentation's kind, as rich text.
  static String PresentationToRTF(TkvPresentation* Presentation);

  // --- Song data record ------------------------------------------------------------------
  // The record of a song presentation (its words through PresentationToRTF, the slide fields
  // as long as its slides); RowID and PlainText stay Base's.
  static TkvSongData PresentationToSongData(TkvPresentation* Presentation, const TkvSongData& Base = TkvSongData());
  // The record applied to a song presentation whose slides are built: slides beyond SlideUIDs
  // keep their uids; their revisions come by GetiListValue.
  static void SongDataToPresentation(const TkvSongData& SongData, TkvPresentation* Presentation);
  // The current record of a song record set; the title, author, copyright, administrator and
  // reference number on one line each. Optional columns the set lacks read as empty.
  static TkvSongData SongDataSetToSongData(const TkvDataSet& DataSet);
  // The record into the current record of a song set, its words columns included; the words
  // columns alone. Columns the set lacks are passed over; revision lists are marked modified.
  static void SongDataToSongDataSet(const TkvSongData& SongData, TkvDataSet& DataSet);
  static void SongDataToSongWordsDataSet(const TkvSongData& SongData, TkvDataSet& DataSet);
  // The record of song row RowID (with its "word" row when WantWords: DB must have the words
  // database attached); an empty record when there is no such row.
  static TkvSongData SongDBToSongData(TkvSQLDB& DB, int64_t RowID, bool WantWords);
  // The record's metadata and revisions into its presentation row, with a new revision uid;
  // nothing for a PresentationID of 0 or less.
  static void SongDataToPresentationDB(TkvSQLDB& DB, const TkvSongData& SongData);
  // The item at Index; the last one at or beyond the end; 1 for an empty list.
  static int64_t GetiListValue(const TkvInt64List& List, int32_t Index);

  // --- Scripture passages into presentations (.Scripture.cpp) ---------------------------
  // The selection of the scripture list as passages: one per run of selected verses of an
  // installed, valid translation (the verse texts read row by row), walking the rows until
  // more than 176 verses are gathered after a run (a run is never cut). Empty when nothing
  // usable is selected.
  static std::unique_ptr<TkvScriptureGroupList> GatherScriptureGroups(TkvScriptureSelectorBase& ScriptureSelector);
  // The entry form makes a loader for the call.
  static TkvPresentation* ScriptureToPresentation(TkvPresentationList* PresentationList,
                                                  TkvScriptureSelectorBase& ScriptureSelector,
                                                  TkvPresentation* GlobalTheme, TkvPresentation* DefaultTheme,
                                                  const TRect& OutputSize, const TRect& TargetSize);
  // Under the list's show-controller bracket and one load: a new scripture presentation (in
  // PresentationList when given, else free-standing with the two sizes, the caller's) with
  // copies of GlobalTheme (required) and DefaultTheme (the slides' theme when given). Its
  // title names the passages ("%s %d:%d-%d (%s)" or "%s %d:%d (%s)", joined by ", "); the
  // passages are flowed for its "CONTENT_SCRIPTURE" element as measured on a temporary slide
  // (styles 202, 201, 203; the largest size from the element's default text style, the
  // smallest from the theme's "Minimum_Size_Limit", never above the largest; the seven
  // settings of "Scripture_Attributes"), one slide per flowed slide with its reference as
  // title and its range id in "Element"/"ScriptureRangeID". Without a passage: the themes
  // and no slides. Errors pass on after the load ended and the bracket was released.
  TkvPresentation* ScriptureToPresentationLow(TkvPresentationList* PresentationList,
                                              TkvScriptureSelectorBase& ScriptureSelector, TkvPresentation* GlobalTheme,
                                              TkvPresentation* DefaultTheme, const TRect& OutputSize,
                                              const TRect& TargetSize);
  // Under the bracket of the slide's controller and one load of its presentation: Element (or,
  // when nil, a new text element of Slide named by NextUID("CONTENT_SCRIPTURE")) gets the
  // first slide of the selection flowed for it without reflow and one verse per slide off, the
  // smallest size -1. Answers the element; Element unchanged (nil when none was given) without
  // a passage.
  TkvSlideElement* ScriptureToElementLow(TkvSlide* Slide, TkvScriptureSelectorBase& ScriptureSelector,
                                         TkvSlideElement* Element);

  // --- Songs into presentations, content hashes and row ids ------------------------------
  // (.Songs.cpp: songs to presentations and back, and the song hash; .Library.cpp: the other
  // hashes and the row ids.)
  // The song presentation of song row RowID of the profile's songs in DataPath (its words
  // and layout databases attached for the call); nil for a missing row. The entry form makes
  // a loader for the call.
  static TkvPresentation* SongToPresentation(TlmFileMgr* lmFileMgr, TkvPresentationList* PresentationList,
                                             const String& DataPath, int64_t RowID, TkvPresentation* GlobalTheme,
                                             TkvPresentation* DefaultTheme);
  // Under the list's show-controller bracket and inside an immediate transaction on SongDB
  // that is rolled back in every case (nothing is written): the song row with its words and,
  // when the song has one, its layout presentation read through the reader (media from the
  // profile's media folder). A layout the reader cannot read, or that is gone, counts as
  // none. The song's words then complete it (CreateUpdateSongPresentation). Nil, the list
  // unchanged, when the row does not exist. Created in PresentationList, else the caller's.
  TkvPresentation* SongToPresentationLow(TlmFileMgr* lmFileMgr, TkvPresentationList* PresentationList, TkvSQLDB& SongDB,
                                         int64_t RowID, TkvPresentation* GlobalTheme, TkvPresentation* DefaultTheme);
  // After InitSongLoading with a show controller: song RowID built into the controller's list
  // and written into DB as a presentation of group level 0, then freed (also when the write
  // fails). Nothing for a missing row.
  void SongToDBLow(TlmFileMgr* lmFileMgr, TkvSQLDB& DB, int64_t RowID, int32_t OrderIndex, TkvPresentation* GlobalTheme,
                   TkvPresentation* DefaultTheme, bool ForceNew, bool StandAloneDB);
  // An edited song presentation stored back as song SongID (0: a new song) of the profile's
  // songs in DataPath, its keys database attached; answers the song's row id. The entry form
  // makes a loader for the call and retries a song insert that fails once under a new uid.
  static int64_t PresentationToSong(TlmFileMgr* lmFileMgr, TkvPresentation* Presentation, const String& DataPath,
                                    int64_t SongID);
  // After InitSongLoading with the key database: PresentationToSongDB on the loader's songs.
  int64_t PresentationToSongLow(TlmFileMgr* lmFileMgr, TkvPresentation* Presentation, int64_t SongID,
                                bool HandleExceptions);
  // Builds (Presentation nil: a new one, in PresentationList when given, else the caller's)
  // or extends a song or scripture presentation from SongData, under the list's
  // show-controller bracket and one load of the presentation. A new presentation gets copies
  // of GlobalTheme and DefaultTheme (either may be nil; the default theme's copy is the theme
  // of the new slides when given, else the global one's). Slides are made one per slide of the
  // words, at least one, and for an existing presentation only beyond its slide count;
  // existing slides stay as they are. Each new slide has the "CONTENT_SONG" text element
  // ("CONTENT_SCRIPTURE" for ptScripture) over the whole slide with its words, and for songs a
  // "COPYRIGHT" element with the title, author and copyright. Then the record's metadata,
  // uids and revisions (SongDataToPresentation).
  static void CreateUpdateSongPresentation(TkvPresentationList* PresentationList, TkvPresentation*& Presentation,
                                           TkvPresentation* GlobalTheme, TkvPresentation* DefaultTheme,
                                           const TkvSongData& SongData, TkvPresentationType PresentationType);
  // Content hashes: the SHA-1 of the UTF-8 concatenation of an item's uid and revision
  // values (as the data layer gives them: decimal digits, "True"/"False"), 40 lower-case
  // hexadecimal digits. A missing row hashes the empty text. Presentations of the types
  // ptPresentation, ptPowerPoint, ptTheme, ptPresentationTheme, ptSongTheme and
  // ptScriptureTheme add their revision uid. The data layer's errors pass on.
  // A "song" row: song_item_uid, layout_revision, revision.
  static String SongDBToHash(TkvSQLBase& DB, int64_t RowID);
  // A "media" row: media_uid, layout_revision, revision, ready.
  static String MediaDBToHash(TkvSQLBase& DB, int64_t RowID);
  // A "presentation" row: presentation_uid, layout_revision, thumbnail_desired_rev (then the
  // revision uid for the six types).
  static String PresDBToHash(TkvSQLBase& DB, int64_t RowID);
  // The same of a presentation in memory (its revisions through their getters, so that a
  // spoiled one is renewed first); equal to PresDBToHash of its saved row while nothing
  // changed. Empty for nil.
  static String PresentationToHash(TkvPresentation* Presentation);
  // NewPresentation takes OldPresentation's database id and, slide by slide, the row ids of
  // the slides at the same positions; its further slides get new temporary ids.
  static void AssignRowIDs(TkvPresentation* NewPresentation, TkvPresentation* OldPresentation);
  // Database id 0 and a new temporary id for every slide: the next save writes new rows.
  static void CleanRowIDs(TkvPresentation* Presentation);

  // --- Reading presentations -------------------------------------------------------------
  // The presentation of the "presentation" row PresentationRowID (0 or less: the first row) of
  // SrcDB, or of the database file PresentationFile opened for the call when SrcDB is nil; nil
  // when no row matches. Created in PresentationList (owned by it, its show controller locked
  // and in one update for the whole read), else owned by the caller. GlobalTheme and
  // DefaultTheme are copied in as the global and the fall-back theme (PreferDBGlobal: the
  // database's own global theme, a row of group level 2, when it has one); a slide's theme row
  // is read on demand, only when it is a theme kind. StandAlone: a package or data file, whose
  // ready, error and pptState the row gives. Afterwards media files that changed on disk
  // bring their stored rows up to date in one transaction (failures rolled back, unreported).
  // The data layer's errors pass on; the entry form creates a loader for the call.
  static TkvPresentation* DBToPresentation(TlmFileMgr* lmFileMgr, TkvPresentationList* PresentationList,
                                           TkvSQLDB* SrcDB, const String& PresentationFile,
                                           TkvPresentation* GlobalTheme, TkvPresentation* DefaultTheme,
                                           const String& MediaPath, const String& MediaPathAlt,
                                           int64_t PresentationRowID, bool PreferDBGlobal, bool StandAlone);
  TkvPresentation* DBToPresentationLow(TlmFileMgr* lmFileMgr, TkvPresentationList* PresentationList, TkvSQLDB* SrcDB,
                                       const String& PresentationFile, TkvPresentation* GlobalTheme,
                                       TkvPresentation* DefaultTheme, const String& MediaPath,
                                       const String& MediaPathAlt, int64_t PresentationRowID, bool PreferDBGlobal,
                                       bool StandAlone);
  // GroupLevel -1: the row RowID, else the first row of that group level; answers its rowid
  // (0 when none) with its uid and revision uid (both emptied when none).
  static int64_t DBToPresentationData(TkvSQLBase& DB, int64_t RowID, int32_t GroupLevel, String& UID, String& RevUID);

  // --- Writing presentations -------------------------------------------------------------
  // Replaces the stored presentation as a whole inside one immediate transaction (nested:
  // it only counts) under the presentation's lock: its old row goes (not ForceNew and a
  // database id above 0) and every row is inserted again, keeping the presentation's rowid and,
  // when it kept it, its slides' rowids. Hidden slides are not stored; a changed theme slide
  // of a theme is stored as the content of its "$" backup; the changed theme slides of the
  // presentation's themes follow its own slides. The themes its slides use are found or
  // written through FindOrCreateThemeInDBLow. A presentation following its default theme into
  // a library database stores auto_theme 1 and no theme rows. StandAloneDB (a package or
  // data file): the slides' text resources get fresh uids first. Unused resource and file
  // rows go at the end. Without ForceNew the model's presentation and slides take the new
  // row ids. Any failure rolls back and passes on. Answers the presentation's rowid.
  static int64_t PresentationToDB(TlmFileMgr* lmFileMgr, TkvSQLDB& DB, TkvPresentation* Presentation,
                                  int32_t GroupLevel, int32_t OrderIndex, bool ForceNew, bool StandAloneDB);
  int64_t PresentationToDBLow(TlmFileMgr* lmFileMgr, TkvSQLDB& DB, TkvPresentation* Presentation, int32_t GroupLevel,
                              int32_t OrderIndex, bool ForceNew, bool StandAloneDB);
  // In one immediate transaction: the stored presentation DstPresRowID is read, Theme is
  // applied to it (the whole presentation, DstRecType 0, or its slide DstSlideRowID, 1) and
  // it is stored again under its own order index with a new revision. OrderIndex is not
  // consulted. Failures roll back and pass on.
  static void ThemeToDB(TlmFileMgr* lmFileMgr, TkvSQLDB& DB, TkvPresentation* GlobalTheme,
                        TkvPresentation* DefaultTheme, TkvPresentation* Theme, const String& MediaPath,
                        const String& MediaPathAlt, int64_t DstPresRowID, int64_t DstSlideRowID, int32_t DstRecType,
                        int32_t OrderIndex, bool StandAloneDB, bool PreferDBGlobal);
  void ThemeToDBLow(TlmFileMgr* lmFileMgr, TkvSQLDB& DB, TkvPresentation* GlobalTheme, TkvPresentation* DefaultTheme,
                    TkvPresentation* Theme, const String& MediaPath, const String& MediaPathAlt, int64_t DstPresRowID,
                    int64_t DstSlideRowID, int32_t DstRecType, int32_t OrderIndex, bool StandAloneDB,
                    bool PreferDBGlobal);
  // Stores a song presentation in SongDB (the aliases "songkeys" and "songwords" attached):
  // its layout presentation (none in the default layout: a stored one is deleted), then its
  // song row SongID (0: a new row) with its words and search keys, all in one immediate
  // transaction that is rolled back on failure (nested: it only counts), so a failed write
  // keeps the old song, words and keys. With HandleExceptions a failed song insert is undone
  // and tried once more under a new presentation uid. Answers the song's rowid.
  int64_t PresentationToSongDB(TlmFileMgr* lmFileMgr, TkvPresentation* Presentation, TkvSQLDB& SongDB, int64_t SongID,
                               bool HandleExceptions);
  // The search keys of song RowID rewritten: the words of the song text (1), title (2),
  // author (4), copyright (8), description (16), tags (32), administrator (64) and
  // reference number (128), each word once with the OR of its fields.
  static void AddSongDataToDB(TkvSQLDB& SongDB, const TkvSongData& SongData, int64_t RowID);

  // --- Presentation database files -------------------------------------------------------
  // Writes the presentation into a presentation database file. NewFile, or no file there: a
  // new file built in a work folder of the file manager (schema and version row, then the
  // presentation with ForceNew, OrderIndex 0), which replaces FileName in one step (copied
  // beside it first when the work folder lies on another file system); the work folder goes
  // only after that succeeded, otherwise the old file stays, the work folder is kept and
  // EFCreateError is raised. An existing file is updated in one immediate transaction
  // (auto-commit every 500), rolled back and raised again on failure. Media of resources lie
  // in the profile's media folder (not stand-alone).
  static void PresentationToDBFile(TlmFileMgr* lmFileMgr, const String& FileName, TkvPresentation* Presentation,
                                   int32_t GroupLevel, int32_t OrderIndex, bool ForceNew, bool NewFile);
  // The presentation of a presentation database file after the version gate: nil for a file
  // that is not valid, blocked or needs a newer program; an older file is converted in place
  // first (nil when that fails).
  static TkvPresentation* DBFileToPresentation(TlmFileMgr* lmFileMgr, const String& FileName,
                                               TkvPresentationList* PresentationList, TkvPresentation* GlobalTheme,
                                               TkvPresentation* DefaultTheme, const String& MediaPath,
                                               const String& MediaPathAlt, int64_t PresentationRowID,
                                               bool PreferDBGlobal);
  // The theme's row in DB (by uid and revision uid; "GLOBAL" and "BLANK" by uid alone, their
  // row rewritten when the revision differs unless importing), written as a row of group
  // level 1 when there is none; the row id is also the theme's database id. 0 for nil, and
  // for "GLOBAL" outside a stand-alone database.
  int64_t FindOrCreateThemeInDBLow(TlmFileMgr* lmFileMgr, TkvSQLDB& DB, TkvPresentation* Presentation,
                                   bool StandAloneDB);
  // Whether an element of the slide ("BACKGROUND" or "AUDIO", or UID) has Interactive 1 in
  // its "Background" or "Foreground" property group.
  static bool IsBackgroundInteractive(TkvSQLBase& DB, int64_t SlideID);
  static bool IsBackgroundInteractive(TkvSQLBase& DB, int64_t SlideID, const String& UID);

  // --- New content -----------------------------------------------------------------------
  // An empty resource of the kind made by the element's presentation, owned by the element's
  // background (Background) or foreground painter, the part marked as the element's own; the
  // slide's theme elements are fixed and the element changed.
  static TkvShowResource* CreateEmptyResource(TkvSlideElement* Element, TkvShowResourceType ResourceType,
                                              const String& UID, bool Background);
  // A media element appended to Slide at (0, 0, 1, 1) with a fresh uid, an empty foreground
  // resource of the kind (another fresh uid), black bars for the kind, and an interactive
  // foreground for video, image, feed, disc and audio.
  static TkvSlideElement* CreateGenericElement(TkvSlide* Slide, TkvSlideElementType ElementType,
                                               TkvShowResourceType ResourceType);
  // A presentation of the kind in the controller's list, untitled, with copies of the themes
  // given and one slide on the default theme's copy carrying the media element of a video,
  // picture, feed or disc kind (none for other kinds).
  static TkvPresentation* CreateNewPresentation(TkvShowControllerBase* ShowController,
                                                TkvPresentationType PresentationType, TkvPresentation* GlobalTheme,
                                                TkvPresentation* DefaultTheme);
  // A free presentation owned by the caller: a fresh uid, Title, one slide, copies of the
  // themes given (the default theme's copy the slide's theme, its theme slide "TITLE").
  static TkvPresentation* CreateBlankPresentation(TkvPresentationType PresentationType, const String& Title,
                                                  TkvPresentation* GlobalTheme, TkvPresentation* DefaultTheme);
  // Resource (owned by the painter afterwards) on the element's background or foreground,
  // with the painter's volume, mute and aspect ratio; a background video is never interactive;
  // a foreground one marks the background too and gets black bars. The part is marked by
  // WantChange (AddMasterOverride, else straight into the overrides), also on failure.
  static void SetElementVideoResource(TkvSlideElement* Element, TkvShowResource* Resource, int32_t Volume, bool Mute,
                                      TAspectRatio AspectRatio, bool Interactive, bool Background, bool WantChange);
  // The same for a picture: the painter's aspect ratio; in the foreground black bars.
  static void SetElementImageResource(TkvSlideElement* Element, TkvShowResource* Resource, TAspectRatio AspectRatio,
                                      bool Background, bool WantChange);

  // Resource (taken when no element owns it, else copied) becomes the slide's "AUDIO" element
  // (an audio kind: 0.08 x 0.08, its size its own, the "BACKGROUND" element muted) or its
  // "BACKGROUND" element, with black bars and a new desired thumbnail revision. The media is
  // interactive by the picture's usage type when it has one, else by WantInteractive or the
  // slide being interactive already; never while the presentation is edited as a theme or
  // with ForceNonInteractive. A new interactive slide hides its other elements.
  static void UpdateSlideWithResource(TkvSlide* Slide, TkvShowResource* Resource, bool WantInteractive,
                                      bool ForceNonInteractive, bool IsNewSlide);
  // The video, picture, feed and audio resources of SrcSlide's "BACKGROUND" and "AUDIO"
  // elements (background painter first) applied to DstSlide; disc media is not taken over.
  static void UpdateSlideWithSlide(TkvSlide* DstSlide, TkvSlide* SrcSlide, bool WantInteractive,
                                   bool ForceNonInteractive, bool IsNewSlide);

  // --- Search words and revisions ----------------------------------------------------------
  // The search words of library item FileID: its old word_key rows go, then the words of the
  // current record's title (2), author (4), copyright (8), filename (64), description (16),
  // tags (32) and folder (128) fields and of Words (1), each word once with the OR of its
  // fields. Inside the caller's transaction; the data layer's errors pass on.
  static void AddFileWords(TkvSQLDB& DB, TkvDataSet& DataSet, int64_t FileID, const String& Words);
  // The same from a resource: title, author, copyright, description, tags, Words, and for a
  // file-backed kind its file's name (64) and its sub-folder below its library folder (128).
  static void AddFileWords(TkvSQLDB& DB, TkvShowResource* Resource, int64_t FileID, const String& Words);
  // The same from the first record set of a media item's sets: title, author, copyright,
  // description, tags, Words, and with a "resource_filename" field its file name (64) and
  // sub-folder (128). An empty list raises EListError (the old words already deleted).
  static void AddFileWords(TkvSQLDB& DB, const std::vector<TkvDataSet*>& DataSetList, int64_t FileID,
                           const String& Words);
  // A fresh desired thumbnail revision for the presentation row and one for each of its slide
  // rows (each value its own).
  static void UpdatePresentationRevisionsFromRowID(TkvSQLDB& DB, int64_t RowID);
  static void UpdatePresentationRevisionsFromList(TkvSQLDB& DB, const std::vector<int64_t>& PresList);
  // For each song row: a fresh revision in "songs".song and a list of one further fresh value
  // as the slide revisions of its "songwords".word rows; answers the rows changed in all.
  static int32_t UpdateSongRevisionsFromList(TkvSQLDB& DB, const std::vector<int64_t>& SongList);

  // --- Library rows of presentations and themes -------------------------------------------
  // Writes the file_item row of a presentation, PowerPoint file ("presentations".file_item)
  // or theme ("themes".file_item) inside the caller's transaction and answers its row id; 0,
  // writing nothing, for every other type. RowID names the row (0: the row of the
  // presentation's database id, else a new one with the presentation's uid). With FileBased
  // the item is the file FileName, else an existing row keeps its own file. A file-based
  // item's file first takes the presentation's modified date; its size and date are then
  // read from the file (a hidden or missing file makes the item database based). A theme
  // whose uid another row holds is inserted once more under a fresh uid. Then the search
  // words with the presentation's words. The data layer's errors pass on.
  static int64_t UpdatePresentationInfo(TlmFileMgr* lmFileMgr, TkvSQLDB& DB, TkvPresentation* Presentation,
                                        const String& FileName, int64_t RowID, bool FileBased);
  // Reads file_item row RowID of DB's main database (the theme library when FolderType is
  // ptTheme) into Info; Quick leaves the display texts empty. False, Info cleared with a
  // fresh FileUID, for row 0, a missing row or a row that is a copy (source_filename).
  static bool GetPresentationInfo(TlmFileMgr* lmFileMgr, TkvSQLDB& DB, TkvPresentationType FolderType, int32_t RowID,
                                  TkvPresentationSelectorInfo& Info, bool Quick);

  // --- Media import list -------------------------------------------------------------------
  // The media of a presentation added to List (created when nil; nothing for ptPowerPoint):
  // slide by slide the themes of the slides first (not the presentation itself, "GLOBAL" or
  // "BLANK", and none while it is edited as a theme or holds only theme-default slides), then
  // each element's background and foreground painter. Force and WantNew apply to the
  // presentation's own painters when it is a media item.
  static void BuildMediaImportList(TlmFileMgr* lmFileMgr, TkvSQLDB& DB, TkvPresentation* Presentation,
                                   std::unique_ptr<TkvMediaImportList>& List, bool WantNew);
  // One item into the media library of DB (its main or attached "media" database): matched
  // by media_uid, or a video, picture or audio file copied into the library folder of its
  // kind under the first free name (name.ext, name(1).ext, ...) and given a new row with its
  // search words. A matched file that differs (missing, size or date) is copied over the
  // library's and its row refreshed; a changed layout revision refreshes the row alone.
  // Copies go to a hidden name beside the target and are renamed into place; a source that
  // exists but cannot be copied raises EFCreateError (a missing source is not copied). The
  // item then names the library file. Answers the media row id (0 for a file of another
  // kind). Feeds and discs are only matched or inserted.
  static int64_t ImportMediaFromImportListItem(TlmFileMgr* lmFileMgr, TkvSQLDB& DB,
                                               TkvResourceDataSetList& MediaImportListItem, bool StandAloneDB);
  // Every item in one immediate transaction (auto-commit every 500), rolled back and raised
  // again on failure; the last item's row id, 0 for an empty list.
  static int64_t ImportMediaFromImportList(TlmFileMgr* lmFileMgr, TkvSQLDB& DB, TkvMediaImportList& MediaImportList,
                                           bool StandAloneDB);

  // --- Importing presentations into the library -----------------------------------------
  // Brings a presentation held in memory into the active profile's library under its lock:
  // its media first (aMediaImportList, when given, was imported already; else a list is built
  // and imported in a transaction of its own), then, in one immediate transaction, its slide
  // themes (AddIfNotExist) and the song, presentation or theme itself, matched against the
  // library by ImportFlag, which then reads the action taken: Replace without an item becomes
  // Add, Add with one AddNew (a new revision, and but for themes a new uid), AddIfNotExist
  // with one None (nothing written), a theme stored with a group level Add becomes Replace.
  // RowID is the file_item row to carry the library row, PresID the presentation row known
  // to stand for it. Answers the song, presentation or theme row (a media item: its media
  // row), the existing id for None, and 0 when nothing was imported: a kind not imported,
  // "GLOBAL" or "BLANK", a PowerPoint file that could not be copied, or a write that failed
  // (rolled back, not raised). A failing media import raises.
  static int64_t ImportPresentation(TlmFileMgr* lmFileMgr, TkvPresentation* Presentation, TkvImportFlag& ImportFlag,
                                    bool StandAloneDB, TkvMediaImportList* aMediaImportList, int64_t RowID,
                                    int64_t PresID);
  // One presentation (and first its slide themes) into the library connection DB inside the
  // caller's transaction; the data layer's errors pass on.
  int64_t ImportPresentationItem(TlmFileMgr* lmFileMgr, TkvSQLDB& DB, TkvPresentation* Presentation,
                                 TkvImportFlag& ImportFlag, TkvMediaImportList* MediaImportList, int64_t RowID,
                                 int64_t PresID, bool StandAloneDB);
  // The painter's file resource made to name the library's file: from the media list, or for
  // a PowerPoint presentation its PowerPoint file copied into the presentation folder once
  // (on slide 1; the other slides take the first slide's copy). False only when that copy
  // failed.
  static bool ImportPainterResource(TlmFileMgr* lmFileMgr, TkvElementPainter* Painter,
                                    TkvMediaImportList* MediaImportList, TkvSQLDB& DB, TkvImportFlag ImportFlag);

  // --- Connections of themes and resources ---------------------------------------------
  // None of them opens a transaction: they run in the caller's, and the revision bumps they
  // queue are applied at its commit. Library databases count when they are open on DB from
  // DB's own folder under the file names of the library layout. "Spoiling" a row gives it a
  // new desired thumbnail revision, a value of its own.
  // The slides on theme ThemeID (0: the default theme of the kind, slides with theme id 0 or
  // NULL), limited to presentations of the type the kind serves; true when there is one.
  // utaCheck stops there. Otherwise their presentations are spoiled (with their library
  // items raised for a presentation theme, their songs for a song theme; for the default
  // song theme also the songs without a layout); utaUpdate spoils the slides, utaDelete
  // deletes the theme's backup slides and unlinks and spoils the slides.
  static bool UpdateThemeConnections(TkvSQLDB& DB, int64_t ThemeID, TkvPresentationType ThemeType,
                                     TkvUpdateAction Action);
  // utaDelete for every theme id slides name that is no presentation row.
  static void CleanupThemeConnections(TkvSQLDB& DB);
  // The resources of ResourceUID (utaAdd: those whose original file name is FileName, a
  // library video, image or audio path, and whose file is missing; a stand-alone DB: every
  // resource of the uid's media kind whose file is missing); true when there is one. Their
  // slides, with the slides on themes that show them, and the presentations of those are
  // spoiled (and outside a stand-alone DB their library items and songs raised); utaDelete
  // deletes the uid's resource rows, utaAdd gives the found rows the uid and its hash.
  static bool UpdateResourceConnections(TlmFileMgr* lmFileMgr, TkvSQLDB& DB, const String& ResourceUID,
                                        const String& FileName, TkvUpdateAction Action, bool StandAlone);

  // --- Clean-up --------------------------------------------------------------------------
  // Deletes the themes (group level 1) that no slide uses, then CleanupThemeConnections.
  static void CleanupThemes(TkvSQLDB& DB);
  // Deletes the resource rows that no element uses (background, foreground or shape).
  static void CleanupResources(TkvSQLBase& DB);
  // Deletes the file rows that no video, image, audio or PowerPoint resource uses.
  static void CleanupFileHash(TkvSQLBase& DB);
  // In one immediate transaction: file names that name no plain file of MediaDataPath
  // (without regard to case) become NULL; an empty folder clears them all. Nothing for an
  // empty path or a folder that cannot be listed.
  static void CleanupFileFileNames(TkvSQLBase& DB, const String& MediaDataPath);
  // Deletes the plain files of the profile's media folder that no file row names (without
  // regard to case); sub-folders are never touched.
  static void CleanupMediaFiles(TlmFileMgr* lmFileMgr, TkvSQLBase& DB);
  // Empties a layout database (presentations, files, resources).
  static void ClearPresentationLayout(TkvSQLDB& DB);
  // On a songs database with the layouts attached: every song loses its own layout
  // (presentation id 0, revisions 1), then CleanupSongLayouts.
  static void ResetAllSongThemes(TkvSQLDB& DB);
  // Deletes song layouts no song uses and the rows only they used.
  static void CleanupSongLayouts(TkvSQLDB& DB);
  // Each in one immediate transaction: spoils every top-level presentation with its slides;
  // those with a slide on theme ThemeID; presentation PresentationRowID.
  static void SpoilThumbnails(TkvSQLDB& DB);
  static void SpoilThumbnails(TkvSQLDB& DB, int64_t ThemeID);
  static void SpoilThumbnailsForPresentation(TkvSQLDB& DB, int64_t PresentationRowID);

 private:
  // The reader's last step: stored rows of media files that changed on disk.
  static void RefreshChangedMedia(TkvSQLDB& DB, TkvPresentation* P, bool StandAlone);

  std::unique_ptr<TkvSQLDB> FSongDB;
  std::unique_ptr<TkvShowControllerBase> FShowController;
  bool FImporting = false;
};

// Row reads the loader's parts share (the resource rows and the media rows).
namespace PresentationsLoaderRows {
// Runs a query into a new set positioned at its first record; with BlankWhenEmpty (the record
// rule) a set without a row gets one blank record.
std::unique_ptr<TkvDataSet> ReadSet(TkvSQLBase& DB, const String& SQL, bool BlankWhenEmpty = true);
// A field's value, 0 or empty when the set or the field is missing or the value is NULL.
int64_t Int64Of(TkvDataSet* Set, const String& Name);
String TextOf(TkvDataSet* Set, const String& Name);
}  // namespace PresentationsLoaderRows

// The module's start-up step: the model's resource factory makes the kinds it has no class
// for through the loader. Called once at start (and by the tests).
void InitPresentationsLoader() noexcept;
// Its part for themes and updates in memory (called by InitPresentationsLoader): the model's
// UpdatePresentation and ThemeToPresentationLow run the loader's operations.
void InitPresentationsLoaderThemes() noexcept;
// Its part for media rows: the model's MediaDBToResource runs the loader's (nil without a
// database).
void InitPresentationsLoaderMedia() noexcept;
// Its part for the writers (called by InitPresentationsLoader): the global themes of a
// profile's settings databases are written through PresentationToDBFile.
void InitPresentationsLoaderWriting() noexcept;
// The global theme of settings database Index (0 to 4) as a profile starts it, with every
// default and no show controller; raises EInvalidOperation for another index.
std::unique_ptr<TkvPresentation> ProfileGlobalTheme(int32_t Index);
// Its part for scripture (called by InitPresentationsLoader): the model's ScriptureToElementLow
// runs the loader's for a scripture list (Element unchanged for no slide or another list).
void InitPresentationsLoaderScripture() noexcept;
