// The themes built in code: the blank song, scripture and presentation themes, the global
// themes of each output and of the nursery and message layers, the sample presentations of the
// output options and the presentations that show nursery and message alerts. One constructor
// builds every kind with its slides, elements, rectangles, colours and tokens; the sample texts
// seen while a theme is edited or previewed are filled by ThemeContextChanged.
#pragma once

#include <cstdint>

#include "LM.Presentations.h"

// Stored by ordinal.
enum TkvThemeType : uint8_t {
  ttLiveGlobals,
  ttFoldBackGlobals,
  ttNurseryGlobals,
  ttSongTheme,
  ttScriptureTheme,
  ttPresentationTheme,
  ttLiveOptions,
  ttFoldBackOptions,
  ttNurseryOptions,
  ttNurseryDisplay,
  ttMessageGlobals,
  ttMessageOptions,
  ttMessageDisplay,
  ttAltGlobals,
  ttAltOptions
};
constexpr int32_t ThemeTypeCount = 15;

class TlmThemeBase : public TkvPresentation {
 public:
  // A theme of the kind for ShowController (added to its presentation list, which owns it from
  // then on) or, with ShowController null, for no list (the caller frees it). Built while
  // loading: the load ends when the constructor does, also on an exception.
  TlmThemeBase(TkvShowControllerBase* ShowController, TkvThemeType ThemeType);

  TkvThemeType ThemeType() const { return FThemeType; }

  // Every presentation is accepted.
  static bool IsValidTheme(TkvPresentation* Theme);
  // Fills the sample texts of a theme-type presentation under its lock and inside a load, then
  // re-links it to its themes; nothing for other presentations (the alert displays included).
  static void ThemeContextChanged(TkvPresentation* Presentation);
  using TkvPresentation::ThemeContextChanged;

  // The two background pictures of the options samples, found beside the program.
  static String OptionsBackgroundFileName(int32_t Index);

 private:
  // Aspect: the controller's output aspect, read before the presentation is made.
  TlmThemeBase(TkvShowControllerBase* ShowController, TkvThemeType ThemeType, double Aspect);

  TkvThemeType FThemeType;
};

// The base of the fifteen kinds: each can be made by class reference (ThemeClassOf).
class TlmThemeBaseType : public TlmThemeBase {
 protected:
  using TlmThemeBase::TlmThemeBase;
};

// A theme class reference: makes a theme of its kind for the controller (null for none).
using TlmThemeClass = TlmThemeBaseType* (*)(TkvShowControllerBase* ShowController);

template <TkvThemeType Kind>
class TlmThemeKind final : public TlmThemeBaseType {
 public:
  explicit TlmThemeKind(TkvShowControllerBase* ShowController) : TlmThemeBaseType(ShowController, Kind) {}
  static TlmThemeBaseType* Create(TkvShowControllerBase* ShowController) { return new TlmThemeKind(ShowController); }
};

using TlmLiveGlobalTheme = TlmThemeKind<ttLiveGlobals>;
using TlmAltGlobalTheme = TlmThemeKind<ttAltGlobals>;
using TlmFoldBackGlobalTheme = TlmThemeKind<ttFoldBackGlobals>;
using TlmNurseryGlobalTheme = TlmThemeKind<ttNurseryGlobals>;
using TlmMessageGlobalTheme = TlmThemeKind<ttMessageGlobals>;
using TlmSongTheme = TlmThemeKind<ttSongTheme>;
using TlmScriptureTheme = TlmThemeKind<ttScriptureTheme>;
using TlmPresentationTheme = TlmThemeKind<ttPresentationTheme>;
using TlmLiveOptionsTheme = TlmThemeKind<ttLiveOptions>;
using TlmAltOptionsTheme = TlmThemeKind<ttAltOptions>;
using TlmFoldBackOptionsTheme = TlmThemeKind<ttFoldBackOptions>;
using TlmNurseryOptionsTheme = TlmThemeKind<ttNurseryOptions>;
using TlmMessageOptionsTheme = TlmThemeKind<ttMessageOptions>;
using TlmNurseryDisplay = TlmThemeKind<ttNurseryDisplay>;
using TlmMessageDisplay = TlmThemeKind<ttMessageDisplay>;

// The class of a stored theme type ordinal; null for an ordinal outside 0..14.
TlmThemeClass ThemeClassOf(int32_t ThemeTypeOrdinal);
