/*
 * Turns BMP, PNG, JPEG, GIF and TIFF bytes into premultiplied BGRA surfaces and BGRA bitmaps back
 * into those formats. Loading from a file or stream gathers the bytes and goes through
 * LoadFromMemory, which picks the format, runs one decoder and shrinks the result to the size
 * limit. Saving goes through EncodeWith, which picks the encoder and hands the finished bytes to a
 * sink. Decoders report bad data by returning false and move their own surface to the caller's
 * only on success; encoders for formats with alpha choose an alpha-free layout for opaque
 * pictures. The JPEG handles are kept per thread, and no other state outlives a call.
 */
#include "FMX.Codecs.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <csetjmp>
#include <cstdio>

#include <gif_lib.h>
#include <jerror.h>
#include <jpeglib.h>
#include <libimagequant.h>
#include <png.h>
#include <tiffio.h>
#include <turbojpeg.h>
extern "C" {
#include <libswscale/swscale.h>
}

#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

// ---------------------------------------------------------------------------
// Shared helpers
// ---------------------------------------------------------------------------

enum class TImageKind : uint8_t { None, Bmp, Png, Jpeg, Gif, Tiff };

// Looks only at the text after the last dot, without regard to case, so "png", ".PNG" and
// "photo.png" all give Png. Text with an unlisted ending, or empty text, gives None.
TImageKind KindFromExtension(const String& Ext) {
  String E = LowerCase(Ext);
  const size_t Dot = E.rfind(u'.');
  if (Dot != String::npos) E = E.substr(Dot + 1);
  if (E == u"bmp" || E == u"dib") return TImageKind::Bmp;
  if (E == u"png") return TImageKind::Png;
  if (E == u"jpg" || E == u"jpeg" || E == u"jpe" || E == u"jfif") return TImageKind::Jpeg;
  if (E == u"gif") return TImageKind::Gif;
  if (E == u"tif" || E == u"tiff") return TImageKind::Tiff;
  return TImageKind::None;
}

// Goes through the extension TypeFromHeader returns, so a signature added there must have its
// extension listed in KindFromExtension, or it still counts as None here.
TImageKind KindFromHeader(const uint8_t* H, size_t N) {
  const String T = TBitmapCodecManager::TypeFromHeader(H, N);
  return T.empty() ? TImageKind::None : KindFromExtension(T);
}

// The side checks come before the product and stop the evaluation early, so W * H is computed only
// for sides already within MaxSide. Decoders call this before allocating a surface from sizes
// stated in the file.
bool SizeAllowed(int64_t W, int64_t H) {
  return W > 0 && H > 0 && W <= TBitmapCodecManager::MaxSide && H <= TBitmapCodecManager::MaxSide &&
         W * H <= TBitmapCodecManager::MaxPixels;
}

// Divides by 255 without a division: for C = 200 and A = 128, T is 25728, and (25728 + 100) >> 8
// gives 100, the rounded value of 100.39.
inline uint8_t Mul255(uint32_t C, uint32_t A) {  // C × A / 255, rounded
  const uint32_t T = C * A + 128;
  return uint8_t((T + (T >> 8)) >> 8);
}

// Straight BGRA row → premultiplied, in place.
void PremultiplyRow(uint8_t* P, int32_t Count) {
  for (int32_t I = 0; I < Count; ++I, P += 4) {
    const uint32_t A = P[3];
    if (A == 255) continue;
    if (A == 0) {
      // Colour under zero alpha is dropped, since a premultiplied channel may not exceed its
      // alpha.
      P[0] = P[1] = P[2] = 0;
      continue;
    }
    P[0] = Mul255(P[0], A);
    P[1] = Mul255(P[1], A);
    P[2] = Mul255(P[2], A);
  }
}

// Premultiplied BGRA → straight BGRA.
void UnpremultiplyRow(const uint8_t* S, uint8_t* D, int32_t Count) {
  for (int32_t I = 0; I < Count; ++I, S += 4, D += 4) {
    const uint32_t A = S[3];
    if (A == 255) {
      std::memcpy(D, S, 4);
      continue;
    }
    if (A == 0) {
      std::memset(D, 0, 4);
      continue;
    }
    for (int C = 0; C < 3; ++C) {
      // Adding A / 2 rounds to nearest: a channel of 100 at alpha 128 becomes (25500 + 64) / 128 =
      // 199, and Mul255 brings 199 back to 100. The clamp below catches input whose channel is
      // larger than its alpha, which would otherwise wrap in the cast to a byte.
      const uint32_t V = (uint32_t(S[C]) * 255 + A / 2) / A;
      D[C] = uint8_t(V > 255 ? 255 : V);
    }
    D[3] = uint8_t(A);
  }
}

// Scans alpha until the first byte that is not 255. The BMP, PNG and TIFF encoders use the answer
// to choose three channels or four; in the opaque case premultiplied and straight colours are
// equal, so they copy without converting.
bool IsOpaque(const TBitmapData& B) {
  for (int32_t Y = 0; Y < B.Height(); ++Y) {
    const uint8_t* P = static_cast<const uint8_t*>(B.GetScanline(Y));
    for (int32_t X = 0; X < B.Width(); ++X)
      if (P[X * 4 + 3] != 255) return false;
  }
  return true;
}

// Scales Surface down so that neither side exceeds Max, aspect kept.
bool FitToMaxSize(TBitmapSurface& Surface, int32_t Max) {
  // Only ever shrinks: a limit of zero or less, or a picture that already fits, leaves the surface
  // untouched and counts as success.
  const int32_t W = Surface.Width(), H = Surface.Height();
  if (Max <= 0 || (W <= Max && H <= Max)) return true;
  int32_t NW, NH;
  if (W >= H) {
    NW = Max;
    // The longer side becomes Max and the other is rounded: 4000 × 3000 with Max 1000 gives 1000 ×
    // 750. A very thin picture would round to zero, so at least one pixel is kept: 10000 × 3 with
    // Max 100 gives 100 × 1.
    NH = int32_t(std::max<int64_t>(1, (int64_t(H) * Max + W / 2) / W));
  } else {
    NH = Max;
    NW = int32_t(std::max<int64_t>(1, (int64_t(W) * Max + H / 2) / H));
  }
  // Scaling works on premultiplied pixels, so the hidden colour of transparent pixels cannot bleed
  // into their neighbours.
  SwsContext* Ctx =
      sws_getContext(W, H, AV_PIX_FMT_BGRA, NW, NH, AV_PIX_FMT_BGRA, SWS_BICUBLIN, nullptr, nullptr, nullptr);
  if (!Ctx) return false;
  TBitmapSurface Out(NW, NH);
  const uint8_t* Src[4] = {Surface.Bits(), nullptr, nullptr, nullptr};
  const int SrcStride[4] = {Surface.Pitch(), 0, 0, 0};
  uint8_t* Dst[4] = {Out.Bits(), nullptr, nullptr, nullptr};
  const int DstStride[4] = {Out.Pitch(), 0, 0, 0};
  const int Rows = sws_scale(Ctx, Src, SrcStride, 0, H, Dst, DstStride);
  sws_freeContext(Ctx);
  if (Rows <= 0) return false;
  // The source surface is replaced only after the scaler has finished reading it.
  Surface = std::move(Out);
  return true;
}

// These write byte by byte, so the result does not depend on the machine's byte order or on
// alignment. The caller must have sized B to cover the bytes written.
void PutLE16(TBytes& B, size_t At, uint16_t V) {
  B[At] = uint8_t(V);
  B[At + 1] = uint8_t(V >> 8);
}
void PutLE32(TBytes& B, size_t At, uint32_t V) {
  for (int I = 0; I < 4; ++I) B[At + I] = uint8_t(V >> (8 * I));
}
uint16_t GetLE16(const uint8_t* P) { return uint16_t(P[0] | (P[1] << 8)); }
uint32_t GetLE32(const uint8_t* P) {
  return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}

// ---------------------------------------------------------------------------
// BMP
// ---------------------------------------------------------------------------

struct TMaskChannel {
  // One colour channel of a bit-field pixel: Set finds where the mask's lowest set bit lies and
  // how many set bits follow it. For 0x03E0 that is Shift 5 and Bits 5. A zero mask leaves Bits at
  // 0, which means the channel is absent.
  uint32_t Mask = 0;
  int Shift = 0;
  int Bits = 0;
  void Set(uint32_t M) {
    Mask = M;
    Shift = Bits = 0;
    if (!M) return;
    while (!((M >> Shift) & 1)) ++Shift;
    while (Shift + Bits < 32 && ((M >> (Shift + Bits)) & 1)) ++Bits;
  }
  uint8_t Extract(uint32_t V) const {
    if (!Bits) return 0;
    const uint32_t X = (V & Mask) >> Shift;
    // Wide channels keep their top 8 bits. Narrow ones are stretched so that the largest value
    // reaches 255: with 5 bits, 31 gives 255 and 16 gives (4080 + 15) / 31 = 132.
    if (Bits >= 8) return uint8_t(X >> (Bits - 8));
    const uint32_t Max = (1u << Bits) - 1;
    return uint8_t((X * 255 + Max / 2) / Max);
  }
};

