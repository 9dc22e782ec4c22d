// TkvOutlineEdit: the front of the outline editor, which shows the slides of a presentation as
// one text (in selector mode a read-only display used as a selector). The editor itself comes
// with the presentation editor, which registers its create method here; until then Create
// makes the stand-in TkvOutlineEditEmpty, an empty read-only view that keeps the selector mode
// and editing rules it is given and shows nothing: it counts the slides of the presentation it is given, so that
// its active slide index moves over them as the editor's would. It takes no focus, no pointer
// and no drags, holds no presentation, and changes none (its Add… and MoveSelectedItems
// answer false).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "FMX.Controls.h"
#include "FMX.Types.h"

class TkvFileSelector;
class TkvPresentation;
class TkvPresentationSelector;
class TkvScriptureSelector;
class TkvSongSelector;

class TkvOutlineEdit : public TControl {
 public:
  using TCreateMethod = std::function<TkvOutlineEdit*(TComponent* AOwner)>;

  explicit TkvOutlineEdit(TComponent* AOwner) : TControl(AOwner) {}

  virtual bool SelectorMode() const = 0;
  virtual void SetSelectorMode(bool Value) = 0;
  // The editing rules of the stacked layouts' live outline: the editor may stand with no
  // slide selected, several slides may be selected, and slides may be dragged and deleted.
  virtual bool NoSelectionValid() const = 0;
  virtual void SetNoSelectionValid(bool Value) = 0;
  virtual bool MultiSelect() const = 0;
  virtual void SetMultiSelect(bool Value) = 0;
  virtual bool CanDragAndDelete() const = 0;
  virtual void SetCanDragAndDelete(bool Value) = 0;
  // Shows Presentation's slides as outline text (nil: nothing), its first slide active;
  // WantSelected: the presentation's selected slides are selected in the text.
  virtual void UpdatePresentation(TkvPresentation* Presentation, bool WantSelected) = 0;
  // The current slide, 0-based; -1 when no slide is current. Setting an index outside the
  // slides changes nothing.
  virtual int32_t ActiveSlideIndex() const = 0;
  virtual void SetActiveSlideIndex(int32_t Value) = 0;
  // The compatibility fonts changed: the text is laid out again with them (nothing to lay out
  // in a view that shows no text).
  virtual void SuperfontsChanged() {}
  // The image collection of the slide pictures beside the text.
  const String& ImageCollectionName() const noexcept { return FImageCollectionName; }
  void SetImageCollectionName(const String& Value) { FImageCollectionName = Value; }

  // The presentation shown (nil: none).
  virtual TkvPresentation* Presentation() const = 0;
  // The 1-based number of the current slide (0: none), and how many slides are selected.
  virtual int32_t SelectedIndex() const = 0;
  virtual int32_t SelectedCount() const = 0;
  // The uid of slide SlideIndex (0-based); empty when there is no such slide.
  virtual String GetSlideUID(int32_t SlideIndex) const = 0;
  // Where the drag being dropped lands (a 0-based slide index) and whether it lands between
  // slides (as new slides) rather than onto one; ClearDragStuff ends the drag's marks.
  virtual int32_t DragIndex() const = 0;
  virtual bool DropNew() const = 0;
  virtual void ClearDragStuff() = 0;
  // A drop from the library lists at the slide index Index (-1 for a theme: every slide),
  // and the editor's selected slides moved before Index. True when the presentation changed.
  virtual bool AddMedia(TkvFileSelector* MediaSelector, int32_t Index) = 0;
  virtual bool AddTheme(TkvPresentationSelector* ThemeSelector, int32_t Index) = 0;
  virtual bool AddSongsFromSelector(TkvSongSelector* SongSelector, int32_t Index) = 0;
  virtual bool AddScripture(TkvScriptureSelector* ScriptureSelector, int32_t Index, TkvPresentation* GlobalTheme) = 0;
  virtual bool AddPresentationFromSelector(TkvPresentationSelector* PresentationSelector, int32_t Index) = 0;
  virtual bool MoveSelectedItems(int32_t Index) = 0;

