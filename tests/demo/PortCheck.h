#pragma once

#include <QtGlobal>

#include <initializer_list>
#include <optional>

namespace demo {

// The first of the ports that something on this machine already holds on
// 127.0.0.1 (a listener there or on every address), if any.
std::optional<quint16> firstPortInUse(std::initializer_list<quint16> ports);

}  // namespace demo
