/*
 * Keeps a row's columns in a vector and finds them by linear search on the exact name, with insert
 * keeping names unique and appendNew relying on its caller for that.
 */
#include "directory/mysql/MySQLRow.h"

#include <algorithm>

MySQLRow::MySQLRow(std::initializer_list<Column> columns) {
  columns_.reserve(columns.size());
  for (const Column& column : columns) insert(column.first, column.second);
}

void MySQLRow::insert(const QString& column, QString value) {
  const auto found = std::find_if(columns_.begin(), columns_.end(),
                                  [&](const Column& held) { return held.first == column; });
  if (found != columns_.end()) found->second = std::move(value);
  else columns_.emplace_back(column, std::move(value));
}

void MySQLRow::appendNew(const QString& column, QString value) { columns_.emplace_back(column, std::move(value)); }

// A negative count becomes 0, since the cast would otherwise turn it into a huge size and reserve
// would throw.
void MySQLRow::reserve(qsizetype columns) { columns_.reserve(static_cast<std::size_t>(std::max<qsizetype>(columns, 0))); }

QString MySQLRow::value(const QString& column) const {
  const Column* found = find(column);
  return found ? found->second : QString();
}

const MySQLRow::Column* MySQLRow::find(const QString& column) const {
  for (const Column& held : columns_)
    if (held.first == column) return &held;
  return nullptr;
}

bool operator==(const MySQLRow& a, const MySQLRow& b) {
  // With equal sizes and unique names, finding each column of a in b is enough; b cannot hold an
  // extra one.
  if (a.size() != b.size()) return false;
  return std::all_of(a.begin(), a.end(), [&](const MySQLRow::Column& column) {
    const MySQLRow::Column* other = b.find(column.first);
    return other && other->second == column.second;
  });
}
