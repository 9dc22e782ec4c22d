/*
 * Holds a gradient as an angle and colour stops, stores and hashes it, and paints it into a small
 * bitmap for display. The resource side is edited and read from or written to rows;
 * CreateResourceData then hands copies of its values to a data object that paints without going
 * back to the resource. Prepare compares the element's aspect with the last one, drops the
 * prepared state if it differs and lets the image base call LoadBitmap. Each side guards its
 * fields with its own lock. The aspect is also part of the painter's hash.
 */
#include "LM.SlideElementGradient.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "KV.DataSet.h"
#include "KV.PolygonWrap.h"
#include "LM.ShowControllerBase.h"

namespace {

void HashUInt32(uint32_t Value, uint32_t& Hash) {
  // Low byte first whatever the machine's byte order, so 90 goes in as 5A 00 00 00 everywhere.
  const uint8_t Bytes[4] = {static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8),
                            static_cast<uint8_t>(Value >> 16), static_cast<uint8_t>(Value >> 24)};
  FNVHashUpdate(Bytes, 4, Hash);
}

void HashFloat(float Value, uint32_t& Hash) {
  uint32_t Bits;
  // The bit pattern is hashed, not the number: 0.0 and -0.0 compare equal but hash differently.
  std::memcpy(&Bits, &Value, 4);
  HashUInt32(Bits, Hash);
}

// Under the resource's lock for the scope.
class TLocked {
 public:
  explicit TLocked(TkvShowResource* R) : FR(R) { FR->Lock(); }
  ~TLocked() { FR->UnLock(); }
  // A copy would unlock the resource a second time.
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
  // Compared as plain numbers: 0 and 360 count as different angles and also hash differently.
  if (FAngle == Value) return;
  FAngle = Value;
  InvalidateResourceHash();
  InvalidateDataHash();
}

void TkvGradientResource::SetGradientColors(const TkvGradientColors& Value) {
  TLocked L(this);
  // No comparison with the old stops, so assigning equal ones invalidates the hashes too.
  FGradientColors.Assign(Value);
  InvalidateResourceHash();
  InvalidateDataHash();
}

void TkvGradientResource::GetGradientColors(TkvGradientColors& Dest) {
  TLocked L(this);
  Dest.Assign(FGradientColors);
}

// Takes no lock itself. The order of the stops counts: each adds 17 bytes after the angle's 4, so
// two stops feed 38 bytes and none feeds just the angle.
void TkvGradientResource::HashContent(uint32_t& Hash) const {
  HashUInt32(static_cast<uint32_t>(FAngle), Hash);
  for (int32_t I = 0; I < FGradientColors.Count(); ++I) {
    const TkvGradientColor* Stop = FGradientColors.GetItems(I);
    HashUInt32(AlphaColorToGDIColor(Stop->ColorFrom), Hash);
    HashUInt32(AlphaColorToGDIColor(Stop->ColorTo), Hash);
    HashFloat(Stop->PercentFrom, Hash);
    HashFloat(Stop->PercentTo, Hash);
    // One byte, so the hash input does not depend on the size of the enumeration.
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
  // Both locks go through try-locks with a way to give the first one back, so two threads
  // assigning a pair of resources to each other need not wait on each other forever.
  LockTwo([this] { return TryLock(); }, [this] { UnLock(); }, [Src] { return Src->TryLock(); });
  TkvShowResource::Assign(Src);
  // Another kind of resource gives its base part only.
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
  // Both row sets are fetched before the base part is read, so a list too short raises while the
  // resource is still unchanged.
  TkvDataSet* Row = ResourceRowSet(Src, 1);
  TkvDataSet* Stops = ResourceRowSet(Src, 2);
  TkvShowResource::Assign(FileMgr, Src, MediaData, DB, MediaPath, MediaPathAlt);
  FAngle = static_cast<int32_t>(ResourceFieldInt64(Row, u"angle"));
  // Stops are added one by one below; without this they would join those of an earlier read.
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
    // One record per stop, begun before its fields are added.
    Stops->AddRecord();
    // Written as GDI colours, the form in which the row reader hands them to AddTColor.
    Stops->AddField(u"color_from", dtInt)->SetAsInteger(static_cast<int32_t>(AlphaColorToGDIColor(Stop->ColorFrom)));
    Stops->AddField(u"color_to", dtInt)->SetAsInteger(static_cast<int32_t>(AlphaColorToGDIColor(Stop->ColorTo)));
    Stops->AddField(u"percent_from", dtNumeric)->SetAsDouble(Stop->PercentFrom);
    Stops->AddField(u"percent_to", dtNumeric)->SetAsDouble(Stop->PercentTo);
    Stops->AddField(u"ramp", dtInt)->SetAsInteger(static_cast<int32_t>(Stop->Ramp));
  }
}

uint32_t TkvGradientResource::PainterDataHash(TkvElementPainter* Painter) {
  // One gradient on elements of 200 x 100 and 400 x 200 pixels gets the same hash (aspect 2.0), on
  // 100 x 100 another. Without a painter the aspect counts as 1.0.
  uint32_t Hash = DataHash();
  HashFloat(GradientElementAspect(Painter != nullptr ? Painter->Element() : nullptr), Hash);
  return Hash;
}

TkvShowResourceData* TkvGradientResource::CreateResourceData(uint32_t ADataHash) {
  TkvShowControllerBase* Controller = ShowController();
  if (Controller == nullptr) return nullptr;
  auto* Data = new TkvGradientResourceData(Controller->ResourceDataList());
  Data->SetDataHash(ADataHash);
  Data->Assign(this);
  return Data;
}

