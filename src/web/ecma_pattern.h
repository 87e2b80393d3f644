#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace skysail {

// A capturing group of the pattern as written, and the repeated groups around it: ECMAScript
// clears a group's capture at each new iteration of a repetition that holds it, so a capture
// counts only when it lies inside the last iteration of every one of them.
struct EcmaGroup
{
    QStringList repeats; // the engine's groups that capture each repetition's last iteration
};

struct EcmaPattern
{
    QString pattern; // for the engine (PCRE2); group n of the original is named "g" + n
    std::vector<EcmaGroup> groups; // the original's groups, numbered from 1 at index 0
};

// An ECMAScript pattern translated for the engine, with the meaning a script engine gives it
// (what is translated and what is not is listed at the translator); nothing when ECMAScript
// refuses the pattern and the engine would read it otherwise.
std::optional<EcmaPattern> TranslateEcmaPattern(const QString& pattern, bool multiline);

} // namespace skysail
