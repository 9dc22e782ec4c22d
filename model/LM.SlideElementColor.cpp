/*
 * Carries one colour from stored rows to the picture painted on a slide element. The resource half
 * keeps the colour, counts it in its hashes and reads or writes it as a row column. From there
 * CreateResourceData makes the run-time half, whose Assign pulls the colour over, and LoadBitmap
 * later paints it. Each half guards its own copy with its own lock.
 */
#include "LM.SlideElementColor.h"

#include "KV.DataSet.h"
#include "KV.PolygonWrap.h"
#include "KV.Types.h"
#include "LM.ShowControllerBase.h"

namespace {

// The bytes go in lowest first whatever the machine's byte order: 0x00FF8000 is hashed as 00, 80,
// FF, 00.
void HashColor(TColor Color, uint32_t& Hash) {
  const uint8_t Bytes[4] = {static_cast<uint8_t>(Color), static_cast<uint8_t>(Color >> 8),
                            static_cast<uint8_t>(Color >> 16), static_cast<uint8_t>(Color >> 24)};
  FNVHashUpdate(Bytes, 4, Hash);
}

}  // namespace

TColor TkvColorResource::Color() {
  Lock();
  const TColor Result = FColor;
  UnLock();
  return Result;
}

void TkvColorResource::SetColor(TColor Value) {
  Lock();
  if (FColor != Value) {
    FColor = Value;
    InvalidateResourceHash();
    InvalidateDataHash();
  }
  UnLock();
}

void TkvColorResource::UpdateResourceHash(uint32_t& Hash) {
  TkvShowResource::UpdateResourceHash(Hash);
  HashColor(FColor, Hash);
}

void TkvColorResource::UpdateDataHash(uint32_t& Hash) {
  TkvShowResource::UpdateDataHash(Hash);
  HashColor(FColor, Hash);
}

void TkvColorResource::Assign(TkvShowResource* Src) {
  if (Src == nullptr) return;
  LockTwo([this] { return TryLock(); }, [this] { UnLock(); }, [Src] { return Src->TryLock(); });
  TkvShowResource::Assign(Src);
  if (auto* Color = dynamic_cast<TkvColorResource*>(Src)) FColor = Color->FColor;
  UnLock();
  Src->UnLock();
}

void TkvColorResource::Assign(TlmFileMgr* FileMgr, const std::vector<TkvDataSet*>& Src, bool MediaData, TkvSQLiteDB* DB,
                              const String& MediaPath, const String& MediaPathAlt) {
  if (MediaData) return;
  Lock();
  try {
    // Fetched before the base part runs, so a list that is too short raises while the resource is
    // still unchanged.
    TkvDataSet* Row = ResourceRowSet(Src, 1);
    TkvShowResource::Assign(FileMgr, Src, MediaData, DB, MediaPath, MediaPathAlt);
    FColor = static_cast<TColor>(ResourceFieldInt64(Row, u"color"));
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

void TkvColorResource::AssignTo(const std::vector<TkvDataSet*>& Dest, bool MediaData, TkvSQLiteDB* DB,
                                TkvElementPainter* Painter) {
  if (MediaData) return;
  Lock();
  try {
    TkvDataSet* Row = ResourceRowSet(Dest, 1);
    TkvShowResource::AssignTo(Dest, MediaData, DB, Painter);
    // A colour with its top bit set is stored as a negative number; the cast in the reading Assign
    // brings the same bits back.
    Row->AddField(u"color", dtInt)->SetAsInteger(static_cast<int32_t>(FColor));
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

TkvShowResourceData* TkvColorResource::CreateResourceData(uint32_t ADataHash) {
  TkvShowControllerBase* Controller = ShowController();
  if (Controller == nullptr) return nullptr;
  auto* Data = new TkvColorResourceData(Controller->ResourceDataList());
  Data->SetDataHash(ADataHash);
  Data->Assign(this);
  return Data;
}

// ---------------------------------------------------------------------------
// TkvColorResourceData
// ---------------------------------------------------------------------------

TColor TkvColorResourceData::Color() {
  Lock();
  const TColor Result = FColor;
  UnLock();
  return Result;
}

// Unlike the resource's setter this one does not compare, so storing the same colour again also
// forces a repaint.
void TkvColorResourceData::SetColor(TColor Value) {
  Lock();
  FColor = Value;
  SetTexture(nullptr);
  SetPrepared(false);
  UnLock();
}

void TkvColorResourceData::Assign(TkvShowResourceData* Src) {
  if (Src == nullptr) return;
  TkvImageResourceDataBase::Assign(Src);
  auto* Color = dynamic_cast<TkvColorResourceData*>(Src);
  if (Color == nullptr) return;
  LockTwo([this] { return TryLock(); }, [this] { UnLock(); }, [Color] { return Color->TryLock(); });
  // Copied while both are locked and stored after both are left, because SetColor takes the lock
  // itself.
  const TColor Value = Color->FColor;
  Color->UnLock();
  UnLock();
  SetColor(Value);
}

void TkvColorResourceData::Assign(TkvShowResource* Src) {
  if (Src == nullptr) return;
  TkvImageResourceDataBase::Assign(Src);
  if (auto* Color = dynamic_cast<TkvColorResource*>(Src)) SetColor(Color->Color());
}

void TkvColorResourceData::LoadBitmap(TkvBitmap& Bitmap) {
  Lock();
  // Only the copy needs the lock; the painting runs without it.
  const TColor Value = FColor;
  UnLock();
  Bitmap.SetSize(5, 5);
  Bitmap.Clear(GDIColorToAlphaColor(Value));
}
