// The "[…]" expressions of report memos. A memo's text is literal text with expressions in
// square brackets:
//   [Page#]            the number of the page being printed, from 1;
//   [Line#]            the record number within the band's data set, from 1;
//   [Date], [Time]     the report's clock at the start of preparing (dates and times);
//   [COUNT(Band)]      the records the master data band Band has printed so far;
//   [Name]             a report variable, or a field of a data set (the band's own first);
//   [DataSet."Field"]  that data set's field.
// Names compare without regard to case. A "]" outside an expression is text; a "[" without
// its "]", or one inside an expression, raises EReportError "<object>: unbalanced bracket"
// and an empty expression "<object>: empty expression". Values are never parsed again: a
// "[" inside a value prints as it is.
#pragma once

#include <vector>

#include "System.SysUtils.h"

LMR_DECLARE_EXCEPTION(EReportError, Exception);

enum TReportExprKind : uint8_t { rekText, rekPage, rekLine, rekDate, rekTime, rekCount, rekName };

struct TReportExprSegment {
  TReportExprKind Kind = rekText;
  String Text;     // rekText: the text; rekCount: the band; rekName: the name (field or variable)
  String DataSet;  // rekName with a data set given
};

std::vector<TReportExprSegment> ParseReportText(const String& Text, const String& ObjectName);
// Whether the segments hold any expression.
bool HasExpressions(const std::vector<TReportExprSegment>& Segments);
