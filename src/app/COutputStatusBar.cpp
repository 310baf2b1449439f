#include "COutputStatusBar.h"

#include "DialogTemplate.h"

#include <QLabel>
#include <QPushButton>

COutputStatusBar::COutputStatusBar(const QFont &font, QWidget *parent)
    : QStatusBar(parent), m_part(new QLabel(this)),
      m_openButton(new QPushButton(QStringLiteral("打开"), this))
{
    DialogTemplate::SetControlId(this, IdStatusBar);
    setFont(font);
    setSizeGripEnabled(false);
    m_part->setFont(font);
    m_part->setTextFormat(Qt::PlainText);
    m_part->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    addWidget(m_part, 1);

    // A child of the status bar rather than a dialog control, placed over the part's right end.
    DialogTemplate::SetControlId(m_openButton, IdOpen);
    m_openButton->setFont(font);
    m_openButton->setAutoDefault(false);
    m_openButton->hide();
    connect(m_openButton, &QPushButton::clicked, this, &COutputStatusBar::OpenRequested);
    PlaceOpenButton();
}

void COutputStatusBar::SetText(const QString &text)
{
    m_part->setText(text);
}

QString COutputStatusBar::Text() const
{
    return m_part->text();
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
