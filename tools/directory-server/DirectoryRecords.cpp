/*
 * Indexes the school's people by resource once, then answers two questions for the API: which
 * positions of a resource a filter selects, and what the compact JSON is for the record at a
 * position. A position is an index into the resource's own list. For people resources that list is
 * m_peopleByResource; otherwise it is the school's course or class list. select() and json() must
 * agree on these positions. Both methods memoize: selections are cached by a text key made from
 * the resource and the filter, and JSON text is cached per resource and position.
 */
#include "DirectoryRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {

QString keyOf(const QSet<int> &set)
{
    // Sorting first gives equal text for equal sets, whatever their hash order. {2,1} and {1,2}
    // both give "1,2", and an empty set gives "".
    QList<int> sorted(set.begin(), set.end());
    std::sort(sorted.begin(), sorted.end());
    QStringList parts;
    for (int value : sorted)
        parts.append(QString::number(value));
    return parts.join(QLatin1Char(','));
}

// Student statuses each `option` of the students resource selects: current,
// current program and former program students; future and future program
// students; current students only.
bool studentOptionSelects(int option, int status)
{
    // Option 0 takes statuses 0 to 2, option 1 takes statuses 3 and 4, and option 2 takes status
    // 0. Any other option selects no one.
    switch (option) {
    case 0:
        return status <= 2;
    case 1:
        return status == 3 || status == 4;
    case 2:
        return status == 0;
    }
    return false;
}

// Parents: all; current; of future students; of applicants.
bool parentOptionSelects(int option, int status)
{
    // Option 0 takes every status. Options 1 to 3 take status option-1, so option 2 selects status
    // 1. Other options select no one.
    return option == 0 || (option >= 1 && option <= 3 && status == option - 1);
}

// Alumni: graduates; former students; both.
bool alumniOptionSelects(int option, int status)
{
    // Option 2 takes every status. Options 0 and 1 each take the status equal to the option.
    return option == 2 || (option >= 0 && option <= 1 && status == option);
}

} // namespace

DirectoryRecords::DirectoryRecords(const SyntheticSchool &school)
    : m_school(school)
{
    const QList<SyntheticSchool::Person> &people = school.people();
    // Each person is appended to exactly one resource list, the one resourceKey() gives for their
    // role, in people() order.
    for (int i = 0; i < people.size(); ++i)
        m_peopleByResource[SyntheticSchool::resourceKey(people.at(i).role)].append(i);
}

const QStringList &DirectoryRecords::resources()
{
    static const QStringList names = {"facstaff", "students", "parents", "alumni", "courses", "classes"};
    return names;
}

QList<int> DirectoryRecords::select(const QString &resource, const Filter &filter)
{
    // For example, facstaff with roles {2,1} and no year gives the key "facstaff|1,2||0". A key
    // that was seen before returns its stored list, and the cache is never cleared.
    const QString key = resource + '|' + keyOf(filter.roles) + '|' + keyOf(filter.options) + '|'
                        + QString::number(filter.graduationYear);
    auto found = m_selections.constFind(key);
    if (found != m_selections.cend())
        return *found;

    QList<int> positions;
    // Courses and classes take no filters, so every position is selected.
    if (resource == QLatin1String("courses") || resource == QLatin1String("classes")) {
        const qsizetype count =
            resource == QLatin1String("courses") ? m_school.courses().size() : m_school.classes().size();
        for (int i = 0; i < count; ++i)
            positions.append(i);
    } else {
        const QList<int> candidates = m_peopleByResource.value(resource);
        for (int i = 0; i < candidates.size(); ++i) {
            // Appends i, the position within the resource's list, not the index in people().
            // json() maps the position back through m_peopleByResource.
            if (selects(m_school.people().at(candidates.at(i)), resource, filter))
                positions.append(i);
        }
    }
    m_selections.insert(key, positions);
    return positions;
}

