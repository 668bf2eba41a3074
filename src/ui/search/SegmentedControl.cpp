/*
 * Builds the segment row from checkable tool buttons held in one exclusive button group, where
 * each button's id in the group is its index in the order of addition. addSegment places buttons
 * side by side at given widths, sizeSegmentsToFit can later spread them evenly, and every index
 * query reads those group ids.
 */
#include "SegmentedControl.h"

#include <QButtonGroup>
#include <QToolButton>

SegmentedControl::SegmentedControl(QWidget *parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    setFocusPolicy(Qt::NoFocus);
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedControl::pressed);
}

void SegmentedControl::addSegment(const QString &title, int width)
{
    auto *button = new QToolButton(this);
    button->setText(title);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const int index = int(m_group->buttons().size());
    // Each new segment starts one pixel past the right edge of the previous button, and takes the
    // control's height as it is at this moment.
    const int left = index == 0 ? 0 : m_group->button(index - 1)->geometry().right() + 1;
    button->setGeometry(left, 0, width, height());
    m_group->addButton(button, index);
    if (index == 0)
        button->setChecked(true);
}

void SegmentedControl::sizeSegmentsToFit()
{
    const auto buttons = m_group->buttons();
    if (buttons.isEmpty())
        return;
    const int n = int(buttons.size());
    int left = 0;
    for (int i = 0; i < n; ++i) {
        // The remainder of the division goes to the first segments, one pixel each.
        const int segmentWidth = width() / n + (i < width() % n ? 1 : 0);
        m_group->button(i)->setGeometry(left, 0, segmentWidth, height());
        left += segmentWidth;
    }
}

int SegmentedControl::count() const
{
    return int(m_group->buttons().size());
}

int SegmentedControl::selectedIndex() const
{
    return m_group->checkedId();
}

void SegmentedControl::setSelectedIndex(int index)
{
    if (auto *button = m_group->button(index))
        button->setChecked(true);
}

QString SegmentedControl::title(int index) const
{
    auto *button = m_group->button(index);
    return button ? button->text() : QString();
}
