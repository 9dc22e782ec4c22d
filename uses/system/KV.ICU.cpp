/*
 * Keeps one table of function pointers into the ICU 72 shared libraries and fills or clears it as
 * those libraries are loaded and unloaded. A single module object, built on first use, passes the
 * library list to TkvLibLoader; the list's fixup callbacks set the pointers and its unfix
 * callbacks null them again. The public functions reload, unload or query that object, so they all
 * share its handles, success flag and error text. Code that calls through the pointers has to get
 * the module loaded first, for instance by way of CheckForErrors, because touching a pointer
 * starts nothing.
 */
#include "KV.ICU.h"

namespace ICU {

// These are constant-initialized, so they are null before any constructor of a global object runs,
// and a load started from such a constructor is not overwritten later.
Tucol_open ucol_open = nullptr;
Tucol_close ucol_close = nullptr;
Tucol_strcoll ucol_strcoll = nullptr;
Tucol_strcollUTF8 ucol_strcollUTF8 = nullptr;
Tucol_setAttribute ucol_setAttribute = nullptr;
Tucol_getAttribute ucol_getAttribute = nullptr;
Tucol_getLocaleByType ucol_getLocaleByType = nullptr;
Tucol_getDisplayName ucol_getDisplayName = nullptr;
Tucol_getAvailable ucol_getAvailable = nullptr;
Tucol_countAvailable ucol_countAvailable = nullptr;
Tucol_getKeywords ucol_getKeywords = nullptr;
Tucol_getKeywordValues ucol_getKeywordValues = nullptr;
Tucol_getKeywordValuesForLocale ucol_getKeywordValuesForLocale = nullptr;
Tucol_openAvailableLocales ucol_openAvailableLocales = nullptr;
Tuloc_canonicalize uloc_canonicalize = nullptr;
Tuloc_getName uloc_getName = nullptr;
Tuloc_forLanguageTag uloc_forLanguageTag = nullptr;
Tuenum_close uenum_close = nullptr;
Tuenum_count uenum_count = nullptr;
Tuenum_unext uenum_unext = nullptr;
Tuenum_next uenum_next = nullptr;
Tuenum_reset uenum_reset = nullptr;
Tu_errorName u_errorName = nullptr;
Tu_charType u_charType = nullptr;
Tu_tolower u_tolower = nullptr;
Tu_toupper u_toupper = nullptr;
Tu_strToUpper u_strToUpper = nullptr;
Tu_strToLower u_strToLower = nullptr;
Tu_isUWhiteSpace u_isUWhiteSpace = nullptr;
Tu_isWhitespace u_isWhitespace = nullptr;
Tubrk_open ubrk_open = nullptr;
Tubrk_close ubrk_close = nullptr;
Tubrk_first ubrk_first = nullptr;
Tubrk_next ubrk_next = nullptr;
Tucnv_open ucnv_open = nullptr;
Tucnv_close ucnv_close = nullptr;
Tucnv_toUChars ucnv_toUChars = nullptr;
Tucnv_setToUCallBack ucnv_setToUCallBack = nullptr;
TUConverterToUCallback UCNV_TO_U_CALLBACK_STOP = nullptr;
Tuloc_getLocaleForLCID uloc_getLocaleForLCID = nullptr;

}  // namespace ICU

