#include "KVctrl.Color.Box.FMX.h"

#include "KV.Bitmap.h"
#include "KVctrl.Color.Grid.FMX.h"
#include "KVctrl.Color.HexEdit.FMX.h"
#include "KVctrl.Color.Quad.FMX.h"
#include "System.TypInfo.h"

TkvColorBox::TkvColorBox(TComponent* AOwner) : TkvColorBaseCtrl(AOwner) {
  RegisterKVColorBoxClasses();
  SetStyleLookup(GetDefaultStyleLookupName());
}

void TkvColorBox::PaintBitmap(TkvBitmap& ABitmap) {
  // TBitmap::Clear takes a straight colour and stores it premultiplied.
  ABitmap.Clear(Color());
}

void TkvColorBox::ColorChanged(TkvColorChangeFlags Flags, bool FireChange) {
  TkvColorBaseCtrl::ColorChanged(Flags, FireChange);
  UpdateBitmap();
}

void RegisterKVColorBoxClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVColorBaseClasses();
  Publish<TkvColorBox, TkvColorBaseCtrl>()
      .Str(u"StyleLookup", &TStyledControl::StyleLookup, &TStyledControl::SetStyleLookup)
      .Stored(&TkvColorBox::StyleLookupStored);
  RegisterClass<TkvColorBox>(u"TkvColorBox");
}

void RegisterKVColorControlClasses() {
  RegisterKVColorQuadClasses();
  RegisterKVColorGridClasses();
  RegisterKVColorBoxClasses();
  RegisterKVHexColorEditClasses();
}
