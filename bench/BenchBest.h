// The best of several timed runs: the fastest is the one the machine's other work disturbed
// least.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

// The fastest of Rounds runs of Work, in nanoseconds.
template <typename F>
double BestNs(int32_t Rounds, F&& Work) {
  double Best = 1e300;
  for (int32_t R = 0; R < Rounds; ++R) {
    const auto T0 = std::chrono::steady_clock::now();
    Work();
    const auto T1 = std::chrono::steady_clock::now();
    Best = std::min(Best, std::chrono::duration<double, std::nano>(T1 - T0).count());
  }
  return Best;
}

// Milliseconds per frame of the fastest of five runs of Count frames.
template <typename F>
double BestMsPerFrame(int Count, F&& Frame) {
  return BestNs(5,
                [&] {
                  for (int I = 0; I < Count; ++I) Frame();
                }) /
         1e6 / Count;
}
