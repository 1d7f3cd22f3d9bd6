#include <QApplication>
#include <gtest/gtest.h>

// Every test executable gets one application object, so widgets, timers and the
// event loop behave as in the program (the platform is offscreen unless a display is given).
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
