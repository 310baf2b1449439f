#include "COutputStatusBar.h"

#include "DialogTemplate.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

COutputStatusBar::COutputStatusBar(const QFont &font, QWidget *parent)
    : QStatusBar(parent), m_part(new QLabel(this)), m_openButton(new QPushButton(tr("打开"), this)),
      m_progress(new QProgressBar(this)), m_cancelButton(new QPushButton(tr("取消"), this))
{
    DialogTemplate::SetControlId(this, IdStatusBar);
    setFont(font);
    setSizeGripEnabled(false);
    m_part->setFont(font);
    m_part->setTextFormat(Qt::PlainText);
    m_part->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    addWidget(m_part, 1);

    // Beside the text part, taking space only while shown.
    DialogTemplate::SetControlId(m_progress, IdProgress);
    m_progress->setFont(font);
    m_progress->setAccessibleName(tr("进度"));
    m_progress->setFormat(QStringLiteral("%v / %m"));
    m_progress->setFixedWidth(fontMetrics().horizontalAdvance(u'0') * 24);
    m_progress->hide();
    addPermanentWidget(m_progress);
    DialogTemplate::SetControlId(m_cancelButton, IdCancel);
    m_cancelButton->setFont(font);
    m_cancelButton->setAutoDefault(false);
    m_cancelButton->hide();
    addPermanentWidget(m_cancelButton);
    connect(m_cancelButton, &QPushButton::clicked, this, &COutputStatusBar::cancelRequested);

    // A child of the status bar rather than a dialog control, placed over the part's right end.
    DialogTemplate::SetControlId(m_openButton, IdOpen);
    m_openButton->setFont(font);
    m_openButton->setAutoDefault(false);
    m_openButton->hide();
    connect(m_openButton, &QPushButton::clicked, this, &COutputStatusBar::openRequested);
    PlaceOpenButton();
}

void COutputStatusBar::SetText(const QString &text, const QString &reason)
{
    m_part->setText(text);
    // On the bar too: it is what a pointer rests on beside the part, and what the bar announces.
    for (QWidget *widget : {static_cast<QWidget *>(m_part), static_cast<QWidget *>(this)}) {
        widget->setToolTip(reason);
        widget->setAccessibleDescription(reason);
    }
}

QString COutputStatusBar::Text() const
{
    return m_part->text();
}

QString COutputStatusBar::Reason() const
{
    return m_part->toolTip();
}

void COutputStatusBar::ShowProgress(int done, int total, bool cancellable, bool cancelling)
{
    total = std::max(total, 0);
    m_progress->setRange(0, total);
    m_progress->setValue(total > 0 ? std::clamp(done, 0, total) : 0);
    m_progress->show();
    m_cancelButton->setEnabled(!cancelling);
    m_cancelButton->setVisible(cancellable);
}

void COutputStatusBar::HideProgress()
{
    m_progress->hide();
    m_cancelButton->hide();
}

void COutputStatusBar::resizeEvent(QResizeEvent *event)
{
    QStatusBar::resizeEvent(event);
    PlaceOpenButton();
}

void COutputStatusBar::PlaceOpenButton()
{
    // Part 0 spans the bar below its top border; the button takes right - 42 ... right - 2 of it.
    const QRect part = rect().adjusted(0, 2, 0, 0);
    const int right = part.x() + part.width(); // first pixel past the part
    m_openButton->setGeometry(right - 42, part.top(), 40, part.height());
    m_openButton->raise();
}
