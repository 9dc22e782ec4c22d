#include "KV.PictureHelper.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "KV.Bitmap.h"
#include "KV.ImageList.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.SVGImage.h"
#include "KV.Types.h"
#include "System.TypInfo.h"

namespace {

const char16_t* const SActiveColorPlaceholder = u"<active_color>";

// Nearest, ties to even; beyond the integer range the end of it (NaN: 0), as a size
// computed from a huge picture must not wrap round.
int32_t RoundEven(double V) {
  if (std::isnan(V)) return 0;
  return int32_t(std::nearbyint(std::clamp(V, double(INT32_MIN), double(INT32_MAX))));
}

String ReplaceActiveColor(const String& Name) {
  String Result;
  const String Placeholder = SActiveColorPlaceholder;
  size_t Start = 0;
  while (true) {
    size_t P = Name.find(Placeholder, Start);
    if (P == String::npos) break;
    Result.append(Name, Start, P - Start);
    Result += ActiveColorName();
    Start = P + Placeholder.size();
  }
  Result.append(Name, Start, String::npos);
  return Result;
}

// Renders a vector picture into the whole of Bitmap: an SVG with its aspect kept, a shape
// fitted and centred on a transparent background.
void RenderVector(TkvSVGImage* Svg, IkvShape* Shape, TkvBitmap& Bitmap) {
  if (Svg) {
    Svg->RenderToBitmap(Bitmap, Bitmap.Width(), Bitmap.Height(), true);
    return;
  }
  Bitmap.Clear(0);
  if (Shape && ShapeServices().RenderShapeFit) ShapeServices().RenderShapeFit(*Shape, Bitmap, true);
}

// Ends the scene also when drawing raises.
struct TSceneGuard {
  TCanvas* Canvas;
  ~TSceneGuard() { Canvas->EndScene(); }
};

}  // namespace

// ---------------------------------------------------------------------------
// TkvPictureHelper
// ---------------------------------------------------------------------------

TkvPictureHelper::TkvPictureHelper()
    : FImage(std::make_unique<TkvImageCollectionImage>()),
      FImageCollectionChangeLink(std::make_unique<TkvImageCollectionChangeLink>()),
      FPictureMap(std::make_unique<TkvPictureMap>()) {
  FImageCollectionChangeLink->OnChange = [this](TObject*) { Changed(); };
  FPictureMap->SetOnChange([this](TObject*) { Changed(); });
  FImage->OnChanged = [this](TObject*) { Changed(); };
}

TkvPictureHelper::~TkvPictureHelper() {
  FImage.reset();
  FImageCollectionChangeLink.reset();
}

void TkvPictureHelper::Changed() {
  FBitmapCache.reset();
  TkvPersistent::Changed();
}

void TkvPictureHelper::SetImageCollectionName(const String& Value) {
  TkvImageCollectionList::UnRegisterChanges(FImageCollectionChangeLink.get());
  FImageCollectionName = Value;
  TkvImageCollectionList::RegisterChanges(FImageCollectionName, FImageCollectionChangeLink.get());
  Changed();
}

void TkvPictureHelper::SetImageName(const String& Value) {
  if (Value == FImageName) return;
  FImageName = Value;
  SetImageCollectionName(FImageCollectionName);
}

void TkvPictureHelper::SetImage(TkvImageCollectionImage* Value) { FImage->Assign(Value); }

void TkvPictureHelper::SetPictureMap(TkvPictureMap* Value) { FPictureMap->Assign(Value); }

void TkvPictureHelper::SetSVGCutFlag(TkvSvgCutFlag Value) {
  if (Value == FSVGCutFlag) return;
  FSVGCutFlag = Value;
  Changed();
}

void TkvPictureHelper::AssignTo(TPersistent* Dest) {
  if (auto* D = dynamic_cast<TkvPictureHelper*>(Dest)) {
    D->SetImage(FImage.get());
    D->SetImageCollectionName(String());
    D->SetImageName(FImageName);
    D->SetPictureMap(FPictureMap.get());
    D->SetSVGCutFlag(FSVGCutFlag);
    D->SetImageCollectionName(FImageCollectionName);
    return;
  }
  TkvPersistent::AssignTo(Dest);
}

TkvImageCollection* TkvPictureHelper::ResolveImageCollection() const {
  String Name = ReplaceActiveColor(FImageCollectionName);
  return Name.empty() ? nullptr : TkvImageCollectionList::FindImageCollection(Name);
}

TkvSVGImage* TkvPictureHelper::GetSVGImage() const {
  if (TkvSVGImage* Own = FImage->GetSVG()) return Own;
  if (FImageName.empty()) return nullptr;
  TkvImageCollection* C = ResolveImageCollection();
  return C ? C->GetSVG(FImageName) : nullptr;
}

TkvBitmap* TkvPictureHelper::GetBitmap() const {
  if (TkvBitmap* Own = FImage->GetBitmap()) return Own;
  if (FImageName.empty()) return nullptr;
  TkvImageCollection* C = ResolveImageCollection();
  return C ? C->GetBitmap(FImageName) : nullptr;
}

