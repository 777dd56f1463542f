#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// Builders for the server side of the MySQL protocol, used by scripted peers.
namespace testsupport::mysqlpackets {

QByteArray frame(const QByteArray& payload, std::uint8_t seq);
QByteArray lengthEncoded(std::uint64_t value);
QByteArray lengthEncodedString(const QByteArray& bytes);

// A HandshakeV10 greeting; seed must be 20 bytes for a well-formed one.
QByteArray greeting(std::uint32_t caps, const QByteArray& seed, const QByteArray& plugin);
QByteArray ok();
QByteArray err(const QByteArray& message = "denied");
QByteArray eof();
QByteArray columnDefinition(const QByteArray& name);
// std::nullopt is SQL NULL.
QByteArray textRow(const std::vector<std::optional<QByteArray>>& values);
QByteArray authSwitch(const QByteArray& plugin, const QByteArray& data);
// Column count, definitions, EOF, rows, EOF: each already framed with running ids from 1.
QByteArray resultSet(const std::vector<QByteArray>& columns,
                     const std::vector<std::vector<std::optional<QByteArray>>>& rows);

constexpr std::uint32_t kServerCaps = 0x000FF7DF & ~0x00000800u;  // a typical server, TLS off
constexpr std::uint32_t kServerCapsTls = kServerCaps | 0x00000800u;

}  // namespace testsupport::mysqlpackets
