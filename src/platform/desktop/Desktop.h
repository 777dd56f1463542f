#pragma once

#include <QUrl>

#include <functional>

namespace platform {

// Opens a web address in the default browser, or a file with the desktop's
// handler for its type. Whether the opening succeeds is not reported.
void openUrl(const QUrl& url);

// Tests replace the desktop's handler to see what would be opened; an empty
// function puts the real one back.
void setUrlOpenerForTests(std::function<void(const QUrl&)> opener);

}  // namespace platform
