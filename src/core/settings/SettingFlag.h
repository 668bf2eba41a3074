#pragma once

#include <QString>

#include <optional>

// A yes/no setting. It is stored as "True" or "False"; reading ignores letter
// case. What a value that is neither (empty, unreadable, "yes") means depends
// on the setting, so each reader names its rule for such a value.
class SettingFlag
{
public:
    // How a stored value that is neither "True" nor "False" reads.
    enum class Otherwise {
        Off,          // only "True" turns the setting on
        On,           // only "False" turns it off
        OnUnlessEmpty // only "False" or no value at all turns it off
    };

    // The stored text: "True" or "False".
    static QString text(bool on);
    static bool read(const QString &stored, Otherwise otherwise);
    // On or off as stored; nothing for a value that is neither.
    static std::optional<bool> stated(const QString &stored);

    // read() with the rules as the settings use them.
    static bool isTrue(const QString &stored) { return read(stored, Otherwise::Off); }
    static bool isNotFalse(const QString &stored) { return read(stored, Otherwise::On); }
    static bool isSetAndNotFalse(const QString &stored) { return read(stored, Otherwise::OnUnlessEmpty); }
};
