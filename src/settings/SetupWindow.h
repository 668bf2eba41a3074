#pragma once

#include <QMainWindow>
#include <QPointer>

class QPushButton;

// The first-run assistant.
class SetupWindow : public QMainWindow
{
    Q_OBJECT

public:
    static SetupWindow *instance();
    static bool exists();

    // Shows the assistant centred on the main screen and returns at once.
    void Show();

    QPushButton *DoneButton = nullptr;
    void DoneButton_Action();

private:
    SetupWindow();

    static QPointer<SetupWindow> s_instance;
};
