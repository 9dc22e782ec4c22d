#include "KV.SVGImage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "KV.Bitmap.h"
#include "SVG.Document.h"
#include "System.Math.h"
#include "System.SysUtils.h"

// The parsed document with the outer element's sizes.
struct TkvSVGImage::TDocument {
  Ref<TSVGDocument> Doc;
  double DocWidth = 0;
  double DocHeight = 0;
  bool HasViewBox = false;
  TSVGRect VB;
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

// The document at DocW × DocH (its view box) into W × H: centred with the aspect kept, or
// stretched by a scale.
void RenderWhole(const TSVGDocument& Doc, const TSVGPixels& Px, double DocW, double DocH, int32_t W, int32_t Ht,
                 bool MaintainAspect) {
  TSVGRect Vp{0, 0, double(W), double(Ht)};
  TMatrix M = TMatrix::Identity();
  if (DocW > 0 && DocH > 0) {
    if (MaintainAspect) {
      const double S = std::min(double(W) / DocW, double(Ht) / DocH);
      Vp = {(double(W) - DocW * S) / 2, (double(Ht) - DocH * S) / 2, DocW * S, DocH * S};
    } else {
      M = TMatrix::CreateScaling(float(double(W) / DocW), float(double(Ht) / DocH));
      Vp = {0, 0, DocW, DocH};
    }
  }
  Doc.RenderDocument(Px, M, Vp);
}

// One element, its own bounds fitted into W × H.
void RenderElement(const TSVGDocument& Doc, const TSVGPixels& Px, const std::string& Id, int32_t W, int32_t Ht,
                   bool MaintainAspect) {
  TSVGRect Vp{0, 0, double(W), double(Ht)};
  TMatrix M = TMatrix::Identity();
  if (!MaintainAspect) {
    TSVGRect Ink, Logical;
    if (!Doc.GeometryForElement(Id, Ink, Logical)) return;
    if (Ink.Width > 0 && Ink.Height > 0) {
      M = TMatrix::CreateScaling(float(double(W) / Ink.Width), float(double(Ht) / Ink.Height));
      Vp = {0, 0, Ink.Width, Ink.Height};
    }
  }
  Doc.RenderElement(Px, M, Id, Vp);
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
  auto D = std::make_unique<TDocument>();
  try {
    D->Doc = TSVGDocument::Parse(Text.data(), Text.size());
  } catch (const ESVGError&) {
    return;
  }
  const TSVGIntrinsicDimensions Dims = D->Doc->IntrinsicDimensions();
  D->HasViewBox = Dims.HasViewBox;
  D->VB = Dims.ViewBox;
  // A percentage (what a missing width or height stands for) has no size of its own: the
  // view box gives it.
  D->DocWidth = !Dims.HasWidth ? 0 : !Dims.Width.Percent ? Dims.Width.Length : Dims.HasViewBox ? D->VB.Width : 0;
  D->DocHeight = !Dims.HasHeight ? 0 : !Dims.Height.Percent ? Dims.Height.Length : Dims.HasViewBox ? D->VB.Height : 0;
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
  return TRectF(float(D.VB.X), float(D.VB.Y), float(D.VB.X + D.VB.Width), float(D.VB.Y + D.VB.Height));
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
  const TSVGPixels Px{D.Data, D.Width(), D.Height(), D.Pitch};
  if (FRootID.empty()) {
    const TRectF VB = ViewBox();
    RenderWhole(*FSVGRoot->Doc, Px, double(VB.Width()), double(VB.Height()), AWidth, AHeight, MaintainAspect);
  } else {
    RenderElement(*FSVGRoot->Doc, Px, std::string("#").append(UTF16ToUTF8(FRootID)), AWidth, AHeight, MaintainAspect);
  }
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
