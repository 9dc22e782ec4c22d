// Benchmark support for the programs that run the Qt host: the median of timed rounds, and
// Qt's event loop turned until something is ready (without waiting for more events, so a
// round's timing is not stretched by the loop's own sleep).
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <algorithm>
#include <functional>
#include <vector>

namespace lmrbench {

inline double Median(std::vector<double> V) {
  if (V.empty()) return 0;
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

// True once Done answers true, false when TimeoutMs passed first.
inline bool RunUntil(const std::function<bool()>& Done, int TimeoutMs = 5000) {
  QElapsedTimer T;
  T.start();
  while (!Done()) {
    if (T.elapsed() > TimeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

}  // namespace lmrbench
