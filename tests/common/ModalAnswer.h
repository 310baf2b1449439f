#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

// Answers the next modal dialog (or popup menu) of type T once it is up: polls from the event loop
// that the dialog's exec() runs, then calls answer with it. The answer must close it. If nothing of
// that type shows up within the time bound, whatever modal window is up is closed so that the test
// cannot hang, and Answered() stays false.
template <typename T> class ModalAnswer
{
public:
    enum Source
    {
        Modal, // QApplication::activeModalWidget()
        Popup, // QApplication::activePopupWidget()
    };

    explicit ModalAnswer(std::function<void(T *)> answer, Source source = Modal, int timeoutMs = 20000)
        : m_state(std::make_shared<State>())
    {
        m_state->answer = std::move(answer);
        m_state->source = source;
        m_state->deadline = QDeadlineTimer(timeoutMs);
        Poll(m_state);
    }
    ~ModalAnswer() { m_state->done = true; }
    ModalAnswer(const ModalAnswer &) = delete;
    ModalAnswer &operator=(const ModalAnswer &) = delete;

    bool Answered() const { return m_state->answered; }

private:
    struct State
    {
        std::function<void(T *)> answer;
        Source source = Modal;
        QDeadlineTimer deadline;
        bool answered = false;
        bool done = false;
    };

    static void Poll(const std::shared_ptr<State> &state)
    {
        QTimer::singleShot(5, qApp, [state] {
            if (state->done) {
                return;
            }
            QWidget *up = state->source == Modal ? QApplication::activeModalWidget()
                                                 : QApplication::activePopupWidget();
            if (T *target = qobject_cast<T *>(up); target && target->isVisible()) {
                state->done = true;
                state->answered = true;
                state->answer(target);
                return;
            }
            if (state->deadline.hasExpired()) {
                state->done = true;
                if (QWidget *stuck = QApplication::activePopupWidget()) {
                    stuck->close();
                }
                if (QWidget *stuck = QApplication::activeModalWidget()) {
                    stuck->close();
                }
                return;
            }
            Poll(state);
        });
    }

    std::shared_ptr<State> m_state;
};
