#include "shell/startup.h"

#include "platform/errorbox.h"
#include "shell/form1layout.h"
#include "trainer/Unit1.h"

#include <QApplication>

int RunFretlark()
{
    std::unique_ptr<TForm1> Form1;
    Platform::RunGuarded([&] { Form1 = CreateForm1(); });
    if (!Form1)
        return 1;
    Form1->show();
    return QApplication::exec();
}