  // The current slide changed while the editor has the focus; in selector mode, the slides'
  // content was changed by editing (OnShowChanged).
  TNotifyEvent OnActiveSlideChange;
  TNotifyEvent OnShowChanged;
  // A drag over the slide with index Index (0-based): the owner says whether it may land
  // between slides as new ones (AcceptNew) or onto that slide (AcceptOver); both false on entry.
  using TDragOverExEvent = std::function<void(TObject* Sender, const TDragObject& Data, const TPointF& Point,
                                              int32_t Index, bool& AcceptNew, bool& AcceptOver)>;
  TDragOverExEvent OnDragOverEx;

  // Reports: SetPresentation loads Presentation as the editor's text (nil empties it), not
  // owned; RenderedHTML answers that text as light HTML (bold, italic and underline tags,
  // CR LF line ends, "<", ">" and "&" escaped). This base renders the text elements of the
  // presentation's content ("CONTENT_..." elements), slide by slide in order, with an empty
  // line between slides; an editor with a text of its own renders that.
  virtual void SetPresentation(TkvPresentation* Presentation) { FRenderedPresentation = Presentation; }
  virtual String RenderedHTML() const;

  // The editor the registered create method makes, else the stand-in.
  static TkvOutlineEdit* Create(TComponent* AOwner);
  // Replaces the create method; an empty one brings the stand-in back.
  static void RegisterDefaultCreateMethod(TCreateMethod CreateMethod);

 private:
  String FImageCollectionName;
  TkvPresentation* FRenderedPresentation = nullptr;
};

class TkvOutlineEditEmpty : public TkvOutlineEdit {
 public:
  explicit TkvOutlineEditEmpty(TComponent* AOwner);
  bool SelectorMode() const override { return FSelectorMode; }
  void SetSelectorMode(bool Value) override { FSelectorMode = Value; }
  bool NoSelectionValid() const override { return FNoSelectionValid; }
  void SetNoSelectionValid(bool Value) override { FNoSelectionValid = Value; }
  bool MultiSelect() const override { return FMultiSelect; }
  void SetMultiSelect(bool Value) override { FMultiSelect = Value; }
  bool CanDragAndDelete() const override { return FCanDragAndDelete; }
  void SetCanDragAndDelete(bool Value) override { FCanDragAndDelete = Value; }
  bool ReadOnly() const noexcept { return true; }
  void UpdatePresentation(TkvPresentation* Presentation, bool WantSelected) override;
  int32_t ActiveSlideIndex() const override { return FActiveSlideIndex; }
  void SetActiveSlideIndex(int32_t Value) override;
  TkvPresentation* Presentation() const override { return nullptr; }
  int32_t SelectedIndex() const override { return FActiveSlideIndex + 1; }
  int32_t SelectedCount() const override { return 0; }
  String GetSlideUID(int32_t) const override { return String(); }
  int32_t DragIndex() const override { return -1; }
  bool DropNew() const override { return false; }
  void ClearDragStuff() override {}
  bool AddMedia(TkvFileSelector*, int32_t) override { return false; }
  bool AddTheme(TkvPresentationSelector*, int32_t) override { return false; }
  bool AddSongsFromSelector(TkvSongSelector*, int32_t) override { return false; }
  bool AddScripture(TkvScriptureSelector*, int32_t, TkvPresentation*) override { return false; }
  bool AddPresentationFromSelector(TkvPresentationSelector*, int32_t) override { return false; }
  bool MoveSelectedItems(int32_t) override { return false; }

 private:
  bool FSelectorMode = false;
  bool FNoSelectionValid = false;
  bool FMultiSelect = false;
  bool FCanDragAndDelete = false;
  int32_t FSlideCount = 0;
  int32_t FActiveSlideIndex = -1;
};
