/*
 * Checks that an SVG image reports its size, renders, saves and copies its document as expected,
 * mostly against fixture files and short texts written inline. Small helpers load an image from a
 * file or a string and save it back to a byte string, so tests can compare pixels and bytes
 * exactly. One reference comes from calling librsvg directly through cairo. Parsing is lazy, so
 * several tests read a size or render first and only then look at the parse count. Some tests also
 * leave PNG files beside the test program.
 */
#include "KV.SVGImage.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <librsvg/rsvg.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "KV.Bitmap.h"
#include "TestPixels.h"
#include "TestRoot.h"

namespace {

using lmrtest::PixelAt;

std::string FixturePath(const char* Name) { return lmrtest::TestsSourceDir() + "/uses/render/fixtures/" + Name; }

// Loads the text without parsing it: ParsesOncePerChange relies on the parse count still being 0
// after this returns.
std::unique_ptr<TkvSVGImage> LoadFixture(const char* Name) {
  auto S = std::make_unique<TkvSVGImage>();
  S->LoadFromFile(UTF8ToUTF16(FixturePath(Name)));
  return S;
}

// Takes raw bytes despite the parameter's name; the encoding tests also pass UTF-16, ISO-8859-1
// and Windows-1252 through it. The stream is put at position 0 so that loading starts with the
// first byte.
std::unique_ptr<TkvSVGImage> FromText(const std::string& Utf8) {
  auto S = std::make_unique<TkvSVGImage>();
  TBytesStream Stream(TBytes(Utf8.begin(), Utf8.end()));
  Stream.SetPosition(0);
  S->LoadFromStream(Stream);
  return S;
}

// The explicit length keeps zero bytes inside the result, which saved UTF-16 text is full of; a
// string built from the pointer alone would stop at the first one.
std::string Saved(TkvSVGImage& S) {
  TBytesStream Out;
  S.SaveToStream(Out);
  return std::string(reinterpret_cast<const char*>(Out.Bytes().data()), size_t(Out.Size()));
}

// A file beside the test program, in the build folder.
std::string BuildFolderFile(const char* Name) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / Name).string();
}

// Pixels hold alpha in the top byte, so 0xFFC03020 gives 255 and a cleared pixel gives 0.
uint32_t Alpha(uint32_t P) { return P >> 24; }

// librsvg's own rendering of a file's whole document into a W × H surface.
std::vector<uint32_t> LibrsvgRendering(const char* Name, int W, int H) {
  const std::string Bytes = lmrtest::ReadFileBytes(FixturePath(Name));
  GError* Error = nullptr;
  RsvgHandle* Handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(Bytes.data()), Bytes.size(), &Error);
  EXPECT_NE(Handle, nullptr);
  // Zero is fully transparent, so whatever librsvg leaves undrawn compares equal to a cleared
  // bitmap.
  std::vector<uint32_t> Px(size_t(W * H), 0);
  // Cairo draws straight into Px, with W * 4 bytes per row and no padding. Px must therefore
  // outlive the surface, and the surface is destroyed before Px is returned.
  cairo_surface_t* Surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(Px.data()),
                                                                 CAIRO_FORMAT_ARGB32, W, H, W * 4);
  cairo_t* Cr = cairo_create(Surface);
  // The viewport is the whole surface; librsvg scales the document to fit inside it, which gives
  // the same bands as a rendering that keeps the aspect ratio.
  const RsvgRectangle Viewport{0, 0, double(W), double(H)};
  EXPECT_TRUE(rsvg_handle_render_document(Handle, Cr, &Viewport, &Error));
  cairo_destroy(Cr);
  cairo_surface_destroy(Surface);
  g_object_unref(Handle);
  return Px;
}

// The largest difference of one channel between the bitmap and the reference pixels.
int MaxChannelDifference(TkvBitmap& B, const std::vector<uint32_t>& Ref) {
  int Worst = 0;
  for (int32_t Y = 0; Y < B.Height(); ++Y)
    for (int32_t X = 0; X < B.Width(); ++X) {
      const uint32_t P = PixelAt(B, X, Y), R = Ref[size_t(Y * B.Width() + X)];
      for (int Shift = 0; Shift < 32; Shift += 8)
        Worst = std::max(Worst, std::abs(int((P >> Shift) & 0xFF) - int((R >> Shift) & 0xFF)));
    }
  return Worst;
}

