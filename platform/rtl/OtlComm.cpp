#include "OtlComm.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

TOmniMessageQueue::TOmniMessageQueue(int32_t NumMessages, bool CreateEventObserver)
    : FQueue(static_cast<size_t>(NumMessages > 0 ? NumMessages : 1)) {
  if (CreateEventObserver) {
    FEventFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FEventFd < 0) throw EOSError(UTF8ToUTF16(std::strerror(errno)), errno);
  }
}

TOmniMessageQueue::~TOmniMessageQueue() {
  if (FEventFd >= 0) close(FEventFd);
}

void TOmniMessageQueue::Signal() {
  if (FEventFd < 0) return;
  uint64_t One = 1;
  while (write(FEventFd, &One, sizeof One) < 0 && errno == EINTR) {
  }
}

bool TOmniMessageQueue::Enqueue(const TOmniMessage& Value) {
  if (!FQueue.Enqueue(Value)) return false;
  Signal();
  return true;
}

bool TOmniMessageQueue::Enqueue(TOmniMessage&& Value) {
  if (!FQueue.Enqueue(std::move(Value))) return false;
  Signal();
  return true;
}

void TOmniMessageQueue::Empty() {
  TOmniMessage M;
  while (FQueue.TryDequeue(M)) {
  }
}