// Run-length pixels (8 bits: RLE8, 4 bits: RLE4), bottom-up. A run is a count and a byte
// (RLE4: two alternating indices); an escape (count 0) is end of line (0), end of picture
// (1), a move right and up (2, then two bytes) or N ≥ 3 literal indices padded to a 16-bit
// boundary. Pixels the codes skip are transparent. Data that ends before the last row or the
// end code is a cut-off file.
bool DecodeBmpRunLength(const uint8_t* D, size_t N, uint32_t Bpp, const uint8_t (&Palette)[256][4], int32_t W,
                        int32_t H, TBitmapSurface& Out) {
  // Decoding goes into a local surface, cleared to transparent, so skipped pixels need no further
  // work and Out stays as it was when the data turns out to be cut off.
  TBitmapSurface S(W, H);
  S.Clear(0);
  int64_t X = 0, Y = 0;  // Y counts from the bottom row
  auto Put = [&](uint32_t Index) {
    // X moves on even when the pixel lies outside the picture. Surplus pixels of a row are
    // therefore dropped until an end-of-line code, instead of running into the next row.
    if (X < W && Y < H) std::memcpy(S.Scanline(int32_t(H - 1 - Y)) + X * 4, Palette[Index & 0xFF], 4);
    ++X;
  };
  size_t P = 0;
  bool Ended = false;
  while (!Ended && Y < H) {
    // P never passes N, because each advance follows a check like this one; that keeps the
    // unsigned N - P from wrapping around.
    if (N - P < 2) return false;
    const uint32_t Count = D[P], Value = D[P + 1];
    P += 2;
    if (Count > 0) {
      // For 4 bits the even pixels take the high half of the byte: the pair 05 4A paints indices
      // 4, A, 4, A, 4. Stopping at X = W loses nothing, since the run's two bytes are already
      // consumed.
      for (uint32_t I = 0; I < Count && X < W; ++I) Put(Bpp == 8 ? Value : (I & 1) ? (Value & 0x0F) : (Value >> 4));
      continue;
    }
    switch (Value) {
      case 0:  // end of line
        X = 0;
        ++Y;
        break;
      case 1:  // end of picture
        Ended = true;
        break;
      case 2:  // delta
        if (N - P < 2) return false;
        X += D[P];
        Y += D[P + 1];
        P += 2;
        break;
      default: {  // literal run
        // Bytes is the data size of the run and Padded what it occupies: 3 literals take 3 bytes
        // padded to 4 at 8 bits, but 2 bytes with no padding at 4 bits.
        const size_t Bytes = Bpp == 8 ? Value : (Value + 1) / 2;
        const size_t Padded = (Bytes + 1) & ~size_t(1);
        if (N - P < Padded) return false;
        for (uint32_t I = 0; I < Value; ++I) {
          const uint8_t Byte = D[P + (Bpp == 8 ? I : I / 2)];
          Put(Bpp == 8 ? Byte : (I & 1) ? (Byte & 0x0F) : (Byte >> 4));
        }
        // Skips the padding as well; otherwise the next code pair would be read one byte out of
        // step.
        P += Padded;
      }
    }
  }
  Out = std::move(S);
  return true;
}

bool DecodeBmp(const uint8_t* D, size_t N, TBitmapSurface& Out) {
  // 26 bytes cover the 14-byte file header and the smallest info header, so the two reads that
  // follow stay inside the data. The next check does the same for the whole header before its
  // fields are read.
  if (N < 14 + 12 || D[0] != 'B' || D[1] != 'M') return false;
  const uint32_t OffBits = GetLE32(D + 10);
  const uint32_t HeaderSize = GetLE32(D + 14);
  if (HeaderSize < 12 || HeaderSize > N - 14) return false;
  const uint8_t* H = D + 14;
  int64_t Width, Height;
  uint32_t Bpp, Compression = 0, ClrUsed = 0;
  size_t PaletteEntry = 4;
  if (HeaderSize == 12) {  // core header
    Width = GetLE16(H + 4);
    Height = int16_t(GetLE16(H + 6));
    if (GetLE16(H + 8) != 1) return false;
    Bpp = GetLE16(H + 10);
    PaletteEntry = 3;
  } else {
    if (HeaderSize < 40) return false;
    Width = int32_t(GetLE32(H + 4));
    Height = int32_t(GetLE32(H + 8));
    if (GetLE16(H + 12) != 1) return false;
    Bpp = GetLE16(H + 14);
    Compression = GetLE32(H + 16);
    ClrUsed = GetLE32(H + 32);
  }
  const bool TopDown = Height < 0;
  // A negative height marks rows stored from the top. Height is 64 bits wide, so even the lowest
  // 32-bit value can be negated without overflow.
  if (TopDown) Height = -Height;
  if (!SizeAllowed(Width, Height)) return false;
  if (Bpp != 1 && Bpp != 2 && Bpp != 4 && Bpp != 8 && Bpp != 16 && Bpp != 24 && Bpp != 32) return false;

  TMaskChannel R, G, B, A;
  const bool Bitfields = Compression == 3 || Compression == 6;
  const bool RunLength = (Compression == 1 && Bpp == 8) || (Compression == 2 && Bpp == 4);
  // Run-length rows are stored bottom-up only; embedded JPEG or PNG pictures are not read.
  if (Compression != 0 && !Bitfields && !(RunLength && !TopDown)) return false;
  if (Bitfields) {
    if (Bpp != 16 && Bpp != 32) return false;
    // The masks sit at the same place in both layouts: inside a longer header, or right after a
    // 40-byte one. Only the second case can run past the header size already checked, hence the
    // separate test against N.
    const uint8_t* M = H + 40;
    const size_t Need = Compression == 6 ? 16 : 12;
    if (HeaderSize < 40 + Need) {  // masks follow the 40-byte header
      if (HeaderSize != 40 || 14 + 40 + Need > N) return false;
    }
    R.Set(GetLE32(M));
    G.Set(GetLE32(M + 4));
    B.Set(GetLE32(M + 8));
    // The fourth mask is read only where the layout has one. Without it A.Bits stays 0 and the
    // pixels are made opaque.
    if (Compression == 6 || HeaderSize >= 56) A.Set(GetLE32(M + 12));
  } else if (Bpp == 16) {
    // Uncompressed 16-bit pixels carry no masks of their own; the default is 5 bits for each
    // channel, with the top bit ignored.
    R.Set(0x7C00);
    G.Set(0x03E0);
    B.Set(0x001F);
  } else if (Bpp == 32) {
    R.Set(0xFF0000);
    G.Set(0xFF00);
    B.Set(0xFF);
  }

  uint8_t Palette[256][4] = {};
  uint32_t PaletteCount = 0;
  if (Bpp <= 8) {
    // A stated count of zero, or one too large for the depth, means the full palette: at 4 bits,
    // both 0 and 300 give 16 entries. The count is then cut to the entries the data can hold, so
    // the loop cannot read past the end.
    PaletteCount = ClrUsed && ClrUsed < (1u << Bpp) ? ClrUsed : (1u << Bpp);
    size_t PalStart = 14 + HeaderSize;
    if (Bitfields) PalStart += 12;
    const size_t Avail = PalStart < N ? (N - PalStart) / PaletteEntry : 0;
    if (PaletteCount > Avail) PaletteCount = uint32_t(Avail);
    for (uint32_t I = 0; I < PaletteCount; ++I) {
      const uint8_t* P = D + PalStart + I * PaletteEntry;
      Palette[I][0] = P[0];
      Palette[I][1] = P[1];
      Palette[I][2] = P[2];
      Palette[I][3] = 255;
    }
    for (uint32_t I = PaletteCount; I < 256; ++I) Palette[I][3] = 255;  // missing entries: black
  }

  if (RunLength) {
    if (OffBits > N) return false;
    return DecodeBmpRunLength(D + OffBits, N - OffBits, Bpp, Palette, int32_t(Width), int32_t(Height), Out);
  }

  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) /
  // 32 = 3 remainder dropped after adding the round-up gives 4 words, or 16 bytes.
  const uint64_t Stride = ((uint64_t(Width) * Bpp + 31) / 32) * 4;
  // OffBits is tested first so that N - OffBits cannot wrap. All rows must be present before the
  // surface is sized, so a short file with a large stated size is refused without that allocation.
  if (OffBits > N || Stride * uint64_t(Height) > N - OffBits) return false;

  Out.SetSize(int32_t(Width), int32_t(Height));
  const bool HasAlpha = A.Bits > 0;
  for (int64_t Y = 0; Y < Height; ++Y) {
    const uint8_t* Src = D + OffBits + Stride * uint64_t(TopDown ? Y : Height - 1 - Y);
    uint8_t* Dst = Out.Scanline(int32_t(Y));
    for (int64_t X = 0; X < Width; ++X, Dst += 4) {
      switch (Bpp) {
        case 1:
        case 2:
        case 4:
        case 8: {
          const uint32_t PerByte = 8 / Bpp;
          const uint32_t Byte = Src[X / PerByte];
          // The leftmost pixel sits in the highest bits: at 4 bits per pixel, X = 0 shifts by 4
          // and X = 1 by 0. The index is below 256, and the table always has 256 entries, so no
          // further check is needed.
          const uint32_t Shift = 8 - Bpp * (1 + uint32_t(X % PerByte));
          const uint32_t Index = (Byte >> Shift) & ((1u << Bpp) - 1);
          std::memcpy(Dst, Palette[Index], 4);
          break;
        }
        case 24:
          Dst[0] = Src[X * 3];
          Dst[1] = Src[X * 3 + 1];
          Dst[2] = Src[X * 3 + 2];
          Dst[3] = 255;
          break;
        default: {
          const uint32_t V = Bpp == 16 ? GetLE16(Src + X * 2) : GetLE32(Src + X * 4);
          Dst[0] = B.Extract(V);
          Dst[1] = G.Extract(V);
          Dst[2] = R.Extract(V);
          Dst[3] = HasAlpha ? A.Extract(V) : 255;
        }
      }
    }
    if (HasAlpha) PremultiplyRow(Out.Scanline(int32_t(Y)), int32_t(Width));
  }
  return true;
}

