#include "APIContainerControl.h"

#include "BusyWheel.h"

#include "core/errors/Guard.h"
#include "core/errors/SystemLog.h"
#include "core/storage/PersonCount.h"
#include "core/secrets/SecretStore.h"
#include "core/settings/Preferences.h"
#include "core/settings/SettingFlag.h"
#include "core/settings/SettingKeys.h"
#include "core/sync/SyncStatusText.h"
#include "ui/desktop/Dialogs.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/WindowServices.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

// The marker that tells the panel the password went to the secret store. Stored
// files rely on this text on every platform.
const QString kStoredMarker = QStringLiteral("MacOS Keychain");

QLabel *label(QWidget *parent, const char *name, const QString &text, const QRect &geometry,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    l->setAlignment(alignment);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    return l;
}

QLineEdit *textField(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setGeometry(geometry);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    field->setPalette(palette);
    return field;
}

} // namespace

APIContainerControl::APIContainerControl(QWidget *parent, std::shared_ptr<WindowServices> handed)
    : QWidget(parent)
    , HandedServices(std::move(handed))
{
    setObjectName(QStringLiteral("APIContainerControl"));
    setFixedSize(PanelWidth, PanelHeight);
    CreateControls();
}

APIContainerControl::~APIContainerControl() = default;

void APIContainerControl::CreateControls()
{
    Label1 = label(this, "Label1", QStringLiteral("Short Code:"), QRect(89, 54, 96, 20));
    TextField1 = textField(this, "TextField1", QRect(197, 54, 305, 22));
    Label2 = label(this, "Label2", QStringLiteral("API Username:"), QRect(89, 88, 96, 20));
    TextField2 = textField(this, "TextField2", QRect(197, 87, 305, 22));
    Label3 = label(this, "Label3", QStringLiteral("API Password:"), QRect(89, 122, 96, 20));
    PasswordTextField = textField(this, "PasswordTextField", QRect(197, 121, 305, 22));
    PasswordTextField->setEchoMode(QLineEdit::Password);
    // The password never leaves the field through the clipboard or drag and drop.
    PasswordTextField->setContextMenuPolicy(Qt::NoContextMenu);
    PasswordTextField->setDragEnabled(false);

    SavePasswordCheckBox = new QCheckBox(SavePasswordCaption(), this);
    SavePasswordCheckBox->setObjectName(QStringLiteral("SavePasswordCheckBox"));
    SavePasswordCheckBox->setGeometry(265, 150, 237, 20);

    UpdateCacheButton = new QPushButton(QStringLiteral("Update Cached Data"), this);
    UpdateCacheButton->setObjectName(QStringLiteral("UpdateCacheButton"));
    UpdateCacheButton->setGeometry(208, 190, 176, 20);
    UpdateCacheButton->setAutoDefault(false);
    UpdateCacheButton->setDefault(false);

    ProgressWheel1 = new BusyWheel(this);
    ProgressWheel1->setObjectName(QStringLiteral("ProgressWheel1"));
    ProgressWheel1->setGeometry(180, 194, 16, 16);
    ProgressWheel1->hide();

    CancelCacheLabel = label(this, "CancelCacheLabel", QString(), QRect(173, 212, 211, 20),
                             Qt::AlignRight | Qt::AlignVCenter);
    {
        QPalette palette = CancelCacheLabel->palette();
        palette.setColor(QPalette::WindowText, QColor(145, 145, 145));
        CancelCacheLabel->setPalette(palette);
    }
    RecordCountLabel = label(this, "RecordCountLabel", QString(), QRect(20, 254, 283, 20));
    DataCacheLabel = label(this, "DataCacheLabel", QString(), QRect(326, 253, 245, 20),
                           Qt::AlignRight | Qt::AlignVCenter);
    // A line of its own over the two status labels, as wide as they reach.
    SyncOutcomeLabel = label(this, "SyncOutcomeLabel", QString(), QRect(20, 232, 551, 20));

    ProgressBar2 = new QProgressBar(this);
    ProgressBar2->setObjectName(QStringLiteral("ProgressBar2"));
    // The design's bar is 20 high and reaches 4 below the panel, where a native
    // Mac bar draws nothing; a Qt bar fills its whole box, so it keeps the part
    // inside the panel and shows its lower edge.
    ProgressBar2->setGeometry(0, 279, 592, 16);
    ProgressBar2->setRange(0, 4);
    ProgressBar2->setValue(0);
    ProgressBar2->setTextVisible(false);
    ProgressBar2->hide();

    setTabOrder(TextField1, TextField2);
    setTabOrder(TextField2, PasswordTextField);
    setTabOrder(PasswordTextField, SavePasswordCheckBox);
    setTabOrder(SavePasswordCheckBox, UpdateCacheButton);

    connect(PasswordTextField, &QLineEdit::textChanged, this,
            Guard::slot([this] { PasswordTextField_TextChange(); }));
    connect(SavePasswordCheckBox, &QCheckBox::toggled, this,
            Guard::slot([this] { SavePasswordCheckBox_Action(); }));
    connect(UpdateCacheButton, &QPushButton::clicked, this, Guard::slot([this] { UpdateCacheButton_Action(); }));
}

QString APIContainerControl::SavePasswordCaption()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("Save password in MacOS Keychain");
#elif defined(Q_OS_WIN)
    return QStringLiteral("Save password in Credential Manager");
#else
    return QStringLiteral("Save password in system keyring");
#endif
}

QString APIContainerControl::CancelHint()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("Press Command-period to cancel");
#else
    return QStringLiteral("Press Esc or Ctrl+. to cancel");
#endif
}

bool APIContainerControl::hasSearchWindow() const
{
    return services().navigator().HasSearchWindow();
}

