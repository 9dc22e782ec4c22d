#include "FMX.Platform.Linux.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "System.Thread.h"

TEST(QtHostWake, RunsOnTheOffscreenPlatform) {
  ASSERT_NE(QApplication::instance(), nullptr);
  EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
}
