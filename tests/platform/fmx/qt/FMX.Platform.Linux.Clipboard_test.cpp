// The Qt host's clipboard formats as other programs see them: the MIME types each format goes
// out as, and SetFormats replacing the whole clipboard in one change.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <string>

#include "QtHostFixture.h"

using namespace lmrtest;

namespace {

TBytes Bytes(const std::string& S) { return TBytes(S.begin(), S.end()); }

TEST_F(QtHostTest, SetFormatsReplacesEverythingUnderTheUsualMimeTypes) {
  Ref<IFMXClipboardService> C = TPlatformServices::Current().GetPlatformService<IFMXClipboardService>();
  ASSERT_TRUE(C);
  C->SetClipboard(u"old text");
  C->SetFormat(u"Rich Text Format", Bytes("{\\rtf1 old}"));
  QSignalSpy Changes(QGuiApplication::clipboard(), &QClipboard::dataChanged);
  const std::string Presentation("P\0r\0\0\0", 6);
  C->SetFormats({{u"CF_TEXT", Bytes("Grace \xE2\x99\xAA")},
                 {u"Lumorascene Presentation Data", Bytes(Presentation)},
                 {u"Lumorascene Clipboard Source ID", Bytes("-42")},
                 {u"CF_HDROP", Bytes("file:///tmp/a.png\r\n")}});
  EXPECT_EQ(Changes.count(), 1) << "one change";
  const QMimeData* M = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(M, nullptr);
  struct TCase {
    const char* Mime;
    std::string Data;
  };
  for (const TCase& T :
       {TCase{"text/plain", "Grace \xE2\x99\xAA"}, TCase{"text/plain;charset=utf-8", "Grace \xE2\x99\xAA"},
        TCase{"application/x-lumorascene-presentation-data", Presentation},
        TCase{"application/x-lumorascene-clipboard-source-id", "-42"},
        TCase{"text/uri-list", "file:///tmp/a.png\r\n"}}) {
    const QByteArray B = M->data(QString::fromLatin1(T.Mime));
    EXPECT_EQ(std::string(B.constData(), size_t(B.size())), T.Data) << T.Mime;
  }
  EXPECT_EQ(M->text().toStdString(), "Grace \xE2\x99\xAA");
  EXPECT_FALSE(C->HasFormat(u"Rich Text Format")) << "what was there before is gone";
  // Both names of a file list read the same data.
  TBytes Got;
  ASSERT_TRUE(C->GetFormat(u"Shell IDList Array", Got));
  EXPECT_EQ(Got, Bytes("file:///tmp/a.png\r\n"));
  EXPECT_TRUE(C->HasFormat(u"CF_UNICODETEXT"));

  // Nothing at all empties the clipboard.
  C->SetFormats({});
  EXPECT_FALSE(C->HasFormat(u"CF_TEXT"));
  EXPECT_EQ(C->GetClipboard(), u"");
}

}  // namespace
