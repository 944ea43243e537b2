#include "platform/errorbox.h"
#include "shell/form1layout.h"
#include "trainer/Unit1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Qt gives the main window its own taskbar entry; there is nothing to set.
    std::unique_ptr<TForm1> form;
    Platform::RunGuarded([&] { form = CreateForm1(); });
    if (!form)
        return 1;
    form->show();
    return app.exec();
}
