// The yardstick of the reader's start: the application and one window of the sign-in window's size, with a
// line of text, shown. Built bare and linked to the reader's libraries, to tell their cost from the reader's.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QLabel window(QStringLiteral("Lesora"));
    window.setAlignment(Qt::AlignCenter);
    window.resize(400, 430);
    window.show();
    return application.exec();
}
