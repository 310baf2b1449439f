#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QTimer>

// Answers the message boxes a test provokes, in order, and records what each one showed. It watches for
// the modal box while the code under test sits in the box's own event loop.
class MessageBoxAnswerer
{
public:
    struct Seen
    {
        QString caption;
        QMessageBox::Icon icon;
        QString text;
        QMessageBox::StandardButtons buttons;
        Qt::TextFormat format;
    };

    explicit MessageBoxAnswerer(QList<QMessageBox::StandardButton> answers) : m_answers(std::move(answers))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }

    const QList<Seen> &seen() const { return m_seen; }
    bool done() const { return m_answers.isEmpty(); }

private:
    void Poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // A box that was answered is hidden at once, so a visible one is always a new one.
        if (!box || !box->isVisible())
            return;
        m_seen.append(
            {box->windowTitle(), box->icon(), box->text(), box->standardButtons(), box->textFormat()});
        // An unexpected box is closed all the same so that the test cannot hang; the count shows it.
        const QMessageBox::StandardButton answer =
            m_answers.isEmpty() ? QMessageBox::NoButton : m_answers.takeFirst();
        QAbstractButton *button = box->button(answer);
        if (button)
            button->click();
        else
            box->done(QMessageBox::NoButton);
    }

    QList<QMessageBox::StandardButton> m_answers;
    QList<Seen> m_seen;
    QTimer m_timer;
};
