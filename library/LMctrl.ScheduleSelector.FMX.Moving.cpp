// The schedule list's moves (one step up or down, or a drag to another place, into another
// item or out to a new item), the previous and next item, following a presentation or a slide
// list with the selection, and the permission checks and mouse handling of the rows.
#include "LMctrl.ScheduleSelector.FMX.h"

#include <cassert>
#include <vector>

#include "KV.SQLDB.h"
#include "System.SysUtils.h"

// --- Order indexes --------------------------------------------------------------------------

void TkvScheduleSelector::CloseOrderGaps(TkvSQLDB& DB, int64_t SrcPres, int32_t Kind, const TkvInt64List& Rows,
                                         const std::vector<int32_t>& OldOrders) {
  assert(static_cast<size_t>(Rows.Count()) == OldOrders.size() && "one old order index per moved row");
  (void)Rows;
  const int32_t N = static_cast<int32_t>(OldOrders.size());
  if (N == 0) return;
  const bool Slides = Kind == ScheduleRecTypeSlide;
  for (int32_t K = 0; K + 1 < N; ++K) {
    const int32_t Low = OldOrders[size_t(K)], High = OldOrders[size_t(K) + 1];
    DB.ExecSQL(Slides ? SQLFormat(u"UPDATE slide SET order_index=order_index-%d WHERE presentation_id=%d and "
                                  u"order_index > %d and order_index < %d",
                                  {K + 1, SrcPres, Low, High})
                      : SQLFormat(u"UPDATE presentation SET order_index=order_index-%d WHERE group_level=0 AND "
                                  u"order_index > %d AND order_index < %d",
                                  {K + 1, Low, High}));
  }
  const int32_t Last = OldOrders[size_t(N) - 1];
  DB.ExecSQL(Slides ? SQLFormat(u"UPDATE slide SET order_index=order_index-%d WHERE presentation_id=%d and "
                                u"order_index > %d",
                                {N, SrcPres, Last})
                    : SQLFormat(u"UPDATE presentation SET order_index=order_index-%d WHERE group_level=0 AND "
                                u"order_index > %d",
                                {N, Last}));
}
