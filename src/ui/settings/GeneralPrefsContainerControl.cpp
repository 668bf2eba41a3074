/*
 * Builds the general settings panel: three check boxes and a two-row menu, each tied to one stored
 * preference. The constructor places the controls at fixed positions and loads each one from the
 * settings through its _Open method before any signal is connected. Only after that does it
 * connect clicks and menu choices to the _Action and _Change methods, which write the setting
 * back. Check boxes store their state through SettingFlag::text; the menu stores the text of its
 * chosen row, and UserNameRow maps a stored value back to a row.
 */
#include "GeneralPrefsContainerControl.h"

#include "core/errors/Guard.h"
#include "core/records/RecordAddresses.h"
#include "core/settings/Preferences.h"
#include "core/settings/SettingFlag.h"
#include "core/settings/SettingKeys.h"
#include "ui/shell/WindowServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

namespace {

// Makes a named check box at the panel's left edge, 231 wide and 20 high, with its top at the
// given y; the callers space them 32 apart (20, 52, 84).
QCheckBox *checkBox(QWidget *parent, const char *name, const QString &text, int top)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(0, top, 231, 20);
    return box;
}

} // namespace

GeneralPrefsContainerControl::GeneralPrefsContainerControl(QWidget *parent, std::shared_ptr<WindowServices> handed)
    : QWidget(parent)
    , HandedServices(std::move(handed))
{
    setObjectName(QStringLiteral("GeneralPrefsContainerControl"));
    setFixedSize(Width, Height);

    CheckBox2 = checkBox(this, "CheckBox2", QStringLiteral("Send anonymous usage data"), 20);
    CheckBox3 = checkBox(this, "CheckBox3", QStringLiteral("Enable error reporting"), 52);
    PopupMenu1 = new QComboBox(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->setGeometry(231, 119, 162, 20);
    // The menu starts with only the "username" row; PopupMenu1_Open adds the second.
    PopupMenu1->addItem(QStringLiteral("username"));
    Label1 = new QLabel(QStringLiteral("Pull impersonation username from:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(0, 117, 219, 20);
    Label1->setBuddy(PopupMenu1);
    CheckBox4 = checkBox(this, "CheckBox4", QStringLiteral("Enable update notifications"), 84);

    // Tab order follows creation order, not screen order: focus goes from the menu (y 119) back up
    // to CheckBox4 (y 84).
    setTabOrder(CheckBox2, CheckBox3);
    setTabOrder(CheckBox3, PopupMenu1);
    setTabOrder(PopupMenu1, CheckBox4);

    // Loading sets the controls without counting as a change.
    CheckBox2_Open();
    CheckBox3_Open();
    CheckBox4_Open();
    PopupMenu1_Open();

    // Only what the user does is stored: clicks and keys, not the loading above.
    connect(CheckBox2, &QCheckBox::clicked, this, Guard::slot([this] { CheckBox2_Action(); }));
    connect(CheckBox3, &QCheckBox::clicked, this, Guard::slot([this] { CheckBox3_Action(); }));
    connect(CheckBox4, &QCheckBox::clicked, this, Guard::slot([this] { CheckBox4_Action(); }));
    // QComboBox::activated fires only on a user choice, never on setCurrentIndex, so the load in
    // PopupMenu1_Open stores nothing.
    connect(PopupMenu1, &QComboBox::activated, this, Guard::slot([this] { PopupMenu1_Change(); }));
}

// For example, a stored value whose column is "email_1" gives 1, and any other column, including
// "username", gives 0.
int GeneralPrefsContainerControl::UserNameRow(const QString &stored)
{
    // The row of the column the record actions take; a value that names
    // neither keeps the first row and is left as it is stored.
    return RecordAddresses::UserNameColumn(stored) == QLatin1String("email_1") ? 1 : 0;
}

void GeneralPrefsContainerControl::CheckBox2_Open()
{
    // setChecked does not emit clicked, so this load never reaches CheckBox2_Action.
    CheckBox2->setChecked(services().settings().BoxChecked(SettingKeys::SendUsageInfo));
}

void GeneralPrefsContainerControl::CheckBox2_Action()
{
    // Stored and shown only: the program sends no usage data.
    services().settings().SetPref(SettingKeys::SendUsageInfo, SettingFlag::text(CheckBox2->isChecked()));
}

void GeneralPrefsContainerControl::CheckBox3_Open()
{
    CheckBox3->setChecked(services().settings().BoxChecked(SettingKeys::ErrorReporting));
}

void GeneralPrefsContainerControl::CheckBox3_Action()
{
    services().settings().SetPref(SettingKeys::ErrorReporting, SettingFlag::text(CheckBox3->isChecked()));
}

void GeneralPrefsContainerControl::CheckBox4_Open()
{
    CheckBox4->setChecked(services().settings().BoxChecked(SettingKeys::UpdateNotifications));
}

void GeneralPrefsContainerControl::CheckBox4_Action()
{
    services().settings().SetPref(SettingKeys::UpdateNotifications, SettingFlag::text(CheckBox4->isChecked()));
}

void GeneralPrefsContainerControl::PopupMenu1_Open()
{
    // Blocks the menu's signals while the row is added and the current row is set, so loading
    // emits none of them.
    const QSignalBlocker blocker(PopupMenu1);
    // Adds "email_1" only once if the method runs again; with the constructor's single row the
    // menu ends up with two.
    if (PopupMenu1->count() < 2)
        PopupMenu1->addItem(QStringLiteral("email_1"));
    PopupMenu1->setCurrentIndex(UserNameRow(services().settings().GetPref(SettingKeys::Username)));
}

void GeneralPrefsContainerControl::PopupMenu1_Change()
{
    // An index below zero means no row is selected, for example on an empty menu; nothing is
    // stored then.
    if (PopupMenu1->currentIndex() < 0)
        return;
    // Stores the row's own text ("username" or "email_1"), which UserNameRow maps back to a row on
    // the next load.
    services().settings().SetPref(SettingKeys::Username, PopupMenu1->currentText());
}
