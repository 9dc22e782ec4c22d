#include "KV.LogList.h"

#include "System.SysUtils.h"

namespace {
const String kHeaderStars(45, u'*');
}

TkvLogList::TkvLogList(int32_t MaxCount) : FMaxCount(MaxCount) {}

TkvLogList::~TkvLogList() = default;

void TkvLogList::TakeList(std::unique_ptr<TStringList> List) {
  if (!List) List = std::make_unique<TStringList>();
  std::lock_guard<std::mutex> guard(FLock);
  ++FCount;
  List->Insert(0, kHeaderStars + u"[" + IntToStr(FCount) + u"]");
  FList.push_front(std::move(List));
  while (static_cast<int32_t>(FList.size()) > FMaxCount && !FList.empty()) FList.pop_back();
}

void TkvLogList::AddListFromString(const String& Text) {
  auto list = std::make_unique<TStringList>();
  list->SetText(Text);
  TakeList(std::move(list));
}

String TkvLogList::GetText() {
  String out;
  {
    std::lock_guard<std::mutex> guard(FLock);
    for (const auto& entry : FList) {
      for (int32_t i = 0; i < entry->Count(); ++i) {
        out += entry->Strings(i);
        out += u"\r\n";
      }
      out += u"\r\n";
    }
  }
  return Trim(out);
}
