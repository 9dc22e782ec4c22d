/*
 * Exercises how a styled control finds a look, clones it, shares it with its parts and replaces it
 * when styles change. Styles are written as object text, read by TStyleStreaming or a TStyleBook,
 * and reached through a scene's book or the process-wide TStyleManager. Probe controls log the
 * style calls they get, and the root of a found object tells which style it came from. The fixture
 * registers the probe classes before each test and clears the manager's style after it, because
 * that state outlives a test.
 */
#include "FMX.Styles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FMX.Controls.h"
#include "FMX.Effects.h"
#include "FMX.Graphics.h"
#include "FMX.Layouts.h"
#include "FMX.Objects.h"
#include "FMX.StdCtrls.h"
#include "System.TypInfo.h"
#include "TestProcess.h"
#include "TestScene.h"

using lmrtest::TTestScene;

namespace {

// A styled control that records its style calls.
class TProbeControl : public TStyledControl {
 public:
  explicit TProbeControl(TComponent* AOwner) : TStyledControl(AOwner) {}
  // Handed out as the class's default lookup name, so a test can set the second name tried without
  // declaring another class.
  String DefaultName;
  std::vector<std::string> Log;
  int Applies = 0;
  String GetDefaultStyleLookupName() const override { return DefaultName; }

 protected:
  // Logs whether the clone is already linked and parented to this control when the call arrives.
  // An override that looks up its parts here depends on that order.
  void ApplyStyle() override {
    ++Applies;
    Log.push_back(ResourceLink() && ResourceLink()->Parent() == this ? "apply:in-place" : "apply:missing");
  }
  // The mirror of ApplyStyle: "free:in-place" means the old clone can still be reached while the
  // control lets go of its parts, and "free:gone" that it was detached too early.
  void FreeStyle() override {
    Log.push_back(ResourceLink() && ResourceLink()->Parent() == this ? "free:in-place" : "free:gone");
  }
};

// Adds one more level to the class chain, so that lookups by class name have both an own name and
// a base name to choose from.
class TProbeChild : public TProbeControl {
 public:
  explicit TProbeChild(TComponent* AOwner) : TProbeControl(AOwner) {}
};

// A styled control inside a style whose parts the enclosing control does not find.
class TProbeSealed : public TStyledControl {
 public:
  explicit TProbeSealed(TComponent* AOwner) : TStyledControl(AOwner) {}
  bool SearchInto() const override { return false; }
};

// Runs from the SetUp of each test, but class registration belongs to the process, so the static
// flag lets the work happen once. A class is both published with its base and registered by name:
// the name is what lets style text create a TProbeSealed, and what the class-name lookup builds
// on.
void RegisterProbes() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxStylesClasses();
  Publish<TProbeControl, TStyledControl>();
  Publish<TProbeChild, TProbeControl>();
  Publish<TProbeSealed, TStyledControl>();
  RegisterClass<TProbeControl>(u"TProbeControl");
  RegisterClass<TProbeChild>(u"TProbeChild");
  RegisterClass<TProbeSealed>(u"TProbeSealed");
}

// A scene with a style book of its own.
class TBookScene : public TTestScene, public IStyleBookOwner {
 public:
  // Controls reach the book through this interface of the scene they are in, so assigning Book
  // directly is enough to change what they find.
  TStyleBook* GetStyleBook() const override { return Book; }
  void SetStyleBook(TStyleBook* Value) override { Book = Value; }
  // Not owned. A test that frees the book before the scene must reset this first.
  TStyleBook* Book = nullptr;
};

// A style of empty layouts with the given style names.
String StyleOf(const std::vector<std::string>& Names) {
  // Names go between quotes as they are, so a name must not hold a quote itself. {"a"} gives a
  // container with one TLayout whose StyleName is 'a'; an empty list gives a container without
  // children, which is still a valid style.
  std::string S = "object TStyleContainer\n";
  for (const std::string& N : Names) S += "  object TLayout\n    StyleName = '" + N + "'\n  end\n";
  S += "end\n";
  return UTF8ToUTF16(S);
}

// Falls back to /tmp when the environment variable is not set. Equal names give the same path, so
// a later write replaces the earlier file.
std::string TempPath(const std::string& Name) {
  const char* Root = std::getenv("LUMORASCENE_ROOT");
  return std::string(Root ? Root : "/tmp") + "/" + Name;
}

