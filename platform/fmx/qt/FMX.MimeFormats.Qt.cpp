/*
 * Translates between clipboard format names and MIME types and moves the bytes in and out of a
 * QMimeData unconverted. ReadMimeTypes holds the name-to-type table: reading and testing try its
 * whole list, while writing goes through WriteMimeTypes, which may shorten it. MimeFormatNames is
 * the reverse table, so a format added to one needs its entry in the other.
 */
#include "FMX.MimeFormats.Qt.h"

#include <QMimeData>
#include <QString>
#include <QStringList>
#include <algorithm>

namespace fmx_qt_detail {

namespace {

const QLatin1String TextUtf8Mime("text/plain;charset=utf-8");
const QLatin1String TextMime("text/plain");
const QLatin1String RtfMime("text/rtf");
const QLatin1String UriListMime("text/uri-list");
const QLatin1String PresentationMime("application/x-lumorascene-presentation-data");
const QLatin1String SourceIdMime("application/x-lumorascene-clipboard-source-id");

// The order matters: GetMimeFormat takes the first type present, and the first is also the one
// written.
QStringList ReadMimeTypes(const String& AFormat) {
  const QString F = QString::fromStdU16String(AFormat);
  if (F == QLatin1String("CF_TEXT") || F == QLatin1String("CF_UNICODETEXT")) return {TextUtf8Mime, TextMime};
  if (F == QLatin1String("Rich Text Format"))
    return {RtfMime, QStringLiteral("application/rtf"), QStringLiteral("text/richtext")};
  if (F == QLatin1String("CF_HDROP") || F == QLatin1String("Shell IDList Array")) return {UriListMime};
  if (F == QLatin1String("Lumorascene Presentation Data")) return {PresentationMime};
  if (F == QLatin1String("Lumorascene Clipboard Source ID")) return {SourceIdMime};
  if (F.contains(QLatin1Char('/'))) return {F};
  // "My Format" becomes "application/x-lumorascene-my-format"; names that differ only in case, or
  // in space against dash, therefore share one type.
  return {QStringLiteral("application/x-lumorascene-") + F.toLower().replace(QLatin1Char(' '), QLatin1Char('-'))};
}

QStringList WriteMimeTypes(const String& AFormat) {
  QStringList L = ReadMimeTypes(AFormat);
  // Text goes out under both of its names; everything else under its first.
  if (L.size() > 1 && L.front() != TextUtf8Mime) L = QStringList{L.front()};
  return L;
}

}  // namespace

void SetMimeFormat(QMimeData* M, const String& AFormat, const TBytes& Data) {
  const QByteArray B(reinterpret_cast<const char*>(Data.data()), qsizetype(Data.size()));
  // Names with a common type overwrite each other: after "CF_TEXT" and then "CF_UNICODETEXT", the
  // second one's bytes remain.
  for (const QString& T : WriteMimeTypes(AFormat)) M->setData(T, B);
}

bool GetMimeFormat(const QMimeData* M, const String& AFormat, TBytes& Data) {
  Data.clear();
  if (!M) return false;
  for (const QString& T : ReadMimeTypes(AFormat)) {
    // Presence decides, not length: a type held with zero bytes ends the search and returns true
    // with Data empty.
    if (!M->hasFormat(T)) continue;
    const QByteArray B = M->data(T);
    const auto* P = reinterpret_cast<const uint8_t*>(B.constData());
    Data.assign(P, P + B.size());
    return true;
  }
  return false;
}

bool HasMimeFormat(const QMimeData* M, const String& AFormat) {
  if (!M) return false;
  const QStringList L = ReadMimeTypes(AFormat);
  return std::any_of(L.begin(), L.end(), [M](const QString& T) { return M->hasFormat(T); });
}

std::vector<String> MimeFormatNames(const QMimeData* M) {
  std::vector<String> Names;
  if (!M) return Names;
  auto Add = [&Names](const String& N) {
    // Needed because several types give the same name, as both plain text types do; the first
    // position is kept.
    if (std::find(Names.begin(), Names.end(), N) == Names.end()) Names.push_back(N);
  };
  for (const QString& T : M->formats()) {
    if (T == TextUtf8Mime || T == TextMime) {
      Add(u"CF_UNICODETEXT");
      Add(u"CF_TEXT");
    } else if (T == RtfMime || T == QLatin1String("application/rtf") || T == QLatin1String("text/richtext")) {
      Add(u"Rich Text Format");
    } else if (T == UriListMime) {
      Add(u"CF_HDROP");
      Add(u"Shell IDList Array");
    } else if (T == PresentationMime) {
      Add(u"Lumorascene Presentation Data");
    } else if (T == SourceIdMime) {
      Add(u"Lumorascene Clipboard Source ID");
    } else {
      // The lower-casing can't be undone, so "My Format" is listed as its full MIME type.
      // ReadMimeTypes passes a name with a slash through, so that listed name still finds the
      // data.
      Add(T.toStdU16String());
    }
  }
  return Names;
}

}  // namespace fmx_qt_detail
