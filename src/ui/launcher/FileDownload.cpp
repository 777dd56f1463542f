#include "ui/launcher/FileDownload.h"

#include "platform/threading/MainThread.h"
#include "platform/threading/SerialQueue.h"
#include "platform/time/Timeouts.h"
#include "session/servers/LookupSession.h"
#include "ui/app/WorkInFlight.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTemporaryFile>

#include <chrono>
#include <filesystem>
#include <memory>

namespace ui {

namespace {

// At most this much of the body waits in memory for the disk; beyond it the
// reply stops reading from the network until the writer catches up.
constexpr qint64 kInFlightBytes = 4 * 1024 * 1024;
constexpr qint64 kChunkBytes = 256 * 1024;

// The file side of a download. Lives on the worker thread only.
struct Sink {
  std::unique_ptr<QTemporaryFile> file;
};

QString cannotSave(const QString& destination, const QString& reason) {
  return QStringLiteral("Could not save %1 in %2: %3")
      .arg(QFileInfo(destination).fileName(), QDir::toNativeSeparators(QFileInfo(destination).absolutePath()),
           reason);
}

std::filesystem::path native(const QString& path) { return QFile::encodeName(path).toStdString(); }

// A folder at the destination is somebody's data: it is never replaced.
bool isFolderInTheWay(const QString& destination) {
  std::error_code ignored;
  return std::filesystem::is_directory(std::filesystem::symlink_status(native(destination), ignored));
}

QString folderInTheWay(const QString& destination) {
  return cannotSave(destination, QStringLiteral("a folder named “%1” is already there. It was left as it is.")
                                     .arg(QFileInfo(destination).fileName()));
}

// Opens the temporary file beside destination, making the folder when needed.
std::optional<QString> openTemporary(Sink& sink, const QString& destination) {
  const QFileInfo target(destination);
  if (isFolderInTheWay(destination)) return folderInTheWay(destination);
  if (!QDir().mkpath(target.absolutePath())) {
    return cannotSave(destination, QStringLiteral("the folder does not exist and cannot be created."));
  }
  sink.file = std::make_unique<QTemporaryFile>(target.absolutePath() + QLatin1Char('/') + target.fileName() +
                                               QStringLiteral(".XXXXXX.part"));
  if (!sink.file->open()) {
    const QString reason = sink.file->errorString();
    sink.file.reset();
    return cannotSave(destination, reason);
  }
  return std::nullopt;
}

std::optional<QString> append(Sink& sink, const QByteArray& chunk, const QString& destination) {
  qint64 written = 0;
  while (written < chunk.size()) {
    const qint64 step = sink.file->write(chunk.constData() + written, chunk.size() - written);
    if (step <= 0) return cannotSave(destination, sink.file->errorString());
    written += step;
  }
  return std::nullopt;
}

// Puts the finished temporary file in the destination's place. A rename
// replaces an older file or link in one step and never a folder.
std::optional<QString> commit(Sink& sink, const QString& destination) {
  if (!sink.file->flush()) return cannotSave(destination, sink.file->errorString());
  sink.file->close();
  std::error_code error;
  std::filesystem::rename(native(sink.file->fileName()), native(destination), error);
  if (error && isFolderInTheWay(destination)) return folderInTheWay(destination);
  if (error) return cannotSave(destination, QString::fromStdString(error.message()));
  sink.file->setAutoRemove(false);
  return std::nullopt;
}

// One running download. Parented to the application, it deletes itself once
// its completion has run and its worker has let go of the temporary file.
class Download : public QObject {
 public:
  Download(const QUrl& url, QString destination, DownloadCompletion completion)
      : QObject(QCoreApplication::instance()),
        destination_(std::move(destination)),
        completion_(std::move(completion)),
        sink_(std::make_shared<Sink>()),
        worker_(std::make_unique<platform::SerialQueue>()) {
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(timeout_.count()));
    // The reply stays its network manager's child, so the manager can end it when Osku quits.
    reply_ = LookupSession::getReply(request);
    reply_->setReadBufferSize(kInFlightBytes);
    connect(reply_, &QNetworkReply::readyRead, this, &Download::pump);
    connect(reply_, &QNetworkReply::finished, this, &Download::onFinished);

