// The styles of the kit's controls (buttons and edits), a built-in style stream
// "kvcontrols" beside the kit's colours and pictures ("kvstyles"): every style object
// drives its state colours through selectors on the colour elements of "_kv.resources",
// so one style serves both interface colour schemes.
#pragma once

#include "System.Classes.h"

class TStyleBook;

extern const char16_t* const SKitControlStyleResource;

// Registers the stream classes the control styles are made of, once.
void RegisterKitControlClasses();
// A style book holding the control styles, merged into the active style (UseStyleManager
// on); AOwner frees it. The kit's own book (CreateKitStyleBook) supplies the colours.
TStyleBook* CreateKitControlStyleBook(TComponent* AOwner);
