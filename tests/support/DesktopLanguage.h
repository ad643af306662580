// A desktop of another language for the span of a scope: the language variables as a test sets
// them, and the test's own again after (the tests run under LANG=C.UTF-8, which speaks Japanese).
// The lines made before the translators are installed follow these variables; once a test installs
// them (i18n::install), that language holds instead.
#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <optional>
#include <utility>

class DesktopLanguage {
public:
    // `lang` as LANG, with LANGUAGE, LC_ALL and LC_MESSAGES unset so that LANG alone decides.
    explicit DesktopLanguage(const QByteArray& lang)
    {
        for (const char* name : names) {
            saved_.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
            qunsetenv(name);
        }
        qputenv("LANG", lang);
    }
    ~DesktopLanguage()
    {
        for (const auto& [name, value] : std::as_const(saved_)) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    DesktopLanguage(const DesktopLanguage&) = delete;
    DesktopLanguage& operator=(const DesktopLanguage&) = delete;

private:
    static constexpr const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    QList<std::pair<const char*, std::optional<QByteArray>>> saved_;
};