namespace {

using namespace ICU;

// F is deduced as the bare function type, so each pointer keeps its own signature and the callers
// below need no casts.
template <typename F>
bool Bind(void* Handle, const char16_t* Name, F*& Stub) {
  return TkvLibLoader::FixupStub(Handle, Name, Stub);
}

// Names are bound in this order; the first missing one stops the binding.
bool FixupIcuIn(void* H) {
  // ICU exports its C functions with the major version as a suffix, so these names and the sonames
  // in ICULibraries have to change together.
  return Bind(H, u"ucol_open_72", ucol_open) && Bind(H, u"ucol_close_72", ucol_close) &&
         Bind(H, u"ucol_strcoll_72", ucol_strcoll) && Bind(H, u"ucol_strcollUTF8_72", ucol_strcollUTF8) &&
         Bind(H, u"ucol_setAttribute_72", ucol_setAttribute) && Bind(H, u"ucol_getAttribute_72", ucol_getAttribute) &&
         Bind(H, u"ucol_getLocaleByType_72", ucol_getLocaleByType) &&
         Bind(H, u"ucol_getDisplayName_72", ucol_getDisplayName) &&
         Bind(H, u"ucol_getAvailable_72", ucol_getAvailable) &&
         Bind(H, u"ucol_countAvailable_72", ucol_countAvailable) && Bind(H, u"ucol_getKeywords_72", ucol_getKeywords) &&
         Bind(H, u"ucol_getKeywordValues_72", ucol_getKeywordValues) &&
         Bind(H, u"ucol_getKeywordValuesForLocale_72", ucol_getKeywordValuesForLocale) &&
         Bind(H, u"ucol_openAvailableLocales_72", ucol_openAvailableLocales);
}

// The enumerations that the ucol_ functions return are read and closed with the uenum_ functions
// bound here, so collation code needs both libraries. If u_charType_72 were missing, u_errorName
// would already be set while u_tolower and everything after it kept its old value.
bool FixupIcuUc(void* H) {
  return Bind(H, u"uloc_canonicalize_72", uloc_canonicalize) && Bind(H, u"uloc_getName_72", uloc_getName) &&
         Bind(H, u"uloc_forLanguageTag_72", uloc_forLanguageTag) && Bind(H, u"uenum_close_72", uenum_close) &&
         Bind(H, u"uenum_count_72", uenum_count) && Bind(H, u"uenum_unext_72", uenum_unext) &&
         Bind(H, u"uenum_next_72", uenum_next) && Bind(H, u"uenum_reset_72", uenum_reset) &&
         Bind(H, u"u_errorName_72", u_errorName) && Bind(H, u"u_charType_72", u_charType) &&
         Bind(H, u"u_tolower_72", u_tolower) && Bind(H, u"u_toupper_72", u_toupper) &&
         Bind(H, u"u_strToUpper_72", u_strToUpper) && Bind(H, u"u_isUWhiteSpace_72", u_isUWhiteSpace) &&
         Bind(H, u"u_strToLower_72", u_strToLower) && Bind(H, u"u_isWhitespace_72", u_isWhitespace) &&
         Bind(H, u"ubrk_open_72", ubrk_open) && Bind(H, u"ubrk_close_72", ubrk_close) &&
         Bind(H, u"ubrk_first_72", ubrk_first) && Bind(H, u"ubrk_next_72", ubrk_next) &&
         Bind(H, u"ucnv_open_72", ucnv_open) && Bind(H, u"ucnv_close_72", ucnv_close) &&
         Bind(H, u"ucnv_toUChars_72", ucnv_toUChars) && Bind(H, u"ucnv_setToUCallBack_72", ucnv_setToUCallBack) &&
         Bind(H, u"UCNV_TO_U_CALLBACK_STOP_72", UCNV_TO_U_CALLBACK_STOP) &&
         Bind(H, u"uloc_getLocaleForLCID_72", uloc_getLocaleForLCID);
}

// Resets every pointer of FixupIcuUc, however far the binding got; a pointer added there needs its
// line here, or it would dangle after an unload.
void UnfixIcuUc() {
  uloc_canonicalize = nullptr;
  uloc_getName = nullptr;
  uloc_forLanguageTag = nullptr;
  uenum_close = nullptr;
  uenum_count = nullptr;
  uenum_unext = nullptr;
  uenum_next = nullptr;
  uenum_reset = nullptr;
  u_errorName = nullptr;
  u_charType = nullptr;
  u_tolower = nullptr;
  u_toupper = nullptr;
  u_strToUpper = nullptr;
  u_strToLower = nullptr;
  u_isUWhiteSpace = nullptr;
  u_isWhitespace = nullptr;
  ubrk_open = nullptr;
  ubrk_close = nullptr;
  ubrk_first = nullptr;
  ubrk_next = nullptr;
  ucnv_open = nullptr;
  ucnv_close = nullptr;
  ucnv_toUChars = nullptr;
  ucnv_setToUCallBack = nullptr;
  UCNV_TO_U_CALLBACK_STOP = nullptr;
  uloc_getLocaleForLCID = nullptr;
}

void UnfixIcuIn() {
  ucol_open = nullptr;
  ucol_close = nullptr;
  ucol_strcoll = nullptr;
  ucol_strcollUTF8 = nullptr;
  ucol_setAttribute = nullptr;
  ucol_getAttribute = nullptr;
  ucol_getLocaleByType = nullptr;
  ucol_getDisplayName = nullptr;
  ucol_getAvailable = nullptr;
  ucol_countAvailable = nullptr;
  ucol_getKeywords = nullptr;
  ucol_getKeywordValues = nullptr;
  ucol_getKeywordValuesForLocale = nullptr;
  ucol_openAvailableLocales = nullptr;
  // Clears the other library's pointers as well, so none of the table stays callable once this one
  // is gone.
  UnfixIcuUc();
}

// The module's state: its table's handles, whether the load succeeded, the errors.
struct TICUModule {
  TkvLibHandles Handles;
  String Errors;
  bool Loaded = false;

