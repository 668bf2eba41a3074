#pragma once

#include <QMainWindow>
#include <QPointer>

class APIContainerControl;
class QTabWidget;

// The preferences window. One shared instance: the open window, or a new one
// when none is open.
class PrefWindow : public QMainWindow
{
    Q_OBJECT

public:
    static PrefWindow *instance();
    static bool exists();

    // Makes the window visible and brings it to the front.
    void Show();

    // Registers the window's menu commands; runs once, when it is created.
    void AddMenuHandlers();
    // Close Window: closes the preferences window.
    bool _FileCloseWindow_Action();

    QTabWidget *TabPanel1 = nullptr;
    APIContainerControl *APIContainerControl1 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    PrefWindow();

    static QPointer<PrefWindow> s_instance;
};
