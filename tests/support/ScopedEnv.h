// Environment variables changed for the span of a scope: each set (an empty value is still set) or
// unset, and each put back exactly as it was after, set, set but empty, or unset.
#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <initializer_list>
#include <optional>
#include <utility>

class ScopedEnv {
public:
    // A variable's value for the scope; std::nullopt unsets it.
    using Value = std::optional<QByteArray>;

    ScopedEnv(const char* name, Value value) : ScopedEnv({{name, std::move(value)}}) {}
    // Several at once, changed in order and put back in the reverse order, so that a name given
    // twice still ends as it was before the first.
    ScopedEnv(std::initializer_list<std::pair<const char*, Value>> changes)
    {
        for (const auto& [name, value] : changes) {
            saved_.append({name, qEnvironmentVariableIsSet(name) ? Value(qgetenv(name)) : std::nullopt});
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    ~ScopedEnv()
    {
        for (auto it = saved_.crbegin(); it != saved_.crend(); ++it) {
            if (it->second)
                qputenv(it->first, *it->second);
            else
                qunsetenv(it->first);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QList<std::pair<const char*, Value>> saved_;
};
