/*
 * Fills the theme library's tree with its top items and tells which kind of theme is selected.
 * Loads go through LoadThemeType, which clears the items and rebuilds them in one update batch.
 * The kind travels as the Tag of its item, and SelectedThemeType reads it back from there.
 */
#include "LMctrl.ThemeLibrary.FMX.h"

#include "LM.Database.h"
#include "System.ResStrings.h"

namespace {

const TResStringRec SThemesTitle{u"SThemeLibraryTitle", u"THEMES"};
const TResStringRec SSongThemes{u"SThemeLibrarySong", u"Song"};
const TResStringRec SScriptureThemes{u"SThemeLibraryScripture", u"Scripture"};
const TResStringRec SPresentationThemes{u"SThemeLibraryPresentation", u"Presentation"};

}  // namespace

TkvThemeLibrary::TkvThemeLibrary(TComponent* AOwner) : TkvLibrarySelector(AOwner) {
  SetResourceType(lrtThemes);
  FHideMoreAvailable = true;
  LoadDefaults();
  SetLibraryTitle(LoadResString(SThemesTitle));
}

void TkvThemeLibrary::LoadDefaults() { LoadThemeType(ptTheme); }

void TkvThemeLibrary::LoadThemeType(TkvPresentationType ThemeType) {
  BeginUpdate();
  try {
    ClearLibraryItems();
    // ptTheme matches none of the three kinds, so One is false and LoadDefaults gets all of them.
    const bool One = ThemeType == ptPresentationTheme || ThemeType == ptSongTheme || ThemeType == ptScriptureTheme;
    if (!One || ThemeType == ptSongTheme) AddLibraryItem(LoadResString(SSongThemes), u"song", ptSongTheme);
    if (!One || ThemeType == ptScriptureTheme)
      AddLibraryItem(LoadResString(SScriptureThemes), u"scripture", ptScriptureTheme);
    if (!One || ThemeType == ptPresentationTheme)
      AddLibraryItem(LoadResString(SPresentationThemes), u"presentation", ptPresentationTheme);
    // Tag 256 is above the range of the uint8_t enum, so it cannot equal a theme kind.
    if (!FHideMoreAvailable) AddLibraryItem(u"More Available...", String(), 256);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

int32_t TkvThemeLibrary::SelectedThemeType() {
  const TkvLibraryItem* Item = SelectedLibraryItem();
  return Item ? Item->Tag : 0;
}
