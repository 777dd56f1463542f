#pragma once

#include <QTemporaryFile>

#include <string>

namespace testsupport {

// Sends the process's standard output (file descriptor 1) to a scratch file
// while it lives, so a test can read console lines as they are written.
class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // Everything written so far.
  std::string text() const;
  // How often line appears as a whole line.
  int count(const std::string& line) const;

 private:
  QTemporaryFile file_;
  int savedDescriptor_ = -1;
};

}  // namespace testsupport
