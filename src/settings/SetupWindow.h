#pragma once

#include <QPointer>
#include <QWidget>

class QPushButton;

// The first-run assistant.
class SetupWindow : public QWidget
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
