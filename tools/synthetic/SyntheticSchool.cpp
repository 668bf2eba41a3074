/*
 * Builds a repeatable fake school directory of people, courses and classes from fixed name and
 * subject lists, drawing every choice from two generators seeded from one seed. The constructor
 * fills the three lists in a fixed order: people first, then courses, then classes. Each list
 * consumes draws from the main generator, so a change in an earlier step shifts every later value.
 * Person records store plain integer indexes for statuses and faculty roles. The static tables
 * turn these indexes into the directory's strings. resourceKey and roleDescription translate a
 * role into the names the directory uses.
 */
#include "SyntheticSchool.h"

#include <QRandomGenerator>
#include <QStringList>

namespace {

// Each pick draws an index below the list's size. Adding, removing or reordering names therefore
// changes which person gets which name for a given seed.
const QStringList kFirst = {
    "James",      "Mary",     "Robert",      "Patricia", "John",      "Jennifer",  "Michael",   "Linda",     "David",
    "Elizabeth",  "William",  "Barbara",     "Richard",  "Susan",     "Joseph",    "Jessica",   "Thomas",    "Sarah",
    "Charles",    "Karen",    "Christopher", "Lisa",     "Daniel",    "Nancy",     "Matthew",   "Betty",     "Anthony",
    "Margaret",   "Mark",     "Sandra",      "Donald",   "Ashley",    "Steven",    "Kimberly",  "Paul",      "Emily",
    "Andrew",     "Donna",    "Joshua",      "Michelle", "Kenneth",   "Carol",     "Kevin",     "Amanda",    "Brian",
    "Dorothy",    "George",   "Melissa",     "Timothy",  "Deborah",   "Ronald",    "Stephanie", "Edward",    "Rebecca",
    "Jason",      "Sharon",   "Jeffrey",     "Laura",    "Ryan",      "Cynthia",   "Jacob",     "Kathleen",  "Gary",
    "Amy",        "Nicholas", "Angela",      "Eric",     "Shirley",   "Jonathan",  "Anna",      "Stephen",   "Brenda",
    "Larry",      "Pamela",   "Justin",      "Emma",     "Scott",     "Nicole",    "Brandon",   "Helen",     "Benjamin",
    "Samantha",   "Samuel",   "Katherine",   "Gregory",  "Christine", "Alexander", "Debra",     "Frank",     "Rachel",
    "Patrick",    "Carolyn",  "Raymond",     "Janet",    "Jack",      "Catherine", "Dennis",    "Maria",     "Jerry",
    "Heather",    "Tyler",    "Diane",       "Aaron",    "Ruth",      "Jose",      "Julie",     "Adam",      "Olivia",
    "Nathan",     "Joyce",    "Henry",       "Virginia", "Douglas",   "Victoria",  "Zachary",   "Kelly",     "Peter",
    "Lauren",     "Kyle",     "Christina",   "Noah",     "Joan",      "Ethan",     "Evelyn",    "Jeremy",    "Judith",
    "Walter",     "Megan",    "Christian",   "Andrea",   "Keith",     "Cheryl",    "Roger",     "Hannah",    "Terry",
    "Jacqueline", "Austin",   "Martha",      "Sean",     "Gloria",    "Gerald",    "Teresa",    "Carl",      "Ann",
    "Harold",     "Sara",     "Dylan",       "Madison",  "Arthur",    "Frances",   "Lawrence",  "Kathryn",   "Jordan",
    "Janice",     "Jesse",    "Jean",        "Bryan",    "Abigail",   "Billy",     "Alice",     "Bruce",     "Judy",
    "Gabriel",    "Sophia",   "Joe",         "Grace",    "Logan",     "Denise",    "Alan",      "Amber",     "Juan",
    "Doris",      "Albert",   "Marilyn",     "Willie",   "Danielle",  "Elijah",    "Beverly",   "Wayne",     "Isabella",
    "Randy",      "Theresa",  "Vincent",     "Diana",    "Mason",     "Natalie",   "Roy",       "Brittany",  "Ralph",
    "Charlotte",  "Bobby",    "Marie",       "Russell",  "Kayla",     "Bradley",   "Alexis",    "Philip",    "Lori",
    "Aiden",      "Siobhán",  "Zoë",         "Mateo",    "Priya",     "Wei",       "Yuki",      "Oluwaseun", "Ingrid",
    "Søren",      "Chloé",    "Dmitri",      "Aisha",    "Kwame",     "Mei",       "Rafael"};

// Besides apostrophes, spaces and non-ASCII letters, several entries contain other names inside
// them, such as "Smithson" and "Goldsmith" holding "smith", and "Annan", "Hanna" and "Joanna"
// holding "ann".
const QStringList kLast = {
    "Smith",        "Johnson",    "Williams",  "Brown",    "Jones",     "Garcia",    "Miller",    "Davis",
    "Rodriguez",    "Martinez",   "Hernandez", "Lopez",    "Gonzalez",  "Wilson",    "Anderson",  "Thomas",
    "Taylor",       "Moore",      "Jackson",   "Martin",   "Lee",       "Perez",     "Thompson",  "White",
    "Harris",       "Sanchez",    "Clark",     "Ramirez",  "Lewis",     "Robinson",  "Walker",    "Young",
    "Allen",        "King",       "Wright",    "Scott",    "Torres",    "Nguyen",    "Hill",      "Flores",
    "Green",        "Adams",      "Nelson",    "Baker",    "Hall",      "Rivera",    "Campbell",  "Mitchell",
    "Carter",       "Roberts",    "Gomez",     "Phillips", "Evans",     "Turner",    "Diaz",      "Parker",
    "Cruz",         "Edwards",    "Collins",   "Reyes",    "Stewart",   "Morris",    "Morales",   "Murphy",
    "Cook",         "Rogers",     "Gutierrez", "Ortiz",    "Morgan",    "Cooper",    "Peterson",  "Bailey",
    "Reed",         "Kelly",      "Howard",    "Ramos",    "Kim",       "Cox",       "Ward",      "Richardson",
    "Watson",       "Brooks",     "Chavez",    "Wood",     "James",     "Bennett",   "Gray",      "Mendoza",
    "Ruiz",         "Hughes",     "Price",     "Alvarez",  "Castillo",  "Sanders",   "Patel",     "Myers",
    "Long",         "Ross",       "Foster",    "Jimenez",  "Powell",    "Jenkins",   "Perry",     "Russell",
    "Sullivan",     "Bell",       "Coleman",   "Butler",   "Henderson", "Barnes",    "Gonzales",  "Fisher",
    "Vasquez",      "Simmons",    "Romero",    "Jordan",   "Patterson", "Alexander", "Hamilton",  "Graham",
    "Reynolds",     "Griffin",    "Wallace",   "Moreno",   "West",      "Cole",      "Hayes",     "Bryant",
    "Herrera",      "Gibson",     "Ellis",     "Tran",     "Medina",    "Aguilar",   "Stevens",   "Murray",
    "Ford",         "Castro",     "Marshall",  "Owens",    "Harrison",  "Fernandez", "McDonald",  "Woods",
    "Washington",   "Kennedy",    "Wells",     "Vargas",   "Henry",     "Chen",      "Freeman",   "Webb",
    "Tucker",       "Guzman",     "Burns",     "Crawford", "Olson",     "Simpson",   "Porter",    "Hunter",
    "Gordon",       "Mendez",     "Silva",     "Shaw",     "Snyder",    "Mason",     "Dixon",     "Munoz",
    "Hunt",         "Hicks",      "Holmes",    "Palmer",   "Wagner",    "Black",     "Robertson", "Boyd",
    "Rose",         "Stone",      "Salazar",   "Fox",      "Warren",    "Mills",     "Meyer",     "Rice",
    "Schmidt",      "Garza",      "Daniels",   "Ferguson", "Nichols",   "Stephens",  "Soto",      "Weaver",
    "Ryan",         "Gardner",    "Payne",     "Grant",    "Dunn",      "Kelley",    "Spencer",   "Hawkins",
    "Arnold",       "Pierce",     "Vazquez",   "Hansen",   "Peters",    "Santos",    "Hart",      "Bradley",
    "Knight",       "Elliott",    "O'Brien",   "O'Neil",   "O'Connor",  "O'Boyle",   "D'Angelo",  "McLeod",
    "Van der Berg", "de la Cruz", "Nakamura",  "Okafor",   "Müller",    "Øster",     "Kowalski",  "Nowak",
    "Ivanova",      "Haddad",     "Rahman",    "Singh",    "Zhang",     "Wang",      "Smithson",  "Goldsmith",
    "Annan",        "Brannigan",  "Shannon",   "Hanna",    "Joanna"};

// Used twice: the main generator draws from it for preferred names, and the extra generator draws
// from it for separately chosen nick names.
const QStringList kNick = {"Bob",   "Bobby", "Liz",  "Beth",  "Kate", "Katie", "Mike", "Jim",
                           "Jimmy", "Bill",  "Will", "Tom",   "Tony", "Chris", "Alex", "Sam",
                           "Andy",  "Jen",   "Ann",  "Annie", "Max",  "Ben",   "Meg"};

// Students get one of these 15 entries with equal chance. Only "PK", "K" and the "Grade n" entries
// map to a fixed graduation year.
const QStringList kGrades = {"PK",      "K",       "Grade 1", "Grade 2",  "Grade 3",  "Grade 4",  "Grade 5", "Grade 6",
                             "Grade 7", "Grade 8", "Grade 9", "Grade 10", "Grade 11", "Grade 12", "None"};

// Courses and classes build their ids from the first three letters, uppercased. "Physics" and
// "Physical Education" both give "PHY", so only the appended number tells their ids apart.
const QStringList kSubjects = {"Mathematics", "English",   "Science",          "History", "Art",
                               "Music",       "Spanish",   "French",           "Latin",   "Physics",
                               "Chemistry",   "Biology",   "Computer Science", "Drama",   "Physical Education",
                               "Economics",   "Geography", "Philosophy",       "Chinese", "Design"};

// Indexed directly with bounded(3), so this list must keep exactly three entries.
const QStringList kLevels = {"Lower School", "Middle School", "Upper School"};

// Consumes one draw from whichever generator is passed in. Passing random or extra decides which
// sequence advances.
QString pick(QRandomGenerator &random, const QStringList &list)
{
    return list.at(random.bounded(int(list.size())));
}

// Lowercases the name and drops apostrophes and spaces: "O'Brien" becomes "obrien" and "Van der
// Berg" becomes "vanderberg". Accented letters stay, so "Müller" becomes "müller".
QString mailName(QString text)
{
    text = text.toLower();
    text.remove(QLatin1Char('\''));
    text.remove(QLatin1Char(' '));
    return text;
}

// Faculty and staff roles: the main one weighted as schools staff them, and a
// second one for some (most often a coach).
QList<int> facStaffRolesOf(QRandomGenerator &extra)
{
    const int r = extra.bounded(100);
    // The indexes refer to facStaffRoles(): 50% Faculty (2), 30% Staff (1), 5% Coach (0), 4%
    // Substitute Teacher (4), and 3% each for 3, 5 and 6. The remaining 2% get 7.
    const int main = r < 50 ? 2 : r < 80 ? 1 : r < 85 ? 0 : r < 88 ? 3 : r < 92 ? 4 : r < 95 ? 5 : r < 98 ? 6 : 7;
    QList<int> roles = {main};
    // 15% get a second role. It is Coach, or Faculty when the main role is already Coach, so the
    // two roles never repeat.
    if (extra.bounded(100) < 15)
        roles.append(main == 0 ? 2 : 0);
    return roles;
}

int studentStatusOf(QRandomGenerator &extra)
{
    const int r = extra.bounded(100);
    // Gives 70% Current, 10% Current Program, 5% Former Program, 10% Future and 5% Future Program,
    // as indexes into studentStatuses().
    return r < 70 ? 0 : r < 80 ? 1 : r < 85 ? 2 : r < 95 ? 3 : 4;
}

int parentStatusOf(QRandomGenerator &extra)
{
    const int r = extra.bounded(100);
    // Gives 70% Current, 12% Future, 8% Applicant and 10% Former, as indexes into
    // parentStatuses().
    return r < 70 ? 0 : r < 82 ? 1 : r < 90 ? 2 : 3;
}

// The year a student in the grade graduates (from the twelfth grade of this school year).
int graduationYearOf(const QString &grade, QRandomGenerator &extra)
{
    if (grade == QLatin1String("PK"))
        return 2040;
    if (grade == QLatin1String("K"))
        return 2039;
    // "Grade n" maps to 2039 - n: Grade 12 gives 2027 and Grade 5 gives 2034.
    if (grade.startsWith(QLatin1String("Grade ")))
        return 2027 + 12 - grade.mid(6).toInt();
    // Only "None" reaches here, and it draws 2027 to 2039. The extra generator therefore advances
    // only for these students, and its later values depend on which grades were drawn.
    return 2027 + extra.bounded(13);
}

} // namespace

