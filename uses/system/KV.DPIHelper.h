// The DPI helper of a rendering target (its DPI, output rectangle, sizing method and
// hinting flag, with font-size conversions), the process-wide screen DPI and the
// display-DPI lookup. Runs on the user-interface host's display list when one is hooked
// in, else on 96 DPI for every rectangle (headless).
#pragma once

#include <cstdint>
#include <functional>

#include "KV.CriticalSection.h"
#include "System.Types.h"
#include "System.h"

enum TkvDPIHelperSizeMethod : uint8_t { hsmPoint, hsmPercent };

// {D2507BB8-9235-4AB4-9E86-C526220C1293}
inline constexpr TGUID IID_IkvDPIHelper{0xD2507BB8, 0x9235, 0x4AB4, {0x9E, 0x86, 0xC5, 0x26, 0x22, 0x0C, 0x12, 0x93}};

// One per output or document; read by renderers on other threads while the user
// interface changes it, so every access is locked.
class IkvDPIHelper : public virtual IInterface {
 public:
  virtual bool GetHinting() = 0;
  virtual void SetHinting(bool Value) = 0;
  virtual int32_t GetDPI() = 0;
  virtual void SetDPI(int32_t Value) = 0;
  virtual TRect GetOutputSize() = 0;
  virtual void SetOutputSize(const TRect& Value) = 0;
  virtual TkvDPIHelperSizeMethod GetSizeMethod() = 0;
  virtual void SetSizeMethod(TkvDPIHelperSizeMethod Value) = 0;
  virtual Ref<IkvDPIHelper> Clone() = 0;
  // Hold around several reads or changes that must be consistent; re-entrant.
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  // Pixel height of a font: points at the DPI (hsmPoint) or a fraction of the output
  // height (hsmPercent), rounded to whole pixels.
  virtual double FontValueToHeight(double FontSize, double FontPercent) = 0;
  virtual int32_t FontValueToHeightInt(double FontSize, double FontPercent) = 0;
  // Point size of a font, rounded to whole points.
  virtual double FontValueToSize(double FontSize, double FontPercent) = 0;
  virtual int32_t FontValueToSizeInt(double FontSize, double FontPercent) = 0;
  virtual double PercentToPoint(double Percent) = 0;
  virtual double PercentToPoint(const TRect& Rect, double Percent) = 0;
  virtual double PointToPercent(double Point) = 0;
  virtual double PointToPercent(const TRect& Rect, double Point) = 0;
  // Feeds the DPI, the rectangle and the size method (not the hinting) into an FNV-1a
  // hash: the cache key of laid-out text.
  virtual void UpdateFNVHash(uint32_t& Hash) = 0;
};

class TkvDPIHelper : public TInterfacedObject, public IkvDPIHelper {
 public:
  TkvDPIHelper();

  bool GetHinting() override;
  void SetHinting(bool Value) override;
  int32_t GetDPI() override;
  void SetDPI(int32_t Value) override;
  TRect GetOutputSize() override;
  // A different rectangle also takes the DPI of the display that holds it; the same
  // rectangle changes nothing (a DPI set by hand stays).
  void SetOutputSize(const TRect& Value) override;
  TkvDPIHelperSizeMethod GetSizeMethod() override;
  void SetSizeMethod(TkvDPIHelperSizeMethod Value) override;
  Ref<IkvDPIHelper> Clone() override;
  void Lock() override;
  void Unlock() override;
  double FontValueToHeight(double FontSize, double FontPercent) override;
  int32_t FontValueToHeightInt(double FontSize, double FontPercent) override;
  double FontValueToSize(double FontSize, double FontPercent) override;
  int32_t FontValueToSizeInt(double FontSize, double FontPercent) override;
  double PercentToPoint(double Percent) override;
  double PercentToPoint(const TRect& Rect, double Percent) override;
  double PointToPercent(double Point) override;
  double PointToPercent(const TRect& Rect, double Point) override;
  void UpdateFNVHash(uint32_t& Hash) override;

  // Takes Source's values: the rectangle first (which may take a display's DPI), then
  // Source's DPI, so a hand-set DPI survives; then the size method and the hinting.
  void Assign(IkvDPIHelper& Source);

 protected:
  ~TkvDPIHelper() override = default;

 private:
  Ref<TkvCriticalSection> FLock;
  // FLock guards the fields below.
  int32_t FDPI = 96;
  TRect FOutputSize{0, 0, 640, 480};
  TkvDPIHelperSizeMethod FSizeMethod = hsmPoint;
  bool FHinting = false;
};

// round(scale x 96), with the display scale factor of the monitor that holds R.
int32_t DisplayDPIForRect(const TRect& R);
// The user-interface host hooks in its display lookup (the scale factor of the display
// holding a rectangle); null restores the headless answer, 1.0. Returns the previous one.
using TkvDisplayScaleForRect = std::function<double(const TRect&)>;
TkvDisplayScaleForRect SetDisplayScaleForRect(TkvDisplayScaleForRect Lookup);

// round(X / ScreenDPI x 1440): a length in screen pixels as twips.
int64_t PointsToTwips(double X);

// The vertical DPI of the screen: 96 until the user-interface host sets the primary
// screen's logical DPI when it starts. Read from any thread.
int32_t ScreenDPI() noexcept;
void SetScreenDPI(int32_t Value) noexcept;
