#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QUrl;

// Opens web and mail addresses with the desktop's own opener (xdg-open) and
// learns from its exit status whether the desktop opened them: the platform's
// open-URL call counts an address as opened as soon as the opener has started,
// even when it then finds no program for it. Set as the handler of the schemes
// the program opens, it receives the platform's open-URL calls; a handler set
// for a scheme after it (as tests set) takes its place for that scheme.
class DesktopUrlHandler : public QObject
{
    Q_OBJECT

public:
    // Runs the given opener program with the address as its one argument.
    explicit DesktopUrlHandler(const QString &opener, QObject *parent = nullptr);
    // Gives up each scheme it became the handler of, so that the platform's
    // call keeps no handler that is gone. A handler set for one of these
    // schemes after this one would lose it too: unset such a one first.
    ~DesktopUrlHandler() override;

    // The schemes of the addresses the program opens: web pages and e-mail.
    static QStringList Schemes();
    // Becomes the handler of the schemes.
    void HandleSchemes(const QStringList &schemes);

    // On a desktop whose opener reports by its exit status (Linux and other
    // Unix desktops with xdg-open), a handler of the program's schemes owned by
    // the parent; elsewhere nothing, and the platform's own call serves (macOS
    // asks its launch services, which answer at once).
    static void InstallForDesktop(QObject *parent);

public Q_SLOTS:
    // Called by the platform's open-URL call: starts the opener and returns at
    // once. When the opener cannot start or ends with a failure, a message box
    // says so and names the address to copy by hand. An invalid address starts
    // no opener (it would be handed an empty argument) and ends at once.
    void OpenUrl(const QUrl &url);

Q_SIGNALS:
    // The opener has ended; opened is false when it failed (and the box has
    // been shown).
    void Finished(const QString &address, bool opened);

private:
    void Ended(const QString &address, bool opened);

    QString m_opener;
    QStringList m_schemes;
};