float GradientElementAspect(TkvSlideElement* Element) {
  if (Element == nullptr) return 1.0f;
  // The element's rectangle on the screen, its edges rounded to whole pixels (its stored
  // position is relative to the output, so on a slide it is far below one pixel). Its own
  // rectangle: a prepare that gave up the controller's lock may ask, and the master lookup
  // of the dims reads style sets that the editing thread changes meanwhile.
  const TkvVectorRectF Own(TPointF(Element->X(), Element->Y()), Element->Width(), Element->Height());
  TkvSlide* S = Element->Slide();
  const TkvVectorRectF R = S ? S->ElementToScreen(Own) : Own;
  const double Left = std::round(double(R.Left));
  const double Top = std::round(double(R.Top));
  // The right edge is rounded, not the width: left 10.4 and width 20.3 give edges 10 and 31, so 21
  // pixels where the width alone would round to 20. Moving an element can therefore change its
  // aspect slightly.
  const double Right = std::round(double(R.Left) + double(R.Width));
  const double Bottom = std::round(double(R.Top) + double(R.Height));
  const double H = Bottom - Top;
  // Also reached by a thin element whose two edges round to the same pixel, such as top 5.0 and
  // height 0.3.
  if (H == 0) return 1.0f;
  const float A = float((Right - Left) / H);
  return std::isfinite(A) ? A : 1.0f;
}

// ---------------------------------------------------------------------------
// TkvGradientResourceData
// ---------------------------------------------------------------------------

namespace {

using TDataLocked = TkvShowResourceDataLock;

// Round(Value) and at least 1; a value that is not finite or not positive gives 1.
int32_t PixelsAtLeastOne(double Value) {
  // Written as a negation so that NaN, for which the comparison is false, gives 1 as well.
  if (!(Value >= 1)) return 1;
  return int32_t(std::round(Value));
}

}  // namespace

int32_t TkvGradientResourceData::Angle() {
  TDataLocked L(this);
  return FAngle;
}

void TkvGradientResourceData::GetGradientColors(TkvGradientColors& Dest) {
  TDataLocked L(this);
  Dest.Assign(FGradientColors);
}

float TkvGradientResourceData::LastAspect() {
  TDataLocked L(this);
  return FLastAspect;
}

bool TkvGradientResourceData::Prepare(bool Flag, TkvSlideElement* Element, TkvShowResource* Resource) {
  {
    TDataLocked L(this);
    const float A = GradientElementAspect(Element);
    if (A != FLastAspect || std::isnan(A) || std::isnan(FLastAspect)) {
      // The base paints only when unprepared; without this the texture of the old aspect would
      // stay. The block ends before the base call, so this lock is not held while painting.
      SetPrepared(false);
      FLastAspect = A;
    }
  }
  return TkvImageResourceDataBase::Prepare(Flag, Element, Resource);
}

void TkvGradientResourceData::Assign(TkvShowResourceData* Src) {
  if (Src == nullptr) return;
  TkvImageResourceDataBase::Assign(Src);
  auto* Gradient = dynamic_cast<TkvGradientResourceData*>(Src);
  if (Gradient == nullptr) return;
  LockTwo([this] { return TryLock(); }, [this] { UnLock(); }, [Gradient] { return Gradient->TryLock(); });
  FAngle = Gradient->FAngle;
  FGradientColors.Assign(Gradient->FGradientColors);
  Gradient->UnLock();
  UnLock();
}

void TkvGradientResourceData::Assign(TkvShowResource* Src) {
  if (Src == nullptr) return;
  TkvImageResourceDataBase::Assign(Src);
  auto* Gradient = dynamic_cast<TkvGradientResource*>(Src);
  if (Gradient == nullptr) return;
  // Read through the resource's locking getters into locals first, so this method does not hold
  // the data's lock while waiting for the resource's.
  TkvGradientColors Colors;
  Gradient->GetGradientColors(Colors);
  const int32_t Angle = Gradient->Angle();
  TDataLocked L(this);
  FAngle = Angle;
  FGradientColors = std::move(Colors);
}

void TkvGradientResourceData::LoadBitmap(TkvBitmap& Bitmap) {
  TkvGradientColors Colors;
  int32_t Angle;
  double A;
  {
    TDataLocked L(this);
    // Copied under the lock, painted from the copies after it is released.
    Colors.Assign(FGradientColors);
    Angle = FAngle;
    A = std::isfinite(FLastAspect) ? double(FLastAspect) : 1.0;
  }
  int32_t W, H, FinalW, FinalH;
  // The long side is fixed and the short one follows the aspect: 2.0 paints 256 x 128 and ends as
  // 32 x 16, 0.5 paints 128 x 256 and ends as 16 x 32. At 0.001 the width would be 0.256 and
  // becomes 1.
  if (A < 1) {
    W = PixelsAtLeastOne(A * 256);
    H = 256;
    FinalW = PixelsAtLeastOne(A * 32);
    FinalH = 32;
  } else {
    W = 256;
    H = PixelsAtLeastOne(256 / A);
    FinalW = 32;
    FinalH = PixelsAtLeastOne(32 / A);
  }
  Bitmap.SetSize(W, H);
  DrawGradientAtAngle(Bitmap, Colors, Angle);
  // Painted large first and reduced afterwards, so each final pixel stands for about 8 x 8 painted
  // ones.
  Bitmap.Resize(FinalW, FinalH);
}
