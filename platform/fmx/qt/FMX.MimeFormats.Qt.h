// The MIME types of the named formats that the clipboard and drags carry (the clipboard's
// format names: "CF_TEXT", "CF_UNICODETEXT", "CF_HDROP", registered names), shared by the Qt
// host's clipboard and drag services.
//
// Going out: "CF_TEXT" and "CF_UNICODETEXT" as "text/plain;charset=utf-8" and "text/plain"
// (which X11 programs also get as UTF8_STRING), "Rich Text Format" as "text/rtf", "CF_HDROP"
// and "Shell IDList Array" as "text/uri-list", "Lumorascene Presentation Data" and "Lumorascene
// Clipboard Source ID" as "application/x-lumorascene-presentation-data" and
// "application/x-lumorascene-clipboard-source-id", a name with a "/" as itself, any other name
// as "application/x-lumorascene-" followed by the name in lower case with "-" for spaces.
// Coming in, a format is also read from the other usual names of the same data ("text/rtf"
// from "application/rtf" and "text/richtext"). Main thread only. This header includes no Qt
// header.
#pragma once

#include <vector>

#include "System.h"

class QMimeData;

namespace fmx_qt_detail {

// Adds one format's bytes to M under each MIME type it goes out as, replacing what M held
// under them.
void SetMimeFormat(QMimeData* M, const String& AFormat, const TBytes& Data);
// The bytes of AFormat from the first of its MIME types that M holds; false (and no bytes)
// when M holds none of them.
bool GetMimeFormat(const QMimeData* M, const String& AFormat, TBytes& Data);
bool HasMimeFormat(const QMimeData* M, const String& AFormat);
// The format names under which M's MIME types are read, in M's order, each name once: text
// gives "CF_UNICODETEXT" and "CF_TEXT", a uri list "CF_HDROP" and "Shell IDList Array", a MIME
// type of no named format its own name.
std::vector<String> MimeFormatNames(const QMimeData* M);

}  // namespace fmx_qt_detail
