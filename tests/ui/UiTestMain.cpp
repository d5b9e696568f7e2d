// The UI tests run in one QApplication on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/Locale.h"

namespace {

// The offscreen platform tells about every window operation it does not do; that is no news here.
void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QStringLiteral("This plugin does not support"))) {
        return;
    }
    qt_message_output(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(QuietMessages);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Solvenda"));
    solvenda::SetProgramLocale(solvenda::LocaleFormats{});
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
