// The deployment file reader over arbitrary file contents. Whatever it reads
// back, written out again with every value quoted, must read back the same.
#include "FuzzInput.h"
#include "platform/settings/Deployment.h"

#include <utility>
#include <vector>

namespace {

using platform::Deployment;

// Section, key and value of every text a deployment holds.
std::vector<std::pair<QByteArray, QString>> textValues(const Deployment& d) {
  // Each place is a section header, a line feed and a key, so an entry can be written without
  // knowing what came before it: "[api]\nhost" with the value a becomes the line [api] and then
  // host="a".
  std::vector<std::pair<QByteArray, QString>> values = {
      {"[api]\nhost", d.apiHost},
      {"[database]\nhost", d.databaseHost},
      {"[database]\nuser", d.databaseUserBox},
      {"[database]\npassword", d.databasePasswordBox},
      {"[database]\npassphrase", d.databasePassphrase},
      {"[location]\necho", d.echoServiceAddress},
      {"[location]\nhost", d.geolocationHost},
      {"[service]\ndomain", d.serviceDomain},
      {"[service]\nmaker_domain", d.makerDomain},
      {"[service]\nexample_address", d.exampleAddress},
      {"[service]\nexample_host", d.exampleHostName},
      {"[downloads]\npackage_host", d.packageDownloadHost},
      {"[downloads]\ndisk_image_host", d.diskImageDownloadHost},
      {"[setup]\nfallback_folder", d.setupFallbackFolder},
  };
  for (std::size_t i = 0; i < d.newsItems.size(); ++i) {
    // Keys count from 1 while the list counts from 0: the first item gives item1_title,
    // item1_detail and item1_link.
    const QByteArray prefix = "[news]\nitem" + QByteArray::number(static_cast<int>(i) + 1) + '_';
    values.emplace_back(prefix + "title", d.newsItems[i].title);
    values.emplace_back(prefix + "detail", d.newsItems[i].detail);
    values.emplace_back(prefix + "link", d.newsItems[i].link);
  }
  return values;
}

QByteArray written(const Deployment& d) {
  QByteArray file;
  for (const auto& [place, value] : textValues(d)) file += place + "=\"" + value.toUtf8() + "\"\n";
  // The key table and key byte are not text, so textValues leaves them out; they go out as hex and
  // as a decimal number. The key_byte line has no header of its own and relies on the [location]
  // written here.
  file += "[location]\nkey_table=" + d.geolocationKeyTable.toHex() + '\n';
  file += "key_byte=" + QByteArray::number(d.geolocationKeyByte) + '\n';
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Deployment read = Deployment::parse(fuzzBytes(data, size));
  // Checked before anything is written: a line feed inside a value would split its line in two,
  // and the second reading would then differ for that reason alone.
  for (const auto& [place, value] : textValues(read))
    if (value.contains(u'\n')) __builtin_trap();  // a value never runs past its line

  const Deployment again = Deployment::parse(written(read));
  const auto first = textValues(read);
  const auto second = textValues(again);
  for (std::size_t i = 0; i < first.size(); ++i)
    if (first[i].second != second[i].second) __builtin_trap();
  // These two are missing from the lists compared above, so they need their own check.
  if (again.geolocationKeyTable != read.geolocationKeyTable || again.geolocationKeyByte != read.geolocationKeyByte)
    __builtin_trap();
  return 0;
}
