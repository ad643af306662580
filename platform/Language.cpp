// The choice of language from the desktop's variables, and the translators installed for it.
#include "platform/Language.h"

#include "platform/Paths.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QList>
#include <QPointer>
#include <QTranslator>

#include <optional>

namespace i18n {

namespace {

// "en" of "en_US.UTF-8@euro": the part before the territory, the codeset and the modifier.
QByteArray languageOf(const QByteArray& entry)
{
    // The earliest mark wins whatever the order of the loop: in "ja.UTF-8@x" the dot at 2 beats
    // the @ at 8, giving "ja". An entry without marks is returned whole.
    qsizetype end = entry.size();
    for (const char mark : {'_', '.', '@'}) {
        const qsizetype at = entry.indexOf(mark);
        if (at >= 0 && at < end)
            end = at;
    }
    return entry.left(end);
}

// An unset locale counts as C, and so does "C.UTF-8", whose codeset is cut off before the
// comparison.
bool isCLocale(const QByteArray& locale)
{
    const QByteArray name = languageOf(locale);
    return locale.isEmpty() || name == "C" || name == "POSIX";
}

std::optional<Language> spoken(const QByteArray& entry)
{
    const QByteArray name = languageOf(entry);
    if (name == "en")
        return Language::English;
    if (name == "ja")
        return Language::Japanese;
    return std::nullopt;
}

// What install() put in place, owned by the application it was installed in.
QList<QPointer<QTranslator>>& installed()
{
    // The pointers turn null when the application deletes its translators, so install() never
    // deletes one twice.
    static QList<QPointer<QTranslator>> translators;
    return translators;
}

// The application install() last ran for; gone with it.
QPointer<QCoreApplication>& installedIn()
{
    static QPointer<QCoreApplication> app;
    return app;
}

} // namespace

LocaleEnvironment LocaleEnvironment::current()
{
    return {qgetenv("LANGUAGE"), qgetenv("LC_ALL"), qgetenv("LC_MESSAGES"), qgetenv("LANG")};
}

// A setting other than "en" or "ja" leaves the choice to the environment. With LANG "fr_FR.UTF-8"
// and LANGUAGE "fr:en" the result is English: "fr" is passed over and "en" is taken.
Language chooseLanguage(const QString& setting, const LocaleEnvironment& env)
{
    if (setting == QLatin1String("en"))
        return Language::English;
    if (setting == QLatin1String("ja"))
        return Language::Japanese;
    QByteArray locale;
    for (const QByteArray* variable : {&env.lcAll, &env.lcMessages, &env.lang})
        if (!variable->isEmpty()) {
            locale = *variable;
            break;
        }
    // Tested before LANGUAGE, so under a C locale that list is ignored.
    if (isCLocale(locale))
        return Language::Japanese;
    if (!env.language.isEmpty()) {
        for (const QByteArray& entry : env.language.split(':'))
            if (const auto language = spoken(entry))
                return *language;
        // A list naming neither language settles on Japanese without consulting the locale.
        return Language::Japanese;
    }
    return spoken(locale).value_or(Language::Japanese);
}

QString translationFolder()
{
    return assetFolder() + QStringLiteral("translations/");
}

// Returns the language really in place, which is Japanese when the English texts cannot be loaded.
// The earlier translators go first, so repeated calls do not pile up.
Language install(QCoreApplication& app, Language language)
{
    for (const QPointer<QTranslator>& t : std::as_const(installed()))
        if (t) {
            QCoreApplication::removeTranslator(t);
            delete t.data();
        }
    installed().clear();
    // Recorded even if no translator loads below, so translateEarly() stops choosing from the
    // environment once this has run.
    installedIn() = &app;

    auto* texts = new QTranslator(&app);
    if (language == Language::English && texts->load(QStringLiteral("krelvo_en"), translationFolder())) {
        QCoreApplication::installTranslator(texts);
        installed().append(texts);
        return Language::English;
    }
    delete texts;
    // Japanese: the program's texts as written, and Qt's own (the export dialog's labels and
    // buttons) in Japanese like them.
    auto* qtTexts = new QTranslator(&app);
    if (qtTexts->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qtTexts);
        installed().append(qtTexts);
    } else {
        // Qt's texts are optional: without them the language is still Japanese.
        delete qtTexts;
    }
    return Language::Japanese;
}

Language install(QCoreApplication& app, const QString& setting)
{
    return install(app, chooseLanguage(setting, LocaleEnvironment::current()));
}

// After install() has run for this application the installed translators answer. Before that the
// language comes from the environment alone, and a translator loaded for this one lookup is
// dropped again without being installed. With no application, no English file or no entry for the
// text, the source text is returned.
QString translateEarly(const char* context, const char* source)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && installedIn() == app)
        return QCoreApplication::translate(context, source);
    if (app && chooseLanguage(QStringLiteral("auto"), LocaleEnvironment::current()) == Language::English) {
        QTranslator texts;
        if (texts.load(QStringLiteral("krelvo_en"), translationFolder())) {
            const QString text = texts.translate(context, source);
            if (!text.isEmpty())
                return text;
        }
    }
    return QString::fromUtf8(source);
}

} // namespace i18n
