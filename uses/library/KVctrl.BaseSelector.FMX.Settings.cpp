// The lists' settings store: each collection's or library node's sort and layouts as two XML
// documents in the tables "setting" and "setting_data" of the collections database.
#include "KVctrl.BaseSelector.FMX.h"

#include <cmath>
#include <set>
#include <vector>

#include "KV.DataSet.h"
#include "KV.SQLiteDB.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

constexpr int32_t kSortDocument = 0;
constexpr int32_t kLayoutDocument = 1;
// A stored width beyond this is taken for a damaged value (the widest screens are far
// narrower).
constexpr double kMaxColumnWidth = 65535.0;

// The root "settings" of a document this store wrote ("version" "1.0", "src" "PC"), else nil.
IXMLNodeRef SettingsRoot(TkvXMLDocument& Document) {
  IXMLNodeRef Root = Document.DocumentElement();
  if (!Root || Root->NodeName() != u"settings") return nullptr;
  if (VarToStr(Root->Attributes(u"version")) != u"1.0" || VarToStr(Root->Attributes(u"src")) != u"PC") return nullptr;
  return Root;
}

// The first child element of that name, nil when none.
IXMLNodeRef ChildElement(const IXMLNodeRef& Node, const String& Name) {
  IXMLNodeListRef Children = Node->ChildNodes();
  for (int32_t I = 0; I < Children->Count(); ++I) {
    IXMLNodeRef Child = Children->Nodes(I);
    if (Child->NodeType() == ntElement && Child->NodeName() == Name) return Child;
  }
  return nullptr;
}

