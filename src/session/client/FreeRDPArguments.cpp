/*
 * Builds the argument list of a first attempt and derives each retry list from an existing one by
 * swapping a single option. The other arguments keep their order, so one variant can be applied on
 * top of the other.
 */
#include "session/client/FreeRDPArguments.h"

namespace FreeRDPArguments {

namespace {

// The prefix must be lower case, because only the argument is lowered: "/CERT:ignore" matches
// "/cert:" and is left out.
QStringList withOptionReplaced(const QStringList& arguments, const QString& prefix, const QString& replacement) {
  QStringList result;
  for (const QString& argument : arguments) {
    if (!argument.toLower().startsWith(prefix)) result << argument;
  }
  // Added even when nothing matched, as happens with the list from firstAttempt, which holds
  // neither "/cert:" nor "/sec:".
  result << replacement;
  return result;
}

}  // namespace

QString serverOption(const QString& address, qint64 port) {
  return QStringLiteral("/v:") + address + u':' + QString::number(port);
}

QStringList firstAttempt(const SessionInputs& inputs) {
  QStringList arguments{serverOption(inputs.address, inputs.port),
                        QStringLiteral("/u:") + inputs.username,
                        kPasswordFromStandardInput,
                        QStringLiteral("/size:") + inputs.resolution,
                        QStringLiteral("+clipboard"),
                        QStringLiteral("/title:Osku")};
  if (inputs.enableSound) arguments << QStringLiteral("/sound");
  return arguments;
}

QStringList certificateVariant(const QStringList& arguments) {
  return withOptionReplaced(arguments, QStringLiteral("/cert:"), QStringLiteral("/cert:tofu"));
}

QStringList tlsVariant(const QStringList& arguments) {
  return withOptionReplaced(arguments, QStringLiteral("/sec:"), QStringLiteral("/sec:tls"));
}

}  // namespace FreeRDPArguments
