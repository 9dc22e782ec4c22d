// Drag and drop into and out of the editor: the drop handler over the real data object and
// drop source, with real documents, the real formatter and the real undo stack, and the class
// library's fake drag service for outgoing drags.
#include "KV.AdvEditDragDrop.h"

#include <gtest/gtest.h>

#include <string>

#include "FMX.DragDrop.h"
#include "FMX.Platform.h"
#include "KV.AdvEditInputManager_editing.h"
#include "KV.Clipboard.h"
#include "KV.DragDrop.DataObject.Linux.h"
#include "KV.DragDrop.Source.Linux.h"
#include "KV.Globals.h"
#include "KV.Streams.h"

using namespace imedit;

namespace {

// Copies the string byte for byte with no terminator, so "\xE9" stays one byte and "plain" becomes
// five.
TBytes Bytes(const std::string& S) { return TBytes(S.begin(), S.end()); }

// The editor point of the place before text position Pos, in the middle of its line.
TPointF PointAt(Editor& E, int32_t Pos) {
  // Reads the current layout, so the text must be formatted when this is called. Tests that drop
  // the layout take their point beforehand.
  const TaeSelectionPoint P = E.Formatter.GetSelectionPointFromSelectionPos(TaeSelectionPos{Pos, false});
  const TPointF XY = E.Formatter.GetXYFromSelectionPoint(P);
  // The 0.1 moves the point just right of the character boundary, and half the item's height keeps
  // it clear of the lines above and below.
  return TPointF(XY.X + 0.1f, P.Item->GetTop() + P.Item->GetHeight() / 2);
}

// What another program's drag offers: formats by name, as the host hands them over.
class TForeignDrag : public TInterfacedObject, public IFMXDragData {
 public:
  TForeignDrag(std::initializer_list<std::pair<String, TBytes>> F) : Formats(F) {}
  std::vector<String> FormatNames() override {
    std::vector<String> N;
    for (const auto& [Name, Data] : Formats) N.push_back(Name);
    return N;
  }
  // The first entry with the name wins. Data is left as it was when no entry matches.
  bool GetFormat(const String& Name, TBytes& Data) override {
    for (const auto& [N, D] : Formats)
      if (N == Name) {
        Data = D;
        return true;
      }
    return false;
  }
  // A vector rather than a map, so the names are offered in the order the test lists them.
  std::vector<std::pair<String, TBytes>> Formats;
};

Ref<IkvDataObject> Foreign(std::initializer_list<std::pair<String, TBytes>> F) {
  // This local reference ends on return, so the data object must hold its own for the tests to
  // read the formats later.
  Ref<TForeignDrag> D = new TForeignDrag(F);
  return TkvDataObjectWin::CreateDragObject(static_cast<IFMXDragData*>(D.get()));
}

// The data an editor's own outgoing drag carries.
Ref<IkvDataObject> Outgoing(TaeInputManager& M) {
  // With nullptr there is no incoming drag behind the object: it starts empty and is filled below.
  // The order of these calls is the order in which the formats are offered, which the outgoing
  // drag test checks.
  Ref<IkvDataObject> D = TkvDataObjectWin::CreateDragObject(nullptr);
  D->SetAsString(CF_UNICODETEXT, M.SelectedText(true));
  D->SetAsString(CF_TEXT, M.SelectedTextPlain(true));
  // The ID by which an editor recognises its own drag through IsMyData. With it a drop in the same
  // editor is a move; foreign data, which lacks it, is copied.
  D->SetAsString(ClipboardFormatSourceID(), IntToStr(M.SourceID()));
  D->SetAsString(ClipboardFormatRTF(), M.SelectedRTF(true));
  return D;
}

TEST(AdvEditDragDrop, MovingWithinOneEditorIsOneStep) {
  Editor E({u"one two three", u"four"});
  TaeDropHandler H(&E.Manager);
  // Positions count from 1, so start 5 and length 4 cover 5 to 8, and the selection's ends are 5
  // and 9.
  E.Manager.SetSelection(5, 4);  // "two "
  Ref<IkvDataObject> Data = Outgoing(E.Manager);
  TDragOperation Op = TDragOperation::None;

  // Inside the selection, its ends included, nothing happens.
  for (int32_t Pos : {5, 7, 9}) {
    SCOPED_TRACE(Pos);
    EXPECT_TRUE(H.DragEnter(Data, PointAt(E, Pos)));
    EXPECT_TRUE(H.DragOver(Data, PointAt(E, Pos), Op));
    EXPECT_EQ(Op, TDragOperation::Move);
    // The drop counts as handled although the text stays the same, and it still clears the drop
    // point.
    EXPECT_TRUE(H.DragDrop(Data, PointAt(E, Pos)));
    EXPECT_EQ(E.Text(), u"one two three|four|");
    EXPECT_FALSE(E.Manager.DropPointValid());
  }
  // After it in the same paragraph: before the last "e" of "three", at 13.
  const uint32_t Before = DocHash(E.Doc);
  const size_t Sequences = E.Host.SequenceCount();
  H.DragOver(Data, PointAt(E, 13), Op);
  ASSERT_TRUE(H.DragDrop(Data, PointAt(E, 13)));
  // Taking out the four characters at 5 shifts the target from 13 to 9. In "one three" that is
  // before the last "e", which gives "one thre" + "two " + "e".
  EXPECT_EQ(E.Text(), u"one thretwo e|four|");
  EXPECT_EQ(E.Manager.SelectedText(false), u"two ") << "the moved text stays selected";
  // Removal and insertion share one undo sequence, so the single Undo below brings back both.
  EXPECT_EQ(E.Host.SequenceCount(), Sequences + 1);
  EXPECT_EQ(E.Host.Stack->UndoCaption(), u"Move Selection");
  ASSERT_TRUE(E.Undo());
  EXPECT_EQ(DocHash(E.Doc), Before);
  // Before it, into the next paragraph's start works the other way round.
  E.Manager.SetSelection(5, 4);
  // The target now lies before the selection, so removing "two " does not shift it and the text
  // goes in at 1 as given.
  H.DragOver(Data, PointAt(E, 1), Op);
  ASSERT_TRUE(H.DragDrop(Data, PointAt(E, 1)));
  EXPECT_EQ(E.Text(), u"two one three|four|");
}

TEST(AdvEditDragDrop, OtherDataIsInsertedSelectedRichTextFirst) {
  TaeTextData Rich;
  AddParagraph(Rich, {{u"rich", 12}});
  // Italic marks the rich version: if the plain text were taken instead, the attribute check below
  // would fail along with the text.
  Rich.Paragraphs(0)->RunAttributeList().GetRunAttributes(0)->SetItalic(true);
  struct Case {
    const char* What;
    Ref<IkvDataObject> Data;
    // Each text goes in before position 2, between "H" and "ello". The RTF brings its paragraph
    // end along, so that case splits the line into "Hrich" and "ello".
    const char16_t* Expected;
    bool Italic;
  } Cases[] = {
      {"text only", Foreign({{u"CF_UNICODETEXT", Bytes("plain")}}), u"Hplainello|", false},
      {"ANSI text as Windows-1252", Foreign({{u"CF_TEXT", Bytes("caf\xE9")}}), u"Hcaf\u00E9ello|", false},
      {"RTF and text",
       Foreign({{u"CF_UNICODETEXT", Bytes("plain")}, {u"Rich Text Format", Bytes(UTF16ToUTF8(Rich.RTF()))}}),
       u"Hrich|ello|", true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    Editor E({u"Hello"});
    TaeDropHandler H(&E.Manager);
    TDragOperation Op = TDragOperation::None;
    EXPECT_TRUE(H.DragOver(C.Data, PointAt(E, 2), Op));
    EXPECT_EQ(Op, TDragOperation::Copy);
    ASSERT_TRUE(H.DragDrop(C.Data, PointAt(E, 2)));
    EXPECT_EQ(E.Text(), C.Expected);
    // Position 2 holds the first dropped character, right after the "H".
    EXPECT_EQ(E.Doc.GetAttributesAtPos(2)->IsItalic(), C.Italic);
    EXPECT_EQ(E.Host.Stack->UndoCaption(), u"Insert Text");
    EXPECT_TRUE(E.Manager.SelectionExists()) << "the dropped text is selected";
    ASSERT_TRUE(E.Undo());
    EXPECT_EQ(E.Text(), u"Hello|");
  }
}

// The text laid out again between the last drag-over and the drop (another thread's paint
// does that) clears the drop point: the drop lands at its own point all the same. A text not
// laid out at the drop still refuses it.
TEST(AdvEditDragDrop, ADropAfterTheTextWasLaidOutAgainLandsAtItsPoint) {
  for (bool LaidOut : {true, false}) {
    SCOPED_TRACE(LaidOut);
    Editor E({u"Hello"});
    TaeDropHandler H(&E.Manager);
    const Ref<IkvDataObject> Data = Foreign({{u"CF_UNICODETEXT", Bytes("plain")}});
    // Taken while the first layout still exists, because PointAt cannot work once the formatting
    // is invalidated.
    const TPointF At = PointAt(E, 2);
    TDragOperation Op = TDragOperation::None;
    ASSERT_TRUE(H.DragOver(Data, At, Op));
    ASSERT_TRUE(E.Manager.DropPointValid());
    E.Formatter.InvalidateFormatting();
    if (LaidOut) E.Formatter.Format(E.Doc, 1000.0f);
    ASSERT_FALSE(E.Manager.DropPointValid()) << "the new layout cleared the drop point";
    // Without a layout the drop returns false and leaves the text alone; with a new one it finds
    // the position again from the point passed in.
    EXPECT_EQ(H.DragDrop(Data, At), LaidOut);
    EXPECT_EQ(E.Text(), LaidOut ? u"Hplainello|" : u"Hello|");
    EXPECT_FALSE(E.Manager.DropPointValid());
  }
}

TEST(AdvEditDragDrop, RefusedDataAndLockedEditors) {
  Editor E({u"Hello"});
  TaeDropHandler H(&E.Manager);
  // Starts as Copy so that None afterwards shows the handler wrote the value itself. The loop
  // below resets it for the same reason.
  TDragOperation Op = TDragOperation::Copy;
  Ref<IkvDataObject> Image = Foreign({{u"image/png", Bytes("png")}});
  EXPECT_FALSE(H.DragOver(Image, PointAt(E, 2), Op));
  EXPECT_EQ(Op, TDragOperation::None);
  EXPECT_FALSE(H.DragDrop(Image, PointAt(E, 2)));
  Ref<IkvDataObject> Text = Foreign({{u"CF_UNICODETEXT", Bytes("x")}});
  // One lock at a time: read-only in the first round, user edits disallowed in the second. Either
  // alone must refuse both the drag-over and the drop.
  for (int K = 0; K < 2; ++K) {
    E.Manager.SetReadOnly(K == 0);
    E.Manager.SetDisallowUserEdit(K == 1);
    Op = TDragOperation::Copy;
    EXPECT_FALSE(H.DragOver(Text, PointAt(E, 2), Op));
    EXPECT_EQ(Op, TDragOperation::None);
    EXPECT_FALSE(H.DragDrop(Text, PointAt(E, 2)));
  }
  EXPECT_EQ(E.Text(), u"Hello|");
  // Leaving clears the drop point.
  E.Manager.SetDisallowUserEdit(false);
  H.DragOver(Text, PointAt(E, 2), Op);
  EXPECT_TRUE(E.Manager.DropPointValid());
  H.DragLeave();
  EXPECT_FALSE(E.Manager.DropPointValid());
}

TEST(AdvEditDragDrop, SourceIdsThatAreNoNumberAreNoEditors) {
  Editor E({u"Hello"});
  const int64_t Id = E.Manager.SourceID();
  struct Case {
    String Text;
    bool Mine;
  } Cases[] = {{IntToStr(Id), true}, {u"12abc", false}, {u"", false}, {u"0", false}, {IntToStr(Id + 1), false}};
  for (const Case& C : Cases) {
    Ref<IkvDataObject> D = TkvDataObjectWin::CreateDragObject(nullptr);
    D->SetAsString(ClipboardFormatSourceID(), C.Text);
    EXPECT_EQ(D->IsMyData(Id), C.Mine) << UTF16ToUTF8(C.Text);
  }
  // Another program's data without the format.
  EXPECT_FALSE(Foreign({{u"CF_UNICODETEXT", Bytes("x")}})->IsMyData(Id));
}

TEST(AdvEditDragDrop, TheDropSourceKeepsOneEntryPerFormatOfGlobalMemory) {
  Ref<TkvDropSource> S = new TkvDropSource();
  EXPECT_TRUE(S->SetData({CF_TEXT, tymedHGlobal}, Bytes("first")));
  EXPECT_TRUE(S->SetData({CF_UNICODETEXT, tymedHGlobal}, Bytes("u")));
  // Setting a format again replaces its data and moves it to the end of the order, so CF_TEXT
  // comes after CF_UNICODETEXT below.
  EXPECT_TRUE(S->SetData({CF_TEXT, tymedHGlobal}, Bytes("second")));
  for (uint32_t Medium : {tymedFile, tymedIStream, tymedIStorage})
    EXPECT_FALSE(S->SetData({CF_HDROP, Medium}, Bytes("x"))) << "unsupported medium " << Medium;
  TBytes Got;
  // The medium is a bit mask: a request matches when global memory is among the media it accepts.
  ASSERT_TRUE(S->GetData({CF_TEXT, tymedHGlobal | tymedIStream}, Got));
  EXPECT_EQ(Got, Bytes("second"));
  Got[0] = 'X';  // a copy
  // If the source shared its buffer with the caller, this would read "Xecond".
  S->GetData({CF_TEXT, tymedHGlobal}, Got);
  EXPECT_EQ(Got, Bytes("second"));
  EXPECT_FALSE(S->GetData({CF_TEXT, tymedIStream}, Got)) << "a stream alone does not match global memory";
  EXPECT_FALSE(S->QueryGetData({CF_HDROP, tymedHGlobal}));

  // Formats in the order last set, and an enumerator that can be cloned midway.
  EXPECT_EQ(S->FormatNames(), (std::vector<String>{u"CF_UNICODETEXT", u"CF_TEXT"}));
  Ref<TkvEnumFormatEtc> En = S->EnumFormatEtc();
  std::vector<TkvFormatEtc> Out;
  EXPECT_TRUE(En->Next(1, Out));
  // The clone takes over the position, here after the first of two formats, and then moves
  // independently of the original.
  Ref<TkvEnumFormatEtc> Copy = En->Clone();
  // Five are asked for and one is left: Next returns false but still appends that one, so Out
  // grows from one entry to two.
  EXPECT_FALSE(En->Next(5, Out));
  EXPECT_EQ(Out.size(), 2u);
  Out.clear();
  EXPECT_TRUE(Copy->Next(1, Out));
  EXPECT_EQ(Out[0].Format, CF_TEXT);
  // Skipping past the end fails. After Reset, skipping exactly the two entries there are succeeds.
  EXPECT_FALSE(Copy->Skip(3));
  Copy->Reset();
  EXPECT_TRUE(Copy->Skip(2));
}

TEST(AdvEditDragDrop, DroppedFilesAndOtherLists) {
  // Two of these lines survive: the local path and the localhost one, with %20 decoded to a space
  // and %C3%A9 as UTF-8 to "é". The comment, the http address, the other host, the non-hex %ZZ,
  // the invalid UTF-8 %FF%FE and the cut-off %2 are dropped without spoiling the rest.
  const std::string Uris =
      "# a comment\r\nfile:///home/user/Song%20one.txt\r\nfile://localhost/tmp/caf%C3%A9\r\n"
      "http://example.org/x\r\nfile://otherhost/etc/passwd\r\nfile:///bad%ZZ\r\nfile:///bad%FF%FE\r\nfile:///cut%2\r\n";
  Ref<IkvDataObject> Drop = Foreign({{u"CF_HDROP", Bytes(Uris)}});
  // The drag offers only CF_HDROP, yet asking for the shell ID list must give the same files.
  for (uint16_t Format : {CF_HDROP, ClipboardFormatShellIDList()}) {
    auto List = Drop->GetAsStringList(Format);
    ASSERT_TRUE(List);
    ASSERT_EQ(List->Count(), 2);
    EXPECT_EQ((*List)[0], u"/home/user/Song one.txt");
    EXPECT_EQ((*List)[1], u"/tmp/caf\u00E9");
  }
  // Lists of other formats are read from the stream's start.
  Ref<IkvDataObject> Own = TkvDataObjectWin::CreateDragObject(nullptr);
  TStringList Lines;
  Lines.Add(u"alpha");
  Lines.Add(u"beta");
  Own->SetAsStringList(CF_UNICODETEXT, Lines);
  auto Back = Own->GetAsStringList(CF_UNICODETEXT);
  ASSERT_TRUE(Back);
  ASSERT_EQ(Back->Count(), 2);
  EXPECT_EQ((*Back)[1], u"beta");
  EXPECT_FALSE(Own->GetAsStringList(CF_HDROP)) << "absent";
}

TEST(AdvEditDragDrop, AnOutgoingDragOffersTheFormatsInOrder) {
  Editor E({u"Hello world"});
  // Start 7 and length 5 select "world".
  E.Manager.SetSelection(7, 5);
  Ref<TFakeDragDropService> Service = new TFakeDragDropService();
  TPlatformServices::Current().AddPlatformService<IFMXDragDropService>(Service);
  Ref<IkvDataObject> Keep = Outgoing(E.Manager);
  // BeginDragDrop is called on the concrete class. Keep owns the object, and D is only a plain
  // pointer into it.
  auto* D = dynamic_cast<TkvDataObjectWin*>(Keep.get());
  ASSERT_TRUE(D);
  Service->Result = DragEffectMove;
  EXPECT_EQ(D->BeginDragDrop(TPointF(3.4f, 5.6f), DragEffectCopy | DragEffectMove, nullptr), DragEffectMove);
  // The service list is shared by the whole process, so the fake is taken out before the next
  // ASSERT could end the test and leave it registered for later ones.
  TPlatformServices::Current().RemovePlatformService<IFMXDragDropService>();
  ASSERT_TRUE(Service->LastData);
  EXPECT_EQ(Service->LastEffects, DragEffectCopy | DragEffectMove);
  // The hot spot is passed on in whole units: 3.4 becomes 3.
  EXPECT_EQ(Service->LastHotSpot.X, 3.0f);
  EXPECT_EQ(
      Service->LastData->FormatNames(),
      (std::vector<String>{u"CF_UNICODETEXT", u"CF_TEXT", u"Lumorascene Clipboard Source ID", u"Rich Text Format"}));
  TBytes Text;
  ASSERT_TRUE(Service->LastData->GetFormat(u"CF_UNICODETEXT", Text));
  // The Unicode text reaches the service as one byte per ASCII character, five for "world", with
  // neither UTF-16 units nor a terminator.
  EXPECT_EQ(Text, Bytes("world"));
  // The data of an incoming drag is not ours to drag.
  Ref<IkvDataObject> KeepIn = Foreign({{u"CF_UNICODETEXT", Bytes("x")}});
  auto* In = dynamic_cast<TkvDataObjectWin*>(KeepIn.get());
  ASSERT_TRUE(In);
  EXPECT_EQ(In->BeginDragDrop(TPointF(0, 0), DragEffectCopy, nullptr), DragEffectNone);
}

}  // namespace