String WriteFile(const std::string& Name, const String& Text) {
  const std::string Path = TempPath(Name);
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file is complete before its path is returned. Binary mode keeps the line ends as written,
  // which the tests on line numbers count on.
  std::ofstream(Path, std::ios::binary) << UTF16ToUTF8(Text);
  return UTF8ToUTF16(Path);
}

// Climbs to the root of the tree. For an object inside a style that root is the style container,
// so comparing it with a book's Style() or with ActiveStyle() names the source. Null gives null,
// which stands for "nothing found".
TFmxObject* TopOf(TFmxObject* O) {
  while (O && O->Parent()) O = O->Parent();
  return O;
}

// Runs a paint pass with no rectangles to draw. Pending style lookups are carried out in that
// pass, so the tests can trigger them without a bitmap.
void PrepareScene(TTestScene& Scene) { Scene.Controls.PaintRects(nullptr, {}); }

class StylesTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterProbes(); }
  // The manager's style is static state; left in place, its names would be found by the next
  // test's lookups.
  void TearDown() override { TStyleManager::SetStyle(nullptr); }
};

TEST_F(StylesTest, LookupOrder) {
  // The values index the Expected array in the loop below, so both must keep the same order.
  enum TSource { None, Book, Merged, Active, Platform };
  struct TCase {
    const char* What;
    // Style names put into the scene's own book, into a second book merged into the manager, and
    // into the manager's active style. An empty list means that source has nothing to offer.
    std::vector<std::string> BookNames, MergedNames, ActiveNames;
    // Sets UseStyleManager on the scene's book, which makes its style part of the manager's search
    // instead of a style for this scene alone.
    bool BookMerges;
    bool ChildClass;
    const char* Lookup;
    const char* Default;
    TSource Expected;
    const char* ExpectedName;
  };
  // Most rows differ in one condition from a neighbour. In "a name before a source" the scene's
  // book has "d", the default, and the active style has "a", the lookup: "a" wins, so one name is
  // tried in all these sources before the next name is. In "class rule before the platform" the
  // lookup "panelstyle" exists in the platform style, yet "probecontrolstyle" from the active
  // style wins, so the platform is asked after the other names have failed.
  const TCase Cases[] = {
      {"scene book first", {"a"}, {"a"}, {"a"}, false, false, "a", "", Book, "a"},
      {"merged before active", {}, {"a"}, {"a"}, false, false, "a", "", Merged, "a"},
      {"active", {}, {}, {"a"}, false, false, "a", "", Active, "a"},
      {"scene book merging into the manager", {"a"}, {}, {"a"}, true, false, "a", "", Book, "a"},
      {"default name when the lookup is missing", {}, {}, {"d"}, false, false, "nope", "d", Active, "d"},
      {"a name before a source", {"d"}, {}, {"a"}, false, false, "a", "d", Active, "a"},
      {"base class rule", {}, {}, {"probecontrolstyle"}, false, true, "", "", Active, "probecontrolstyle"},
      {"own class before the base",
       {},
       {},
       {"probecontrolstyle", "probechildstyle"},
       false,
       true,
       "",
       "",
       Active,
       "probechildstyle"},
      {"platform style", {}, {}, {}, false, false, "panelstyle", "", Platform, "panelstyle"},
      {"class rule before the platform",
       {},
       {},
       {"probecontrolstyle"},
       false,
       false,
       "panelstyle",
       "",
       Active,
       "probecontrolstyle"},
      {"nothing", {"x"}, {"y"}, {"z"}, false, false, "nope", "", None, ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TBookScene Scene;
    auto SceneBook = std::make_unique<TStyleBook>(nullptr);
    // The scene's book is read from a file and the other one from text, so both ways of loading
    // feed the same lookup.
    SceneBook->LoadFromFile(WriteFile("book.style", StyleOf(C.BookNames)));
    SceneBook->SetUseStyleManager(C.BookMerges);
    Scene.Book = SceneBook.get();
    auto OtherBook = std::make_unique<TStyleBook>(nullptr);
    OtherBook->LoadFromText(StyleOf(C.MergedNames));
    // No scene holds this book, so merging it into the manager is what makes its names reachable.
    OtherBook->SetUseStyleManager(true);
    TStyleManager::SetStyle(TStyleStreaming::LoadFromText(StyleOf(C.ActiveNames)));

    TProbeControl* P = C.ChildClass ? new TProbeChild(nullptr) : new TProbeControl(nullptr);
    P->SetParent(&Scene);
    P->SetStyleLookup(UTF8ToUTF16(C.Lookup));
    P->DefaultName = UTF8ToUTF16(C.Default);
    // A book that merges no longer counts as the scene's own style: the scene then reports the
    // manager's active style, although the book's names are still found.
    EXPECT_EQ(TStyleManager::ActiveStyleForScene(&Scene),
              C.BookMerges ? TStyleManager::ActiveStyle() : SceneBook->Style());
    // Asks for the object inside the style rather than a copy; with a copy, TopOf would not end at
    // the style it came from.
    TFmxObject* Found = P->GetStyleObject(false);
    TFmxObject* Expected[] = {nullptr, SceneBook->Style(), OtherBook->Style(), TStyleManager::ActiveStyle(),
                              TStyleManager::PlatformStyle()};
    EXPECT_EQ(TopOf(Found), Expected[C.Expected]);
    P->ApplyStyleLookup();
    // When no name matches, the control stays without a clone and ApplyStyle is not called at all,
    // not even with a null link.
    if (C.Expected == None) {
      EXPECT_EQ(P->ResourceLink(), nullptr);
      EXPECT_EQ(P->Applies, 0);
    } else {
      ASSERT_NE(P->ResourceLink(), nullptr);
      EXPECT_EQ(UTF16ToUTF8(P->ResourceLink()->StyleName()), C.ExpectedName);
      EXPECT_NE(P->ResourceLink(), Found) << "the control holds a clone";
    }
    // Locals are destroyed in reverse order, so both books go before the scene. Without this the
    // scene would hold a dangling book while it is torn down.
    Scene.Book = nullptr;
  }
}

// The class names a lookup falls back on, from the object's own class up to the styled
// control: "T" dropped, lower case, "style" added, each once. An unregistered own class adds
// nothing of its own, nor does a base class that is published but not registered; a class
// chain that never reaches a styled control stops at the control.
TEST_F(StylesTest, ClassStyleNamesFollowTheClassChain) {
  // TLabel is registered here, not by RegisterProbes; without that its own name would be missing
  // too.
  RegisterFmxStdCtrlsClasses();
  TProbeControl Probe(nullptr);
  TProbeChild Child(nullptr);
  TLabel Label(nullptr);
  TStyledControl Plain(nullptr);
  TLayout Layout(nullptr);
  // Derives from a registered class but is never registered, so its list must start at
  // TProbeChild.
  struct TUnregistered : TProbeChild {
    TUnregistered() : TProbeChild(nullptr) {}
  } Unregistered;
  const std::pair<const TObject*, std::vector<String>> Cases[] = {
      {&Probe, {u"probecontrolstyle"}},
      {&Child, {u"probechildstyle", u"probecontrolstyle"}},
      {&Label, {u"labelstyle"}},  // its base class is published, not registered
      {&Plain, {}},
      {&Layout, {u"layoutstyle"}},
      {&Unregistered, {u"probechildstyle", u"probecontrolstyle"}},
      {nullptr, {}},
  };
  // The message tests for null first, because typeid on a dereferenced null pointer throws
  // bad_typeid.
  for (const auto& [Object, Expected] : Cases)
    EXPECT_EQ(TStyledControl::ClassStyleNames(Object), Expected) << (Object ? typeid(*Object).name() : "nullptr");
}

// A control reads the style book of the scene it is in now: moved, alone or inside a
// layout, between two scenes with books of their own, a scene without one, a plain object
// and straight from one scene into another, it finds each time the look its scene gives.
TEST_F(StylesTest, AMovedControlReadsItsNewScenesBook) {
  // The book is not merged, so its single name can be found through a scene that holds it and
  // nowhere else.
  auto Book = [](const char* Name) {
    auto B = std::make_unique<TStyleBook>(nullptr);
    B->LoadFromText(StyleOf({Name}));
    return B;
  };
  // The manager has all three names, so a lookup never comes back empty and the source is what
  // tells the cases apart.
  TStyleManager::SetStyle(TStyleStreaming::LoadFromText(StyleOf({"a", "b", "m"})));
  auto BookA = Book("a"), BookB = Book("b");
  TBookScene A, B;
  A.Book = BookA.get();
  B.Book = BookB.get();
  TTestScene Plain;
  // A parent that is no scene: the control has a parent but no book to ask.
  TFmxObject Holder(nullptr);
  // In the nested round the layout is moved and the probe's own parent never changes, so a control
  // that noticed just its own SetParent would keep reading the old scene's book.
  for (bool Nested : {false, true}) {
    SCOPED_TRACE(Nested ? "inside a layout" : "alone");
    auto* P = new TProbeControl(nullptr);
    TFmxObject* Top = P;
    if (Nested) {
      Top = new TLayout(nullptr);
      P->SetParent(Top);
    }
    // Moves the top object, then tries the names until one comes from something other than the
    // active style. In scene B, "a" is found in the manager and skipped, then "b" is found in
    // BookB, giving "b from the book".
    auto LookFrom = [&](TFmxObject* To) {
      Top->SetParent(To);
      // The first name the scene's book has (each book has one of the three, the manager all).
      for (const char16_t* N : {u"a", u"b", u"m"}) {
        P->SetStyleLookup(N);
        if (TFmxObject* F = P->GetStyleObject(false); F && TopOf(F) != TStyleManager::ActiveStyle())
          return UTF16ToUTF8(F->StyleName()) + " from the book";
      }
      return std::string("the manager's");
    };
    EXPECT_EQ(LookFrom(&A), "a from the book");
    EXPECT_EQ(LookFrom(&B), "b from the book") << "straight from one scene into another";
    EXPECT_EQ(LookFrom(&Plain), "the manager's");
    EXPECT_EQ(LookFrom(&A), "a from the book");
    EXPECT_EQ(LookFrom(&Holder), "the manager's") << "no scene at all";
    EXPECT_EQ(LookFrom(&B), "b from the book");
    A.Book = BookB.get();  // a scene's book changed in place is read at once
    EXPECT_EQ(LookFrom(&A), "b from the book");
    A.Book = BookA.get();
    Top->SetParent(nullptr);
    delete Top;
  }
  A.Book = B.Book = nullptr;
}

// The two styles differ in one point: 'a' holds a child named 'part' and 'b' does not, so a search
// for 'part' shows which clone is in place.
TEST_F(StylesTest, OneCloneInPlaceBetweenApplyAndFree) {
  TStyleManager::SetStyle(TStyleStreaming::LoadFromText(
      u"object TStyleContainer\n"
      u"  object TLayout\n    StyleName = 'a'\n    object TRectangle\n      StyleName = 'part'\n    end\n  end\n"
      u"  object TRectangle\n    StyleName = 'b'\n  end\n"
      u"end\n"));
  TTestScene Scene;
  auto* P = new TProbeControl(nullptr);
  P->SetParent(&Scene);
  // A child of the control's own, added before the first styling. It must survive each change of
  // style, and the clone must be placed ahead of it.
  auto* Own = new TLayout(nullptr);
  Own->SetParent(P);
  P->SetStyleLookup(u"a");
  P->ApplyStyleLookup();
  ASSERT_NE(P->ResourceLink(), nullptr);
  TControl* Link = P->ResourceControl();
  ASSERT_NE(Link, nullptr);
  // Children are painted in order, so index 0 puts the look behind the control's own content.
  EXPECT_EQ(Link->Index(), 0);
  EXPECT_EQ(P->ChildrenCount(), 2);
  // The clone can be made again from the style at any time, so it is kept out of what is streamed
  // with the control. Locked and without hit test, it also leaves the mouse to the control.
  EXPECT_FALSE(Link->Stored());
  EXPECT_TRUE(Link->Locked());
  EXPECT_FALSE(Link->HitTest());
  EXPECT_EQ(Link->Align(), TAlignLayout::Contents);
  EXPECT_NE(P->FindStyleResource(u"part"), nullptr);
  EXPECT_EQ(P->Log, (std::vector<std::string>{"apply:in-place"}));

  P->SetStyleLookup(u"b");
  P->ApplyStyleLookup();
  // One own child plus one clone; a count of 3 would mean the clone of 'a' had been left behind.
  EXPECT_EQ(P->ChildrenCount(), 2) << "the old clone went";
  EXPECT_EQ(P->FindStyleResource(u"part"), nullptr);
  EXPECT_EQ(P->ResourceLink()->StyleName(), u"b");

  // No style left: the clone goes and the control's own child stays.
  P->SetStyleLookup(u"nope");
  // "nope" is in no style, the default name is empty and the active style has no
  // 'probecontrolstyle', so each fallback fails and the lookup ends with nothing.
  P->ApplyStyleLookup();
  EXPECT_EQ(P->ResourceLink(), nullptr);
  EXPECT_EQ(P->ChildrenCount(), 1);
  EXPECT_EQ(P->Children()[0], Own);
  // Free comes before the next apply, each with its clone in place. The last free has no apply
  // after it, because nothing was found.
  EXPECT_EQ(P->Log, (std::vector<std::string>{"apply:in-place", "free:in-place", "apply:in-place", "free:in-place"}));

  // A clone freed by someone else is forgotten.
  P->SetStyleLookup(u"a");
  P->ApplyStyleLookup();
  delete P->ResourceLink();
  EXPECT_EQ(P->ResourceLink(), nullptr);
  // The lookup is still "a", and with the link cleared the control builds a fresh clone instead of
  // using the deleted one.
  P->ApplyStyleLookup();
  EXPECT_NE(P->ResourceLink(), nullptr);
}

// The lookup is lazy: a request marks the control and the next paint does the work. Counting
// Applies around each paint shows that requests add up to one restyle.
TEST_F(StylesTest, NeedStyleLookupRestylesOnceAtTheNextPaint) {
  TStyleManager::SetStyle(TStyleStreaming::LoadFromText(StyleOf({"probecontrolstyle"})));
  TTestScene Scene;
  auto* P = new TProbeControl(nullptr);
  P->SetParent(&Scene);
  EXPECT_EQ(P->Applies, 0) << "nothing before the first paint";
  PrepareScene(Scene);
  EXPECT_EQ(P->Applies, 1);
  PrepareScene(Scene);
  EXPECT_EQ(P->Applies, 1);
  P->NeedStyleLookup();
  P->NeedStyleLookup();
  // No style is called "other", so the lookup falls back on 'probecontrolstyle' and still applies.
  // Together with the two calls before it, that makes three requests for the one restyle counted
  // below.
  P->SetStyleLookup(u"other");
  EXPECT_EQ(P->Applies, 1);
  PrepareScene(Scene);
  EXPECT_EQ(P->Applies, 2);
  PrepareScene(Scene);
  EXPECT_EQ(P->Applies, 2);
}

TEST_F(StylesTest, StyleChangeRestylesEveryControlOfTheSceneOnce) {
  TStyleManager::SetStyle(TStyleStreaming::LoadFromText(StyleOf({"probecontrolstyle"})));
  TTestScene Scene, Other;
  std::vector<TProbeControl*> Controls;
  for (int I = 0; I < 4; ++I) {
    Controls.push_back(new TProbeControl(nullptr));
    // The fourth control is a child of the first, so a restyle must reach below the scene's direct
    // children. The cast gives both branches of the conditional a common pointer type.
    Controls.back()->SetParent(I == 3 ? static_cast<TFmxObject*>(Controls[0]) : &Scene);
  }
  PrepareScene(Scene);
  for (TProbeControl* P : Controls) EXPECT_EQ(P->Applies, 1);

  // A change for another scene leaves these alone.
  TMessageManager::DefaultManager().SendMessage(nullptr, new TStyleChangedMessage(nullptr, &Other));
  // Looks at the pending mark and not at Applies, because without a paint the count would stay the
  // same even if the message had been taken wrongly.
  for (TProbeControl* P : Controls) EXPECT_FALSE(P->IsNeedStyleLookup());

  TStyleManager::SetStyle(TStyleStreaming::LoadFromText(StyleOf({"probecontrolstyle", "x"})));
  PrepareScene(Scene);
  // The second paint would raise the count to 3 if the pending mark were not cleared by the first.
  PrepareScene(Scene);
  for (TProbeControl* P : Controls) EXPECT_EQ(P->Applies, 2);

  // A merged book loading and leaving restyles too.
  {
    TStyleBook Book(nullptr);
    Book.SetUseStyleManager(true);
    // The book already merges when it loads, so the load itself must announce the change. The same
    // name is now in both the book and the active style, and the merged book wins.
    Book.LoadFromText(StyleOf({"probecontrolstyle"}));
    PrepareScene(Scene);
    for (TProbeControl* P : Controls) {
      EXPECT_EQ(P->Applies, 3);
      EXPECT_EQ(TopOf(P->GetStyleObject(false)), Book.Style());
    }
  }
  // The book was destroyed at the end of the block, so this paint must drop the look taken from it
  // and return to the active style.
  PrepareScene(Scene);
  for (TProbeControl* P : Controls) {
    EXPECT_EQ(P->Applies, 4);
    EXPECT_EQ(TopOf(P->GetStyleObject(false)), TStyleManager::ActiveStyle());
  }
}

TEST_F(StylesTest, AStyleThatDoesNotReadKeepsThePreviousOne) {
  TStyleManager::SetStyle(TStyleStreaming::LoadFromText(StyleOf({"a"})));
  // Kept as a pointer to show that the very same object stays active, not an equal style read
  // again.
  TFmxObject* Before = TStyleManager::ActiveStyle();
  // The unknown class stands on the second line of the text, which is the line the error has to
  // report.
  const String Broken = WriteFile("broken.style", u"object TStyleContainer\n  object TNoSuchClass\n  end\nend\n");
  try {
    TStyleManager::SetStyleFromFile(Broken);
    FAIL() << "no error";
  } catch (const EReadError& E) {
    EXPECT_EQ(E.Line, 2);
    EXPECT_NE(E.Message().find(u"line 2"), String::npos) << UTF16ToUTF8(E.Message());
  }
  EXPECT_EQ(TStyleManager::ActiveStyle(), Before);
  // A file that cannot be opened raises a different class from one that cannot be parsed, so
  // callers can tell the two apart.
  EXPECT_THROW(TStyleManager::SetStyleFromFile(UTF8ToUTF16(TempPath("missing.style"))), EFOpenError);
  EXPECT_EQ(TStyleManager::ActiveStyle(), Before);

  TStyleBook Book(nullptr);
  Book.LoadFromText(StyleOf({"b"}));
  TFmxObject* BookStyle = Book.Style();
  // The property has no value after the equals sign, so the text fails in the parser rather than
  // at an unknown class.
  EXPECT_THROW(Book.LoadFromText(u"object TStyleContainer\n  StyleName = \nend\n"), EReadError);
  EXPECT_THROW(Book.LoadFromFile(Broken), EReadError);
  EXPECT_EQ(Book.Style(), BookStyle);
  // A resource that does not exist is reported by the return value instead of an exception; the
  // style is kept here as well.
  EXPECT_FALSE(Book.LoadFromResource(u"nosuchstream"));
  EXPECT_EQ(Book.Style(), BookStyle);
}

// A style of Layouts layouts each in the one before, the innermost named "deep": layout K
// on line K + 1.
String NestedStyle(int32_t Layouts) {
  String S = u"object TStyleContainer\n";
  for (int32_t K = 0; K < Layouts; ++K) S += u"object TLayout\n";
  // Written after the last "object" line and before the first "end", so the name belongs to the
  // innermost layout.
  S += u"StyleName = 'deep'\n";
  // One "end" more than there are layouts, for the container.
  for (int32_t K = 0; K <= Layouts; ++K) S += u"end\n";
  return S;
}

// A damaged or hostile style file nested far too deep raises and keeps the style, in a
// child on a 4 MiB stack (without a limit the reading overflows it and kills the child);
// a style at the limit of 500 levels still reads.
TEST_F(StylesTest, AStyleNestedTooDeepRaisesAndKeepsTheStyle) {
  TStyleManager::SetStyle(TStyleStreaming::LoadFromText(StyleOf({"a"})));
  const String Deep = WriteFile("deep.style", NestedStyle(100000));
  // The child reports by exit code, since an expectation failing there would not be seen by this
  // process. The checks on the kept style run inside it for the same reason: that is where the
  // failed load happened.
  const int Rc = lmrtest::RunChildOnStack(4 << 20, [&Deep] {
    TFmxObject* Before = TStyleManager::ActiveStyle();
    try {
      TStyleManager::SetStyleFromFile(Deep);
      return 1;
    } catch (const EReadError& E) {
      if (E.Message() != u"Stream nested too deeply on line 501, column 1") return 2;
    }
    return TStyleManager::ActiveStyle() == Before && TStyleManager::FindStyleResource(u"a") ? 0 : 3;
  });
  EXPECT_EQ(Rc, 0) << "1: read, 2: another error, 3: the style changed, above 128: killed by a signal";

  // 499 layouts and the container make exactly 500 levels.
  TStyleManager::SetStyleFromFile(WriteFile("limit.style", NestedStyle(499)));
  TFmxObject* Found = TStyleManager::FindStyleResource(u"deep");
  ASSERT_NE(Found, nullptr);
  EXPECT_EQ(TopOf(Found), TStyleManager::ActiveStyle());
  EXPECT_EQ(TStyleManager::FindStyleResource(u"a", false), nullptr) << "the old style went";
}

TEST_F(StylesTest, FindStyleResourceAndStylesDataInANestedStyle) {
  // The parts lie several levels below the clone's root, so the searches must go deep.
  // 'background' holds the text, and 'sealed' is a TProbeSealed, which may be found itself but
  // hides what is inside it.
  TStyleManager::SetStyle(
      TStyleStreaming::LoadFromText(u"object TStyleContainer\n"
                                    u"  object TLayout\n"
                                    u"    StyleName = 'nested'\n"
                                    u"    object TLayout\n"
                                    u"      StyleName = 'content'\n"
                                    u"      object TRectangle\n"
                                    u"        StyleName = 'background'\n"
                                    u"        Opacity = 0.5\n"
                                    u"        Fill.Color = xFF102030\n"
                                    u"        object TText\n"
                                    u"          StyleName = 'text'\n"
                                    u"          Text = 'Hello'\n"
                                    u"        end\n"
                                    u"      end\n"
                                    u"      object TProbeSealed\n"
                                    u"        StyleName = 'sealed'\n"
                                    u"        object TRectangle\n"
                                    u"          StyleName = 'hidden'\n"
                                    u"        end\n"
                                    u"      end\n"
                                    u"    end\n"
                                    u"  end\n"
                                    u"end\n"));
  TTestScene Scene;
  auto* P = new TProbeControl(nullptr);
  P->SetParent(&Scene);
  P->SetStyleLookup(u"nested");
  P->ApplyStyleLookup();

  TText* Text = nullptr;
  ASSERT_TRUE(P->FindStyleResource(u"TEXT", Text)) << "names match without regard to case";
  EXPECT_EQ(Text->Parent()->StyleName(), u"background");
  TText* NotText = nullptr;
  EXPECT_FALSE(P->FindStyleResource(u"background", NotText)) << "the typed search checks the class";
  EXPECT_NE(P->FindStyleResource(u"sealed"), nullptr);
  EXPECT_EQ(P->FindStyleResource(u"hidden"), nullptr) << "not into a control that keeps its parts";

  // The path starts with the part's style name and goes on with a property path, here Fill and
  // then Color. The value is compared as 64 bits because 0xFF102030 does not fit a signed 32-bit
  // integer.
  EXPECT_EQ(P->StylesData(u"background.Fill.Color").AsInt64(), 0xFF102030);
  EXPECT_DOUBLE_EQ(P->StylesData(u"background.Opacity").AsDouble(), 0.5);
  EXPECT_EQ(P->StylesData(u"text.Text").AsString(), u"Hello");
  EXPECT_EQ(P->StylesData(u"text.Visible").VType(), varBoolean);
  // An enumeration is read as the name of its value, and the write of u"Client" below takes the
  // same form.
  EXPECT_EQ(P->StylesData(u"background.Align").AsString(), u"None");
  // An unknown part, an unknown property, a part without a property and an empty path all give an
  // empty variant rather than an exception.
  for (const char16_t* Missing : {u"nopart.Opacity", u"background.NoSuchProperty", u"background", u""})
    EXPECT_TRUE(VarIsEmpty(P->StylesData(Missing))) << UTF16ToUTF8(Missing);

  P->SetStylesData(u"background.Fill.Color", Variant(0xFFFF0000u));
  P->SetStylesData(u"text.Text", Variant(u"Bye"));
  P->SetStylesData(u"background.Align", Variant(u"Client"));
  // Writes to a missing part or property are dropped without raising, so a control can set data
  // that a given style has no place for.
  P->SetStylesData(u"nopart.Opacity", Variant(1.0));
  P->SetStylesData(u"background.NoSuchProperty", Variant(1.0));
  auto* Back = static_cast<TRectangle*>(P->FindStyleResource(u"background"));
  EXPECT_EQ(Back->Fill()->Color(), 0xFFFF0000);
  EXPECT_EQ(Back->Align(), TAlignLayout::Client);
  EXPECT_EQ(Text->Text(), u"Bye");
  // The style itself is untouched.
  auto* Original = static_cast<TRectangle*>(TStyleManager::ActiveStyle()->FindStyleResource(u"background"));
  // The writes above went to this control's clone; had they reached the style, later clones would
  // have started with the changed colour.
  EXPECT_EQ(Original->Fill()->Color(), 0xFF102030);
}

TEST_F(StylesTest, TriggersReachTheClone) {
  // The animation has both triggers and a duration of 0, so its end value is there at once: 0.25
  // on entering, and back to 1 when the inverse trigger runs it backwards. The effect has a single
  // trigger, which switches Enabled on when the condition holds and off when it does not.
  TStyleManager::SetStyle(
      TStyleStreaming::LoadFromText(u"object TStyleContainer\n"
                                    u"  object TLayout\n"
                                    u"    StyleName = 'probecontrolstyle'\n"
                                    u"    object TRectangle\n"
                                    u"      StyleName = 'glow'\n"
                                    u"      Align = Client\n"
                                    u"      object TFloatAnimation\n"
                                    u"        PropertyName = 'Opacity'\n"
                                    u"        StartValue = 1\n"
                                    u"        StopValue = 0.25\n"
                                    u"        Duration = 0\n"
                                    u"        Trigger = 'IsMouseOver=true'\n"
                                    u"        TriggerInverse = 'IsMouseOver=false'\n"
                                    u"      end\n"
                                    u"      object TShadowEffect\n"
                                    u"        Enabled = False\n"
                                    u"        Trigger = 'IsMouseOver=true'\n"
                                    u"      end\n"
                                    u"    end\n"
                                    u"  end\n"
                                    u"end\n"));
  TTestScene Scene;
  auto* P = new TProbeControl(nullptr);
  P->SetParent(&Scene);
  // The control covers 10 to 60 on both axes, so the move to (30, 30) enters it and the one to
  // (200, 200) leaves it.
  P->SetBounds(10, 10, 50, 50);
  PrepareScene(Scene);
  auto* Glow = static_cast<TControl*>(P->FindStyleResource(u"glow"));
  ASSERT_NE(Glow, nullptr);
  TEffect* Effect = nullptr;
  // The effect has no style name to search for, so it is picked out by its class.
  for (TFmxObject* C : Glow->Children())
    if (auto* E = dynamic_cast<TEffect*>(C)) Effect = E;
  ASSERT_NE(Effect, nullptr);

  Scene.Controls.MouseMove({}, 30, 30);
  EXPECT_EQ(Scene.GetHovered(), static_cast<IControl*>(P)) << "the parts of the look hit for the control";
  EXPECT_FLOAT_EQ(Glow->Opacity(), 0.25f);
  EXPECT_TRUE(Effect->Enabled());
  Scene.Controls.MouseMove({}, 200, 200);
  EXPECT_FLOAT_EQ(Glow->Opacity(), 1.f);
  EXPECT_FALSE(Effect->Enabled());
}

TEST_F(StylesTest, StyleBooksInFormStreamsReadTheirStyle) {
  const String File = WriteFile("form.style", StyleOf({"fromfile"}));
  struct TCase {
    String Property;
    const char16_t* Expected;  // a style name the book's style has
  };
  // One book names a file and the other a resource, each paired with a style name that proves the
  // right content was read.
  const TCase Cases[] = {{u"FileName = '" + File + u"'", u"fromfile"},
                         {u"ResourceName = 'platformstyle'", u"labelstyle"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Property));
    // The book is created by the stream reader as part of a form would be, so no method of the
    // book is called by hand. The unique_ptr frees it at the end of each round.
    std::unique_ptr<TComponent> Book(ReadComponentFromText(
        u"object StyleBook1: TStyleBook\n  UseStyleManager = True\n  " + C.Property + u"\nend\n", nullptr));
    auto* B = dynamic_cast<TStyleBook*>(Book.get());
    ASSERT_NE(B, nullptr);
    ASSERT_NE(B->Style(), nullptr);
    EXPECT_NE(B->Style()->FindStyleResource(C.Expected), nullptr);
    EXPECT_EQ(TopOf(TStyleManager::FindStyleResource(C.Expected)), B->Style()) << "merged at Loaded";
  }
  EXPECT_EQ(TStyleManager::FindStyleResource(u"fromfile"), nullptr) << "freed books leave the manager";
}

TEST_F(StylesTest, BrushResourcesResolveThroughTheStyleManager) {
  TStyleBook Book(nullptr);
  Book.LoadFromText(
      u"object TStyleContainer\n"
      u"  object TLayout\n    StyleName = 'colors'\n"
      u"    object TBrushObject\n      StyleName = 'test.fill.clr'\n      Brush.Color = xFF336699\n    end\n"
      u"  end\n"
      u"end\n");
  // A brush resource belongs to no scene, so the manager is the one place it can resolve its name.
  // The dots in 'test.fill.clr' are part of the style name, not a property path.
  TBrushResource R;
  R.SetStyleLookup(u"test.fill.clr");
  EXPECT_EQ(R.Brush(), nullptr) << "a book of one scene is not global";
  Book.SetUseStyleManager(true);
  ASSERT_NE(R.Brush(), nullptr);
  EXPECT_EQ(R.Brush()->Color(), 0xFF336699);
  // The brush was resolved a moment ago; the null below shows that an earlier result is not kept
  // once the book leaves the manager.
  Book.SetUseStyleManager(false);
  EXPECT_EQ(R.Brush(), nullptr);
}

}  // namespace
