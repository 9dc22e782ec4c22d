// The custom colour form's web page: a page of the installation ("colorpicker.html" in the
// web folder, see LM.Color.FMX) that acts as a screen colour-picking button. The form
// opens it with five query parameters, in this order, for the button's colours:
// "buttonColor" (style colour "kv.window.bk2.clr"), "buttonColorHover"
// ("kv.highlight.hot.clr"), "buttonColorActive" ("kv.highlight.clr"), "buttonFGColor"
// ("kv.window.text.clr") and "buttonFGColorActive" ("kv.highlight.text.clr"), each "#"
// and the colour's red, green and blue in upper-case hexadecimal without leading zeros.
// The page reports that it is ready through its global "loaded", read by
// SColorPickerLoadedScript, and posts {"type": "colorpicker", "color": "#RRGGBB"} when the
// user picks a colour.
//
// Bad input is ignored: a script result or message that is no JSON object, a "type" other
// than exactly "colorpicker", or a "color" that does not parse.
//
// Main thread only (the style colours are the active scheme's).
#pragma once

#include "FMX.Types.h"
#include "System.h"

extern const char16_t* const SColorPickerPageFileName;  // "colorpicker.html"
extern const char16_t* const SColorPickerLoadedScript;  // JSON.stringify({"IsLoaded": loaded,});

// The page's address with its parameters; empty when the web folder is not known or
// holds no page, in which case the form hides its web button and counts the page loaded.
String ColorPickerPageURL();
// Whether the loaded-script's result says the page is ready ("IsLoaded" true).
bool ColorPickerPageIsLoaded(const String& ScriptResult);
// The colour a page message picked, made opaque; false for anything else.
bool ColorPickerMessageColor(const String& Message, TAlphaColor& Color);
