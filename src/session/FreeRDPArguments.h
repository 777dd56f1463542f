#pragma once

#include <QString>
#include <QStringList>

// The FreeRDP command line of a session and its two retry variants. Each
// element goes to the client as one argument, never through a shell, so no
// element is quoted or escaped.
namespace FreeRDPArguments {

struct SessionInputs {
  QString address;  // as typed or delivered
  qint64 port = 4300;
  QString username;
  QString password;
  QString resolution;
  bool enableSound = true;
};

// "/v:", "/u:", "/p:", "/size:", "+clipboard", "/title:Osku", and "/sound"
// when sound is on.
QStringList firstAttempt(const SessionInputs& inputs);

// The "/v:" value. The client splits host and port at the first ":", so an
// IPv6 address goes in brackets; everything else is written as given.
QString serverOption(const QString& address, qint64 port);

// The list with every "/cert:..." argument (any case) replaced by "/cert:tofu" at the end.
QStringList certificateVariant(const QStringList& arguments);

// The list with every "/sec:..." argument (any case) replaced by "/sec:tls" at the end.
QStringList tlsVariant(const QStringList& arguments);

}  // namespace FreeRDPArguments
