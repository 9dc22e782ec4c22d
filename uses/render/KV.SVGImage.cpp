#include "KV.SVGImage.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "KV.Bitmap.h"
#include "System.Math.h"
#include "System.SysUtils.h"

// The parsed document: librsvg's handle with the outer element's sizes.
struct TkvSVGImage::TDocument {
  RsvgHandle* Handle = nullptr;
  double DocWidth = 0;
  double DocHeight = 0;
  bool HasViewBox = false;
  RsvgRectangle VB{0, 0, 0, 0};

  TDocument() = default;
  TDocument(const TDocument&) = delete;
  TDocument& operator=(const TDocument&) = delete;
  ~TDocument() {
    if (Handle) g_object_unref(Handle);
  }
};

namespace {

// Nearest, ties to even, in 64 bits (an edge beyond a float's range at the end of it).
int64_t RoundEven64(double V) {
  if (std::isnan(V)) return 0;
  return Round(std::clamp(V, -0x1p62, 0x1p62));
}

// The pixels between two edges rounded one by one: the difference taken in 64 bits and
// kept within 0 … INT32_MAX, so a view box past the integer range gives the largest size,
// never a wrapped-round negative one.
int32_t RoundedExtent(float Lo, float Hi) {
  return int32_t(std::clamp<int64_t>(RoundEven64(Hi) - RoundEven64(Lo), 0, INT32_MAX));
}

// Text as the UTF-8 bytes handed to librsvg: when it starts with an XML declaration that
// names an encoding, the declaration names UTF-8 instead. The text was decoded from the
// encoding the file was read in (ISO-8859-1, Windows-1252, UTF-16...), whose name the
// declaration still carries, and libxml2 would read the UTF-8 bytes by that name.
std::string DeclaredAsUTF8(std::string Text) {
  size_t P = Text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // a mark kept in the text itself
  if (Text.compare(P, 5, "<?xml") != 0) return Text;
  const size_t End = Text.find("?>", P);
  P = Text.find("encoding", P + 5);
  if (End == std::string::npos || P == std::string::npos || P > End) return Text;
  auto SkipBlanks = [&](size_t I) {
    while (I < End && (Text[I] == ' ' || Text[I] == '\t' || Text[I] == '\r' || Text[I] == '\n')) ++I;
    return I;
  };
  P = SkipBlanks(P + 8);
  if (P >= End || Text[P] != '=') return Text;
  P = SkipBlanks(P + 1);
  if (P >= End || (Text[P] != '"' && Text[P] != '\'')) return Text;
  const size_t Close = Text.find(Text[P], P + 1);
  if (Close == std::string::npos || Close > End) return Text;
  Text.replace(P + 1, Close - P - 1, "UTF-8");
  return Text;
}

void ClearError(GError*& Error) {
  if (Error) g_error_free(Error);
  Error = nullptr;
}

// The document at DocW × DocH (its view box) into W × H: centred with the aspect kept, or
// stretched by a cairo scale.
void RenderWhole(RsvgHandle* H, cairo_t* Cr, double DocW, double DocH, int32_t W, int32_t Ht, bool MaintainAspect) {
  GError* Error = nullptr;
  RsvgRectangle Vp{0, 0, double(W), double(Ht)};
  if (DocW > 0 && DocH > 0) {
    if (MaintainAspect) {
      const double S = std::min(double(W) / DocW, double(Ht) / DocH);
      Vp = {(double(W) - DocW * S) / 2, (double(Ht) - DocH * S) / 2, DocW * S, DocH * S};
    } else {
      cairo_scale(Cr, double(W) / DocW, double(Ht) / DocH);
      Vp = {0, 0, DocW, DocH};
    }
  }
  rsvg_handle_render_document(H, Cr, &Vp, &Error);
  ClearError(Error);
}

// One element, its own bounds fitted into W × H.
void RenderElement(RsvgHandle* H, cairo_t* Cr, const std::string& Id, int32_t W, int32_t Ht, bool MaintainAspect) {
  GError* Error = nullptr;
  RsvgRectangle Vp{0, 0, double(W), double(Ht)};
  if (!MaintainAspect) {
    RsvgRectangle Ink{0, 0, 0, 0};
    if (!rsvg_handle_get_geometry_for_element(H, Id.c_str(), &Ink, nullptr, &Error)) {
      ClearError(Error);
      return;
    }
    if (Ink.width > 0 && Ink.height > 0) {
      cairo_scale(Cr, double(W) / Ink.width, double(Ht) / Ink.height);
      Vp = {0, 0, Ink.width, Ink.height};
    }
  }
  rsvg_handle_render_element(H, Cr, Id.c_str(), &Vp, &Error);
  ClearError(Error);
}

}  // namespace

