// The image of the selected text for drag and drop: the selection rendered three times
// over a cleared bitmap (so the anti-aliased edges build up), without shadows, strokes or
// misspelling marks, with a 10-pixel margin.
#pragma once

#include <memory>

#include "FMX.Graphics.h"
#include "KV.AdvEditRenderAgg.h"

// Nullptr when nothing is selected. Bounds: the image's place in layout space (rounded).
// UseScale renders at the renderer's scale, else at 1. Flip stores the rows bottom-up.
// A bitmap that cannot be mapped raises "Unable to map destination bitmap memory.".
std::unique_ptr<TBitmap> RenderSelectionToBitmap(TaeRenderAgg& Renderer, TaeTextFormatterWin& Formatter, bool Flip,
                                                 bool UseScale, TRectF& Bounds);