// The main generator draws the values the search benchmark has always used, in
// the same order, so its directory stays the same; everything added since comes
// from a second generator.
SyntheticSchool::SyntheticSchool(int people, int courses, int classes, quint32 seed)
{
    QRandomGenerator random(seed);
    // Seeding from a transformed seed gives extra a sequence separate from the main generator's,
    // while both still follow from the one seed.
    QRandomGenerator extra(seed ^ 0x5a17c0deu);
    m_people.reserve(people);
    for (int i = 0; i < people; ++i) {
        Person p;
        // Person keys start at 100000, courses at 500000 and classes at 700000. The three ranges
        // stay apart while there are at most 400000 people and 200000 courses.
        p.personPk = 100000 + i;
        p.firstName = pick(random, kFirst);
        p.lastName = pick(random, kLast);
        // The preferred name is drawn from the main generator, 1 person in 10, before the role.
        // The extra nick pick happens only in that case, so it changes how much of the main
        // sequence each person uses.
        const QString preferred = random.bounded(10) == 0 ? pick(random, kNick) : QString();
        const int r = random.bounded(100);
        // Roles split 45% students, 40% parents, 10% faculty and staff, and 5% alumni.
        p.role = r < 45 ? Role::Student : r < 85 ? Role::Parent : r < 95 ? Role::FacStaff : Role::Alumnus;
        if (p.role == Role::Student) {
            // The grade is the only role-specific value taken from the main generator. Statuses,
            // roles and years come from extra.
            p.grade = pick(random, kGrades);
            p.status = studentStatusOf(extra);
            p.graduationYear = graduationYearOf(p.grade, extra);
        } else if (p.role == Role::Parent) {
            p.status = parentStatusOf(extra);
        } else if (p.role == Role::FacStaff) {
            p.facStaffRoles = facStaffRolesOf(extra);
        } else {
            // A quarter of alumni get status 1, "Former Student". The rest get 0, "Alumnus".
            p.status = extra.bounded(4) == 0 ? 1 : 0;
            // Alumni graduation years run from 1960 to 2026.
            p.graduationYear = 1960 + extra.bounded(67);
        }

        // Directories send preferred and nick names in every combination: either
        // one, both, or an empty preferred name that hides the nick name.
        const int variant = extra.bounded(20);
        // With a drawn preferred name there are three cases. variant % 3 == 0 sends only the
        // preferred name, and nickName still gets an unsent pick. A value of 1 sends only a nick
        // name equal to the drawn name. A value of 2 sends both, with a separate nick.
        if (!preferred.isEmpty()) {
            p.hasPreferredName = variant % 3 != 1;
            p.preferredName = p.hasPreferredName ? preferred : QString();
            p.hasNickName = variant % 3 != 0;
            p.nickName = variant % 3 == 1 ? preferred : pick(extra, kNick);
        } else if (variant < 2) {
            p.hasPreferredName = true;
            p.hasNickName = true;
            p.nickName = pick(extra, kNick);
        } else if (variant < 12) {
            p.hasPreferredName = true;
        }

        // Initial plus last name, then i % 97: person 100, Mary O'Brien, becomes "mobrien3". The
        // suffix repeats every 97 people, so two people with the same initial and last name can
        // share a username.
        p.username = mailName(p.firstName.left(1) + p.lastName) + QString::number(i % 97);
        if (p.role == Role::Parent)
            p.email = extra.bounded(50) == 0 ? QString()
                                             : mailName(p.firstName) + "." + mailName(p.lastName) + "@home.example";
        else
            p.email = p.username + "@school.example";
        m_people.append(p);
    }

    m_courses.reserve(courses);
    for (int i = 0; i < courses; ++i) {
        Course c;
        c.id = 500000 + i;
        c.subject = pick(random, kSubjects);
        // For example, subject "Mathematics" with i = 0 gives "MAT-100". The course name's number,
        // 1 to 4, does not appear in the id.
        c.courseId = c.subject.left(3).toUpper() + "-" + QString::number(100 + i);
        c.courseName = c.subject + " " + QString::number(1 + random.bounded(4));
        m_courses.append(c);
    }

    m_classes.reserve(classes);
    for (int i = 0; i < classes; ++i) {
        Class c;
        c.classPk = 700000 + i;
        // A class draws its subject on its own rather than from the generated courses. Its draws
        // come in the order subject, section, level, and reordering them changes every later
        // class.
        c.course = pick(random, kSubjects);
        const QString section = QString::number(1 + random.bounded(8));
        c.schoolLevel = kLevels[random.bounded(3)];
        // The id uses the bare index without an offset, so the first class is, for example,
        // "MAT-0". The section number appears only in the description.
        c.classId = c.course.left(3).toUpper() + "-" + QString::number(i);
        c.description = c.course + ", section " + section;
        m_classes.append(c);
    }
}

