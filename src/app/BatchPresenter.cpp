/*
 * Mirrors a batch's states in the window: each call sets the batch button's text or the status
 * line, and the calls that move the count emit progressChanged, so the dialog asks ShowProgress
 * again, which draws only after Counted and before Ended.
 */
#include "BatchPresenter.h"

#include "CConverterDlg.h"
#include "COutputStatusBar.h"

#include <QPushButton>
#include <algorithm>

BatchPresenter::BatchPresenter(QPushButton *button, COutputStatusBar *statusBar, QObject *parent)
    : QObject(parent), m_button(button), m_statusBar(statusBar)
{
}

void BatchPresenter::Started()
{
    m_running = true;
    m_button->setText(CConverterDlg::tr("中止"));
    // Cleared so that no count from an earlier batch is drawn before this one has counted.
    m_entries = -1;
}

void BatchPresenter::Counted(int entries)
{
    m_entries = entries;
    emit progressChanged();
}

void BatchPresenter::Converting(const QString &input)
{
    m_statusBar->SetText(CConverterDlg::tr("正在转换: ") + input);
    emit progressChanged();
}

void BatchPresenter::Stopping()
{
    m_button->setText(CConverterDlg::tr("中止中..."));
}

void BatchPresenter::Ended()
{
    m_running = false;
    m_button->setText(CConverterDlg::tr("转换"));
    m_entries = -1;
    emit progressChanged();
}

bool BatchPresenter::ShowProgress(int done)
{
    if (!m_running || m_entries < 0)
        return false;
    m_statusBar->ShowProgress(done, m_entries, false);
    return true;
}
