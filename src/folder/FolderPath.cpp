/*
 * Checks absolute '/' paths one component at a time, creates their missing levels and reports
 * problems in message boxes. ValidateFolder first runs MakeFolderPath in check-only mode, so an
 * invalid component is found before anything is created. It then asks the user and runs
 * MakeFolderPath again to create the levels.
 */
#include "FolderPath.h"

#include "DialogTemplate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace {

const QChar Separator = QLatin1Char('/');

bool Exists(const QString &path)
{
    // A file of that name counts as well as a folder.
    return QFileInfo::exists(path);
}

int ShowMessage(QWidget *parent, QMessageBox::Icon icon, const char *text, const QString &path,
                QMessageBox::StandardButtons buttons)
{
    // The path replaces %s only after translation, so each translation keeps the placeholder
    // wherever its wording needs it.
    QMessageBox box(icon, DialogTemplate::MessageCaption(),
                    QCoreApplication::translate("FolderPath", text).replace(QStringLiteral("%s"), path),
                    buttons, parent);
    // The path is shown as typed, never interpreted as markup.
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

void ShowFailure(QWidget *parent, int rc, const QString &path)
{
    // Code 1 means an invalid path; any other code is reported as a creation failure.
    ShowMessage(parent, QMessageBox::Warning,
                rc == 1 ? QT_TRANSLATE_NOOP("FolderPath", "The folder:\n\n%s\n\nis invalid. Please reenter.")
                        : QT_TRANSLATE_NOOP("FolderPath",
                                            "The folder:\n\n%s\n\ncan not be created. Please double check."),
                path, QMessageBox::Ok);
}

} // namespace

int IsValidFolderName(const QString &component)
{
    if (component.isEmpty())
        return 0;
    static const QString edgeChars = QStringLiteral("\t .");
    // ".config" and "name " give 0 here, "a:b" gives 0 in the loop below, and "docs" gives 1.
    if (edgeChars.contains(component.front()) || edgeChars.contains(component.back()))
        return 0;
    static const QString forbidden = QStringLiteral("\"*/:<>?\\|");
    for (const QChar c : component) {
        if (forbidden.contains(c))
            return 0;
    }
    return 1;
}

int MakeFolderPath(const QString &path, bool checkOnly)
{
    // Empty or relative paths, such as "home/x", are invalid.
    if (path.isEmpty() || path.front() != Separator)
        return 1;
    // The root alone is valid; in creation mode it succeeds only because it already exists.
    if (path.size() == 1)
        return checkOnly || Exists(path) ? 0 : 2;

    // Walk the components after the root, creating each level before looking at the next one.
    qsizetype start = 1;
    for (;;) {
        qsizetype end = path.indexOf(Separator, start);
        if (end < 0)
            end = path.size();
        // An empty component, as in "//a", fails here.
        if (!IsValidFolderName(path.mid(start, end - start)))
            return 1;
        // Levels are made from the root down, so the levels before an invalid component may
        // already exist when 1 is returned.
        if (!checkOnly) {
            const QString level = path.left(end);
            QDir().mkdir(level); // an existing level makes this fail; only the outcome counts
            if (!Exists(level))
                return 2;
        }
        // For "/a/b": "a" spans 1 to 2 and start moves to 3; no separator remains, so end is 4,
        // "b" is checked, and the loop returns 0.
        if (end == path.size())
            return 0;
        start = end + 1;
        if (start == path.size())
            return 1; // trailing separator
    }
}

int ValidateFolder(const QString &path, QWidget *parent)
{
    int rc = MakeFolderPath(path, true);
    if (rc != 0) {
        ShowFailure(parent, rc, path);
        return rc;
    }
    // Only a valid path gets here; one that already exists is accepted without asking.
    if (!Exists(path)) {
        const int answer = ShowMessage(
            parent, QMessageBox::Question,
            QT_TRANSLATE_NOOP("FolderPath", "The folder:\n\n%s\n\ndoes not exist. Do you want the "
                                            "folder to be created?"),
            path, QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return -1;
        // The same path again, now creating each missing level.
        rc = MakeFolderPath(path, false);
        if (rc != 0) {
            ShowFailure(parent, rc, path);
            return rc;
        }
    }
    return 0;
}
