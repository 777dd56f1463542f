#pragma once

#include <QString>
#include <QStringList>

// The FreeRDP command line of a session and its two retry variants. Each
// element goes to the client as one argument, never through a shell, so no
// element is quoted or escaped. The password is not among them: every local
// user can read a command line, so the client reads the password from its
// standard input (FreeRDPPasswordInput).
namespace FreeRDPArguments {

// Where the command line would carry "/p:" and the password: the client
// reads the password from standard input before it connects.
inline const QString kPasswordFromStandardInput = QStringLiteral("/from-stdin:force");

struct SessionInputs {
  QString address;  // as typed or delivered
  qint64 port = 4300;
  QString username;
  QString resolution;
  bool enableSound = true;
};

// "/v:", "/u:", "/from-stdin:force", "/size:", "+clipboard", "/title:Osku",
// and "/sound" when sound is on.
QStringList firstAttempt(const SessionInputs& inputs);

// The "/v:" value: the address exactly as typed or delivered (an IPv6 address
// without brackets), ":" and the port.
QString serverOption(const QString& address, qint64 port);

// The list with every "/cert:..." argument (any case) replaced by "/cert:tofu" at the end.
QStringList certificateVariant(const QStringList& arguments);

// The list with every "/sec:..." argument (any case) replaced by "/sec:tls" at the end.
QStringList tlsVariant(const QStringList& arguments);

}  // namespace FreeRDPArguments