    worker_->async([sink = sink_, this] {
      const auto failure = openTemporary(*sink, destination_);
      if (failure) onGui([this, failure] { end(failure); });
    });
  }

  ~Download() override { delete reply_.data(); }

 private:
  // Runs job on the worker with the sink; skipped once the file side has
  // failed, whose report ends the download anyway.
  void onWorker(std::function<void(Sink&)> job) {
    worker_->async([sink = sink_, job = std::move(job)] {
      if (sink->file) job(*sink);
    });
  }
  void onGui(std::function<void()> work) { QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection); }

  // Hands the body to the worker while no more than the in-flight limit waits for the disk.
  void pump() {
    while (!ended_ && reply_ && inFlight_ < kInFlightBytes && reply_->bytesAvailable() > 0) {
      const QByteArray chunk = reply_->read(std::min(kChunkBytes, kInFlightBytes - inFlight_));
      if (chunk.isEmpty()) break;
      inFlight_ += chunk.size();
      onWorker([this, chunk](Sink& sink) {
        const auto failure = append(sink, chunk, destination_);
        if (failure) sink.file.reset();
        onGui([this, failure, size = chunk.size()] {
          inFlight_ -= size;
          if (failure) {
            end(failure);
            return;
          }
          pump();
          finishWhenWritten();
        });
      });
    }
  }

  void onFinished() {
    if (ended_) return;
    // This download aborts its reply only after it has ended, so a cancelled
    // transfer is the transfer time-out.
    const QNetworkReply::NetworkError error = reply_->error();
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
      end(timedOut());
      return;
    }
    if (error != QNetworkReply::NoError) {
      end(reply_->errorString());
      return;
    }
    finished_ = true;
    pump();
    finishWhenWritten();
  }

  void finishWhenWritten() {
    if (ended_ || !reply_ || !finished_ || committing_ || inFlight_ > 0 || reply_->bytesAvailable() > 0) return;
    committing_ = true;
    onWorker([this](Sink& sink) {
      const auto failure = commit(sink, destination_);
      onGui([this, failure] { end(failure ? failure : std::optional<QString>()); });
    });
  }

  // Reports the outcome once, then lets the worker drop the temporary file
  // (removing it unless it became the destination) before going away.
  void end(const std::optional<QString>& failure) {
    if (ended_) return;
    ended_ = true;
    if (reply_) {
      reply_->disconnect(this);
      if (reply_->isRunning()) reply_->abort();
      reply_->deleteLater();
    }
    if (completion_) completion_(failure);
    worker_->async([sink = sink_, this] {
      sink->file.reset();
      onGui([this] { deleteLater(); });
    });
  }

  QString timedOut() const {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout_).count();
    return QStringLiteral("The download timed out: the server sent nothing for %1 seconds.").arg(seconds);
  }

  // Osku keeps running until the download has reported (see OskuApp).
  const WorkInFlight::Hold hold_ = WorkInFlight::shared().hold();
  // The transfer ends when no data arrives for this long.
  const std::chrono::milliseconds timeout_ =
      platform::Timeouts::value("download.request", std::chrono::seconds(60));
  QString destination_;
  DownloadCompletion completion_;
  std::shared_ptr<Sink> sink_;
  QPointer<QNetworkReply> reply_;
  qint64 inFlight_ = 0;
  bool finished_ = false;
  bool committing_ = false;
  bool ended_ = false;
  // Last, so it is joined first: no job touches this object after it is gone.
  std::unique_ptr<platform::SerialQueue> worker_;
};

}  // namespace

void downloadFile(const QUrl& url, const QString& destination, DownloadCompletion completion) {
  new Download(url, destination, std::move(completion));  // owned by the application object, ends itself
}

}  // namespace ui
