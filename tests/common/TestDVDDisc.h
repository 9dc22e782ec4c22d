// Test support: the authored DVD-Video disc that the DVD tests read (made by
// AuthorDVDDisc.sh with ffmpeg, spumux and dvdauthor).
//   Title 1 (set 1): clip A1 (6 s, chapters at 0, 2 and 4 s, AC-3 "en" 1000 Hz and "de"
//     500 Hz, subpicture stream 0 with a white and a forced yellow box, stream 1 with a cyan
//     box) and clip A2 (same streams but no subpictures, one cell without a chapter, a 5 s
//     still); pre "g3 = 5;", post "call vmgm menu 1;".
//   Title 2 (set 2, 16:9): clip B (4 s, MP2 440 Hz, chapters at 0 and 2 s), post "exit;".
//   First play "g1 = 7; jump menu 1;". The video manager's title menu and set 1's root menu:
//     1 s of navy, an endless still, three buttons (100,100)-(300,160), (100,200)-(300,260),
//     (100,300)-(300,360), each down to the next; the title menu's pre "g0 = 1;", buttons
//     "jump title 1;", "jump title 2;", "jump titleset 1 menu;"; the root menu's "resume;",
//     "jump vmgm menu 1;", "jump title 1 chapter 2;". Set 2 has no menus.
//   Each clip shows its frame number + K (A1 0, A2 150, B 1000) as 16 squares of 32 px along
//   its top edge, square k white while bit k is set, else black.
// The disc is made once per build folder, under a lock file, and made again when the script
// changes; tests that change it work on a copy.
#pragma once

#include <string>

namespace lmrtest {

// The folder that holds the disc's VIDEO_TS folder (UTF-8 path). Throws std::runtime_error
// with the authoring log's end when the disc cannot be made.
const std::string& AuthoredDVDDisc();

// AuthoredDVDDisc() + "/VIDEO_TS/".
std::string AuthoredVideoTS();

// The disc as an ISO image (genisoimage -dvd-video, volume id MY_MOVIE_DISC_1), made once
// per build folder beside the disc.
const std::string& AuthoredDVDImage();

}  // namespace lmrtest
