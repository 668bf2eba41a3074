#pragma once

#include "ui/shell/HandedServices.h"

#include <QDialog>
#include <QPointer>

class Database;
class DatabaseException;
class QLabel;
class QLineEdit;
class QPushButton;

// "Edit Quick Link": the editor of one quick link, a movable modal window. One
// shared editor at a time, discarded when it closes. It works on the preferences
// window's list of links: with a selected row it edits that row's link ("Delete"
// shown, "Save" replaces it), with none it makes a new one. A save or delete that
// fails keeps the editor open with what was typed and says why.
class LinkInputWindow : public QDialog, public HandedServices
{
    Q_OBJECT

public:
    // The open editor, or a new one made with these services (none: the
    // application object's own).
    static LinkInputWindow *instance(std::shared_ptr<WindowServices> services = nullptr);
    static bool exists();

    // Shows the editor (modal) and returns at once.
    void Show();

    QPushButton *OKButton = nullptr;     // "Save", the default button
    QPushButton *CancelButton = nullptr; // "Cancel"
    QLabel *PromptLabel = nullptr;
    QLineEdit *NameInputField = nullptr; // the link's title
    QLabel *PromptLabel1 = nullptr;
    QLineEdit *PathInputField = nullptr; // the link's path
    QPushButton *PushButton1 = nullptr;  // "Delete"

    // Fills the fields from the link with that id (decimal text).
    void GetLink(const QString &id);
    // Each stores the two fields; false when the database refused (reported).
    bool SetLink(qint64 id);
    bool NewLink();
    bool DeleteLink(qint64 id);

    void PushButton1_Open();
    void NameInputField_TextChange();
    void PathInputField_TextChange();
    void OKButton_Action();
    void CancelButton_Action();
    void PushButton1_Action();

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The local database; throws when it is not open.
    Database &database() const;
    void report(const QString &detail, const char *place, const DatabaseException &e) const;

    LinkInputWindow(QWidget *parent, std::shared_ptr<WindowServices> services);
    // Closes the editor and shows the table's links again.
    void closeAndRebuild();

    static QPointer<LinkInputWindow> s_instance;
};
