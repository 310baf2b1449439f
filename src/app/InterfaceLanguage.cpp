/*
 * Picks the interface language from the first UI language and installs translators into the
 * application. The program's English texts are loaded when that language is neither Chinese nor C,
 * and Qt's base texts are loaded for the first language in either case. A translator that fails to
 * load is deleted rather than installed.
 */
#include "InterfaceLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InterfaceLanguage::IsEnglish(const QStringList &uiLanguages)
{
    if (uiLanguages.isEmpty())
        return false;
    const QString &first = uiLanguages.constFirst();
    // These names are caught as strings before QLocale parses them.
    if (first == u"C" || first == u"POSIX")
        return false;
    const QLocale::Language language = QLocale(first).language();
    return language != QLocale::Chinese && language != QLocale::C;
}

bool InterfaceLanguage::Install(QCoreApplication &app, const QStringList &uiLanguages)
{
    const bool english = IsEnglish(uiLanguages);
    if (english) {
        auto *texts = new QTranslator(&app);
        // When the compiled-in file cannot be loaded, the Chinese texts stay, but the function
        // still returns true.
        if (texts->load(QString::fromLatin1(EnglishPath)))
            app.installTranslator(texts);
        else
            delete texts;
    }
    // Standard button texts (OK, Cancel, Yes, No) and Qt's own dialogs in the desktop's language,
    // as the system's own message boxes show them.
    auto *standard = new QTranslator(&app);
    // An empty list loads qtbase for the C locale.
    const QLocale locale(uiLanguages.value(0, QStringLiteral("C")));
    if (standard->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(standard);
    else
        delete standard;
    return english;
}

bool InterfaceLanguage::Install(QCoreApplication &app)
{
    return Install(app, QLocale::system().uiLanguages());
}
