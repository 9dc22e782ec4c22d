/*
 * Cuts a memo's text into segments of literal text and bracketed expressions. ParseReportText
 * walks the text once, gathers literals and hands the inside of each bracket pair to Classify,
 * which picks the kind and splits out the names. Nothing is evaluated here; a malformed text
 * raises EReportError under the object's name.
 */
#include "Report.Expressions.h"

namespace {

String Trim16(const String& S) {
  size_t A = 0, B = S.size();
  while (A < B && (S[A] == u' ' || S[A] == u'\t')) ++A;
  while (B > A && (S[B - 1] == u' ' || S[B - 1] == u'\t')) --B;
  return S.substr(A, B - A);
}

bool SameText16(const String& A, const char16_t* B) {
  std::u16string_view V(B);
  if (A.size() != V.size()) return false;
  for (size_t I = 0; I < A.size(); ++I) {
    char16_t X = A[I], Y = V[I];
    if (X >= u'A' && X <= u'Z') X = char16_t(X + 32);
    if (Y >= u'A' && Y <= u'Z') Y = char16_t(Y + 32);
    if (X != Y) return false;
  }
  return true;
}

TReportExprSegment Classify(const String& Raw, const String& ObjectName) {
  String E = Trim16(Raw);
  if (E.empty()) throw EReportError(ObjectName + u": empty expression");
  TReportExprSegment S;
  if (SameText16(E, u"Page#")) {
    S.Kind = rekPage;
  } else if (SameText16(E, u"Line#")) {
    S.Kind = rekLine;
  } else if (SameText16(E, u"Date")) {
    S.Kind = rekDate;
  } else if (SameText16(E, u"Time")) {
    S.Kind = rekTime;
  } else if (E.size() > 7 && SameText16(E.substr(0, 6), u"COUNT(") && E.back() == u')') {
    S.Kind = rekCount;
    S.Text = Trim16(E.substr(6, E.size() - 7));
    if (S.Text.empty()) throw EReportError(ObjectName + u": empty expression");
  } else {
    S.Kind = rekName;
    // In Orders."Id" the dot is at 6 and the length is 11, so the field is the 2 characters from
    // index 8. The length test keeps a lone opening quote from also counting as the closing one,
    // which would wrap the count below zero.
    size_t Dot = E.find(u".\"");
    if (Dot != String::npos && E.size() > Dot + 2 && E.back() == u'"') {
      S.DataSet = Trim16(E.substr(0, Dot));
      S.Text = E.substr(Dot + 2, E.size() - Dot - 3);
    } else {
      S.Text = E;
    }
  }
  return S;
}

}  // namespace

std::vector<TReportExprSegment> ParseReportText(const String& Text, const String& ObjectName) {
  std::vector<TReportExprSegment> R;
  String Lit;
  for (size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] != u'[') {
      Lit.push_back(Text[I]);
      continue;
    }
    size_t J = I + 1;
    while (J < Text.size() && Text[J] != u']' && Text[J] != u'[') ++J;
    if (J >= Text.size() || Text[J] == u'[') throw EReportError(ObjectName + u": unbalanced bracket");
    if (!Lit.empty()) R.push_back({rekText, std::move(Lit), {}});
    // A moved-from string has no promised content, so it is emptied before the next literal.
    Lit.clear();
    R.push_back(Classify(Text.substr(I + 1, J - I - 1), ObjectName));
    // The loop's own step then passes the closing bracket.
    I = J;
  }
  if (!Lit.empty()) R.push_back({rekText, std::move(Lit), {}});
  return R;
}

bool HasExpressions(const std::vector<TReportExprSegment>& Segments) {
  for (const auto& S : Segments)
    if (S.Kind != rekText) return true;
  return false;
}
