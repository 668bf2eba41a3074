#pragma once

#include <QMainWindow>
#include <QPointer>

class AboutContainerControl;
class QLabel;
class QPushButton;

// The about box: the about panel, the icon credits, the copyright line and an OK
// button. One shared instance: the open window, or a new one when none is open.
class AboutWindow : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int Width = 600;
    static constexpr int Height = 400;

    static AboutWindow *instance();
    static bool exists();

    // Makes the window visible and brings it to the front, where the platform
    // places new windows.
    void Show();

    AboutContainerControl *Panel = nullptr;
    QPushButton *PushButton1 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;

    void Event_Open();
    void Label3_Open();
    void PushButton1_Action();
    void Label4_MouseUp();
    void Label5_MouseUp();
    void AddMenuHandlers();
    bool _FileCloseWindow_Action();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AboutWindow();

    QWidget *m_content = nullptr;
    QString m_iconsCreditUrl;
    QString m_appIconCreditUrl;

    static QPointer<AboutWindow> s_instance;
};
