// The main of every test executable: a headless QApplication around GoogleTest, so that
// widget, image and event-loop code behaves as it does in the program.
#include "platform/process_setup.h"
#include "web/http_core.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    skysail::PrepareProcess();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    skysail::CleanUpHttpLibrary();
    return result;
}
