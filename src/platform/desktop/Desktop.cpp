/*
 * Passes URLs to the desktop's handler, or to a replacement kept in a function-local static for as
 * long as one is set.
 */
#include "platform/desktop/Desktop.h"

#include <QDesktopServices>

namespace platform {

namespace {

std::function<void(const QUrl&)>& testOpener() {
  static std::function<void(const QUrl&)> opener;
  return opener;
}

}  // namespace

void openUrl(const QUrl& url) {
  if (const auto& opener = testOpener()) {
    opener(url);
    return;
  }
  QDesktopServices::openUrl(url);
}

void setUrlOpenerForTests(std::function<void(const QUrl&)> opener) { testOpener() = std::move(opener); }

}  // namespace platform
