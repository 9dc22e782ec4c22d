// The description of one indexed field of a library list: its field bit in the word keys,
// its column, whether it holds rich text, and how the list's search-field menu offers it.
#pragma once

#include <cstdint>

#include "System.h"

struct TkvWordKeyFlags {
  int32_t Flag = 0;   // the field's bit in word_key.field_flag
  String Field;       // the column, optionally "table.column"
  bool RTF = false;   // the column holds rich text
  bool Menu = false;  // offered in the list's search-field menu
  String Caption;     // its caption there
  String Join;        // the join that brings the column into a query of the library table
};
