/*
 * Gives a style element its own picture helper, and adopts the component name as style name while
 * that is empty.
 */
#include "KV.PictureHelperObject.FMX.h"

#include "KV.PictureHelper.h"

TkvPictureHelperObject::TkvPictureHelperObject(TComponent* AOwner)
    : TFmxObject(AOwner), FPictureHelper(std::make_unique<TkvPictureHelper>()) {}

TkvPictureHelperObject::~TkvPictureHelperObject() = default;

void TkvPictureHelperObject::SetName(const String& NewName) {
  TFmxObject::SetName(NewName);
  if (StyleName().empty()) SetStyleName(NewName);
}