// Width and Height are differences of rounded edges, while AspectRatio comes from the unrounded
// view box. For the box "0.5 1.5 3 1" the top 1.5 and bottom 2.5 both round to 2, so Height is 0
// although the ratio is still 3. Likewise 120.5 becomes 120 but keeps its half in the ratio.
TEST(KvSVGImage, SizesFromViewBoxOrWidthAndHeight) {
  struct TCase {
    const char* Name;
    std::string Text;  // used when Name is null
    TRectF ViewBox;
    int32_t Width, Height;
    double AspectRatio;
  };
  const TCase Cases[] = {
      {"banner_2to1.svg", "", TRectF(0, 0, 200, 100), 200, 100, 2},
      {"plain_120x40.svg", "", TRectF(0, 0, 120.5f, 40), 120, 40, 120.5 / 40},
      // Sides without a width or height take the view box's; corners round one by one,
      // ties to even: 0.5 → 0 and 3.5 → 4.
      {nullptr, R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0.5 1.5 3 1"/>)", TRectF(0.5f, 1.5f, 3.5f, 2.5f), 4,
       0, 3},
      {nullptr, R"(<svg xmlns="http://www.w3.org/2000/svg" width="10mm" height="5mm"/>)", TRectF(0, 0, 10, 5), 10, 5,
       2},
      // Past the integer range: the difference of the edges is taken in 64 bits and ends
      // at INT32_MAX; edges past it still give their true difference.
      {nullptr, R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="-2000000000 0 4000000000 10"/>)",
       TRectF(-2e9f, 0, 2e9f, 10), INT32_MAX, 10, 4e8},
      {nullptr, R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="-3000000000 -3000000000 1000000000 1000000000"/>)",
       TRectF(-3e9f, -3e9f, -2e9f, -2e9f), 1000000000, 1000000000, 1},
      {nullptr, R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 5000000000 3000000000"/>)",
       TRectF(0, 0, 5e9f, 3e9f), INT32_MAX, INT32_MAX, 5.0 / 3},
  };
  for (const TCase& C : Cases) {
    // Names the case in any failure message; inline cases have no name and show their text.
    SCOPED_TRACE(C.Name ? C.Name : C.Text.c_str());
    auto S = C.Name ? LoadFixture(C.Name) : FromText(C.Text);
    EXPECT_FALSE(S->Empty());
    EXPECT_EQ(S->ViewBox(), C.ViewBox);
    EXPECT_EQ(S->Width(), C.Width);
    EXPECT_EQ(S->Height(), C.Height);
    EXPECT_EQ(S->Size(), TPointF(float(C.Width), float(C.Height)));
    EXPECT_DOUBLE_EQ(S->AspectRatio(), C.AspectRatio);
  }
}

// Covers empty text, text that is not XML, a document cut in half, an unclosed tag and a root
// element that is not svg. None of them may throw; each must behave as a document without size or
// content.
TEST(KvSVGImage, BrokenTextIsAnEmptyDocument) {
  const std::string Whole = lmrtest::ReadFileBytes(FixturePath("banner_2to1.svg"));
  for (const std::string& Text :
       {std::string(), std::string("not xml at all"), Whole.substr(0, Whole.size() / 2),
        std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"5\""), std::string("<html><body/></html>")}) {
    SCOPED_TRACE(Text.substr(0, 40));
    auto S = FromText(Text);
    EXPECT_TRUE(S->Empty());
    EXPECT_EQ(S->Width(), 0);
    EXPECT_EQ(S->Height(), 0);
    EXPECT_EQ(S->ViewBox(), TRectF());
    // Starts at another size and opaque white, so the 10 × 10 transparent result shows that
    // rendering an empty document still resizes and clears the target.
    TkvBitmap B(3, 3);
    B.Clear(0xFFFFFFFF);
    S->RenderToBitmap(B, 10, 10, true);
    EXPECT_EQ(B.Width(), 10);
    EXPECT_EQ(PixelAt(B, 5, 5), 0u);
    EXPECT_EQ(S->ParseCount(), 1);  // a broken text is not parsed again
  }
}

