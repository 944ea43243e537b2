#pragma once

#include <QString>

#include <exception>

// The standard error box, and the guard every event handler runs inside.
namespace Platform {

// A critical message box titled with the program file's name: the system's own
// on Windows, Qt's elsewhere. While one box is open, further errors are
// dropped, so a failing 1 ms tick cannot stack boxes.
void ShowException(const QString &message);

template<typename Handler>
void RunGuarded(Handler &&handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        // The program's own errors carry UTF-8 (QString::toStdString), the
        // runtime's plain ASCII: never the ANSI code page Windows calls local.
        ShowException(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowException(QStringLiteral("Unknown error"));
    }
}

} // namespace Platform
