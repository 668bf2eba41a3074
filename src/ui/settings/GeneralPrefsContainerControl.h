#pragma once

#include "ui/shell/HandedServices.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;

// The general settings page: usage data, error reporting, update notifications
// and the `people` column that user names come from. An embeddable panel of its
// own size (586 x 258) with no background; the preferences window and the setup
// assistant each create one for a page. Each control reads its setting once, when
// the page is made, and writes it at once on every change the user makes; making
// the page writes nothing.
class GeneralPrefsContainerControl : public QWidget, public HandedServices
{
    Q_OBJECT

public:
    static constexpr int Width = 586;
    static constexpr int Height = 258;

    // services: those of the window that holds the page (none: the application
    // object's own).
    explicit GeneralPrefsContainerControl(QWidget *parent = nullptr,
                                          std::shared_ptr<WindowServices> services = nullptr);

    QCheckBox *CheckBox2 = nullptr;  // "Send anonymous usage data"
    QCheckBox *CheckBox3 = nullptr;  // "Enable error reporting"
    QComboBox *PopupMenu1 = nullptr; // "username" or "email_1"
    QLabel *Label1 = nullptr;
    QCheckBox *CheckBox4 = nullptr;  // "Enable update notifications"

    void CheckBox2_Open();
    void CheckBox2_Action();
    void CheckBox3_Open();
    void CheckBox3_Action();
    void CheckBox4_Open();
    void CheckBox4_Action();
    void PopupMenu1_Open();
    void PopupMenu1_Change();

    // The row of PopupMenu1 that a stored `username` selects: the column that
    // RecordAddresses::UserNameColumn takes from it, "email_1" the second row.
    static int UserNameRow(const QString &stored);
};
