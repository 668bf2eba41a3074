/*
 * Builds the fixed 252 by 235 about panel from child labels at absolute positions: a 100-pixel
 * icon canvas, the bold product name, the tagline, and a version line filled from
 * App::GetCurrentVersion. CentredLeft holds the centring arithmetic that the hosting window also
 * uses for this panel and for its own labels.
 */
#include "AboutContainerControl.h"

#include "ui/shell/App.h"
#include "ui/desktop/Pictures.h"

#include <QLabel>

namespace {

QLabel *centredLabel(QWidget *parent, const QString &name, const QString &text, const QRect &geometry)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    // Plain text, so the text is never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(geometry);
    return label;
}

} // namespace

AboutContainerControl::AboutContainerControl(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AboutContainerControl"));
    setFixedSize(Width, Height);
    setFocusPolicy(Qt::NoFocus);

    Canvas1 = new QLabel(this);
    Canvas1->setObjectName(QStringLiteral("Canvas1"));
    Canvas1->setGeometry(76, 20, 100, 100);
    // A missing icon leaves the canvas empty.
    const QIcon icon = appicon100();
    if (!icon.isNull())
        Canvas1->setPixmap(icon.pixmap(QSize(100, 100), devicePixelRatioF()));

    Label1 = centredLabel(this, QStringLiteral("Label1"), QStringLiteral("Tessorin"), QRect(76, 132, 100, 20));
    Label6 = centredLabel(this, QStringLiteral("Label6"), QStringLiteral("Don't search without it!"),
                          QRect(20, 164, 212, 20));
    Label2 = centredLabel(this, QStringLiteral("Label2"), QStringLiteral("Version"), QRect(76, 195, 100, 20));

    // The Open steps run after every label exists; Label2 starts as "Version" and gets the version
    // number here.
    Label1_Open();
    Label2_Open();
}

int AboutContainerControl::CentredLeft(int hostWidth, int panelWidth)
{
    // Integer division cuts towards zero, also for a host narrower than the panel.
    return (hostWidth - panelWidth) / 2;
}

void AboutContainerControl::Label1_Open()
{
    QFont font = Label1->font();
    font.setBold(true);
    Label1->setFont(font);
}

void AboutContainerControl::Label2_Open()
{
    Label2->setText(QStringLiteral("Version ") + App::GetCurrentVersion());
}
