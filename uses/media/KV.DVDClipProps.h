// The part of a DVD that a DVD slide element plays: title, chapter, angle, stream choices,
// an optional segment, the disc's identity and two navigation bookmarks kept as bytes.
#pragma once

#include <cstdint>
#include <memory>

#include "KV.DataSet.h"
#include "System.Classes.h"
#include "System.Generics.Collections.h"
#include "System.h"

class TkvDVDClipProps : public TObject {
 public:
  TkvDVDClipProps();
  ~TkvDVDClipProps() override;

  const String& DVDClipDiskUID() const { return FDVDClipDiskUID; }
  void SetDVDClipDiskUID(const String& Value) { FDVDClipDiskUID = Value; }
  const String& DVDClipDiskVolume() const { return FDVDClipDiskVolume; }
  void SetDVDClipDiskVolume(const String& Value) { FDVDClipDiskVolume = Value; }
  int32_t DVDClipBookMarkVer() const { return FDVDClipBookMarkVer; }
  void SetDVDClipBookMarkVer(int32_t Value) { FDVDClipBookMarkVer = Value; }
  bool DVDLoopSegment() const { return FDVDLoopSegment; }
  void SetDVDLoopSegment(bool Value) { FDVDLoopSegment = Value; }
  int32_t DVDClipTitle() const { return FDVDClipTitle; }
  void SetDVDClipTitle(int32_t Value) { FDVDClipTitle = Value; }
  int32_t DVDClipChapter() const { return FDVDClipChapter; }
  void SetDVDClipChapter(int32_t Value) { FDVDClipChapter = Value; }
  uint32_t DVDClipAngle() const { return FDVDClipAngle; }
  void SetDVDClipAngle(uint32_t Value) { FDVDClipAngle = Value; }
  uint32_t DVDClipAudio() const { return FDVDClipAudio; }
  void SetDVDClipAudio(uint32_t Value) { FDVDClipAudio = Value; }
  uint32_t DVDClipSubPicture() const { return FDVDClipSubPicture; }
  void SetDVDClipSubPicture(uint32_t Value) { FDVDClipSubPicture = Value; }
  int64_t DVDClipSegStartPos() const { return FDVDClipSegStartPos; }
  void SetDVDClipSegStartPos(int64_t Value) { FDVDClipSegStartPos = Value; }
  int64_t DVDClipSegDuration() const { return FDVDClipSegDuration; }
  void SetDVDClipSegDuration(int64_t Value) { FDVDClipSegDuration = Value; }
  uint32_t DVDClipFPSFlag() const { return FDVDClipFPSFlag; }
  void SetDVDClipFPSFlag(uint32_t Value) { FDVDClipFPSFlag = Value; }
  // Never nil; owned by the clip.
  TMemoryStream* DVDClipSegBookMark() const { return FDVDClipSegBookMark.get(); }
  TMemoryStream* DVDClipBookMark() const { return FDVDClipBookMark.get(); }
  // A new stream holding the whole of Value (from its start), or an empty one for nil; the
  // clip never keeps Value.
  void SetDVDClipSegBookMark(TMemoryStream* Value);
  void SetDVDClipBookMark(TMemoryStream* Value);

  void Assign(const TkvDVDClipProps& Src);
  // Reads the fields from the current records of data sets 1 (the clip's numbers), 2 (the
  // disc) and 3 (the bookmarks); a missing field leaves its value. MediaData is not used.
  // EArgumentOutOfRangeException at the first missing data set.
  void Assign(const TObjectList<TkvDataSet>& Src, bool MediaData);
  // Writes the same fields into the same data sets, the blobs marked modified.
  void AssignTo(const TObjectList<TkvDataSet>& Src, bool MediaData) const;
  // Feeds the disc identity, title, chapter, angle, audio, subpicture and segment start.
  void UpdateHash(uint32_t& Hash) const;

 private:
  String FDVDClipDiskUID;
  String FDVDClipDiskVolume;
  int32_t FDVDClipBookMarkVer = 0;
  bool FDVDLoopSegment = false;
  int32_t FDVDClipTitle = 0;
  int32_t FDVDClipChapter = 0;
  uint32_t FDVDClipAngle = 0;
  uint32_t FDVDClipAudio = 0;
  uint32_t FDVDClipSubPicture = 0;
  int64_t FDVDClipSegStartPos = 0;
  int64_t FDVDClipSegDuration = 0;
  uint32_t FDVDClipFPSFlag = 0;
  std::unique_ptr<TMemoryStream> FDVDClipSegBookMark;
  std::unique_ptr<TMemoryStream> FDVDClipBookMark;
};
