#include "OS.Compositor.h"

bool DwmServicesAvailable() noexcept { return false; }
