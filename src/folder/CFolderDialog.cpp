/*
 * Lets the user pick a local folder, either from a tree of directories or, when editable, by
 * typing a path. Picking a folder in the tree writes its path into the edit. OK hands the edit's
 * text to ValidateFolder and closes only when that returns 0. On the first show the initial folder
 * is selected. While the model's listings load in the background, it is scrolled back to the
 * centre again and again, until the user picks another folder or scrolls.
 */
#include "CFolderDialog.h"

#include "DialogTemplate.h"
#include "FolderPath.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

CFolderDialog::CFolderDialog(const QString &caption, const QString &prompt,
                             const std::optional<QString> &initialFolder, bool editable, QWidget *owner)
    : QDialog(owner), m_initialFolder(initialFolder), m_editable(editable)
{
    if (!caption.isEmpty())
        setWindowTitle(caption);

    auto *promptLabel = new QLabel(prompt, this);
    promptLabel->setWordWrap(true);
    promptLabel->setTextFormat(Qt::PlainText);

    m_edit = new QLineEdit(this);
    DialogTemplate::SetControlId(m_edit, IdEdit);
    m_edit->setAccessibleName(prompt);
    m_edit->setEnabled(editable);
    promptLabel->setBuddy(m_edit);

    m_model = new QFileSystemModel(this);
    // Only directories are listed, without the . and .. entries.
    m_model->setFilter(QDir::Dirs | QDir::NoDotAndDotDot);
    m_model->setRootPath(QStringLiteral("/"));

    m_tree = new QTreeView(this);
    DialogTemplate::SetControlId(m_tree, IdTree);
    m_tree->setAccessibleName(tr("文件夹"));
    m_tree->setModel(m_model);
    m_tree->setHeaderHidden(true);
    // Columns after the first are hidden, so only the folder names show.
    for (int column = 1; column < m_model->columnCount(); ++column)
        m_tree->hideColumn(column);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Sizing the name column to its contents, with no stretch, lets long names scroll sideways
    // rather than being cut short.
    m_tree->header()->setStretchLastSection(false);

    // Kept for the control id only; the path is shown in the edit.
    m_status = new QLabel(this);
    DialogTemplate::SetControlId(m_status, IdStatus);
    m_status->setTextFormat(Qt::PlainText);
    m_status->hide();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    DialogTemplate::SetControlId(m_ok, IdOk);
    DialogTemplate::SetControlId(buttons->button(QDialogButtonBox::Cancel), IdCancel);
    // OK stays off until a folder is current in the tree or, when editable, text is typed.
    m_ok->setEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(promptLabel);
    layout->addWidget(m_edit);
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_status);
    layout->addWidget(buttons);
    resize(420, 460);

    connect(buttons, &QDialogButtonBox::accepted, this, &CFolderDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFolderDialog::reject);
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &CFolderDialog::OnCurrentFolderChanged);
    connect(m_edit, &QLineEdit::textChanged, this, &CFolderDialog::OnEditChanged);
    // Rows arrive and get sorted while the listings above the initial folder load; keep it in view until
    // the user selects or scrolls elsewhere.
    connect(m_model, &QFileSystemModel::directoryLoaded, this, &CFolderDialog::KeepInitialFolderInView);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &CFolderDialog::KeepInitialFolderInView);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &CFolderDialog::KeepInitialFolderInView);
    // actionTriggered fires only for the user's own scrolling, so the scrollTo calls in
    // KeepInitialFolderInView do not stop themselves.
    connect(m_tree->verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this] { m_initialSelection.clear(); });
}

int CFolderDialog::DoModal()
{
    m_accepted = false;
    exec();
    // Only a validated accept sets m_accepted; closing in any other way gives -1.
    return m_accepted ? 1 : -1;
}

void CFolderDialog::accept()
{
    m_result = m_edit->text();
    // On refusal the dialog stays open and focus goes back to the edit so the path can be
    // corrected.
    if (ValidateFolder(m_result, this) == 0) {
        m_accepted = true;
        QDialog::accept();
        return;
    }
    m_edit->setFocus();
}

void CFolderDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show selects, so a dialog shown again keeps what the user chose.
    if (!m_initialSelectionDone) {
        m_initialSelectionDone = true;
        SelectInitialFolder();
    }
}

void CFolderDialog::SelectInitialFolder()
{
    QString folder = m_initialFolder.value_or(QDir::currentPath());
    // With no initial folder given, the current directory is used, and if that comes back empty,
    // the home folder.
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QModelIndex index = m_model->index(folder);
    // A path the model cannot find selects nothing, which leaves OK off.
    if (!index.isValid())
        return;
    // The path is stored in the model's own form, so the comparison in KeepInitialFolderInView can
    // match it exactly.
    m_initialSelection = m_model->filePath(index);
    // This fires OnCurrentFolderChanged, which fills the edit.
    m_tree->setCurrentIndex(index);
    m_tree->expand(index);
    m_tree->scrollTo(index, QAbstractItemView::PositionAtCenter); // also expands the parents
}

void CFolderDialog::KeepInitialFolderInView()
{
    if (m_initialSelection.isEmpty())
        return;
    const QModelIndex current = m_tree->currentIndex();
    // Once the user has moved to another folder, the initial one stops being kept in view for
    // good.
    if (!current.isValid() || m_model->filePath(current) != m_initialSelection) {
        m_initialSelection.clear();
        return;
    }
    m_tree->scrollTo(current, QAbstractItemView::PositionAtCenter);
}

void CFolderDialog::OnCurrentFolderChanged(const QModelIndex &current)
{
    QString path = current.isValid() ? m_model->filePath(current) : QString();
    // An empty path disables OK, and empties the edit as well.
    if (!path.startsWith(QLatin1Char('/')))
        path.clear(); // only local absolute paths can be taken
    m_ok->setEnabled(!path.isEmpty());
    m_status->setText(path);
    m_edit->setText(path);
}

void CFolderDialog::OnEditChanged(const QString &text)
{
    // When editing is allowed, any non-empty text enables OK; whether it is a folder is checked
    // only on accept.
    if (m_editable)
        m_ok->setEnabled(!text.isEmpty());
}
