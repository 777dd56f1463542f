#pragma once

#include <QString>

namespace OskuBundledRuntime {

// Why copying the runtime from the resources failed, with a text for the user.
class InstallError {
 public:
  enum class Kind { copyFailed, missingBundledRuntime, fileSystem };

  static InstallError copyFailed(QString detail) { return {Kind::copyFailed, std::move(detail)}; }
  static InstallError missingBundledRuntime() { return {Kind::missingBundledRuntime, {}}; }
  // A file-system failure, passed on with the file system's own description.
  static InstallError fileSystem(QString description) { return {Kind::fileSystem, std::move(description)}; }

  Kind kind() const { return kind_; }
  QString description() const;

 private:
  InstallError(Kind kind, QString payload) : kind_(kind), payload_(std::move(payload)) {}
  Kind kind_;
  QString payload_;
};

}  // namespace OskuBundledRuntime