// A change only marks the document for parsing; the next size query or real rendering does the
// work. That is why each change below is followed by a read before the count is checked. Loading
// the same text again counts as a change, but setting the root id it already has does not.
TEST(KvSVGImage, ParsesOncePerChange) {
  auto S = LoadFixture("two_groups.svg");
  TkvBitmap B;
  S->RenderToBitmap(B, 0, 50, true);  // a zero side: sized and cleared, nothing parsed
  EXPECT_EQ(B.Width(), 0);
  EXPECT_TRUE(B.IsEmpty());
  EXPECT_EQ(S->ParseCount(), 0);
  // The first size query parses, bringing the count to 1; the height, the empty check and the
  // rendering after it reuse that result.
  EXPECT_EQ(S->Width(), 200);
  EXPECT_EQ(S->Height(), 100);
  EXPECT_FALSE(S->Empty());
  S->RenderToBitmap(B, 20, 10, false);
  EXPECT_EQ(S->ParseCount(), 1);
  S->LoadFromFile(UTF8ToUTF16(FixturePath("two_groups.svg")));  // the same text again
  EXPECT_EQ(S->Height(), 100);
  EXPECT_EQ(S->ParseCount(), 2);
  S->SetRootID(u"");  // unchanged
  EXPECT_EQ(S->Width(), 200);
  EXPECT_EQ(S->ParseCount(), 2);
  S->SetRootID(u"left");
  EXPECT_EQ(S->Width(), 200);
  EXPECT_EQ(S->ParseCount(), 3);
  TStringList Lines;
  Lines.SetText(u"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"7\" height=\"3\"/>");
  S->SetSVG(Lines);
  EXPECT_EQ(S->Width(), 7);
  EXPECT_EQ(S->ParseCount(), 4);
}

TEST(KvSVGImage, AspectKeptLeavesBandsAndMatchesLibrsvg) {
  auto S = LoadFixture("banner_2to1.svg");
  TkvBitmap B;
  S->RenderToBitmap(B, 100, 100, true);
  ASSERT_EQ(B.Width(), 100);
  ASSERT_EQ(B.Height(), 100);
  // The 200 × 100 picture scales by 0.5 to 100 × 50 and is centred, leaving 25 clear rows above
  // and below. It covers rows 25 to 74; rows 26 and 73 are tested, one step inside the edges.
  for (int32_t X = 0; X < 100; ++X) {
    for (int32_t Y = 0; Y < 25; ++Y) ASSERT_EQ(PixelAt(B, X, Y), 0u) << X << "," << Y;
    for (int32_t Y = 75; Y < 100; ++Y) ASSERT_EQ(PixelAt(B, X, Y), 0u) << X << "," << Y;
    EXPECT_EQ(Alpha(PixelAt(B, X, 26)), 255u) << X;
    EXPECT_EQ(Alpha(PixelAt(B, X, 73)), 255u) << X;
  }
  // Up to 2 of 255 levels per channel may differ.
  EXPECT_LE(MaxChannelDifference(B, LibrsvgRendering("banner_2to1.svg", 100, 100)), 2);
  B.SaveToFile(UTF8ToUTF16(BuildFolderFile("svg_banner_aspect.png")));  // for a person to look at
}

TEST(KvSVGImage, StretchedFillsTheTarget) {
  // The red left half of the 2:1 picture covers the left half of a square target.
  auto S = LoadFixture("banner_2to1.svg");
  TkvBitmap B;
  S->RenderToBitmap(B, 100, 100, false);
  // Rows 0 and 99 would be transparent if the aspect ratio were kept. The colour border falls at
  // column 50, and columns 48 and 52 stay clear of any blending there.
  for (int32_t Y : {0, 50, 99}) {
    EXPECT_EQ(PixelAt(B, 0, Y), 0xFFC03020u) << Y;
    EXPECT_EQ(PixelAt(B, 48, Y), 0xFFC03020u) << Y;
    EXPECT_EQ(Alpha(PixelAt(B, 99, Y)), 255u) << Y;
    EXPECT_NE(PixelAt(B, 52, Y), 0xFFC03020u) << Y;
  }
}

