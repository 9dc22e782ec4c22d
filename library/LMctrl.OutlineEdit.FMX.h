// TkvOutlineEdit: the front of the outline editor, which shows the slides of a presentation as
// one text (in selector mode a read-only display used as a selector). The editor itself comes
// with the presentation editor, which registers its create method here; until then Create
// makes the stand-in TkvOutlineEditEmpty, an empty read-only view that keeps the selector mode
// it is given and shows nothing.
//
// Main thread only.
#pragma once

#include <functional>

#include "FMX.Controls.h"
#include "FMX.Types.h"

class TkvOutlineEdit : public TControl {
 public:
  using TCreateMethod = std::function<TkvOutlineEdit*(TComponent* AOwner)>;

  explicit TkvOutlineEdit(TComponent* AOwner) : TControl(AOwner) {}

  virtual bool SelectorMode() const = 0;
  virtual void SetSelectorMode(bool Value) = 0;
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

 private:
  bool FSelectorMode = false;
};
