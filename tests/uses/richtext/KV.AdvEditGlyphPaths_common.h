// Helpers of the glyph outline cache tests.
#pragma once

#include <agg_path_storage.h>

#include <vector>

#include "System.SysUtils.h"
#include "Text.Faces.h"

namespace glyphtest {

struct TVertex {
  unsigned Cmd;
  double X, Y;
  // Coordinates compare exactly, with no tolerance for rounding.
  bool operator==(const TVertex&) const = default;
};

// Rewinds first, so a second call on the same path gives the same list; the stop command is not
// stored.
inline std::vector<TVertex> Vertices(agg::path_storage& P) {
  std::vector<TVertex> Out;
  P.rewind(0);
  double X, Y;
  for (unsigned Cmd; !agg::is_stop(Cmd = P.vertex(&X, &Y));) Out.push_back({Cmd, X, Y});
  return Out;
}

inline uint32_t GlyphOf(const String& Family, char32_t Ch) {
  TTextMatch M = TTextFaces::Match(Family, false, false);
  if (!M.File) return 0;
  // A FreeType face must not be used by two threads at once, hence the lock.
  std::lock_guard<std::mutex> G(M.File->Lock());
  return FT_Get_Char_Index(M.File->Face(), Ch);
}

}  // namespace glyphtest
