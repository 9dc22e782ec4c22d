/*
 * Stores equal text-default sets once and hands out the shared copy. A caller gets a set from
 * CreatePropSet, fills it, calls BuildHash and passes it to AddPropSet, which sends it through the
 * table before keeping it. The table finds a set by its hash, so neither the hash nor the hashed
 * values may change while the set is in there. Reference counts decide when a set leaves the
 * table.
 */
#include "LM.PresentationsTextDefaults.h"

#include <algorithm>

#include "KV.PolygonWrap.h"
#include "System.Variants.h"

namespace {

// A missing key and an empty text both come out as an empty string, so SameValues treats them as
// equal.
String TextForm(const TkvPropertySet& Set, const String& Key) {
  const Variant V = Set.GetPropertyValue(Key, Null());
  return VarIsNull(V) ? String() : VarToStr(V);
}

}  // namespace

// Sets that differ only in keys outside this list are merged by the table, so a new text default
// that matters must be added here.
const std::vector<String>& TkvTextDefaultPropertySet::HashKeys() {
  static const std::vector<String> Keys = {
      u"Font_Name",        u"Font_Size",          u"Font_Color",     u"Font_Opacity",     u"Font_Bold",
      u"Font_Italic",      u"Font_StrikeThrough", u"Font_Underline", u"Font_Superscript", u"Font_Subscript",
      u"Text_Alignment",   u"Outline_Enabled",    u"Outline_Color",  u"Outline_Size",     u"Outline_Join",
      u"Outline_Position", u"Outline_Opacity",    u"Shadow_Enabled", u"Shadow_Color",     u"Shadow_Angle",
      u"Shadow_Offset",    u"Shadow_Blur",        u"Shadow_Opacity", u"Text_Alignment",   u"Indent_Level",
      u"Bullet_Type",      u"Bullet_Text",        u"Left_Margin",    u"Right_Margin",     u"Top_Margin",
      u"Bottom_Margin"};
  return Keys;
}

void TkvTextDefaultPropertySet::BuildHash() {
  uint32_t H = FNVHashInit();
  for (const String& Key : HashKeys()) FNVHashUpdateVariant(GetPropertyValue(Key, Null()), H);
  FHash = H;
}

// Needed after a hash match, because unequal sets can share a 32-bit hash.
bool TkvTextDefaultPropertySet::SameValues(const TkvTextDefaultPropertySet& Other) const {
  for (const String& Key : HashKeys())
    if (TextForm(*this, Key) != TextForm(Other, Key)) return false;
  return true;
}

void TkvTextDefaultHashTable::SetPropSet(Ref<IkvTextDefaultPropSet>& PropertySet) {
  TkvTextDefaultPropertySet* Mine = TkvTextDefaultPropSetWrapper::GetObjectSafe(PropertySet);
  if (Mine == nullptr) return;
  std::lock_guard<std::mutex> L(FLock);
  // May create the bucket; it never stays empty, since the set is added below unless an entry
  // already matched.
  std::vector<Ref<IkvTextDefaultPropSet>>& Entries = FTable[Mine->Hash()];
  for (const Ref<IkvTextDefaultPropSet>& Entry : Entries) {
    if (Entry == PropertySet) return;
    TkvTextDefaultPropertySet* Theirs = Entry->GetObject();
    if (Theirs != nullptr && Theirs->SameValues(*Mine)) {
      PropertySet = Entry;
      return;
    }
  }
  Entries.push_back(PropertySet);
}

// Taken by reference on purpose: a copy would raise the count to 3 and the set would never be
// removed.
void TkvTextDefaultHashTable::ClearPropSet(const Ref<IkvTextDefaultPropSet>& PropertySet) {
  TkvTextDefaultPropertySet* Mine = TkvTextDefaultPropSetWrapper::GetObjectSafe(PropertySet);
  if (Mine == nullptr) return;
  std::lock_guard<std::mutex> L(FLock);
  auto Bucket = FTable.find(Mine->Hash());
  if (Bucket == FTable.end()) return;
  std::vector<Ref<IkvTextDefaultPropSet>>& Entries = Bucket->second;
  auto It = std::find(Entries.begin(), Entries.end(), PropertySet);
  // The table's reference and the caller's: nobody else uses the set.
  if (It == Entries.end() || PropertySet->WrapperRefCount() != 2) return;
  Entries.erase(It);
  if (Entries.empty()) FTable.erase(Bucket);
}

int32_t TkvTextDefaultHashTable::Count() {
  std::lock_guard<std::mutex> L(FLock);
  size_t N = 0;
  for (const auto& [Hash, Entries] : FTable) N += Entries.size();
  return static_cast<int32_t>(N);
}

// Runs before the members are released, so the item's own reference is still part of the count
// that ClearPropSet tests.
TkvTextDefaultItem::~TkvTextDefaultItem() {
  if (Owner != nullptr && Owner->HashTable() != nullptr) Owner->HashTable()->ClearPropSet(PropertySet);
}

Ref<IkvTextDefaultPropSet> TkvTextDefaultItems::CreatePropSet() {
  return TkvTextDefaultPropSetWrapper::Wrap(new TkvTextDefaultPropertySet());
}

int64_t TkvTextDefaultItems::GetRevision(int32_t TextStyle) const {
  auto It = FItems.find(TextStyle);
  return It != FItems.end() ? It->second->Revision : 0;
}

Ref<IkvTextDefaultPropSet> TkvTextDefaultItems::GetPropSet(int32_t TextStyle) const {
  auto It = FItems.find(TextStyle);
  return It != FItems.end() ? It->second->PropertySet : nullptr;
}

void TkvTextDefaultItems::AddPropSet(Ref<IkvTextDefaultPropSet>& PropertySet, int32_t TextStyle, int64_t Revision) {
  std::unique_ptr<TkvTextDefaultItem>& Item = FItems[TextStyle];
  if (!Item) Item = std::make_unique<TkvTextDefaultItem>(this);
  if (FHashTable != nullptr) {
    if (Item->PropertySet) {
      // Let go of our reference first so that only the table's and the item's remain.
      FHashTable->ClearPropSet(Item->PropertySet);
    }
    // May replace PropertySet, also in the caller's variable, so the item must take it only
    // afterwards. Without a table the set is kept unshared.
    FHashTable->SetPropSet(PropertySet);
  }
  Item->Revision = Revision;
  Item->PropertySet = PropertySet;
}
