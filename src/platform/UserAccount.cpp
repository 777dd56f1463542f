#include "platform/UserAccount.h"

#include <QFile>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace platform {

QString loginName() {
  // The account database answers even when USER is unset or was changed.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr) {
    return QFile::decodeName(found->pw_name);
  }
  return qEnvironmentVariable("USER");
}

}  // namespace platform
