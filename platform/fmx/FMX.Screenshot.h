// A picture of a control and its subtree as it paints now, at its scene's scale (1 without a
// scene): the class library's "screenshot" of a control. Main thread only.
#pragma once

#include <memory>

#include "FMX.Controls.h"
#include "FMX.Graphics.h"

// Nil for a control without area.
std::unique_ptr<TBitmap> MakeScreenshot(TControl* Control);
