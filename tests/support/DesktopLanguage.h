// A desktop of another language for the span of a scope: the language variables as a test sets
// them, and the test's own again after (the tests run under LANG=C.UTF-8, which speaks Japanese).
// The lines made before the translators are installed follow these variables; once a test installs
// them (i18n::install), that language holds instead.
#pragma once

#include "support/ScopedEnv.h"

#include <QByteArray>

#include <optional>

class DesktopLanguage {
public:
    // `lang` as LANG, with LANGUAGE, LC_ALL and LC_MESSAGES unset so that LANG alone decides.
    explicit DesktopLanguage(const QByteArray& lang)
        : env_{{"LANGUAGE", std::nullopt}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}, {"LANG", lang}}
    {}

private:
    ScopedEnv env_;
};
