#include "KV.FolderWatchOS.h"

#include "KV.FolderWatch.Linux.h"

TkvFolderWatchOS::TkvFolderWatchOS() : FIEvent(new TkvEventObj(true)) {}

TkvFolderWatchOS::~TkvFolderWatchOS() = default;

bool TkvFolderWatchOS::TakeWrittenNames(std::vector<String>& Names) {
  Names.clear();
  return false;
}

Ref<IkvFolderWatchOS> TkvFolderWatchOS::CreateFolderWatch(const String& FolderName, bool SubTree,
                                                          const TkvFolderWatchFlags& Flags) {
  Ref<TkvFolderWatchLinux> W(new TkvFolderWatchLinux());
  if (!W->StartWatch(FolderName, SubTree, Flags)) return nullptr;
  return Ref<IkvFolderWatchOS>(W.get());
}

Ref<IkvFolderWatchOS> TkvFolderWatchOS::CreateFolderPoll(const String& FolderName, const TkvFolderWatchFlags& Flags) {
  Ref<TkvFolderWatchLinux> W(new TkvFolderWatchLinux());
  if (!W->StartPollWatch(FolderName, Flags)) return nullptr;
  return Ref<IkvFolderWatchOS>(W.get());
}
