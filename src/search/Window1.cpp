#include "Window1.h"

#include "app/App.h"

#include <QCloseEvent>
#include <QLineEdit>

QPointer<Window1> Window1::s_instance;

Window1 *Window1::instance()
{
    if (!s_instance)
        s_instance = new Window1;
    return s_instance;
}

bool Window1::exists()
{
    return !s_instance.isNull();
}

Window1::Window1()
{
    setObjectName(QStringLiteral("Window1"));
    setWindowTitle(QStringLiteral("Tessorin"));
    auto *content = new QWidget(this);
    content->setFixedSize(602, 290);
    setCentralWidget(content);

    SearchComboBox = new QLineEdit(content);
    SearchComboBox->setObjectName(QStringLiteral("SearchComboBox"));
    SearchComboBox->setGeometry(16, 56, 493, 22);
    SearchComboBox->setPlaceholderText(QStringLiteral("Search"));
}

void Window1::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (App *app = App::instance())
        app->Quit(0);
}