// Corners and centre are all checked, since an element drawn at its place in the document would
// leave part of the target uncovered. The same image and bitmap are used throughout, so each
// rendering must also replace what the previous one left.
TEST(KvSVGImage, RootIDRendersOneElementIntoTheWholeTarget) {
  auto S = LoadFixture("two_groups.svg");
  TkvBitmap B;
  S->SetRootID(u"right");
  S->RenderToBitmap(B, 64, 64, true);
  for (int32_t Y : {0, 31, 63})
    for (int32_t X : {0, 31, 63}) EXPECT_EQ(PixelAt(B, X, Y), 0xFF00FF00u) << X << "," << Y;
  S->RenderToBitmap(B, 64, 32, false);
  EXPECT_EQ(PixelAt(B, 0, 0), 0xFF00FF00u);
  EXPECT_EQ(PixelAt(B, 63, 31), 0xFF00FF00u);
  // An id that names nothing draws nothing; no id draws the whole document again.
  S->SetRootID(u"nowhere");
  S->RenderToBitmap(B, 64, 64, true);
  EXPECT_EQ(PixelAt(B, 32, 32), 0u);
  S->SetRootID(u"");
  S->RenderToBitmap(B, 200, 100, true);
  // The target has the document's own size of 200 × 100, so these are document coordinates: one
  // point in each group and one in the gap between them.
  EXPECT_EQ(PixelAt(B, 10, 10), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(B, 125, 50), 0xFF00FF00u);
  EXPECT_EQ(PixelAt(B, 75, 50), 0u);
}

TEST(KvSVGImage, SavedTextLoadsBackByteForByte) {
  const std::string Svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"2\">\r\n<!-- \xC3\xA9 -->\r\n</svg>\r\n";
  struct TCase {
    const char* What;
    std::string Bytes;
  };
  // Byte order mark FF FE, then each unit with its low byte first: "<" becomes 3C 00 and U+00E9
  // becomes E9 00.
  const std::string Utf16 = [&] {
    std::string R = "\xFF\xFE";
    for (char16_t C : UTF8ToUTF16(Svg)) R += {char(C & 0xFF), char(C >> 8)};
    return R;
  }();
  const TCase Cases[] = {
      {"UTF-8 without a mark", Svg}, {"UTF-8 with a mark", lmrtest::kBOM + Svg}, {"UTF-16 LE", Utf16}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    auto S = FromText(C.Bytes);
    EXPECT_EQ(S->Width(), 4);
    EXPECT_EQ(Saved(*S), C.Bytes);
  }
  // Bare line feeds come back as they were; text set as lines is written with CR LF.
  const std::string Bare = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"2\">\n</svg>";
  auto S = FromText(Bare);
  EXPECT_EQ(Saved(*S), Bare);
  EXPECT_EQ(FromText(Saved(*S))->Width(), 4);
  // Setting lines replaces the bytes that were loaded, so the saved text no longer has the old
  // line feeds and gains a line end after the last line.
  TStringList Lines;
  Lines.SetTextStr(UTF8ToUTF16(Bare));
  S->SetSVG(Lines);
  EXPECT_EQ(Saved(*S), "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"2\">\r\n</svg>\r\n");
  EXPECT_EQ(S->Width(), 4);
}

