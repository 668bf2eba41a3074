/*
 * Converts yes/no settings between bool and their stored text, and reads any other stored value by
 * the rule the caller chooses.
 */
#include "SettingFlag.h"

namespace {

const QLatin1String kTrue("True");
const QLatin1String kFalse("False");

} // namespace

QString SettingFlag::text(bool on)
{
    return on ? QString(kTrue) : QString(kFalse);
}

std::optional<bool> SettingFlag::stated(const QString &stored)
{
    // There is no trimming: "TRUE" is true, but " true" is neither.
    if (stored.compare(kTrue, Qt::CaseInsensitive) == 0)
        return true;
    if (stored.compare(kFalse, Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

bool SettingFlag::read(const QString &stored, Otherwise otherwise)
{
    if (const std::optional<bool> on = stated(stored))
        return *on;
    switch (otherwise) {
    case Otherwise::Off:
        return false;
    case Otherwise::On:
        return true;
    case Otherwise::OnUnlessEmpty:
        // For example, "yes" reads as on here and "" as off.
        return !stored.isEmpty();
    }
    return false;
}
