/*
 * Holds a DVD clip's settings and moves them between clips and the records of three data sets.
 * Both bookmark streams exist from construction on, and the setters replace them with private
 * copies made by CopyOf, so the other methods dereference them without a null check. Reading and
 * writing data sets use the same field names, so a clip written by AssignTo comes back through the
 * second Assign. UpdateHash folds a subset of the settings into a running hash.
 */
#include "KV.DVDClipProps.h"

#include <type_traits>

#include "KV.PolygonWrap.h"

namespace {

std::unique_ptr<TMemoryStream> CopyOf(TStream* Value) {
  auto S = std::make_unique<TMemoryStream>();
  if (Value) {
    // The caller's stream may stand anywhere, so it is rewound first; its read position is moved
    // by the copy, even when it belongs to a const Src in Assign.
    Value->SetPosition(0);
    S->CopyFrom(*Value, 0);
    S->SetPosition(0);
  }
  return S;
}

// Feeds the low Bytes bytes of Value, lowest first, so the result does not depend on the machine's
// byte order: 0x0102 with Bytes = 2 feeds 02, then 01. Bytes must not exceed 8, the size of B.
void HashLE(uint64_t Value, int32_t Bytes, uint32_t& Hash) {
  uint8_t B[8];
  for (int32_t i = 0; i < Bytes; ++i) B[i] = uint8_t(Value >> (8 * i));
  FNVHashUpdate(B, Bytes, Hash);
}

}  // namespace

TkvDVDClipProps::TkvDVDClipProps()
    : FDVDClipSegBookMark(std::make_unique<TMemoryStream>()), FDVDClipBookMark(std::make_unique<TMemoryStream>()) {}

TkvDVDClipProps::~TkvDVDClipProps() = default;

// The copy is made before the old stream goes, so that a clip's own stream may be passed.
void TkvDVDClipProps::SetDVDClipSegBookMark(TMemoryStream* Value) { FDVDClipSegBookMark = CopyOf(Value); }

// The previous stream is freed here, so a pointer taken earlier from DVDClipBookMark() must not be
// used afterwards.
void TkvDVDClipProps::SetDVDClipBookMark(TMemoryStream* Value) { FDVDClipBookMark = CopyOf(Value); }

void TkvDVDClipProps::Assign(const TkvDVDClipProps& Src) {
  if (&Src == this) return;
  FDVDClipDiskUID = Src.FDVDClipDiskUID;
  FDVDClipDiskVolume = Src.FDVDClipDiskVolume;
  FDVDClipBookMarkVer = Src.FDVDClipBookMarkVer;
  FDVDLoopSegment = Src.FDVDLoopSegment;
  FDVDClipTitle = Src.FDVDClipTitle;
  FDVDClipChapter = Src.FDVDClipChapter;
  FDVDClipAngle = Src.FDVDClipAngle;
  FDVDClipAudio = Src.FDVDClipAudio;
  FDVDClipSubPicture = Src.FDVDClipSubPicture;
  FDVDClipSegStartPos = Src.FDVDClipSegStartPos;
  FDVDClipSegDuration = Src.FDVDClipSegDuration;
  FDVDClipFPSFlag = Src.FDVDClipFPSFlag;
  SetDVDClipSegBookMark(Src.FDVDClipSegBookMark.get());
  SetDVDClipBookMark(Src.FDVDClipBookMark.get());
}