// ---------------------------------------------------------------------------
// Panel events

void APIContainerControl::RefreshStatusLabels()
{
    DataCacheLabel->setText(SyncStatusText::DataCache(services().settings().GetPref(SettingKeys::LastDataCacheTimestamp)));
    const qint64 count = hasSearchWindow() ? services().personCount().Value() : 0;
    RecordCountLabel->setText(SyncStatusText::RecordCount(count));
}

void APIContainerControl::Event_Open()
{
    SavePasswordCheckBox_Open();
    CancelCacheLabel_Open();
    RefreshStatusLabels();
    TextField1->setFocus(Qt::OtherFocusReason);

    if (!services().settings().IsOn(SettingKeys::SetupDone)) {
        // First run: what a run that quit during setup saved is offered again
        // (nothing, on a new database). A password an earlier installation or
        // run left in the store is offered too, and counts as newly typed.
        TextField1->setText(services().settings().GetPref(SettingKeys::ShortCode));
        TextField2->setText(services().settings().GetPref(SettingKeys::ApiUsername));
        SecretStore *store = services().secrets();
        const SecretStore::Result found =
            store ? store->read(SecretStore::apiPasswordKey())
                  : SecretStore::Result{SecretStore::Status::Unavailable, {}, QStringLiteral("no secret store is available")};
        if (found.ok()) {
            PasswordTextField->setText(found.value);
        } else {
            SystemLog::write(SystemLog::Information, QStringLiteral("Can't find item: ") + found.error);
            PasswordTextField->setText(QString());
        }
        return;
    }
    TextField1->setText(services().settings().GetPref(SettingKeys::ShortCode));
    TextField2->setText(services().settings().GetPref(SettingKeys::ApiUsername));
    PasswordTextField->setText(services().settings().GetPref(SettingKeys::ApiToken));
    // The marker shown in the password field is not a new password.
    api_password_changed = false;
}

void APIContainerControl::Event_Activate()
{
    RefreshStatusLabels();
}

void APIContainerControl::Event_Close()
{
    // A panel whose window is hidden (the setup assistant's, after setup) holds
    // values that may be older than the stored ones: it saves nothing.
    if (!window()->isVisible())
        return;
    SavePrefs();
}

void APIContainerControl::SavePasswordCheckBox_Open()
{
    SavePasswordCheckBox->setText(SavePasswordCaption());
    const bool checked = services().settings().BoxChecked(SettingKeys::SaveApiToken);
    // Showing the stored choice is not a change of it.
    const QSignalBlocker blocker(SavePasswordCheckBox);
    SavePasswordCheckBox->setChecked(checked);
}

void APIContainerControl::SavePasswordCheckBox_Action()
{
    services().settings().SetPref(SettingKeys::SaveApiToken, SettingFlag::text(SavePasswordCheckBox->isChecked()));
}

void APIContainerControl::PasswordTextField_TextChange()
{
    api_password_changed = true;
}

void APIContainerControl::CancelCacheLabel_Open()
{
    CancelCacheLabel->setText(QString());
    QFont font = CancelCacheLabel->font();
    font.setPointSize(10);
    CancelCacheLabel->setFont(font);
}

// ---------------------------------------------------------------------------
// Credentials

void APIContainerControl::SavePrefs()
{
    const Preferences settings = services().settings();
    settings.SetPref(SettingKeys::ShortCode, TextField1->text().trimmed());
    settings.SetPref(SettingKeys::ApiUsername, TextField2->text().trimmed());
    if (!api_password_changed)
        return;

    const QString setting = settings.GetPref(SettingKeys::SaveApiToken);
    const QString password = PasswordTextField->text();
    SecretStore *store = services().secrets();
    const SecretStore::Result noStore{SecretStore::Status::Absent, {}, QStringLiteral("no secret store is available")};
    if (SettingKeys::SaveApiToken.isOn(setting)) {
        // Whether there is an earlier item: the log says so when there is none
        // (or when the store cannot tell).
        if (const SecretStore::Result earlier = store ? store->read(SecretStore::apiPasswordKey()) : noStore;
            !earlier.ok())
            SystemLog::write(SystemLog::Error, QStringLiteral("Can't find item keychain: ") + earlier.error);
        // The store replaces an earlier item in place; the marker follows only
        // once the store has taken the new password. A password the store could
        // not take is kept in memory for this run, so it is not lost, and the
        // user hears of it once: the next save does not try again until the
        // password is typed anew.
        const SecretStore::Result written = store ? store->write(SecretStore::apiPasswordKey(), password) : noStore;
        api_password_changed = false;
        if (written.ok()) {
            settings.SetPref(SettingKeys::ApiToken, kStoredMarker);
            return;
        }
        services().keepApiPassword(password);
        // No keyring to put it in, rather than a keyring that refused it or
        // did not answer.
        if (written.status == SecretStore::Status::Absent
            || (written.status != SecretStore::Status::NotAnswering && !store->hasKeychain())) {
            Dialogs::current().alert();
            Dialogs::current().message(QStringLiteral("You don't have a key chain."));
        } else {
            Dialogs::current().message(QStringLiteral("Can't find item: ") + written.error);
        }
        return;
    }
    // Neither "True" nor "False": the password stays where it is.
    if (!SettingFlag::stated(setting).has_value())
        return;

    services().keepApiPassword(password);
    settings.SetPref(SettingKeys::ApiToken, QString());
    // No earlier item, or one the store would not remove: the log says so.
    if (const SecretStore::Result removed = store ? store->remove(SecretStore::apiPasswordKey()) : noStore;
        !removed.ok())
        SystemLog::write(SystemLog::Error, QStringLiteral("Can't find item keychain: ") + removed.error);
}