IkvShape* TkvPictureHelper::GetShape() const {
  if (IkvShape* Own = FImage->GetShape()) return Own;
  if (FImageName.empty()) return nullptr;
  TkvImageCollection* C = ResolveImageCollection();
  return C ? C->GetShape(FImageName) : nullptr;
}

int32_t TkvPictureHelper::Width() const {
  if (TkvSVGImage* S = GetSVGImage()) return S->Width();
  if (IkvShape* S = GetShape()) return RoundEven(S->Width());
  if (TkvBitmap* B = GetBitmap()) return B->Width();
  return 0;
}

int32_t TkvPictureHelper::Height() const {
  if (TkvSVGImage* S = GetSVGImage()) return S->Height();
  if (IkvShape* S = GetShape()) return RoundEven(S->Height());
  if (TkvBitmap* B = GetBitmap()) return B->Height();
  return 0;
}

bool TkvPictureHelper::Valid() const { return GetSVGImage() || GetBitmap() || GetShape(); }

void TkvPictureHelper::ClearCache() { FBitmapCache.reset(); }

TkvBitmap* TkvPictureHelper::GetCachedBitmap(int32_t aWidth, int32_t aHeight) {
  return GetCachedBitmap(FBitmapCache, aWidth, aHeight);
}

TkvBitmap* TkvPictureHelper::GetCachedBitmap(std::unique_ptr<TkvBitmap>& BitmapCache, int32_t aWidth, int32_t aHeight) {
  TkvSVGImage* Svg = GetSVGImage();
  IkvShape* Shape = Svg ? nullptr : GetShape();
  TkvBitmap* Bmp = (Svg || Shape) ? nullptr : GetBitmap();
  if (!Svg && !Shape && !Bmp) {
    BitmapCache.reset();
    return nullptr;
  }
  // Shapes are measured by their own size (they have no SVG document to measure).
  double NW = Svg ? Svg->Width() : Shape ? RoundEven(Shape->Width()) : Bmp->Width();
  double NH = Svg ? Svg->Height() : Shape ? RoundEven(Shape->Height()) : Bmp->Height();
  int32_t W = aWidth, H = aHeight;
  if (W == 0 && H == 0) {
    W = int32_t(NW);
    H = int32_t(NH);
  } else if (W == 0) {
    W = NH > 0 ? RoundEven(H * NW / NH) : 0;
  } else if (H == 0) {
    H = NW > 0 ? RoundEven(W * NH / NW) : 0;
  } else if (Svg && FSVGCutFlag == scfNone) {
    TRect R;
    FitSizeCentered(R, W, H, int32_t(NW), int32_t(NH), false, 2);
    W = R.Width();
    H = R.Height();
  }

  // A picture whose size no bitmap can have is refused as no picture is: a paint asking for
  // it draws nothing instead of raising.
  if (!TBitmap::SizeAllowed(W, H)) {
    BitmapCache.reset();
    return nullptr;
  }
  const String& ColorName = ActiveColorName();
  if (BitmapCache && BitmapCache->Width() == W && BitmapCache->Height() == H && FLastActiveColorName == ColorName)
    return BitmapCache.get();
  FLastActiveColorName = ColorName;
  BitmapCache.reset();
  BitmapCache = TkvBitmap::CreateBitmap(btGUI, W, H);
  TkvBitmap& Cache = *BitmapCache;
  bool Vector = Svg || Shape;
  if (Vector && FSVGCutFlag != scfNone && !FPictureMap->IsZero() && NW > 0 && NH > 0) {
    int32_t TW, TH;
    double E;
    if (FSVGCutFlag == scfHorz) {
      TW = RoundEven(H * NW / NH);
      TH = H;
      E = H / NH;
    } else {
      TW = W;
      TH = RoundEven(W * NH / NW);
      E = W / NW;
    }
    if (!TBitmap::SizeAllowed(TW, TH)) {
      BitmapCache.reset();
      return nullptr;
    }
    TkvCustomBorders Scaled;
    Scaled.SetBorders(RoundEven(FPictureMap->Left() * E), RoundEven(FPictureMap->Top() * E),
                      RoundEven(FPictureMap->Right() * E), RoundEven(FPictureMap->Bottom() * E));
    std::unique_ptr<TkvBitmap> Temp = TkvBitmap::CreateBitmap(btGUI, TW, TH);
    RenderVector(Svg, Shape, *Temp);
    CutBitmap(Cache, *Temp, Scaled);
  } else if (Vector) {
    RenderVector(Svg, Shape, Cache);
  } else if (!FPictureMap->IsZero()) {
    CutBitmap(Cache, *Bmp, *FPictureMap);
  } else {
    Cache.Assign(Bmp);
    Cache.Resize(W, H);
  }
  return BitmapCache.get();
}

