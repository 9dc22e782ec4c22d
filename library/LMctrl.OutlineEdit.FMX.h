// TkvOutlineEdit: the front of the outline editor, which shows the slides of a presentation as
// one text (in selector mode a read-only display used as a selector). The editor itself comes
// with the presentation editor, which registers its create method here; until then Create
// makes the stand-in TkvOutlineEditEmpty, an empty read-only view that keeps the selector mode
// it is given and shows nothing: it counts the slides of the presentation it is given, so that
// its active slide index moves over them as the editor's would.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "FMX.Controls.h"
#include "FMX.Types.h"

class TkvPresentation;

class TkvOutlineEdit : public TControl {
 public:
  using TCreateMethod = std::function<TkvOutlineEdit*(TComponent* AOwner)>;

  explicit TkvOutlineEdit(TComponent* AOwner) : TControl(AOwner) {}

  virtual bool SelectorMode() const = 0;
  virtual void SetSelectorMode(bool Value) = 0;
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

  // The editor the registered create method makes, else the stand-in.
  static TkvOutlineEdit* Create(TComponent* AOwner);
  // Replaces the create method; an empty one brings the stand-in back.
  static void RegisterDefaultCreateMethod(TCreateMethod CreateMethod);

 private:
  String FImageCollectionName;
};

class TkvOutlineEditEmpty : public TkvOutlineEdit {
 public:
  explicit TkvOutlineEditEmpty(TComponent* AOwner);
  bool SelectorMode() const override { return FSelectorMode; }
  void SetSelectorMode(bool Value) override { FSelectorMode = Value; }
  bool ReadOnly() const noexcept { return true; }
  void UpdatePresentation(TkvPresentation* Presentation, bool WantSelected) override;
  int32_t ActiveSlideIndex() const override { return FActiveSlideIndex; }
  void SetActiveSlideIndex(int32_t Value) override;

 private:
  bool FSelectorMode = false;
  int32_t FSlideCount = 0;
  int32_t FActiveSlideIndex = -1;
};