// The document in each encoding a file may come in, its XML declaration naming it: a red
// square left of a green one whose id (and the title) hold characters beyond ASCII that
// the encoding can write.
TEST(KvSVGImage, EveryEncodingRendersWholeAndByItsNonAsciiIDAndSavesAsRead) {
  auto Doc = [](const String& Encoding, const String& Id) {
    return u"<?xml version=\"1.0\" encoding=\"" + Encoding +
           u"\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">\n<title>Caf\u00E9 " + Id +
           u"</title>\n<rect id=\"left\" width=\"20\" height=\"20\" fill=\"#ff0000\"/>\n<rect id=\"" + Id +
           u"\" x=\"20\" width=\"20\" height=\"20\" fill=\"#00ff00\"/>\n</svg>\n";
  };
  // One byte per character. The euro sign is the only unit above 255 in the texts passed here, and
  // Windows-1252 writes it as 0x80; the others keep their value, such as 0xEB for e diaeresis.
  auto Bytes8 = [](const String& Text, bool Windows1252) {
    std::string R;
    for (char16_t C : Text) R += Windows1252 && C == u'\u20AC' ? '\x80' : char(C);  // every other unit < 256
    return R;
  };
  // Writes the byte order mark, then both bytes of each unit: U+20AC becomes 20 AC in big endian
  // and AC 20 in little endian.
  auto Bytes16 = [](const String& Text, bool BigEndian) {
    std::string R = BigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t C : Text)
      R += BigEndian ? std::string{char(C >> 8), char(C & 0xFF)} : std::string{char(C & 0xFF), char(C >> 8)};
    return R;
  };
  const String Wide = u"\u20AC-no\u00EBl-\u05E9\u4E2D";  // euro sign, e diaeresis, Hebrew, CJK
  const String Latin = u"no\u00EBl-\u00E5";
  const String Euro = u"\u20ACuro-no\u00EBl";
  struct TCase {
    const char* What;
    String Id;
    std::string Bytes;
  };
  const TCase Cases[] = {
      {"UTF-8", Wide, UTF16ToUTF8(Doc(u"UTF-8", Wide))},
      {"UTF-8 with a mark", Wide, lmrtest::kBOM + UTF16ToUTF8(Doc(u"utf-8", Wide))},
      {"ISO-8859-1", Latin, Bytes8(Doc(u"ISO-8859-1", Latin), false)},
      {"Windows-1252", Euro, Bytes8(Doc(u"windows-1252", Euro), true)},
      {"UTF-16 LE", Wide, Bytes16(Doc(u"UTF-16", Wide), false)},
      {"UTF-16 BE", Wide, Bytes16(Doc(u"UTF-16", Wide), true)},
  };
  const std::string Folder = lmrtest::MakeTempDir("svg-encodings");
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    auto S = FromText(C.Bytes);
    ASSERT_FALSE(S->Empty());
    EXPECT_EQ(S->Width(), 40);
    TkvBitmap B;
    S->RenderToBitmap(B, 40, 20, true);
    EXPECT_EQ(PixelAt(B, 5, 10), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(B, 35, 10), 0xFF00FF00u);
    B.SaveToFile(UTF8ToUTF16(BuildFolderFile(("svg_encoding " + std::string(C.What) + ".png").c_str())));
    // The element the non-ASCII id names, into the whole target.
    S->SetRootID(C.Id);
    S->RenderToBitmap(B, 20, 20, true);
    for (int32_t X : {0, 10, 19}) EXPECT_EQ(PixelAt(B, X, 10), 0xFF00FF00u) << X;
    // Saving gives back the bytes read, the declaration and line ends included; so does a
    // copy, and so does the same file loaded from disk.
    EXPECT_EQ(Saved(*S), C.Bytes);
    TkvSVGImage Copy;
    Copy.Assign(S.get());
    EXPECT_EQ(Saved(Copy), C.Bytes);
    const std::string File = Folder + "/" + C.What + ".svg";
    lmrtest::WriteFileBytes(File, C.Bytes);
    TkvSVGImage FromFile;
    FromFile.LoadFromFile(UTF8ToUTF16(File));
    FromFile.SetRootID(C.Id);
    FromFile.RenderToBitmap(B, 20, 20, true);
    EXPECT_EQ(PixelAt(B, 10, 10), 0xFF00FF00u);
    EXPECT_EQ(Saved(FromFile), C.Bytes);
  }
}

TEST(KvSVGImage, AssignCopiesTextAndRootID) {
  auto Src = LoadFixture("two_groups.svg");
  Src->SetRootID(u"right");
  TkvSVGImage Dst;
  Dst.Assign(Src.get());
  EXPECT_EQ(Dst.RootID(), u"right");
  EXPECT_EQ(Saved(Dst), Saved(*Src));
  TkvBitmap B;
  Dst.RenderToBitmap(B, 8, 8, true);
  EXPECT_EQ(PixelAt(B, 4, 4), 0xFF00FF00u);
  TPersistent NotAnImage;
  // An object that is not an SVG image is refused with an exception, and the root id assigned
  // earlier survives the failed call.
  EXPECT_THROW(Dst.Assign(&NotAnImage), EConvertError);
  EXPECT_EQ(Dst.RootID(), u"right");
}

