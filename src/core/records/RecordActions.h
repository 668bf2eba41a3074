#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <span>

// The record actions of the search window, as a table of what each needs and
// what it opens or copies, and the one checked path that runs them. The checks
// run in one order for every action: the selected kind is a person's, a record
// is selected, the service's address is set up, the lookup found a value, the
// looked-up e-mail is one address; the first that fails ends the action with
// what the user is told. No window is involved: the caller shows the outcome.
class RecordActions
{
public:
    enum class Action {
        PersonRecord, // open the record page
        IamRecord,    // open the IAM record
        Portal,       // open the portal login, with a suffix
        Impersonate,  // open the impersonation page
        Email,        // start a message to the person
        CopyKey,      // copy the record's key
        CopyRecordUrl, // copy the record page's address
        CopyEmail,    // copy the person's e-mail address
    };
    // Whether the selected kind must be a person's, and what happens otherwise.
    enum class PersonKind { NotNeeded, SilentlyNothing, Told };
    enum class Service { None, Admin, Portals };
    enum class Lookup { None, UserName, Email };
    enum class Target { RecordPage, IamRecord, PortalLogin, Impersonation, Mailto, Key, LookedUpValue };
    enum class Delivery { Open, Copy };

    struct Needs
    {
        Action action;
        PersonKind personKind;
        Service service;
        Lookup lookup;
        bool singleMailAddress; // the looked-up e-mail must be one address
        Target target;
        Delivery delivery;
    };

    // Every action, once, in the order of the enumeration.
    static std::span<const Needs> Table();
    static const Needs &NeedsOf(Action action);

    // The action of a Copy menu item, by its text ("Record PK", "Record URL",
    // "E-Mail", any letter case); none for any other text.
    static std::optional<Action> CopyChoice(const QString &itemText);

    // What the action is run on. The service addresses come from the build; the
    // rest is read by the callbacks at the moment the action needs it, so that
    // an action stopped early reads nothing more.
    struct Inputs
    {
        QString key;  // the selected record's key; empty when none
        QString kind; // the selected record's kind
        QString adminBase;
        QString portalsBase;
        QString suffix; // the portal's suffix
        std::function<QString()> shortCode;
        // The selected person's user name (with its domain) or e-mail; none when
        // nothing was found or the lookup failed, a failure being reported by
        // the lookup itself.
        std::function<std::optional<QString>()> userName;
        std::function<std::optional<QString>()> email;
    };

    struct Outcome
    {
        enum class Kind {
            Nothing,  // the action does nothing at all
            Told,     // a message box shows `text`
            NotSetUp, // `text` names the service whose address the build left empty
            Open,     // `text` is handed to the browser or mail program
            Copy,     // `text` goes on the clipboard
        };
        Kind kind = Kind::Nothing;
        QString text;
        bool operator==(const Outcome &) const = default;
    };

    static Outcome Run(Action action, const Inputs &inputs);

    // The texts the checks tell the user.
    static QString NoMatch();
    static QString UserEmailNotFound();
    static QString NoEmailForKind();
    static QString NotSingleAddress(const QString &email);
    // The name of a service in "<name> is not set up in this copy of Tessorin."
    static QString ServiceName(Service service);
};
