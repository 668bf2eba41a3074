#pragma once

#include <QMainWindow>
#include <QPointer>

class QPushButton;
class QTextEdit;

// The agreement window: the first window of a new user.
class EULAWindow : public QMainWindow
{
    Q_OBJECT

public:
    static EULAWindow *instance();
    static bool exists();

    // Shows the window centred on the main screen and returns at once.
    void Show();

    QTextEdit *TextArea1 = nullptr;
    QPushButton *AcceptPushButton = nullptr;
    QPushButton *CancelPushButton = nullptr;

    void AcceptPushButton_Action();
    void CancelPushButton_Action();

private:
    EULAWindow();

    static QPointer<EULAWindow> s_instance;
};
