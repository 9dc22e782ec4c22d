/*
 * Maps media kinds, view sizes and feed kinds to icon names, and draws the feed icons. The drawing
 * has two halves joined by FeedIconTexts: TakeFeedIconTexts, run by WatchFeedIcons and its change
 * links, copies the SVG bytes out of the collections; FeedTypeToBitmap fetches one text, then
 * parses and renders it. FeedIconsLock covers the table and SVGLock the parsing and rendering in
 * FeedTypeToBitmap, and neither is taken while the other is held. CreateFeedIconCollections starts
 * the watching first and then fills both collections from the built-in art.
 */
#include "LM.MediaKindNames.h"

#include <array>
#include <mutex>

#include "KV.Bitmap.h"
#include "KV.ImageList.h"
#include "KV.SVGImage.h"
#include "KV.Types.h"
#include "System.Classes.h"
#include "System.Math.h"
#include "System.SysUtils.h"

namespace {

// Indexed by ordinal minus one and shared by both enums, so the order must follow their ordinals:
// 4 reads entry 3, "dvd", while 0 gives index -1 and an empty name.
const char16_t* const KindNames[] = {u"video", u"image",     u"feed",         u"dvd", u"audio",
                                     u"song",  u"scripture", u"presentation", u"web", u"powerpoint"};

String KindName(int32_t Ordinal) {
  const int32_t Index = Ordinal - 1;
  if (Index < 0 || Index >= int32_t(std::size(KindNames))) return String();
  return KindNames[Index];
}

const char16_t* const PlainCollection = u"svg_feeds";
const char16_t* const ShadowedCollection = u"svg_feeds_shadowed";
// The position in this list is also the index into FeedArt and into each row of FeedIconTexts, so
// they have to change together. FeedTypeToName must return one of these spellings for an icon to
// be found.
const char16_t* const IconNames[] = {u"camera", u"mixer", u"dvd", u"vcr"};
constexpr size_t IconCount = std::size(IconNames);

// The program's own feed art: light shapes that read on the dark placeholder, each in a view box
// of its own aspect with room for the shadow.
struct TFeedArt {
  int32_t Width, Height;
  const char* Body;
};

const TFeedArt FeedArt[IconCount] = {
    {64, 48,
     "<rect x='10' y='7' width='13' height='6' rx='1.5' fill='#cfd4dc'/>"
     "<rect x='4' y='12' width='40' height='28' rx='4' fill='#e9ecf1'/>"
     "<polygon points='45,23 60,14 60,38 45,29' fill='#e9ecf1'/>"
     "<circle cx='24' cy='26' r='9' fill='#2f6fc9'/>"
     "<circle cx='24' cy='26' r='4' fill='#9cc2f5'/>"
     "<circle cx='38' cy='17' r='2' fill='#e0463c'/>"},
    {72, 48,
     "<rect x='4' y='6' width='64' height='36' rx='4' fill='#e9ecf1'/>"
     "<rect x='14' y='12' width='3' height='24' fill='#5b6470'/>"
     "<rect x='26' y='12' width='3' height='24' fill='#5b6470'/>"
     "<rect x='38' y='12' width='3' height='24' fill='#5b6470'/>"
     "<rect x='10' y='26' width='11' height='5' rx='1' fill='#2f6fc9'/>"
     "<rect x='22' y='16' width='11' height='5' rx='1' fill='#2f6fc9'/>"
     "<rect x='34' y='21' width='11' height='5' rx='1' fill='#2f6fc9'/>"
     "<circle cx='56' cy='16' r='4' fill='#e0463c'/>"
     "<circle cx='56' cy='30' r='4' fill='#3fae5a'/>"},
    {48, 48,
     "<path fill-rule='evenodd' fill='#dde1ea' "
     "d='M24 4a20 20 0 1 0 0.001 0zM24 19a5 5 0 1 1 -0.001 0z'/>"
     "<path fill='none' stroke='#9cc2f5' stroke-width='3' d='M10 24a14 14 0 0 1 14 -14'/>"
     "<path fill='none' stroke='#b8a6f0' stroke-width='3' d='M38 24a14 14 0 0 1 -14 14'/>"},
    {64, 40,
     "<rect x='3' y='6' width='58' height='28' rx='3' fill='#e9ecf1'/>"
     "<rect x='9' y='11' width='32' height='6' rx='1' fill='#3b424c'/>"
     "<circle cx='13' cy='26' r='3' fill='#5b6470'/>"
     "<circle cx='22' cy='26' r='3' fill='#5b6470'/>"
     "<circle cx='31' cy='26' r='3' fill='#5b6470'/>"
     "<rect x='46' y='11' width='10' height='4' rx='1' fill='#3fae5a'/>"
     "<circle cx='51' cy='26' r='3' fill='#e0463c'/>"},
};

std::string FeedArtText(size_t Index, bool Shadowed) {
  const TFeedArt& Art = FeedArt[Index];
  const std::string W = std::to_string(Art.Width), H = std::to_string(Art.Height);
  std::string Text =
      "<svg xmlns='http://www.w3.org/2000/svg' width='" + W + "' height='" + H + "' viewBox='0 0 " + W + " " + H + "'>";
  if (Shadowed) {
    // The shadow is the shape's alpha, blurred, moved by 1.5 and cut to 60 percent. The first,
    // empty merge node takes that result, and the source graphic goes on top. The filter region
    // reaches 20 percent beyond the shape to leave room for blur and offset.
    Text +=
        "<defs><filter id='shadow' x='-20%' y='-20%' width='140%' height='140%'>"
        "<feGaussianBlur in='SourceAlpha' stdDeviation='1.2'/><feOffset dx='1.5' dy='1.5' result='b'/>"
        "<feComponentTransfer><feFuncA type='linear' slope='0.6'/></feComponentTransfer>"
        "<feMerge><feMergeNode/><feMergeNode in='SourceGraphic'/></feMerge></filter></defs>"
        "<g filter='url(#shadow)'>";
    Text += Art.Body;
    Text += "</g>";
  } else {
    Text += Art.Body;
  }
  return Text + "</svg>";
}

// librsvg's documents share state that the race detector sees touched by two threads at once
// when two documents are parsed or drawn in parallel; the feed icons take turns under SVGLock
// (they are small).
std::mutex SVGLock;

// The copy the workers draw from: per collection and icon the SVG as its collection stores it
// (empty: no such collection or item). FeedIconsLock guards FeedIconTexts.
std::mutex FeedIconsLock;
// Row 0 is the plain collection, row 1 the shadowed one.
std::array<std::array<TBytes, IconCount>, 2> FeedIconTexts;

// Main thread: the items of one collection as they are now, the first of each name (ASCII
// letter case ignored). The texts are taken as they are, never parsed here, so librsvg only
// ever runs under SVGLock in FeedTypeToBitmap.
void TakeFeedIconTexts(bool Shadowed) {
  // Built in a local array and moved in at the end, so that a worker sees either the old or the
  // new row and does not wait while an SVG is saved. When the collection is gone the row becomes
  // empty and its icons come out transparent.
  std::array<TBytes, IconCount> Texts;
  std::array<bool, IconCount> Found{};
  if (TkvImageCollection* C =
          TkvImageCollectionList::FindImageCollection(Shadowed ? ShadowedCollection : PlainCollection))
    for (int32_t Index = 0; Index < C->Items()->Count(); ++Index) {
      TkvImageCollectionItem* Item = C->Items()->GetItem(Index);
      for (size_t I = 0; I < IconCount; ++I) {
        if (Found[I] || !SameText(Item->Name(), IconNames[I])) continue;
        TkvSVGImage* SVG = Item->Image()->SVGImage();
        if (SVG == nullptr) continue;
        TBytesStream S;
        SVG->SaveToStream(S);
        Texts[I].assign(S.Bytes().begin(), S.Bytes().begin() + S.Size());
        // An item without an SVG or with an empty text does not count as found, so a later item of
        // the same name can still fill the place.
        Found[I] = !Texts[I].empty();
      }
    }
  std::lock_guard<std::mutex> L(FeedIconsLock);
  FeedIconTexts[Shadowed ? 1 : 0] = std::move(Texts);
}

TBytes FeedIconText(int32_t FeedType, bool Shadowed) {
  const String Name = FeedTypeToName(FeedType);
  for (size_t I = 0; I < IconCount; ++I)
    if (Name == IconNames[I]) {
      std::lock_guard<std::mutex> L(FeedIconsLock);
      // The return value is copied while the lock is still held. An empty name, as for kind 99,
      // matches no icon and gives an empty text.
      return FeedIconTexts[Shadowed ? 1 : 0][I];
    }
  return {};
}

int32_t RoundSide(double Value) { return int32_t(Round(Value)); }

}  // namespace

