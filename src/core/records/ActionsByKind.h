#pragma once

#include <QString>
#include <optional>

// Which record actions fit the selected record, by its kind: a course or a class
// has a record page and can be copied; a person has every action.
class ActionsByKind
{
public:
    enum class RecordPicture { Person, File };

    struct Settings
    {
        QString recordCaption; // without the shortcut suffix
        RecordPicture recordPicture = RecordPicture::Person;
        bool record = false;
        bool copy = false;
        bool iam = false;
        bool portal = false;
        bool email = false;
        bool impersonate = false;
        QString recordMenuText; // text of the Action menu's first item
    };

    // True for the kinds of a person: "Nursery", "None", "student", "K", "PK",
    // "facstaff", "parents", "students", "alumni" (any letter case) and any kind
    // that contains "Grade" (any letter case).
    static bool IsPersonKind(const QString &kind);

    // The settings for a selected record; none when the key is empty or the kind
    // is not known (the caller reports "No Role Match" and changes nothing).
    static std::optional<Settings> For(const QString &key, const QString &kind);

    // What the Action menu's record items do at a menu refresh.
    enum class MenuItems {
        AllRecordItems, // a person kind: the five items enabled
        RecordPageOnly, // another kind with a selected key
        Unchanged,      // nothing selected and no person kind
    };
    static MenuItems MenuItemsFor(const QString &key, const QString &kind);
};
