#pragma once

#include <QObject>
#include <QString>

class COutputStatusBar;
class QPushButton;

// How the window looks while a batch runs: the batch button's text for each state, the picture
// in progress in the status bar, and how many of the folder's pictures are done.
class BatchPresenter : public QObject
{
    Q_OBJECT

public:
    BatchPresenter(QPushButton *button, COutputStatusBar *statusBar, QObject *parent = nullptr);

    void Started();
    // The batch has counted the entries it converts.
    void Counted(int entries);
    void Converting(const QString &input);
    void Stopping();
    void Ended();
    // Shows the batch's progress, done pictures of those counted, once they are counted; false
    // when it shows none.
    bool ShowProgress(int done);

signals:
    void progressChanged();

private:
    QPushButton *m_button;
    COutputStatusBar *m_statusBar;
    bool m_running = false;
    int m_entries = -1; // -1 before the batch has counted them
};
