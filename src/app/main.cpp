// kwelt: counts the lines of C/C++ source and header files in a window.
#include <cstdio>

#include "app/AboutBox.h"
#include "app/Application.h"
#include "app/StartOptions.h"
#include "app/SystemReason.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "app/qt_bytes.h"
#include "platform/standard_descriptors.h"
#include "platform/start_folder.h"

int main(int argc, char** argv) {
    if (!kwelt::platform::ensureStandardDescriptors().ok) return 1;
    const kwelt::StartOptions options = kwelt::parseStartOptions(argc, argv);
    if (options.action == kwelt::StartOptions::Action::printVersion) {
        std::printf("%s\n", kwelt::windowVersionText().c_str());
        return 0;
    }
    if (options.action == kwelt::StartOptions::Action::printHelp) {
        std::fputs(kwelt::kWindowHelpText, stdout);
        return 0;
    }
    // Before the window fixes its settings path to the working directory.
    const std::string configFolder = kwelt::platform::configFolder();
    int reason = 0;
    const bool configEntered =
        !options.inConfigFolder || kwelt::platform::enterFolderCreatingIt(configFolder, reason);

    kwelt::KweltApplication app(argc, argv);
    if (!configEntered) {
        // The window still opens, in the folder it was started in.
        app.showException(std::make_exception_ptr(kwelt::GuiError(kwelt::failureText(
            "設定フォルダ \"" + kwelt::utf8Bytes(kwelt::displayText(configFolder)) +
                "\" を使えません",
            kwelt::systemReason(reason)))));
    }
    try {
        // Created in this order and kept until the end: the first is the main
        // window, whose close ends the program.
        kwelt::Form1 = new kwelt::TForm1;
        kwelt::Form2 = new kwelt::TForm2;
        kwelt::AboutBox = new kwelt::TAboutBox;
        app.closeOnTerminationSignals(kwelt::Form1);
        kwelt::Form1->show();
        app.exec();
    } catch (...) {
        app.showException(std::current_exception());
    }
    delete kwelt::AboutBox;
    delete kwelt::Form2;
    delete kwelt::Form1;
    return 0;
}
