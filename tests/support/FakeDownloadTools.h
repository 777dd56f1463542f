#pragma once

#include <QString>
#include <QStringList>

namespace testsupport {

class RuntimeSetupFixture;

// Stand-ins for curl and pkgutil that the setup's shells read through
// BASH_ENV (set while this lives). Each download writes "begin <shell pid>"
// and "end <shell pid>" to log(); while hold() exists it waits on a child of
// its own (one that outlasts any test's wait, so a quit that the download
// holds shows), whose id it writes to sleeper(); once failDownloads() was called it
// fails (see also holdAfterTheNextFailure()), otherwise it delivers a package (a tar archive, which the pkgutil
// stand-in unpacks) holding a display server that creates its socket in the
// fixture's socket folder.
class FakeDownloadTools {
 public:
  explicit FakeDownloadTools(const RuntimeSetupFixture& fixture);
  ~FakeDownloadTools();
  FakeDownloadTools(const FakeDownloadTools&) = delete;
  FakeDownloadTools& operator=(const FakeDownloadTools&) = delete;

  QString log() const { return path("downloads.log"); }
  QString hold() const { return path("hold"); }
  QString sleeper() const { return path("sleeper.pid"); }
  void failDownloads() const;
  // The next failing download creates hold(), so the one after it waits.
  void holdAfterTheNextFailure() const;
  QStringList logLines() const;
  // The id of the waiting download's child, once it has started (else 0).
  qint64 sleeperId() const;

 private:
  QString path(const char* name) const { return folder_ + u'/' + QLatin1String(name); }

  QString folder_;
};

}  // namespace testsupport
