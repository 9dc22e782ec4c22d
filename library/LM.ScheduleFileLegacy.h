// The reader of the older single-file schedules (".lms"): a header, fixed-size item records
// and data blocks behind them. Nothing is ever written to such a file. The file comes from old
// installations and strangers: every length, count and offset it holds is checked against the
// file size and its field before it is used, and nothing is allocated beyond the bytes that
// remain. Opened read-only with Windows' share rules (other opens may read, none may write),
// which our layer builds from open-file-description locks (advisory: programs that do not take
// them can still write).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "LM.PresentationsFile.h"
#include "System.Classes.h"
#include "System.h"

class TkvBitmap;
class TkvPresentation;
class TkvShowResource;
class TkvSlideElement;
class TlmFileMgr;
enum TkvShowResourceType : uint8_t;

// The file stream of the reader: counts the bytes read and reports them.
class TExposedFileStream : public TFileStream {
 public:
  // Read-only, denying writes to other opens; raises EFOpenError when it cannot be opened.
  explicit TExposedFileStream(const String& FileName);
  // Adds what was read to the count, then reports (status, file size, count).
  int64_t Read(void* Buffer, int64_t Count) override;
  using TStream::Read;
  // Reports again with the unchanged count.
  void ForceProgressUpdate();
  // Restarts the count at the current position.
  void SetOnProgress(TkvPresentationFileProgressEvent Value);
  int64_t TotalRead() const noexcept { return FTotalRead; }

 private:
  void Report();
  int64_t FTotalRead = 0;
  int64_t FSize = 0;
  TkvPresentationFileProgressEvent FOnProgress;
};

class TlmLegacyScheduleFile {
 public:
  // The bytes of one item record that are read (a longer record's rest is not used).
  static constexpr int32_t kRecordBufferSize = 1816;
  // The item records start here.
  static constexpr int64_t kHeaderSize = 62;

  TlmLegacyScheduleFile() = default;
  ~TlmLegacyScheduleFile();
  TlmLegacyScheduleFile(const TlmLegacyScheduleFile&) = delete;
  TlmLegacyScheduleFile& operator=(const TlmLegacyScheduleFile&) = delete;

  // Open the file, run the check, close it; false when the file cannot be opened.
  static bool IsValidFile(const String& FileName);
  static bool IsValidVersion(const String& FileName);

  // False when the file does not exist or cannot be opened. Extracted media go to
  // DestDir + "media/".
  bool OpenFile(const String& FileName, const String& DestDir);
  void CloseFile();

  // The signature (ignoring letter case) and "   5"; false without an open file.
  bool IsValidFile();
  // The version double is exactly 5.0; false without an open file.
  bool IsValidVersion();
  // The records that lie wholly inside the file (at most the stored count); 0 without an open
  // file or with a record size of 0.
  uint32_t ItemCount();
  int64_t FileSize() const noexcept { return FFileSize; }
  void SetOnProgress(TkvPresentationFileProgressEvent Value);

  // Record Index as a new presentation owned by the caller, or nil (not converted, failed, a
  // DVD or a feed that is not in the media library). aParentHandle: the window of slide-show
  // work.
  TkvPresentation* FileItemToPresentation(uint32_t Index, void* aParentHandle);

  bool FeedNotLoaded() const noexcept { return FFeedNotLoaded; }
  bool DVDNotLoaded() const noexcept { return FDVDNotLoaded; }
  // An embedded file of the last item read could not be written (the item was dropped).
  bool SaveFailed() const noexcept { return FSaveFailed; }

 private:
  struct TRecord;

  // Exactly Count bytes at Pos, else false; the stream position is restored.
  bool ReadAt(int64_t Pos, void* Buffer, int64_t Count);
  // The bytes that remain from Pos on (0 outside the file).
  int64_t Remaining(int64_t Pos) const noexcept;

  // Sequential blocks at the item's data position, which each read moves past the block; a
  // block that does not fit in the file raises (the item ends).
  RawByteString ReadWords(TRecord& R);
  std::unique_ptr<TkvBitmap> ReadBitmap(TRecord& R);
  void SkipBitmap(TRecord& R);

  // The file of an item: extracted (embedded) or found on this computer; Hash set for an
  // extracted one. Empty when there is none.
  String ResolveMediaFile(const String& StoredName, const String& ResourceFolder, int64_t Position, int32_t FileDate,
                          bool Embedded, String& Hash);
  // False when the target could not be written (the item ends); true with an empty target
  // when the stored length is 0.
  bool ExtractEmbeddedFile(int64_t Position, const String& Target, int32_t FileDate, String& Hash);
  // A picture of the record saved under a new name in the media folder; empty on failure.
  String SaveBitmap(TkvBitmap& Bitmap, const String& NameForExt, String& Hash);
  // A video, image or audio resource for the resolved file, owned by the caller; nil when
  // there is neither a file nor a hash.
  TkvShowResource* MakeFileResource(TkvShowResourceType Type, const String& StoredName, const String& FileName,
                                    const String& Hash, int64_t FileSize, int32_t FileDate);
  // The media library's row of a feed titled Title; 0 when none.
  int64_t FindFeed(const String& Title);

  TkvPresentation* SongToPresentation(TRecord& R, bool Scripture);
  TkvPresentation* MediaToPresentation(TRecord& R, uint8_t Kind);
  TkvPresentation* FeedToPresentation(TRecord& R);
  TkvPresentation* WebToPresentation(TRecord& R);
  TkvPresentation* PowerPointToPresentation(TRecord& R, void* aParentHandle);
  void ApplyBackground(TRecord& R, TkvSlideElement* Background);
  void ApplyTextFormat(TRecord& R, TkvSlideElement* Content, bool Scripture);

  String FDestDir;
  std::unique_ptr<TExposedFileStream> FFileStream;
  // Extracted file name -> its hash: a file several items embed is extracted once.
  std::unique_ptr<std::map<String, String>> FFileHashList;
  int64_t FFileSize = 0;
  bool FFeedNotLoaded = false;
  bool FDVDNotLoaded = false;
  bool FSaveFailed = false;
};
