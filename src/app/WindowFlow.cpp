/*
 * Decides which window shows after each step of the start-up and first run, and passes requests
 * between windows. Next is a pure function of the step and the two stored flags, and ShowNext
 * reads those flags from the application's preferences before showing the chosen window. Every
 * window is reached through its class's instance call with the shared services. The query methods
 * return null rather than make a window that does not exist yet.
 */
#include "WindowFlow.h"

#include "core/settings/SettingKeys.h"
#include "ui/about/AboutWindow.h"
#include "ui/errors/ErrorReportWindow.h"
#include "ui/firstrun/EULAWindow.h"
#include "ui/firstrun/SetupWindow.h"
#include "ui/search/Window1.h"
#include "ui/settings/PrefWindow.h"
#include "ui/shell/App.h"
#include "ui/shell/AppServices.h"
#include "ui/desktop/MainScreen.h"

#include <QLineEdit>

WindowFlow::Window WindowFlow::Next(Step step, const QString &eulaAccept, const QString &setupDone)
{
    // Only the start checks the agreement. For example, after AgreementAccepted with setup_done
    // off the answer is Setup, and after SetupDone it is always Search.
    if (step == Step::Start && !SettingKeys::EulaAccept.isOn(eulaAccept))
        return Window::Agreement;
    if (step != Step::SetupDone && !SettingKeys::SetupDone.isOn(setupDone))
        return Window::Setup;
    return Window::Search;
}

WindowFlow::WindowFlow(App &app)
    : m_app(app)
    , m_services(std::make_shared<AppServices>(&app))
{
}

WindowFlow::~WindowFlow() = default;

void WindowFlow::Install(App &app)
{
    app.setNavigator(std::make_unique<WindowFlow>(app));
}

void WindowFlow::ShowNext(Step step)
{
    // A flag that Next will not read for this step is passed as an empty string instead of being
    // read.
    const Window next = Next(step, step == Step::Start ? m_app.GetPref(SettingKeys::EulaAccept) : QString(),
                             step == Step::SetupDone ? QString() : m_app.GetPref(SettingKeys::SetupDone));
    if (step == Step::Start)
        Window1::instance(m_services)->hide();
    switch (next) {
    case Window::Agreement:
        EULAWindow::instance(m_services)->Show();
        return;
    case Window::Setup:
        SetupWindow::instance(m_services)->Show();
        return;
    case Window::Search:
        break;
    }
    Window1 *window = Window1::instance(m_services);
    // After the assistant the window is placed anew; at start it opens where it was made.
    if (step == Step::SetupDone)
        MainScreen::Centre(window);
    window->show();
    // At start the window is not raised or activated; after a first-run step it is brought to the
    // front.
    if (step != Step::Start) {
        window->raise();
        window->activateWindow();
    }
    if (step == Step::SetupDone)
        window->SearchComboBox->setEnabled(true);
    if (step != Step::AgreementAccepted)
        window->SearchComboBox->deselect();
    if (step == Step::SetupDone)
        window->SearchComboBox->setFocus();
}

void WindowFlow::ShowErrorReport(const QString &report)
{
    ErrorReportWindow *window = ErrorReportWindow::instance(m_services);
    window->show();
    window->raise();
    window->activateWindow();
    window->ReportError(report);
}

void WindowFlow::MainWindowNeeded()
{
    // Called only so that instance is asked for the search window.
    Window1::instance(m_services);
}

void WindowFlow::ShowPreferences()
{
    PrefWindow::instance(m_services)->Show();
}

void WindowFlow::ShowAbout()
{
    AboutWindow::instance()->Show();
}

void WindowFlow::PortalSuffixesSaved(const QStringList &suffixes)
{
    // Suffixes go only to a search window that already exists; none is made for them.
    if (Window1::exists())
        Window1::instance(m_services)->setPortalSuffixes(suffixes);
}

SyncListener *WindowFlow::SearchWindow()
{
    return Window1::exists() ? Window1::instance() : nullptr;
}

SearchSession *WindowFlow::Search()
{
    return Window1::exists() ? Window1::instance()->Search() : nullptr;
}

QNetworkAccessManager *WindowFlow::DirectoryConnection()
{
    return Window1::exists() ? Window1::instance()->URLConnection1 : nullptr;
}

SyncListener *WindowFlow::SetupAssistant()
{
    return SetupWindow::exists() ? SetupWindow::instance(m_services) : nullptr;
}

bool WindowFlow::CloseWindowsToQuit()
{
    // A preferences window that refuses to close stops the quit.
    if (PrefWindow::exists() && !PrefWindow::instance()->close())
        return false;
    // The assistant refuses to close, but its panel saves as on any close.
    if (SetupWindow::exists())
        SetupWindow::instance()->Quitting();
    return true;
}

void WindowFlow::HandKeyboardTo(QWidget *window)
{
    // The search window takes the keyboard its own way; every other window goes through the base
    // class.
    if (Window1::exists() && window == Window1::instance())
        Window1::instance()->TakeKeyboard();
    else
        Navigator::HandKeyboardTo(window);
}
