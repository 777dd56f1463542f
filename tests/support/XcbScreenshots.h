#pragma once

#include <QString>

class QWidget;

namespace testsupport {

// Screenshots of real windows need the xcb platform, which a test program
// cannot switch to once its application runs offscreen. So a test starts its
// own program again under a private Xvfb, running only the cases named by
// gtestFilter; those cases draw and save their windows. Answers the child's
// exit code (-1 when Xvfb or the child did not run).
int runCasesUnderXvfb(const QString& gtestFilter);

// True inside the program started by runCasesUnderXvfb.
bool isXvfbChild();

// Shows window, waits until the X server has drawn it, and saves what the
// screen shows of it as <binary dir>/screenshots/<name>.png. Answers the path,
// or an empty text when nothing was saved.
QString saveScreenshot(QWidget& window, const QString& name);

}  // namespace testsupport
