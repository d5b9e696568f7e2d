// solvenda: the desktop program the host starts with its launch parameters. Runs the same start-up
// as solvenda-cli (which shows the busy window while it works), then the wizard until it is closed.
#include <exception>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include "app/Startup.h"
#include "platform/Locale.h"
#include "ui/ApplicationMinimizer.h"
#include "ui/Pictures.h"
#include "ui/QtUserInterface.h"
#include "ui/TfrmFirmy.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmReport.h"

int main(int argc, char** argv)
{
    using namespace solvenda;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Solvenda"));
    QApplication::setApplicationDisplayName(QStringLiteral("Solvenda"));
    try {
        SetProgramLocale(FixDateFormat(DetectLocaleFormats()));
        QtUserInterface ui;
        ApplicationMinimizer minimizer;
        SessionContext context;
        SetPictureFolder(QString::fromStdString(context.ProgramFolder()));
        QCoreApplication::processEvents();

        // Qt took its own options (-platform, ...) out of argv; the rest are the launch parameters.
        const QStringList arguments = QCoreApplication::arguments();
        std::vector<std::string> words;
        for (qsizetype i = 1; i < arguments.size(); ++i) {
            words.push_back(arguments[i].toStdString());
        }
        StartupOptions options;
        options.finalWait = std::chrono::milliseconds(500);
        if (RunStartup(context, ui, ParseLaunchParameters(words), options) != 0) {
            ui.HideBusy();
            return 1;
        }
        ui.HideBusy();
        TfrmMain window(context, ui);
        ui.SetParentWindow(&window);
        InstallResultWindows(window, context, ui);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            window.move(screen->availableGeometry().center() - window.rect().center());
        }
        window.show();
        return QApplication::exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Solvenda"), QString::fromUtf8(e.what()));
        return 1;
    }
}
