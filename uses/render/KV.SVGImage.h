// TkvSVGImage: one SVG document, kept as its text (the source of truth) and parsed on
// demand, once per change of the text or of the root id, by librsvg. It reports the
// document's size and renders it, or one element of it chosen by id, into a bitmap at any
// pixel size, the aspect kept (xMidYMid meet) or stretched (none). Runs on the platform's
// SVG document (TSVGDocument, librsvg with cairo); the text is handed over without a base
// file, so nothing outside it is loaded.
//
// Text: loading detects a byte-order mark (UTF-8, UTF-16 LE or BE); without one the bytes
// are read as UTF-8 (Windows-1252 when they are not valid UTF-8). librsvg is handed the
// text as UTF-8, its XML declaration (which names the file's encoding) made to name UTF-8.
// Saving writes the bytes that were loaded, unchanged; after SetSVG it writes the lines
// in the encoding last read, with its mark, and UTF-8 without a mark when none was read.
// Saved text loads back unchanged.
//
// Failures: text that does not parse is an empty document (Empty true, sizes 0) and
// raises nothing; it is not parsed again until the text or the root id changes. A root id
// that names no element renders nothing.
//
// Streaming: one binary property "SVG", the text as SaveToStream writes it. Written
// against an SVG image ancestor only when the texts differ, against any other ancestor
// always, without an ancestor when the document is not empty.
//
// No locking: one thread at a time uses an object (parsing happens on the first query).
#pragma once

#include <cstdint>
#include <memory>

#include "FMX.Surfaces.h"
#include "System.Classes.h"
#include "System.Types.h"

class TkvBitmap;

class TkvSVGImage : public TInterfacedPersistent, public IStreamPersist {
 public:
  TkvSVGImage();
  ~TkvSVGImage() override;

  // Load the text (a byte-order mark picks the encoding) and mark it for parsing.
  void LoadFromFile(const String& FileName);
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;
  // Copies the lines and marks them for parsing.
  void SetSVG(const TStrings& Value);

  // From another SVG image: its text and root id; anything else raises EConvertError.
  void Assign(TPersistent* Source) override;

  const String& RootID() const noexcept { return FRootID; }
  void SetRootID(const String& Value);

  // The queries parse first when the text or root id changed.
  bool Empty();
  // Document width / height (the outer element's width and height, the view box's sides
  // where those are percentages); 0 when the height is 0.
  double AspectRatio();
  // The view box; without one, (0, 0, document width, document height).
  TRectF ViewBox();
  // The view box rounded corner by corner to whole pixels (ties to even); the size within
  // 0 … INT32_MAX, also for a view box that reaches past the integer range.
  int32_t Width();
  int32_t Height();
  TPointF Size();

  // Sizes the bitmap to AWidth × AHeight, clears it to transparent and, when neither side
  // is 0, renders the document (or the root id's element) into the whole of it.
  void RenderToBitmap(TkvBitmap& Bitmap, int32_t AWidth, int32_t AHeight, bool MaintainAspect);
  // The same through a local bitmap, whose pixels then replace the surface's.
  void RenderToBitmap(TBitmapSurface& Surface, int32_t AWidth, int32_t AHeight, bool MaintainAspect);

  // How often this object has parsed its text (diagnostics: one parse per change).
  int32_t ParseCount() const noexcept { return FParseCount; }

  struct TDocument;  // the parsed document (KV.SVGImage.cpp)

 protected:
  void DefineProperties(TFiler& Filer) override;

 private:
  void EnsureParsed();
  bool SameText(const TkvSVGImage& Other) const;

  std::unique_ptr<TDocument> FSVGRoot;  // the parsed document, or none
  std::unique_ptr<TStringList> FSVG;    // the text
  TBytes FLoadedBytes;                  // the bytes the text was loaded from, kept for saving
  bool FHasLoadedBytes = false;         // false once the text is set otherwise
  String FRootID;
  bool FNeedsParsing = false;
  int32_t FParseCount = 0;
};
