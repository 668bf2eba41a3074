/*
 * Records messages, alerts and choices while installed as the program's Dialogs, and answers each
 * choice from the scripted captions.
 */
#include "RecordingDialogs.h"

RecordingDialogs::RecordingDialogs()
{
    Dialogs::install(this);
}

RecordingDialogs::~RecordingDialogs()
{
    Dialogs::install(nullptr);
}

void RecordingDialogs::message(const QString &text)
{
    messages.append(text);
}

void RecordingDialogs::alert()
{
    ++alerts;
}

int RecordingDialogs::choose(const Choice &choice)
{
    choices.append(choice);
    if (onChoose)
        onChoose(choice);
    if (showRealBox) {
        // Cleared before delegating, so only this one choice shows the real box.
        showRealBox = false;
        return Dialogs::choose(choice);
    }
    // A box asked again and again is a loop: stop it as Escape would.
    if (choices.size() > 100)
        return choice.escapeButton;
    if (answers.isEmpty())
        return choice.defaultButton;
    const QString answer = answers.takeFirst();
    // A caption that is not among the buttons gives indexOf's -1.
    return int(choice.buttons.indexOf(answer));
}
