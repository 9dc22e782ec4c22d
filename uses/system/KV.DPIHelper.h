// Process-wide screen DPI.
#pragma once

#include <cstdint>

// The vertical DPI of the screen: 96 until the user-interface host sets the primary
// screen's logical DPI when it starts. Read from any thread.
int32_t ScreenDPI() noexcept;
void SetScreenDPI(int32_t Value) noexcept;