bool DirectoryRecords::selects(const SyntheticSchool::Person &person, const QString &resource,
                               const Filter &filter) const
{
    if (resource == QLatin1String("facstaff")) {
        // facstaff ignores options and the year. A person matches when any one of their roles is
        // listed.
        if (filter.roles.isEmpty())
            return true;
        return std::any_of(person.facStaffRoles.cbegin(), person.facStaffRoles.cend(),
                           [&](int role) { return filter.roles.contains(role); });
    }
    // For alumni, a nonzero year must match exactly before options count. Options are ORed
    // together, so option=0,1 selects either status.
    if (resource == QLatin1String("alumni") && filter.graduationYear != 0
        && person.graduationYear != filter.graduationYear)
        return false;
    if (filter.options.isEmpty())
        return true;
    return std::any_of(filter.options.cbegin(), filter.options.cend(), [&](int option) {
        if (resource == QLatin1String("students"))
            return studentOptionSelects(option, person.status);
        if (resource == QLatin1String("parents"))
            return parentOptionSelects(option, person.status);
        return alumniOptionSelects(option, person.status);
    });
}

QByteArray DirectoryRecords::json(const QString &resource, int position)
{
    QList<QByteArray> &cache = m_json[resource];
    // The cache for a resource is sized to its record count on first use. An empty slot means its
    // JSON has not been built yet.
    if (cache.isEmpty()) {
        const qsizetype count = resource == QLatin1String("courses")   ? m_school.courses().size()
                                : resource == QLatin1String("classes") ? m_school.classes().size()
                                                                       : m_peopleByResource.value(resource).size();
        cache.resize(count);
    }
    QByteArray &text = cache[position];
    if (!text.isEmpty())
        return text;

    if (resource == QLatin1String("courses")) {
        const SyntheticSchool::Course &c = m_school.courses().at(position);
        text = QJsonDocument(
                   QJsonObject{
                       {"id", c.id}, {"course_id", c.courseId}, {"course_name", c.courseName}, {"subject", c.subject}})
                   .toJson(QJsonDocument::Compact);
    } else if (resource == QLatin1String("classes")) {
        const SyntheticSchool::Class &c = m_school.classes().at(position);
        text = QJsonDocument(QJsonObject{{"class_pk", c.classPk},
                                         {"class_id", c.classId},
                                         {"course", c.course},
                                         {"description", c.description},
                                         {"school_level", c.schoolLevel}})
                   .toJson(QJsonDocument::Compact);
    } else {
        // For people, the position goes through m_peopleByResource to reach the index in people().
        text = personJson(m_school.people().at(m_peopleByResource.value(resource).at(position)));
    }
    return text;
}

QByteArray DirectoryRecords::personJson(const SyntheticSchool::Person &person)
{
    QJsonObject object{{"person_pk", person.personPk},
                       {"first_name", person.firstName},
                       {"last_name", person.lastName},
                       {"email_1", person.email},
                       {"username", person.username}};
    // These keys appear only when they apply: the names when present, the grade for students, and
    // graduation_year when it is nonzero.
    if (person.hasPreferredName)
        object.insert("preferred_name", person.preferredName);
    if (person.hasNickName)
        object.insert("nick_name", person.nickName);
    if (person.role == SyntheticSchool::Role::Student)
        object.insert("current_grade", person.grade);
    if (person.graduationYear != 0)
        object.insert("graduation_year", person.graduationYear);

    QJsonArray roles;
    // Staff get one entry per role index, with its description from facStaffRoles(). Everyone else
    // gets a single role whose id packs role and status: a role value of 2 with status 1 gives 100
    // + 20 + 1 = 121.
    if (person.role == SyntheticSchool::Role::FacStaff) {
        for (int role : person.facStaffRoles)
            roles.append(QJsonObject{{"id", role}, {"description", SyntheticSchool::facStaffRoles().at(role)}});
    } else {
        roles.append(QJsonObject{{"id", 100 + int(person.role) * 10 + person.status},
                                 {"description", SyntheticSchool::roleDescription(person)}});
    }
    object.insert("roles", roles);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
