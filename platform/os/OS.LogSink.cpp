#include "OS.LogSink.h"

#include <cstdio>

void TOSLogSink::Write(const String& Line) const {
  TOSLogLineSink Sink;
  {
    std::lock_guard<std::mutex> L(FLock);
    Sink = FSink;
  }
  if (Sink)
    Sink(Line);
  else
    std::fprintf(stderr, "%s\n", UTF16ToUTF8(Line).c_str());
}
