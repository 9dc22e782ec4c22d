// TkvText: the class library's text shape with two additions.
//   TextResource: a brush by style name whose colour the text takes (the shape's own Color
//     when the name resolves to no brush). The name is looked up as the class library
//     looks up brush resources and, when that finds no brush object, as a colour element
//     of the kit's style in the active interface colour scheme, so that the text follows
//     the scheme without a selector; a change of the resource or of the scheme repaints.
//   Stretch: the whole text, measured on one line, is scaled independently in both
//     directions to fill the shape exactly (nothing is drawn for an empty text or a shape
//     no wider or higher than 0.01).
// While painting, the shape's change flag is held so that the settings made for the paint
// start no layout pass of their own.
//
// User-interface thread only.
#pragma once

#include <memory>

#include "FMX.Graphics.h"
#include "FMX.Objects.h"

class TkvText : public TText {
 public:
  explicit TkvText(TComponent* AOwner);
  ~TkvText() override;

  TBrushResource* TextResource() const noexcept { return FTextResource.get(); }
  void SetTextResource(TBrushResource* Value) { FTextResource->Assign(Value); }
  bool Stretch() const noexcept { return FStretch; }
  void SetStretch(bool Value);
  using TText::IsChanging;
  using TText::SetIsChanging;
  // The colour the text paints in now.
  TAlphaColor PaintColor() const;

 protected:
  void Paint() override;

 private:
  std::unique_ptr<TBrushResource> FTextResource;
  bool FStretch = false;
  int32_t FInterfaceColorChangedId = 0;
};

// Registers TkvText with its published "TextResource" and "Stretch", once.
void RegisterKVTextClasses();
