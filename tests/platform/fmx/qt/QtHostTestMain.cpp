// The main of the Qt host's tests. Qt reads its platform, scale and theme once, when the
// application is made, so they are pinned here first: the offscreen platform, no platform
// theme, scale 1, and DejaVu Sans without hinting as the application font (the shared set-up
// has pointed fontconfig at the test fonts by then). Tests that need the X11 platform run it
// in child processes of their own (LMR_TEST_QT_PLATFORM names the platform there); a test
// that needs another scale runs its executable again with LMR_TEST_QT_SCALE_FACTOR set, which
// takes the place of the pinned scale.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <cstdlib>

#include "TestRoot.h"

int main(int argc, char** argv) {
  return lmrtest::RunTestMain(argc, argv, [](int& Argc, char** Argv) {
    const char* Platform = std::getenv("LMR_TEST_QT_PLATFORM");
    setenv("QT_QPA_PLATFORM", Platform && *Platform ? Platform : "offscreen", 1);
    setenv("QT_QPA_PLATFORMTHEME", "", 1);
    const char* Scale = std::getenv("LMR_TEST_QT_SCALE_FACTOR");
    setenv("QT_SCALE_FACTOR", Scale && *Scale ? Scale : "1", 1);
    unsetenv("QT_SCREEN_SCALE_FACTORS");
    unsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
    QApplication App(Argc, Argv);
    QFont Font(QStringLiteral("DejaVu Sans"), 9);
    Font.setHintingPreference(QFont::PreferNoHinting);
    QApplication::setFont(Font);
    return RUN_ALL_TESTS();
  });
}