  TICUModule() { DoLoad(u""); }
  ~TICUModule() { DoUnload(); }

  bool DoLoad(const String& Folder) {
    Loaded = TkvLibLoader::Load(Folder, Handles, ICULibraries(), Errors);
    // A load also counts as failed when there is no handle for the first entry, the data library;
    // whatever was loaded is released again so that no pointers stay bound while Loaded is false.
    if (Loaded && (Handles.empty() || !Handles[0])) {
      TkvLibLoader::Unload(Handles, ICULibraries());
      Loaded = false;
    }
    return Loaded;
  }
  // Runs from the destructor too, possibly after an explicit unload, so it may be handed a table
  // that was already released.
  void DoUnload() {
    TkvLibLoader::Unload(Handles, ICULibraries());
    Errors.clear();
    Loaded = false;
  }
};

// The constructor calls ICULibraries(), so that list is completed before this object and destroyed
// after it, which lets the destructor still use it at exit.
TICUModule& Module() {
  static TICUModule module;
  return module;
}

}  // namespace

const TkvLibItems& ICULibraries() {
  // The data library must stay first, since DoLoad tests Handles[0]; it has no callbacks because
  // no function is bound from it.
  static const TkvLibItems items = {
      {u"libicudata.so.72", {}, {}, {}, {}},
      {u"libicui18n.so.72", FixupIcuIn, UnfixIcuIn, {}, {}},
      {u"libicuuc.so.72", FixupIcuUc, UnfixIcuUc, {}, {}},
  };
  return items;
}

bool ICULoadLibraries(const String& Folder) {
  TICUModule& m = Module();
  // When this is the first use, Module() has just loaded the system's libraries, and they are
  // dropped here before Folder is tried. Pointers copied earlier are stale afterwards.
  m.DoUnload();
  return m.DoLoad(Folder);
}

// Nothing loads the table again by itself after this, as the constructor runs once; only
// ICULoadLibraries does.
void ICUUnloadLibraries() { Module().DoUnload(); }

bool ICULoaded() { return Module().Loaded; }

void TkvICUDependecies::CheckForErrors() {
  TICUModule& m = Module();
  if (!m.Loaded) TkvLibLoader::RaiseException(m.Errors);
}

// Does not start the module: until the table is loaded the result is an empty string. Once it is,
// 15 gives "U_BUFFER_OVERFLOW_ERROR".
String ICUErrorName(ICU::UErrorCode Status) {
  const char* name = ICU::u_errorName ? ICU::u_errorName(Status) : nullptr;
  return name ? UTF8ToUTF16(name) : String();
}
