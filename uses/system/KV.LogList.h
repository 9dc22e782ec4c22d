// A bounded, thread-safe diagnostic log kept in memory, newest entry first.
#pragma once

#include "System.Classes.h"

#include <deque>
#include <memory>
#include <mutex>

class TkvLogList : public TObject {
 public:
  explicit TkvLogList(int32_t MaxCount);
  ~TkvLogList() override;

  // Adds List as the newest entry, its first line a numbered header; the log
  // takes ownership. The oldest entries beyond MaxCount are dropped.
  void TakeList(std::unique_ptr<TStringList> List);
  // Splits Text at its line breaks into a new entry.
  void AddListFromString(const String& Text);
  // The whole log as one text: every line followed by CR LF, an empty line after
  // each entry, the whole trimmed.
  String GetText();

 private:
  int32_t FCount = 0;
  // FLock guards FCount and FList.
  std::mutex FLock;
  std::deque<std::unique_ptr<TStringList>> FList;
  int32_t FMaxCount;
};
