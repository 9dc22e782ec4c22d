// What a message-alert element needs of the running message alerts: the list and its items as
// abstract bases. The alert subsystem's list and items derive from them; the model reaches
// messages only through these members.
#pragma once

#include <cstdint>

#include "System.h"

class TkvTokenData;

// How a message shows its text; stored by ordinal.
enum TkvMessageAlertDisplayType : uint8_t { dtStatic, dtScrolling, dtScrollIfNeeded };

// One running message.
class IkvMessageAlertItemBase : public virtual IInterface {
 public:
  // Identifies this showing of the message.
  virtual TGUID InstanceID() = 0;
  // The message text as rich text.
  virtual String RTF() = 0;
  virtual TkvMessageAlertDisplayType DisplayType() = 0;
  // The paragraph alignment a static message keeps (an ordinal of TaeParagraphAlignment).
  virtual int32_t TextAlignment() = 0;
  // The message's own token values (not owned by the caller).
  virtual TkvTokenData* TokenData() = 0;
  virtual void SetScrolling(bool Value) = 0;
  // The text has scrolled through once.
  virtual void FinishedScrolling() = 0;
};

// The list of running messages of an output. Implementations guard themselves: every member
// may be called from the renderer's thread while the user-interface thread changes the list.
class TkvMessageAlertsBase {
 public:
  TkvMessageAlertsBase() = default;
  TkvMessageAlertsBase(const TkvMessageAlertsBase&) = delete;
  TkvMessageAlertsBase& operator=(const TkvMessageAlertsBase&) = delete;
  virtual ~TkvMessageAlertsBase();
  // Under the list's lock: the current message; when there is none, or the current one is
  // finished, its scrolling and scroll-completed marks are cleared and the next becomes current
  // (finished messages removed first when the list removes them itself). A nested call answers
  // the current message unchanged. Nil when there is none.
  virtual Ref<IkvMessageAlertItemBase> GetNextMessage() = 0;
  // Moves on from the current message when it allows it: to the priority message when there is
  // one, else to the next.
  virtual void ResetCurrent() = 0;
  // The list is visible and has a message to show.
  virtual bool Showing() = 0;
};
