#pragma once

#include <QMainWindow>
#include <QPointer>

class QLineEdit;

// The search window: the program's main window. One shared instance, created on
// first use after the local database is open.
class Window1 : public QMainWindow
{
    Q_OBJECT

public:
    static Window1 *instance();
    static bool exists();

    QLineEdit *SearchComboBox = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    Window1();

    static QPointer<Window1> s_instance;
};
