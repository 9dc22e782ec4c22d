// The Linux folder watch behind TkvFolderWatchOS: an inotify instance on the folder (and, for a
// sub-tree, on every folder below it), wrapped as a waitable event. Where inotify cannot serve
// (no instance or no watch left, or a network file system, whose other clients' writes inotify
// never sees) the watch polls: a timer descriptor becomes readable every PollInterval ms and the
// watch thread's rescan finds what changed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "KV.FolderWatchOS.h"

class TkvFolderWatchLinux : public TkvFolderWatchOS {
 public:
  TkvFolderWatchLinux();

  // False when the folder does not exist or cannot be watched at all.
  bool StartWatch(const String& FolderName, bool SubTree, const TkvFolderWatchFlags& Flags) override;
  // inotify: reads the pending notifications, then keeps reading until 200 ms pass without one
  // (at most 2 s, so that a file written without pause is still scanned). Polling: re-arms the
  // timer.
  // A polling watch, also on a folder that does not exist (yet): it serves a folder whose
  // inotify watch ended because the folder went away.
  bool StartPollWatch(const String& FolderName, const TkvFolderWatchFlags& Flags);
  void RemoveExtraEvents() override;
  bool TakeWrittenNames(std::vector<String>& Names) override;
  bool Gone() override { return FGone; }

  // The watch polls instead of using inotify.
  bool Polling() const noexcept { return FTimer >= 0; }

  // The inotify events that wake the watch for the change kinds in Flags.
  static uint32_t WatchFlagsToInotifyMask(const TkvFolderWatchFlags& Flags);
  // Whether FolderName lies on a network (or user-space) file system.
  static bool IsNetworkFileSystem(const String& FolderName);

  // Process-wide: watches started from now on poll (for tests and for troubleshooting).
  static void SetForcePolling(bool Value) noexcept;
  static bool ForcePolling() noexcept;
  // Process-wide: the period of polling watches started from now on (default 1000 ms).
  static void SetPollInterval(uint32_t Ms) noexcept;
  static uint32_t PollInterval() noexcept;

 protected:
  ~TkvFolderWatchLinux() override;

 private:
  bool StartPolling();
  void ReadNotifications();
  // Adds a watch on every folder below Folder8 (sub-tree watches).
  void AddSubTree(const std::string& Folder8);
  void AddSubWatch(const std::string& Folder8);

  // The watch is used only by its watch thread (start, re-arm, names) and then destroyed.
  int FInotify = -1;
  int FTimer = -1;
  int FRootWatch = -1;
  std::string FRootPath8;
  uint32_t FMask = 0;
  bool FSubTree = false;
  bool FGone = false;
  bool FLost = false;
  std::map<int, std::string> FSubWatches;  // watch descriptor -> folder (UTF-8), below the root
  std::vector<String> FWrittenNames;
};
