#pragma once

#include "core/mail/ReportMailer.h"
#include "ui/shell/HandedServices.h"

#include <QMainWindow>
#include <QPointer>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

// The error-report window: shows the last report and lets the user send it to the
// maker or dismiss it. One shared instance while it is open; a report that comes
// after it was closed opens a new one.
class ErrorReportWindow : public QMainWindow, public HandedServices
{
    Q_OBJECT

public:
    // The open window, or a new one (not yet shown) made with these services
    // (none: the application object's own).
    static ErrorReportWindow *instance(std::shared_ptr<WindowServices> services = nullptr);
    static bool exists();

    // Replaces the shown text with the four header lines, the details and one LF.
    void ReportError(const QString &details);
    // Sends the shown report. Tells the user "Thanks" and closes once the server
    // accepted it; otherwise says why not, and the window stays open.
    void EmailError();

    // The area that holds the controls; the menu bar goes above it.
    QWidget *Content = nullptr;
    QPlainTextEdit *TextArea1 = nullptr;
    QCheckBox *CheckBox3 = nullptr;
    QPushButton *PushButton2 = nullptr;
    QPushButton *PushButton1 = nullptr;
    ReportMailer *MailSocket = nullptr;

    void CheckBox3_Open();
    void CheckBox3_Action();
    void PushButton1_Action();
    void PushButton2_Action();
    void MailSocket_Finished(const ReportMailer::Result &result);

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    explicit ErrorReportWindow(std::shared_ptr<WindowServices> services);

    static QPointer<ErrorReportWindow> s_instance;
};