String MediaTypeToName(TkvMediaType MediaType) { return KindName(int32_t(MediaType)); }

String PresentationTypeToName(TkvPresentationType PresentationType) { return KindName(int32_t(PresentationType)); }

String ViewSizeToName(uint8_t ViewSize) {
  switch (ViewSize) {
    case 1: return u"view_medium";
    case 2: return u"view_small";
    case 3: return u"view_list";
    case 4: return u"view_details";
    case 5: return u"view_tiles";
    default: return u"view_large";
  }
}

uint8_t NameToViewSize(const String& Name) {
  if (Name.size() <= 7) return 0;
  // The eighth character is the third after "view_", and it tells the names apart: "d" in medium,
  // "a" in small, "s" in list, "t" in details, "l" in tiles. "view_large" has "r" there and falls
  // to 0.
  switch (Name[7]) {
    case u'd': return 1;
    case u'a': return 2;
    case u's': return 3;
    case u't': return 4;
    case u'l': return 5;
    default: return 0;
  }
}

String FeedTypeToName(int32_t FeedType) {
  switch (FeedType) {
    case 1: return u"mixer";
    case 2: return u"dvd";
    case 3: return u"vcr";
    case 99: return String();
    default: return u"camera";
  }
}

std::unique_ptr<TkvBitmap> FeedTypeToBitmap(int32_t FeedType, int32_t Width, int32_t Height, bool Shadowed) {
  std::unique_ptr<TkvBitmap> Result = TkvBitmap::CreateBitmap(btSafe);
  const TBytes Text = FeedIconText(FeedType, Shadowed);
  // Declared before SVG, so the document is destroyed before the lock is released.
  std::lock_guard<std::mutex> Parsing(SVGLock);
  TkvSVGImage SVG;
  if (!Text.empty()) {
    TBytesStream S(Text);
    SVG.LoadFromStream(S);
  }
  const int32_t SW = Text.empty() ? 0 : SVG.Width(), SH = Text.empty() ? 0 : SVG.Height();
  // This also keeps zero out of the divisions below.
  if (SW <= 0 || SH <= 0) {
    Result->SetSize(Width, Height);
    Result->Clear(TAlphaColor(0));
    return Result;
  }
  int32_t W = Width, H = Height;
  if (W == 0 && H == 0) {
    W = SW, H = SH;
  } else if (W == 0) {
    // For the 72 × 48 mixer a height of 96 gives 96 * 72 / 48 = 144. Working in double avoids
    // integer division and an overflowing product.
    W = RoundSide(double(H) * SW / SH);
  } else if (H == 0) {
    H = RoundSide(double(W) * SH / SW);
  } else {
    TRect R;
    FitSizeCentered(R, W, H, SW, SH, false, 2);
    W = R.Width(), H = R.Height();
  }
  SVG.RenderToBitmap(*Result, W, H, true);
  return Result;
}