TkvSVGImage::TkvSVGImage() : FSVG(std::make_unique<TStringList>()) {}

TkvSVGImage::~TkvSVGImage() = default;

void TkvSVGImage::LoadFromFile(const String& FileName) {
  TFileStream Stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(Stream);
}

void TkvSVGImage::LoadFromStream(TStream& Stream) {
  // The bytes are kept as read: saving writes them back unchanged, whatever their encoding
  // and line ends; the lines are decoded from a copy.
  TBytes Bytes(size_t(std::max<int64_t>(0, Stream.Size() - Stream.Position())));
  size_t Got = 0;
  while (Got < Bytes.size()) {
    const int64_t N = Stream.Read(Bytes.data() + Got, int64_t(Bytes.size() - Got));
    if (N <= 0) break;
    Got += size_t(N);
  }
  Bytes.resize(Got);
  TBytesStream Copy(Bytes);
  Copy.SetPosition(0);
  FSVG->LoadFromStream(Copy);
  FLoadedBytes = std::move(Bytes);
  FHasLoadedBytes = true;
  FNeedsParsing = true;
}

void TkvSVGImage::SaveToStream(TStream& Stream) {
  if (!FHasLoadedBytes) {
    FSVG->SaveToStream(Stream);
    return;
  }
  if (!FLoadedBytes.empty()) Stream.WriteBuffer(FLoadedBytes.data(), int64_t(FLoadedBytes.size()));
}

void TkvSVGImage::SetSVG(const TStrings& Value) {
  FSVG->Assign(Value);
  FLoadedBytes.clear();
  FHasLoadedBytes = false;
  FNeedsParsing = true;
}

void TkvSVGImage::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TkvSVGImage*>(Source)) {
    if (S == this) return;
    FSVG->Assign(*S->FSVG);
    FLoadedBytes = S->FLoadedBytes;
    FHasLoadedBytes = S->FHasLoadedBytes;
    FRootID = S->FRootID;
    FNeedsParsing = true;
    return;
  }
  TInterfacedPersistent::Assign(Source);
}

void TkvSVGImage::SetRootID(const String& Value) {
  if (Value == FRootID) return;
  FRootID = Value;
  FNeedsParsing = true;
}

bool TkvSVGImage::SameText(const TkvSVGImage& Other) const { return FSVG->GetTextStr() == Other.FSVG->GetTextStr(); }

void TkvSVGImage::EnsureParsed() {
  if (!FNeedsParsing) return;
  FNeedsParsing = false;
  ++FParseCount;
  FSVGRoot.reset();
  const std::string Text = DeclaredAsUTF8(UTF16ToUTF8(FSVG->GetTextStr()));
  GError* Error = nullptr;
  RsvgHandle* H = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(Text.data()), Text.size(), &Error);
  ClearError(Error);
  if (!H) return;
  auto D = std::make_unique<TDocument>();
  D->Handle = H;
  gboolean HasW = false, HasH = false, HasVB = false;
  RsvgLength LW{0, RSVG_UNIT_PX}, LH{0, RSVG_UNIT_PX};
  rsvg_handle_get_intrinsic_dimensions(H, &HasW, &LW, &HasH, &LH, &HasVB, &D->VB);
  D->HasViewBox = HasVB;
  // A percentage (what a missing width or height stands for) has no size of its own: the
  // view box gives it.
  D->DocWidth = !HasW ? 0 : LW.unit != RSVG_UNIT_PERCENT ? LW.length : HasVB ? D->VB.width : 0;
  D->DocHeight = !HasH ? 0 : LH.unit != RSVG_UNIT_PERCENT ? LH.length : HasVB ? D->VB.height : 0;
  FSVGRoot = std::move(D);
}

