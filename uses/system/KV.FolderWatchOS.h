// The operating-system change watch of one folder (IkvFolderWatchOS / TkvFolderWatchOS),
// presented as an event to wait on. The platform class is TkvFolderWatchLinux
// (KV.FolderWatch.Linux): inotify, or polling where inotify cannot serve.
#pragma once

#include <vector>

#include "KV.EventObj.h"
#include "KV.FolderWatchTypes.h"
#include "System.h"

class IkvFolderWatchOS : public virtual IInterface {
 public:
  // Re-arms the watch and swallows a burst of notifications (until they pause for a moment).
  virtual void RemoveExtraEvents() = 0;
  // Set while the folder has a change to report.
  virtual Ref<IkvEventObj> Event() = 0;
  // The names of the folder's own entries that were written since the last call, handed over
  // and forgotten here. True when notifications were lost, so that every entry must count as
  // written. Watches that cannot see single writes report none.
  virtual bool TakeWrittenNames(std::vector<String>& Names) = 0;
  // The watched folder itself went away (deleted, moved or unmounted): the watch reports no more.
  virtual bool Gone() = 0;
};

class TkvFolderWatchOS : public TInterfacedObject, public IkvFolderWatchOS {
 public:
  // Event starts as a manual-reset event that is set; a successful StartWatch replaces it.
  TkvFolderWatchOS();

  virtual bool StartWatch(const String& FolderName, bool SubTree, const TkvFolderWatchFlags& Flags) = 0;
  void RemoveExtraEvents() override {}
  Ref<IkvEventObj> Event() override { return FIEvent; }
  bool TakeWrittenNames(std::vector<String>& Names) override;
  bool Gone() override { return false; }

  // The platform watch on FolderName, started; null when it could not be started.
  static Ref<IkvFolderWatchOS> CreateFolderWatch(const String& FolderName, bool SubTree,
                                                 const TkvFolderWatchFlags& Flags);
  // A watch that polls FolderName, which need not exist; null when none could be made.
  static Ref<IkvFolderWatchOS> CreateFolderPoll(const String& FolderName, const TkvFolderWatchFlags& Flags);

 protected:
  ~TkvFolderWatchOS() override;

  Ref<IkvEventObj> FIEvent;
};
