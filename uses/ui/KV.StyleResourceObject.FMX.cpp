#include "KV.StyleResourceObject.FMX.h"

#include "FMX.Styles.h"
#include "KV.Borders.h"
#include "KV.ImageList.h"
#include "KV.PictureHelper.h"
#include "KV.PictureHelperObject.FMX.h"
#include "System.TypInfo.h"

TkvStyleResourceObject::TkvStyleResourceObject(TComponent* AOwner)
    : TFmxObject(AOwner), FStyleResource(std::make_unique<TkvStyleResource>()) {}

TkvStyleResourceObject::~TkvStyleResourceObject() = default;

void TkvStyleResourceObject::SetName(const String& NewName) {
  TFmxObject::SetName(NewName);
  if (StyleName().empty()) SetStyleName(NewName);
}

void TkvStyleResourceObject::AddToResourcePool() {
  TFmxObject::AddToResourcePool();
  FStyleResource->SetStyleState(StyleName());
}

void RegisterKVStyleResourceClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxStylesClasses();
  RegisterImageListClasses();
  RegisterKVPictureHelperClasses();
  Publish<TkvStyleResourceObject, TFmxObject>()
      .Str(u"StyleLookup", &TkvStyleResourceObject::StyleLookup, &TkvStyleResourceObject::SetStyleLookup)
      .Stored([](TkvStyleResourceObject& O) { return !O.StyleLookup().empty(); });
  Publish<TkvPictureHelperObject, TFmxObject>().Object(u"PictureHelper", &TkvPictureHelperObject::PictureHelper,
                                                       nullptr);
  RegisterClass<TkvStyleResourceObject>(u"TkvStyleResourceObject");
  RegisterClass<TkvPictureHelperObject>(u"TkvPictureHelperObject");
}
