// The scripted random source.
#include "support/ScriptedRandom.h"

#include <QTest>

ScriptedRandom::~ScriptedRandom()
{
    // A test that looked at misused() itself has already failed on it; one that did not must fail
    // too, or a wrong draw would pass unseen.
    if (misused() && !QTest::currentTestFailed())
        QTest::qFail(qPrintable(QStringLiteral("scripted random draws: ") + misuse_), __FILE__, __LINE__);
}

int ScriptedRandom::next(int n)
{
    ++drawn_;
    const auto misuse = [&](const QString& what) {
        if (misuse_.isEmpty())
            misuse_ = QStringLiteral("draw %1, Random(%2): %3").arg(drawn_).arg(n).arg(what);
        return 0;
    };
    if (draws_.empty())
        return misuse(QStringLiteral("none scripted"));
    const Draw d = draws_.front();
    draws_.pop_front();
    if (n != d.range)
        return misuse(QStringLiteral("scripted for Random(%1)").arg(d.range));
    if (d.value < 0 || d.value >= n)
        return misuse(QStringLiteral("scripted value %1 out of range").arg(d.value));
    return d.value;
}
