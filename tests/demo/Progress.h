#pragma once

#include <QString>

#include <cstdio>

namespace demo {

// One progress line of the demo on standard output, written at once.
inline void say(const QString& line) {
  std::fprintf(stdout, "demo: %s\n", line.toLocal8Bit().constData());
  std::fflush(stdout);
}

}  // namespace demo
