// The two interface colour schemes of the user interface.
#pragma once

#include <cstdint>

enum TkvInterfaceColorType : uint8_t { icLight, icDark };