// Writes 24-bit pixels behind a 40-byte header when the picture is opaque, otherwise 32-bit pixels
// behind a 124-byte header with channel masks, since that form can declare alpha. The offsets
// passed to PutLE16 and PutLE32 count from the start of the file, so the info header's fields
// begin at 14.
TBytes EncodeBmp(const TBitmapData& Src) {
  const int32_t W = Src.Width(), H = Src.Height();
  const bool Opaque = IsOpaque(Src);
  const uint32_t HeaderSize = Opaque ? 40 : 124;
  const uint32_t Bpp = Opaque ? 24 : 32;
  const uint64_t Stride = ((uint64_t(W) * Bpp + 31) / 32) * 4;
  const uint64_t Off = 14 + HeaderSize;
  const uint64_t Total = Off + Stride * uint64_t(H);
  // The format stores its file size in 32 bits; a larger picture gives an empty result, which
  // EncodeWith treats as failure. For scale, an opaque 5 × 2 picture takes 54 + 2 × 16 = 86 bytes.
  if (Total > 0xFFFFFFFFu) return {};
  // The zero fill matters: header fields not written below and the padding at the end of each row
  // rely on it.
  TBytes B(size_t(Total), 0);
  B[0] = 'B';
  B[1] = 'M';
  PutLE32(B, 2, uint32_t(Total));
  PutLE32(B, 10, uint32_t(Off));
  PutLE32(B, 14, HeaderSize);
  PutLE32(B, 18, uint32_t(W));
  PutLE32(B, 22, uint32_t(H));  // bottom-up
  PutLE16(B, 26, 1);
  PutLE16(B, 28, uint16_t(Bpp));
  PutLE32(B, 30, Opaque ? 0 : 3);  // BI_RGB or BI_BITFIELDS
  PutLE32(B, 34, uint32_t(Stride * uint64_t(H)));
  PutLE32(B, 38, 2835);  // 72 dpi
  PutLE32(B, 42, 2835);
  if (!Opaque) {
    PutLE32(B, 54, 0x00FF0000);
    PutLE32(B, 58, 0x0000FF00);
    PutLE32(B, 62, 0x000000FF);
    PutLE32(B, 66, 0xFF000000);
    PutLE32(B, 70, 0x73524742);  // 'sRGB'
    PutLE32(B, 122, 4);          // LCS_GM_IMAGES
  }
  for (int32_t Y = 0; Y < H; ++Y) {
    const uint8_t* S = static_cast<const uint8_t*>(Src.GetScanline(Y));
    uint8_t* D = B.data() + Off + Stride * uint64_t(H - 1 - Y);
    if (Opaque) {
      for (int32_t X = 0; X < W; ++X) {
        D[X * 3] = S[X * 4];
        D[X * 3 + 1] = S[X * 4 + 1];
        D[X * 3 + 2] = S[X * 4 + 2];
      }
    } else {
      UnpremultiplyRow(S, D, W);
    }
  }
  return B;
}

// ---------------------------------------------------------------------------
// PNG reading (libpng's full interface: its simplified reader mixes up the rows of interlaced
// 16-bit files and takes untagged 16-bit files for linear light)
// ---------------------------------------------------------------------------

struct TPngInput {
  // A read cursor over bytes owned by the caller. Pos never exceeds Size, because PngReadData
  // checks the remaining length before it advances.
  const uint8_t* Data;
  size_t Size;
  size_t Pos;
};

void PngReadData(png_structp Png, png_bytep Out, size_t Len) {
  auto* In = static_cast<TPngInput*>(png_get_io_ptr(Png));
  if (Len > In->Size - In->Pos) png_error(Png, "cut off");
  std::memcpy(Out, In->Data + In->Pos, Len);
  In->Pos += Len;
}

// libpng requires an error handler not to return. This one jumps back to the setjmp in PngReadAll
// and drops the message.
void PngError(png_structp Png, png_const_charp) { png_longjmp(Png, 1); }
void PngWarning(png_structp, png_const_charp) {}  // warnings leave a usable picture: not shown

// What PngReadAll works on. Everything with a destructor lives here, outside the function that
// calls setjmp, so that libpng's long jump skips no destructor.
struct TPngRead {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  TBitmapSurface Surface;
  std::vector<png_bytep> Rows;
  bool PixelsRead = false;
};

