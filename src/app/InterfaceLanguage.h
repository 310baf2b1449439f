#pragma once

#include <QStringList>

class QCoreApplication;

// The language the window speaks. Its texts are written in Chinese; a user whose first interface
// language is another one gets them in English (the translation compiled into the program). The
// C and POSIX locales keep Chinese, the program's own language.
class InterfaceLanguage
{
public:
    // True when the first of uiLanguages (as QLocale::uiLanguages() gives them) is neither Chinese
    // nor the C locale.
    static bool IsEnglish(const QStringList &uiLanguages);

    // Installs the texts for uiLanguages into app: the English translation where IsEnglish() says,
    // and Qt's own texts of its standard buttons and dialogs in the first language, as the
    // desktop's other programs show them. Returns true when the interface is English.
    static bool Install(QCoreApplication &app, const QStringList &uiLanguages);
    // The same for the user's own languages.
    static bool Install(QCoreApplication &app);

    // Where the English translation is compiled into the program.
    static constexpr char EnglishPath[] = ":/tavoline/translations/tavoline_en.qm";
};
