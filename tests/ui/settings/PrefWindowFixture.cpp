#include "PrefWindowFixture.h"

#include "support/TestApp.h"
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
    PrefWindowTesting::app()->restart();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

namespace PrefWindowTesting {

TestApp *app()
{
    return TestApp::instance();
}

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
