/*
 * Points descriptor 1 at a temporary file and back, flushing stdio before each switch so buffered
 * text lands on the side it was written for.
 */
#include "support/StdoutCapture.h"

#include <QFile>

#include <cstdio>
#include <sstream>

#include <unistd.h>

namespace testsupport {

StdoutCapture::StdoutCapture() {
  if (!file_.open()) return;
  std::fflush(stdout);
  savedDescriptor_ = ::dup(STDOUT_FILENO);
  ::dup2(file_.handle(), STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture() {
  if (savedDescriptor_ < 0) return;
  std::fflush(stdout);
  ::dup2(savedDescriptor_, STDOUT_FILENO);
  ::close(savedDescriptor_);
}

std::string StdoutCapture::text() const {
  std::fflush(stdout);
  // Reads through a second handle, because descriptor 1 shares file_'s offset and seeking there
  // would move later output.
  QFile reader(file_.fileName());
  if (!reader.open(QIODevice::ReadOnly)) return {};
  return reader.readAll().toStdString();
}

int StdoutCapture::count(const std::string& line) const {
  std::istringstream lines(text());
  int found = 0;
  for (std::string each; std::getline(lines, each);) {
    if (each == line) ++found;
  }
  return found;
}

}  // namespace testsupport
