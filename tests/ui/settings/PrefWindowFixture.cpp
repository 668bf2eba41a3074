/*
 * Each preferences test gets a fresh recorder for the window's seams before it runs. Afterwards
 * the recorder is dropped and the program restarted, and the helpers reach the preferences window
 * and read which of a row of check boxes are checked.
 */
#include "PrefWindowFixture.h"

#include "support/CurrentTestApp.h"
#include "ui/settings/PrefWindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QStringList>

void PrefWindowFixture::initTest()
{
    m_seams = std::make_unique<WindowTesting::RecordedSeams>();
}

void PrefWindowFixture::cleanupTest()
{
    m_seams.reset();
    app()->restart();
    // Objects queued with deleteLater during the test, such as closed windows, are destroyed here
    // rather than lingering into the next test's event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

namespace PrefWindowTesting {

PrefWindow *prefs()
{
    return PrefWindow::instance();
}

QString checkedIndexes(const QList<QCheckBox *> &boxes)
{
    QStringList indexes;
    for (int i = 0; i < boxes.size(); ++i) {
        if (boxes.at(i)->isChecked())
            indexes.append(QString::number(i));
    }
    return indexes.join(' ');
}

} // namespace PrefWindowTesting
