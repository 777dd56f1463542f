#pragma once

#include <QByteArray>
#include <QString>

// The password as the FreeRDP client reads it with "/from-stdin:force": one
// line on its standard input, after the client's "Password: " prompt on its
// error output. The password never goes on the command line, where every
// local user could read it from /proc.
namespace FreeRDPPasswordInput {

// The client reads the password into a 512-byte buffer and keeps at most 511
// bytes of it; the rest of the line is dropped without a word.
inline constexpr qsizetype kLongestPasswordBytes = 511;

// True when the client's line read takes the password whole: no line break
// (FreeRDP 2 ends the line at a line feed, FreeRDP 3 at a carriage return
// too), no NUL (which ends the text it hands on), no broken UTF-16 character
// and at most kLongestPasswordBytes bytes of UTF-8.
bool fitsTheClient(const QString& password);

// What the client's standard input receives: the password in UTF-8 and the
// line feed that ends the read.
QByteArray payload(const QString& password);

// The client's error output without the password prompt it writes there
// before anything else: a prompt is not an error.
QByteArray withoutPrompt(const QByteArray& errorOutput);

}  // namespace FreeRDPPasswordInput
