// The gradient content of slide elements: a resource filling its element with colour stops
// at an angle.
#pragma once

#include "KV.BitmapGradient.h"
#include "LM.Presentations.h"
#include "LM.SlideElementImage.h"

// The angle in degrees and the stops, in memory with alpha colours, in rows and hashes as GDI
// colours. Stored in the second row set ("angle") and the third, one row per stop
// ("color_from", "color_to", "percent_from", "percent_to", "ramp"); library rows read and
// write nothing. Values are kept as read: a non-finite percentage or an unknown ramp is the
// painting's to clamp.
class TkvGradientResource : public TkvShowResource {
 public:
  TkvGradientResource() { SetResourceType(rtGradient); }

  int32_t Angle();
  // A different angle renews both hashes.
  void SetAngle(int32_t Value);
  // Replaces the stops (copied) and renews both hashes.
  void SetGradientColors(const TkvGradientColors& Value);
  // A copy of the stops.
  void GetGradientColors(TkvGradientColors& Dest);

  // The base part, then the angle's 4 bytes and per stop ColorFrom and ColorTo as GDI colours,
  // PercentFrom and PercentTo as floats (4 bytes each) and the ramp (1 byte).
  void UpdateResourceHash(uint32_t& Hash) override;
  void UpdateDataHash(uint32_t& Hash) override;
  using TkvShowResource::Assign;
  using TkvShowResource::AssignTo;
  void Assign(TkvShowResource* Src) override;
  // Raise EArgumentOutOfRangeException with fewer than three row sets.
  void Assign(TlmFileMgr* FileMgr, const std::vector<TkvDataSet*>& Src, bool MediaData, TkvSQLiteDB* DB,
              const String& MediaPath, const String& MediaPathAlt) override;
  void AssignTo(const std::vector<TkvDataSet*>& Dest, bool MediaData, TkvSQLiteDB* DB,
                TkvElementPainter* Painter) override;
  // A gradient data owned by the controller's resource-data list, assigned from this
  // resource; nil without a controller.
  // The data hash, then the painter's element's aspect (GradientElementAspect) as the 4 bytes
  // of a float: gradients share data only at one aspect.
  uint32_t PainterDataHash(TkvElementPainter* Painter) override;
  TkvShowResourceData* CreateResourceData(uint32_t ADataHash) override;

 private:
  // Guarded by the resource lock.
  int32_t FAngle = 0;
  TkvGradientColors FGradientColors;

  void HashContent(uint32_t& Hash) const;
};

// Width over height of the element's screen rectangle as a whole-pixel rectangle; 1.0 without
// element, for a zero height and for a ratio that is not finite.
float GradientElementAspect(TkvSlideElement* Element);

// The run-time half: the stops painted at the angle into a bitmap of the element's aspect
// (256 pixels on the long side), resampled to 32 pixels on the long side and stretched over the
// element; a new aspect repaints.
class TkvGradientResourceData : public TkvImageResourceDataBase {
 public:
  using TkvImageResourceDataBase::TkvImageResourceDataBase;

  int32_t Angle();
  // A copy of the stops.
  void GetGradientColors(TkvGradientColors& Dest);
  // The aspect of the element last prepared; 1.0 until then.
  float LastAspect();

  bool SupportsResize() override { return false; }
  // Unprepares first when the element's aspect differs from the last one (or either is not a
  // number), then paints as the image base does.
  bool Prepare(bool Flag, TkvSlideElement* Element, TkvShowResource* Resource) override;
  using TkvImageResourceDataBase::Assign;
  void Assign(TkvShowResourceData* Src) override;
  void Assign(TkvShowResource* Src) override;
  // Never narrower or lower than 1 pixel, whatever the aspect.
  void LoadBitmap(TkvBitmap& Bitmap) override;

 private:
  // Guarded by the data lock.
  int32_t FAngle = 0;
  TkvGradientColors FGradientColors;
  float FLastAspect = 1.0f;
};
