// The colour content of slide elements: a resource filling its element with one colour.
#pragma once

#include "LM.Presentations.h"
#include "LM.SlideElementImage.h"
#include "System.UITypes.h"

// One GDI colour (red in the low byte); clNone and clDefault keep their meaning. Stored in the
// second row set ("color"); library rows read and write nothing.
class TkvColorResource : public TkvShowResource {
 public:
  TkvColorResource() { SetResourceType(rtColor); }

  TColor Color();
  // A different colour renews both hashes.
  void SetColor(TColor Value);

  // The base part, then the colour's 4 bytes (the data hash likewise).
  void UpdateResourceHash(uint32_t& Hash) override;
  void UpdateDataHash(uint32_t& Hash) override;
  using TkvShowResource::Assign;
  using TkvShowResource::AssignTo;
  // The base part, and the colour when Src is a colour resource.
  void Assign(TkvShowResource* Src) override;
  // Raises EArgumentOutOfRangeException with fewer than two row sets.
  void Assign(TlmFileMgr* FileMgr, const std::vector<TkvDataSet*>& Src, bool MediaData, TkvSQLiteDB* DB,
              const String& MediaPath, const String& MediaPathAlt) override;
  void AssignTo(const std::vector<TkvDataSet*>& Dest, bool MediaData, TkvSQLiteDB* DB,
                TkvElementPainter* Painter) override;
  // A colour data owned by the controller's resource-data list, assigned from this resource;
  // nil without a controller.
  TkvShowResourceData* CreateResourceData(uint32_t ADataHash) override;

 private:
  // Guarded by the resource lock.
  TColor FColor = 0;
};

// The run-time half: a 5 x 5 bitmap of the colour, stretched over the element.
class TkvColorResourceData : public TkvImageResourceDataBase {
 public:
  using TkvImageResourceDataBase::TkvImageResourceDataBase;

  TColor Color();
  // Under the data lock: drops the texture and unprepares, so the next prepare paints anew.
  void SetColor(TColor Value);

  bool SupportsResize() override { return false; }
  using TkvImageResourceDataBase::Assign;
  void Assign(TkvShowResourceData* Src) override;
  void Assign(TkvShowResource* Src) override;
  void LoadBitmap(TkvBitmap& Bitmap) override;

 private:
  // Guarded by the data lock.
  TColor FColor = 0;
};