void TkvPictureHelper::CutBitmap(TkvBitmap& DstBitmap, TkvBitmap& SrcBitmap, const TkvCustomBorders& aCutMap) {
  TCanvas* C = DstBitmap.Canvas();
  if (!C || !C->BeginScene()) return;
  TSceneGuard Guard{C};
  const float L = float(aCutMap.Left()), T = float(aCutMap.Top()), R = float(aCutMap.Right()),
              B = float(aCutMap.Bottom());
  const float DW = float(DstBitmap.Width()), DH = float(DstBitmap.Height());
  const float SW = float(SrcBitmap.Width()), SH = float(SrcBitmap.Height());
  auto Draw = [&](float DL, float DT, float DWd, float DHt, float SL, float ST, float SWd, float SHt) {
    C->DrawBitmap(&SrcBitmap, TRectF(TPointF(SL, ST), SWd, SHt), TRectF(TPointF(DL, DT), DWd, DHt), 1, false);
  };
  Draw(0, 0, L, T, 0, 0, L, T);
  Draw(DW - R, 0, R, T, SW - R, 0, R, T);
  Draw(0, DH - B, L, B, 0, SH - B, L, B);
  Draw(DW - R, DH - B, R, B, SW - R, SH - B, R, B);
  Draw(0, T, L, DH - T - B, 0, T, L, SH - T - B);
  Draw(L, 0, DW - L - R, T, L, 0, SW - L - R, T);
  Draw(DW - R, T, R, DH - T - B, SW - R, T, R, SH - T - B);
  Draw(L, DH - B, DW - L - R, B, L, SH - B, SW - L - R, B);
  Draw(L, T, DW - L - R, DH - T - B, L, T, SW - L - R, SH - T - B);
}

// ---------------------------------------------------------------------------
// TkvPictureHelperBS
// ---------------------------------------------------------------------------

TkvPictureHelperBS::TkvPictureHelperBS() : FBorders(std::make_unique<TBounds>(TRectF(0, 0, 0, 0))) {
  FBorders->OnChange = [this](TObject*) { Changed(); };
}

TkvPictureHelperBS::~TkvPictureHelperBS() = default;

void TkvPictureHelperBS::SetScaleSize(bool Value) {
  if (Value == FScaleSize) return;
  FScaleSize = Value;
  Changed();
}

void TkvPictureHelperBS::AssignTo(TPersistent* Dest) {
  TkvPictureHelper::AssignTo(Dest);
  if (auto* D = dynamic_cast<TkvPictureHelperBS*>(Dest)) {
    D->FScaleSize = FScaleSize;
    D->FBorders->Assign(FBorders.get());
  }
}

TRectF TkvPictureHelperBS::GetBitmapRect(const TRectF& ContainerRect, bool ScaleSize, int32_t Width, int32_t Height) {
  if (ScaleSize) return TRectF(0, 0, float(Width), float(Height)).FitInto(ContainerRect);
  if (Width <= 0 || Height <= 0 || ContainerRect.Height() <= 0) return TRectF(0, 0, float(Width), float(Height));
  float Ratio = float(Width) / float(Height);
  if (Ratio > ContainerRect.Width() / ContainerRect.Height()) return TRectF(0, 0, float(Width), float(Width) / Ratio);
  return TRectF(0, 0, float(Height) * Ratio, float(Height));
}

TRectF TkvPictureHelperBS::GetBitmapRect(const TRectF& ContainerRect) const {
  TRectF R = ContainerRect;
  if (FScaleSize) R.Inflate(-FBorders->Left(), -FBorders->Top(), -FBorders->Right(), -FBorders->Bottom());
  return GetBitmapRect(R, FScaleSize, Width(), Height());
}

void RegisterKVPictureHelperClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVBordersClasses();
  RegisterImageListClasses();
  static const TTypeInfo* CutFlag = RegisterEnumTypeInfo(u"TkvSvgCutFlag", {u"scfNone", u"scfHorz", u"scfVert"});
  Publish<TkvPictureMap, TkvCustomBorders>();
  Publish<TkvPictureHelper, TPersistent>()
      .Str(u"ImageCollectionName", &TkvPictureHelper::ImageCollectionName, &TkvPictureHelper::SetImageCollectionName)
      .Stored([](TkvPictureHelper& P) { return !P.ImageCollectionName().empty(); })
      .Str(u"ImageName", &TkvPictureHelper::ImageName, &TkvPictureHelper::SetImageName)
      .Stored([](TkvPictureHelper& P) { return !P.ImageName().empty(); })
      .Object(u"PictureMap", &TkvPictureHelper::PictureMap, nullptr)
      .Object(u"Image", &TkvPictureHelper::Image, nullptr)
      .Stored([](TkvPictureHelper& P) { return P.Image()->Valid(); })
      .Enum(u"SVGCutFlag", CutFlag, &TkvPictureHelper::SVGCutFlag, &TkvPictureHelper::SetSVGCutFlag, scfNone);
  Publish<TkvPictureHelperBS, TkvPictureHelper>()
      .Ordinal(u"ScaleSize", &TkvPictureHelperBS::ScaleSize, &TkvPictureHelperBS::SetScaleSize, false)
      .Object(u"Borders", &TkvPictureHelperBS::Borders, nullptr);
}
