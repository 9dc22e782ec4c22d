#include "KV.ControlStyles.FMX.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FMX.Controls.h"
#include "FMX.Styles.h"
#include "KV.StyleResource.FMX.h"
#include "System.Classes.h"
#include "TestRoot.h"

#include <gtest/gtest.h>

namespace {

// The style streams of a folder, by the names they are built in under.
std::vector<String> StreamNames(const std::string& Folder) {
  std::vector<String> Names;
  for (const auto& E : std::filesystem::directory_iterator(lmrtest::TestsSourceDir() + "/../" + Folder))
    if (E.path().extension() == ".fmx") Names.push_back(UTF8ToUTF16(E.path().stem().string()));
  std::sort(Names.begin(), Names.end());
  return Names;
}

// The text Clone copies from: the object written without its name.
String TextWithoutName(TFmxObject* Style) {
  const String Name = Style->Name();
  if (!Name.empty()) Style->SetName(String());
  String Text = ComponentToText(Style);
  if (!Name.empty()) Style->SetName(Name);
  return Text;
}

// Every style of the kit's streams and of the class library's own, cloned as a control
// takes it: the clone writes the same text as the style read back from its own text,
// whether it was copied straight from the style's properties or read from that text.
// The popup frame's styles are copied straight.
TEST(KitStyleClones, EveryStyleClonesAsItsTextReadsBack) {
  std::unique_ptr<TStyleBook> Kit(CreateKitStyleBook(nullptr));
  std::unique_ptr<TStyleBook> Controls(CreateKitControlStyleBook(nullptr));
  std::vector<String> Streams = StreamNames("uses/ui/styles");
  for (const String& N : StreamNames("platform/fmx/styles")) Streams.push_back(N);
  ASSERT_GE(Streams.size(), 12u) << "the style folders were not found";
  size_t Styles = 0, Direct = 0;
  std::vector<String> DirectNames;
  for (const String& Stream : Streams) {
    std::unique_ptr<TFmxObject> Root = TStyleStreaming::LoadFromResource(Stream);
    ASSERT_NE(Root, nullptr) << UTF16ToUTF8(Stream);
    for (TFmxObject* Style : Root->Children()) {
      const std::string Where = UTF16ToUTF8(Stream + u": " + Style->StyleName());
      ++Styles;
      // What reading the style's text makes (not always the style's own text: an
      // auto-sized text sizes itself once loaded).
      const String Text = TextWithoutName(Style);
      std::unique_ptr<TPersistent> Made(ClassTypeOf(Style)->Create(nullptr));
      auto* Read = static_cast<TComponent*>(Made.get());
      ReadComponentFromText(Text, Read);
      const std::string Want = UTF16ToUTF8(ComponentToText(Read));
      std::unique_ptr<TFmxObject> Clone(Style->Clone(nullptr));
      ASSERT_NE(Clone, nullptr) << Where;
      EXPECT_EQ(UTF16ToUTF8(ComponentToText(Clone.get())), Want) << Where;
      if (std::unique_ptr<TComponent> Copy(CopyComponentDirect(Style)); Copy) {
        ++Direct;
        DirectNames.push_back(Style->StyleName());
        EXPECT_EQ(UTF16ToUTF8(ComponentToText(Copy.get())), Want) << Where;
      }
    }
  }
  EXPECT_GT(Styles, 100u);
  for (const char16_t* Popup : {u"kv.window.popup.style", u"kv.border.popup.style"})
    EXPECT_NE(std::find(DirectNames.begin(), DirectNames.end(), String(Popup)), DirectNames.end())
        << UTF16ToUTF8(Popup) << " is not copied straight";
  std::printf("%zu styles, %zu copied straight\n", Styles, Direct);
}

}  // namespace