// Reads the whole picture into R.Surface as straight BGRA, 8 bits a channel: palettes, grey
// and low bit depths expanded, transparency chunks made alpha, 16-bit samples scaled (not
// cut) to 8 bits, every interlace pass merged by libpng. Colours are converted only when the
// file states its own gamma; an untagged file is taken as sRGB already.
bool PngReadAll(TPngRead& R) {
  // A file cut off or damaged after its last pixel row (no IEND, a bad trailing chunk) still
  // has its whole picture.
  if (setjmp(png_jmpbuf(R.Png))) return R.PixelsRead;
  // Set before the header is read, so libpng itself refuses an oversized picture; SizeAllowed then
  // adds the limit on the total pixel count.
  png_set_user_limits(R.Png, TBitmapCodecManager::MaxSide, TBitmapCodecManager::MaxSide);
  png_read_info(R.Png, R.Info);
  const png_uint_32 W = png_get_image_width(R.Png, R.Info), H = png_get_image_height(R.Png, R.Info);
  if (!SizeAllowed(W, H)) return false;
  const int Type = png_get_color_type(R.Png, R.Info);
  png_set_expand(R.Png);
  if (png_get_bit_depth(R.Png, R.Info) == 16) png_set_scale_16(R.Png);
  if (!(Type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(R.Png);
  png_fixed_point FileGamma = 0;
  // An sRGB chunk takes precedence over a gamma chunk, so such a file keeps its sample values
  // unchanged.
  if (!png_get_valid(R.Png, R.Info, PNG_INFO_sRGB) && png_get_gAMA_fixed(R.Png, R.Info, &FileGamma) && FileGamma > 0)
    png_set_gamma_fixed(R.Png, PNG_DEFAULT_sRGB, FileGamma);
  png_set_bgr(R.Png);
  png_set_add_alpha(R.Png, 0xFF, PNG_FILLER_AFTER);  // no effect when the file has alpha
  // Has to be requested before png_read_update_info, like the other transformations, because that
  // call fixes the row layout that the size check below examines.
  png_set_interlace_handling(R.Png);
  png_read_update_info(R.Png, R.Info);
  // The surface has exactly 4 bytes for each pixel. If the transformations left any other row
  // size, png_read_image would write rows that do not match it.
  if (png_get_rowbytes(R.Png, R.Info) != size_t(W) * 4) return false;
  R.Surface.SetSize(int32_t(W), int32_t(H));
  R.Rows.resize(H);
  // libpng writes straight into the surface through these pointers, so the surface must not be
  // resized or moved until reading is over.
  for (png_uint_32 Y = 0; Y < H; ++Y) R.Rows[Y] = R.Surface.Scanline(int32_t(Y));
  png_read_image(R.Png, R.Rows.data());
  // Marks the point from which a later error is harmless. The flag lives in R and not in a local
  // variable, because a local changed after setjmp has no reliable value once the long jump comes
  // back.
  R.PixelsRead = true;
  png_read_end(R.Png, nullptr);
  return true;
}

bool DecodePng(const uint8_t* D, size_t N, TBitmapSurface& Out) {
  TPngInput In{D, N, 0};
  TPngRead R;
  R.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!R.Png) return false;
  R.Info = png_create_info_struct(R.Png);
  if (!R.Info) {
    png_destroy_read_struct(&R.Png, nullptr, nullptr);
    return false;
  }
  png_set_read_fn(R.Png, &In, PngReadData);
  bool Ok;
  // Allocating the surface or the row table may throw. The libpng structures have no destructor,
  // so they are released here before the exception travels on to LoadFromMemory, which turns a
  // failed allocation into false.
  try {
    Ok = PngReadAll(R);
  } catch (...) {
    png_destroy_read_struct(&R.Png, &R.Info, nullptr);
    throw;
  }
  png_destroy_read_struct(&R.Png, &R.Info, nullptr);
  if (!Ok) return false;
  // libpng delivered straight alpha; surfaces hold premultiplied pixels, so the conversion comes
  // last.
  for (int32_t Y = 0; Y < R.Surface.Height(); ++Y) PremultiplyRow(R.Surface.Scanline(Y), R.Surface.Width());
  Out = std::move(R.Surface);
  return true;
}

// ---------------------------------------------------------------------------
// PNG writing (libpng's simplified interface, which reports errors by its result)
// ---------------------------------------------------------------------------

// Hands encoded bytes on (to a stream or a byte array); raises what the stream raises.
using TSink = std::function<void(const uint8_t*, size_t)>;

// Copies the pixels into a tightly packed buffer, as PNG stores straight and not premultiplied
// colours, and compresses it in memory in one call. The sink runs only after that call has
// succeeded, so a failed encoding passes no bytes on.
bool EncodePng(const TBitmapData& Src, const TSink& Sink) {
  const int32_t W = Src.Width(), H = Src.Height();
  const bool Opaque = IsOpaque(Src);
  const int32_t Channels = Opaque ? 3 : 4;
  auto Pixels = std::make_unique_for_overwrite<uint8_t[]>(size_t(W) * size_t(H) * size_t(Channels));
  for (int32_t Y = 0; Y < H; ++Y) {
    const uint8_t* S = static_cast<const uint8_t*>(Src.GetScanline(Y));
    uint8_t* D = Pixels.get() + size_t(Y) * size_t(W) * size_t(Channels);
    if (Opaque) {
      for (int32_t X = 0; X < W; ++X, S += 4, D += 3) {
        D[0] = S[0];
        D[1] = S[1];
        D[2] = S[2];
      }
    } else {
      UnpremultiplyRow(S, D, W);
    }
  }
  png_image Image;
  std::memset(&Image, 0, sizeof Image);
  Image.version = PNG_IMAGE_VERSION;
  Image.width = uint32_t(W);
  Image.height = uint32_t(H);
  Image.format = Opaque ? PNG_FORMAT_BGR : PNG_FORMAT_BGRA;
  Image.flags = PNG_IMAGE_FLAG_FAST;  // quicker filtering and compression, somewhat larger files
  const png_int_32 RowStride = W * Channels;
  // Size goes in as the buffer's capacity, an upper bound for this picture, and comes back as the
  // number of bytes really written; only those are passed on.
  png_alloc_size_t Size = PNG_IMAGE_PNG_SIZE_MAX(Image);
  auto Out = std::make_unique_for_overwrite<uint8_t[]>(Size);
  if (!png_image_write_to_memory(&Image, Out.get(), &Size, 0, Pixels.get(), RowStride, nullptr)) return false;
  Sink(Out.get(), Size);
  return true;
}

// ---------------------------------------------------------------------------
// JPEG (TurboJPEG)
// ---------------------------------------------------------------------------

struct TJHandle {
  // Null when TurboJPEG could not create the handle, so users test it before use. The instances
  // are thread-local, which means the destructor runs when their thread ends. Copying is disabled
  // because two owners would destroy the same handle twice.
  tjhandle H;
  explicit TJHandle(tjhandle AH) : H(AH) {}
  ~TJHandle() {
    if (H) tjDestroy(H);
  }
  TJHandle(const TJHandle&) = delete;
  TJHandle& operator=(const TJHandle&) = delete;
  // A fresh decompressor: one whose header call failed after reading the header (a
  // subsampling it cannot name) is left mid-decode and refuses every later picture.
  void RenewDecompressor() {
    if (H) tjDestroy(H);
    H = tjInitDecompress();
  }
};

// Converts Adobe's inverted CMYK, as both decoders hand it over, to opaque BGRA in place.
void InvertedCmykToBgra(TBitmapSurface& S) {
  for (int32_t Y = 0; Y < S.Height(); ++Y) {
    uint8_t* P = S.Scanline(Y);
    for (int32_t X = 0; X < S.Width(); ++X, P += 4) {
      // All four values are read before the first write, since the result overwrites the same
      // bytes. Inverted means 255 is no ink: with K = 255 a channel passes unchanged, with K = 0
      // the pixel is black, and 200 with K = 128 gives 100.
      const uint32_t C = P[0], M = P[1], Yl = P[2], K = P[3];
      P[0] = uint8_t(Yl * K / 255);
      P[1] = uint8_t(M * K / 255);
      P[2] = uint8_t(C * K / 255);
      P[3] = 255;
    }
  }
}

// libjpeg's own decoder, for the files TurboJPEG's header call refuses because it cannot
// name their chroma subsampling (4:1:0 and other unusual factors). As in PngReadAll, what
// has a destructor lives in TJpegRead, outside the function that calls setjmp.
struct TJpegError {
  // Must stay the first member: the callbacks receive a pointer to Mgr and cast it to TJpegError
  // to reach the other fields.
  jpeg_error_mgr Mgr;
  std::jmp_buf Jump;
  bool CutOff = false;
};

struct TJpegRead {
  jpeg_decompress_struct Info;
  TJpegError Error;
  TBitmapSurface Surface;
  bool Cmyk = false;
};

// libjpeg's default handler ends the process. Jumping back to JpegLibReadAll turns a fatal error
// into a plain false.
void JpegErrorExit(j_common_ptr Info) { std::longjmp(reinterpret_cast<TJpegError*>(Info->err)->Jump, 1); }

void JpegMessage(j_common_ptr Info, int Level) {
  // Warnings leave a usable picture, except the one for data that ends too early.
  auto* E = reinterpret_cast<TJpegError*>(Info->err);
  // When data runs out, libjpeg only warns and fills in the rest of the picture, so the decoding
  // would look successful. The flag lets JpegLibReadAll refuse the result at its end.
  if (Level < 0 && E->Mgr.msg_code == JWRN_JPEG_EOF) E->CutOff = true;
}

bool JpegLibReadAll(TJpegRead& R, const uint8_t* D, size_t N, int32_t MaxSize) {
  if (setjmp(R.Error.Jump)) return false;
  jpeg_mem_src(&R.Info, D, static_cast<unsigned long>(N));
  if (jpeg_read_header(&R.Info, TRUE) != JPEG_HEADER_OK) return false;
  if (!SizeAllowed(R.Info.image_width, R.Info.image_height)) return false;
  R.Cmyk = R.Info.jpeg_color_space == JCS_CMYK || R.Info.jpeg_color_space == JCS_YCCK;
  // Both output formats use 4 bytes per pixel, so the rows fit the surface directly. CMYK is
  // converted afterwards by DecodeJpegLib, once the long jump is no longer a concern.
  R.Info.out_color_space = R.Cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  // The largest of the decoder's eighths that fits the limit (else its smallest).
  R.Info.scale_denom = 8;
  // Tries 8/8, 7/8 and so on down to 1/8 and stops at the first that fits. If none does, the loop
  // ends with 1/8 set, and FitToMaxSize does the remaining reduction.
  for (unsigned Num = 8; Num >= 1; --Num) {
    R.Info.scale_num = Num;
    jpeg_calc_output_dimensions(&R.Info);
    if (MaxSize <= 0 || (int64_t(R.Info.output_width) <= MaxSize && int64_t(R.Info.output_height) <= MaxSize)) break;
  }
  jpeg_start_decompress(&R.Info);
  if (R.Info.output_components != 4) return false;
  R.Surface.SetSize(int32_t(R.Info.output_width), int32_t(R.Info.output_height));
  // jpeg_read_scanlines advances output_scanline itself, which is what ends this loop and selects
  // the next row.
  while (R.Info.output_scanline < R.Info.output_height) {
    JSAMPROW Row = R.Surface.Scanline(int32_t(R.Info.output_scanline));
    if (jpeg_read_scanlines(&R.Info, &Row, 1) != 1) return false;
  }
  jpeg_finish_decompress(&R.Info);
  return !R.Error.CutOff;
}

bool DecodeJpegLib(const uint8_t* D, size_t N, TBitmapSurface& Out, int32_t MaxSize) {
  TJpegRead R;
  // Fills in the whole default handler table, so it has to come before the two replacements below.
  R.Info.err = jpeg_std_error(&R.Error.Mgr);
  R.Error.Mgr.error_exit = JpegErrorExit;
  R.Error.Mgr.emit_message = JpegMessage;
  jpeg_create_decompress(&R.Info);
  bool Ok;
  try {
    Ok = JpegLibReadAll(R, D, N, MaxSize);
  } catch (...) {
    jpeg_destroy_decompress(&R.Info);
    throw;
  }
  jpeg_destroy_decompress(&R.Info);
  if (!Ok) return false;
  if (R.Cmyk) InvertedCmykToBgra(R.Surface);
  Out = std::move(R.Surface);
  return true;
}

// Reads the header with TurboJPEG, chooses a reduced size when there is a limit, and decodes into
// a surface of that size. Scaling while decoding saves the time and memory of a full-size picture
// that would be shrunk at once.
bool DecodeJpeg(const uint8_t* D, size_t N, TBitmapSurface& Out, int32_t MaxSize) {
  // The length is passed as unsigned long, which has 32 bits on some platforms; a larger size
  // would be cut silently.
  if (N > 0xFFFFFFFFul) return false;
  thread_local TJHandle T(tjInitDecompress());
  if (!T.H) T.RenewDecompressor();
  if (!T.H) return false;
  int W = 0, H = 0, Sub = 0, Space = 0;
  if (tjDecompressHeader3(T.H, D, static_cast<unsigned long>(N), &W, &H, &Sub, &Space) != 0) {
    // The handle is renewed even though this picture goes to the other decoder, because the thread
    // will use it again for the next one.
    T.RenewDecompressor();
    return DecodeJpegLib(D, N, Out, MaxSize);
  }
  if (!SizeAllowed(W, H)) return false;
  // The largest scale the decoder offers that fits the limit (else its smallest).
  int SW = W, SH = H;
  if (MaxSize > 0 && (W > MaxSize || H > MaxSize)) {
    int Count = 0;
    const tjscalingfactor* F = tjGetScalingFactors(&Count);
    int Best = -1;
    int64_t BestArea = -1, Smallest = INT64_MAX;
    int SmallestIdx = -1;
    for (int I = 0; I < Count; ++I) {
      const int FW = TJSCALED(W, F[I]), FH = TJSCALED(H, F[I]);
      const int64_t Area = int64_t(FW) * FH;
      // Takes the largest area with both sides inside the limit: 4000 × 3000 with a limit of 1200
      // decodes at 1/4 to 1000 × 750, because 3/8 would give 1500 × 1125. FitToMaxSize does not
      // enlarge it again, so the result can be smaller than the limit.
      if (FW <= MaxSize && FH <= MaxSize && Area > BestArea) {
        Best = I;
        BestArea = Area;
      }
      if (Area < Smallest) {
        Smallest = Area;
        SmallestIdx = I;
      }
    }
    // Where even the smallest factor is too large it is used anyway, and the caller's FitToMaxSize
    // brings the picture down the rest of the way.
    const int Pick = Best >= 0 ? Best : SmallestIdx;
    if (Pick >= 0) {
      SW = TJSCALED(W, F[Pick]);
      SH = TJSCALED(H, F[Pick]);
    }
  }
  const bool Cmyk = Space == TJCS_CMYK || Space == TJCS_YCCK;
  TBitmapSurface S(SW, SH);
  const int Flags = 0;
  int Rc = tjDecompress2(T.H, D, static_cast<unsigned long>(N), S.Bits(), SW, S.Pitch(), SH,
                         Cmyk ? TJPF_CMYK : TJPF_BGRA, Flags);
  if (Rc != 0) {
    // Warnings leave a usable picture, except the one for data that ends too early.
    const char* Msg = tjGetErrorStr2(T.H);
    // The message must be examined before the handle is renewed, since that destroys the handle
    // the text was obtained from.
    const bool Usable = tjGetErrorCode(T.H) == TJERR_WARNING && Msg && !std::strstr(Msg, "Premature end") &&
                        !std::strstr(Msg, "premature");
    T.RenewDecompressor();
    if (!Usable) return false;
  }
  if (Cmyk) InvertedCmykToBgra(S);
  Out = std::move(S);
  return true;
}

// JPEG has no alpha, so the fourth byte is ignored and the premultiplied colours are written as
// they are: transparent areas come out as if drawn over black.
bool EncodeJpeg(const TBitmapData& Src, int32_t Quality, const TSink& Sink) {
  // One compressor per thread, kept: TurboJPEG handles are not shared between threads.
  thread_local TJHandle T(tjInitCompress());
  if (!T.H) return false;
  unsigned char* Buf = nullptr;
  unsigned long Size = 0;
  // Callers may pass any number; TurboJPEG accepts only 1 to 100.
  Quality = std::clamp(Quality, 1, 100);
  const int Rc = tjCompress2(T.H, static_cast<const unsigned char*>(Src.Data), Src.Width(), Src.Pitch, Src.Height(),
                             TJPF_BGRX, &Buf, &Size, TJSAMP_420, Quality, 0);
  // TurboJPEG allocated the buffer, so tjFree has to release it. Doing this in a destructor covers
  // the failure return as well as an exception thrown by the sink.
  struct TFree {
    unsigned char* B;
    ~TFree() {
      if (B) tjFree(B);
    }
  } Free{Buf};
  if (Rc != 0 || !Buf) return false;
  Sink(Buf, Size);
  return true;
}

// ---------------------------------------------------------------------------
// GIF (giflib; only the first frame is read)
// ---------------------------------------------------------------------------

struct TMemReader {
  const uint8_t* Data;
  size_t Size;
  size_t Pos = 0;
};

int GifRead(GifFileType* Gif, GifByteType* Buf, int Len) {
  auto* R = static_cast<TMemReader*>(Gif->UserData);
  // Near the end fewer bytes than requested are returned, which giflib takes as a read error; a
  // negative length counts as zero. Pos therefore never passes Size.
  const size_t N = std::min<size_t>(size_t(Len < 0 ? 0 : Len), R->Size - R->Pos);
  std::memcpy(Buf, R->Data + R->Pos, N);
  R->Pos += N;
  return int(N);
}

// Closes the file on each of DecodeGif's many return paths, also when an allocation throws.
struct TGifCloser {
  GifFileType* G;
  ~TGifCloser() {
    int Err = 0;
    if (G) DGifCloseFile(G, &Err);
  }
};

// Walks the records until the first image, remembering the transparent index from a graphics
// control block on the way. It paints that frame at its offset on a transparent surface of the
// logical screen's size and returns without looking at later records.
bool DecodeGif(const uint8_t* D, size_t N, TBitmapSurface& Out) {
  TMemReader R{D, N};
  int Err = 0;
  TGifCloser C{DGifOpen(&R, GifRead, &Err)};
  GifFileType* G = C.G;
  if (!G) return false;
  int Transparent = -1;
  for (;;) {
    GifRecordType Type;
    if (DGifGetRecordType(G, &Type) == GIF_ERROR) return false;
    if (Type == TERMINATE_RECORD_TYPE) return false;  // no picture in the file
    if (Type == EXTENSION_RECORD_TYPE) {
      int Code = 0;
      GifByteType* Ext = nullptr;
      if (DGifGetExtension(G, &Code, &Ext) == GIF_ERROR) return false;
      if (Code == GRAPHICS_EXT_FUNC_CODE && Ext && Ext[0] >= 4) {
        GraphicsControlBlock GCB;
        if (DGifExtensionToGCB(Ext[0], Ext + 1, &GCB) == GIF_OK) Transparent = GCB.TransparentColor;
      }
      // An extension is a chain of blocks. It must be read to its end, or the next record type
      // would be taken from the middle of it.
      while (Ext) {
        if (DGifGetExtensionNext(G, &Ext) == GIF_ERROR) return false;
      }
      continue;
    }
    if (Type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(G) == GIF_ERROR) return false;
    const GifImageDesc& Desc = G->Image;
    // A frame's own colour table takes precedence over the one shared by the file; with neither,
    // the indices have no meaning.
    const ColorMapObject* Map = Desc.ColorMap ? Desc.ColorMap : G->SColorMap;
    if (!Map || !Map->Colors) return false;
    const int64_t FW = Desc.Width, FH = Desc.Height;
    int64_t SW = G->SWidth, SH = G->SHeight;
    // Without a usable screen size, the surface is made just large enough for the frame at its
    // offset.
    if (SW <= 0 || SH <= 0) {
      SW = Desc.Left + FW;
      SH = Desc.Top + FH;
    }
    if (!SizeAllowed(SW, SH) || !SizeAllowed(FW, FH)) return false;
    TBitmapSurface S{int32_t(SW), int32_t(SH)};
    S.Clear(0);
    std::vector<GifPixelType> Line(static_cast<size_t>(FW));
    auto PutRow = [&](int64_t Row) {
      const int64_t Y = Desc.Top + Row;
      // Frames may stick out of the screen. The overhanging part is dropped here, but its lines
      // are still decoded, because they precede the rest in the data.
      if (Y < 0 || Y >= SH) return;
      uint8_t* Dst = S.Scanline(int32_t(Y));
      for (int64_t X = 0; X < FW; ++X) {
        const int64_t PX = Desc.Left + X;
        if (PX >= SW) break;
        const int Index = Line[size_t(X)];
        // Transparent pixels and indices beyond the colour table leave the cleared background
        // showing.
        if (Index == Transparent || Index >= Map->ColorCount) continue;
        const GifColorType& Col = Map->Colors[Index];
        uint8_t* P = Dst + PX * 4;
        P[0] = Col.Blue;
        P[1] = Col.Green;
        P[2] = Col.Red;
        P[3] = 255;
      }
    };
    if (Desc.Interlace) {
      // Interlaced lines arrive in four passes. For 10 rows the order is 0, 8, then 4, then 2, 6,
      // then 1, 3, 5, 7, 9.
      static constexpr int Start[4] = {0, 4, 2, 1}, Step[4] = {8, 8, 4, 2};
      for (int Pass = 0; Pass < 4; ++Pass)
        for (int64_t Row = Start[Pass]; Row < FH; Row += Step[Pass]) {
          if (DGifGetLine(G, Line.data(), int(FW)) == GIF_ERROR) return false;
          PutRow(Row);
        }
    } else {
      for (int64_t Row = 0; Row < FH; ++Row) {
        if (DGifGetLine(G, Line.data(), int(FW)) == GIF_ERROR) return false;
        PutRow(Row);
      }
    }
    Out = std::move(S);
    return true;
  }
}

// How strongly GIF colours are dithered (0: none, 1: libimagequant's full error diffusion).
// None, as before: flat areas of slides stay flat and the mean error is lowest.
constexpr float kGifDithering = 0.0f;

// libimagequant's objects, freed on every path.
struct TLiqFree {
  void operator()(liq_attr* P) const { liq_attr_destroy(P); }
  void operator()(liq_image* P) const { liq_image_destroy(P); }
  void operator()(liq_result* P) const { liq_result_destroy(P); }
};

// A palette of at most Room colours for the opaque pixels of Colors (0xFF000000: transparent,
// left for the caller) and each opaque pixel's index in it, from libimagequant.
bool QuantizeGif(const std::vector<uint32_t>& Colors, int32_t W, int32_t H, int Room,
                 std::vector<GifColorType>& Palette, std::vector<GifByteType>& Indices) {
  // libimagequant expects R, G, B, A bytes. Every pixel is made either fully opaque or fully
  // transparent, matching what GIF can express.
  std::vector<uint8_t> Rgba(Colors.size() * 4);
  for (size_t I = 0; I < Colors.size(); ++I) {
    uint8_t* P = Rgba.data() + I * 4;
    const uint32_t V = Colors[I];
    if (V == 0xFF000000u) {
      std::memset(P, 0, 4);  // every transparent pixel the same colour: one palette entry at most
      continue;
    }
    P[0] = uint8_t(V >> 16);
    P[1] = uint8_t(V >> 8);
    P[2] = uint8_t(V);
    P[3] = 255;
  }
  std::unique_ptr<liq_attr, TLiqFree> Attr(liq_attr_create());
  if (!Attr) return false;
  // The transparent pixels take one of libimagequant's entries; the caller adds its own.
  const bool AnyTransparent = Room < 256;
  if (liq_set_max_colors(Attr.get(), AnyTransparent ? Room + 1 : Room) != LIQ_OK) return false;
  std::unique_ptr<liq_image, TLiqFree> Image(liq_image_create_rgba(Attr.get(), Rgba.data(), W, H, 0));
  if (!Image) return false;
  liq_result* RawResult = nullptr;
  if (liq_image_quantize(Image.get(), Attr.get(), &RawResult) != LIQ_OK || !RawResult) return false;
  std::unique_ptr<liq_result, TLiqFree> Result(RawResult);
  liq_set_dithering_level(Result.get(), kGifDithering);
  std::vector<uint8_t> Mapped(Colors.size());
  if (liq_write_remapped_image(Result.get(), Image.get(), Mapped.data(), Mapped.size()) != LIQ_OK) return false;
  const liq_palette* Pal = liq_get_palette(Result.get());
  if (!Pal) return false;
  // libimagequant's opaque entries, renumbered without its transparent one(s).
  std::vector<int> NewIndex(Pal->count, -1);
  Palette.clear();
  for (unsigned I = 0; I < Pal->count; ++I) {
    if (Pal->entries[I].a < 128) continue;
    NewIndex[I] = int(Palette.size());
    Palette.push_back({Pal->entries[I].r, Pal->entries[I].g, Pal->entries[I].b});
  }
  // Room is the caller's hard limit: one entry more, and adding the transparent colour could push
  // an index beyond a byte.
  if (Palette.empty() || int(Palette.size()) > Room) return false;
  for (size_t I = 0; I < Colors.size(); ++I) {
    if (Colors[I] == 0xFF000000u) continue;
    int N = Mapped[I] < Pal->count ? NewIndex[Mapped[I]] : -1;
    // The search uses squared distance in RGB. Palette is not empty at this point, so it always
    // finds an index.
    if (N < 0) {  // an opaque pixel given a transparent entry: the nearest opaque colour instead
      int64_t Best = INT64_MAX;
      const int R = uint8_t(Colors[I] >> 16), G = uint8_t(Colors[I] >> 8), B = uint8_t(Colors[I]);
      for (size_t K = 0; K < Palette.size(); ++K) {
        const int64_t DR = Palette[K].Red - R, DG = Palette[K].Green - G, DB = Palette[K].Blue - B;
        const int64_t D = DR * DR + DG * DG + DB * DB;
        if (D < Best) {
          Best = D;
          N = int(K);
        }
      }
    }
    Indices[I] = GifByteType(N);
  }
  return true;
}

int GifWrite(GifFileType* Gif, const GifByteType* Buf, int Len) {
  auto* B = static_cast<TBytes*>(Gif->UserData);
  B->insert(B->end(), Buf, Buf + Len);
  return Len;
}

// Uses the exact colours when they fit into the palette and falls back to QuantizeGif otherwise.
// The transparent entry, if needed, is appended last, and the palette is then filled up to a power
// of two before the file is written.
TBytes EncodeGif(const TBitmapData& Src) {
  const int32_t W = Src.Width(), H = Src.Height();
  // GIF stores its dimensions in 16 bits.
  if (W > 0xFFFF || H > 0xFFFF) return {};
  const size_t Count = size_t(W) * size_t(H);
  // Straight colours; alpha below one half becomes the transparent index.
  std::vector<uint32_t> Colors(Count);
  bool AnyTransparent = false;
  std::vector<uint8_t> Row(size_t(W) * 4);
  for (int32_t Y = 0; Y < H; ++Y) {
    UnpremultiplyRow(static_cast<const uint8_t*>(Src.GetScanline(Y)), Row.data(), W);
    for (int32_t X = 0; X < W; ++X) {
      const uint8_t* P = Row.data() + X * 4;
      uint32_t V = uint32_t(P[2]) << 16 | uint32_t(P[1]) << 8 | P[0];
      if (P[3] < 128) {
        // Real colours use only the low 24 bits, so this marker cannot collide with one.
        V = 0xFF000000u;
        AnyTransparent = true;
      }
      Colors[size_t(Y) * W + X] = V;
    }
  }
  const int Room = AnyTransparent ? 255 : 256;
  std::vector<GifColorType> Palette;
  std::vector<GifByteType> Indices(Count);
  std::unordered_map<uint32_t, int> Exact;
  bool Fits = true;
  for (size_t I = 0; I < Count && Fits; ++I) {
    if (Colors[I] == 0xFF000000u) continue;
    // The map's size before insertion becomes the new colour's index, so indices run from 0 in
    // order of first appearance. The scan stops as soon as one colour too many is found.
    auto [It, New] = Exact.try_emplace(Colors[I], int(Exact.size()));
    if (New && int(Exact.size()) > Room) Fits = false;
  }
  int TransparentIndex = -1;
  if (Fits) {
    Palette.resize(Exact.size());
    for (auto& [V, I] : Exact) Palette[size_t(I)] = {uint8_t(V >> 16), uint8_t(V >> 8), uint8_t(V)};
    for (size_t I = 0; I < Count; ++I)
      if (Colors[I] != 0xFF000000u) Indices[I] = GifByteType(Exact[Colors[I]]);
  } else if (!QuantizeGif(Colors, W, H, Room, Palette, Indices)) {
    return {};
  }
  if (AnyTransparent) {
    TransparentIndex = int(Palette.size());
    Palette.push_back({0, 0, 0});
    for (size_t I = 0; I < Count; ++I)
      if (Colors[I] == 0xFF000000u) Indices[I] = GifByteType(TransparentIndex);
  }
  // giflib accepts only colour tables whose length is a power of two: 5 colours become 8 entries.
  // A fully transparent picture has a single entry and gets 2.
  int MapCount = 2;
  while (MapCount < int(Palette.size())) MapCount *= 2;
  Palette.resize(size_t(MapCount), GifColorType{0, 0, 0});

  TBytes Result;
  int Err = 0;
  GifFileType* G = EGifOpen(&Result, GifWrite, &Err);
  if (!G) return {};
  bool Ok = true;
  ColorMapObject* Map = GifMakeMapObject(MapCount, Palette.data());
  if (!Map) Ok = false;
  // Selects the 89a version, which the graphics control extension for transparency belongs to.
  EGifSetGifVersion(G, true);
  if (Ok) Ok = EGifPutScreenDesc(G, W, H, 8, 0, Map) == GIF_OK;
  if (Ok && TransparentIndex >= 0) {
    GraphicsControlBlock GCB{};
    GCB.DisposalMode = DISPOSAL_UNSPECIFIED;
    GCB.TransparentColor = TransparentIndex;
    GifByteType Ext[4];
    const size_t Len = EGifGCBToExtension(&GCB, Ext);
    // The control block applies to the image that follows it, so it is written before the image
    // descriptor.
    Ok = EGifPutExtension(G, GRAPHICS_EXT_FUNC_CODE, int(Len), Ext) == GIF_OK;
  }
  if (Ok) Ok = EGifPutImageDesc(G, 0, 0, W, H, false, nullptr) == GIF_OK;
  for (int32_t Y = 0; Ok && Y < H; ++Y) Ok = EGifPutLine(G, Indices.data() + size_t(Y) * W, W) == GIF_OK;
  // Closing writes the trailer into Result and frees G, so it happens after failures too, and its
  // own failure makes the file unusable.
  if (EGifCloseFile(G, &Err) == GIF_ERROR) Ok = false;
  if (Map) GifFreeMapObject(Map);
  if (!Ok) return {};
  return Result;
}

// ---------------------------------------------------------------------------
// TIFF (libtiff over memory, messages silenced)
// ---------------------------------------------------------------------------

struct TMemFile {
  TBytes* Out = nullptr;        // when writing
  const uint8_t* In = nullptr;  // when reading
  size_t InSize = 0;
  // May lie beyond the end after a seek: reading there yields nothing, while writing first extends
  // the array.
  uint64_t Pos = 0;
  uint64_t Size() const { return Out ? Out->size() : InSize; }
};

tmsize_t TiffRead(thandle_t H, void* Buf, tmsize_t Len) {
  auto* F = static_cast<TMemFile*>(H);
  const uint64_t Size = F->Size();
  if (Len <= 0 || F->Pos >= Size) return 0;
  const uint64_t N = std::min<uint64_t>(uint64_t(Len), Size - F->Pos);
  std::memcpy(Buf, (F->Out ? F->Out->data() : F->In) + F->Pos, size_t(N));
  F->Pos += N;
  return tmsize_t(N);
}
tmsize_t TiffWrite(thandle_t H, void* Buf, tmsize_t Len) {
  auto* F = static_cast<TMemFile*>(H);
  if (!F->Out || Len < 0) return -1;
  // Growing with resize fills a gap left by a seek with zeros. Writing inside the existing range
  // overwrites it, which libtiff needs when it goes back to patch offsets.
  if (F->Pos + uint64_t(Len) > F->Out->size()) F->Out->resize(size_t(F->Pos + uint64_t(Len)));
  std::memcpy(F->Out->data() + F->Pos, Buf, size_t(Len));
  F->Pos += uint64_t(Len);
  return Len;
}
toff_t TiffSeek(thandle_t H, toff_t Off, int Whence) {
  auto* F = static_cast<TMemFile*>(H);
  int64_t Base = 0;
  if (Whence == SEEK_CUR)
    Base = int64_t(F->Pos);
  else if (Whence == SEEK_END)
    Base = int64_t(F->Size());
  // The offset arrives as an unsigned type; the cast restores negative relative moves. The upper
  // bound refuses positions far beyond any picture handled here.
  const int64_t P = Base + int64_t(Off);
  if (P < 0 || P > (int64_t(1) << 40)) return toff_t(-1);
  F->Pos = uint64_t(P);
  return toff_t(P);
}
// Nothing to release: the bytes belong to the caller of TiffOpen.
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t H) { return static_cast<TMemFile*>(H)->Size(); }
// Zero reports that mapping is unavailable, so libtiff uses the read callback.
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}
// Returning 1 tells libtiff the message is dealt with, so its global handlers are not called.
int TiffSilent(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The returned TIFF keeps a pointer to F, so F must outlive it, including the final TIFFClose. The
// options are only needed during opening and are freed whether or not it succeeds.
TIFF* TiffOpen(TMemFile& F, const char* Mode) {
  TIFFOpenOptions* Opts = TIFFOpenOptionsAlloc();
  if (!Opts) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(Opts, TiffSilent, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(Opts, TiffSilent, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(Opts, tmsize_t(TBitmapCodecManager::MaxPixels * 4));
  TIFF* T = TIFFClientOpenExt("memory", Mode, &F, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                              TiffUnmap, Opts);
  TIFFOpenOptionsFree(Opts);
  return T;
}

bool DecodeTiff(const uint8_t* D, size_t N, TBitmapSurface& Out) {
  TMemFile F;
  F.In = D;
  F.InSize = N;
  TIFF* T = TiffOpen(F, "rm");
  if (!T) return false;
  uint32_t W = 0, H = 0;
  bool Ok = TIFFGetField(T, TIFFTAG_IMAGEWIDTH, &W) == 1 && TIFFGetField(T, TIFFTAG_IMAGELENGTH, &H) == 1 &&
            SizeAllowed(W, H);
  char Emsg[1024] = "";
  Ok = Ok && TIFFRGBAImageOK(T, Emsg) == 1;
  TBitmapSurface S;
  if (Ok) {
    S.SetSize(int32_t(W), int32_t(H));
    // Writes W × H packed pixels without a row stride, so the surface's rows must follow each
    // other without gaps; the swap loop below relies on the same. The last argument makes the
    // first read error fail the whole picture.
    Ok = TIFFReadRGBAImageOriented(T, W, H, reinterpret_cast<uint32_t*>(S.Bits()), ORIENTATION_TOPLEFT, 1) == 1;
  }
  TIFFClose(T);
  if (!Ok) return false;
  // libtiff's packed pixels hold R in the lowest byte (premultiplied): swap to BGRA.
  uint8_t* P = S.Bits();
  for (size_t I = 0, Count = size_t(W) * H; I < Count; ++I, P += 4) std::swap(P[0], P[2]);
  Out = std::move(S);
  return true;
}

TBytes EncodeTiff(const TBitmapData& Src) {
  const int32_t W = Src.Width(), H = Src.Height();
  const bool Opaque = IsOpaque(Src);
  const int Spp = Opaque ? 3 : 4;
  TBytes Result;
  TMemFile F;
  F.Out = &Result;
  TIFF* T = TiffOpen(F, "w");
  if (!T) return {};
  bool Ok = TIFFSetField(T, TIFFTAG_IMAGEWIDTH, uint32_t(W)) && TIFFSetField(T, TIFFTAG_IMAGELENGTH, uint32_t(H)) &&
            TIFFSetField(T, TIFFTAG_SAMPLESPERPIXEL, Spp) && TIFFSetField(T, TIFFTAG_BITSPERSAMPLE, 8) &&
            TIFFSetField(T, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
            TIFFSetField(T, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(T, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
            TIFFSetField(T, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
            TIFFSetField(T, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
            TIFFSetField(T, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(T, 0));
  if (Ok && !Opaque) {
    // Declares the alpha as associated, so readers do not multiply the colours a second time.
    const uint16_t Extra[1] = {EXTRASAMPLE_ASSOCALPHA};  // our pixels are premultiplied already
    Ok = TIFFSetField(T, TIFFTAG_EXTRASAMPLES, 1, Extra);
  }
  std::vector<uint8_t> Row(size_t(W) * size_t(Spp));
  for (int32_t Y = 0; Ok && Y < H; ++Y) {
    const uint8_t* S = static_cast<const uint8_t*>(Src.GetScanline(Y));
    uint8_t* D = Row.data();
    for (int32_t X = 0; X < W; ++X, S += 4, D += Spp) {
      D[0] = S[2];
      D[1] = S[1];
      D[2] = S[0];
      if (Spp == 4) D[3] = S[3];
    }
    // Once a row fails, Ok ends the loop, yet the code still reaches TIFFClose below.
    Ok = TIFFWriteScanline(T, Row.data(), uint32_t(Y), 0) == 1;
  }
  if (Ok) Ok = TIFFWriteDirectory(T) == 1;
  // Closing may still write through F into Result, so Result is returned only afterwards.
  TIFFClose(T);
  if (!Ok) return {};
  return Result;
}

// Only the JPEG decoder can make use of MaxSize while decoding; pictures of the other kinds arrive
// at full size and are reduced by LoadFromMemory.
bool Decode(TImageKind Kind, const uint8_t* D, size_t N, TBitmapSurface& Out, int32_t MaxSize) {
  switch (Kind) {
    case TImageKind::Bmp: return DecodeBmp(D, N, Out);
    case TImageKind::Png: return DecodePng(D, N, Out);
    case TImageKind::Jpeg: return DecodeJpeg(D, N, Out, MaxSize);
    case TImageKind::Gif: return DecodeGif(D, N, Out);
    case TImageKind::Tiff: return DecodeTiff(D, N, Out);
    default: return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// TBitmapCodecManager
// ---------------------------------------------------------------------------

String TBitmapCodecManager::TypeFromHeader(const uint8_t* H, size_t N) noexcept {
  // The signatures below look at up to four bytes, so this one check covers them all.
  if (!H || N < 4) return {};
  if (H[0] == 'G' && H[1] == 'I' && H[2] == 'F') return u".gif";
  if (H[0] == 'B' && H[1] == 'M') return u".bmp";
  if (H[0] == 0x89 && H[1] == 'P' && H[2] == 'N' && H[3] == 'G') return u".png";
  if (H[0] == 'I' && H[1] == 'I' && H[2] == '*') return u".tiff";
  if (H[0] == 'M' && H[1] == 'M' && H[2] == 0 && H[3] == '*') return u".tiff";
  if (H[0] == 'M' && H[1] == 'M' && H[2] == '*') return u".tiff";
  // Every JPEG starts with SOI followed by a marker: any FF D8 FF, whatever marker follows.
  if (H[0] == 0xFF && H[1] == 0xD8 && H[2] == 0xFF) return u".jpg";
  return {};
}

bool TBitmapCodecManager::CodecExists(const String& Extension) {
  return KindFromExtension(Extension) != TImageKind::None;
}

bool TBitmapCodecManager::LoadFromMemory(const uint8_t* Data, size_t Size, TBitmapSurface& Bitmap, int32_t MaxSizeLimit,
                                         const String& FallbackExtension) {
  // The content decides before the name: JPEG data in a file called .png is decoded as JPEG. The
  // extension counts only when the signature is unknown.
  TImageKind Kind = KindFromHeader(Data, Size);
  if (Kind == TImageKind::None) Kind = KindFromExtension(FallbackExtension);
  if (Kind == TImageKind::None || !Data) return false;
  TBitmapSurface S;
  try {
    if (!Decode(Kind, Data, Size, S, MaxSizeLimit)) return false;
    if (!FitToMaxSize(S, MaxSizeLimit)) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Bitmap is assigned only here, so a failed load leaves the caller's picture as it was.
  Bitmap = std::move(S);
  return true;
}

bool TBitmapCodecManager::LoadFromStream(TStream& Stream, TBitmapSurface& Bitmap, int32_t MaxSizeLimit) {
  const int64_t Pos = Stream.Position();
  const int64_t Rest = Stream.Size() - Pos;
  if (Rest <= 0) return false;
  // A memory stream is decoded in place without a copy. Its position moves to the end, as if the
  // rest had been read; Pos was taken before that and still marks the start of the data.
  if (auto* M = dynamic_cast<TCustomMemoryStream*>(&Stream)) {
    Stream.Seek(0, soEnd);
    return LoadFromMemory(static_cast<const uint8_t*>(M->Memory()) + Pos, size_t(Rest), Bitmap, MaxSizeLimit);
  }
  TBytes Buf(static_cast<size_t>(Rest));
  // Trims the buffer to what was really read; a negative result counts as nothing read.
  Buf.resize(size_t(std::max<int64_t>(0, Stream.Read(Buf.data(), Rest))));
  return LoadFromMemory(Buf.data(), Buf.size(), Bitmap, MaxSizeLimit);
}

bool TBitmapCodecManager::LoadFromFile(const String& FileName, TBitmapSurface& Bitmap, int32_t MaxSizeLimit) {
  TBytes Buf;
  try {
    TFileStream F(FileName, fmOpenRead | fmShareDenyWrite);
    const int64_t Size = F.Size();
    if (Size <= 0) return false;
    Buf.resize(size_t(Size));
    Buf.resize(size_t(std::max<int64_t>(0, F.Read(Buf.data(), Size))));
  } catch (const EStreamError&) {
    return false;
  }
  return LoadFromMemory(Buf.data(), Buf.size(), Bitmap, MaxSizeLimit, ExtractFileExt(FileName));
}

namespace {

// Shared by all ways of saving. Running out of memory becomes false, whereas an exception from the
// sink, such as a stream error, passes through to the caller.
bool EncodeWith(const TBitmapData& Bitmap, const String& Extension, const TBitmapCodecSaveParams* SaveParams,
                const TSink& Sink) {
  if (!Bitmap.Data || Bitmap.Width() <= 0 || Bitmap.Height() <= 0 || Bitmap.PixelFormat() != TPixelFormat::BGRA)
    return false;
  // For encoders that return the whole file as an array: an empty array is their sign of failure,
  // so the sink is not called.
  auto Whole = [&](const TBytes& B) {
    if (B.empty()) return false;
    Sink(B.data(), B.size());
    return true;
  };
  try {
    switch (KindFromExtension(Extension)) {
      case TImageKind::Bmp: return Whole(EncodeBmp(Bitmap));
      case TImageKind::Png: return EncodePng(Bitmap, Sink);
      case TImageKind::Jpeg: return EncodeJpeg(Bitmap, SaveParams ? SaveParams->Quality : 90, Sink);
      case TImageKind::Gif: return Whole(EncodeGif(Bitmap));
      case TImageKind::Tiff: return Whole(EncodeTiff(Bitmap));
      default: return false;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

TBytes TBitmapCodecManager::Encode(const TBitmapData& Bitmap, const String& Extension,
                                   const TBitmapCodecSaveParams* SaveParams) {
  TBytes R;
  if (!EncodeWith(Bitmap, Extension, SaveParams, [&](const uint8_t* D, size_t N) { R.assign(D, D + N); })) return {};
  return R;
}

bool TBitmapCodecManager::SaveToStream(TStream& Stream, const TBitmapData& Bitmap, const String& Extension,
                                       const TBitmapCodecSaveParams* SaveParams) {
  return EncodeWith(Bitmap, Extension, SaveParams,
                    [&](const uint8_t* D, size_t N) { Stream.WriteBuffer(D, int64_t(N)); });
}

bool TBitmapCodecManager::SaveToFile(const String& FileName, const TBitmapData& Bitmap,
                                     const TBitmapCodecSaveParams* SaveParams) {
  // Encodes before opening the file, so an unknown extension or a failed encoding neither creates
  // a file nor empties an existing one.
  const TBytes B = Encode(Bitmap, ExtractFileExt(FileName), SaveParams);
  if (B.empty()) return false;
  TFileStream F(FileName, fmCreate);
  F.WriteBuffer(B.data(), int64_t(B.size()));
  return true;
}
