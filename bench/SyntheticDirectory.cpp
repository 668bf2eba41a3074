#include "SyntheticDirectory.h"

#include "app/Database.h"

#include <QRandomGenerator>
#include <QStringList>

namespace {

const QStringList kFirst = {
    "James", "Mary", "Robert", "Patricia", "John", "Jennifer", "Michael", "Linda", "David", "Elizabeth", "William",
    "Barbara", "Richard", "Susan", "Joseph", "Jessica", "Thomas", "Sarah", "Charles", "Karen", "Christopher", "Lisa",
    "Daniel", "Nancy", "Matthew", "Betty", "Anthony", "Margaret", "Mark", "Sandra", "Donald", "Ashley", "Steven",
    "Kimberly", "Paul", "Emily", "Andrew", "Donna", "Joshua", "Michelle", "Kenneth", "Carol", "Kevin", "Amanda",
    "Brian", "Dorothy", "George", "Melissa", "Timothy", "Deborah", "Ronald", "Stephanie", "Edward", "Rebecca", "Jason",
    "Sharon", "Jeffrey", "Laura", "Ryan", "Cynthia", "Jacob", "Kathleen", "Gary", "Amy", "Nicholas", "Angela", "Eric",
    "Shirley", "Jonathan", "Anna", "Stephen", "Brenda", "Larry", "Pamela", "Justin", "Emma", "Scott", "Nicole",
    "Brandon", "Helen", "Benjamin", "Samantha", "Samuel", "Katherine", "Gregory", "Christine", "Alexander", "Debra",
    "Frank", "Rachel", "Patrick", "Carolyn", "Raymond", "Janet", "Jack", "Catherine", "Dennis", "Maria", "Jerry",
    "Heather", "Tyler", "Diane", "Aaron", "Ruth", "Jose", "Julie", "Adam", "Olivia", "Nathan", "Joyce", "Henry",
    "Virginia", "Douglas", "Victoria", "Zachary", "Kelly", "Peter", "Lauren", "Kyle", "Christina", "Noah", "Joan",
    "Ethan", "Evelyn", "Jeremy", "Judith", "Walter", "Megan", "Christian", "Andrea", "Keith", "Cheryl", "Roger",
    "Hannah", "Terry", "Jacqueline", "Austin", "Martha", "Sean", "Gloria", "Gerald", "Teresa", "Carl", "Ann", "Harold",
    "Sara", "Dylan", "Madison", "Arthur", "Frances", "Lawrence", "Kathryn", "Jordan", "Janice", "Jesse", "Jean",
    "Bryan", "Abigail", "Billy", "Alice", "Bruce", "Judy", "Gabriel", "Sophia", "Joe", "Grace", "Logan", "Denise",
    "Alan", "Amber", "Juan", "Doris", "Albert", "Marilyn", "Willie", "Danielle", "Elijah", "Beverly", "Wayne",
    "Isabella", "Randy", "Theresa", "Vincent", "Diana", "Mason", "Natalie", "Roy", "Brittany", "Ralph", "Charlotte",
    "Bobby", "Marie", "Russell", "Kayla", "Bradley", "Alexis", "Philip", "Lori", "Aiden", "Siobhán", "Zoë", "Mateo",
    "Priya", "Wei", "Yuki", "Oluwaseun", "Ingrid", "Søren", "Chloé", "Dmitri", "Aisha", "Kwame", "Mei", "Rafael"};

const QStringList kLast = {
    "Smith", "Johnson", "Williams", "Brown", "Jones", "Garcia", "Miller", "Davis", "Rodriguez", "Martinez",
    "Hernandez", "Lopez", "Gonzalez", "Wilson", "Anderson", "Thomas", "Taylor", "Moore", "Jackson", "Martin", "Lee",
    "Perez", "Thompson", "White", "Harris", "Sanchez", "Clark", "Ramirez", "Lewis", "Robinson", "Walker", "Young",
    "Allen", "King", "Wright", "Scott", "Torres", "Nguyen", "Hill", "Flores", "Green", "Adams", "Nelson", "Baker",
    "Hall", "Rivera", "Campbell", "Mitchell", "Carter", "Roberts", "Gomez", "Phillips", "Evans", "Turner", "Diaz",
    "Parker", "Cruz", "Edwards", "Collins", "Reyes", "Stewart", "Morris", "Morales", "Murphy", "Cook", "Rogers",
    "Gutierrez", "Ortiz", "Morgan", "Cooper", "Peterson", "Bailey", "Reed", "Kelly", "Howard", "Ramos", "Kim", "Cox",
    "Ward", "Richardson", "Watson", "Brooks", "Chavez", "Wood", "James", "Bennett", "Gray", "Mendoza", "Ruiz",
    "Hughes", "Price", "Alvarez", "Castillo", "Sanders", "Patel", "Myers", "Long", "Ross", "Foster", "Jimenez",
    "Powell", "Jenkins", "Perry", "Russell", "Sullivan", "Bell", "Coleman", "Butler", "Henderson", "Barnes",
    "Gonzales", "Fisher", "Vasquez", "Simmons", "Romero", "Jordan", "Patterson", "Alexander", "Hamilton", "Graham",
    "Reynolds", "Griffin", "Wallace", "Moreno", "West", "Cole", "Hayes", "Bryant", "Herrera", "Gibson", "Ellis",
    "Tran", "Medina", "Aguilar", "Stevens", "Murray", "Ford", "Castro", "Marshall", "Owens", "Harrison", "Fernandez",
    "McDonald", "Woods", "Washington", "Kennedy", "Wells", "Vargas", "Henry", "Chen", "Freeman", "Webb", "Tucker",
    "Guzman", "Burns", "Crawford", "Olson", "Simpson", "Porter", "Hunter", "Gordon", "Mendez", "Silva", "Shaw",
    "Snyder", "Mason", "Dixon", "Munoz", "Hunt", "Hicks", "Holmes", "Palmer", "Wagner", "Black", "Robertson", "Boyd",
    "Rose", "Stone", "Salazar", "Fox", "Warren", "Mills", "Meyer", "Rice", "Schmidt", "Garza", "Daniels", "Ferguson",
    "Nichols", "Stephens", "Soto", "Weaver", "Ryan", "Gardner", "Payne", "Grant", "Dunn", "Kelley", "Spencer",
    "Hawkins", "Arnold", "Pierce", "Vazquez", "Hansen", "Peters", "Santos", "Hart", "Bradley", "Knight", "Elliott",
    "O'Brien", "O'Neil", "O'Connor", "O'Boyle", "D'Angelo", "McLeod", "Van der Berg", "de la Cruz", "Nakamura",
    "Okafor", "Müller", "Øster", "Kowalski", "Nowak", "Ivanova", "Haddad", "Rahman", "Singh", "Zhang", "Wang",
    "Smithson", "Goldsmith", "Annan", "Brannigan", "Shannon", "Hanna", "Joanna"};

const QStringList kNick = {"Bob", "Bobby", "Liz", "Beth", "Kate", "Katie", "Mike", "Jim", "Jimmy", "Bill", "Will",
                           "Tom", "Tony", "Chris", "Alex", "Sam", "Andy", "Jen", "Ann", "Annie", "Max", "Ben", "Meg"};

const QStringList kGrades = {"PK", "K", "Grade 1", "Grade 2", "Grade 3", "Grade 4", "Grade 5", "Grade 6", "Grade 7",
                             "Grade 8", "Grade 9", "Grade 10", "Grade 11", "Grade 12", "student"};

const QStringList kSubjects = {"Mathematics", "English", "Science", "History", "Art", "Music", "Spanish", "French",
                               "Latin", "Physics", "Chemistry", "Biology", "Computer Science", "Drama",
                               "Physical Education", "Economics", "Geography", "Philosophy", "Chinese", "Design"};

QString pick(QRandomGenerator &random, const QStringList &list)
{
    return list.at(random.bounded(int(list.size())));
}

QString mailName(QString text)
{
    text = text.toLower();
    text.remove(QLatin1Char('\''));
    text.remove(QLatin1Char(' '));
    return text;
}

} // namespace

