// The prompt for a new sort-order language when a library's language is not supported
// on this computer: the texts it shows and the handling of its answer. The window itself
// belongs to the user-interface layer, which registers its show method at start; until
// it does, the prompt answers Cancel (2) and is written to the troubleshooting log.
#pragma once
#include <cstdint>
#include <functional>
#include "System.h"

// What the window shows; LocaleName goes in as the proposed language and comes back as
// the one the user chose.
struct TlmConvertDBLocaleDlgInfo {
  String Title;         // "Database Sort Order Unsupported"
  String SubTitle;      // "Database conversion required"
  String DatabaseInfo;  // the profile name, a blank and the explanation
  String LocaleInfo;    // "<display name> [<locale name>]"
  String Prompt;
  String LocaleName;
};

// Shows the window modally and returns its modal result (1 OK, 2 Cancel).
using TlmConvertDBLocaleDlgShowMethod = std::function<int32_t(TlmConvertDBLocaleDlgInfo& Info)>;

class TForm_ConvertDBLocaleDlg {
 public:
  TForm_ConvertDBLocaleDlg() = delete;
  // The last registration wins; an empty method unregisters.
  static void RegisterDefaultShowMethod(TlmConvertDBLocaleDlgShowMethod ShowMethod);
  // The modal result; with OK (1) NewLocaleName becomes the chosen language, otherwise it
  // stays as it was.
  static int32_t PromptForLocale(const String& ProfileName, const String& OrgLocaleName,
                                 const String& OrgLocaleDisplayName, String& NewLocaleName);
};
