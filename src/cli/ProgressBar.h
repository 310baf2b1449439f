#pragma once

#include <QString>
#include <cstdio>

// A one-line progress bar on a terminal. Messages printed through it appear above the bar.
// When disabled, messages are printed plainly and the bar is never drawn.
class ProgressBar
{
public:
    ProgressBar(std::FILE *stream, qsizetype total, bool enabled);

    void Update(qsizetype done, const QString &name);
    void Message(const QString &text);
    // Removes the bar from the terminal.
    void Finish();

private:
    void Draw();
    void Clear();

    std::FILE *m_stream;
    qsizetype m_total;
    qsizetype m_done = 0;
    QString m_name;
    bool m_enabled;
    bool m_started = false; // drawn at least once: messages redraw it below them
    bool m_shown = false;
};
