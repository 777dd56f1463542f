/*
 * Reads the account database through the reentrant calls, which put their strings in a buffer the
 * caller owns; each lookup therefore decodes its result before that buffer goes.
 */
#include "platform/system/UserAccount.h"

#include <QFile>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {

std::vector<char> accountBuffer() {
  // sysconf gives -1 when the system names no size.
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  return std::vector<char>(size > 0 ? static_cast<size_t>(size) : 16384);
}

}  // namespace

QString loginName() {
  // The account database answers even when USER is unset or was changed.
  std::vector<char> buffer = accountBuffer();
  passwd entry{};
  passwd* found = nullptr;
  // An unknown user is also reported as 0, with found left null, so both are tested.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr) {
    return QFile::decodeName(found->pw_name);
  }
  return qEnvironmentVariable("USER");
}

std::optional<QString> homeFolderOf(const QString& userName) {
  const QByteArray name = QFile::encodeName(userName);
  // A zero byte would end the C string early: "ann\0x" would look up "ann".
  if (name.isEmpty() || name.contains('\0') || name.contains('/')) return std::nullopt;
  std::vector<char> buffer = accountBuffer();
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
    return std::nullopt;
  }
  return QFile::decodeName(found->pw_dir);
}

}  // namespace platform
