// The names lists and the main window use for icons and view sizes: the icon name of a media
// or presentation kind, the image name of a view size and back, the icon name of a live-feed
// kind, and the feed icon picture itself.
//
// The feed icons are SVG items of the image collections "svg_feeds" and "svg_feeds_shadowed"
// of the style resources. The collection registry belongs to the main thread, yet feed icons
// are drawn on thumbnail and prepare threads: they render from a copy of the SVG texts, kept
// under a lock and taken again on the main thread whenever either collection is registered,
// renamed, changed or goes away (WatchFeedIcons starts that).
#pragma once

#include <cstdint>
#include <memory>

#include "LM.Database.h"
#include "LM.PresentationsTypes.h"
#include "System.h"

class TComponent;
class TkvBitmap;

// The icon name of a kind: ordinals 1 to 10 are "video", "image", "feed", "dvd", "audio",
// "song", "scripture", "presentation", "web", "powerpoint"; every other value is empty.
String MediaTypeToName(TkvMediaType MediaType);
String PresentationTypeToName(TkvPresentationType PresentationType);

// "view_" and "medium" (1), "small" (2), "list" (3), "details" (4), "tiles" (5), or "large"
// for 0 and every other value.
String ViewSizeToName(uint8_t ViewSize);
// By the eighth character of the name: "d" 1, "a" 2, "s" 3, "t" 4, "l" 5; anything else, and a
// name of at most 7 characters, 0.
uint8_t NameToViewSize(const String& Name);

// 1 "mixer", 2 "dvd", 3 "vcr", 99 empty (a feed with its own stored picture), every other
// value "camera".
String FeedTypeToName(int32_t FeedType);

// A new safe bitmap with the icon of the feed kind from "svg_feeds_shadowed" (Shadowed) or
// "svg_feeds", at Width × Height: both 0 the SVG's own size; one of them 0 the other from the
// SVG's aspect (rounded); both given the largest rectangle of the SVG's aspect centred in
// them. Without the collection or the item, Width × Height cleared to transparent. Any thread.
std::unique_ptr<TkvBitmap> FeedTypeToBitmap(int32_t FeedType, int32_t Width, int32_t Height, bool Shadowed);

// Main thread: takes the copy of the feed icons' SVG texts now and watches both collections
// from then on (once per process; later calls take the copy again).
void WatchFeedIcons();
// Main thread: the two collections of the program's own feed art ("camera", "mixer", "dvd",
// "vcr"), owned by AOwner, and the feed icons watched.
void CreateFeedIconCollections(TComponent* AOwner);
