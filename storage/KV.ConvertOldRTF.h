// Rich text of the older version rewritten for the current rich-text engine: code-page
// escapes become Unicode escapes, font sizes that are all the same and paragraph
// alignment are dropped (the theme gives them). Also the ANSI code page assumed for older
// data that names none (the keyboard's, from the POSIX locale on Linux), and text of a
// Windows ANSI code page decoded through ICU's converters (bound at run time).
#pragma once

#include <cstdint>
#include <string_view>

#include "System.h"

class TStream;

// Text: rich text as UTF-8 (any bytes are copied through as they are); CodePage: the ANSI
// code page of its "\'hh" escapes (0: the system's ANSI code page). Gives the rewritten text.
// Every "\'hh" becomes "\u" + the UTF-16 unit as a signed 16-bit decimal + "?"; in a
// double-byte code page a lead-byte escape directly followed by a trail-byte escape is one
// character; a byte the code page cannot map (or a lone lead byte) gives U+FFFD ("\u-3?").
// Safe on any thread.
RawByteString ConvertOldRTFText(const RawByteString& Text, int32_t CodePage);
// Reads the whole stream from position 0 as UTF-8, rewrites it with ConvertOldRTFText and
// replaces the stream's content by the result (emptied, then written).
void ConvertOldRTFStream(TStream& Stream, int32_t CodePage);
// The ANSI code page of the language the user works in: the language of LC_ALL, else
// LC_CTYPE, else LANG, through the table of Windows ANSI code pages. "C", "POSIX" and no
// locale give 1252; a language that Windows writes only in Unicode gives 0.
int32_t GetKeyboardCodePage();
// The default ANSI code page of a Windows locale identifier (its language through the same
// table); 1252 when ICU does not know the identifier.
int32_t GetLocaleAnsiCodePage(uint32_t Locale);
// Bytes of the Windows ANSI code page CodePage as UTF-8. CodePage 0 is the system's ANSI
// code page: the bytes as they are when they are valid UTF-8, else Windows-1252. A code page
// ICU cannot open reads as Windows-1252. Unmappable bytes and lone lead bytes give U+FFFD.
RawByteString AnsiCodePageToUTF8(std::string_view Bytes, int32_t CodePage);
