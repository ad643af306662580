// Which language Krelvo speaks, and the translators that make it speak it. The texts are written in
// Japanese in the sources; translations/krelvo_en.ts gives them in English.
#pragma once

#include <QByteArray>
#include <QString>

class QCoreApplication;

namespace i18n {

enum class Language { Japanese, English };

// The desktop's language variables, as gettext reads them.
struct LocaleEnvironment {
    QByteArray language;   // LANGUAGE: a colon list of languages in order of preference
    QByteArray lcAll;      // LC_ALL
    QByteArray lcMessages; // LC_MESSAGES
    QByteArray lang;       // LANG
    // This process's own.
    static LocaleEnvironment current();
};

// The language for a setting: "ja" and "en" force theirs; anything else ("auto", the default) asks
// the desktop, the way gettext chooses a catalogue:
// - the locale of messages is the first non-empty of LC_ALL, LC_MESSAGES and LANG;
// - when that locale is C or POSIX (also with a codeset, C.UTF-8), or none is set, Japanese, and
//   LANGUAGE is ignored, as gettext ignores it there;
// - otherwise a non-empty LANGUAGE decides: its first entry that is English or Japanese wins; one
//   that names neither (de:fr) leaves the texts as written, Japanese;
// - otherwise the locale's own language: English for en (en_GB.UTF-8, en@quot), else Japanese.
// An entry's language is what comes before its territory, codeset or modifier ("en" in
// "en_US.UTF-8@euro"), compared as written: only "en" is English and only "ja" is Japanese.
Language chooseLanguage(const QString& setting, const LocaleEnvironment& env);

// The folder the program's translations are read from: translations/ in the folder of its pictures
// (beside the executable in a build tree or portable copy, share/krelvo/ when installed).
// Needs a core application.
QString translationFolder();

// Speaks `language` from now on: every text made afterwards through Qt's translation system comes
// in it, Qt's own dialog texts with them (qtbase_ja for Japanese when Qt's translations are
// installed, Qt's own English otherwise). Replaces whatever an earlier call installed. When the
// English texts cannot be read (a copy without its translations folder) the program speaks
// Japanese, so no screen mixes the two. Returns the language now spoken.
Language install(QCoreApplication& app, Language language);
// The same for a setting, chosen by chooseLanguage with this process's environment.
Language install(QCoreApplication& app, const QString& setting);

// `source` of `context` (a literal marked with QT_TRANSLATE_NOOP) for a line printed where the
// translators may not be in place yet: an option refused as the program starts, no display to be
// reached while the application is made. Once install() has run for the application of the
// moment, its language; before, the environment's choice, read straight from the translation file
// (which needs a core application to be found; without one, the text as written).
QString translateEarly(const char* context, const char* source);

} // namespace i18n
