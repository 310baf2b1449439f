#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTreeView;

// Folder chooser: a folder tree with a path edit above it. OK is only let through when ValidateFolder
// accepts the edit's text, which may create the folder after asking the user.
//
//   CFolderDialog dlg(caption, prompt, folder, editable, this);
//   if (dlg.DoModal() == 1)
//       folder = dlg.Result();
class CFolderDialog : public QDialog
{
    Q_OBJECT

public:
    enum ControlId
    {
        IdOk = 1,
        IdCancel = 2,
        IdTree = 14145,
        IdStatus = 14147,
        IdEdit = 14148,
    };

    // initialFolder: the folder selected (and unfolded) when the chooser opens; std::nullopt selects
    // the current directory, an empty text the home folder, the desktop's usual starting place; "/"
    // stays the top of the tree either way. editable: whether the user may type a path (possibly of a
    // folder still to be created) instead of picking one.
    CFolderDialog(const QString &caption, const QString &prompt, const std::optional<QString> &initialFolder,
                  bool editable, QWidget *owner = nullptr);

    // Runs the chooser; 1 when a folder was accepted, -1 otherwise.
    int DoModal();
    // The accepted path; meaningful after DoModal() returned 1.
    QString Result() const { return m_result; }

    // OK: closes only when the edit holds a folder that exists or was created.
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void SelectInitialFolder();
    void OnCurrentFolderChanged(const QModelIndex &current);
    void OnEditChanged(const QString &text);
    void KeepInitialFolderInView();

    std::optional<QString> m_initialFolder;
    bool m_editable;
    QString m_result;
    bool m_accepted = false;
    bool m_initialSelectionDone = false;
    QString m_initialSelection; // folder whose row is kept in view while its parents load

    QFileSystemModel *m_model;
    QLineEdit *m_edit;
    QTreeView *m_tree;
    QLabel *m_status;
    QPushButton *m_ok;
};
