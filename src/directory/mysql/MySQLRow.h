#pragma once

#include <QHash>
#include <QString>

#include <vector>

// One text-protocol row: column name to value; SQL NULL columns are absent.
using MySQLRow = QHash<QString, QString>;
// Rows in server order; empty for an empty result and for every failure.
using MySQLRows = std::vector<MySQLRow>;