void WatchFeedIcons() {
  // The links live as long as the process; the registry outlives them or they skip it.
  static const auto Links = [] {
    // A function-local static is initialised once, so later calls skip the registration and only
    // take the copies.
    std::array<std::unique_ptr<TkvImageCollectionChangeLink>, 2> L;
    for (int32_t I = 0; I < 2; ++I) {
      L[I] = std::make_unique<TkvImageCollectionChangeLink>();
      const bool Shadowed = I == 1;
      L[I]->OnChange = [Shadowed](TObject*) { TakeFeedIconTexts(Shadowed); };
      TkvImageCollectionList::RegisterChanges(Shadowed ? ShadowedCollection : PlainCollection, L[I].get());
    }
    return L;
  }();
  (void)Links;
  TakeFeedIconTexts(false);
  TakeFeedIconTexts(true);
}

void CreateFeedIconCollections(TComponent* AOwner) {
  WatchFeedIcons();
  for (int32_t Shadowed = 0; Shadowed < 2; ++Shadowed) {
    auto* C = new TkvImageCollection(AOwner);
    C->Items()->BeginUpdate();
    for (size_t I = 0; I < IconCount; ++I) {
      const std::string Text = FeedArtText(I, Shadowed == 1);
      TBytesStream S(TBytes(Text.begin(), Text.end()));
      TkvSVGImage SVG;
      SVG.LoadFromStream(S);
      C->Items()->Add(&SVG)->SetName(IconNames[I]);
    }
    C->Items()->EndUpdate();
    // The name comes last: TakeFeedIconTexts looks the collection up by name, and at this moment
    // all four icons are in place for the copy.
    C->SetName(Shadowed == 1 ? ShadowedCollection : PlainCollection);
  }
}