void SyntheticDirectory::fill(Database &db, int people, int courses, int classes, quint32 seed)
{
    QRandomGenerator random(seed);
    db.execute(QStringLiteral("BEGIN;"));
    Statement person = db.prepare(QStringLiteral(
        "INSERT INTO people (person_pk, first_name, last_name, preferred_name, username, email_1, current_grade, "
        "role, display_string) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
    for (int i = 0; i < people; ++i) {
        const QString first = pick(random, kFirst);
        const QString last = pick(random, kLast);
        const QString preferred = random.bounded(10) == 0 ? pick(random, kNick) : QString();
        const int r = random.bounded(100);
        const QString role = r < 45 ? "students" : r < 85 ? "parents" : r < 95 ? "facstaff" : "alumni";
        const QString grade = role == "students" ? pick(random, kGrades) : QString();
        const QString user = mailName(first.left(1) + last) + QString::number(i % 97);
        const QString email = role == "parents" ? mailName(first) + "." + mailName(last) + "@home.example"
                                                : user + "@school.example";
        person.bindText(1, QString::number(100000 + i));
        person.bindText(2, first);
        person.bindText(3, last);
        person.bindText(4, preferred);
        person.bindText(5, user);
        person.bindText(6, email);
        person.bindText(7, grade);
        person.bindText(8, role);
        person.bindText(9, last + ", " + first);
        person.execute();
        person.reset();
    }
    Statement course = db.prepare(QStringLiteral(
        "INSERT INTO courses (internal_course_id, course_id, course_name, subject, display_string) VALUES (?1, ?2, ?3, "
        "?4, ?5)"));
    for (int i = 0; i < courses; ++i) {
        const QString subject = pick(random, kSubjects);
        const QString id = subject.left(3).toUpper() + "-" + QString::number(100 + i);
        const QString name = subject + " " + QString::number(1 + random.bounded(4));
        course.bindText(1, QString::number(500000 + i));
        course.bindText(2, id);
        course.bindText(3, name);
        course.bindText(4, subject);
        course.bindText(5, name + " (" + id + ")");
        course.execute();
        course.reset();
    }
    Statement klass = db.prepare(QStringLiteral(
        "INSERT INTO classes (class_pk, class_id, school_level, course, description, display_string) VALUES (?1, ?2, "
        "?3, ?4, ?5, ?6)"));
    for (int i = 0; i < classes; ++i) {
        const QString subject = pick(random, kSubjects);
        const QString section = QString::number(1 + random.bounded(8));
        const QString level = QStringList({"Lower School", "Middle School", "Upper School"})[random.bounded(3)];
        klass.bindText(1, QString::number(700000 + i));
        klass.bindText(2, subject.left(3).toUpper() + "-" + QString::number(i));
        klass.bindText(3, level);
        klass.bindText(4, subject);
        klass.bindText(5, subject + ", section " + section);
        klass.bindText(6, subject + " - " + section + " (" + level + ")");
        klass.execute();
        klass.reset();
    }
    db.execute(QStringLiteral("COMMIT;"));
}
