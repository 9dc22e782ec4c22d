/*
 * Exercises image collections from lookup to streaming. Collections enter a list shared by the
 * whole process when they are given a name, and change links registered for a name hear of each
 * change to the collections that carry it. The tests build small pictures in memory, put them into
 * items as SVG, bitmap or shape, and check lookups, drawn pixels, aspect ratios and a trip through
 * form text. Shape support is also process-wide: a scope object installs fake services and puts
 * empty ones back, so a test that needs shapes must create that scope before it sets, copies or
 * reads one.
 */
#include "KV.ImageList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KV.Bitmap.h"
#include "KV.SVGImage.h"
#include "System.SysUtils.h"
#include "TestPixels.h"
#include "TestRoot.h"

namespace {

using lmrtest::PixelAt;

// The text's bytes are copied into the stream, and the position is put at 0 so that loading starts
// at the first byte. Whether the load worked is not checked here, so a broken text such as "<svg"
// still gives an object, only without a picture.
std::unique_ptr<TkvSVGImage> SvgFromText(const std::string& Utf8) {
  auto S = std::make_unique<TkvSVGImage>();
  TBytesStream Stream(TBytes(Utf8.begin(), Utf8.end()));
  Stream.SetPosition(0);
  S->LoadFromStream(Stream);
  return S;
}

// A 2:1 picture, red.
std::unique_ptr<TkvSVGImage> RedBanner() {
  return SvgFromText(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><rect width="200" height="100" fill="#ff0000"/></svg>)");
}

// Colours are written alpha first, then red, green and blue: 0xFF0000FF is opaque blue.
std::unique_ptr<TkvBitmap> SolidBitmap(int32_t W, int32_t H, TAlphaColor C) {
  auto B = std::make_unique<TkvBitmap>(W, H);
  B->Clear(C);
  return B;
}

// Who a link was told about, in order.
struct TWatcher {
  TkvImageCollectionChangeLink Link;
  std::vector<TObject*> Senders;
  explicit TWatcher(const String& Name) {
    // The callback holds this, so a watcher has to stay where it was constructed; in a copy the
    // callback would still push into the first object's Senders.
    Link.OnChange = [this](TObject* Sender) { Senders.push_back(Sender); };
    TkvImageCollectionList::RegisterChanges(Name, &Link);
  }
};

// The collection has no owner component, so the returned pointer alone keeps it alive, and its end
// also takes it out of the list. SetName throws EComponentError when the name is refused.
std::unique_ptr<TkvImageCollection> Named(const String& Name) {
  auto C = std::make_unique<TkvImageCollection>(nullptr);
  C->SetName(Name);
  return C;
}

// A shape of the shapes subsystem, as far as collections see one; its text is
// "<xml>W H Tag</xml>".
class TFakeShape : public TInterfacedObject, public IkvShape {
 public:
  TFakeShape(float AW, float AH, String ATag) : W(AW), H(AH), Tag(std::move(ATag)) {}
  float Width() override { return W; }
  float Height() override { return H; }
  // Both sides must be zero, so the 4 by 0 shape of the aspect ratio test does not count as empty.
  bool IsEmpty() override { return W == 0 && H == 0; }
  float W, H;
  String Tag;
};

// The cast to a reference throws std::bad_cast for a shape of another class. Sizes are cut to
// whole numbers, so only whole sizes survive the round trip: 10, 5 and "star" give "<xml>10 5
// star</xml>" after the header.
String FakeShapeText(IkvShape& S) {
  auto& F = dynamic_cast<TFakeShape&>(S);
  return Format(u"<?xml version=\"1.0\"?><xml>%d %d %s</xml>", {int32_t(F.W), int32_t(F.H), F.Tag});
}

// Registers the fake shape services for one test.
struct TShapeServicesScope {
  TShapeServicesScope() {
    TkvShapeServices S;
    S.ShapeToXMLText = FakeShapeText;
    S.ShapeFromXMLText = [](const String& Text) -> Ref<IkvShape> {
      // The header's "<?xml" does not match "<xml>", so Open is the start of the body. For a body
      // of "7 3 kept" Open is 21 and Close 34, and Close - Open - 5 gives the 8 characters between
      // the tags.
      const size_t Open = Text.find(u"<xml>"), Close = Text.find(u"</xml>");
      if (Open == String::npos || Close == String::npos) return nullptr;
      TStringList Parts;
      Parts.SetDelimiter(u' ');
      Parts.SetStrictDelimiter(true);
      Parts.SetDelimitedText(Text.substr(Open + 5, Close - Open - 5));
      // Exactly three parts are accepted, so a tag with a space in it would split further and the
      // shape would come back as null.
      if (Parts.Count() != 3) return nullptr;
      return Ref<IkvShape>(new TFakeShape(float(StrToInt(Parts.Get(0))), float(StrToInt(Parts.Get(1))), Parts.Get(2)));
    };
    // Nothing is really drawn: the fill colour reports the flag, green when centring was asked for
    // and blue when not, so one pixel is enough to check the call.
    S.RenderShapeFit = [](IkvShape&, TkvBitmap& B, bool Center) { B.Clear(Center ? 0xFF00FF00 : 0xFF0000FF); };
    RegisterShapeServices(S);
  }
  // Putting empty services back keeps this test's fakes from reaching the next one; the test that
  // reads a form without shape services relies on it.
  ~TShapeServicesScope() { RegisterShapeServices(TkvShapeServices()); }
};

TEST(KvImageList, CollectionsAreFoundByExactNameAndWatchedWithoutCase) {
  auto Dark = Named(u"buttons_dark");
  auto Light = Named(u"buttons_light");
  auto Again = Named(u"buttons_dark");  // a second form's collection of the same name
  // Two collections carry this name, and the lookup gives the one that was named first.
  EXPECT_EQ(TkvImageCollectionList::FindImageCollection(u"buttons_dark"), Dark.get());
  EXPECT_EQ(TkvImageCollectionList::FindImageCollection(u"Buttons_Dark"), nullptr);
  EXPECT_EQ(TkvImageCollectionList::FindImageCollection(u""), nullptr);
  TStringList Names;
  TkvImageCollectionList::GetImageCollectionNames(Names);
  // The names come in the order the collections were named, with duplicates kept. The exact match
  // also needs that no other named collection is alive at this point.
  EXPECT_EQ(Names.Text(), u"buttons_dark\r\nbuttons_light\r\nbuttons_dark\r\n");

  TWatcher W(u"BUTTONS_DARK");
  auto Pic = RedBanner();
  // The link was registered in capitals and still hears Dark, although the lookup above refuses a
  // name in another case. The change to Light, under another name, must add no sender.
  Dark->Items()->Add(Pic.get());
  Light->Items()->Add(Pic.get());
  ASSERT_EQ(W.Senders.size(), 1u);
  EXPECT_EQ(W.Senders[0], Dark.get());
}

TEST(KvImageList, ALinkMadeFirstHearsTheNameTheChangesAndTheEnd) {
  TWatcher W(u"svg_logos");
  auto C = std::make_unique<TkvImageCollection>(nullptr);
  EXPECT_TRUE(W.Senders.empty());  // registered without a name
  C->SetName(u"svg_logos");
  auto Pic = RedBanner();
  TkvImageCollectionItem* Item = C->Items()->Add(Pic.get());  // one batch: one change
  Item->SetName(u"logo");
  // Kept only to compare addresses: C is null after the reset, and the object behind Was is gone.
  TkvImageCollection* Was = C.get();
  C.reset();
  // Three calls come from the collection itself, for its naming, for the added item and for the
  // item's new name. The fourth, with a null sender, announces its destruction, so a listener must
  // be ready for null.
  const std::vector<TObject*> Want = {Was, Was, Was, nullptr};
  EXPECT_EQ(W.Senders, Want);
  // A link that goes away is not called any more.
  auto Other = Named(u"svg_feeds");
  std::vector<TObject*> Seen;
  {
    // Gone is destroyed at the end of this block while Other lives on. Seen is declared outside,
    // so the count can still be read afterwards: one call from the Add in here, none from the Add
    // after it.
    TkvImageCollectionChangeLink Gone;
    Gone.OnChange = [&](TObject* S) { Seen.push_back(S); };
    TkvImageCollectionList::RegisterChanges(u"svg_feeds", &Gone);
    Other->Items()->Add(Pic.get());
  }
  Other->Items()->Add(Pic.get());
  EXPECT_EQ(Seen.size(), 1u);
}

TEST(KvImageList, RenameRefusedOnlyForTheFirstOfTheName) {
  auto First = Named(u"ImageCollection");
  auto Second = Named(u"ImageCollection");  // accepted: the first of that name is another
  EXPECT_EQ(Second->Name(), u"ImageCollection");
  try {
    First->SetName(u"ImageCollection");
    FAIL() << "no error";
  } catch (const EComponentError& E) {
    EXPECT_EQ(E.Message(), u"Name must be unique across all Image Collections");
  }
  // With First renamed, Second is the first holder of the name. The lookup moves to it, and
  // setting the name it already has is now refused for it as it was for First; a refused call
  // leaves the old name in place.
  First->SetName(u"Renamed");
  EXPECT_EQ(TkvImageCollectionList::FindImageCollection(u"ImageCollection"), Second.get());
  EXPECT_THROW(Second->SetName(u"ImageCollection"), EComponentError);
  EXPECT_EQ(Second->Name(), u"ImageCollection");
}

TEST(KvImageList, ItemsAreNamedByTheirIndexWhenMadeAndKeepTheName) {
  auto C = Named(u"names");
  auto Pic = RedBanner();
  TkvImageCollectionItems& Items = *C->Items();
  TkvImageCollectionItem* A = Items.Add(Pic.get());
  TkvImageCollectionItem* B = static_cast<TkvImageCollectionItem*>(Items.Add());
  EXPECT_EQ(A->Name(), u"Image0");
  EXPECT_EQ(B->Name(), u"Image1");
  // Moving the item changes its index from 0 to 1 but not its name, so the number in a name says
  // nothing about the present position.
  A->SetIndex(1);
  EXPECT_EQ(Items.IndexOf(A), 1);
  EXPECT_EQ(A->Name(), u"Image0");
  // The new item lands at index 0 yet is called Image2, since two items were there before it. A
  // number taken from the final position would have given a second Image0.
  EXPECT_EQ(Items.Insert(Pic.get(), 0)->Name(), u"Image2");
  EXPECT_EQ(Items.GetItem(0)->Name(), u"Image2");
  // Three items exist, so the valid indexes are 0 to 2; one past the end and a negative index both
  // give null instead of an error.
  EXPECT_EQ(Items.GetItem(3), nullptr);
  EXPECT_EQ(Items.GetItem(-1), nullptr);
  Items.SetItem(7, A);  // outside: ignored
  B->SetName(u"");
  EXPECT_EQ(B->DisplayName(), B->ClassName());
}

TEST(KvImageList, SvgIsPreferredButEachKindIsFoundByName) {
  auto C = Named(u"both");
  auto Pic = RedBanner();
  auto Blue = SolidBitmap(20, 10, 0xFF0000FF);
  auto Broken = SvgFromText("<svg");
  // An empty SVG of the same name comes first: lookups pass over it.
  C->Items()->Add(Broken.get())->SetName(u"icon");
  TkvImageCollectionItem* Item = C->Items()->Add(Pic.get());
  Item->SetName(u"icon");
  // Setting the bitmap leaves the SVG in place, so one item holds both kinds and either can be
  // found under its name.
  Item->Image()->SetBitmap(Blue.get());
  // Item names are matched without case, unlike the names of collections.
  EXPECT_EQ(C->GetSVG(u"ICON"), Item->Image()->SVGImage());
  EXPECT_EQ(C->GetBitmap(u"icon"), Item->Image()->Bitmap());
  EXPECT_EQ(C->GetShape(u"icon"), nullptr);
  EXPECT_EQ(C->GetSVG(u"other"), nullptr);
  EXPECT_NE(Item->Image()->Bitmap(), Blue.get());  // a copy
  TkvBitmap Out;
  Item->RenderToBitmap(Out, 40, 20);
  // Red at the centre shows that the SVG was drawn, since the item's bitmap is blue.
  EXPECT_EQ(PixelAt(Out, 20, 10), 0xFFFF0000u);
  // Without the SVG the bitmap is resampled into the size.
  Item->Image()->SetSVGImage(nullptr);
  Item->RenderToBitmap(Out, 8, 4);
  // Out was 40 wide from the rendering before, so a width of 8 shows that each rendering gives the
  // target its own size.
  EXPECT_EQ(Out.Width(), 8);
  EXPECT_EQ(PixelAt(Out, 4, 2), 0xFF0000FFu);
}

TEST(KvImageList, AspectRatioOfEachKind) {
  TShapeServicesScope Shapes;
  auto Pic = RedBanner();
  auto Wide = SolidBitmap(30, 10, 0xFF000000);
  Ref<IkvShape> Shape(new TFakeShape(4, 2, u"s"));
  Ref<IkvShape> Flat(new TFakeShape(4, 0, u"f"));
  TkvImageCollectionImage Nothing, Svg, Bmp, Shp, FlatShp;
  Svg.SetSVGImage(Pic.get());
  Bmp.SetBitmap(Wide.get());
  // Setting a shape copies it by writing and reading its text, so the services of the scope above
  // must already be registered.
  Shp.SetShape(Shape.get());
  FlatShp.SetShape(Flat.get());
  EXPECT_EQ(Nothing.AspectRatio(), 1);
  EXPECT_FALSE(Nothing.Valid());
  EXPECT_EQ(Svg.AspectRatio(), 2);
  EXPECT_EQ(Bmp.AspectRatio(), 3);
  EXPECT_EQ(Shp.AspectRatio(), 2);
  EXPECT_NE(Shp.Shape(), Shape.get());  // a deep copy through the text
  // A height of 0 would mean dividing 4 by 0; the ratio falls back to 1, the same as for a holder
  // without a picture.
  EXPECT_EQ(FlatShp.AspectRatio(), 1);
  TkvBitmap Out;
  Shp.RenderToBitmap(Out, 6, 3);
  EXPECT_EQ(PixelAt(Out, 1, 1), 0xFF00FF00u);  // fitted, centred
}

TEST(KvImageList, LoadBitmapRendersSvgItemsOnly) {
  auto C = Named(u"ic_msgdlg");
  auto Pic = RedBanner();
  auto Bmp = SolidBitmap(4, 4, 0xFF000000);
  C->Items()->Add(Pic.get())->SetName(u"warning");
  C->Items()->Add(Bmp.get())->SetName(u"photo");
  TkvBitmap B;
  // The size is multiplied by the scale, 16 * 1.5 = 24, and the 2:1 picture is fitted into that 24
  // by 24 square, which gives 24 by 12. The item is found although its name is written in another
  // case.
  TkvImageCollectionList::LoadBitmap(B, u"ic_msgdlg", u"Warning", TSizeF(16, 16), 1.5f);
  EXPECT_EQ(B.Width(), 24);
  EXPECT_EQ(B.Height(), 12);
  EXPECT_EQ(PixelAt(B, 12, 6), 0xFFFF0000u);
  struct TCase {
    const char16_t *Collection, *Item;
  };
  // Four ways to find nothing: an item that has only a bitmap, an unknown item, a collection name
  // in the wrong case and an empty collection name.
  for (const TCase& K : {TCase{u"ic_msgdlg", u"photo"}, TCase{u"ic_msgdlg", u"none"}, TCase{u"IC_MSGDLG", u"warning"},
                         TCase{u"", u"warning"}}) {
    // The bitmap is given a size first, so that finding it empty afterwards proves the failed call
    // cleared it.
    B.SetSize(5, 5);
    TkvImageCollectionList::LoadBitmap(B, K.Collection, K.Item, TSizeF(16, 16), 1);
    EXPECT_TRUE(B.IsEmpty()) << UTF16ToUTF8(K.Collection) << "/" << UTF16ToUTF8(K.Item);
  }
}

// A form's root: writes and reads the components it owns.
class TTestImageForm : public TComponent {
 public:
  using TComponent::TComponent;
  void GetChildren(const TGetChildProc& Proc, TComponent*) override {
    for (int32_t I = 0; I < ComponentCount(); ++I) Proc(Components(I));
  }
  // Components read from a stream become owned by the form, which is why OnlyCollection can find
  // them by counting the form's components.
  TComponent* GetChildOwner() override { return this; }
};

// The reader finds classes by the names in the text, so they must be registered before anything is
// read. Both streaming tests call this and so can run alone; registering twice in one process has
// to be accepted.
void RegisterForm() {
  RegisterImageListClasses();
  RegisterClass<TTestImageForm>(u"TTestImageForm");
}

std::string SavedSvg(TkvSVGImage& S) {
  TBytesStream Out;
  S.SaveToStream(Out);
  return std::string(reinterpret_cast<const char*>(Out.Bytes().data()), size_t(Out.Size()));
}

// The count is checked with EXPECT because ASSERT needs a function that returns void. The result
// is null when the component is of another class.
TkvImageCollection* OnlyCollection(TComponent& Form) {
  EXPECT_EQ(Form.ComponentCount(), 1);
  return dynamic_cast<TkvImageCollection*>(Form.Components(0));
}

TEST(KvImageList, PicturesRoundTripThroughAFormStream) {
  RegisterForm();
  TShapeServicesScope Shapes;
  auto Pic = RedBanner();
  // A bitmap loaded from JPEG goes back as JPEG; one made in memory as PNG.
  TBytesStream Jpeg;
  SolidBitmap(8, 8, 0xFF808080)->SaveToStream(Jpeg, u".jpg");
  Jpeg.SetPosition(0);
  TkvBitmap FromJpeg;
  ASSERT_TRUE(FromJpeg.LoadFromStream(Jpeg));
  auto Made = SolidBitmap(3, 2, 0x80400000);
  Ref<IkvShape> Shape(new TFakeShape(10, 5, u"star"));

  TTestImageForm Form(nullptr);
  Form.SetName(u"Form1");
  // The form owns this collection and frees it, so no smart pointer may hold it as well.
  auto* C = new TkvImageCollection(&Form);
  C->SetName(u"buttons_large");
  C->Items()->Add(Pic.get())->SetName(u"vector");
  C->Items()->Add(&FromJpeg)->SetName(u"photo");
  // Left unnamed on purpose of the lookup below: as the third item it is called Image2, and that
  // name has to survive the stream.
  C->Items()->Add(Made.get());
  C->Items()->Add(Shape.get())->SetName(u"shape");
  const String Text = ComponentToText(&Form);
  EXPECT_NE(Text.find(u"Image.SVG = {"), String::npos) << UTF16ToUTF8(Text);
  EXPECT_NE(Text.find(u"Image.Bitmap = {"), String::npos);
  EXPECT_NE(Text.find(u"Image.Shape = {"), String::npos);

  TTestImageForm Copy(nullptr);
  ReadComponentFromText(Text, &Copy);
  TkvImageCollection* R = OnlyCollection(Copy);
  ASSERT_NE(R, nullptr);
  EXPECT_EQ(R->Name(), u"buttons_large");
  ASSERT_EQ(R->Items()->Count(), 4);
  EXPECT_EQ(R->Items()->GetItem(2)->Name(), u"Image2");
  ASSERT_NE(R->GetSVG(u"vector"), nullptr);
  EXPECT_EQ(SavedSvg(*R->GetSVG(u"vector")), SavedSvg(*Pic));
  ASSERT_NE(R->GetBitmap(u"photo"), nullptr);
  EXPECT_EQ(R->GetBitmap(u"photo")->LoadDataType(), u".jpg");
  TkvBitmap* Png = R->GetBitmap(u"Image2");
  ASSERT_NE(Png, nullptr);
  EXPECT_EQ(Png->LoadDataType(), u".png");
  // PNG loses nothing, so the pixel, the last of the 3 by 2 picture, must match exactly. For the
  // JPEG only the remembered format is compared.
  EXPECT_EQ(PixelAt(*Png, 2, 1), PixelAt(*Made, 2, 1));
  IkvShape* S = R->GetShape(u"shape");
  ASSERT_NE(S, nullptr);
  EXPECT_EQ(FakeShapeText(*S), FakeShapeText(*Shape));
  // Written again, the copy gives the same text.
  EXPECT_EQ(ComponentToText(&Copy), Text);
}

String HexOf(const String& Xml) {
  String Hex;
  // Going through uint8_t matters where char is signed: a byte of 0x80 or more would otherwise
  // widen to a negative number and print as eight digits. "<" becomes 3C.
  for (char C : UTF16ToUTF8(Xml)) Hex += Format(u"%.2X", {int32_t(uint8_t(C))});
  return Hex;
}

TEST(KvImageList, StreamsWithoutShapeServicesOrWithBrokenPictures) {
  RegisterForm();
  // Written exactly as FakeShapeText would write it, so the shape read at the end can be compared
  // with this text as a whole.
  const String Xml = u"<?xml version=\"1.0\"?><xml>7 3 kept</xml>";
  const String Text =
      u"object Form1: TTestImageForm\n"
      u"  object odd: TkvImageCollection\n"
      u"    Items = <\n"
      u"      item\n"
      u"        Image.Shape = {" +
      HexOf(Xml) +
      u"}\n"
      u"        Name = 'shape'\n"
      u"      end\n"
      u"      item\n"
      u"        Image.SVG = {3C7376}\n"
      u"        Image.Bitmap = {89504E470D0A1A0A0000}\n"
      u"        Name = 'broken'\n"
      u"      end\n"
      u"      item\n"
      u"        Image.Bitmap = {00112233}\n"
      u"        Name = 'unknown'\n"
      u"      end>\n"
      u"  end\n"
      u"end\n";
  TTestImageForm Form(nullptr);
  ReadComponentFromText(Text, &Form);
  TkvImageCollection* C = OnlyCollection(Form);
  ASSERT_NE(C, nullptr);
  ASSERT_EQ(C->Items()->Count(), 3);
  // Each Name stands after the picture data in its item, so finding the names shows that unusable
  // data did not stop the reading.
  EXPECT_EQ(C->Items()->GetItem(1)->Name(), u"broken");
  EXPECT_EQ(C->Items()->GetItem(2)->Name(), u"unknown");
  EXPECT_FALSE(C->Items()->GetItem(1)->Image()->Valid());
  EXPECT_FALSE(C->Items()->GetItem(2)->Image()->Valid());
  EXPECT_EQ(C->Items()->GetItem(1)->Image()->Bitmap(), nullptr);
  // The shape's text, kept while no shape services exist, is written back as it came:
  // read with the services, either stream holds the shape.
  const String Again = ComponentToText(&Form);
  // The services must not exist before this line: the form has to be read and written without them
  // first.
  TShapeServicesScope Shapes;
  for (const String* T : {&Text, &Again}) {
    TTestImageForm WithShapes(nullptr);
    ReadComponentFromText(*T, &WithShapes);
    IkvShape* S = OnlyCollection(WithShapes)->GetShape(u"shape");
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(FakeShapeText(*S), Xml);
  }
}

TEST(KvImageList, CopyingItemsAndCollections) {
  auto A = Named(u"copy_a");
  auto B = Named(u"copy_b");
  auto Pic = RedBanner();
  auto Bmp = SolidBitmap(2, 2, 0xFF00FF00);
  TkvImageCollectionItem* Item = A->Items()->Add(Pic.get());
  Item->Image()->SetBitmap(Bmp.get());
  Item->SetName(u"both");
  TWatcher W(u"copy_b");
  B->Items()->Assign(A->Items());
  // Only some change is asked for, because the number of notifications an Assign sends is not part
  // of what is tested.
  EXPECT_FALSE(W.Senders.empty());
  TkvImageCollectionItem* Copied = B->Items()->GetItem(0);
  ASSERT_NE(Copied, nullptr);
  EXPECT_EQ(Copied->Name(), u"both");
  EXPECT_NE(Copied->Image()->GetSVG(), nullptr);
  EXPECT_NE(Copied->Image()->GetBitmap(), nullptr);
  EXPECT_NE(Copied->Image()->GetSVG(), Item->Image()->GetSVG());
  // Holders tell their item's collection and their own listener.
  int Heard = 0;
  Copied->Image()->OnChanged = [&](TObject* S) {
    EXPECT_EQ(S, Copied->Image());
    ++Heard;
  };
  // Counting from here makes the next check independent of how many changes the Assign reported.
  const size_t Before = W.Senders.size();
  Copied->Image()->SetBitmap(nullptr);
  EXPECT_EQ(Heard, 1);
  EXPECT_EQ(W.Senders.size(), Before + 1);
  TPersistent NotAnImage;
  // A holder accepts only sources it knows how to copy; any other class raises a conversion error.
  EXPECT_THROW(Copied->Image()->Assign(&NotAnImage), EConvertError);
}

}  // namespace
