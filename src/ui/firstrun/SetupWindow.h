#pragma once

#include "core/sync/SyncListener.h"
#include "ui/shell/HandedServices.h"

#include <QMainWindow>
#include <QPointer>

class APIContainerControl;
class AboutContainerControl;
class GeneralPrefsContainerControl;
class QLabel;
class QPushButton;
class QStackedWidget;

// The first-run assistant. Three pages lead a new user from the about panel,
// through the API settings and a first sync that fills the local cache, to the
// general settings, and "Done!" hands over to the main window. It has no close
// button: neither Escape nor the window manager's close ends it, only "Done!" or
// quitting the program. "Done!" hides it; it stays in memory with its panels for
// the rest of the run.
class SetupWindow : public QMainWindow, public SyncListener, public HandedServices
{
    Q_OBJECT

public:
    static constexpr int Width = 851;
    static constexpr int Height = 450;

    // The shared assistant, made on first use with these services (none: the
    // application object's own), which its panels are made with too; one that
    // exists keeps those it was made with.
    static SetupWindow *instance(std::shared_ptr<WindowServices> services = nullptr);
    static bool exists();

    // Shows the assistant centred on the main screen and returns at once.
    void Show();

    QStackedWidget *PagePanel1 = nullptr;
    QLabel *Label4 = nullptr;
    QPushButton *PushButton3 = nullptr;
    QLabel *Label5 = nullptr;
    QPushButton *PushButton2 = nullptr;
    QLabel *Label6 = nullptr;
    QPushButton *PushButton1 = nullptr;

    // The panels of the three pages, created when the page panel opens.
    AboutContainerControl *aboutContainerControl = nullptr;
    APIContainerControl *apiContainerControl = nullptr;
    GeneralPrefsContainerControl *generalPrefsContainerControl = nullptr;

    void Event_Open();
    void PagePanel1_Open();
    // "Next" on page 0 and on page 1: the next page.
    void PushButton3_Action();
    void PushButton2_Action();
    // "Done!": setup is finished; the main window takes over.
    void PushButton1_Action();

    // A completed sync that left people in the cache: page 1's "Next" is enabled
    // (and stays so) while setup is not done.
    void SyncCompletedWithPeople();
    // SyncListener: a completed run with people in the directory.
    void SyncCompleted(const QString &timestamp, qint64 personCount) override;

    // The program quits: the API panel closes as with its window, saving what
    // was typed (a panel hidden by "Done!" saves nothing).
    void Quitting();

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    explicit SetupWindow(std::shared_ptr<WindowServices> services);
    void showPage(int index);
    QPushButton *currentButton() const;

    static QPointer<SetupWindow> s_instance;
};
