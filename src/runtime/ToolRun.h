#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace OskuBundledRuntime {

// Runs a tool to its end with the given environment, blocking the caller for
// at most limit; one still running then is killed. Its standard input is
// empty and its error output is dropped. Gives the tool's standard output
// when it ended with status 0, and nothing otherwise.
std::optional<QByteArray> runToolToEnd(const QString& program, const QStringList& arguments,
                                       const QProcessEnvironment& environment, std::chrono::milliseconds limit);

}  // namespace OskuBundledRuntime
