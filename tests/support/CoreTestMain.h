#pragma once

#include "TestHome.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>

// The main of a test: a private home folder, then the application object.
#define TESSORIN_TEST_MAIN_AS(ApplicationClass, TestClass)                                                             \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        TestHome home;                                                                                                 \
        ApplicationClass application(argc, argv);                                                                      \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
// A test of core code starts no window; the GUI form is for tests that post
// input events.
#define TESSORIN_CORE_TEST_MAIN(TestClass) TESSORIN_TEST_MAIN_AS(QCoreApplication, TestClass)
#define TESSORIN_CORE_GUI_TEST_MAIN(TestClass) TESSORIN_TEST_MAIN_AS(QGuiApplication, TestClass)
