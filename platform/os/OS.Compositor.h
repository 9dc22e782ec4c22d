// What the desktop's compositor offers the output windows beyond blending translucent windows:
// live thumbnails of other windows, swap chains the compositor blends itself, and a flush of
// the compositor's queue. X11 compositing managers offer none of these to a client, so the
// output side takes its roads without them: outputs that would mirror a window get frames,
// and the layered window gets a copy of each frame.
#pragma once

// False on this platform (see above). Whether a compositing manager runs at all is asked
// separately (IsDesktopCompositionEnabled).
bool DwmServicesAvailable() noexcept;
