/*
 * Supplies the video side of the property set. Simple values go through the base class's SetField,
 * while the pixel format is kept twice, as text and as GUID, and both are changed together under
 * one batch. The hash decides whether an Assign copies anything, so a new field has to be added to
 * UpdateHash as well as to the clear, copy and data set methods.
 */
#include "KV.Devices.Video.Props.h"

#include "KV.DataSet.h"
#include "KV.PolygonWrap.h"

TkvDeviceVideoProps::TkvDeviceVideoProps() { ClearProps(); }

// The text is converted before anything is stored, so that a text that is not a GUID leaves
// the set (and its cached hash) as it was.
void TkvDeviceVideoProps::SetColorSpace(const String& Value) {
  // An empty text is replaced first, so that the conversion below gets a GUID text in either case.
  const String Candidate = Value.empty() ? GUIDToString(TGUID::Empty()) : Value;
  BeginUpdate();
  try {
    if (Candidate != FColorSpace) {
      const TGUID G = StringToGUID(Candidate);
      FColorSpace = Candidate;
      FColorSpaceGUID = G;
      Changed();
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TkvDeviceVideoProps::SetColorSpaceGUID(const TGUID& Value) {
  BeginUpdate();
  try {
    if (Value != FColorSpaceGUID) {
      // The text is made before either field is stored, so a failure here cannot leave text and
      // GUID disagreeing.
      String Text = GUIDToString(Value);
      FColorSpaceGUID = Value;
      FColorSpace = std::move(Text);
      Changed();
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TkvDeviceVideoProps::UpdateHash(uint32_t& Hash, bool IncludeFieldDominance) {
  THold Hold(*this);
  // The order and width of each value are part of the result; a width of 640 is folded as 80 02 00
  // 00.
  HashLE(uint32_t(FVideoStandard), 4, Hash);
  HashLE(uint32_t(FWidth), 4, Hash);
  HashLE(uint32_t(FHeight), 4, Hash);
  if (FColorSpace.empty()) {
    const uint8_t Empty[4] = {0xFF, 0xFF, 0x1F, 0x00};
    FNVHashUpdate(Empty, 4, Hash);
  } else {
    for (char16_t C : FColorSpace) HashLE(C, 2, Hash);
  }
  HashLE(uint32_t(FConnectionID), 4, Hash);
  HashLE(uint64_t(FFrameRate), 8, Hash);
  // An unknown field order adds no byte, so such a set hashes the same with or without
  // IncludeFieldDominance.
  if (IncludeFieldDominance && FFieldDominance != TkvFieldDominance::Unknown) HashLE(uint8_t(FFieldDominance), 1, Hash);
}

std::unique_ptr<TkvDeviceVideoProps> TkvDeviceVideoProps::Clone(TkvDeviceVideoProps* Src) {
  auto Result = std::make_unique<TkvDeviceVideoProps>();
  if (Src) Result->AssignNoChange(Src);
  return Result;
}

void TkvDeviceVideoProps::ClearPropsLow() {
  BeginUpdate();
  try {
    // The setters open nested batches, so all their changes end in one event. In a new set the
    // GUID already equals the empty one, so its setter stores nothing and the colour-space text
    // stays empty.
    SetWidth(0);
    SetHeight(0);
    SetFrameRate(0);
    SetFieldDominance(TkvFieldDominance::Unknown);
    SetColorSpaceGUID(TGUID::Empty());
    SetVideoStandard(0);
    SetConnectionID(-1);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Runs with both sets locked (Assign takes them together).
void TkvDeviceVideoProps::AssignLow(TkvDeviceProps* Src) {
  // Only a video set can be copied; for another kind the cast gives null and nothing changes.
  auto* V = dynamic_cast<TkvDeviceVideoProps*>(Src);
  if (!V) return;
  SetWidth(V->FWidth);
  SetHeight(V->FHeight);
  SetFrameRate(V->FFrameRate);
  SetFieldDominance(V->FFieldDominance);
  // Copied as stored: the setter turns an empty text into the empty GUID's, and the copy of
  // a fresh set would then no longer hash as its source.
  if (FColorSpace != V->FColorSpace || FColorSpaceGUID != V->FColorSpaceGUID) {
    FColorSpace = V->FColorSpace;
    FColorSpaceGUID = V->FColorSpaceGUID;
    Changed();
  }
  SetVideoStandard(V->FVideoStandard);
  SetConnectionID(V->FConnectionID);
}

void TkvDeviceVideoProps::AssignFromDataSetLow(TkvDataSet& Src) {
  if (TkvField* F = Src.FieldByName(u"connection_id")) SetConnectionID(F->AsInteger());
  if (TkvField* F = Src.FieldByName(u"frame_rate")) SetFrameRate(F->AsInt64());
  if (TkvField* F = Src.FieldByName(u"field_dominance")) {
    const int32_t D = F->AsInteger();
    // The enumeration runs from 0 to 4, so a stored 3 becomes Progressive, while 5 or -1 becomes
    // Unknown.
    const bool Known = D >= 0 && D <= int32_t(TkvFieldDominance::ProgressiveSegmented);
    SetFieldDominance(Known ? TkvFieldDominance(D) : TkvFieldDominance::Unknown);
  }
  // A text that is not a GUID raises here, after the columns above have been stored and before
  // those below are read.
  if (TkvField* F = Src.FieldByName(u"color_space")) SetColorSpace(F->AsString());
  if (TkvField* F = Src.FieldByName(u"video_standard")) SetVideoStandard(F->AsInteger());
  if (TkvField* F = Src.FieldByName(u"width")) SetWidth(F->AsInteger());
  if (TkvField* F = Src.FieldByName(u"height")) SetHeight(F->AsInteger());
}

void TkvDeviceVideoProps::AssignToDataSetLow(TkvDataSet& Src) {
  if (TkvField* F = Src.FieldByName(u"frame_rate")) F->SetAsInt64(FFrameRate);
  if (TkvField* F = Src.FieldByName(u"field_dominance")) F->SetAsInteger(int32_t(FFieldDominance));
  if (TkvField* F = Src.FieldByName(u"color_space")) F->SetAsString(FColorSpace);
  if (TkvField* F = Src.FieldByName(u"video_standard")) F->SetAsInteger(FVideoStandard);
  if (TkvField* F = Src.FieldByName(u"connection_id")) F->SetAsInteger(FConnectionID);
  if (TkvField* F = Src.FieldByName(u"width")) F->SetAsInteger(FWidth);
  if (TkvField* F = Src.FieldByName(u"height")) F->SetAsInteger(FHeight);
}
