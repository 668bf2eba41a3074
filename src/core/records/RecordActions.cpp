/*
 * Runs one record action through a single checked path driven by a constant table, one row per
 * action giving what the action needs and what it produces. Run looks up the row by the action's
 * enumeration value and applies the checks in a fixed order. It calls a lookup callback only once
 * those checks pass, then builds the address or text for the row's target. The table's order is
 * checked at compile time, so indexing it by action is valid.
 */
#include "RecordActions.h"

#include "ActionsByKind.h"
#include "RecordAddresses.h"

#include <array>

namespace {

using RA = RecordActions;

using A = RA::Action;
using P = RA::PersonKind;
using S = RA::Service;
using L = RA::Lookup;
using T = RA::Target;
using D = RA::Delivery;

// clang-format off
constexpr std::array<RA::Needs, 8> kTable{{
    // action          person kind         service      lookup       one address  target            delivery
    {A::PersonRecord,  P::NotNeeded,       S::Admin,    L::None,     false,       T::RecordPage,    D::Open},
    {A::IamRecord,     P::NotNeeded,       S::Admin,    L::None,     false,       T::IamRecord,     D::Open},
    {A::Portal,        P::NotNeeded,       S::Portals,  L::UserName, false,       T::PortalLogin,   D::Open},
    {A::Impersonate,   P::NotNeeded,       S::Admin,    L::UserName, false,       T::Impersonation, D::Open},
    // E-mail: nothing at all for a kind that is not a person's; the key is checked
    // because without one the lookup would find a cached row that has none.
    {A::Email,         P::SilentlyNothing, S::None,     L::Email,    true,        T::Mailto,        D::Open},
    {A::CopyKey,       P::NotNeeded,       S::None,     L::None,     false,       T::Key,           D::Copy},
    {A::CopyRecordUrl, P::NotNeeded,       S::Admin,    L::None,     false,       T::RecordPage,    D::Copy},
    {A::CopyEmail,     P::Told,            S::None,     L::Email,    false,       T::LookedUpValue, D::Copy},
}};
// clang-format on

constexpr bool tableInEnumOrder()
{
    // Compile-time check that row i holds the action whose value is i; adding an action without
    // its row, or out of place, stops the build.
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        if (std::size_t(kTable[i].action) != i)
            return false;
    }
    return true;
}
static_assert(tableInEnumOrder(), "one row per action, in the order of the enumeration");

RA::Outcome told(const QString &text)
{
    return {RA::Outcome::Kind::Told, text};
}

QString serviceAddress(RA::Service service, const RA::Inputs &in)
{
    // Only Portals uses the portals base; Run never passes None here because it checks for None
    // first.
    return service == RA::Service::Portals ? in.portalsBase : in.adminBase;
}

QString targetOf(RA::Target target, const RA::Inputs &in, const QString &lookedUp)
{
    switch (target) {
    case RA::Target::RecordPage:
        return RecordAddresses::RecordPage(in.adminBase, in.shortCode(), in.key, in.kind);
    case RA::Target::IamRecord:
        return RecordAddresses::IamRecord(in.adminBase, in.shortCode(), in.key);
    case RA::Target::PortalLogin:
        return RecordAddresses::PortalLogin(in.portalsBase, lookedUp, in.shortCode(), in.suffix);
    case RA::Target::Impersonation:
        return RecordAddresses::Impersonation(in.adminBase, lookedUp, in.shortCode());
    case RA::Target::Mailto:
        return RecordAddresses::Mailto(lookedUp);
    case RA::Target::Key:
        return in.key;
    case RA::Target::LookedUpValue:
        return lookedUp;
    }
    return QString();
}

} // namespace

std::span<const RecordActions::Needs> RecordActions::Table()
{
    return kTable;
}

const RecordActions::Needs &RecordActions::NeedsOf(Action action)
{
    // Valid for every enumerator because of the static_assert above; the reference points into the
    // constant table and stays valid.
    return kTable[std::size_t(action)];
}

std::optional<RecordActions::Action> RecordActions::CopyChoice(const QString &itemText)
{
    // Whole-text comparison ignoring case: "record pk" matches, but "Record PK " with a trailing
    // blank does not.
    const auto is = [&itemText](const char *text) {
        return itemText.compare(QLatin1String(text), Qt::CaseInsensitive) == 0;
    };
    if (is("Record PK"))
        return Action::CopyKey;
    if (is("Record URL"))
        return Action::CopyRecordUrl;
    if (is("E-Mail"))
        return Action::CopyEmail;
    return std::nullopt;
}

RecordActions::Outcome RecordActions::Run(Action action, const Inputs &in)
{
    const Needs &needs = NeedsOf(action);
    // Checked before the key: Email on a course row returns Nothing, and CopyEmail on it tells
    // NoEmailForKind, whether or not a record is selected.
    if (needs.personKind != PersonKind::NotNeeded && !ActionsByKind::IsPersonKind(in.kind)) {
        if (needs.personKind == PersonKind::Told)
            return told(NoEmailForKind());
        return {};
    }
    if (in.key.isEmpty())
        return told(NoMatch());
    // Example: Portal with an empty portalsBase gives NotSetUp with "The school's portals web
    // site".
    if (needs.service != Service::None && serviceAddress(needs.service, in).isEmpty())
        return {Outcome::Kind::NotSetUp, ServiceName(needs.service)};
    QString lookedUp;
    if (needs.lookup != Lookup::None) {
        // The callback runs only here, after the earlier checks have passed; an empty string found
        // is still a value and goes on.
        const std::optional<QString> value = needs.lookup == Lookup::UserName ? in.userName() : in.email();
        if (!value)
            return told(UserEmailNotFound());
        lookedUp = *value;
    }
    // Only the Email row sets this; an empty lookedUp passes, since IsSingleMailAddress accepts
    // the empty text.
    if (needs.singleMailAddress && !RecordAddresses::IsSingleMailAddress(lookedUp))
        return told(NotSingleAddress(lookedUp));
    const QString text = targetOf(needs.target, in, lookedUp);
    return {needs.delivery == Delivery::Open ? Outcome::Kind::Open : Outcome::Kind::Copy, text};
}

QString RecordActions::NoMatch()
{
    return QStringLiteral("No Match");
}

QString RecordActions::UserEmailNotFound()
{
    return QStringLiteral("Error. User Email Not Found");
}

QString RecordActions::NoEmailForKind()
{
    return QStringLiteral("No email for this record type");
}

QString RecordActions::NotSingleAddress(const QString &email)
{
    return QStringLiteral("The e-mail address of this record is not a single address, so no message was started:\n")
        + email;
}

QString RecordActions::ServiceName(Service service)
{
    if (service == Service::Portals)
        return QStringLiteral("The school's portals web site");
    return QStringLiteral("The school's administrative web site");
}
