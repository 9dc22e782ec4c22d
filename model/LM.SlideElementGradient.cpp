#include "LM.SlideElementGradient.h"

#include <cstring>

#include "KV.DataSet.h"
#include "KV.PolygonWrap.h"

namespace {

void HashUInt32(uint32_t Value, uint32_t& Hash) {
  const uint8_t Bytes[4] = {static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8),
                            static_cast<uint8_t>(Value >> 16), static_cast<uint8_t>(Value >> 24)};
  FNVHashUpdate(Bytes, 4, Hash);
}

void HashFloat(float Value, uint32_t& Hash) {
  uint32_t Bits;
  std::memcpy(&Bits, &Value, 4);
  HashUInt32(Bits, Hash);
}

// Under the resource's lock for the scope.
class TLocked {
 public:
  explicit TLocked(TkvShowResource* R) : FR(R) { FR->Lock(); }
  ~TLocked() { FR->UnLock(); }
  TLocked(const TLocked&) = delete;
  TLocked& operator=(const TLocked&) = delete;

 private:
  TkvShowResource* FR;
};

}  // namespace

int32_t TkvGradientResource::Angle() {
  TLocked L(this);
  return FAngle;
}

void TkvGradientResource::SetAngle(int32_t Value) {
  TLocked L(this);
  if (FAngle == Value) return;
  FAngle = Value;
  InvalidateResourceHash();
  InvalidateDataHash();
}

void TkvGradientResource::SetGradientColors(const TkvGradientColors& Value) {
  TLocked L(this);
  FGradientColors.Assign(Value);
  InvalidateResourceHash();
  InvalidateDataHash();
}

void TkvGradientResource::GetGradientColors(TkvGradientColors& Dest) {
  TLocked L(this);
  Dest.Assign(FGradientColors);
}

void TkvGradientResource::HashContent(uint32_t& Hash) const {
  HashUInt32(static_cast<uint32_t>(FAngle), Hash);
  for (int32_t I = 0; I < FGradientColors.Count(); ++I) {
    const TkvGradientColor* Stop = FGradientColors.GetItems(I);
    HashUInt32(AlphaColorToGDIColor(Stop->ColorFrom), Hash);
    HashUInt32(AlphaColorToGDIColor(Stop->ColorTo), Hash);
    HashFloat(Stop->PercentFrom, Hash);
    HashFloat(Stop->PercentTo, Hash);
    const uint8_t Ramp = static_cast<uint8_t>(Stop->Ramp);
    FNVHashUpdate(&Ramp, 1, Hash);
  }
}

void TkvGradientResource::UpdateResourceHash(uint32_t& Hash) {
  TkvShowResource::UpdateResourceHash(Hash);
  HashContent(Hash);
}

void TkvGradientResource::UpdateDataHash(uint32_t& Hash) {
  TkvShowResource::UpdateDataHash(Hash);
  HashContent(Hash);
}

void TkvGradientResource::Assign(TkvShowResource* Src) {
  if (Src == nullptr) return;
  LockTwo([this] { return TryLock(); }, [this] { UnLock(); }, [Src] { return Src->TryLock(); });
  TkvShowResource::Assign(Src);
  if (auto* Gradient = dynamic_cast<TkvGradientResource*>(Src); Gradient != nullptr && Gradient != this) {
    FAngle = Gradient->FAngle;
    FGradientColors.Assign(Gradient->FGradientColors);
  }
  UnLock();
  Src->UnLock();
}

void TkvGradientResource::Assign(TlmFileMgr* FileMgr, const std::vector<TkvDataSet*>& Src, bool MediaData,
                                 TkvSQLiteDB* DB, const String& MediaPath, const String& MediaPathAlt) {
  if (MediaData) return;
  TLocked L(this);
  TkvDataSet* Row = ResourceRowSet(Src, 1);
  TkvDataSet* Stops = ResourceRowSet(Src, 2);
  TkvShowResource::Assign(FileMgr, Src, MediaData, DB, MediaPath, MediaPathAlt);
  FAngle = static_cast<int32_t>(ResourceFieldInt64(Row, u"angle"));
  FGradientColors.Clear();
  for (bool More = Stops->First(); More && !Stops->Eof(); More = Stops->Next()) {
    FGradientColors.AddTColor(static_cast<TColor>(ResourceFieldInt64(Stops, u"color_from")),
                              static_cast<TColor>(ResourceFieldInt64(Stops, u"color_to")),
                              static_cast<float>(ResourceFieldDouble(Stops, u"percent_from")),
                              static_cast<float>(ResourceFieldDouble(Stops, u"percent_to")),
                              static_cast<TkvGradientRamp>(ResourceFieldInt64(Stops, u"ramp")));
  }
}

void TkvGradientResource::AssignTo(const std::vector<TkvDataSet*>& Dest, bool MediaData, TkvSQLiteDB* DB,
                                   TkvElementPainter* Painter) {
  if (MediaData) return;
  TLocked L(this);
  TkvDataSet* Row = ResourceRowSet(Dest, 1);
  TkvDataSet* Stops = ResourceRowSet(Dest, 2);
  TkvShowResource::AssignTo(Dest, MediaData, DB, Painter);
  Row->AddField(u"angle", dtInt)->SetAsInteger(FAngle);
  for (int32_t I = 0; I < FGradientColors.Count(); ++I) {
    const TkvGradientColor* Stop = FGradientColors.GetItems(I);
    Stops->AddRecord();
    Stops->AddField(u"color_from", dtInt)->SetAsInteger(static_cast<int32_t>(AlphaColorToGDIColor(Stop->ColorFrom)));
    Stops->AddField(u"color_to", dtInt)->SetAsInteger(static_cast<int32_t>(AlphaColorToGDIColor(Stop->ColorTo)));
    Stops->AddField(u"percent_from", dtNumeric)->SetAsDouble(Stop->PercentFrom);
    Stops->AddField(u"percent_to", dtNumeric)->SetAsDouble(Stop->PercentTo);
    Stops->AddField(u"ramp", dtInt)->SetAsInteger(static_cast<int32_t>(Stop->Ramp));
  }
}
