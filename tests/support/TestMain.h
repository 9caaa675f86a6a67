// SPDX-License-Identifier: MIT
#pragma once

#include "app/startup/Application.h"

#include <QTemporaryDir>
#include <QTest>

// Runs a test class in Kestrova's own application set-up, with a configuration folder of its
// own so that nothing Qt might write reaches the user's.
#define KESTROVA_TEST_MAIN(TestClass)                                                              \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QTemporaryDir config;                                                                      \
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());                                   \
        Application app(argc, argv);                                                               \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
