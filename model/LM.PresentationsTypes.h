// The presentation model's shared vocabulary: the enumerations and sets of presentations,
// slides, elements and resources, and the event types of the show's editors. The orders
// are stored (presentation database, media library, style values), so they never change:
// a member's ordinal is its position, a set holds bit n for the member of ordinal n.
#pragma once

#include <cstdint>
#include <functional>

#include "LM.Database.h"
#include "System.h"

// TkvPresentationType lives with the data layer (LM.Database.h), which stores it.
using TkvPresentationTypes = TSet<TkvPresentationType>;

enum TkvPresentationPasteItem : uint8_t { piSelectedElements, piSelectedSlides, piElementStyle };

enum TkvLiveSpellUpdateState : uint8_t { lsusUndefined, lsusFocusedElement, lsusSlide };

enum TkvMasterOverrideFlag : uint8_t { mofDims, mofBackground, mofForeground, mofLayerOrder, mofText, mofShape };
using TkvMasterOverrides = TSet<TkvMasterOverrideFlag>;

enum TkvSlideAdvanceType : uint8_t { saClick, saAuto, saDelay };

// The five media kinds hold ordinals 1 to 5 here and in TkvPresentationType,
// TkvSlideElementType and TkvShowResourceType; ordinal 0 means none.
enum TkvMediaType : uint8_t { mtNone, mtVideo, mtImage, mtFeed, mtDVD, mtAudio };

enum TkvSlideElementStyleType : uint8_t {
  estNone,
  estDefault,
  estText,
  estPresentation,
  estSong,
  estScripture,
  estTitle,
  estSubTitle,
  estCopyright,
  estMedia,
  estFoldBack,
  estFoldBackNextItem,
  estFoldBackClock,
  estNurseryAlert,
  estMessageAlert,
  estFoldBackSI
};

enum TkvSlideElementType : uint8_t {
  etNone,
  etVideo,
  etImage,
  etFeed,
  etDVD,
  etAudio,
  etText,
  etShape,
  etWeb,
  etComment,
  etPlaceHolder,
  etFoldBackTarget,
  etPowerPoint,
  etBuildVideoControl,
  etBuildVideo
};
using TkvSlideElementTypes = TSet<TkvSlideElementType>;

enum TkvShowResourceType : uint8_t {
  rtNone,
  rtVideo,
  rtImage,
  rtFeed,
  rtDVD,
  rtAudio,
  rtText,
  rtCommentBK,
  rtColor,
  rtGradient,
  rtPowerPoint,
  rtFoldBackTarget,
  rtWeb,
  rtShape,
  rtBuildVideoControl,
  rtBuildVideo
};

enum TkvShowResourceChangeFlag : uint8_t { cfInvalidate, cfChanged, cfDimsChanged };
using TkvShowResourceChangeFlags = TSet<TkvShowResourceChangeFlag>;

enum TkvElementVertAlignment : uint8_t { evaTop, evaCenter, evaBottom };

// What a full spell check walks: the whole presentation, the selected slide, or the selected
// text elements of the selected slide.
enum TkvSpellCheckScope : uint8_t { scsPresentation, scsSlide, scsSelectedTextElement };

enum TkvSlideElementSizer : uint8_t {
  esNone,
  esMove,
  esHandle,
  esRotate,
  esTopLeft,
  esTopCenter,
  esTopRight,
  esRightCenter,
  esBottomRight,
  esBottomCenter,
  esBottomLeft,
  esLeftCenter
};

enum TkvElementBorder : uint8_t { ebNone, ebLine, ebPictureFrame };

enum TkvElementBorderJoin : uint8_t { ebjRound, ebjMitter, ebjBevel };

enum TkvElementBorderPosition : uint8_t { ebpOuter, ebpCenter, ebpInner };

enum TkvElementTextAutoSize : uint8_t { tasNone, tasText, tasElement };

enum TkvGoLiveState : uint8_t {
  lsNone,
  lsPaint,
  lsNextPresentation,
  lsSlide,
  lsBlack,
  lsUnBlack,
  lsClear,
  lsUnClear,
  lsLogo,
  lsUnLogo,
  lsNextPresSaveBookMark,
  lsRestoreBookMark,
  lsOptions,
  lsRestoreOptions,
  lsReset
};

enum TkvElementPainterType : uint8_t { eptBackground, eptForeground, eptShape };

enum TkvPlayBackAttribute : uint8_t {
  pbaSeeking,
  pbaNextPrev,
  pbaProgress,
  pbaProgressEnabled,
  pbaPlayPause,
  pbaChapters,
  pbaMenu,
  pbaRepeating,
  pbaAudio,
  pbaTime,
  pbaBlackOrLogo
};
using TkvPlayBackAttributes = TSet<TkvPlayBackAttribute>;

enum TkvPlayBackState : uint8_t { pbsStopped, pbsPaused, pbsPlaying };

enum TkvElementSelectionMoveFlag : uint8_t { esmfBringToFront, esmfSendToBack, esmfMoveUp, esmfMoveDown };
using TkvElementSelectionMoveFlags = TSet<TkvElementSelectionMoveFlag>;

enum TkvFillSection : uint8_t { fsBackground, fsElement, fsText, fsMedia };

enum TkvMediaUsageType : uint8_t { mutAutomatic, mutBackground, mutForeground };

enum TkvTriState : uint8_t { tsAutomatic, tsTrue, tsFalse };

enum TkvPresentationDisplayMode : uint8_t {
  dmEdit,
  dmPreview,
  dmPreviewEdit,
  dmLive,
  dmFoldBack,
  dmPreviewTransition,
  dmPreviewEditorTransition,
  dmThumbs
};

enum TkvPresentationDisplayType : uint8_t { dtMain, dtFoldBack, dtAltOutput };
using TkvPresentationDisplayTypes = TSet<TkvPresentationDisplayType>;

enum TkvResourceContext : uint8_t {
  rSong,
  rScripture,
  rMedia,
  rPresentation,
  rTheme,
  rVideo,
  rImage,
  rAudio,
  rFeed,
  rDVD,
  rSongTheme,
  rScriptureTheme,
  rPresentationTheme,
  rPowerPoint,
  rNone,
  rMultipleSong,
  rMultipleScripture,
  rMultipleMedia,
  rMultiplePresentation,
  rMultipleTheme,
  rSongOnline,
  rScriptureOnline,
  rMediaOnline
};

enum TkvPresentationAssignFlag : uint8_t { patWantTheme, patFromMaster, patSelectionCopy, patFlatten };
using TkvPresentationAssignFlags = TSet<TkvPresentationAssignFlag>;

// Asked before the show's editor gives up the focus; clearing Allow keeps it.
using TkvShowKillFocusEvent = std::function<void(TObject* Sender, bool& Allow)>;
// The live spelling check has new results for the focused element or the whole slide.
using TkvShowLiveSpellUpdateEvent =
    std::function<void(TObject* Sender, TkvLiveSpellUpdateState State, bool TextChanged)>;
// A misspelled word was clicked; ContextPopup is the menu to fill with suggestions.
using TkvMisspelledWordClickedEvent =
    std::function<void(TObject* Sender, const String& MisspelledWord, int32_t MisspelledWordIndex, void* ContextPopup)>;
