#include "ErrorReportWindow.h"

#include "core/errors/DebugLog.h"
#include "core/errors/ErrorReport.h"
#include "core/errors/Guard.h"
#include "core/net/ServiceConfig.h"
#include "core/settings/Preferences.h"
#include "core/settings/SettingFlag.h"
#include "core/settings/SettingKeys.h"
#include "ui/desktop/Dialogs.h"
#include "ui/desktop/MainScreen.h"
#include "ui/menus/MainMenuBar.h"
#include "ui/shell/App.h"
#include "ui/shell/WindowServices.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>

namespace {

constexpr QSize ContentSize(600, 358);

// The controls keep their places and sizes; the window asks for this much room
// below its menu bar when it first opens.
class ContentArea : public QWidget
{
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return ContentSize; }
};

} // namespace

QPointer<ErrorReportWindow> ErrorReportWindow::s_instance;

ErrorReportWindow *ErrorReportWindow::instance(std::shared_ptr<WindowServices> services)
{
    if (!s_instance) {
        s_instance = new ErrorReportWindow(std::move(services));
        // Reading the setting may report a failure, which must find this window.
        s_instance->CheckBox3_Open();
    }
    return s_instance;
}

bool ErrorReportWindow::exists()
{
    return !s_instance.isNull();
}

ErrorReportWindow::ErrorReportWindow(std::shared_ptr<WindowServices> handed)
    : HandedServices(std::move(handed))
{
    setObjectName(QStringLiteral("ErrorReportWindow"));
    MainMenuBar::instance()->attach(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // A report may be the only window; dismissing it does not end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Error Report"));
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);

    Content = new ContentArea(this);
    Content->setObjectName(QStringLiteral("Content"));
    setCentralWidget(Content);

    TextArea1 = new QPlainTextEdit(Content);
    TextArea1->setObjectName(QStringLiteral("TextArea1"));
    TextArea1->setGeometry(20, 20, 560, 156);
    // Read-only rather than disabled: the report stays readable and can be copied.
    TextArea1->setReadOnly(true);
    // Selected with the mouse and copied; the keys scroll it, and no caret shows.
    TextArea1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    TextArea1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TextArea1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TextArea1->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    CheckBox3 = new QCheckBox(QStringLiteral("Enable error reporting"), Content);
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    CheckBox3->setGeometry(20, 188, 231, 20);

    PushButton2 = new QPushButton(QStringLiteral("Cancel"), Content);
    PushButton2->setObjectName(QStringLiteral("PushButton2"));
    PushButton2->setGeometry(408, 188, 80, 20);

    PushButton1 = new QPushButton(QStringLiteral("Send"), Content);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    PushButton1->setGeometry(500, 188, 80, 20);
    PushButton1->setDefault(true);

    MailSocket = new ReportMailer(this);
    MailSocket->setObjectName(QStringLiteral("MailSocket"));

    // Return presses the default button and Escape the cancel button, wherever
    // the focus is.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, [this] { PushButton1->click(); });
    }
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { PushButton2->click(); });

    connect(CheckBox3, &QCheckBox::clicked, this, Guard::slot([this] { CheckBox3_Action(); }));
    connect(PushButton1, &QPushButton::clicked, this, Guard::slot([this] { PushButton1_Action(); }));
    connect(PushButton2, &QPushButton::clicked, this, Guard::slot([this] { PushButton2_Action(); }));
    connect(MailSocket, &ReportMailer::finished, this,
            Guard::slot([this](const ReportMailer::Result &result) { MailSocket_Finished(result); }));
}

void ErrorReportWindow::setVisible(bool visible)
{
    // The first time it opens, the window makes room for the full content area
    // below whatever bars it has, and centres itself for that size.
    if (visible && !testAttribute(Qt::WA_Resized)) {
        resize(sizeHint());
        MainScreen::Centre(this);
    }
    QMainWindow::setVisible(visible);
}

void ErrorReportWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    // A send under way ends with the window, and a closed window is gone for the
    // next report even before it is deleted.
    MailSocket->abort();
    if (s_instance == this)
        s_instance.clear();
}

void ErrorReportWindow::ReportError(const QString &details)
{
    const QString text = ErrorReport::Full(ErrorReport::SystemVersion(), hasServices() ? services().deviceId() : QString(),
                                           App::MajorVersion, App::MinorVersion, App::StageCode, details);
    TextArea1->setPlainText(text);
}

void ErrorReportWindow::CheckBox3_Open()
{
    QString setting;
    try {
        setting = services().settings().GetPref(SettingKeys::ErrorReporting);
    } catch (const std::exception &) {
        // No database at all: the box stays checked, as for a setting that cannot be read.
    }
    CheckBox3->setChecked(SettingKeys::ErrorReporting.boxChecked(setting));
}

void ErrorReportWindow::CheckBox3_Action()
{
    services().settings().SetPref(SettingKeys::ErrorReporting, SettingFlag::text(CheckBox3->isChecked()));
}

void ErrorReportWindow::PushButton1_Action()
{
    EmailError();
}

void ErrorReportWindow::PushButton2_Action()
{
    close();
}

void ErrorReportWindow::EmailError()
{
    if (MailSocket->isSending())
        return;
    // The password is read when it is needed and goes nowhere but to the server.
    const ReportMailer::Account account = ReportMailer::accountFrom(
        ServiceConfig::current(), services().settings().GetPref(SettingKeys::ReportSmtpPassword));
    if (!account.isComplete()) {
        Dialogs::current().message(
            ServiceConfig::notSetUpMessage(QStringLiteral("Sending error reports"))
            + QStringLiteral(" You can copy the report and send it to support yourself."));
        return;
    }
    PushButton1->setEnabled(false);
    MailSocket->send(account, TextArea1->toPlainText());
}

void ErrorReportWindow::MailSocket_Finished(const ReportMailer::Result &result)
{
    PushButton1->setEnabled(true);
    if (result.outcome == ReportMailer::Outcome::Aborted)
        return;
    if (result.outcome == ReportMailer::Outcome::Sent) {
        Dialogs::current().message(QStringLiteral("Thanks"));
        close();
        return;
    }
    DebugLog::write(QStringLiteral("The error report was not sent (mail library code %1): %2")
                        .arg(result.curlCode)
                        .arg(result.errorText));
    Dialogs::current().message(ReportMailer::FailureText(result));
}
