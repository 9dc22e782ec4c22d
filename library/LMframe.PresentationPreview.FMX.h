// TFrame_PresentationPreview: previews what the operator picks in a library or the schedule (a
// presentation, a song, a scripture passage, a media item, a theme) in a presentation window
// of its own (dmPreview) with the full transport bar or the compact one. In composing mode,
// entered while a song or scripture is shown, further picks are merged into the shown
// presentation (a background video, picture or feed, a sound, a theme) instead of replacing
// it. The Load… members take a library list, build the presentation through the presentations
// loader and show it.
//
// LayoutOutputAndControls lays a picture and its full bar out in a container, the bar below
// the picture or, in a frame too low for both, beside it; the live preview frame uses it too.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "FMX.Objects.h"
#include "FMX.Types.h"
#include "LM.PresentationsTypes.h"

class TkvPresentation;
class TkvPresentationWin;
class TkvBaseSelector;
class TkvSlide;
class TkvStyledLayout;
class TkvLabel;
class TFrame_VideoControls;
class TFrame_VideoControlsMini;

// Scoped: the database converter's kinds (storage) spell their first member ctNone too.
enum class TkvComposedType : uint8_t { ctNone, ctMain, ctVideo, ctImage, ctFeed, ctAudio, ctTheme };
using TkvComposedTypes = TSet<TkvComposedType>;

// The part a presentation of Kind plays in a composed preview: themes ctTheme, video ctVideo,
// picture ctImage, feed ctFeed, audio ctAudio, songs and scripture ctMain, else ctNone.
TkvComposedType ComposedTypeOf(TkvPresentationType Kind);

// Lays Output (the picture grown by its stroke) and Bar out in Container for a picture of
// OutputSize's proportions, with Border at the left; SideBySide answers whether the bar went
// beside the picture (then Title is shown above the bar). Border may be narrowed for a bar
// wider than the container.
void LayoutOutputAndControls(bool& SideBySide, int32_t& Border, TControl* Container, TControl* Title,
                             TRectangle* Output, TFrame_VideoControls* Bar, const TRect& OutputSize);

class TFrame_PresentationPreview : public TFrame {
 public:
  explicit TFrame_PresentationPreview(TComponent* AOwner);
  // Detaches the compact bar from the presentation window first.
  ~TFrame_PresentationPreview() override;

  // --- Controls -------------------------------------------------------------------------------
  TkvStyledLayout* Layout_Main = nullptr;
  TFrame_VideoControls* Frame_VideoControls = nullptr;
  TLayout* Layout_PreviewArea = nullptr;
  TRectangle* Layout_Output = nullptr;
  TLayout* Panel_Empty = nullptr;
  TLayout* Panel_Preview = nullptr;
  TkvStyledLayout* Layout_Title = nullptr;
  TkvLabel* Label_Title = nullptr;
  TTimer* Timer_MouseLeave = nullptr;
  TkvStyledLayout* ToolBar_ResourcePreview = nullptr;
  TLayout* Layout_PlayerControls = nullptr;
  TFrame_VideoControlsMini* Frame_VideoControlsMini = nullptr;

  // --- Properties -----------------------------------------------------------------------------
  TkvPresentationWin* PresentationWin() const noexcept { return FPresentationWin; }
  // Makes the presentation window when there is none.
  TkvPresentationWin* WantPresentationWin();
  bool Composing() const noexcept { return FComposing; }
  // Unchanged, or turning on while no song or scripture is shown: nothing. Off forgets the
  // composed parts.
  void SetComposing(bool Value);
  TkvComposedTypes ComposedTypes() const noexcept { return FComposedTypes; }
  const TRect& OutputSize() const noexcept { return FOutputSize; }
  void SetOutputSize(const TRect& Value);
  TkvPresentationType PreviewType() const noexcept { return FPreviewType; }
  void SetPreviewType(TkvPresentationType Value) noexcept { FPreviewType = Value; }
  const String& ResourcePath() const noexcept { return FResourcePath; }
  void SetResourcePath(const String& Value) { FResourcePath = Value; }
  bool LockPlayerControls() const noexcept { return FLockPlayerControls; }
  TControl* FocusedControl() const noexcept { return FFocusedControl; }
  void SetFocusedControl(TControl* Value);
  bool LiveMute() const noexcept { return FLiveMute; }
  void SetLiveMute(bool Value) noexcept { FLiveMute = Value; }
  bool FullPlayer() const noexcept { return FFullPlayer; }
  void SetFullPlayer(bool Value);
  bool SideBySide() const noexcept { return FSideBySide; }
  bool Ready() const noexcept { return FReady; }
  void SetReady(bool Value);
  int32_t Border() const noexcept { return FBorder; }
  TkvPresentation* CurrentPresentation() const;
  TkvSlide* CurrentSlide() const;
  void SetCurrentSlide(TkvSlide* Value);
  float SnapHeight() const;
  String Title() const;
  void SetTitle(const String& Value);
  // A video, feed, disc or audio kind is shown.
  bool ValidPlayer() const;

  // --- Loading --------------------------------------------------------------------------------
  // The same uid as the shown one: brought up to Presentation in place (its slide number, row
  // ids and selection taken); else a copy is added. Shown, not from the start; answers the
  // presentation shown.
  TkvPresentation* LoadPresentation(TkvPresentation* Presentation);
  // The list's selection built by the loader into the controller's list and shown from the
  // start (nothing selected: the preview is cleared). Answers what is shown.
  TkvPresentation* LoadMedia(TkvBaseSelector* MediaSelector, TkvPresentation* GlobalTheme,
                             TkvPresentation* DefaultTheme);
  TkvPresentation* LoadPresentationFromSelector(TkvBaseSelector* PresentationSelector, TkvPresentation* GlobalTheme,
                                                TkvPresentation* DefaultTheme);
  TkvPresentation* LoadSong(TkvBaseSelector* SongSelector, TkvPresentation* GlobalTheme, TkvPresentation* DefaultTheme);
  TkvPresentation* LoadScripture(TkvBaseSelector* ScriptureSelector, TkvPresentation* GlobalTheme,
                                 TkvPresentation* DefaultTheme);
  // With a presentation with slides shown: a global theme becomes its global theme, any other
  // its default theme with the layouts reset.
  void LoadTheme(TkvPresentation* Theme);
  void LoadThemeFromSelector(TkvBaseSelector* PresentationSelector);
  // Composing only: the background (video, picture, feed) or the sound dropped.
  void RemoveBK();
  void RemoveAudio();
  void RemoveTheme() {}
  void Clear();
  // Stops the controller's media.
  void Reset();

  void SetFocus() override;
  // Never narrower or lower than the bar and the picture need.
  void SetBounds(float X, float Y, float AWidth, float AHeight) override;
  void UpdatePlayerMode();
  void LayoutPreview();

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void InitPreview();
  void ShowPresentation(TkvPresentation* Presentation, bool FromStart);
  void PlayPresentation(TkvPresentation* Presentation, bool FromStart);
  TkvPresentation* ShowBuilt(TkvPresentation* Presentation);

  TkvPresentationWin* FPresentationWin = nullptr;
  bool FComposing = false;
  TkvComposedTypes FComposedTypes;
  TRect FOutputSize{0, 0, 640, 480};
  TkvPresentationType FPreviewType = ptNone;
  String FResourcePath;
  bool FLockPlayerControls = true;
  TControl* FFocusedControl = nullptr;
  bool FLiveMute = false;
  bool FFullPlayer = false;
  bool FSideBySide = false;
  bool FReady = false;
  int32_t FBorder = 30;
  bool FInLayout = false;
};
