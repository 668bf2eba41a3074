#pragma once

#include "ui/shell/Navigator.h"

#include <QString>
#include <memory>

class App;
class WindowServices;

// The composition root's side of the windows: the one place that knows every
// window, decides which one comes next and passes on what one window tells the
// others. Installed on the application object before the start-up runs.
class WindowFlow : public Navigator
{
public:
    // The first-run windows and the search window, in the order a user meets them.
    enum class Window { Agreement, Setup, Search };

    // Which window comes after a step, from the stored eula_accept and setup_done.
    // At start the agreement comes first until it is accepted, then the setup
    // assistant until setup is done; after the agreement only setup_done
    // counts, and after setup the search window comes.
    static Window Next(Step step, const QString &eulaAccept, const QString &setupDone);

    explicit WindowFlow(App &app);
    ~WindowFlow() override;

    static void Install(App &app);

    void ShowNext(Step step) override;
    void MainWindowNeeded() override;
    void ShowPreferences() override;
    void ShowAbout() override;
    void PortalSuffixesSaved(const QStringList &suffixes) override;
    bool HasSearchWindow() const override { return true; }
    SyncListener *SearchWindow() override;
    SearchSession *Search() override;
    QNetworkAccessManager *DirectoryConnection() override;
    SyncListener *SetupAssistant() override;
    bool CloseWindowsToQuit() override;
    void ShowErrorReport(const QString &report) override;
    void HandKeyboardTo(QWidget *window) override;

private:
    App &m_app;
    // What every window this root makes is made with.
    std::shared_ptr<WindowServices> m_services;
};
