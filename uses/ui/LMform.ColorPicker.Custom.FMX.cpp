#include "LMform.ColorPicker.Custom.FMX.h"

#include <memory>

#include "KV.JSONUtils.h"
#include "KV.StyleResource.FMX.h"
#include "KV.WebUtils.h"
#include "LM.Color.FMX.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

const char16_t* const SColorPickerPageFileName = u"colorpicker.html";
const char16_t* const SColorPickerLoadedScript = u"JSON.stringify({\"IsLoaded\": loaded,});";

namespace {

String ButtonColorParam(const char16_t* StyleColor) {
  const TAlphaColor C = TkvStyleResource::GetColor(StyleColor, u"");
  return UpperCase(Format(u"#%x", {int32_t(C & 0x00FFFFFFu)}));
}

}  // namespace

String ColorPickerPageURL() {
  const String Folder = ColorPickerWebFolder();
  if (Folder.empty()) return String();
  const String Folder1 = IncludeTrailingSlash(Folder);
  if (!FileExists(Folder1 + SColorPickerPageFileName)) return String();
  String URL = FilePathToFileURL(Folder1) + SColorPickerPageFileName;
  SetURLQueryParam(URL, u"buttonColor", ButtonColorParam(u"kv.window.bk2.clr"));
  SetURLQueryParam(URL, u"buttonColorHover", ButtonColorParam(u"kv.highlight.hot.clr"));
  SetURLQueryParam(URL, u"buttonColorActive", ButtonColorParam(u"kv.highlight.clr"));
  SetURLQueryParam(URL, u"buttonFGColor", ButtonColorParam(u"kv.window.text.clr"));
  SetURLQueryParam(URL, u"buttonFGColorActive", ButtonColorParam(u"kv.highlight.text.clr"));
  return URL;
}

bool ColorPickerPageIsLoaded(const String& ScriptResult) {
  std::unique_ptr<TkvJSONObject> J = TkvJSONObject::Parse(ScriptResult);
  return J && JSONReadBoolean(*J, u"IsLoaded");
}

bool ColorPickerMessageColor(const String& Message, TAlphaColor& Color) {
  std::unique_ptr<TkvJSONObject> J = TkvJSONObject::Parse(Message);
  if (!J || JSONReadString(*J, u"type") != u"colorpicker") return false;
  String Text = JSONReadString(*J, u"color");
  if (!Text.empty() && Text[0] == u'#') Text = u"$" + Text.substr(1);
  int64_t Value = 0;
  if (!TryStrToInt64(Text, Value)) return false;
  Color = TAlphaColor(uint64_t(Value) & 0xFFFFFFFFu) | 0xFF000000u;
  return true;
}
