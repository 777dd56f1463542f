/*
 * Pins the metadata request: its address, client headers and timeout, and the refusal of an
 * unusable base address.
 */
#include "session/servers/MetadataRequest.h"

#include <gtest/gtest.h>

namespace {

TEST(MetadataRequestTest, AddressHeadersAndTimeout) {
  const auto request = metadataRequest("https://api.example.invalid:8443/api");
  ASSERT_TRUE(request.has_value());
  // The fixed path is appended to the base, whose own port and "/api" are kept.
  EXPECT_EQ(request->url().toString(), "https://api.example.invalid:8443/api/v1.0/Metadata/metadata");
  // Comparing the whole list also catches an additional header or a changed order.
  EXPECT_EQ(request->rawHeaderList(),
            (QList<QByteArray>{"X-Osku-Client-Id", "X-Osku-Client-Type", "X-Osku-Client-Version", "Accept"}));
  EXPECT_EQ(request->rawHeader("X-Osku-Client-Id"), "osku-desktop-win");
  EXPECT_EQ(request->rawHeader("X-Osku-Client-Type"), "Desktop");
  EXPECT_EQ(request->rawHeader("X-Osku-Client-Version"), "1.0.0");
  EXPECT_EQ(request->rawHeader("Accept"), "application/json");
  // Qt counts this timeout in milliseconds, so the request may stall for 15 seconds.
  EXPECT_EQ(request->transferTimeout(), 15000);
}

TEST(MetadataRequestTest, ClientHeadersReplaceEarlierValues) {
  QNetworkRequest request;
  request.setRawHeader("Accept", "text/html");
  request.setRawHeader("X-Osku-Client-Version", "0.1");
  addClientHeaders(request);
  EXPECT_EQ(request.rawHeader("Accept"), "application/json");
  EXPECT_EQ(request.rawHeader("X-Osku-Client-Version"), "1.0.0");
  // Two of the four headers were already set, so a count of four shows they were replaced, not
  // added again.
  EXPECT_EQ(request.rawHeaderList().size(), 4);
}

TEST(MetadataRequestTest, BaseThatIsNotAnAddressGivesNoRequest) {
  for (const QString base : {"", "https://exa mple.invalid/api", "relative/api"}) {
    EXPECT_FALSE(metadataRequest(base).has_value()) << base.toStdString();
  }
}

}  // namespace
