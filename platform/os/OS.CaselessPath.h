// Names found without regard to letter case on Linux's case-sensitive file systems, as
// discs and folders copied from them spell their names in either case.
#pragma once

#include "System.h"

// The path of the entry of Path's folder whose name equals Path's last part without regard
// to ASCII letter case (SameText's rule), spelled as the folder spells it: Path itself when
// it exists as given; of several spellings, the lowest in byte order. Empty when there is
// none or the folder cannot be read. The folder part is used as given.
String OSCaselessPath(const String& Path);
