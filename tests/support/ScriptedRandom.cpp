// The scripted random source.
#include "support/ScriptedRandom.h"

int ScriptedRandom::next(int n)
{
    ++drawn_;
    if (values_.empty()) {
        misused_ = true;
        return 0;
    }
    const int v = values_.front();
    values_.pop_front();
    if (v < 0 || v >= n) {
        misused_ = true;
        return 0;
    }
    return v;
}