const QStringList &SyntheticSchool::facStaffRoles()
{
    // The list's order defines the indexes stored in Person::facStaffRoles and weighted in
    // facStaffRolesOf. Reordering it changes what every generated role means.
    static const QStringList roles = {"Coach",
                                      "Staff",
                                      "Faculty",
                                      "Substitute Staff",
                                      "Substitute Teacher",
                                      "Staff/Faculty - Future",
                                      "Staff - Ancillary",
                                      "Staff - Other"};
    return roles;
}

const QStringList &SyntheticSchool::studentStatuses()
{
    static const QStringList statuses = {"Current", "Current Program", "Former Program", "Future", "Future Program"};
    return statuses;
}

const QStringList &SyntheticSchool::parentStatuses()
{
    static const QStringList statuses = {"Current", "Future", "Applicant", "Former"};
    return statuses;
}

QString SyntheticSchool::resourceKey(Role role)
{
    switch (role) {
    case Role::FacStaff:
        return QStringLiteral("facstaff");
    case Role::Student:
        return QStringLiteral("students");
    case Role::Parent:
        return QStringLiteral("parents");
    case Role::Alumnus:
        return QStringLiteral("alumni");
    }
    // Reached only for a value outside the four enumerators, and returns an empty string.
    return QString();
}

QString SyntheticSchool::roleDescription(const Person &person)
{
    switch (person.role) {
    case Role::FacStaff:
        // value(0) falls back to index 0, Coach, for an empty list. People generated as faculty
        // and staff always have at least one role.
        return facStaffRoles().at(person.facStaffRoles.value(0));
    case Role::Student:
        return QStringLiteral("Student");
    case Role::Parent:
        return QStringLiteral("Parent");
    case Role::Alumnus:
        // Alumni with status 0 are listed as "Alumnus". Any other status gives "Former Student".
        return person.status == 0 ? QStringLiteral("Alumnus") : QStringLiteral("Former Student");
    }
    return QString();
}
