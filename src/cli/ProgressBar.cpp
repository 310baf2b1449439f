/*
 * Draws a one-line bar that is rewritten in place with a carriage return and an erase-line
 * sequence. Message clears the bar, prints its own line, then redraws the bar below it once Update
 * has run; Finish clears it for good. m_shown records whether the terminal holds a bar now, so
 * Clear writes nothing when none is shown.
 */
#include "ProgressBar.h"

#include "FileName.h"

#include <QByteArray>

using namespace Qt::StringLiterals;

namespace {

constexpr int BarWidth = 30;
constexpr int NameWidth = 32;

} // namespace

ProgressBar::ProgressBar(std::FILE *stream, qsizetype total, bool enabled)
    : m_stream(stream), m_total(total), m_enabled(enabled && total > 1)
{
}

void ProgressBar::Update(qsizetype done, const QString &name)
{
    m_done = done;
    m_name = name;
    m_started = true;
    if (m_enabled)
        Draw();
}

void ProgressBar::Message(const QString &text)
{
    Clear();
    const QByteArray line = FileName::Display(text).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), m_stream);
    if (m_enabled && m_started)
        Draw();
    std::fflush(m_stream);
}

void ProgressBar::Finish()
{
    Clear();
    std::fflush(m_stream);
}

void ProgressBar::Draw()
{
    // Cells filled, rounded down: 7 of 20 done fills 7 * 30 / 20 = 10 cells. A total of zero or
    // less shows the bar full.
    const qsizetype filled = m_total > 0 ? m_done * BarWidth / m_total : BarWidth;
    // Only the last path part is shown, cut to NameWidth characters: 29 of them plus "...".
    QString name = m_name.section(u'/', -1);
    if (name.size() > NameWidth)
        name = name.left(NameWidth - 3) + u"..."_s;
    const QString bar = u"\r\x1b[K["_s + QString(filled, u'#') + QString(BarWidth - filled, u' ') +
                        u"] %1/%2 %3"_s.arg(m_done).arg(m_total).arg(name);
    const QByteArray bytes = FileName::Display(bar).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_stream);
    std::fflush(m_stream);
    m_shown = true;
}

void ProgressBar::Clear()
{
    if (!m_shown)
        return;
    std::fputs("\r\x1b[K", m_stream);
    m_shown = false;
}
