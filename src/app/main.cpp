// kwelt: counts the lines of C/C++ source and header files in a window.
#include "app/AboutBox.h"
#include "app/Application.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "platform/standard_descriptors.h"

int main(int argc, char** argv) {
    if (!kwelt::platform::ensureStandardDescriptors().ok) return 1;
    kwelt::KweltApplication app(argc, argv);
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