bool IsNamePart(const String& Part) {
  if (Part.empty()) return false;
  for (char16_t C : Part)
    if (!((C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9') || C == u'_')) return false;
  return true;
}

// A sort field goes into the lists' SQL as it is: only a plain column name, with at most one
// "table." before it, or none at all.
bool IsPlainSortField(const String& Field) {
  if (Field.empty()) return true;
  const size_t Dot = Field.find(u'.');
  if (Dot == String::npos) return IsNamePart(Field);
  return IsNamePart(Field.substr(0, Dot)) && IsNamePart(Field.substr(Dot + 1));
}

// "0" ascending, "1" descending; anything else is no order.
bool ParseSortOrder(const String& Text, TkvSortOrder& Order) {
  int32_t N = 0;
  if (!TryStrToInt(Trim(Text), N) || (N != soAscending && N != soDescending)) return false;
  Order = static_cast<TkvSortOrder>(N);
  return true;
}

// A width as the user's locale writes it; a text written under another decimal separator,
// a negative, huge or non-finite width is none.
bool ParseColumnWidth(const Variant& Value, float& Width) {
  if (VarIsNull(Value)) return false;
  double W = 0;
  if (!TryStrToFloat(VarToStr(Value), W, FormatSettings())) return false;
  if (!std::isfinite(W) || W < 0 || W > kMaxColumnWidth) return false;
  Width = static_cast<float>(W);
  return true;
}

// The columns of a layout element ("columns" of "column" elements with "name" and "width"):
// shown in the stored order from the front, with their widths; the columns not stored that
// may be hidden are hidden. Unknown names and a name stored twice are passed over.
void ApplyStoredColumns(TkvSelectorLayout* Layout, const IXMLNodeRef& Columns) {
  std::set<TkvSelectorColumn*> Unsaved;
  for (int32_t I = 0; I < Layout->ColumnCount(); ++I) Unsaved.insert(Layout->GetColumn(I));
  int32_t Position = 0;
  IXMLNodeListRef Children = Columns->ChildNodes();
  for (int32_t I = 0; I < Children->Count(); ++I) {
    IXMLNodeRef Child = Children->Nodes(I);
    if (Child->NodeType() != ntElement || Child->NodeName() != u"column") continue;
    const int32_t Index = Layout->IndexOfColumnName(VarToStr(Child->Attributes(u"name")));
    if (Index < 0) continue;
    TkvSelectorColumn* Column = Layout->GetColumn(Index);
    if (Unsaved.erase(Column) == 0) continue;
    if (Layout->AutoResizeColumnFlag() != arcfAll)
      Column->SetOptions(Column->Options() - TkvHeaderColumnOptions{hcoHidden});
    float Width = 0;
    if (ParseColumnWidth(Child->Attributes(u"width"), Width)) Layout->SetColumnWidth(Index, Width);
    Layout->MoveColumn(Index, Position++);
  }
  for (TkvSelectorColumn* Column : Unsaved)
    if (Column->Options().Contains(hcoHidable))
      Column->SetOptions(Column->Options() + TkvHeaderColumnOptions{hcoHidden});
}

void SaveDocument(TkvXMLDocument& Document, TMemoryStream& Stream) {
  Document.SaveToStream(Stream);
  Stream.SetPosition(0);
}

}  // namespace

void TkvBaseSelector::SaveSortSettingsExtra(TkvXMLDocument&, const IXMLNodeRef&) {}

void TkvBaseSelector::SaveLayoutSettingsExtra(TkvXMLDocument&, const IXMLNodeRef&) {}

void TkvBaseSelector::LoadSortSettingsExtra(TkvXMLDocument&, const IXMLNodeRef&) {}

void TkvBaseSelector::LoadLayoutSettingsExtra(TkvXMLDocument&, const IXMLNodeRef&) {}

std::unique_ptr<TkvXMLDocument> TkvBaseSelector::NewSettingsDocument() {
  auto Document = std::make_unique<TkvXMLDocument>();
  Document->SetActive(true);
  Document->SetVersion(u"1.0");
  Document->SetEncoding(u"UTF-8");
  IXMLNodeRef Root = Document->AddChild(u"settings");
  Document->AddAttribute(Root, u"version", u"1.0");
  Document->AddAttribute(Root, u"src", u"PC");
  return Document;
}

void TkvBaseSelector::WriteSettingData(TkvSQLiteDB& DB, int64_t SettingsID, int64_t UserID, int32_t DataType,
                                       TStream& Stream) {
  int64_t SettingRow = DB.ExecSQLResultInt(
      SQLFormat(u"SELECT rowid FROM setting WHERE library_id=%d AND user_id=%d", {SettingsID, UserID}));
  if (SettingRow == 0) {
    DB.ExecSQL(SQLFormat(u"INSERT INTO setting (library_id, user_id) VALUES (%d, %d)", {SettingsID, UserID}));
    SettingRow = DB.GetLastInsertRowID();
  }
  const int32_t Changed =
      DB.UpdateBlob(SQLFormat(u"UPDATE setting_data SET data=?, data_type=%d WHERE setting_id=%d AND data_type=%d",
                              {DataType, SettingRow, DataType}),
                    Stream);
  if (Changed == 0)
    DB.UpdateBlob(
        SQLFormat(u"INSERT INTO setting_data (setting_id, data_type, data) VALUES (%d, %d, ?)", {SettingRow, DataType}),
        Stream);
}

std::unique_ptr<TkvXMLDocument> TkvBaseSelector::LoadSettingsDocument(int64_t SettingsID, bool Sort) {
  try {
    if (!FileExists(FDataSettingsFile)) return nullptr;
    TkvSQLiteDB DB(FDataSettingsFile, true, String());
    const int64_t SettingRow = DB.ExecSQLResultInt(
        SQLFormat(u"SELECT rowid FROM setting WHERE library_id=%d AND user_id=%d", {SettingsID, FUserID}));
    if (SettingRow == 0) return nullptr;
    std::unique_ptr<TkvDataSet> Table = DB.ExecSQLResultTable(
        Sort ? SQLFormat(u"SELECT data FROM setting_data WHERE setting_id=%d AND data_type=0", {SettingRow})
             : SQLFormat(u"SELECT data FROM setting_data WHERE setting_id=%d AND data_type=1", {SettingRow}));
    if (!Table || Table->RecordCount() == 0) return nullptr;
    Table->First();
    TkvField* Data = Table->FieldByName(u"data");
    TMemoryStream* Blob = Data && Data->FieldType() == dtBlob ? Data->GetBlobStream() : nullptr;
    if (!Blob || Blob->Size() == 0) return nullptr;
    auto Document = std::make_unique<TkvXMLDocument>();
    Blob->SetPosition(0);
    Document->LoadFromStream(*Blob);
    return Document;
  } catch (const std::exception&) {
    // A missing or damaged database, or a document that does not parse: nothing stored.
    return nullptr;
  }
}

void TkvBaseSelector::SaveSettings(TkvDataSourceData* Data) {
  if (!FDataSource || FDataSettingsFile.empty() || FLibraryResourceType == lrtNone) return;
  if (!Data) Data = FDataSource->Data();
  if (!Data || Data->CollectionID == 0) return;

  TMemoryStream SortStream;
  {
    std::unique_ptr<TkvXMLDocument> Document = NewSettingsDocument();
    IXMLNodeRef Root = Document->DocumentElement();
    Document->AddElement(Root, u"sortfield", Data->SortField);
    Document->AddElement(Root, u"sortorder", IntToStr(static_cast<int32_t>(Data->SortOrder)));
    SaveSortSettingsExtra(*Document, Root);
    SaveDocument(*Document, SortStream);
  }
  TMemoryStream LayoutStream;
  {
    std::unique_ptr<TkvXMLDocument> Document = NewSettingsDocument();
    IXMLNodeRef Root = Document->DocumentElement();
    IXMLNodeRef Layouts = Document->AddElement(Root, u"layouts", String());
    Document->AddAttribute(Layouts, u"activelayout", FActiveLayout ? FActiveLayout->Name() : String());
    for (int32_t I = 0; I < LayoutCount(); ++I) {
      TkvSelectorLayout* Layout = GetLayouts(I);
      if (Layout->ColumnCount() == 0) continue;
      IXMLNodeRef Node = Document->AddElement(Layouts, u"layout", String());
      Document->AddAttribute(Node, u"name", Layout->Name());
      Document->AddAttribute(Node, u"resizesnapped", Layout->ResizeSnapped() ? u"-1" : u"0");
      IXMLNodeRef Columns = Document->AddElement(Node, u"columns", String());
      for (int32_t C = 0; C < Layout->ColumnCount(); ++C) {
        TkvSelectorColumn* Column = Layout->GetColumn(C);
        if (Column->Hidden()) continue;
        IXMLNodeRef Item = Document->AddElement(Columns, u"column", String());
        Document->AddAttribute(Item, u"name", Column->Name());
        Document->AddAttribute(Item, u"width", FloatToStr(Column->Width(), FormatSettings()));
      }
    }
    SaveLayoutSettingsExtra(*Document, Root);
    SaveDocument(*Document, LayoutStream);
  }

  int64_t SettingsID = 0;
  int64_t LayoutSettingsID = 0;
  GetSettingsIDs(Data->LibraryID, Data->CollectionID, SettingsID, LayoutSettingsID);
  try {
    // Opening a missing file would make an empty database in the collections' place.
    if (!FileExists(FDataSettingsFile)) return;
    TkvSQLiteDB DB(FDataSettingsFile, false, String());
    DB.BeginTransactionImmediate();
    try {
      WriteSettingData(DB, SettingsID, FUserID, kSortDocument, SortStream);
    } catch (const std::exception&) {
      // A failed write keeps the older document; the other one is still written.
    }
    try {
      WriteSettingData(DB, LayoutSettingsID, FUserID, kLayoutDocument, LayoutStream);
    } catch (const std::exception&) {
      // As above.
    }
    DB.Commit();
  } catch (const std::exception&) {
    // The list's settings are a convenience: a database that does not open or commit costs
    // them, never the list.
  }
}

void TkvBaseSelector::LoadSortSettings(int64_t SettingsID, String& SortField, TkvSortOrder& SortOrder) {
  SortField.clear();
  if (FDataSource && SettingsID != 0 && !FDataSettingsFile.empty()) {
    if (std::unique_ptr<TkvXMLDocument> Document = LoadSettingsDocument(SettingsID, true)) {
      if (IXMLNodeRef Root = SettingsRoot(*Document)) {
        LoadSortSettingsExtra(*Document, Root);
        IXMLNodeRef FieldNode = ChildElement(Root, u"sortfield");
        IXMLNodeRef OrderNode = ChildElement(Root, u"sortorder");
        const String Field = FieldNode ? FieldNode->Text() : String();
        TkvSortOrder Order = soAscending;
        if (OrderNode && IsPlainSortField(Field) && ParseSortOrder(OrderNode->Text(), Order)) {
          SortField = Field;
          SortOrder = Order;
          if (FLastRestoreDataSettingsID == 0) {
            FDataSource->SetSortField(Field);
            FDataSource->SetSortOrder(Order);
          }
        }
      }
    }
  }
  FLastRestoreDataSettingsID = SettingsID;
}

void TkvBaseSelector::LoadLayoutSettings(int64_t LayoutSettingsID) {
  if (!FDataSource || FDataSettingsFile.empty() || FLibraryResourceType == lrtNone || LayoutSettingsID == 0) return;
  std::unique_ptr<TkvXMLDocument> Document = LoadSettingsDocument(LayoutSettingsID, false);
  if (!Document) return;
  IXMLNodeRef Root = SettingsRoot(*Document);
  if (!Root) return;
  LoadLayoutSettingsExtra(*Document, Root);
  IXMLNodeRef Layouts = ChildElement(Root, u"layouts");
  if (!Layouts) return;
  const String Active = VarToStr(Layouts->Attributes(u"activelayout"));
  if (Active.empty()) return;
  if (TkvSelectorLayout* Layout = FindLayout(Active)) SetActiveLayout(Layout);
  IXMLNodeListRef Children = Layouts->ChildNodes();
  for (int32_t I = 0; I < Children->Count(); ++I) {
    IXMLNodeRef Child = Children->Nodes(I);
    if (Child->NodeType() != ntElement) continue;
    TkvSelectorLayout* Layout = FindLayout(VarToStr(Child->Attributes(u"name")));
    if (!Layout) continue;
    const Variant Snapped = Child->Attributes(u"resizesnapped");
    int32_t Flag = 0;
    if (!VarIsNull(Snapped) && TryStrToInt(Trim(VarToStr(Snapped)), Flag)) Layout->SetResizeSnapped(Flag != 0);
    if (IXMLNodeRef Columns = ChildElement(Child, u"columns")) ApplyStoredColumns(Layout, Columns);
  }
  // The stored widths and order show at once.
  UpdateLayoutFull();
}
