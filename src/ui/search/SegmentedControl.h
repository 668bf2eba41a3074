#pragma once

#include <QWidget>

class QButtonGroup;

// A row of segments of which exactly one is selected. Never takes the keyboard
// focus. Reports a press after the pressed segment has become the selected one.
class SegmentedControl : public QWidget
{
    Q_OBJECT

public:
    explicit SegmentedControl(QWidget *parent = nullptr);

    // Adds a segment at the end; the first one added starts selected.
    void addSegment(const QString &title, int width);
    // Spreads the segments over the control's width.
    void sizeSegmentsToFit();

    int count() const;
    int selectedIndex() const;
    void setSelectedIndex(int index);
    QString title(int index) const;

Q_SIGNALS:
    void pressed(int index);

private:
    QButtonGroup *m_group;
};
