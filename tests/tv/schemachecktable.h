#ifndef SCHEMACHECKTABLE_H
#define SCHEMACHECKTABLE_H

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class QSqlDatabase;

struct CheckColumn
{
    const char *name;
    const char *type;
    bool        null;
    const char *def;
    const char *other;
};

struct CheckTable
{
    const char              *name;
    std::vector<CheckColumn> columns;
    std::string              keys;
};

// Every table of the schema at the current version.
std::vector<CheckTable> ExpectedTables(void);

// Differences between the tables of a database and the expected ones
// (engine, collation, every column's type, null, default, extra and
// collation, every index); empty when they agree.
QStringList CompareWithSchema(const QSqlDatabase &db, const QString &schema,
                              const std::vector<CheckTable> &expected);

#endif
