// Scanning GLSL source text: the identifier characters, and the text with its comments
// (and, when asked, its preprocessor lines) blanked. Blanking keeps the length and every
// line break, so a position found in the blanked text holds in the source and glslang's
// line numbers still match. A comment left open runs to the end of the text.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace gpuglsl {

inline bool GlslIdentChar(char C) { return std::isalnum(static_cast<unsigned char>(C)) || C == '_'; }

inline std::string GlslBlankComments(const std::string& S, bool AlsoDirectives) {
  std::string R = S;
  bool LineStart = true;
  for (size_t I = 0; I < R.size(); ++I) {
    const char C = R[I];
    if (C == '\n') {
      LineStart = true;
      continue;
    }
    if (AlsoDirectives && LineStart && C == '#') {
      while (I < R.size() && R[I] != '\n') R[I++] = ' ';
      --I;
      continue;
    }
    if (!std::isspace(static_cast<unsigned char>(C))) LineStart = false;
    if (C == '/' && I + 1 < R.size() && R[I + 1] == '/') {
      while (I < R.size() && R[I] != '\n') R[I++] = ' ';
      --I;
    } else if (C == '/' && I + 1 < R.size() && R[I + 1] == '*') {
      // The closing "*/" is looked for after the opening "/*", so "/*/" opens a comment.
      size_t J = I + 2;
      while (J + 1 < R.size() && !(R[J] == '*' && R[J + 1] == '/')) ++J;
      const size_t End = std::min(J + 2, R.size());
      for (size_t K = I; K < End; ++K)
        if (R[K] != '\n') R[K] = ' ';
      I = End - 1;
    }
  }
  return R;
}

}  // namespace gpuglsl