bool TkvSVGImage::Empty() {
  EnsureParsed();
  return !FSVGRoot;
}

double TkvSVGImage::AspectRatio() {
  EnsureParsed();
  if (!FSVGRoot || FSVGRoot->DocHeight == 0) return 0;
  return FSVGRoot->DocWidth / FSVGRoot->DocHeight;
}

TRectF TkvSVGImage::ViewBox() {
  EnsureParsed();
  if (!FSVGRoot) return {};
  const TDocument& D = *FSVGRoot;
  if (!D.HasViewBox) return TRectF(0, 0, float(D.DocWidth), float(D.DocHeight));
  return TRectF(float(D.VB.x), float(D.VB.y), float(D.VB.x + D.VB.width), float(D.VB.y + D.VB.height));
}

int32_t TkvSVGImage::Width() {
  const TRectF R = ViewBox();
  return RoundedExtent(R.Left, R.Right);
}

int32_t TkvSVGImage::Height() {
  const TRectF R = ViewBox();
  return RoundedExtent(R.Top, R.Bottom);
}

TPointF TkvSVGImage::Size() { return TPointF(float(Width()), float(Height())); }

void TkvSVGImage::RenderToBitmap(TkvBitmap& Bitmap, int32_t AWidth, int32_t AHeight, bool MaintainAspect) {
  std::lock_guard<std::recursive_mutex> L(Bitmap.Monitor());
  Bitmap.SetSize(AWidth, AHeight);
  Bitmap.Clear(0);
  if (AWidth <= 0 || AHeight <= 0) return;
  EnsureParsed();
  if (!FSVGRoot) return;
  TBitmapData D;
  if (!Bitmap.Map(TMapAccess::Write, D)) return;
  // Premultiplied BGRA in memory is cairo's ARGB32 on this (little-endian) machine.
  cairo_surface_t* Surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(D.Data),
                                                                 CAIRO_FORMAT_ARGB32, D.Width(), D.Height(), D.Pitch);
  cairo_t* Cr = cairo_create(Surface);
  if (cairo_status(Cr) == CAIRO_STATUS_SUCCESS) {
    if (FRootID.empty()) {
      const TRectF VB = ViewBox();
      RenderWhole(FSVGRoot->Handle, Cr, double(VB.Width()), double(VB.Height()), AWidth, AHeight, MaintainAspect);
    } else {
      RenderElement(FSVGRoot->Handle, Cr, std::string("#").append(UTF16ToUTF8(FRootID)), AWidth, AHeight,
                    MaintainAspect);
    }
  }
  cairo_destroy(Cr);
  cairo_surface_flush(Surface);
  cairo_surface_destroy(Surface);
  Bitmap.Unmap(D);
}

void TkvSVGImage::RenderToBitmap(TBitmapSurface& Surface, int32_t AWidth, int32_t AHeight, bool MaintainAspect) {
  std::unique_ptr<TkvBitmap> B = TkvBitmap::CreateBitmap(btLocal);
  RenderToBitmap(*B, AWidth, AHeight, MaintainAspect);
  Surface.SetSize(B->Width(), B->Height());
  TBitmapData D;
  if (!B->Map(TMapAccess::Read, D)) return;
  for (int32_t Y = 0; Y < D.Height(); ++Y) std::memcpy(Surface.Scanline(Y), D.GetScanline(Y), size_t(D.BytesPerLine()));
  B->Unmap(D);
}

void TkvSVGImage::DefineProperties(TFiler& Filer) {
  TInterfacedPersistent::DefineProperties(Filer);
  bool HasData;
  if (auto* A = dynamic_cast<TkvSVGImage*>(Filer.Ancestor()))
    HasData = !SameText(*A);
  else
    HasData = Filer.Ancestor() != nullptr || !Empty();
  Filer.DefineBinaryProperty(
      u"SVG", [this](TStream& S) { LoadFromStream(S); }, [this](TStream& S) { SaveToStream(S); }, HasData);
}
