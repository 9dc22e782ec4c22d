#include "GPU.GlslText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Blanking keeps the length and the line breaks, blanks comments (an unclosed one to the
// end) and, when asked, preprocessor lines; code, strings of slashes that are no comment
// and a '#' not at a line's start stay.
TEST(GlslText, CommentsAndDirectivesAreBlankedInPlace) {
  struct TCase {
    const char* Source;
    const char* Comments;    // comments blanked
    const char* Directives;  // comments and preprocessor lines blanked
  };
  const TCase Cases[] = {
      {"a // b\nc", "a     \nc", "a     \nc"},
      {"a /* b\nc */ d", "a     \n     d", "a     \n     d"},
      {"a /*/ b */ c", "a          c", "a          c"},  // "/*/" opens, does not close
      {"a /* open", "a        ", "a        "},
      {"a / b * c", "a / b * c", "a / b * c"},
      {"#version 330\nx", "#version 330\nx", "            \nx"},
      {"  #define A 1 // c\ny", "  #define A 1     \ny", "                  \ny"},
      {"x # y\n", "x # y\n", "x # y\n"},
      {"", "", ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Source);
    EXPECT_EQ(gpuglsl::GlslBlankComments(C.Source, false), C.Comments);
    EXPECT_EQ(gpuglsl::GlslBlankComments(C.Source, true), C.Directives);
  }
}

}  // namespace
