// The two stream classes that live inside a style's "_kv.resources":
//   TkvStyleResourceObject  an alias: its own TkvStyleResource names another element
//                           (StyleLookup), resolved in the state its own style name gives
//                           ("hot" resolves its target in state "hot");
//   TkvPictureHelperObject  (KV.PictureHelperObject.FMX) a picture.
// An object named in a stream without a style name takes its name as the style name.
#pragma once

#include <memory>

#include "FMX.Types.h"
#include "KV.StyleResource.FMX.h"

class TkvStyleResourceObject : public TFmxObject {
 public:
  explicit TkvStyleResourceObject(TComponent* AOwner);
  ~TkvStyleResourceObject() override;

  const String& StyleLookup() const { return FStyleResource->StyleLookup(); }
  void SetStyleLookup(const String& Value) { FStyleResource->SetStyleLookup(Value); }
  TkvStyleResource* StyleResource() const noexcept { return FStyleResource.get(); }
  void SetStyleResource(TkvStyleResource* Value) { FStyleResource->Assign(Value); }

  void SetName(const String& NewName) override;

 protected:
  void AddToResourcePool() override;

 private:
  std::unique_ptr<TkvStyleResource> FStyleResource;
};

// Registers TkvStyleResourceObject and TkvPictureHelperObject (with their published
// "StyleLookup" and "PictureHelper") and what they stream, once.
void RegisterKVStyleResourceClasses();
