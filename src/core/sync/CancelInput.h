#pragma once

#include <utility>

// How a sync run learns that the user asks to cancel it. The windows make one
// for each run; while it exists the program may take no other input, and then
// the run's own message boxes are opened inside a Suspend scope so that they
// can be answered.
class CancelInput
{
public:
    virtual ~CancelInput() = default;

    // Delivers the input waiting in the queue, then tells whether a cancel came
    // since the run began.
    virtual bool Pressed() = 0;

    class Suspend
    {
    public:
        explicit Suspend(CancelInput *input)
            : m_input(input)
        {
            if (m_input)
                m_wasSuspended = std::exchange(m_input->m_suspended, true);
        }
        ~Suspend()
        {
            if (m_input)
                m_input->m_suspended = m_wasSuspended;
        }
        Suspend(const Suspend &) = delete;
        Suspend &operator=(const Suspend &) = delete;

    private:
        CancelInput *m_input;
        bool m_wasSuspended = false;
    };

protected:
    // Inside a Suspend scope: input is taken as usual.
    bool Suspended() const { return m_suspended; }

private:
    bool m_suspended = false;
};
