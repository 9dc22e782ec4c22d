// Clipboard format ids registered by name, as the program's clipboard and drag-and-drop
// code passes them around (16-bit numbers). Ids are process-wide: the same name, in any
// letter case, always gives the same id, from 0xC000 up, as Windows numbers them. The
// platform's clipboard maps the names to MIME types.
#pragma once
#include <cstdint>
#include "System.h"

// The id of the format Name; 0 for an empty name or when the 16,384 ids are used up.
uint16_t RegisterClipboardFormat(const String& Name);
// The name a registered id was registered with; empty for any other id.
String GetClipboardFormatName(uint16_t Format);
