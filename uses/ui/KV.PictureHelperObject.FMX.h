// TkvPictureHelperObject: a picture element of a style ("kv.syncbutton.img" or a state
// variant of one); it carries a TkvPictureHelper whose own picture the style stream fills
// (PictureHelper.Image.SVG). Registered by RegisterKVStyleResourceClasses.
#pragma once

#include <memory>

#include "FMX.Types.h"

class TkvPictureHelper;

class TkvPictureHelperObject : public TFmxObject {
 public:
  explicit TkvPictureHelperObject(TComponent* AOwner);
  ~TkvPictureHelperObject() override;

  TkvPictureHelper* PictureHelper() const noexcept { return FPictureHelper.get(); }
  void SetName(const String& NewName) override;

 private:
  std::unique_ptr<TkvPictureHelper> FPictureHelper;
};
