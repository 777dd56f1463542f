#pragma once

#include <QString>

#include <initializer_list>
#include <utility>
#include <vector>

// One text-protocol row: column name to value; SQL NULL columns are absent.
// A row holds a handful of columns, so they sit in one list in column order
// rather than in a hash table: no hashing and a single allocation per row.
class MySQLRow {
 public:
  using Column = std::pair<QString, QString>;

  MySQLRow() = default;
  MySQLRow(std::initializer_list<Column> columns);

  // Sets the column's value, replacing an earlier value of the same name.
  void insert(const QString& column, QString value);
  // Adds a column whose name the row does not hold yet; the caller vouches for
  // that (the result set checked its names once), which saves the search.
  void appendNew(const QString& column, QString value);
  void reserve(qsizetype columns);

  // The column's value; the empty text when the row lacks it.
  QString value(const QString& column) const;
  bool contains(const QString& column) const { return find(column) != nullptr; }
  qsizetype size() const { return static_cast<qsizetype>(columns_.size()); }
  bool isEmpty() const { return columns_.empty(); }

  std::vector<Column>::const_iterator begin() const { return columns_.begin(); }
  std::vector<Column>::const_iterator end() const { return columns_.end(); }

  // The same columns with the same values, in any order.
  friend bool operator==(const MySQLRow& a, const MySQLRow& b);

 private:
  const Column* find(const QString& column) const;

  std::vector<Column> columns_;
};

// Rows in server order; empty for an empty result and for every failure.
using MySQLRows = std::vector<MySQLRow>;
