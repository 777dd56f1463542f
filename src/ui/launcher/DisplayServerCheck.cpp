// The check before a launch that the display server application is installed,
// and the download of its disk image when it is not.
#include "ui/launcher/SessionLauncherView.h"

#include "platform/desktop/Desktop.h"
#include "platform/desktop/HostDisplay.h"
#include "platform/files/FileTests.h"
#include "platform/files/Folders.h"
#include "platform/settings/Deployment.h"
#include "platform/system/HostFacts.h"
#include "session/manager/RDPManager.h"
#include "ui/app/AlertPresenter.h"
#include "ui/launcher/FileDownload.h"

#include <QPointer>
#include <QUrl>

namespace {

const QString kDiskImageName = QStringLiteral("XQuartz.dmg");

// The disk image of the latest release, when the deployment's host forms a valid address.
std::optional<QUrl> diskImageAddress() {
  const QUrl url(QStringLiteral("https://") + platform::Deployment::current().diskImageDownloadHost +
                     QStringLiteral("/XQuartz/XQuartz/releases/latest/download/XQuartz.dmg"),
                 QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  return url;
}

// A download alert: one default button; then is called once it is dismissed.
void report(const QPointer<QWidget>& parent, const QString& title, const QString& text,
            std::function<void()> then = {}) {
  ui::AlertPresenter::current().present(parent.data(), title, text, {ui::kOkButton}, 0,
                                        [then = std::move(then)](int) {
                                          if (then) then();
                                        });
}

}  // namespace

void SessionLauncherView::handleLaunch() {
  const platform::HostFacts facts = platform::HostFacts::active();
  QStringList places = facts.displayServerApplicationPlaces;
  if (facts.desktopDisplayServesSessions) {
    if (const std::optional<QString> desktop = platform::localHostDisplaySocket()) places.prepend(*desktop);
  }
  for (const QString& place : places) {
    if (platform::exists(place)) {
      rdpManager_->launch();
      return;
    }
  }
  QPointer<SessionLauncherView> self(this);
  ui::AlertPresenter::current().present(
      this, QStringLiteral("XQuartz Required"),
      QStringLiteral("XQuartz is not installed.\n\nWould you like to download it now?"),
      {QStringLiteral("Download"), QStringLiteral("Cancel")}, 0, [self](int chosen) {
        if (chosen == 0 && self) self->downloadXQuartz();
      });
}

void SessionLauncherView::downloadXQuartz() {
  const std::optional<QUrl> address = diskImageAddress();
  if (!address) return;

  // The download outlives this screen; its alerts go to the screen while it exists.
  const QPointer<QWidget> parent(this);
  const QString folder = platform::Folders::downloads();
  if (folder.isEmpty()) {
    report(parent, QStringLiteral("Download Failed"),
           QStringLiteral("No Downloads folder is set up for your account, so XQuartz could not be saved."));
    return;
  }
  const QString destination = platform::joinPath(folder, kDiskImageName);
  ui::downloadFile(*address, destination, [parent, destination](const std::optional<QString>& failure) {
    if (failure) {
      report(parent, QStringLiteral("Download Failed"),
             failure->isEmpty() ? QStringLiteral("Unable to download XQuartz.") : *failure);
      return;
    }
    report(parent, QStringLiteral("Download Complete"),
           QStringLiteral("XQuartz has been downloaded.\n\nThe installer will now open."),
           [destination] { platform::openUrl(QUrl::fromLocalFile(destination)); });
  });
}
