#pragma once

#include <QStatusBar>

class QLabel;
class QPushButton;

// The main dialog's status bar: one text part across the whole width, and the Open button
// ("打开", hidden until an output exists) at the right end of that part.
class COutputStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    enum ControlId
    {
        IdStatusBar = 0,
        IdOpen = 28912,
    };

    explicit COutputStatusBar(const QFont &font, QWidget *parent);

    // Text of part 0.
    void SetText(const QString &text);
    QString Text() const;

    QPushButton *OpenButton() const { return m_openButton; }

signals:
    // The Open button was clicked; the dialog decides what to open.
    void OpenRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void PlaceOpenButton();

    QLabel *m_part;
    QPushButton *m_openButton;
};
