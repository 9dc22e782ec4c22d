#include "FMX.Log.h"

#include <cstdio>
#include <mutex>

namespace {

// SinkLock guards Sink and keeps whole lines on stderr.
std::mutex SinkLock;
Log::TLogSink& Sink() {
  static Log::TLogSink S;
  return S;
}

}  // namespace

namespace Log {

void d(const String& Text) {
  std::lock_guard<std::mutex> L(SinkLock);
  const std::string Line = UTF16ToUTF8(Text);
  std::fprintf(stderr, "%s\n", Line.c_str());
  if (Sink()) Sink()(Text);
}

TLogSink SetSink(TLogSink Value) {
  std::lock_guard<std::mutex> L(SinkLock);
  TLogSink Old = std::move(Sink());
  Sink() = std::move(Value);
  return Old;
}

}  // namespace Log
