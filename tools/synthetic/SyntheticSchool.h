#pragma once

#include <QList>
#include <QString>

// A school's directory of realistic shape, as its information system holds it:
// people over the four roles with names (apostrophes and non-ASCII letters
// included), preferred and nick names, user names, e-mails, grades and roles,
// and courses and classes. The same sizes and seed give the same school.
class SyntheticSchool
{
public:
    enum class Role { FacStaff, Student, Parent, Alumnus };

    struct Person
    {
        qint64 personPk = 0;
        Role role = Role::Student;
        QString firstName;
        QString lastName;
        // preferredName is sent only when hasPreferredName; nickName only when hasNickName.
        QString preferredName;
        bool hasPreferredName = false;
        QString nickName;
        bool hasNickName = false;
        QString username;
        QString email;
        // Students: the grade as the directory gives it ("Grade 5", "K", "None").
        QString grade;
        // Faculty and staff: indexes into facStaffRoles(), the first one the main role.
        QList<int> facStaffRoles;
        // Students: studentStatuses() index; parents: parentStatuses() index;
        // alumni: 0 graduated, 1 former student (left without graduating).
        int status = 0;
        // Students and alumni.
        int graduationYear = 0;
    };

    struct Course
    {
        qint64 id = 0;
        QString courseId;
        QString courseName;
        QString subject;
    };

    struct Class
    {
        qint64 classPk = 0;
        QString classId;
        QString course;
        QString description;
        QString schoolLevel;
    };

    SyntheticSchool(int people, int courses, int classes, quint32 seed = defaultSeed);

    static constexpr quint32 defaultSeed = 20261212;

    const QList<Person> &people() const { return m_people; }
    const QList<Course> &courses() const { return m_courses; }
    const QList<Class> &classes() const { return m_classes; }

    // Faculty and staff roles by index, as the API's `roles` numbers them.
    static const QStringList &facStaffRoles();
    // Student statuses by index: current, current program, former program, future, future program.
    static const QStringList &studentStatuses();
    // Parent statuses by index: current, of future students, of applicants, former.
    static const QStringList &parentStatuses();

    // The role's name in the directory's resources ("facstaff", "students", "parents", "alumni").
    static QString resourceKey(Role role);
    // The description of a person's first role, as the directory lists it.
    static QString roleDescription(const Person &person);

private:
    QList<Person> m_people;
    QList<Course> m_courses;
    QList<Class> m_classes;
};
