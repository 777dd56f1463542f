#pragma once

#include <QtGlobal>

#include <chrono>
#include <cstddef>

// How much Osku reads from the directory's peers (metadata API, address echo,
// geolocation, directory database) and for how long. A real deployment stays
// far inside each bound; a broken or hostile peer meets it and the request
// ends the way any failed request of its kind ends.
namespace PeerLimits {

// A directory of kMaxServers entries with a full news list is well under
// 2 MB of JSON.
inline constexpr qint64 kMetadataBodyBytes = 8 * 1024 * 1024;
// The echo answers an address, the geolocation service two numbers.
inline constexpr qint64 kLookupBodyBytes = 4 * 1024;

// Entries of one directory, from either source; also the picker's row count.
inline constexpr std::size_t kMaxServers = 5000;

// News items kept from one reply, and where their texts are cut.
inline constexpr std::size_t kMaxNewsItems = 100;
inline constexpr qsizetype kMaxNewsTitleChars = 200;
inline constexpr qsizetype kMaxNewsDetailChars = 2000;
// A longer link is dropped rather than cut: a cut address leads elsewhere.
inline constexpr qsizetype kMaxNewsLinkChars = 2048;

// One result set of the directory database: the server list has six columns.
inline constexpr std::size_t kMaxResultColumns = 64;
inline constexpr std::size_t kMaxResultRows = kMaxServers;
inline constexpr qint64 kMaxResultSetBytes = 16 * 1024 * 1024;

// Whole-request deadlines, beside the idle time-outs (15 s for the metadata
// API, 60 s for the lookups, 15 s per database read). Tests shorten them
// through platform::Timeouts under the names given.
inline constexpr std::chrono::seconds kMetadataDeadline{30};       // "metadata.deadline"
inline constexpr std::chrono::seconds kLookupDeadline{60};         // "lookup.deadline"
// Connection, customer check and server list together.
inline constexpr std::chrono::seconds kDatabaseRoadDeadline{30};   // "dbclient.road"

}  // namespace PeerLimits
