#include "SettingFlag.h"

namespace {

const QLatin1String kTrue("True");
const QLatin1String kFalse("False");

} // namespace

QString SettingFlag::text(bool on)
{
    return on ? QString(kTrue) : QString(kFalse);
}

bool SettingFlag::read(const QString &stored, Otherwise otherwise)
{
    if (stored.compare(kTrue, Qt::CaseInsensitive) == 0)
        return true;
    if (stored.compare(kFalse, Qt::CaseInsensitive) == 0)
        return false;
    switch (otherwise) {
    case Otherwise::Off:
        return false;
    case Otherwise::On:
        return true;
    case Otherwise::OnUnlessEmpty:
        return !stored.isEmpty();
    }
    return false;
}
