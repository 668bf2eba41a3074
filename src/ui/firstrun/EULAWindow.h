#pragma once

#include "ui/shell/HandedServices.h"

#include <QMainWindow>
#include <QPointer>

class QPushButton;
class QTextEdit;

// The agreement window: the first window of a new user. It shows the end-user
// agreement that comes with the program; "Accept" records the acceptance and
// hands over to the setup assistant or the main window, "Cancel" quits.
class EULAWindow : public QMainWindow, public HandedServices
{
    Q_OBJECT

public:
    static constexpr int Width = 636;
    static constexpr int Height = 438;

    // The shared window, made on first use with these services (none: the
    // application object's own); one that exists keeps those it was made with.
    static EULAWindow *instance(std::shared_ptr<WindowServices> services = nullptr);
    static bool exists();

    // The agreement text built into the program, with its line breaks as line
    // feeds (the text may be stored with CR, CR LF or LF line ends).
    static QString AgreementText();

    // Shows the window centred on the main screen and returns at once.
    void Show();

    QTextEdit *TextArea1 = nullptr;
    QPushButton *AcceptPushButton = nullptr;
    QPushButton *CancelPushButton = nullptr;

    void Event_Open();
    void AcceptPushButton_Action();
    void CancelPushButton_Action();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    explicit EULAWindow(std::shared_ptr<WindowServices> services);

    // True once Accept closes the window: that close is not the user leaving.
    bool m_accepted = false;

    static QPointer<EULAWindow> s_instance;
};
