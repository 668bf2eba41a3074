#pragma once

#include "ui/desktop/Dialogs.h"

#include <QList>
#include <functional>

// Dialogs that answer from a script and remember what they were asked. While it
// exists it is the program's Dialogs.
class RecordingDialogs : public Dialogs
{
public:
    RecordingDialogs();
    ~RecordingDialogs() override;

    void message(const QString &text) override;
    int choose(const Choice &choice) override;
    void alert() override;

    QStringList messages;
    QList<Choice> choices;
    int alerts = 0;
    // Button captions to press, in order; when empty the default button is pressed.
    QStringList answers;
    // Runs as each choice is asked, before it is answered (to change what a
    // "Try Again" will find, say).
    std::function<void(const Choice &choice)> onChoose;
    // Set (by onChoose, say): the choice being asked is shown in the program's
    // own box, which the test answers with keys; cleared once it is shown.
    bool showRealBox = false;
};
