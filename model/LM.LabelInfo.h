// Recognising a song-part label (a verse, the chorus, ...) with an optional number in a line
// of slide text, against a label set (the global one unless another is given).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "LM.LabelInfos.h"
#include "System.h"

// The set's labels in the order they are tried: names not beginning with "<" first; within
// each group longer names first, equal lengths caselessly in locale order.
std::vector<std::pair<String, TlmLabelInfo>> LabelInfosLargestFirst(TlmLabelInfos& Labels);

// A copy of the first label (longest first) whose name Text begins or ends with, compared
// without regard to case; nil when none.
std::unique_ptr<TlmLabelInfo> FindLabelInfo(const String& Text, TlmLabelInfos& Labels = GetLabelInfos());

// The label of a slide's label line: "<SCRIPTURE>" for a scripture reference line (style 202);
// nil for an empty line; otherwise the label the trimmed line begins or ends with, when what
// is left besides it is at most one bracketed remark and a number (Number gets its digits).
// A line that is not a label gives "<OTHER>" when WantOther, else nil; ShortCut and Number are
// then empty.
std::unique_ptr<TlmLabelInfo> ParseLabelInfo(const String& Text, int32_t TemplateStyle, String& ShortCut,
                                             String& Number, bool WantOther, TlmLabelInfos& Labels = GetLabelInfos());
std::unique_ptr<TlmLabelInfo> GetLabelInfo(const String& Text, int32_t TemplateStyle,
                                           TlmLabelInfos& Labels = GetLabelInfos());
bool LabelInfoExists(const String& Text, String& ShortCut, String& Number, TlmLabelInfos& Labels = GetLabelInfos());
bool IsLabelName(const String& Text, TlmLabelInfos& Labels = GetLabelInfos());
