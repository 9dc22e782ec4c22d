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
// without regard to case, named by the set's key. Failing that, a copy of the first label of
// the same song-service label kind as Text ("Refrein 2" takes the chorus label's colours),
// named by the service's name for Text ("Refrein"). Failing that and with UseParser, a label
// of any kind the service knows gets background 0, white text (its dark colour derived), dark
// background 0 and no shortcut. nil when none.
std::unique_ptr<TlmLabelInfo> FindLabelInfo(const String& Text, bool UseParser,
                                            TlmLabelInfos& Labels = GetLabelInfos());

// The label of a slide's label line: "<SCRIPTURE>" for a scripture reference line (style 202,
// whatever its text); nil for an empty line; otherwise the label the trimmed line begins or
// ends with, when what is left besides it is at most one bracketed remark and a number
// (Number gets its digits, ShortCut the label's). A line that is not a label gives "<OTHER>"
// when WantOther, else nil; ShortCut and Number are then empty.
std::unique_ptr<TlmLabelInfo> ParseLabelInfo(const String& Text, int32_t TemplateStyle, String& ShortCut,
                                             String& Number, bool UseParser, bool WantOther,
                                             TlmLabelInfos& Labels = GetLabelInfos());
// ParseLabelInfo with WantOther.
std::unique_ptr<TlmLabelInfo> GetLabelInfo(const String& Text, int32_t TemplateStyle, bool UseParser,
                                           TlmLabelInfos& Labels = GetLabelInfos());
// Whether ParseLabelInfo (style 0, without WantOther) finds a label.
bool LabelInfoExists(const String& Text, String& ShortCut, String& Number, bool UseParser,
                     TlmLabelInfos& Labels = GetLabelInfos());
bool IsLabelName(const String& Text, bool UseParser, TlmLabelInfos& Labels = GetLabelInfos());
// The labels of a slide without a label ("<EMPTY>") and of a plain slide ("Slide"); nil when
// the set has none.
std::unique_ptr<TlmLabelInfo> GetEmptyLabelInfo(TlmLabelInfos& Labels = GetLabelInfos());
std::unique_ptr<TlmLabelInfo> GetSlideLabelInfo(TlmLabelInfos& Labels = GetLabelInfos());