void TkvDVDClipProps::Assign(const TObjectList<TkvDataSet>& Src, bool /*MediaData*/) {
  // The cast goes to the target's own type: a stored -1 read into an unsigned setting becomes
  // 4294967295, and the int32_t cast in AssignTo turns it back into -1.
  auto Int = [](TkvDataSet* D, const char16_t* Name, auto& Value) {
    if (TkvField* F = D->FieldByName(Name)) Value = std::remove_reference_t<decltype(Value)>(F->AsInteger());
  };
  auto Int64 = [](TkvDataSet* D, const char16_t* Name, int64_t& Value) {
    if (TkvField* F = D->FieldByName(Name)) Value = F->AsInt64();
  };
  auto Text = [](TkvDataSet* D, const char16_t* Name, String& Value) {
    if (TkvField* F = D->FieldByName(Name)) Value = F->AsString();
  };
  TkvDataSet* D = Src[1];
  Int(D, u"clip_title", FDVDClipTitle);
  Int(D, u"clip_chapter", FDVDClipChapter);
  Int(D, u"clip_angle", FDVDClipAngle);
  Int(D, u"clip_audio", FDVDClipAudio);
  Int(D, u"clip_subpicture", FDVDClipSubPicture);
  Int(D, u"clip_fps_flag", FDVDClipFPSFlag);
  Int64(D, u"clip_segment_start_pos", FDVDClipSegStartPos);
  Int64(D, u"clip_segment_duration", FDVDClipSegDuration);
  D = Src[2];
  Text(D, u"disk_uid", FDVDClipDiskUID);
  Text(D, u"disk_name", FDVDClipDiskVolume);
  D = Src[3];
  Int(D, u"bookmark_os_ver", FDVDClipBookMarkVer);
  // A missing field keeps the present bookmark, while a field whose stream is null replaces it
  // with an empty one.
  if (TkvField* F = D->FieldByName(u"segment_bookmark")) SetDVDClipSegBookMark(F->GetBlobStream());
  if (TkvField* F = D->FieldByName(u"clip_bookmark")) SetDVDClipBookMark(F->GetBlobStream());
}

void TkvDVDClipProps::AssignTo(const TObjectList<TkvDataSet>& Src, bool /*MediaData*/) const {
  auto Int = [](TkvDataSet* D, const char16_t* Name, int32_t Value) {
    if (TkvField* F = D->FieldByName(Name)) F->SetAsInteger(Value);
  };
  auto Int64 = [](TkvDataSet* D, const char16_t* Name, int64_t Value) {
    if (TkvField* F = D->FieldByName(Name)) F->SetAsInt64(Value);
  };
  auto Text = [](TkvDataSet* D, const char16_t* Name, const String& Value) {
    if (TkvField* F = D->FieldByName(Name)) F->SetAsString(Value);
  };
  // The bytes go straight into the field's own stream, not through a field setter, so the field is
  // marked modified by hand. Value is not const because reading it moves its position.
  auto Blob = [](TkvDataSet* D, const char16_t* Name, TMemoryStream& Value) {
    TkvField* F = D->FieldByName(Name);
    if (!F) return;
    TMemoryStream* S = F->GetBlobStream();
    if (!S) return;
    S->Clear();
    Value.SetPosition(0);
    S->CopyFrom(Value, 0);
    S->SetPosition(0);
    F->SetModified(true);
  };
  TkvDataSet* D = Src[1];
  Int(D, u"clip_title", FDVDClipTitle);
  Int(D, u"clip_chapter", FDVDClipChapter);
  Int(D, u"clip_angle", int32_t(FDVDClipAngle));
  Int(D, u"clip_audio", int32_t(FDVDClipAudio));
  Int(D, u"clip_subpicture", int32_t(FDVDClipSubPicture));
  Int(D, u"clip_fps_flag", int32_t(FDVDClipFPSFlag));
  Int64(D, u"clip_segment_start_pos", FDVDClipSegStartPos);
  Int64(D, u"clip_segment_duration", FDVDClipSegDuration);
  D = Src[2];
  Text(D, u"disk_uid", FDVDClipDiskUID);
  Text(D, u"disk_name", FDVDClipDiskVolume);
  D = Src[3];
  Int(D, u"bookmark_os_ver", FDVDClipBookMarkVer);
  Blob(D, u"segment_bookmark", *FDVDClipSegBookMark);
  Blob(D, u"clip_bookmark", *FDVDClipBookMark);
}

// The order and width of the values are part of the result: changing either gives the same clip a
// different hash.
void TkvDVDClipProps::UpdateHash(uint32_t& Hash) const {
  if (FDVDClipDiskUID.empty()) {
    // An empty id feeds these four fixed bytes instead of nothing.
    const uint8_t Empty[4] = {0xFF, 0xFF, 0x1F, 0x00};
    FNVHashUpdate(Empty, 4, Hash);
  } else {
    for (char16_t C : FDVDClipDiskUID) HashLE(C, 2, Hash);
  }
  HashLE(uint32_t(FDVDClipTitle), 4, Hash);
  HashLE(uint32_t(FDVDClipChapter), 4, Hash);
  HashLE(FDVDClipAngle, 4, Hash);
  HashLE(FDVDClipAudio, 4, Hash);
  HashLE(FDVDClipSubPicture, 4, Hash);
  HashLE(uint64_t(FDVDClipSegStartPos), 8, Hash);
}