// A filer that records what DefineProperties defines.
class TRecordingFiler : public TFiler {
 public:
  struct TDef {
    String Name;
    bool HasData;
  };
  std::vector<TDef> Defs;
  void DefineProperty(const String& Name, const TReaderProc&, const TWriterProc&, bool HasData) override {
    Defs.push_back({Name, HasData});
  }
  void DefineBinaryProperty(const String& Name, const TStreamProc&, const TStreamProc&, bool HasData) override {
    Defs.push_back({Name, HasData});
  }
  // Tells whether the instance would write its SVG property against the given ancestor, which may
  // be null. Clearing the list first lets one filer serve many calls. When nothing was defined the
  // expectations fail and the result is false, without touching the empty list.
  bool WritesSVG(TPersistent& Instance, TPersistent* Ancestor) {
    Defs.clear();
    SetAncestor(Ancestor);
    CallDefineProperties(Instance, *this);
    EXPECT_EQ(Defs.size(), 1u);
    EXPECT_EQ(Defs.empty() ? String() : Defs[0].Name, u"SVG");
    return !Defs.empty() && Defs[0].HasData;
  }
};

// The comparison goes by content: a separate object loaded from the same file needs no writing. An
// empty image is written when its ancestor has a document, because leaving it out would bring the
// ancestor's picture back. Without an ancestor, only an image with text is written.
TEST(KvSVGImage, SVGPropertyIsWrittenWhenItDiffers) {
  auto Doc = LoadFixture("two_groups.svg");
  auto SameDoc = LoadFixture("two_groups.svg");
  auto OtherDoc = LoadFixture("plain_120x40.svg");
  TkvSVGImage Empty;
  TPersistent NotAnImage;
  TRecordingFiler F;
  EXPECT_FALSE(F.WritesSVG(*Doc, SameDoc.get()));
  EXPECT_TRUE(F.WritesSVG(*Doc, OtherDoc.get()));
  EXPECT_TRUE(F.WritesSVG(Empty, Doc.get()));
  EXPECT_TRUE(F.WritesSVG(Empty, &NotAnImage));
  EXPECT_TRUE(F.WritesSVG(*Doc, nullptr));
  EXPECT_FALSE(F.WritesSVG(Empty, nullptr));
}

TEST(KvSVGImage, SurfaceAndWorkerThreadRenderTheSamePixels) {
  auto S = LoadFixture("banner_2to1.svg");
  TkvBitmap Main;
  S->RenderToBitmap(Main, 60, 30, true);
  TBitmapSurface Surface;
  S->RenderToBitmap(Surface, 60, 30, true);
  ASSERT_EQ(Surface.Width(), 60);
  ASSERT_EQ(Surface.Height(), 30);
  EXPECT_EQ(Surface.Pixel(10, 10), PixelAt(Main, 10, 10));
  // A worker renders its own document into a local bitmap.
  std::unique_ptr<TkvBitmap> Local;
  std::thread Worker([&] {
    auto Own = LoadFixture("banner_2to1.svg");
    // Created inside the worker, so the bitmap and the document are both made and used on that
    // thread; the main thread looks at the bitmap only after the join.
    Local = TkvBitmap::CreateBitmap(btLocal);
    Own->RenderToBitmap(*Local, 60, 30, true);
  });
  // Must come before Local is read: the join makes the worker's writes visible here and ends its
  // use of the captured variable.
  Worker.join();
  ASSERT_EQ(Local->Width(), 60);
  for (int32_t Y = 0; Y < 30; ++Y)
    for (int32_t X = 0; X < 60; ++X) ASSERT_EQ(PixelAt(*Local, X, Y), PixelAt(Main, X, Y)) << X << "," << Y;
}

}  // namespace
