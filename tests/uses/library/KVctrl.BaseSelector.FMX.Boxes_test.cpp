// The boxes of a list item: how a tree of boxes sizes and arranges itself, which fields its
// cells ask for, the texts of text cells, and what a text cell paints.
#include "KVctrl.BaseSelector.FMX.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "FMX.Platform.Fakes.h"
#include "KV.Bitmap.h"
#include "KV.BucketList.h"
#include "KV.DataSet.h"
#include "KV.Forms.FMX.h"
#include "KV.ImageList.h"
#include "KV.MsgHandler.h"
#include "KV.SVGImage.h"
#include "KV.ThumbnailCache.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.PopupEdit.FMX.h"
#include "System.Classes.h"
#include "System.DateUtils.h"
#include "System.Thread.h"
#include "System.UITypes.h"
#include "TestPixels.h"

namespace {

// Gives the list three items whose ids 1 to 3 equal their item numbers. It loads no row data
// itself, so tests that paint texts or pictures hand the view a data set of their own.
class TThreeRows : public TkvDataSourceSelector {
 public:
  TThreeRows() : TkvDataSourceSelector(false) {
    for (int32_t I = 1; I <= 3; ++I) Data()->VisibleIDs->Add(I);
  }
};

// A 300 × 200 list with one layout of the given type and one view, the root box that the tests
// hang their children on. Nothing here deletes the layout, the view, the data source or the boxes
// added later; L and View are plain pointers into the tree under S.
struct TBoxFixture {
  TkvBaseSelector S{nullptr};
  TkvSelectorLayout* L = nullptr;
  TkvSelectorView* View = nullptr;
  explicit TBoxFixture(TkvSelectorLayoutType Type) {
    S.SetSize(300, 200);
    S.SetDataSource(new TThreeRows);
    L = new TkvSelectorLayout(&S, u"Main", Type);
    View = new TkvSelectorView(L, u"Row");
  }
};

// Right and bottom are worked out from position and size, so a single comparison checks where a
// box is and how large it is.
TRectF BoundsOf(const TkvSelectorContainer* B) {
  return TRectF(B->Left(), B->Top(), B->Left() + B->Width(), B->Top() + B->Height());
}

// Each case builds its boxes on a new fixture of its own layout type, so columns, zoom or hidden
// boxes of one case can't reach the next.
TEST(SelectorBoxes, TreesSizeThemselvesAndArrangeTheirChildren) {
  struct TCase {
    const char* Name;
    TkvSelectorLayoutType Type;
    std::function<void(TBoxFixture&)> Check;
  };
  const TCase Cases[] = {
      {"docked sides, a centred None child and a Client child", sltIcon,
       [](TBoxFixture& F) {
         // The padding of 4 on each side is the last 8 in both expected totals below.
         F.View->Padding()->SetRect(TRectF(4, 4, 4, 4));
         auto* Top = new TkvSelectorContainer(F.View, u"top");
         Top->SetAlign(TAlignLayout::Top);
         Top->SetMinHeight(10);
         auto* Left = new TkvSelectorContainer(F.View, u"left");
         Left->SetAlign(TAlignLayout::Left);
         Left->SetMinWidth(15);
         auto* Right = new TkvSelectorContainer(F.View, u"right");
         Right->SetAlign(TAlignLayout::Right);
         Right->SetMinWidth(5);
         // The margins 1 and 2 widen what this box takes from 5 to 8, the second term of the
         // expected width.
         Right->Margins()->SetRect(TRectF(1, 0, 2, 0));
         auto* Bottom = new TkvSelectorContainer(F.View, u"bottom");
         Bottom->SetAlign(TAlignLayout::Bottom);
         Bottom->SetMinHeight(6);
         auto* None = new TkvSelectorContainer(F.View, u"none");
         None->SetMinWidth(20);
         None->SetMinHeight(10);
         // With 2 on each side the box needs 24 × 14 although it is 20 × 10 itself.
         None->Margins()->SetRect(TRectF(2, 2, 2, 2));
         auto* Client = new TkvSelectorContainer(F.View, u"client");
         // Without a minimum size the Client child adds nothing to the calculated size; it gets
         // whatever the docked boxes leave.
         Client->SetAlign(TAlignLayout::Client);
         F.View->CalcSize();
         // Sides 15 + 8 wide next to the None child's 24; stacked 10 + 6 over its 14.
         EXPECT_EQ(F.View->CalcWidth(), 15 + 8 + 24 + 8);
         EXPECT_EQ(F.View->CalcHeight(), 10 + 6 + 14 + 8);
         // CalcSize worked from the children up to the view; SetBounds goes the other way and
         // shares out a given size. Less the padding, (4, 4, 96, 56) is there to share: Top takes
         // the full width down to 14, Left and Right take the sides below it, and Bottom fits
         // between them. Right ends at 96 - 2 = 94 and starts at 89, and its left margin moves the
         // free edge to 88.
         F.View->SetBounds(0, 0, 100, 60);
         EXPECT_EQ(BoundsOf(Top), TRectF(4, 4, 96, 14));
         EXPECT_EQ(BoundsOf(Left), TRectF(4, 14, 19, 56));
         EXPECT_EQ(BoundsOf(Right), TRectF(89, 14, 94, 56));
         EXPECT_EQ(BoundsOf(Bottom), TRectF(19, 50, 88, 56));
         // What is left: x 19 .. 88, y 14 .. 50.
         EXPECT_EQ(BoundsOf(Client), TRectF(19, 14, 88, 50));
         // None: 20 × 10 centred between (21, 16) and (84, 46).
         EXPECT_EQ(BoundsOf(None), TRectF(21 + (63 - 20) / 2.0f, 16 + (30 - 10) / 2.0f, 21 + (63 - 20) / 2.0f + 20,
                                          16 + (30 - 10) / 2.0f + 10));
         // Names are found whatever their case, and an unknown name gives null instead of
         // throwing. The six children have the indexes 0 to 5, so 6 is the first one out of range.
         EXPECT_EQ(F.View->GetItemByName(u"CLIENT"), Client);
         EXPECT_EQ(F.View->FindContainer(u"nobody"), nullptr);
         EXPECT_THROW(F.View->GetChild(6), EArgumentOutOfRangeException);
       }},
      {"an invisible box takes no room; zoomed boxes grow with the layout", sltIcon,
       [](TBoxFixture& F) {
         auto* A = new TkvSelectorContainer(F.View, u"a");
         A->SetAlign(TAlignLayout::Left);
         A->SetMinWidth(40);
         // With scoZoomX the minimum width follows the layout's zoom: 40 × 150 / 100 = 60.
         A->SetOptions(TkvSelectorContainerOptions{scoZoomX});
         auto* B = new TkvSelectorContainer(F.View, u"b");
         B->SetAlign(TAlignLayout::Left);
         B->SetMinWidth(30);
         // Hidden, the box counts as 0 wide in spite of its minimum of 30, so the view needs no
         // more than the 60 of its sibling.
         B->SetVisible(false);
         F.L->SetZoom(150);
         F.View->CalcSize();
         EXPECT_EQ(A->CalcWidth(), 60);
         EXPECT_EQ(B->CalcWidth(), 0);
         EXPECT_EQ(F.View->CalcWidth(), 60);
       }},
      {"cells of a list take their columns' extent", sltList,
       [](TBoxFixture& F) {
         // The columns have to keep the widths of 120 and 80 given here, as the expected bounds
         // are built on them; otherwise they could be fitted to the 300 px of the list.
         F.L->SetAutoResizeColumnFlag(arcfNone);
         new TkvSelectorColumn(F.L, u"title", u"Title", 0, 120, DefaultHeaderColumnOptions);
         auto* Hidden = new TkvSelectorColumn(F.L, u"secret", u"Secret", 0, 50, DefaultHeaderColumnOptions);
         new TkvSelectorColumn(F.L, u"size", u"Size", 0, 80, DefaultHeaderColumnOptions);
         // A cell belongs to the column with its field name, which decides its left edge and
         // width. The margins are taken from inside the column: 2 to 120 - 3 = 117.
         auto* Title = new TkvSelectorTextCell(F.View, u"title");
         Title->Margins()->SetRect(TRectF(2, 1, 3, 1));
         auto* Secret = new TkvSelectorTextCell(F.View, u"secret");
         auto* Size = new TkvSelectorTextCell(F.View, u"size");
         Size->SetAlign(TAlignLayout::Top);
         EXPECT_EQ(Size->Align(), TAlignLayout::Client) << "a column cell stays Client or None";
         Size->SetAlign(TAlignLayout::None);
         Size->SetMinHeight(10);
         // No column has this name, so the cell ends up with empty bounds. Its field is still
         // asked for, unlike that of the cell whose column is hidden.
         auto* Unknown = new TkvSelectorTextCell(F.View, u"nowhere");
         // The column is hidden after its cell was made; the full layout update that follows has
         // to pick this up.
         Hidden->SetOptions(TkvHeaderColumnOptions{hcoHidden});
         F.S.UpdateLayoutFull();
         const float H = F.View->Height();
         EXPECT_EQ(H, F.S.DefaultHeight() + 2) << "the tallest cell with its margins";
         EXPECT_EQ(BoundsOf(Title), TRectF(2, 1, 117, H - 1));
         EXPECT_FALSE(Secret->IsShowing());
         // Size follows Title (the hidden column takes no width): 80 wide, 10 high, centred.
         EXPECT_EQ(BoundsOf(Size), TRectF(120, (H - 10) / 2, 200, (H - 10) / 2 + 10));
         EXPECT_EQ(BoundsOf(Unknown), TRectF(0, 0, 0, 0));
         EXPECT_EQ(F.View->Fields(), (std::vector<String>{u"title", u"size", u"nowhere"}))
             << "the hidden column's field is not asked for";
         // The columns end at x 200 in a list 300 wide. At 130 the point hits the size cell; at
         // 250 no cell lies there but the item does, so the view itself is returned. Three items
         // of height H end at 3 * H, which makes one pixel more a miss.
         EXPECT_EQ(F.L->GetContainerFromPos(TPointF(130, H / 2)), Size);
         EXPECT_EQ(F.L->GetContainerFromPos(TPointF(250, H / 2)), F.View);
         EXPECT_EQ(F.L->GetContainerFromPos(TPointF(250, 3 * H + 1)), nullptr) << "below the items";
       }},
      {"the first column of a tree is indented", sltOutline,
       [](TBoxFixture& F) {
         F.L->SetAutoResizeColumnFlag(arcfNone);
         new TkvSelectorColumn(F.L, u"title", u"Title", 0, 120, DefaultHeaderColumnOptions);
         new TkvSelectorColumn(F.L, u"size", u"Size", 0, 80, DefaultHeaderColumnOptions);
         auto* Title = new TkvSelectorTextCell(F.View, u"title");
         auto* Size = new TkvSelectorTextCell(F.View, u"size");
         F.S.UpdateLayoutFull();
         const float Indent = F.S.OutlineWidth();  // depth 0: one level
         // The indent moves the title cell but takes nothing off its width, and the next column
         // still begins at 120. Column positions therefore don't depend on the depth of an item.
         EXPECT_EQ(Title->Left(), Indent);
         EXPECT_EQ(Title->Width(), 120);
         EXPECT_EQ(Size->Left(), 120);
       }},
      {"static texts and empty field names ask for no field", sltIcon,
       [](TBoxFixture& F) {
         // Cell "a" sits one level down, so Fields has to walk the whole tree and not just the
         // view's own children.
         auto* Group = new TkvSelectorContainer(F.View, u"group");
         auto* A = new TkvSelectorTextCell(Group, u"a");
         A->SetUseVarHeight(true);
         auto* B = new TkvSelectorTextCell(Group, u"b");
         B->SetStaticText(u"fixed");
         new TkvSelectorTextCell(F.View, u"c");
         new TkvSelectorTextCell(Group, u"");
         // Cell "b" has a fixed text and the last one an empty name, so neither needs data from a
         // row. Of the two fields left, VarFields names "a" alone, the cell with the variable
         // height.
         EXPECT_EQ(F.View->Fields(), (std::vector<String>{u"a", u"c"}));
         EXPECT_EQ(F.View->VarFields(), (std::vector<String>{u"a"}));
         // Hiding the group takes its whole subtree out of the answer, though cell "a" is still
         // visible by its own setting.
         Group->SetVisible(false);
         EXPECT_EQ(F.View->Fields(), (std::vector<String>{u"c"}));
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBoxFixture F(C.Type);
    C.Check(F);
  }
}

// The fields an item needs where the list repaints (the control's 300 × 200): a box that
// misses it gives its own field but nothing of its children or theirs.
TEST(SelectorBoxes, FieldsWithinTheClipLeaveOutTheChildrenOfBoxesOutsideIt) {
  // The tree is three levels deep below the view: the picture lies in the author cell, which lies
  // in the details box. A box cut off high in the tree must thus silence more than its direct
  // children.
  TBoxFixture F(sltIcon);
  auto* Title = new TkvSelectorTextCell(F.View, u"title");
  Title->SetAlign(TAlignLayout::Top);
  Title->SetMinHeight(20);
  auto* Details = new TkvSelectorContainer(F.View, u"details");
  Details->SetAlign(TAlignLayout::Bottom);
  Details->SetMinHeight(20);
  auto* Author = new TkvSelectorTextCell(Details, u"author");
  Author->SetAlign(TAlignLayout::Client);
  auto* Pic = new TkvSelectorImageCell(Author, u"pic");
  Pic->SetAlign(TAlignLayout::Client);
  F.View->SetMinWidth(100);
  F.View->SetMinHeight(60);
  F.S.UpdateLayoutFull();
  // The cases rest on these two checks. With the item at y 170, details that start at 30 or lower
  // begin at 200 or below, outside the list. With the item at -50 their lower edge of 60 comes to
  // y 10, so they still show.
  ASSERT_EQ(BoundsOf(Details).Bottom, 60);
  ASSERT_GE(Details->Top(), 30) << "the details in the item's lower half";
  struct TCase {
    const char* Name;
    TRectF Item;
    std::vector<String> Fields;
  };
  const TCase Cases[] = {
      {"inside", TRectF(0, 0, 100, 60), {u"title", u"author", u"pic"}},
      {"the details below the list: nothing of theirs", TRectF(0, 170, 100, 230), {u"title"}},
      {"the title above the list: its own field still", TRectF(0, -50, 100, 10), {u"title", u"author", u"pic"}},
      {"right of the list", TRectF(310, 0, 410, 60), {}},
      {"across the right edge", TRectF(250, 0, 350, 60), {u"title", u"author", u"pic"}},
  };
  // Right of the list the view itself misses the clip, so not even the title is asked for. In the
  // case with the title above the list, the view is still inside, and the title cell gives its own
  // field although it spans -50 to -30. The plain details box never adds a field of its own.
  for (const TCase& C : Cases) EXPECT_EQ(F.View->GetFieldsWithinClipRegion(nullptr, C.Item), C.Fields) << C.Name;
  Details->SetVisible(false);
  EXPECT_EQ(F.View->GetFieldsWithinClipRegion(nullptr, TRectF(0, 0, 100, 60)), std::vector<String>{u"title"})
      << "a hidden box and its subtree";
}

TEST(SelectorBoxes, TextsOfFieldsByTypeFormatAndSuffix) {
  TBoxFixture F(sltIcon);
  auto* Cell = new TkvSelectorTextCell(F.View, u"value");
  TkvDataSet Row;
  // Rebuilds the row with a single field of the wanted type, as one field name is used for several
  // types in turn. Without a Set function the field stays null.
  auto Text = [&](TkvFieldType Type, const std::function<void(TkvField*)>& Set) {
    Row.ClearData();
    TkvField* Field = Row.AddField(u"value", Type);
    Row.AddRecord();
    if (Set) Set(Field);
    return Cell->GetText(&Row);
  };
  const TDateTime When = EncodeDateTime(2026, 3, 5, 14, 7, 0, 0);
  // Without a format string a date shows the month first, a two-digit year and a 12-hour clock: 5
  // March 2026, 14:07 becomes 03/05/26 02:07 pm.
  EXPECT_EQ(Text(dtDateTime, [&](TkvField* Fd) { Fd->SetAsDateTime(When); }), u"03/05/26 02:07 pm");
  EXPECT_EQ(Text(dtNumeric, [](TkvField* Fd) { Fd->SetAsDouble(3.14159); }), u"3.14159");
  EXPECT_EQ(Text(dtStr, nullptr), u"") << "a null field";
  // One format string serves numbers and dates and is read by the field's type: "0.00" also gives
  // the integer 7 two decimals, and further down "yyyy-mm-dd" formats the date.
  Cell->SetFormatStr(u"0.00");
  EXPECT_EQ(Text(dtNumeric, [](TkvField* Fd) { Fd->SetAsDouble(3.14159); }), u"3.14");
  EXPECT_EQ(Text(dtInt, [](TkvField* Fd) { Fd->SetAsInteger(7); }), u"7.00");
  Cell->SetFormatStr(u"yyyy-mm-dd");
  EXPECT_EQ(Text(dtDateTime, [&](TkvField* Fd) { Fd->SetAsDateTime(When); }), u"2026-03-05");
  // The date format is still set here, but a string field ignores it and just gains the suffix.
  Cell->SetSufix(u" MB");
  EXPECT_EQ(Text(dtStr, [](TkvField* Fd) { Fd->SetAsString(u"12"); }), u"12 MB");
  // The handler gets the text before the suffix is added, hence <12> MB and not <12 MB>.
  Cell->OnFormatText = [](TkvSelectorContainer*, TkvField*, String& T) { T = u"<" + T + u">"; };
  EXPECT_EQ(Text(dtStr, [](TkvField* Fd) { Fd->SetAsString(u"12"); }), u"<12> MB");
  // A static text bypasses the field, the handler and the suffix, all three of which are still
  // set.
  Cell->SetStaticText(u"Fixed");
  EXPECT_EQ(Text(dtStr, [](TkvField* Fd) { Fd->SetAsString(u"12"); }), u"Fixed") << "no field, no suffix";
  Cell->SetStaticText(u"");
  Cell->OnFormatText = nullptr;
  // The suffix " MB" is still set, yet neither a missing row nor a row without the field shows it
  // alone.
  EXPECT_EQ(Cell->GetText(nullptr), u"");
  Row.ClearData();
  Row.AddField(u"other", dtStr);
  Row.AddRecord();
  EXPECT_EQ(Cell->GetText(&Row), u"") << "a row without the field";
}

// The empty text shows italic at half opacity: the same as an italic text at half opacity.
TEST(SelectorBoxes, TheEmptyTextIsItalicAtHalfOpacity) {
  TBoxFixture F(sltIcon);
  auto* Empty = new TkvSelectorTextCell(F.View, u"title");
  Empty->SetEmptyText(u"No title");
  F.View->SetMinWidth(160);
  F.S.UpdateLayoutFull();
  TkvDataSet Row;
  // The field is never given a value before the first paint, so the cell falls back to its empty
  // text.
  Row.AddField(u"title", dtStr);
  Row.AddRecord();
  F.View->SetDataSet(&Row);
  // Black on white makes opacity readable from any one colour channel. The opacity passed to Paint
  // is 1, so any fading in the picture comes from the cell itself.
  auto PaintInto = [&](TBitmap& B) {
    TCanvas* C = B.Canvas();
    ASSERT_TRUE(C->BeginScene());
    C->Clear(0xFFFFFFFF);
    C->Fill()->SetKind(TBrushKind::Solid);
    C->Fill()->SetColor(0xFF000000);
    F.View->Paint(C, 1, TRectF(0, 0, F.View->Width(), F.View->Height()), false, true, 1.0f, true);
    C->EndScene();
  };
  TBitmap Shown(160, 24), Expected(160, 24);
  PaintInto(Shown);
  const uint32_t EmptyHash = Empty->GetPaintHash();
  // The same words now arrive as a static text with an italic font. Equal hashes show that the
  // hash covers what is displayed and not which property supplied it.
  Empty->SetEmptyText(u"");
  Empty->SetStaticText(u"No title");
  Empty->SetFontStyle(TFontStyles{fsItalic});
  EXPECT_EQ(Empty->GetPaintHash(), EmptyHash) << "the same text, style and size hash the same";
  // Now the words come from the row's field in an upright font; the style alone must change the
  // hash.
  Row.FindField(u"title")->SetAsString(u"No title");
  Empty->SetStaticText(u"");
  Empty->SetFontStyle(TFontStyles{});
  EXPECT_NE(Empty->GetPaintHash(), EmptyHash) << "upright";
  // Half opacity for the reference: the static text painted at 0.5.
  Empty->SetFontStyle(TFontStyles{fsItalic});
  {
    // The static text was cleared above, so the cell draws the words from the row's field, set to
    // the same "No title". The fade comes from the 0.5 passed to Paint this time.
    TCanvas* C = Expected.Canvas();
    ASSERT_TRUE(C->BeginScene());
    C->Clear(0xFFFFFFFF);
    C->Fill()->SetKind(TBrushKind::Solid);
    C->Fill()->SetColor(0xFF000000);
    F.View->Paint(C, 1, TRectF(0, 0, F.View->Width(), F.View->Height()), false, true, 0.5f, true);
    C->EndScene();
  }
  // Two blank bitmaps would also match each other; counting pixels darker than 0xC0 proves that
  // glyphs were painted. The tolerance of 2 per channel allows for rounding on the two ways to
  // half opacity.
  int32_t Dark = 0;
  for (int32_t Y = 0; Y < 24; ++Y)
    for (int32_t X = 0; X < 160; ++X) {
      const uint32_t A = lmrtest::PixelAt(Shown, X, Y), B = lmrtest::PixelAt(Expected, X, Y);
      for (int32_t Sh = 0; Sh < 32; Sh += 8)
        ASSERT_LE(std::abs(int32_t((A >> Sh) & 0xFF) - int32_t((B >> Sh) & 0xFF)), 2) << X << "," << Y;
      if ((A & 0xFF) < 0xC0) ++Dark;
    }
  EXPECT_GT(Dark, 20) << "some text was drawn";
  // Black at half opacity over white gives about 0x80, so no pixel may fall below 0x70; text at
  // full opacity would come close to 0.
  for (int32_t Y = 0; Y < 24; ++Y)
    for (int32_t X = 0; X < 160; ++X) EXPECT_GE(lmrtest::PixelAt(Shown, X, Y) & 0xFF, 0x70u) << "half opacity";
  // Row was declared after F and is destroyed before it, so the view must let go of the row first.
  F.View->SetDataSet(nullptr);
}

// One picture cell of 100 × 80 over a row with a picture field and its cache revision.
struct TPictureFixture {
  TBoxFixture F{sltIcon};
  TkvSelectorImageCell* Cell = nullptr;
  TkvDataSet Row;
  TBitmap Target{140, 120};
  TPictureFixture() {
    // 20 px on each side of the 100 × 80 cell make the view 140 × 120, exactly the size of Target,
    // with the cell at (20, 20, 120, 100).
    F.View->Padding()->SetRect(TRectF(20, 20, 20, 20));
    Cell = new TkvSelectorImageCell(F.View, u"pic");
    Cell->SetAlign(TAlignLayout::Client);
    Cell->SetMinWidth(100);
    Cell->SetMinHeight(80);
    Cell->SetCacheImage(true);
    Cell->SetTransparent(true);
    Row.AddField(u"pic", dtPNG);
    // The cell finds the revision of its picture in a field named "$cache_rev_" plus its own field
    // name, so the two names have to match.
    Row.AddField(u"$cache_rev_pic", dtInt64);
    Row.AddRecord();
    F.View->SetDataSet(&Row);
    F.S.UpdateLayoutFull();
  }
  // Members are destroyed in reverse order, Row before F, so the view's link to the row is cut
  // here.
  ~TPictureFixture() { F.View->SetDataSet(nullptr); }
  void SetPicture(int32_t W, int32_t H, TAlphaColor Colour) {
    TkvBitmap* B = Row.FindField(u"pic")->GetBitmap();
    B->SetSize(W, H);
    B->Clear(Colour);
  }
  // A negative number stands for a null revision, the state of a row whose picture has no known
  // revision.
  void SetRevision(int64_t Rev) {
    if (Rev < 0)
      Row.FindField(u"$cache_rev_pic")->ClearLow();
    else
      Row.FindField(u"$cache_rev_pic")->SetAsInt64(Rev);
  }
  // The colour at the centre of the cell after painting item 1 on white.
  uint32_t Paint() {
    TCanvas* C = Target.Canvas();
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and can't be used in
    // a function that returns one.
    EXPECT_TRUE(C->BeginScene());
    C->Clear(0xFFFFFFFF);
    F.View->Paint(C, 1, TRectF(0, 0, F.View->Width(), F.View->Height()), false, true, 1.0f, true);
    C->EndScene();
    // The centre of the cell: 20 + 100 / 2 = 70 across and 20 + 80 / 2 = 60 down.
    return lmrtest::PixelAt(Target, 70, 60);
  }
  // Asks the layout's cache directly; item, field, revision and size together form the key, so a
  // copy under another revision or size doesn't count.
  bool Cached(int64_t Rev) { return F.L->ThumbnailCache()->ThumbnailExistsInCache(1, u"pic", Rev, TPoint(100, 80)); }
};

TEST(SelectorBoxes, PicturesAreResampledOnceAndCachedByRevisionAndSize) {
  TPictureFixture P;
  ASSERT_EQ(BoundsOf(P.Cell), TRectF(20, 20, 120, 100));
  // Four times the cell's size in both directions, well past the 48 px within which a picture is
  // drawn without resampling.
  P.SetPicture(400, 320, 0xFFFF0000);
  P.SetRevision(5);
  EXPECT_EQ(P.Paint(), 0xFFFF0000u);
  EXPECT_TRUE(P.Cached(5)) << "a picture far off the cell's size is resampled and kept";
  EXPECT_TRUE(P.Cell->ThumbnailExistsInCache(1, 5));
  EXPECT_FALSE(P.Cell->ThumbnailExistsInCache(1, 6));

  // The same revision is drawn from the cache, whatever the field holds now.
  P.SetPicture(400, 320, 0xFF0000FF);
  EXPECT_EQ(P.Paint(), 0xFFFF0000u);

  // A null revision drops the cached copy and draws the field's picture.
  P.SetRevision(-1);
  EXPECT_EQ(P.Paint(), 0xFF0000FFu);
  EXPECT_FALSE(P.Cached(5));
  // The null revision doesn't just pass the cache by: the copy of revision 5 is gone, and the
  // fresh drawing isn't stored, as it has no revision to be filed under.
  EXPECT_EQ(P.F.L->ThumbnailCache()->Count(), 0);

  // A cached copy more than 1 px off the size gives way to a fresh resample of the field.
  TkvBitmap Off(90, 70);
  Off.Clear(0xFF00FF00);
  // A green copy of 90 × 70 is filed under the key for 100 × 80, 10 px off. The paint has to show
  // the field's blue, not green, and leave a 100 × 80 copy in place of this one.
  P.F.L->ThumbnailCache()->AddOrUpdateThumbnailInCache(1, u"pic", 7, TPoint(100, 80), Off);
  P.SetRevision(7);
  EXPECT_EQ(P.Paint(), 0xFF0000FFu);
  TkvBitmap Now;
  ASSERT_TRUE(P.F.L->ThumbnailCache()->FindThumbnailInCache(1, u"pic", 7, TPoint(100, 80), Now));
  EXPECT_EQ(Now.Width(), 100);
  EXPECT_EQ(Now.Height(), 80);

  // Within 48 px of the size the picture is drawn as it is, and nothing is resampled.
  P.F.L->ThumbnailCache()->Clear();
  // 20 px wider and 16 px higher than the cell, so inside the 48 px on both sides. The picture is
  // scaled while drawing and leaves no entry for revision 8.
  P.SetPicture(120, 96, 0xFFFFFF00);
  P.SetRevision(8);
  EXPECT_EQ(P.Paint(), 0xFFFFFF00u);
  EXPECT_FALSE(P.Cached(8));

  // A revision message wipes the cached revisions of every layout; a list of rows drops theirs.
  P.SetPicture(400, 320, 0xFFFF00FF);
  P.Paint();
  ASSERT_TRUE(P.Cached(8));
  // The message is only queued here; CheckSynchronize delivers it on this thread, so the check
  // below has to come after that call.
  TkvMsgHandler::Queue(P.F.S.MsgHandle(), KVSELECTOR_MSG_REVISION_CHANGED, 0, 0);
  CheckSynchronize(0);
  EXPECT_FALSE(P.Cached(8));
  // The entry itself survives with its revision wiped, which is why it counts but is no longer
  // found as revision 8. Clearing by row id then removes it altogether.
  EXPECT_EQ(P.F.L->ThumbnailCache()->Count(), 1);
  TkvBucketList Rows(16, 4);
  Rows.Add(1);
  P.F.S.ClearThumbnailCache(Rows);
  EXPECT_EQ(P.F.L->ThumbnailCache()->Count(), 0);

  // A row without the picture paints nothing of it.
  P.Row.FindField(u"pic")->ClearLow();
  P.SetRevision(-1);
  EXPECT_EQ(P.Paint(), 0xFFFFFFFFu);
}

TEST(SelectorBoxes, RoundedBoxesClipTheirPictures) {
  for (const float Radius : {0.0f, 20.0f}) {
    SCOPED_TRACE(Radius);
    TPictureFixture P;
    P.Cell->SetXRadius(Radius);
    P.Cell->SetYRadius(Radius);
    // The picture has exactly the cell's size, so the radius alone decides what the corner pixels
    // show.
    P.SetPicture(100, 80, 0xFFFF0000);
    P.SetRevision(-1);
    EXPECT_EQ(P.Paint(), 0xFFFF0000u);
    // One pixel inside the cell's corner at (20, 20). With a radius of 20 the arc is centred on
    // (40, 40), about 26 px away from this pixel, so it is cut off; with radius 0 it belongs to
    // the picture.
    const uint32_t Corner = lmrtest::PixelAt(P.Target, 21, 21);
    EXPECT_EQ(Corner, Radius > 0 ? 0xFFFFFFFFu : 0xFFFF0000u);
    EXPECT_EQ(lmrtest::PixelAt(P.Target, 70, 21), 0xFFFF0000u) << "the edge between the corners";
    EXPECT_EQ(lmrtest::PixelAt(P.Target, 10, 60), 0xFFFFFFFFu) << "outside the cell";
  }
}

// A panel fills only in its highlight state, and its stroke pads its children.
TEST(SelectorBoxes, PanelsPaintInTheirHighlightStateAndPadByTheirStroke) {
  TBoxFixture F(sltIcon);
  auto* Panel = new TkvSelectorImagePanel(F.View, u"panel");
  Panel->SetAlign(TAlignLayout::Client);
  auto* Inner = new TkvSelectorContainer(Panel, u"inner");
  Inner->SetAlign(TAlignLayout::Client);
  TBrush Fill(TBrushKind::Solid, 0xFF3060C0);
  Panel->SetFill(&Fill);
  TStrokeBrush Stroke(TBrushKind::Solid, 0xFF000000);
  // The stroke of 3 px takes its room from the inside of the 40 × 30 panel and leaves the Client
  // child (3, 3, 37, 27).
  Stroke.SetThickness(3);
  Panel->SetStroke(&Stroke);
  F.View->SetMinWidth(40);
  F.View->SetMinHeight(30);
  F.S.UpdateLayoutFull();
  EXPECT_EQ(BoundsOf(Inner), TRectF(3, 3, 37, 27));
  struct TCase {
    TkvSelectorPaintWhen When;
    bool Highlighted;
    bool Fills;
  };
  for (const TCase& C :
       {TCase{spwAlways, false, true}, TCase{spwHighlighted, false, false}, TCase{spwHighlighted, true, true},
        TCase{spwNotHighlighted, true, false}, TCase{spwNotHighlighted, false, true}}) {
    // Two cases share each of the conditional settings, so the trace joins setting and state into
    // one number that differs for each case.
    SCOPED_TRACE(int(C.When) * 2 + int(C.Highlighted));
    Panel->SetPaintWhen(C.When);
    TBitmap B(40, 30);
    TCanvas* Cv = B.Canvas();
    ASSERT_TRUE(Cv->BeginScene());
    Cv->Clear(0xFFFFFFFF);
    F.View->Paint(Cv, 1, TRectF(0, 0, 40, 30), C.Highlighted, true, 1.0f, true);
    Cv->EndScene();
    // The middle of the panel, clear of its stroke. The inner box has no fill, so the panel's
    // colour shows through it, or the white ground when the panel doesn't paint.
    EXPECT_EQ(lmrtest::PixelAt(B, 20, 15), C.Fills ? 0xFF3060C0u : 0xFFFFFFFFu);
  }
}

// A collection's picture is rendered at the cell's pixel size once, and again for a new size.
TEST(SelectorBoxes, CollectionPicturesAreRenderedAgainOnlyForANewSize) {
  TkvImageCollection Collection(nullptr);
  // The cell refers to the collection and to its picture by name, so both names must equal those
  // set on the cell below.
  Collection.SetName(u"ic_selector_test");
  TkvSVGImage Svg;
  const std::string Text =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><rect width="200" height="100" fill="#00ff00"/></svg>)";
  TBytesStream Stream(TBytes(Text.begin(), Text.end()));
  Stream.SetPosition(0);
  Svg.LoadFromStream(Stream);
  Collection.Items()->Add(&Svg)->SetName(u"banner");
  // Declared after the collection, so the list and its cell are destroyed while the collection
  // still exists.
  TBoxFixture F(sltIcon);
  auto* Cell = new TkvSelectorImageCollectionCell(F.View, u"icon");
  Cell->SetCollectionName(u"ic_selector_test");
  Cell->SetImageName(u"banner");
  Cell->SetAlign(TAlignLayout::Client);
  F.View->SetMinWidth(40);
  F.View->SetMinHeight(30);
  F.S.UpdateLayoutFull();
  EXPECT_EQ(F.View->Fields(), std::vector<String>{}) << "no field";
  TBitmap B(40, 30);
  auto Paint = [&] {
    TCanvas* C = B.Canvas();
    ASSERT_TRUE(C->BeginScene());
    C->Clear(0xFFFFFFFF);
    F.View->Paint(C, 1, TRectF(0, 0, F.View->Width(), F.View->Height()), false, true, 1.0f, true);
    C->EndScene();
  };
  Paint();
  ASSERT_NE(Cell->Bitmap(), nullptr);
  TkvBitmap* First = Cell->Bitmap();
  EXPECT_EQ(First->Width(), 40);
  // The 200 × 100 picture is scaled by the smaller of 40 / 200 and 30 / 100, so by 0.2. Centred in
  // 30 rows, its 20 rows leave 5 blank above and below, and the probe at y 2 stays white.
  EXPECT_EQ(First->Height(), 20) << "2:1 within 40 × 30";
  EXPECT_EQ(lmrtest::PixelAt(B, 20, 15), 0xFF00FF00u);
  EXPECT_EQ(lmrtest::PixelAt(B, 20, 2), 0xFFFFFFFFu) << "kept to its aspect";
  First->Clear(0xFF0000FF);  // a mark: painting again at the same size keeps the picture
  Paint();
  EXPECT_EQ(lmrtest::PixelAt(B, 20, 15), 0xFF0000FFu);
  // Half the width gives a scale of 0.1 and a picture of 20 × 10 in rows 10 to 20. The probe at
  // (10, 15) lies inside it, and green instead of the blue mark proves a new rendering.
  F.View->SetMinWidth(20);
  F.S.UpdateLayoutFull();
  Paint();
  EXPECT_EQ(Cell->Bitmap()->Width(), 20);
  EXPECT_EQ(lmrtest::PixelAt(B, 10, 15), 0xFF00FF00u) << "rendered again for the new size";
}

// A button cell sets its button up from the row before it paints it, parked outside the list.
TEST(SelectorBoxes, ButtonCellsTakeCaptionCheckAndEnabledFromTheRow) {
  TBoxFixture F(sltIcon);
  auto* Cell = new TkvSelectorImageButton(F.View, u"play");
  Cell->SetAlign(TAlignLayout::Client);
  F.View->SetMinWidth(60);
  F.View->SetMinHeight(24);
  F.S.UpdateLayoutFull();
  TkvSpeedButton* Button = Cell->Button();
  ASSERT_NE(Button, nullptr);
  // The button is a real control and a child of the list itself, not of the box, which is no
  // control. That is why it has to be parked where the list doesn't show it.
  EXPECT_EQ(Button->Parent(), &F.S);
  Button->SetStaysSelected(true);
  TkvDataSet Row;
  Row.AddField(u"play", dtStr);
  // The state comes from extra fields named after the cell's field with ":selected", ":enabled"
  // and ":visible" added; the field itself holds the caption.
  Row.AddField(u"play:selected", dtBoolean);
  Row.AddField(u"play:enabled", dtBoolean);
  Row.AddField(u"play:visible", dtBoolean);
  Row.AddRecord();
  Row.FindField(u"play")->SetAsString(u"Play");
  Row.FindField(u"play:selected")->SetAsBoolean(true);
  Row.FindField(u"play:enabled")->SetAsBoolean(false);
  Row.FindField(u"play:visible")->SetAsBoolean(true);
  F.View->SetDataSet(&Row);
  TBitmap B(60, 24);
  auto Paint = [&] {
    TCanvas* C = B.Canvas();
    ASSERT_TRUE(C->BeginScene());
    F.View->Paint(C, 1, TRectF(0, 0, 60, 24), false, true, 1.0f, true);
    C->EndScene();
  };
  Paint();
  EXPECT_EQ(Button->Text(), u"Play");
  EXPECT_TRUE(Button->IsChecked());
  EXPECT_FALSE(Button->Enabled());
  // Parked at minus its own size of 60 × 24, the button ends exactly at the list's top left corner
  // and none of it shows.
  EXPECT_EQ(Button->Position()->X(), -60);
  EXPECT_EQ(Button->Position()->Y(), -24);
  // With the visible field false the cell skips the whole setup, so the new caption "Stop" must
  // not reach the button.
  Row.FindField(u"play:visible")->SetAsBoolean(false);
  Row.FindField(u"play")->SetAsString(u"Stop");
  Paint();
  EXPECT_EQ(Button->Text(), u"Play") << "a hidden button is left as it was";
  F.View->SetDataSet(nullptr);
}

// A styled-layout cell shows its layout for rows that have the field, hides it otherwise.
TEST(SelectorBoxes, StyledLayoutCellsShowForRowsWithTheirField) {
  TBoxFixture F(sltIcon);
  auto* Cell = new TkvSelectorStyledLayout(F.View, u"badge");
  Cell->SetAlign(TAlignLayout::Client);
  Cell->SetStyleLookup(u"badgestyle");
  F.View->SetMinWidth(50);
  F.View->SetMinHeight(20);
  F.S.UpdateLayoutFull();
  TkvStyledLayout* Styled = Cell->StyledLayout();
  ASSERT_NE(Styled, nullptr);
  // The layout starts hidden; it takes a paint with a suitable row to show it.
  EXPECT_FALSE(Styled->Visible());
  EXPECT_EQ(Cell->StyleLookup(), u"badgestyle");
  TkvDataSet Row;
  Row.AddField(u"badge", dtStr);
  Row.AddField(u"badge:enabled", dtBoolean);
  Row.AddField(u"badge:visible", dtBoolean);
  Row.AddRecord();
  Row.FindField(u"badge:enabled")->SetAsBoolean(false);
  Row.FindField(u"badge:visible")->SetAsBoolean(true);
  F.View->SetDataSet(&Row);
  TBitmap B(50, 20);
  auto Paint = [&] {
    TCanvas* C = B.Canvas();
    ASSERT_TRUE(C->BeginScene());
    F.View->Paint(C, 1, TRectF(0, 0, 50, 20), false, true, 1.0f, true);
    C->EndScene();
  };
  Paint();
  EXPECT_TRUE(Styled->Visible());
  EXPECT_FALSE(Styled->Enabled());
  // Painting stretches the layout to the cell's width and parks it that same width left of the
  // list.
  EXPECT_EQ(Styled->Width(), 50);
  EXPECT_EQ(Styled->Position()->X(), -50);
  // A row can have the field and still switch the layout off through ":visible". In contrast to
  // the button cell, which leaves its button alone, this one hides its control.
  Row.FindField(u"badge:visible")->SetAsBoolean(false);
  Paint();
  EXPECT_FALSE(Styled->Visible());
  F.View->SetDataSet(nullptr);
}

// A shadow that counts the bitmaps it processes.
class TCountingShadow : public TShadowEffect {
 public:
  using TShadowEffect::TShadowEffect;
  // Counts the call and then leaves the work to the base class, so the shadow is really drawn and
  // the pixel checks still apply.
  void ProcessEffect(TCanvas* Canvas, TBitmap& Visual, float Data) override {
    ++Made;
    TShadowEffect::ProcessEffect(Canvas, Visual, Data);
  }
  int32_t Made = 0;
};

// Drawn over the box (or, with DisablePaintToBitmap, given nothing of it): every pixel the box
// painted into the bitmap becomes opaque red.
class TRedOver : public TEffect {
 public:
  // The style is handed in, so one class can act as each kind of effect the list tells apart.
  TRedOver(TComponent* AOwner, TEffectStyles AStyle) : TEffect(AOwner), FStyle(AStyle) {}
  TEffectStyles EffectStyle() const override { return FStyle; }
  void ProcessEffect(TCanvas*, TBitmap& Visual, float) override {
    // A pixel counts as painted when its alpha, the top byte, isn't zero; transparent ones stay as
    // they are. PixelAt reads the bitmap between two writes, so the write mapping is held for one
    // pixel at a time and not across the loop.
    for (int32_t Y = 0; Y < Visual.Height(); ++Y)
      for (int32_t X = 0; X < Visual.Width(); ++X)
        if (lmrtest::PixelAt(Visual, X, Y) >> 24) {
          TBitmapData D;
          ASSERT_TRUE(Visual.Map(TMapAccess::Write, D));
          *static_cast<uint32_t*>(D.GetPixelAddr(X, Y)) = 0xFFFF0000u;
          Visual.Unmap(D);
        }
  }

 private:
  TEffectStyles FStyle;
};

// A filled box "holder" at (10, 10, 90, 30) of a 100 × 40 view, a text cell in it.
struct TEffectFixture {
  TBoxFixture F{sltIcon};
  TkvSelectorContainer* Holder = nullptr;
  TkvSelectorTextCell* Title = nullptr;
  TkvDataSet Row;
  TEffectFixture() {
    F.View->Padding()->SetRect(TRectF(10, 10, 10, 10));
    F.View->SetMinWidth(100);
    F.View->SetMinHeight(40);
    Holder = new TkvSelectorContainer(F.View, u"holder");
    Holder->SetAlign(TAlignLayout::Client);
    TBrush Fill(TBrushKind::Solid, 0xFF3060C0);
    Holder->SetFill(&Fill);
    Title = new TkvSelectorTextCell(Holder, u"title");
    Title->SetAlign(TAlignLayout::Client);
    Title->SetMinHeight(20);
    Row.AddField(u"title", dtStr);
    Row.AddRecord();
    Row.FindField(u"title")->SetAsString(u"Psalm 23");
    F.View->SetDataSet(&Row);
    F.S.UpdateLayoutFull();
  }
  ~TEffectFixture() { F.View->SetDataSet(nullptr); }
  std::unique_ptr<TBitmap> Paint(int32_t Index = 1, bool Highlighted = false) {
    // Larger than the view of 100 × 40, with room for a wider view and for whatever an effect
    // draws past the box. A new bitmap for each call keeps traces of an earlier paint out of the
    // checks.
    auto B = std::make_unique<TBitmap>(120, 60);
    TCanvas* C = B->Canvas();
    EXPECT_TRUE(C->BeginScene());
    C->Clear(0xFFFFFFFF);
    C->Fill()->SetKind(TBrushKind::Solid);
    C->Fill()->SetColor(0xFF000000);
    F.View->Paint(C, Index, TRectF(0, 0, F.View->Width(), F.View->Height()), Highlighted, true, 1.0f, true);
    C->EndScene();
    return B;
  }
};

// Compares the four bytes of the two colours one by one, alpha included. Blended colours can
// differ by rounding, where an exact comparison would fail.
bool Near(uint32_t A, uint32_t B, int32_t Tolerance = 2) {
  for (int32_t Sh = 0; Sh < 32; Sh += 8)
    if (std::abs(int32_t((A >> Sh) & 0xFF) - int32_t((B >> Sh) & 0xFF)) > Tolerance) return false;
  return true;
}

TEST(SelectorEffects, AnEffectBitmapIsKeptWhileTheHashHoldsAndRenderedAgainWhenItChanges) {
  TEffectFixture X;
  ASSERT_EQ(BoundsOf(X.Holder), TRectF(10, 10, 90, 30));
  auto* Shadow = new TCountingShadow(nullptr);
  // Straight down by 4 px with a sharp edge: the holder ends at y 30, so its shadow reaches 34 and
  // covers the probe at y 32.
  Shadow->SetDirection(90);
  Shadow->SetDistance(4);
  Shadow->SetSoftness(0);
  TkvSelectorEffect* E = X.Holder->Effects()->Add(Shadow);
  // The search by type accepts a derived class: the counting shadow is found as a TShadowEffect,
  // so no second shadow is added.
  EXPECT_EQ(X.Holder->Effects()->FindOrAdd<TShadowEffect>(), E) << "found, not added";
  EXPECT_EQ(X.Holder->Effects()->Count(), 1);
  struct TStep {
    const char* What;
    std::function<void()> Change;
    int32_t Index;
    bool Highlighted;
    int32_t Renders;  // bitmaps processed by the step
    bool Shadowed;    // the shadow lies under the box's lower edge
  };
  // The steps run in this order on one fixture and build on each other: the zoom, the wider box
  // and the paint condition stay set. The step with a highlighted item renders nothing, as the
  // bitmap from the wider box was kept through the paint that didn't show it.
  const TStep Steps[] = {
      {"the first paint renders", [] {}, 1, false, 1, true},
      {"the same item again keeps it", [] {}, 1, false, 0, true},
      {"another item showing the same keeps it", [] {}, 2, true, 0, true},
      {"a new text renders again", [&] { X.Row.FindField(u"title")->SetAsString(u"Psalm 24"); }, 1, false, 1, true},
      {"the view's boxes invalidated", [&] { X.F.View->InvalidateEffects(); }, 1, false, 1, true},
      {"the layout zoomed", [&] { X.F.L->SetZoom(120); }, 1, false, 1, true},
      {"a wider box",
       [&] {
         X.F.View->SetMinWidth(110);
         X.F.S.UpdateLayoutFull();
       },
       1, false, 1, true},
      {"kept for highlighted items only, painting one that is not", [&] { E->SetPaintWhen(spwHighlighted); }, 1, false,
       0, false},
      {"a highlighted one", [] {}, 1, true, 0, true},
      {"disabled",
       [&] {
         Shadow->SetEnabled(false);
         X.Holder->Effects()->UpdateEffects();
       },
       1, true, 0, false},
  };
  int32_t Made = 0;
  for (const TStep& S : Steps) {
    SCOPED_TRACE(S.What);
    S.Change();
    // Taken after the change and before the paint, so a bitmap that was freed and made again in a
    // step without rendering would be noticed.
    const TkvBitmap* Before = E->Bitmap();
    auto B = X.Paint(S.Index, S.Highlighted);
    EXPECT_EQ(Shadow->Made - Made, S.Renders);
    Made = Shadow->Made;
    if (S.Renders == 0 && Before) {
      EXPECT_EQ(E->Bitmap(), Before) << "the same bitmap";
    }
    // The hash kept with the bitmap must equal the holder's current one whenever the shadow shows;
    // that equality is what permits the bitmap to be used again. Without a shadow it isn't
    // checked.
    if (S.Shadowed) {
      EXPECT_EQ(E->Hash(), X.Holder->GetEffectHash());
    }
    // Black at 0.6 over white four pixels below the box's lower edge; the box over its shadow.
    EXPECT_TRUE(Near(lmrtest::PixelAt(*B, 50, 32), S.Shadowed ? 0xFF666666u : 0xFFFFFFFFu))
        << std::hex << lmrtest::PixelAt(*B, 50, 32);
    // One pixel inside the holder's corner: its fill has to be drawn in each step, whatever its
    // shadow does.
    EXPECT_EQ(lmrtest::PixelAt(*B, 11, 11), 0xFF3060C0u);
  }
}

// A text cell's shadow is the shadow of its text: with the text's box transparent, the
// shadow 2 px to the right darkens pixels right of the glyphs that the text alone leaves
// white, and a text cell without text has none.
TEST(SelectorEffects, ATextCellsShadowIsThatOfItsText) {
  // Counts the pixels whose blue channel is below 0xF0, which leaves out the faintest edges of the
  // smoothed glyphs.
  auto Dark = [](TBitmap& B) {
    int32_t N = 0;
    for (int32_t Y = 0; Y < B.Height(); ++Y)
      for (int32_t X = 0; X < B.Width(); ++X) N += (lmrtest::PixelAt(B, X, Y) & 0xFF) < 0xF0;
    return N;
  };
  TEffectFixture X;
  // With the holder unfilled, the glyphs and later their shadow are the only things that can
  // darken the white ground.
  X.Holder->SetFill(std::make_unique<TBrush>(TBrushKind::None, 0).get());
  const int32_t Plain = Dark(*X.Paint());
  auto* Shadow = static_cast<TShadowEffect*>(X.Title->Effects()->FindOrAdd<TShadowEffect>()->Effect());
  Shadow->SetDirection(0);
  Shadow->SetDistance(2);
  Shadow->SetSoftness(0);
  // At full opacity the shadow is dark enough for nearly all of it to pass the threshold in Dark,
  // so the count rises clearly.
  Shadow->SetOpacity(1);
  const int32_t Shadowed = Dark(*X.Paint());
  EXPECT_GT(Plain, 20) << "the text";
  // A quarter more is a lower bound and not an exact figure, since the overlap of glyphs and
  // shadow depends on the font.
  EXPECT_GT(Shadowed, Plain + Plain / 4) << "and its shadow beside it";
  X.Row.FindField(u"title")->SetAsString(u"");
  EXPECT_EQ(Dark(*X.Paint()), 0) << "no text, no shadow";
}

// Effects under the box, over it, and over it without the box painted into their bitmap;
// each list's flags say which kinds it holds.
TEST(SelectorEffects, EffectsGoUnderOrOverTheBoxByTheirStyle) {
  struct TCase {
    const char* Name;
    TEffectStyles Style;
    uint32_t Centre;  // at (11, 11), inside the box
    uint32_t Below;   // at (50, 32), under the box's lower edge
    bool Before, After, DisablePaint;
  };
  // The effect turns red only what the box painted into its bitmap, so the point below the box
  // stays white throughout. Drawn under the box, the red is covered by the fill. Drawn over it,
  // the red wins, with or without the box painted beneath. When the bitmap receives nothing of the
  // box, no pixel becomes red and the fill shows.
  const TCase Cases[] = {
      {"under", TEffectStyles{}, 0xFF3060C0u, 0xFFFFFFFFu, true, false, false},
      {"over", TEffectStyles{TEffectStyle::AfterPaint}, 0xFFFF0000u, 0xFFFFFFFFu, false, true, false},
      {"over, hiding the box", TEffectStyles{TEffectStyle::AfterPaint, TEffectStyle::DisablePaint}, 0xFFFF0000u,
       0xFFFFFFFFu, false, true, true},
      {"over, nothing painted into it", TEffectStyles{TEffectStyle::AfterPaint, TEffectStyle::DisablePaintToBitmap},
       0xFF3060C0u, 0xFFFFFFFFu, false, true, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TEffectFixture X;
    TkvSelectorEffectList* List = X.Holder->Effects();
    EXPECT_FALSE(List->HasEffect());
    List->Add(new TRedOver(nullptr, C.Style));
    EXPECT_TRUE(List->HasEffect());
    EXPECT_EQ(List->HasBeforePaintEffect(), C.Before);
    EXPECT_EQ(List->HasAfterPaintEffect(), C.After);
    EXPECT_EQ(List->HasDisablePaintEffect(), C.DisablePaint);
    // The title cell has no fill of its own, so what lies behind it shows through.
    EXPECT_TRUE(List->HasTransparentChildren()) << "the text cell";
    auto B = X.Paint();
    EXPECT_EQ(lmrtest::PixelAt(*B, 11, 11), C.Centre);
    EXPECT_EQ(lmrtest::PixelAt(*B, 50, 32), C.Below);
    // This state belongs to a running paint and must not outlast it.
    EXPECT_FALSE(List->ApplyingEffect());
    List->Clear();
    EXPECT_FALSE(List->HasEffect());
    EXPECT_THROW(List->GetItem(0), EArgumentOutOfRangeException);
  }
}

// A list of three titles whose rows load and save through its data source; saves fail as
// long as FailSaves > 0.
class TTitles : public TkvDataSourceSelector {
 public:
  // The ids are 10, 20 and 30, so a mix-up of item number and row id shows: item 2 is row 20 and
  // the title at index 1.
  TTitles() : TkvDataSourceSelector(false) {
    for (int32_t I = 1; I <= 3; ++I) Data()->VisibleIDs->Add(I * 10);
  }
  // Index counts items from 1. When loading is switched off, the data set has another type or the
  // title isn't among the wanted fields, it returns false before it touches the data set.
  bool FillRowData(int32_t Index, TStrings* Fields, TkvBaseDataSet* DataSet) override {
    auto* DS = dynamic_cast<TkvDataSet*>(DataSet);
    if (!Loadable || !DS || !Fields || Fields->IndexOf(u"title") < 0) return false;
    TkvField* F = DS->AddField(u"title", dtStr);
    DS->AddRecord();
    F->SetAsString(Titles[size_t(Index - 1)]);
    return true;
  }
  bool SaveRowData(TkvBaseDataSet* DataSet, int64_t RowID) override {
    // Counted before the failure check, so failed attempts are included: one failure and one
    // success make 2.
    ++Saves;
    if (FailSaves > 0) {
      --FailSaves;
      return false;
    }
    // Turns the row id back into an index: 20 / 10 - 1 = 1. A failed save returns earlier and
    // leaves the title as it was.
    Titles[size_t(RowID / 10 - 1)] = DataSet->FindField(u"title")->AsString();
    return true;
  }
  // Requests are written down instead of carried out, so a test can see how many came and with
  // which options.
  void RequestRefresh(TkvSelectorRefreshOptions Options, bool) override { Refreshes.push_back(Options); }
  std::vector<String> Titles{u"Amazing Grace", u"Be Thou My Vision", u"Come Thou Fount"};
  std::vector<TkvSelectorRefreshOptions> Refreshes;
  bool Loadable = true;
  int32_t Saves = 0;
  int32_t FailSaves = 0;
};

void PumpMessages() {
  // Repeats because a delivered message may queue another, and stops once nothing is left. The
  // limit of 10 rounds keeps messages that go on queueing new ones from hanging the test.
  for (int I = 0; I < 10 && CheckSynchronize(0); ++I) {
  }
}

// The list on a form, its title cells editable.
struct TEditFixture {
  // Declared first, so the fake platform exists before the form is created and is destroyed after
  // it.
  TFakePlatform Platform;
  std::unique_ptr<TkvForm> Form;
  TkvBaseSelector* S = nullptr;
  TTitles* Source = nullptr;
  TkvSelectorLayout* L = nullptr;
  TkvSelectorTextCell* Title = nullptr;
  TEditFixture() {
    RegisterKVPopupEditClasses();
    RegisterKVFormsClasses();
    Form.reset(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
    Form->SetBoundsF(100, 100, 400, 300);
    S = new TkvBaseSelector(Form.get());
    S->SetParent(Form.get());
    S->SetBounds(10, 20, 300, 200);
    Source = new TTitles;
    S->SetDataSource(Source);
    L = new TkvSelectorLayout(S, u"Rows", sltIcon);
    auto* View = new TkvSelectorView(L, u"Row");
    View->SetMinWidth(200);
    Title = new TkvSelectorTextCell(View, u"title");
    Title->SetAlign(TAlignLayout::Top);
    Title->Padding()->SetRect(TRectF(4, 2, 0, 0));
    // EditData opens an editor only for a cell with this option; one of the cases below takes it
    // away again.
    Title->SetOptions(TkvSelectorContainerOptions{scoEditable});
    S->UpdateLayoutFull();
    Form->Show();
  }
  ~TEditFixture() {
    // The order matters: first no new editor may trigger an act, then open popups are closed, and
    // their queued messages are delivered while the form still exists. The second round handles
    // what freeing the form has queued.
    Platform.Windows->OnModalStart = nullptr;
    TkvPopupForm::CloseActivePopups(nullptr, false, false);
    PumpMessages();
    Form.reset();
    PumpMessages();
  }
  // Edits item Index; each time the editor shows, the next of Acts runs on it.
  bool Edit(int32_t Index, std::vector<std::function<void(TkvPopupEdit*, TCommonCustomForm*)>> Acts) {
    size_t Next = 0;
    Platform.Windows->OnModalStart = [&](TCommonCustomForm* F, const std::vector<TCommonCustomForm*>&) {
      // EditData doesn't return until the editor closes, so the act has to run inside its message
      // loop. ForceQueue puts the call off even on the main thread, until the editor is really up.
      // Next and Acts are captured by reference, so the queued call has to run before Edit
      // returns.
      TThread::ForceQueue(nullptr, [&, F] {
        TkvPopupEdit* P = S->EditDataPopup();
        EXPECT_TRUE(P && S->InPopupEdit() && S->InEditData());
        if (P && Next < Acts.size()) Acts[Next++](P, F);
      });
    };
    const bool Changed = Title->EditData(Index);
    Platform.Windows->OnModalStart = nullptr;
    EXPECT_EQ(Next, Acts.size()) << "the editor showed once per act";
    // Whether the edit was saved, cancelled or never began, the list must be out of its editing
    // state and hold no editor.
    EXPECT_FALSE(S->InEditData());
    EXPECT_FALSE(S->InPopupEdit());
    EXPECT_EQ(S->EditDataPopup(), nullptr);
    return Changed;
  }
  // Feeds the text to the form one character at a time with key code 0, then the closing key as a
  // key code without a character, such as Return to accept or Escape to cancel.
  static void Type(TCommonCustomForm* F, const String& Text, uint16_t Last) {
    for (char16_t C : Text) {
      uint16_t Key = 0;
      char16_t Ch = C;
      F->KeyDown(Key, Ch, {});
    }
    uint16_t Key = Last;
    char16_t Ch = 0;
    F->KeyDown(Key, Ch, {});
  }
};

TEST(SelectorEditing, ACellIsEditedInAPopupOverItAndSavedThroughTheDataSource) {
  TEditFixture X;
  // The editor over the cell on the screen, the text set off by the cell's padding.
  const TRectF Cell = X.Title->GetClientRect(2);
  EXPECT_TRUE(X.Edit(2, {[&](TkvPopupEdit* P, TCommonCustomForm* F) {
                       EXPECT_EQ(P->Text(), u"Be Thou My Vision");
                       // The cell's padding (4, 2, 0, 0) with 1 added on each side, so the text in
                       // the editor starts where the cell's padding puts it.
                       EXPECT_EQ(P->Edit()->Margins()->Rect(), TRectF(5, 3, 1, 1));
                       const TRectF At = P->PlacementRectangle()->Rect();
                       // The cell's rectangle is in the list's coordinates; it goes through the
                       // form's to the screen's, where the popup is placed.
                       const TPointF TL = X.Form->ClientToScreen(X.S->LocalToAbsolute(Cell.TopLeft()));
                       EXPECT_EQ(At.Left, TL.X);
                       EXPECT_EQ(At.Top, TL.Y);
                       EXPECT_EQ(At.Height(), Cell.Height());
                       EXPECT_EQ(At.Width(), Cell.Width() - 1);
                       P->SetText(u"");
                       TEditFixture::Type(F, u"Be Still  ", vkReturn);
                     }}));
  EXPECT_EQ(X.Source->Titles[1], u"Be Still") << "right-trimmed";
  EXPECT_EQ(X.Source->Saves, 1);
  // The save's refresh, asked for while the edit ran, goes with the next one (the changed
  // row shows at the repaint, which loads it again).
  PumpMessages();
  // Even with the messages delivered, no refresh has reached the source: the one from the save is
  // still held back.
  EXPECT_TRUE(X.Source->Refreshes.empty());
  X.S->RefreshSort();
  ASSERT_EQ(X.Source->Refreshes.size(), 1u);
  // One request carries both: sroSort from this call and sroData left over from the save.
  EXPECT_EQ(X.Source->Refreshes[0], (TkvSelectorRefreshOptions{sroData, sroSort}));
}

TEST(SelectorEditing, CancelsRequiredEmptyTextsFailedSavesAndRowsThatDoNotLoad) {
  using TAct = std::function<void(TkvPopupEdit*, TCommonCustomForm*)>;
  const TAct Escape = [](TkvPopupEdit*, TCommonCustomForm* F) { TEditFixture::Type(F, u"", vkEscape); };
  // The three blanks are trimmed away, so the accepted text is empty and meets the check of a
  // required cell.
  const TAct Clear = [](TkvPopupEdit* P, TCommonCustomForm* F) {
    P->SetText(u"   ");
    TEditFixture::Type(F, u"", vkReturn);
  };
  // Serves for both showings of the failed save. The check at its start makes sure that the second
  // editor begins with the row's text and not with the rejected "Abide With Me".
  const TAct Rename = [](TkvPopupEdit* P, TCommonCustomForm* F) {
    EXPECT_EQ(P->Text(), u"Amazing Grace") << "the unedited text again";
    P->SetText(u"Abide With Me");
    TEditFixture::Type(F, u"", vkReturn);
  };
  struct TCase {
    const char* Name;
    std::function<void(TEditFixture&)> Setup;
    std::vector<TAct> Acts;
    bool Changed;
    String Title;  // item 1's title afterwards
    int32_t Saves;
    size_t Refreshes;  // refresh requests once the messages are delivered (a save's waits)
  };
  // Cases without acts expect that no editor opens at all: the row can't be loaded or the cell
  // isn't editable. Where an editor opens, there is one act for each showing, so the failed save
  // needs two.
  const TCase Cases[] = {
      {"cancelled", [](TEditFixture&) {}, {Escape}, false, u"Amazing Grace", 0, 0},
      {"an empty text in a required cell",
       [](TEditFixture& X) { X.Title->SetRequired(true); },
       {Clear},
       false,
       u"Amazing Grace",
       0,
       0},
      {"an empty text where none is required", [](TEditFixture&) {}, {Clear}, true, u"", 1, 0},
      {"a failed save shows the editor again",
       [](TEditFixture& X) { X.Source->FailSaves = 1; },
       {Rename, Rename},
       true,
       u"Abide With Me",
       2,
       0},
      {"a row that does not load refreshes instead",
       [](TEditFixture& X) { X.Source->Loadable = false; },
       {},
       false,
       u"Amazing Grace",
       0,
       1},
      {"a box that is not editable",
       [](TEditFixture& X) { X.Title->SetOptions(TkvSelectorContainerOptions{}); },
       {},
       false,
       u"Amazing Grace",
       0,
       0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TEditFixture X;
    C.Setup(X);
    EXPECT_EQ(X.Edit(1, C.Acts), C.Changed);
    // Delivers what the edit has queued before the requests are counted. The saved cases still
    // expect 0, as a save's refresh waits for the next one.
    PumpMessages();
    EXPECT_EQ(X.Source->Titles[0], C.Title);
    EXPECT_EQ(X.Source->Saves, C.Saves);
    EXPECT_EQ(X.Source->Refreshes.size(), C.Refreshes);
  }
  // A data refresh asked for while the edit runs waits for its end, and runs then when the
  // edit changed nothing.
  TEditFixture X;
  EXPECT_FALSE(X.Edit(1, {[&](TkvPopupEdit*, TCommonCustomForm* F) {
                        X.S->RefreshData();
                        EXPECT_TRUE(X.Source->Refreshes.empty()) << "not while the cell is edited";
                        TEditFixture::Type(F, u"", vkEscape);
                      }}));
  // No messages are delivered in between: the refresh held back during the edit has already run
  // when EditData returns, and it ran once.
  ASSERT_EQ(X.Source->Refreshes.size(), 1u);
  EXPECT_TRUE(X.Source->Refreshes[0].Contains(sroData));
}

}  // namespace
