#pragma once

// Start-up under faults: each row is a run of starts of the program on the same
// files, with something going wrong before or during some of them. Every start
// checks the box shown, its default button and the exit status, and that it
// read nothing from a database that is not connected; every row ends
// by opening each database the program ever made with the key kept for it and
// finding every row written into it.
#include "StartupFaultActions.h"

#include "support/FailingVfs.h"
#include "support/RecordingDialogs.h"
#include "support/TestHooks.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

struct Box
{
    Box(QString k, QString a = {}, QString t = {}, QString s = {})
        : kind(std::move(k))
        , answer(std::move(a))
        , then(std::move(t))
        , says(std::move(s))
    {
    }
    // "passing", "create", "damage", "keyring", "keyfile" (the key noted in a
    // key file that is gone), or "damage found" (damage met once the program runs)
    QString kind;
    QString answer; // the button pressed; empty: the default button (Return); "Esc": Esc pressed on the real box
    QString then;   // actions while the box is up, before it is answered
    QString says;   // a text the box's explanation must hold; empty: any
};

struct Start
{
    QString before;     // actions before the start, joined by "+"
    QList<Box> boxes;   // the boxes asked, in order
    QString after;      // actions once the program has started (it uses the database)
    int exit = -1;      // -1: the program runs on; else the exit status it asks for
    QString message;    // a text the one message box must hold; empty: no message
};

Q_DECLARE_METATYPE(Start)

// The base of a test class of these runs. The test class calls initRun from
// initTestCase, initTest from init and cleanupTest from cleanup; its main
// answers as a StartupPeer, since a row may start one.
class StartupFaultsFixture : protected StartupFaultActions
{
public:
    static Start start(const QString &before, const QList<Box> &boxes = {}, int exit = -1,
                       const QString &message = {});
    // A start after which the program is used: the after actions run once it
    // has started, and the boxes are those of the start and of the use.
    static Start startAndUse(const QString &before, const QString &after, const QList<Box> &boxes = {});
    // The main text of a box of the given kind.
    static QString boxText(const QString &kind);

protected:
    void initRun();
    void initTest();
    void cleanupTest();

    // Runs the starts of one row in turn, then checks every database kept.
    void runStarts(const QList<Start> &starts);

    void addMarker();
    void verifyEveryDatabase();

    std::unique_ptr<FailingVfs> m_vfs;
    // Hooks of the whole run.
    std::optional<TestHooks> m_runHooks;
    std::unique_ptr<RecordingDialogs> m_dialogs;
    // Salt of every database the program made -> the markers written into it.
    QMap<QByteArray, QStringList> m_written;
    int m_markers = 0;
    // What the debug log (standard error) wrote during the current start.
    QStringList m_debugLog;
};
