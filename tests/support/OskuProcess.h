#pragma once

#include "support/RuntimeSetupFixture.h"

#include <QProcess>

#include <memory>

namespace testsupport {

// Starts the built Osku on the X display named displayName, with runtime's
// resources, deployment file (<scratch>/deployment.ini), settings folder
// (<scratch>/config) and temporary folder; `extra` adds to or replaces its environment.
std::unique_ptr<QProcess> startOsku(const QString& displayName, const RuntimeSetupFixture& runtime,
                                    QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels,
                                    const QProcessEnvironment& extra = {});

}  // namespace testsupport
